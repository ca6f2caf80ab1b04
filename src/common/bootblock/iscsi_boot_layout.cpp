/*
 * Converts an iSCSI boot block between its version 1 and version 2 layouts, and seals or verifies
 * a block through a CRC in its last four bytes. One table built at compile time pairs the places
 * of the carried fields, and both directions walk it. Conversion does not compute the check word,
 * so sealing comes after the last change to the bytes, word reversal included.
 */
#include "src/common/bootblock/iscsi_boot_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "provider/core/support/Wz4Crc32.h"

namespace bootlayout {
namespace {

// Header and Address fields move only when the caller's carry bits ask for them, and are left zero
// otherwise; Bytes and Text always move.
enum class Kind : uint8_t { Bytes, Header, Address, Text };
struct Mapped {
    size_t v1, v2, w1, w2;
    Kind kind;
};

constexpr size_t kGeneralFields = offsetof(IscsiGeneral, dhcp_vendor_id);
constexpr size_t kGeneralSpare = offsetof(IscsiGeneral, reserved);

// Every field that version 1 holds, with its place in version 2.
constexpr auto BuildMap() {
    // Three general parts and the secondary device, five addresses and three texts, then six
    // entries per target: 24. One entry too many fails to compile; a missing one leaves a
    // zero-width Bytes entry that copies nothing.
    std::array<Mapped, 4 + 8 + 2 * 6> m{};
    size_t n = 0;
    m[n++] = {0, 0, kGeneralFields, kGeneralFields, Kind::Header};
    m[n++] = {kGeneralFields, kGeneralFields, kGeneralSpare - kGeneralFields, kGeneralSpare - kGeneralFields, Kind::Bytes};
    m[n++] = {kGeneralSpare, kGeneralSpare, sizeof(IscsiGeneral) - kGeneralSpare, sizeof(IscsiGeneral) - kGeneralSpare,
              Kind::Header};
    m[n++] = {offsetof(IscsiBlockV1, secondary_device), offsetof(IscsiBlockV2, secondary_device),
              sizeof(IscsiSecondaryNic), sizeof(IscsiSecondaryNic), Kind::Bytes};
    for (size_t a = 0; a < 5; ++a)
        m[n++] = {kIscsiV1.addresses[a], kIscsiV2.addresses[a], kIscsiV1.addressWidth, kIscsiV2.addressWidth,
                  Kind::Address};
    const auto text = [](const TextPlace& p1, const TextPlace& p2, size_t base1 = 0, size_t base2 = 0) {
        return Mapped{base1 + p1.at, base2 + p2.at, p1.width, p2.width, Kind::Text};
    };
    m[n++] = text(kIscsiV1.name, kIscsiV2.name);
    m[n++] = text(kIscsiV1.chapId, kIscsiV2.chapId);
    m[n++] = text(kIscsiV1.chapSecret, kIscsiV2.chapSecret);
    for (size_t t = 0; t < 2; ++t) {
        const size_t b1 = kIscsiV1.targets[t], b2 = kIscsiV2.targets[t];
        const IscsiTargetPlaces &t1 = kIscsiV1.target, &t2 = kIscsiV2.target;
        // ctrl_flags and tcp_port lie side by side in both layouts.
        m[n++] = {b1 + t1.ctrlFlags, b2 + t2.ctrlFlags, 4, 4, Kind::Bytes};
        m[n++] = {b1 + t1.address, b2 + t2.address, kIscsiV1.addressWidth, kIscsiV2.addressWidth, Kind::Address};
        m[n++] = {b1 + t1.bootLun, b2 + t2.bootLun, 2, 2, Kind::Bytes};
        m[n++] = text(t1.chapId, t2.chapId, b1, b2);
        m[n++] = text(t1.chapSecret, t2.chapSecret, b1, b2);
        m[n++] = text(t1.name, t2.name, b1, b2);
    }
    return m;
}
constexpr auto kMap = BuildMap();
static_assert(kIscsiV1.target.tcpPort == kIscsiV1.target.ctrlFlags + 2 &&
              kIscsiV2.target.tcpPort == kIscsiV2.target.ctrlFlags + 2);

void CopyText(const uint8_t* from, size_t fromWidth, uint8_t* to, size_t toWidth) {
    // Bounding the scan by the source width allows a field without a terminator. Longer text is
    // cut: 20 characters into a 16-byte field keep 15 and the zero.
    const size_t n = std::min(strnlen(reinterpret_cast<const char*>(from), fromWidth), toWidth - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

// Carries every mapped field from one layout into the other, cleared first.
void Convert(const uint8_t* from, uint8_t* to, size_t toSize, bool fromV1, unsigned carry) {
    // Bytes that no entry fills stay zero; the two buffers must not overlap, as this would wipe
    // the source.
    std::memset(to, 0, toSize);
    for (const Mapped& f : kMap) {
        const uint8_t* src = from + (fromV1 ? f.v1 : f.v2);
        uint8_t* dst = to + (fromV1 ? f.v2 : f.v1);
        const size_t fromWidth = fromV1 ? f.w1 : f.w2, toWidth = fromV1 ? f.w2 : f.w1;
        switch (f.kind) {
            case Kind::Header:
                if (carry & kCarryHeader) std::memcpy(dst, src, f.w1);
                break;
            case Kind::Address:
                // The version 1 width applies both ways: towards version 2 the rest of the field
                // stays zero, towards version 1 any further bytes are dropped.
                if (carry & kCarryAddresses) std::memcpy(dst, src, kIscsiV1.addressWidth);
                break;
            case Kind::Text:
                CopyText(src, fromWidth, dst, toWidth);
                break;
            case Kind::Bytes:
                std::memcpy(dst, src, f.w1);
                break;
        }
    }
}

uint32_t CheckWord(const uint8_t* block, size_t bytes) {
    return ~Wz4ComputeCrc32(block, static_cast<unsigned>(bytes - 4), 0xFFFFFFFFu);
}

}  // namespace

void IscsiV1ToV2(const uint8_t* v1, uint8_t* v2, unsigned carry) { Convert(v1, v2, kIscsiV2Bytes, true, carry); }
void IscsiV2ToV1(const uint8_t* v2, uint8_t* v1, unsigned carry) { Convert(v2, v1, kIscsiV1Bytes, false, carry); }

void ReverseBootWords(uint8_t* block, size_t bytes) {
    // A tail shorter than four bytes is left as it is: of 10 bytes, the last two stay. A second
    // call restores the block.
    for (size_t i = 0; i + 4 <= bytes; i += 4) std::reverse(block + i, block + i + 4);
}

void SealBootBlock(uint8_t* block, size_t bytes) {
    if (bytes < 4) return;
    const uint32_t crc = CheckWord(block, bytes);
    // Lowest byte first, whatever the machine's order: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) block[bytes - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

bool BootBlockSealed(const uint8_t* block, size_t bytes) {
    if (bytes < 4) return false;
    const uint8_t* w = block + bytes - 4;
    return (w[0] | w[1] << 8 | w[2] << 16 | static_cast<uint32_t>(w[3]) << 24) == CheckWord(block, bytes);
}

}  // namespace bootlayout
