// The dedicated-MAC writer: the selected NIC's management-configuration area read through the
// engine's build of the record library, the management record's MAC read or changed, and the
// records stored again. Progress lines go to the engine's output channel.
#include "provider/firmware/kv1/images/MgmtMac.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/core/support/QarnSleep.h"
#include "hxapi_mgmt.h"

using namespace kv1;
namespace k = hxcfg_kv1;

namespace {

// Loads a NIC's configuration records into a memory buffer, reads or replaces the MAC in one of
// them, and stores the set again. mancfg_dedicated_MAC prepares the record library, ReadMgmtConfig
// supplies the crypt keys and then the records, and write_records sends them to NVRAM or to a
// file. On request, write_records first moves two large images from the records to data areas of
// their own. The storing steps share gStep, which must be set before a call so that StepFailed can
// name what failed.
constexpr uint32_t kWorkBufferSize = 0x100000;
constexpr uint32_t kBusy = 63;
constexpr int kBusyAttempts = 20;
constexpr unsigned kBusyPauseMs = 250;
constexpr uint8_t kTypeOpaqueImage = 129;
constexpr uint8_t kTypeWebImage = 97;
constexpr int kInsufficientSpace = 3;

// The step of write_records in progress, named in its failure line.
const char* gStep = nullptr;

// Repeats a call only while it answers kBusy; any other result is returned at once. Twenty
// attempts with 19 pauses of 250 ms mean up to 4.75 seconds of pausing, after which kBusy itself
// is returned.
template <class Call>
uint32_t WhileBusy(Call call) {
    uint32_t rc = call();
    for (int attempt = 1; rc == kBusy && attempt < kBusyAttempts; ++attempt) {
        QarnSleepMillisec(kBusyPauseMs);
        rc = call();
    }
    return rc;
}

// Handed to the library as a function, so gpNvm is looked up when the library asks, not when the
// source is registered.
k::MgmtConfigReader EngineReader() { return gpNvm ? gpNvm->get_mgmt_config : nullptr; }

// The terminator is not a hex digit, so a short string ends the loop before anything behind it is
// read. "001122AABBCC" passes; "00:11:22:AA:BB:CC" fails at the first colon.
bool TwelveHexDigits(const char* text) {
    for (int i = 0; i < 12; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return text[12] == '\0';
}

// The result is always 0, the failure value of the storing functions, so they can return this call
// directly.
int StepFailed(uint32_t code) {
    if (gStep && code != 0) Out(kOutError, "!HXAPI ERROR %d %s\n", static_cast<int>(code), gStep);
    return 0;
}

// Writes `length` bytes to `path` through a new private file renamed over it, so a link at the
// path is replaced rather than followed and a failure leaves the old file.
bool ReplaceFile(const char* path, const uint8_t* bytes, uint32_t length) {
    // The temporary name lies in the target's own directory, which keeps the rename within one
    // file system. mkstemp overwrites the six X characters in place, hence the writable string.
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temp.data());  // 0600, O_EXCL
    if (fd < 0) return false;
    uint32_t done = 0;
    // write may accept fewer bytes than asked, so each pass goes on from what is done. An early
    // break leaves done short of length, which the next test turns into failure.
    while (done < length) {
        const ssize_t n = write(fd, bytes + done, length - done);
        if (n <= 0) break;
        done += static_cast<uint32_t>(n);
    }
    // The data is flushed before the rename, so the final name does not come to point at content
    // that is still unwritten.
    const bool ok = done == length && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !ok || rename(temp.c_str(), path) != 0) {
        // A write or fsync error was saved before close could overwrite errno; if those succeeded,
        // the error is that of close or rename. It is set again after unlink because write_records
        // prints it.
        const int err = ok ? errno : saved;
        unlink(temp.c_str());
        errno = err;
        return false;
    }
    return true;
}

// Null-type records are passed over even when their flags carry the encrypted bit.
bool HasEncipheredRecord(k::hxcfg_api_t* api) {
    uint8_t* at = nullptr;
    k::hxcfg_rec_header_t h{};
    for (uint8_t* p = k::hxcfgRewind(api, &at, &h); p; p = k::hxcfgNextRecord(api, &at, &h))
        if (h.type != HXCFG_TYPE_NULL && (h.flags & HXCFG_REC_FLAG_ENCRYPTED)) return true;
    return false;
}

