// Second-generation upgrades. Their script engine is not part of this build, so no update of
// such a NIC can be carried out: with a real management library every upgrade is refused as an
// adapter that cannot be upgraded (engine code 16), and on a simulated host the stand-in answers
// the same refusal, recording each call and changing nothing. A test that needs another answer
// scripts the "FwUpg" call; success is never what the stand-in answers by itself.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "provider/firmware/FwUpgrade.h"
#include "provider/firmware/Kv1Host.h"
#include "src/common/sysroot/host_file.h"

bool g_TclInitialized = false;

namespace {

constexpr unsigned kDeviceNotSupported = 16, kFileMissing = 63, kRebootRequired = 95;

using StandInCall = uint32_t (*)(const char* call, uint32_t handle, uint32_t natural);
using StateDir = const char* (*)();

// The engines receive their paths quoted; the stand-in reads the file itself.
std::string Unquoted(const char* text) {
    std::string s = text ? text : "";
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Size and SHA-256 of a regular file; false when it cannot be read.
bool Digest(const std::string& path, unsigned long long& size, std::string& hex) {
    const int fd = qvu::OpenHostFile(path);
    if (fd < 0) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    size = 0;
    unsigned char buffer[65536];
    for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        ok = n > 0 && EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(n));
        size += n > 0 ? static_cast<unsigned long long>(n) : 0;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned mdLen = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, md, &mdLen);
    EVP_MD_CTX_free(ctx);
    ::close(fd);
    hex.clear();
    char two[3];
    for (unsigned i = 0; ok && i < mdLen; ++i) {
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return ok;
}

}  // namespace

int FwUpgKv2(bool noReset, bool force, const char* imageType, const char* file, const char* secondFile,
             unsigned int& code) {
    auto call = reinterpret_cast<StandInCall>(::dlsym(RTLD_DEFAULT, "hxsim_stand_in_call"));
    auto stateDir = reinterpret_cast<StateDir>(::dlsym(RTLD_DEFAULT, "hxsim_state_dir"));
    if (!call || !stateDir) {
        code = kDeviceNotSupported;
        return 1;
    }
    const std::string image = Unquoted(file), save = Unquoted(secondFile);
    unsigned long long size = 0;
    std::string sha;
    const bool readable = Digest(image, size, sha);
    code = readable ? call("FwUpg", g_AdapterInfoEx.info.handle, kDeviceNotSupported) : kFileMissing;
    const char* dir = stateDir();
    if (dir && *dir) {
        ::mkdir(dir, 0755);  // the simulated host's state directory may not exist yet
        if (FILE* log = std::fopen((std::string(dir) + "/fwupg.log").c_str(), "a")) {
            std::fprintf(log, "%s noreset=%d force=%d %s %llu %s %s\n", imageType ? imageType : "", noReset ? 1 : 0,
                         force ? 1 : 0, image.c_str(), size, readable ? sha.c_str() : "-", save.c_str());
            std::fclose(log);
        }
    }
    if (code == 0) return 0;
    return code == kRebootRequired ? 16 : 1;
}
