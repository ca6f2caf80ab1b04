// First-generation NVRAM images and segmented firmware files from outside: the directory
// lookups and the in-memory region check over an image taken as the NIC's NVRAM, and a segmented
// file written into a valid NVRAM. Nothing may read or write outside the part or the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tools/kv1_memory_nic.h"

namespace {

using kv1mem::gPart;
using Nic = kv1mem::MemoryNic;

void Lookups(const uint8_t* data, size_t size) {
    gPart.assign(data, data + (size & ~size_t{3}));
    if (gPart.size() < 0x200) gPart.resize(0x200, 0xFF);
    Nic nic;
    SObject scope(&nic.table);
    HasEEPROMInfo();
    nic.info.nvram_size = static_cast<uint32_t>(gPart.size());
    for (unsigned char type : {0x00, 0x07, 0x10, 0x81, 0x88}) {
        int index = 0;
        unsigned entry[3];
        FwKv1DirFind(type, &index);
        FwKv1DirFindEx(type, entry, &index);
        DirInfo(type);
        if (FwKv1DirFindEx(type, entry, &index) == 0 && (entry[1] & 0x3FFFFF) <= 0x4000) {
            std::vector<unsigned> buf((entry[1] & 0x3FFFFF) + 1);
            unsigned length = 0;
            FwKv1DirRead(type, buf.data(), &length);
        }
    }
    unsigned start, length;
    int second;
    FwKv1DirNVRAMGetBootStartandLen(&start, &length, &second);
    eprom_free_space(0x19, 0x19, 0x19);
    EpromChksumInMem(data, static_cast<unsigned>(size));
}

void SegmentedFile(const uint8_t* data, size_t size) {
    static const kv1img::Image base = [] {
        kv1img::Image img(0x10000);
        img.BootCode(0x200, 0x1000);
        img.Seal();
        return img;
    }();
    gPart = base.b;
    Nic nic;
    SObject scope(&nic.table);
    HasEEPROMInfo();
    FwKv1DirWriteBuffer(0x02, data, static_cast<unsigned>(size), 0, 1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the reader.
    if (data[0] & 1)
        SegmentedFile(data + 1, size - 1);
    else
        Lookups(data + 1, size - 1);
    return 0;
}
