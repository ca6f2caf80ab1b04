// Privilege texts arrive as embedded instances in ModifyRole: lay each over a privilege mask as the
// role-based authorization service does, and write the text of what the mask then grants.
#include <cstdint>
#include <string>

#include "provider/cim/oob/privileges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static HxMgmtApi* const api = new HxMgmtApi(true);
    const QarnStringT<char> text(std::string(reinterpret_cast<const char*>(data), size));
    privileges::Mask mask{};
    std::string why;
    if (privileges::Apply(*api, text, mask, why)) privileges::Text(*api, mask);
    return 0;
}
