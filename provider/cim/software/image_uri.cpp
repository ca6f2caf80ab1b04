#include "provider/cim/software/image_uri.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "provider/core/support/QarnDebug.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "provider/cim/software/download_file.h"
#include "provider/cim/software/tftp_client.h"

namespace software {
namespace {

bool StartsNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Makes the missing directories of `path` (0755 above, 0700 the last) and checks the last one.
bool MakePrivateDir(const std::string& path) {
    for (std::size_t at = 1; at != std::string::npos && at < path.size(); at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, path.find('/', at));
        if (part.empty() || part == path) break;
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Whether `path` climbs out of where it starts ("/a/../../b"): under a simulated root that would
// lead out of the root.
bool Climbs(const std::string& path) {
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        if (path.compare(from, to - from, "..") == 0) return true;
        from = to + 1;
    }
    return false;
}

}  // namespace

std::string WorkDir() {
    // The setting is a folder of the host, as every path the product writes: on a simulated host
    // it lies under the host's root, so a simulated run never writes the machine's folders. One
    // that is not absolute, or climbs with "..", is not taken.
    const char* setting = std::getenv("QVU_FWUPDATE_DIR");
    const bool taken = setting && *setting == '/' && !Climbs(setting);
    if (setting && *setting && !taken)
        QarnDebug::Print(4, "software::WorkDir(): QVU_FWUPDATE_DIR is not an absolute path without \"..\"; "
                            "the default folder is used\r\n");
    const std::string dir = qvu::SysPath(taken ? setting : "/var/lib/qvu/fwupdate");
    if (MakePrivateDir(dir)) return dir;
    QarnDebug::Print(4, "software::WorkDir(): the work directory is missing or not private\r\n");
    return {};
}

bool PercentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') return false;  // no URI carries a zero byte, plain or escaped
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int hi = i + 1 < text.size() ? Hex(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? Hex(text[i + 2]) : -1;
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

bool ParseTftpUri(const std::string& uriIn, TftpSource& out) {
    std::string uri = uriIn;
    // A transfer mode is only ever a trailing ";mode=..." after the name.
    const std::size_t mode = uri.rfind(";mode=");
    if (mode != std::string::npos && uri.find('/', mode) == std::string::npos) uri.erase(mode);
    if (!StartsNoCase(uri, "tftp://")) return false;
    const std::string rest = uri.substr(7);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    std::string host = rest.substr(0, slash);
    const std::size_t colon = host.find(':');
    out.port = 69;
    if (colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        host.erase(colon);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        out.port = std::atoi(port.c_str());
        if (out.port < 1 || out.port > 65535) return false;
    }
    in_addr addr{};
    if (::inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    out.host = host;
    if (!PercentDecode(rest.substr(slash + 1), out.remote) || out.remote.empty()) return false;
    for (unsigned char c : out.remote)
        if (c < 0x20 || c == 0x7F) return false;
    // opcode, name, zero, "octet", zero
    return 2 + out.remote.size() + 1 + 5 + 1 <= CGetTFTP::kMaxRequest;
}

bool ParseFileUri(const std::string& uri, std::string& path) {
    if (!StartsNoCase(uri, "file://")) return false;
    std::string rest = uri.substr(7);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    const std::string authority = rest.substr(0, slash);
    if (!authority.empty() && strcasecmp(authority.c_str(), "localhost") != 0) return false;
    return PercentDecode(rest.substr(slash), path) && !path.empty() && path[0] == '/';
}

bool ProcessURI(const QarnStringT<char>& uriText, QarnStringT<char>& imagePath, bool& downloaded, int& lock) {
    downloaded = false;
    lock = -1;
    std::string uri(uriText.c_str());
    // Blanks around the URI are no part of it.
    const std::size_t first = uri.find_first_not_of(" \t");
    uri = first == std::string::npos ? std::string() : uri.substr(first, uri.find_last_not_of(" \t") - first + 1);
    std::string path;
    if (ParseFileUri(uri, path)) {
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;  // a FIFO would hang the engine
        imagePath = path.c_str();
        return true;
    }
    TftpSource source;
    if (!ParseTftpUri(uri, source)) return false;
    const std::string dir = WorkDir();
    if (dir.empty()) return false;
    std::string name;
    int fd = CreateDownload(dir, name);
    if (fd < 0) return false;
    CGetTFTP client;
    struct stat st{};
    if (client.get_file(source.host.c_str(), source.remote.c_str(), name.c_str(), source.port) == 1 ||
        ::stat(name.c_str(), &st) != 0 || st.st_size <= 0) {
        RemoveDownload(name, fd);
        return false;
    }
    imagePath = name.c_str();
    downloaded = true;
    lock = fd;
    return true;
}

}  // namespace software