// Empties a data area that no image in the buffer replaces; a failed length query is no failure.
int TruncateArea(uint32_t handle, const char* query, const char* truncate,
                 uint32_t (*length)(uint32_t, uint32_t*), uint32_t (*create)(uint32_t, uint32_t), int verbose) {
    gStep = query;
    uint32_t size = 0;
    // An area that is already empty needs no directory change, so size 0 also counts as success.
    if (WhileBusy([&] { return length(handle, &size); }) != 0 || size == 0) return 1;
    gStep = truncate;
    if (verbose) Out(kOutPlain, "%s\n", truncate);
    // Creating the entry with length 0 is what empties it.
    if (const uint32_t rc = create(handle, 0)) return StepFailed(rc);
    return 1;
}

// The record leaves the buffer only after its bytes have been written to the data area. A failure
// before that returns 0 with the record still in place.
int MoveOpaqueImage(k::hxcfg_api_t* api, uint32_t handle, int verbose) {
    k::hxcfg_rec_header_t h{};
    uint8_t* data = nullptr;
    if (k::hxcfgGetRecord(api, kTypeOpaqueImage, -1, &h, nullptr, &data) < 0)
        return TruncateArea(handle, "Querying MPE_DATA directory length", "Truncating MPE_DATA directory entry",
                            HxapiGetMgmtDataLength, HxapiCreateMgmtData, verbose);
    if (verbose) Out(kOutPlain, "Importing %u bytes of Opaque Management Data...\n", h.alloc_length);
    gStep = "Creating/Re-sizing MPE_DATA directory entry";
    if (const uint32_t rc = HxapiCreateMgmtData(handle, h.alloc_length)) return StepFailed(rc);
    gStep = "Writing MPE_DATA";
    if (const uint32_t rc = WhileBusy([&] { return HxapiSetMgmtData(handle, 0, data, h.alloc_length); }))
        return StepFailed(rc);
    k::hxcfgRemoveRecord(api, kTypeOpaqueImage, -1);
    return 1;
}

int MoveWebImage(k::hxcfg_api_t* api, uint32_t handle, int verbose) {
    k::hxcfg_rec_header_t h{};
    k::hxcfg_rec_header_t* header = k::hxcfgGetRecordHeader(api, kTypeWebImage, -1, &h);
    // A record without data is treated like a missing one, and the area is emptied.
    if (!header || h.data_length == 0)
        return TruncateArea(handle, "Querying MPE_WEB_DATA directory length", "Truncating MPE_WEB_DATA directory entry",
                            HxapiGetMgmtWebDataLength, HxapiCreateMgmtWebData, verbose);
    // The data is addressed through the returned header pointer, which lies in the record buffer;
    // h is only a copy of the header.
    uint8_t* data = reinterpret_cast<uint8_t*>(header) + HXCFG_HEADER_SIZE;
    const uint32_t length = h.data_length;
    if (verbose) Out(kOutPlain, "Importing %u bytes of Web Data...\n", length);
    gStep = "Creating/Re-sizing MPE_WEB_DATA directory entry";
    if (const uint32_t rc = HxapiCreateMgmtWebData(handle, length + 4)) return StepFailed(rc);
    // The area ends with the image's CRC, least significant byte first; the 4 bytes behind the
    // data (the allocation's, or the next header's) are put back afterwards.
    uint8_t kept[4];
    std::memcpy(kept, data + length, 4);
    // A crc of 0x11223344 is laid down as 44 33 22 11.
    for (int i = 0; i < 4; ++i) data[length + i] = static_cast<uint8_t>(h.crc >> (8 * i));
    gStep = "Writing MPE_WEB_DATA";
    const uint32_t rc = WhileBusy([&] { return HxapiSetMgmtWebData(handle, 0, data, length + 4); });
    // Restoring comes before the result is tested, so it also happens after a failed write, and
    // before hxcfgRemoveRecord, which needs the following header intact.
    std::memcpy(data + length, kept, 4);
    if (rc) return StepFailed(rc);
    k::hxcfgRemoveRecord(api, kTypeWebImage, -1);
    return 1;
}

}  // namespace

