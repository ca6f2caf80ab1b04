// The first byte picks a reader, the rest is its input: sg_inq / sg_readcap output, key/value
// configuration files (read, rewritten, inserted into) and the driver-parameter texts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "provider/model/adapter/AdvancedParams.h"
#include "provider/model/parsers/config_files.h"
#include "provider/model/parsers/sg3_output.h"

namespace {

// One scratch file per fuzzing process, removed when it ends normally; under $TMPDIR, which the
// fuzz runner points at its own folder, so that a run ended by a signal leaves nothing behind.
struct Scratch {
    Scratch() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qvu-fuzz-kv-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        path = name;
    }
    ~Scratch() { unlink(path.c_str()); }
    std::string path;
};

const std::string& ScratchFile() {
    static const Scratch scratch;
    return scratch.path;
}

void KeyValueFile(const std::string& text) {
    const std::string& path = ScratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    char out[64];
    for (const char* key : {"node.startup", "isns.address", "InitiatorName", ""}) {
        hxmodel::ReadKeyValue(path.c_str(), key, out, sizeof out, "=");
        hxmodel::ReadKeyValue(path.c_str(), key, out, sizeof out, " ");
    }
    hxmodel::WriteKeyValue(path.c_str(), "isns.address", "10.0.0.5", "=", true, true);
    hxmodel::InsertKeyValue(path.c_str(), "[iface]", "iface.mtu", "9000");
    char line[32];
    hxmodel::ReadFirstLine(path, line, sizeof line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            uint64_t mebibytes = 0;
            unsigned type = 0;
            std::string value;
            hxmodel::ParseReadCapacity(text, mebibytes);
            hxmodel::ParseDeviceType(text, type);
            hxmodel::ParseInquiryField(text, "Vendor identification", value);
            break;
        }
        case 1:
            KeyValueFile(text);
            break;
        case 2: {
            unsigned long long number = 0;
            hxmodel::ParseUnsigned(text.c_str(), number);
            hxmodel::SplitLines(text);
            break;
        }
        default: {
            // Exact-size heap copy of the description; the enumeration is its second half.
            const std::vector<unsigned char> bytes(text.begin(), text.end());
            const size_t half = bytes.size() / 2;
            _PARAM_INFO info;
            info.Name = "Fuzzed";
            info.CurrentValue = "7";
            if (parseParamInfo(bytes.data(), half, info)) {
                parseEnumParamInfo(bytes.data() + half, bytes.size() - half, info);
                ADVANCED_PARAM_INFO record;
                BuildParamRecord(info, record);
            }
            break;
        }
    }
    return 0;
}
