// What a client hands the software services: image URIs (file and TFTP forms, percent escapes)
// and the driver-settings instance text. The first byte picks the reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "provider/cim/software/driver_settings.h"
#include "provider/cim/software/image_uri.h"
#include "provider/cim/software/tftp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            std::string path;
            // An accepted file URI always names an absolute path without a zero byte.
            if (software::ParseFileUri(text, path) && (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos))
                std::abort();
            break;
        }
        case 1: {
            software::TftpSource s;
            if (software::ParseTftpUri(text, s) &&
                (s.remote.empty() || s.port < 1 || s.port > 65535 || s.remote.size() > CGetTFTP::kMaxRequest))
                std::abort();
            break;
        }
        default: {
            std::vector<ADVANCED_PARAM_INFO> settings;
            if (software::ReadDriverSettings(QarnStringT<char>(text.c_str()), settings) &&
                settings.size() > software::kMaxSettings)
                std::abort();
            break;
        }
    }
    return 0;
}