// Returns 1 on success and 0 on failure. A non-null file sends everything there: NVRAM is not
// written, dataFlags is ignored and the watermark is left as it is.
int write_records(k::hxcfg_api_t* api, uint32_t handle, const char* file, unsigned dataFlags, int verbose) {
    uint32_t total = 0;
    const int count = k::hxcfgEnumRecords(api, HXCFG_TYPE_END, &total);
    if (verbose) Out(kOutPlain, "Writing %u configuration records (%ld bytes) ", count, static_cast<long>(total));
    if (file) {
        if (verbose) Out(kOutPlain, "to %s\n", file);
        // buflen is read only after this call, so the file gets the length that the truncation
        // leaves.
        k::hxcfgTruncateBuf(api);
        if (!ReplaceFile(file, api->store.buf, api->store.buflen)) {
            Out(kOutError, "%s: %s\n", file, std::strerror(errno));
            return 0;
        }
        if (verbose) Out(kOutPlain, "%s size: %u bytes\n", "File", api->store.buflen);
        return 1;
    }
    if (verbose) Out(kOutPlain, "to NVRAM\n");
    // One encrypted record is enough to require an encrypted watermark: a missing one is created,
    // a plain one is encrypted, and one already encrypted is kept.
    if (HasEncipheredRecord(api)) {
        if (verbose) Out(kOutPlain, "Encrypted records detected... ");
        k::hxcfg_rec_header_t w{};
        if (!k::hxcfgGetRecordHeader(api, HXCFG_TYPE_WATERMARK, -1, &w)) {
            if (verbose) Out(kOutPlain, "Creating watermark...");
            k::hxcfgCreateWatermarkRecord(api, HXCFG_REC_FLAG_ENCRYPTED);
        } else if (!(w.flags & HXCFG_REC_FLAG_ENCRYPTED)) {
            if (verbose) Out(kOutPlain, "Encrypting watermark...");
            k::hxcfgEncryptRecord(api, HXCFG_TYPE_WATERMARK, -1);
        }
        if (verbose) Out(kOutPlain, "\n");
    }
    // Both moves come before the configuration is written, because each removes its record from
    // the buffer and the records stored below must no longer contain it. A failed move returns
    // before the configuration is touched.
    if ((dataFlags & kMoveOpaqueData) && !MoveOpaqueImage(api, handle, verbose)) return 0;
    if ((dataFlags & kMoveWebData) && !MoveWebImage(api, handle, verbose)) return 0;
    k::hxcfgTruncateBuf(api);
    gStep = "Writing management configuration data";
    int written = 0;
    // The library's int result is cast so that WhileBusy can compare it with kBusy, then cast
    // back.
    const int rc = static_cast<int>(WhileBusy([&] { return static_cast<uint32_t>(k::hxcfgWriteNVRAM(api, handle, &written)); }));
    if (rc != 0) {
        if (rc == kInsufficientSpace) Out(kOutError, "!ERROR: Insufficient NVRAM allocated for \"MPE Config\" data\n");
        return StepFailed(static_cast<uint32_t>(rc));
    }
    if (verbose) Out(kOutPlain, "Wrote %u bytes to NVRAM\n", static_cast<unsigned>(written));
    uint32_t size = 0;
    // This length is only reported; the records are already stored, so a failure here does not
    // change the result.
    WhileBusy([&] { return HxapiGetMgmtConfigLength(handle, &size); });
    if (verbose) Out(kOutPlain, "%s size: %u bytes\n", "Directory", size);
    return 1;
}

