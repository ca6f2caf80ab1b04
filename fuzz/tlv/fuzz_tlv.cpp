// Feeds arbitrary bytes to the decoders of adapter data: they must never read outside their input.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "provider/model/parsers/lldp_tlv.h"
#include "provider/model/parsers/smbios_scan.h"
#include "provider/model/parsers/vpd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exact-size heap copies so that any overread is caught.
    std::vector<uint8_t> bytes(data, data + size);
    hxmodel::DecodeLldpIdTlv(bytes.data(), bytes.size(), hxmodel::kLldpChassisIdType);
    hxmodel::DecodeLldpIdTlv(bytes.data(), bytes.size(), hxmodel::kLldpPortIdType);

    std::vector<uint32_t> words(hxmodel::kLldpTlvWords, 0);
    std::memcpy(words.data(), data, size < words.size() * 4 ? size : words.size() * 4);
    hxmodel::DecodeLldpIdWords(words.data(), hxmodel::kLldpChassisIdType);
    hxmodel::DecodeLldpIdWords(words.data(), hxmodel::kLldpPortIdType);

    std::string value;
    for (const char* keyword : {"PN", "YB", "RV", "RW", "V0"})
        hxmodel::ReadVpdKeyword(bytes.data(), bytes.size(), keyword, value);

    // The first half is the BIOS area, the rest the structure table it points at.
    const size_t half = size / 2;
    std::vector<uint8_t> area(data, data + half);
    const std::vector<uint8_t> table(data + half, data + size);
    uint8_t uuid[16];
    hxmodel::ScanSMBios(uuid, area.data(), static_cast<uint32_t>(area.size()),
                        [&table](uint64_t, uint8_t* buffer, uint32_t length) -> unsigned {
                            if (length > table.size()) return 1;
                            std::memcpy(buffer, table.data(), length);
                            return 0;
                        });
    return 0;
}
