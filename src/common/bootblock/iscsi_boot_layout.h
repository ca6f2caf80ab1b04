#pragma once
// The iSCSI boot configuration block as the adapters' boot code reads it from NVRAM: the packed
// layouts of version 1 (1024 bytes) and version 2 (2048 bytes, IPv4 or IPv6 mode), where each
// version-1 field lives in version 2, the byte order of the adapters that keep every 32-bit word
// reversed, and the check word. Integers are little-endian, as on the hosts the suite runs on.
#include <cstddef>
#include <cstdint>

namespace bootlayout {

#pragma pack(push, 1)

// A 16-byte address; an IPv4 address fills its first 4 bytes.
struct IscsiAddress {
    struct {
        uint8_t addr8[16];
    } ipv6;
};

struct IscsiGeneral {
    uint16_t signature;
    uint16_t version;
    uint32_t ctrl_flags;
    char dhcp_vendor_id[33];
    uint8_t link_up_delay;
    uint8_t lun_busy_retry_count;
    uint8_t reserved[85];
};

struct IscsiSecondaryNic {
    uint16_t ctrl_flags;
    uint8_t mac_address[6];
    uint8_t reserved[32];
};

struct IscsiInitiatorV1 {
    uint8_t ip_addr[4], subnet_mask[4], gateway[4];
    char iscsi_name[129];
    char chap_id[33];
    char chap_password[17];
    uint8_t primary_dns[4], secondary_dns[4];
    uint8_t reserved[57];
};

struct IscsiTargetV1 {
    uint16_t ctrl_flags;
    uint16_t tcp_port;
    uint8_t ip_addr[4];
    uint16_t boot_lun;
    char chap_id[33];
    char chap_password[17];
    char iscsi_name[129];
    uint8_t reserved[67];
};

struct IscsiBlockV1 {
    IscsiGeneral gen;
    IscsiSecondaryNic secondary_device;
    IscsiInitiatorV1 initiator;
    IscsiTargetV1 target1, target2;
    uint8_t reserved[84];
    uint32_t crc32;
};

struct IscsiInitiatorV2 {
    IscsiAddress ip_addr, subnet_mask, gateway, primary_dns, secondary_dns;
    char iscsi_name[129];
    char chap_id[129];
    char chap_password[17];
    uint8_t reserved[181];
};

struct IscsiTargetV2 {
    uint16_t ctrl_flags;
    uint16_t tcp_port;
    IscsiAddress ip_addr;
    uint16_t boot_lun;
    char chap_id[129];
    char chap_password[17];
    char iscsi_name[129];
    uint8_t reserved[279];
};

struct IscsiBlockV2 {
    IscsiGeneral gen;
    IscsiSecondaryNic secondary_device;
    IscsiInitiatorV2 initiator;
    IscsiTargetV2 target1, target2;
    uint8_t reserved[188];
    uint32_t crc32;
};

#pragma pack(pop)

static_assert(sizeof(IscsiGeneral) == 128 && sizeof(IscsiSecondaryNic) == 40);
static_assert(sizeof(IscsiInitiatorV1) == 256 && sizeof(IscsiTargetV1) == 256);
static_assert(sizeof(IscsiBlockV1) == 1024 && offsetof(IscsiBlockV1, crc32) == 1020);
static_assert(sizeof(IscsiInitiatorV2) == 536 && sizeof(IscsiTargetV2) == 576);
static_assert(sizeof(IscsiBlockV2) == 2048 && offsetof(IscsiBlockV2, crc32) == 2044);

inline constexpr uint16_t kIscsiSignature = 0x6269;  // "ib"
inline constexpr uint16_t kIscsiVersion1 = 0x0100, kIscsiVersion2 = 0x0200;
inline constexpr size_t kIscsiV1Bytes = sizeof(IscsiBlockV1), kIscsiV2Bytes = sizeof(IscsiBlockV2);
// The general ctrl_flags bit of a version-2 block whose addresses are IPv6.
inline constexpr uint32_t kIscsiIpv6Mode = 0x100;

// Where one layout keeps each field (offsets from the block's start).
struct TextPlace {
    size_t at, width;
};
struct IscsiTargetPlaces {
    size_t ctrlFlags, tcpPort, address, bootLun;
    TextPlace chapId, chapSecret, name;
};
struct IscsiPlaces {
    size_t size;
    size_t addressWidth;
    size_t addresses[5];  // ip_addr, subnet_mask, gateway, primary_dns, secondary_dns
    TextPlace name, chapId, chapSecret;
    size_t targets[2];
    size_t targetSize;
    IscsiTargetPlaces target;  // from the start of a target
};

template <class Block, class Initiator, class Target>
constexpr IscsiPlaces PlacesOf() {
    constexpr size_t i = offsetof(Block, initiator);
    return {sizeof(Block),
            sizeof(Initiator::ip_addr),
            {i + offsetof(Initiator, ip_addr), i + offsetof(Initiator, subnet_mask), i + offsetof(Initiator, gateway),
             i + offsetof(Initiator, primary_dns), i + offsetof(Initiator, secondary_dns)},
            {i + offsetof(Initiator, iscsi_name), sizeof(Initiator::iscsi_name)},
            {i + offsetof(Initiator, chap_id), sizeof(Initiator::chap_id)},
            {i + offsetof(Initiator, chap_password), sizeof(Initiator::chap_password)},
            {offsetof(Block, target1), offsetof(Block, target2)},
            sizeof(Target),
            {offsetof(Target, ctrl_flags), offsetof(Target, tcp_port), offsetof(Target, ip_addr),
             offsetof(Target, boot_lun), {offsetof(Target, chap_id), sizeof(Target::chap_id)},
             {offsetof(Target, chap_password), sizeof(Target::chap_password)},
             {offsetof(Target, iscsi_name), sizeof(Target::iscsi_name)}}};
}
inline constexpr IscsiPlaces kIscsiV1 = PlacesOf<IscsiBlockV1, IscsiInitiatorV1, IscsiTargetV1>();
inline constexpr IscsiPlaces kIscsiV2 = PlacesOf<IscsiBlockV2, IscsiInitiatorV2, IscsiTargetV2>();

// What a conversion between the layouts carries beyond the settings (the general and secondary
// parts, texts, target flags, ports and LUNs, which it always carries).
enum IscsiCarry : unsigned {
    kCarryAddresses = 1,  // the IPv4 addresses (version 1) <-> the first 4 bytes of each address
    kCarryHeader = 2,     // signature, version, general ctrl_flags and the general part's spare bytes
};
// The version-1 block into a cleared version-2 block, and back into a cleared version-1 block.
// Texts end at their terminator and are cut to the narrower field less one byte (a version-1
// CHAP id keeps at most 32 characters). The check word is left to the caller.
void IscsiV1ToV2(const uint8_t* v1, uint8_t* v2, unsigned carry);
void IscsiV2ToV1(const uint8_t* v2, uint8_t* v1, unsigned carry);

// Reverses the bytes of each whole 32-bit word of the first `bytes` bytes: the adapters' order to
// the host's and back.
void ReverseBootWords(uint8_t* block, size_t bytes);
// The check word: the common CRC-32 of every byte before the last four, stored there
// little-endian. A block shorter than a word is left as it is (and never sealed).
void SealBootBlock(uint8_t* block, size_t bytes);
bool BootBlockSealed(const uint8_t* block, size_t bytes);

}  // namespace bootlayout