namespace {

// The management configuration read from the NIC into `api` (with the NIC's handle), each step
// announced: false at the first one that fails.
bool ReadMgmtConfig(k::hxcfg_api_t& api, uint32_t& handle) {
    Out(kOutPlain, "Initializing HXAPI\n");
    if (HxapiInitializeEx(0) != 0) {
        Out(kOutPlain, "Initializing HXAPI\n");
        return false;
    }
    // These stay zero when the engine offers no get_version, and the line then shows v0.0.0.
    uint32_t major = 0, minor = 0, build = 0;
    if (gpNvm && gpNvm->get_version) gpNvm->get_version(&major, &minor, &build);
    Out(kOutPlain, "HXAPI v%u.%u.%u initialized\n", major, minor, build);
    Out(kOutPlain, "Finding Talvenor Management/Network Controller\n");
    handle = Handle();
    Out(kOutPlain, "Getting Talvenor Network Controller Information\n");
    HX_QARN_ADAPTER_INFO_EX info;
    std::memset(&info, 0, sizeof info);
    // The version must be set after the memset, which would otherwise clear it.
    info.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
    if (HxapiGetQARNNicInfoEx(handle, &info) != 0) {
        Out(kOutPlain, "Error HxapiGetQARNNicInfoEx\n");
        return false;
    }
    Out(kOutPlain, "Device #%u: %s\n", Nic().adapter_info.device_no, Nic().adapter_info.info.title);
    uint32_t key1 = 0, key2 = 0;
    if (HxapiGetMgmtOTPKeys(handle, &key1, &key2) != 0) {
        Out(kOutPlain, "Error HxapiGetMgmtOTPKeys\n");
        return false;
    }
    // The keys have to be in the library before hxcfgReadNVRAM below brings in records that may be
    // encrypted.
    k::hxcfgSetCryptKeysKv1(&api, key1, key2);
    key1 = key2 = 0;

    Out(kOutPlain, "\nManagement Controller Firmware\n");
    HX_FW_INFO fw;
    std::memset(&fw, 0, sizeof fw);
    fw.version = HX_FW_INFO_VERSION;
    if (WhileBusy([&] { return HxapiGetFirmwareInfo(handle, &fw); }) != 0) {
        Out(kOutPlain, "Error HxapiGetFirmwareInfo\n");
        return false;
    }
    // The precision limits the output to the field's size, so a version that fills the field
    // without a terminator is not read past its end.
    Out(kOutPlain, "%-20s : Custodra %.*s\n", "Version (Stored)", static_cast<int>(sizeof fw.mgmt_ver), fw.mgmt_ver);

    Out(kOutPlain, "\nManagement Controller Configuration\n");
    uint32_t allocated = 0;
    // The allocated size is only printed, so a failed query is shown as 0 and the read goes on.
    if (WhileBusy([&] { return HxapiGetMgmtConfigLength(handle, &allocated); }) != 0) allocated = 0;
    Out(kOutPlain, "%-20s : %d bytes allocated", "Configuration Data", static_cast<int>(allocated));
    if (WhileBusy([&] { return static_cast<uint32_t>(k::hxcfgReadNVRAM(&api, handle)); }) != 0) return false;
    Out(kOutPlain, ", %d bytes used in %d records\n", k::hxcfgGetLength(&api),
        k::hxcfgEnumRecords(&api, HXCFG_TYPE_END, nullptr));
    return true;
}

}  // namespace

// A null mac only tests that the configuration can be read. With get set, mac receives 12 digits
// and a terminator, so it needs 13 bytes. Otherwise it holds the new address, which is checked
// before the NIC is accessed. Returns 1 on success, 0 on failure.
int mancfg_dedicated_MAC(char* mac, int get) {
    if (mac && !get && !TwelveHexDigits(mac)) return 0;
    // The library works in this memory, so the vector must not be resized or released until
    // write_records has returned.
    std::vector<uint8_t> work(kWorkBufferSize, 0);
    k::hxcfg_api_t api{};
    k::hxcfgInitKv1(&api, work.data(), kWorkBufferSize);
    k::hxcfgFormatBufKv1(&api);
    k::hxcfgSetMgmtConfigReaderSource(EngineReader);

    uint32_t handle = 0;
    if (!ReadMgmtConfig(api, handle)) return 0;

    k::hxcfg_mgmt_rec_t record;
    const int rc = k::hxcfgGetMgmtRecord(&api, &record, sizeof record, nullptr);
    // A missing record is kept apart from real errors: it still gives 1 for a null mac, but 0
    // without an error line for a read or a change.
    if (rc < 0 && rc != HXCFG_NOT_FOUND) {
        Out(kOutError, "!%s returned %d (%s)\n", "hxcfgGetMgmtRecord", rc, k::hxcfgResultDesc(rc));
        return 0;
    }
    if (!mac) return 1;
    if (rc == HXCFG_NOT_FOUND) return 0;
    if (get) {
        const uint8_t* m = record.dedicated_mac;
        // Bytes 02 00 5E 10 0A FF become "02005E100AFF".
        std::snprintf(mac, 13, "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
        return 1;
    }
    // Only the MAC field changes; the rest of the record goes back as it was read.
    k::hexcpy(record.dedicated_mac, mac, sizeof record.dedicated_mac);
    if (k::hxcfgPutMgmtRecord(&api, &record, sizeof record, -1, 0) != 0) return 0;
    // The null file selects NVRAM, and data flags of 0 leave both image areas untouched.
    return write_records(&api, handle, nullptr, 0, 0) == 1 ? 1 : 0;
}
