// Request documents from outside: the first byte picks the request number, the rest is the
// document that the request reads (tree, text or scan reading, or none). Only the reading step
// runs, so no library call is made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "provider/serviceapi/framework/request_base.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(data[0]));
    if (!request) return 0;
    const std::string document(reinterpret_cast<const char*>(data + 1), size - 1);
    request->ParseInputXML(document.c_str());
    return 0;
}
