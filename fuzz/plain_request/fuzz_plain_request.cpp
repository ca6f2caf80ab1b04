// The light reader of request documents: what it takes, libxml2 must read into the same root,
// children and texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "provider/serviceapi/framework/plain_request.h"
#include "provider/serviceapi/tests/plain_request_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PlainRequest plain;
    if (ReadPlainRequest(text, plain) && !DiffFromLibxml(text, plain).empty()) std::abort();
    return 0;
}
