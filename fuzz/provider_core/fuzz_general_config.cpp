// The general iSCSI configuration arrives as an embedded instance in SetGeneralConfiguration:
// read it as the service does and write back what was accepted.
#include <cstdint>
#include <string>

#include "provider/cim/storage/general_configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QarnStringT<char> text(std::string(reinterpret_cast<const char*>(data), size));
    ISCSI_GENERAL_CFG_EX_INFO config;
    std::string why;
    if (storage::ReadGeneralConfig(text, config, why)) storage::WriteGeneralConfig(config);
    return 0;
}
