// ASF firmware files and stored ASF configuration tables from outside, on an ASF-capable NIC
// held in memory: files through the image-file programmer and the image-set reader, tables
// through the conversions, the SMBus address sync and the library-view builder. Nothing may read
// or write outside the buffers, the part or the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/images/AsfTable.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tools/kv1_memory_nic.h"

namespace {

using kv1mem::gPart;

// Boot code, the three ASF images (INIT opening with its version text) and, when `table` is
// given, a stored configuration table of its bytes.
void LoadPart(const uint8_t* table, size_t size) {
    kv1img::Image img(0x10000);
    img.BootCode(0x200, 0x1000);
    for (uint8_t t = 1; t <= 3; ++t) img.Put(t - 1, t, 0x1200 + 0x100u * t, 0x40, false);
    std::memset(&img.b[0x1300], 0, 0x40);
    std::memcpy(&img.b[0x1300], "ASF 2.10", 8);
    if (table) {
        const size_t n = size < 0x800 ? size : 0x800;
        img.Entry(3, 0, 4, static_cast<uint32_t>((n + 3) & ~size_t{3}), 0x1800);
        std::memcpy(&img.b[0x1800], table, n);
    }
    img.b[0xAB] = 0x64;
    img.Seal();
    gPart = img.b;
}

template <class Use>
void OnAsfNic(Use use, unsigned flags = 4) {
    kv1mem::MemoryNic nic("Q362");
    nic.info.adapter_info.device_id = 0x2653;
    nic.flags = flags;
    SObject scope(&nic.table);
    SetSelectedNIC(0);
    HasEEPROMInfo();
    use();
}

template <class Use>
void AsFile(const uint8_t* data, size_t size, Use use) {
    const int fd = memfd_create("asf", 0);
    if (fd < 0) return;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) use("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
}

void AsfFile(const uint8_t* data, size_t size, unsigned mode) {
    LoadPart(nullptr, 0);
    AsFile(data, size, [&](const std::string& path) {
        OnAsfNic([&] { program_asf_code(path.c_str(), mode & 1, static_cast<int>(mode & 2)); }, mode & 4 ? 0xC : 4);
        OnAsfNic([&] {
            char version[17] = {};
            AsfValidateImage(0, path.c_str(), version);
        });
    });
}

void StoredTable(const uint8_t* data, size_t size, unsigned mode) {
    LoadPart(data, size);
    OnAsfNic([&] {
        asf_UpdateCfgVersion(static_cast<int>(4 + mode % 3));
        util_syncSMBaddr();
        findasfcfgtablever();
    });
    std::vector<uint8_t> view(sizeof(HX_ASF_TABLE), 0);
    std::memcpy(view.data(), data, size < view.size() ? size : view.size());
    uint8_t out[asf::kSizeV6];
    asf::TableFromNic(view.data(), 4 + mode % 3, 4 + (mode / 3) % 3, out);
    asf::TableCrcValid(data, static_cast<unsigned>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x40000) return 0;
    const unsigned mode = data[0] >> 1;
    if (data[0] & 1) StoredTable(data + 1, size - 1, mode);
    else AsfFile(data + 1, size - 1, mode);
    return 0;
}
