// Embedded instances arrive as text in CIM method arguments: parse them and read every kind of
// property the provider reads.
#include <cstdint>
#include <string>
#include <vector>

#include "provider/core/embedded_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QarnStringT<char> text(std::string(reinterpret_cast<const char*>(data), size));
    VyxCIMEmbeddedInstance e(text);
    QarnStringT<char> s;
    e.getClassName(s);
    e.getProperty("Name", s);
    unsigned u = 0;
    e.getProperty("Name", u);
    bool b = false;
    e.getProperty("Name", b);
    std::vector<unsigned char> bytes;
    e.getProperty("Name", bytes);
    std::vector<VyxCIMEmbeddedInstance> children;
    e.getProperty("Name", children);
    VyxCIMEmbeddedInstance child("C");
    e.getProperty("Name", child);
    e.setProperty("Name", s);
    e.ToString();
    return 0;
}
