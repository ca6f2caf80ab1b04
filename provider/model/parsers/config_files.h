#pragma once
// Readers and writers of key/value configuration files and one-line attribute files. Writers
// replace the file atomically (temporary file, flush, rename) so that a crash never leaves half a
// file.
#include <string>
#include <string_view>
#include <vector>

namespace hxmodel {

// The file's content; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Replaces `path` by `content` through a temporary file in the same directory, keeping the
// file's permission bits. False on any failure; the old file then stays as it was.
bool ReplaceFileAtomically(const std::string& path, const std::string& content);

// Lines of a text; the last one counts even without a final line break.
std::vector<std::string> SplitLines(const std::string& text);

// 1 with the first value of `key` (case aside, cut to size - 1 bytes) in `out`, 0 when the key
// is missing, -2 when the file cannot be read, -1 for a missing argument.
int ReadKeyValue(const char* path, const char* key, char* out, unsigned size, const char* separator);
// ReadKeyValue over a file's content already read, for several keys of one file.
int FindKeyValue(const std::string& content, const char* key, char* out, unsigned size,
                 const char* separator);
unsigned WriteKeyValue(const char* path, const std::string& key, const std::string& value,
                       const char* separator, bool spaced, bool appendIfMissing);
// false on success, true on failure (the file then stays unchanged).
bool InsertKeyValue(const char* path, const char* section, const std::string& key,
                    const std::string& value);

// First line of a file without trailing white space, at most size - 1 bytes.
bool ReadFirstLine(const std::string& path, char* buffer, unsigned size);
// An unsigned number with the usual base prefixes; true when the whole text is a number. `value`
// is set whenever a number could start.
bool ParseUnsigned(const char* text, unsigned long long& value);

}  // namespace hxmodel
