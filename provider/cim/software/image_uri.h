#pragma once
// The image of an installation as a local file: a "file://" URI names a file of the host, a
// "tftp://" URI is fetched into a private work file first. Nothing of the URI reaches a shell or
// a script: paths travel as data.
#include <string>

#include "provider/core/support/QarnStringT.h"

namespace software {

// Where downloads, the NVRAM save file and the write-back copy live: QVU_FWUPDATE_DIR when it is
// an absolute path without "..", else /var/lib/qvu/fwupdate, either under QVU_SYSROOT. Made 0700 when missing; refused (empty answer) when it
// is a link, not a directory, owned by another user or open to group or others.
std::string WorkDir();

struct TftpSource {
    std::string host;  // dotted IPv4
    int port = 69;
    std::string remote;  // percent-decoded
};
// "tftp://host[:port]/name[;mode=m]" (scheme in any case); false for anything else.
bool ParseTftpUri(const std::string& uri, TftpSource& out);
// "file://[localhost]/abs/path" (RFC 8089; scheme and "localhost" in any case): the decoded path.
bool ParseFileUri(const std::string& uri, std::string& path);
// %XX decoding; false for a bad escape or an encoded zero byte.
bool PercentDecode(const std::string& text, std::string& out);

// The local image of a URI. A file: its path (an existing path must be a regular file; a missing
// one is left to the engine). A TFTP image: fetched into a new 0600 work file (download_file.h),
// `downloaded` set and `lock` the descriptor that holds the file's lock, which the caller keeps
// until it removes the file (RemoveDownload); the file is removed again when the fetch fails or
// brings nothing.
bool ProcessURI(const QarnStringT<char>& uri, QarnStringT<char>& imagePath, bool& downloaded, int& lock);

}  // namespace software
