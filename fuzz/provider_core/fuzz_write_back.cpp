// A write-back's file is the administrator's: anything may be in it. Feeds the bytes as that file
// through the reader of what names its NIC and the match against NICs named by MAC addresses, by
// serial number alone, and by neither: the reader stays inside the file, reads what names a NIC
// only from the forms that carry it (a software self-boot image has no serial number), and a file
// of no known form, or a self-boot image that names no NIC, is always left to the engine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "provider/cim/software/write_back.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const software::DumpIdentity id = software::ReadDumpIdentity(file);
    using software::DumpForm;
    if (id.form == DumpForm::Other && (!id.macs.empty() || !id.serial.empty())) std::abort();
    if (id.form == DumpForm::SoftwareSelfBoot && !id.serial.empty()) std::abort();
    if (id.form == DumpForm::Legacy && size < 0x200) std::abort();
    if (id.macs.size() > (id.form == DumpForm::SoftwareSelfBoot ? 4u : 2u)) std::abort();
    const bool namesNone =
        id.form == DumpForm::Other || (id.form != DumpForm::Legacy && id.macs.empty() && id.serial.empty());
    for (const std::string& mac : id.macs)
        if (mac.size() != 12 || mac.find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
    if (id.serial.size() > 255) std::abort();
    // The match reads only what names the NIC.
    static const char* const names[][3] = {
        {"02A7C3101601", "02A7C3101602", "KS1A2B3C4D"}, {"", "", "KS1A2B3C4D"}, {"", "", ""}};
    for (const auto& [mac, others, serial] : names) {
        software::DumpOwner owner;
        owner.mac = mac, owner.otherMacs = others, owner.serial = serial;
        const std::string refusal = software::NotThatNicsDump(file, owner);
        if (namesNone && !refusal.empty()) std::abort();
    }
    return 0;
}
