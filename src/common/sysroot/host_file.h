#pragma once
// The one way the product reads a file of the host (records, configuration, the initiator name,
// sysfs and procfs values): opened without waiting, so that a FIFO or a device planted where a
// file belongs never holds the reader, and refused at once unless it is a regular file. A missing
// file or a folder is refused as before.
#include <cstddef>
#include <cstdio>
#include <string>

namespace qvu {

// Beyond this a host file is not one the product reads whole.
inline constexpr std::size_t kHostFileLimit = 64u << 20;

// A descriptor of the regular file `path`, in blocking mode, or -1 with errno set (EINVAL for a
// FIFO, device, socket or folder) and, when given, `reason` saying why.
int OpenHostFile(const std::string& path, std::string* reason = nullptr);

// The whole content of the regular file `path`, at most `limit` bytes (a larger one is refused:
// EFBIG). False with errno and `reason` set otherwise.
bool ReadHostFile(const std::string& path, std::string& content, std::string* reason = nullptr,
                  std::size_t limit = kHostFileLimit);

// OpenHostFile as a stream for reading (closed with fclose); null with errno set.
FILE* OpenHostStream(const std::string& path, std::string* reason = nullptr);

// The first line of the regular file `path`, without its line break; false as ReadHostFile.
bool ReadHostFirstLine(const std::string& path, std::string& line, std::string* reason = nullptr);

}  // namespace qvu
