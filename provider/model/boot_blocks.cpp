/*
 * Translates iSCSI and FCoE boot blocks between raw bytes and the configuration records. The
 * decoders and the held block given to the encoders use host order, in which numbers are
 * little-endian; the encoders' output is in wire order, with each 4-byte word reversed and a check
 * word at the end. To read a wire block, check it with BootCheckWordMatches first, then turn it
 * with SwapBootWords, then decode. The encoders end with the opposite steps, swap and then check
 * word. They set their output only on success.
 */
#include "boot_blocks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "QarnIpAddr.h"
#include "Wz4Crc32.h"

// Groups are split at runs of delimiters; groups past `count` are not looked at, and bytes
// without a group stay 0. A group of more than two characters or a non-hexadecimal one fails, and
// so does a text without any group.
int ParseHexBytes(const QarnStringT<char>& text, const char* delimiters, uint8_t* out, uint8_t count) {
    if (!out || !delimiters) return 1;
    const std::string s = text.str();
    // Bytes gather here first, so a failing text leaves the caller's buffer unchanged. With count
    // 6, "1A:2b" gives 1A 2B 00 00 00 00.
    std::vector<uint8_t> bytes(count, 0);
    unsigned n = 0;
    bool anyGroup = false;
    // Runs of delimiters count as one split, so "1::2" gives 01 02. With a count of 0 no group is
    // ever looked at, and the call fails.
    for (size_t i = s.find_first_not_of(delimiters); i != std::string::npos && n < count;
         i = s.find_first_not_of(delimiters, i)) {
        const size_t end = s.find_first_of(delimiters, i);
        const std::string group = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
        anyGroup = true;
        // At most two digits keep the value within 255, so the cast to a byte below loses nothing.
        if (group.size() > 2) return 1;
        unsigned v = 0;
        for (char c : group) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return 1;
            v = v * 16 + static_cast<unsigned>(d);
        }
        bytes[n++] = static_cast<uint8_t>(v);
        if (end == std::string::npos) break;
        i = end;
    }
    if (!anyGroup) return 1;
    if (count) std::memcpy(out, bytes.data(), count);
    return 0;
}

namespace hxmodel {
namespace {

// Value of the 16-bit version at offset 2 that selects the 1024-byte layout; any other value
// selects the 2048-byte one.
constexpr uint16_t kVersion1024 = 256;

// Field places of one iSCSI layout (host order).
struct IscsiLayout {
    // Offsets count from the start of the block, except those beginning with t, which count from
    // the start of a target entry. In the 2048 layout the second target's address is thus at 704 +
    // 576 + 4 = 1284. Text widths include the closing NUL.
    size_t size;
    size_t address, mask, gateway, dns1, dns2, addressWidth;
    size_t initiator, initiatorWidth, chapId, chapIdWidth, chapSecret, chapSecretWidth;
    size_t targets, targetSize;
    size_t tPort, tAddress, tLun, tChapId, tChapIdWidth, tChapSecret, tChapSecretWidth, tName, tNameWidth;
};
// The values are matched to the members by position, so a new member must be added at the same
// place in both tables. Each target entry is filled to its end by the name: 60 + 196 = 256 here
// and 168 + 408 = 576 below. Both tables end before the last four bytes, which the check word
// takes.
constexpr IscsiLayout k1024 = {1024, 168, 172, 176, 359, 363, 4, 180, 129, 309, 33, 342, 17,
                               424, 256, 2, 4, 8, 10, 33, 43, 17, 60, 196};
constexpr IscsiLayout k2048 = {2048, 168, 184, 200, 216, 232, 16, 248, 129, 377, 129, 506, 198,
                               704, 576, 2, 4, 20, 22, 129, 151, 17, 168, 408};

// Low byte first: the bytes 34 12 read as 0x1234. None of these helpers checks bounds, so the
// block size must be established beforehand.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before its shift, since shifting an int by 24 could reach the sign
    // bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

QarnStringT<char> Text(const std::vector<uint8_t>& b, size_t at, size_t width) {
    // Copies the full width before looking for the NUL, so a field filled to its last byte is
    // still read within its bounds.
    std::string s(reinterpret_cast<const char*>(&b[at]), width);
    s.resize(std::strlen(s.c_str()));
    return s.c_str();
}
// The field cleared, then at most `limit` characters (and always one byte less than the width).
void PutText(std::vector<uint8_t>& b, size_t at, size_t width, const QarnStringT<char>& text, size_t limit = ~size_t{0}) {
    // Clearing the field first keeps the tail of a longer old text from remaining behind a shorter
    // new one.
    std::memset(&b[at], 0, width);
    // The smallest of three bounds applies: a CHAP id in the 2048 layout has width 129 but limit
    // 32, so 40 characters are cut to 32.
    const size_t n = std::min({text.str().size(), width - 1, limit});
    std::memcpy(&b[at], text.c_str(), n);
}

QarnStringT<char> AddressText(const std::vector<uint8_t>& b, size_t at, bool v6) {
    QarnStringT<char> t;
    if (v6)
        IPv6NumToStr(&b[at], t);
    else
        IPv4NumToStr(&b[at], t);
    return t;
}
bool PutAddress(std::vector<uint8_t>& b, size_t at, size_t width, const QarnStringT<char>& text, bool v6) {
    uint8_t bytes[16] = {};
    unsigned v4 = 0;
    // The text is parsed before the block is touched, so a bad address changes nothing.
    if (v6 ? !IPv6StrToNum(text, bytes) : !IPv4StrToNum(text, v4)) return false;
    if (!v6) std::memcpy(bytes, &v4, 4);
    // Clears the whole field, so an IPv4 address in a 16-byte field leaves the other 12 bytes 0.
    std::memset(&b[at], 0, width);
    std::memcpy(&b[at], bytes, v6 ? 16 : 4);
    return true;
}

bool AllZero(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n),
                       [](uint8_t c) { return c == 0; });
}

std::string MacText(const std::vector<uint8_t>& b, size_t at) {
    char t[32];
    std::snprintf(t, sizeof t, "%02X:%02X:%02X:%02X:%02X:%02X", b[at], b[at + 1], b[at + 2], b[at + 3], b[at + 4],
                  b[at + 5]);
    return t;
}

// Chooses the layout for decoding. The first size test covers the version read at bytes 2 and 3;
// the second ensures that every offset of the layout lies inside the block. A longer block is
// accepted.
const IscsiLayout* LayoutOfVersion(const std::vector<uint8_t>& block) {
    if (block.size() < 4) return nullptr;
    const IscsiLayout* l = U16(block, 2) == kVersion1024 ? &k1024 : &k2048;
    return block.size() < l->size ? nullptr : l;
}

}  // namespace

// Reverses the bytes of each 4-byte word, so 11 22 33 44 becomes 44 33 22 11. Doing it twice
// restores the block, so it serves both directions. Up to three bytes left at the end stay as they
// are.
void SwapBootWords(std::vector<uint8_t>& block) {
    for (size_t i = 0; i + 4 <= block.size(); i += 4) {
        std::swap(block[i], block[i + 3]);
        std::swap(block[i + 1], block[i + 2]);
    }
}

// Computes the CRC of everything but the last four bytes and stores its complement there, low byte
// first. In a 1024-byte block it covers bytes 0 to 1019. It must run after the swap, because the
// sum is taken over the wire order; a later change to the block makes it stale.
void StoreBootCheckWord(std::vector<uint8_t>& wire) {
    if (wire.size() < 4) return;
    const size_t at = wire.size() - 4;
    Put32(wire, at, ~Wz4ComputeCrc32(wire.data(), static_cast<unsigned>(at), 0xFFFFFFFFu));
}

// Repeats the calculation of StoreBootCheckWord, so the block must still be in wire order. A block
// too short for a check word does not match.
bool BootCheckWordMatches(const std::vector<uint8_t>& wire) {
    if (wire.size() < 4) return false;
    const size_t at = wire.size() - 4;
    return U32(wire, at) == ~Wz4ComputeCrc32(wire.data(), static_cast<unsigned>(at), 0xFFFFFFFFu);
}

int DecodeIscsiBootBlock(const std::vector<uint8_t>& b, ISCSI_BOOT_CFG_INFO& info) {
    info.Valid = 0;
    const IscsiLayout* l = LayoutOfVersion(b);
    if (!l) return 1;
    // Both layouts share the flags, the vendor id, the two single bytes and the secondary device
    // at the same offsets; only the fields that go through the layout table differ.
    const uint32_t flags = U32(b, 4);
    info.ChapAuthentication = flags & 1;
    info.UseDHCPForInitiator = flags & 2;
    info.UseDHCPForTargetInfo = flags & 4;
    info.BootToIscsiTarget = flags & 8;
    info.UseTCPTimestamp = flags & 0x20;
    info.TargetAsFirstHDD = flags & 0x40;
    info.HBAMode = flags & 0x80;
    info.DHCPVendorID = Text(b, 8, 33);
    info.LinkUpDelay = b[41];
    info.LUNBusyRetryCount = b[42];
    // The IPv6 flag counts only on the larger layout, since the address fields of the smaller one
    // hold 4 bytes.
    const bool v6 = l == &k2048 && (flags & 0x100);
    // The mode follows the block, so that what was read writes back unchanged: 1 on the 1024-byte
    // layout, 2 on a 2048-byte block in IPv6 mode, 0 on one in IPv4 mode (any other value would
    // set the block's IPv6 flag).
    info.IPMode = l == &k1024 ? 1 : v6 ? 2 : 0;
    // With DHCP for the initiator the static addresses are not read, and the record's address
    // fields stay as the caller passed them.
    if (!info.UseDHCPForInitiator) {
        info.IPAddress = AddressText(b, l->address, v6);
        info.IPSubnetMask = AddressText(b, l->mask, v6);
        info.IPGateway = AddressText(b, l->gateway, v6);
        info.IPDNS1 = AddressText(b, l->dns1, v6);
        info.IPDNS2 = AddressText(b, l->dns2, v6);
    }
    info.InitiatorName = Text(b, l->initiator, l->initiatorWidth);
    info.ChapID = Text(b, l->chapId, l->chapIdWidth);
    info.ChapSecret = Text(b, l->chapSecret, l->chapSecretWidth);
    for (int t = 0; t < 2; ++t) {
        const size_t at = l->targets + static_cast<size_t>(t) * l->targetSize;
        ISCSI_BOOT_TARGET& target = info.Targets[t];
        // A disabled target keeps its details, so that enabling it again or moving it in the
        // boot order loses nothing; an address never set reads empty.
        target.Enabled = U16(b, at) & 1;
        if (target.Enabled || !AllZero(b, at + l->tAddress, v6 ? 16 : 4))
            target.Address = AddressText(b, at + l->tAddress, v6);
        target.TCPPort = U16(b, at + l->tPort);
        target.LUN = U16(b, at + l->tLun);
        target.Name = Text(b, at + l->tName, l->tNameWidth);
        target.ChapID = Text(b, at + l->tChapId, l->tChapIdWidth);
        target.ChapSecret = Text(b, at + l->tChapSecret, l->tChapSecretWidth);
    }
    // Bit 0 says that a secondary device is named, bits 1 and 2 are its two options, and the MAC
    // follows at 130.
    const uint16_t secondary = U16(b, 128);
    if (secondary & 1) {
        info.SecondaryDevice = MacText(b, 130).c_str();
        info.SecondaryUseIndependentTargetPortal = secondary & 2;
        info.SecondaryUseIndependentTargetName = secondary & 4;
    } else {
        info.SecondaryUseIndependentTargetPortal = info.SecondaryUseIndependentTargetName = false;
    }
    info.Valid = 1;
    return 0;
}

int EncodeIscsiBootBlock(const ISCSI_BOOT_CFG_INFO& info, const std::vector<uint8_t>& held, std::vector<uint8_t>& wire) {
    if (!info.Valid) return 1;
    // The layout follows the exact length of the held block here, not its version, and other
    // lengths are refused.
    const IscsiLayout* l = held.size() == 1024 ? &k1024 : held.size() == 2048 ? &k2048 : nullptr;
    if (!l || (l == &k1024 && info.IPMode == 2)) return 1;
    const bool v6 = l == &k2048 && info.IPMode == 2;
    // Starts from a copy of the held block, so bytes that no field covers are written back
    // unchanged.
    std::vector<uint8_t> b = held;
    // Clears just the flags the record supplies and keeps the rest, including 0x10: held flags of
    // 0x213 become 0x210 before the new ones are added.
    uint32_t flags = U32(b, 4) & ~0x1EFu;
    flags |= (info.ChapAuthentication ? 1 : 0) | (info.UseDHCPForInitiator ? 2 : 0) |
             (info.UseDHCPForTargetInfo ? 4 : 0) | (info.BootToIscsiTarget ? 8 : 0) | (info.UseTCPTimestamp ? 0x20 : 0) |
             (info.TargetAsFirstHDD ? 0x40 : 0) | (info.HBAMode ? 0x80 : 0) |
             (l == &k2048 && info.IPMode != 0 ? 0x100 : 0);
    Put32(b, 4, flags);
    PutText(b, 8, 33, info.DHCPVendorID, 32);
    b[41] = info.LinkUpDelay;
    b[42] = info.LUNBusyRetryCount;
    // With DHCP the static addresses held in the block stay there. Otherwise all five texts must
    // parse, or the encoding fails.
    if (!info.UseDHCPForInitiator) {
        const std::pair<size_t, const QarnStringT<char>*> addresses[] = {
            {l->address, &info.IPAddress}, {l->mask, &info.IPSubnetMask}, {l->gateway, &info.IPGateway},
            {l->dns1, &info.IPDNS1},       {l->dns2, &info.IPDNS2}};
        for (const auto& [at, text] : addresses)
            if (!PutAddress(b, at, l->addressWidth, *text, v6)) return 1;
    }
    PutText(b, l->initiator, l->initiatorWidth, info.InitiatorName, 128);
    PutText(b, l->chapId, l->chapIdWidth, info.ChapID, 32);
    PutText(b, l->chapSecret, l->chapSecretWidth, info.ChapSecret, 16);
    for (int t = 0; t < 2; ++t) {
        const size_t at = l->targets + static_cast<size_t>(t) * l->targetSize;
        const ISCSI_BOOT_TARGET& target = info.Targets[t];
        // Only bit 0 changes; the other bits of the entry's first word keep their held values.
        Put16(b, at, static_cast<uint16_t>((U16(b, at) & ~1u) | (target.Enabled ? 1 : 0)));
        // A disabled target may have no address yet; one that it has must still parse.
        if (!target.Enabled && target.Address.IsEmpty())
            std::memset(&b[at + l->tAddress], 0, l->addressWidth);
        else if (!PutAddress(b, at + l->tAddress, l->addressWidth, target.Address, v6))
            return 1;
        PutText(b, at + l->tName, l->tNameWidth, target.Name);
        Put16(b, at + l->tPort, target.TCPPort);
        Put16(b, at + l->tLun, target.LUN);
        PutText(b, at + l->tChapId, l->tChapIdWidth, target.ChapID);
        PutText(b, at + l->tChapSecret, l->tChapSecretWidth, target.ChapSecret);
    }
    uint16_t secondary = 0;
    // An empty device name leaves the word at 0, which clears the three secondary bits below while
    // the MAC bytes stay as held.
    if (!info.SecondaryDevice.IsEmpty()) {
        uint8_t mac[6];
        if (ParseHexBytes(info.SecondaryDevice, ":", mac, 6) != 0) return 1;
        std::memcpy(&b[130], mac, 6);
        secondary = static_cast<uint16_t>(1 | (info.SecondaryUseIndependentTargetPortal ? 2 : 0) |
                                          (info.SecondaryUseIndependentTargetName ? 4 : 0));
    }
    // Replaces bits 0 to 2 and keeps the higher ones. A device with both options gives 1 + 2 + 4 =
    // 7.
    Put16(b, 128, static_cast<uint16_t>((U16(b, 128) & ~7u) | secondary));
    // The order matters: the check word is computed over the swapped bytes and is itself not
    // swapped.
    SwapBootWords(b);
    StoreBootCheckWord(b);
    wire = std::move(b);
    return 0;
}

namespace {
constexpr size_t kFcoeSize = 1024;
}

// Reads the single FCoE layout at fixed offsets; the version is not consulted. A block shorter
// than 1024 bytes fails with only valid changed.
int DecodeFcoeBootBlock(const std::vector<uint8_t>& b, FCOE_BOOT_CFG_INFO& info) {
    info.valid = 0;
    if (b.size() < kFcoeSize) return 1;
    const uint32_t flags = U32(b, 4);
    info.FIPVLANDiscovery = (flags >> 1) & 1;
    info.TargetAsFirstHDD = (flags >> 3) & 1;
    info.HBAMode = (flags >> 4) & 1;
    // The disable bit wins over the other one: flags 0x204 give 0, 0x200 gives 2, and neither bit
    // gives 1.
    info.BootToFCoETarget = (flags & 4) ? 0 : (flags & 0x200) ? 2 : 1;
    info.LinkUpDelay = b[8];
    info.LUNBusyRetryCount = b[9];
    info.FabricDiscoveryTimeout = b[10];
    info.AuthenticationMode = b[160];
    info.ChapID = Text(b, 161, 129);
    info.ChapSecret = Text(b, 290, 17);
    info.ReversedChapID = Text(b, 307, 129);
    info.ReversedChapSecret = Text(b, 436, 17);
    const uint16_t vlan = U16(b, 512);
    // The VLAN id takes the low 11 bits and the priority the top 3. For 0xA064 that is VLAN 100
    // with priority 5; bits 11 and 12 are dropped.
    info.FIPVLAN = vlan & 0x7FF;
    info.FIPPriority = static_cast<uint8_t>(vlan >> 13);
    std::memcpy(info.WWNN, &b[514], 8);
    std::memcpy(info.WWPN, &b[522], 8);
    info.SymbolicPortName = Text(b, 530, 129);
    for (int t = 0; t < 8; ++t) {
        // Eight 16-byte entries start at 768, the last at 880. Within an entry the enable bit is
        // at 0, the WWPN at 2 and the LUN at 10.
        const size_t at = 768 + static_cast<size_t>(t) * 16;
        info.Targets[t].Enabled = U16(b, at) & 1;  // disabled entries keep their names too
        std::memcpy(info.Targets[t].WWPN, &b[at + 2], 8);
        info.Targets[t].LUN = U16(b, at + 10);
    }
    if (U16(b, 128) & 1) info.SecondaryDevice = MacText(b, 130).c_str();
    info.valid = 1;
    return 0;
}

// The whole block is rebuilt from the record; only its size comes from the held one.
int EncodeFcoeBootBlock(const FCOE_BOOT_CFG_INFO& info, const std::vector<uint8_t>& held, std::vector<uint8_t>& wire) {
    // A boot-to-target code above 2 is stored as disabled (neither flag).
    if (held.size() != kFcoeSize || info.FIPVLAN > 0x7FF || info.FIPPriority > 7) return 1;
    std::vector<uint8_t> b(kFcoeSize, 0);
    uint32_t flags = (info.FIPVLANDiscovery ? 2u : 0u) | (info.TargetAsFirstHDD ? 8u : 0u) | (info.HBAMode ? 0x10u : 0u);
    // Code 1 sets neither flag, which is how the decoder recognises it.
    if (info.BootToFCoETarget == 0) flags |= 4;
    if (info.BootToFCoETarget == 2) flags |= 0x200;
    Put32(b, 4, flags);
    b[8] = info.LinkUpDelay;
    b[9] = info.LUNBusyRetryCount;
    b[10] = info.FabricDiscoveryTimeout;
    b[160] = info.AuthenticationMode;
    PutText(b, 161, 129, info.ChapID);
    PutText(b, 290, 17, info.ChapSecret);
    PutText(b, 307, 129, info.ReversedChapID);
    PutText(b, 436, 17, info.ReversedChapSecret);
    // The range checks above keep the two parts from overlapping: VLAN 100 with priority 5 gives
    // 0x64 | 0xA000 = 0xA064.
    Put16(b, 512, static_cast<uint16_t>(info.FIPVLAN | info.FIPPriority << 13));
    std::memcpy(&b[514], info.WWNN, 8);
    std::memcpy(&b[522], info.WWPN, 8);
    PutText(b, 530, 129, info.SymbolicPortName);
    for (int t = 0; t < 8; ++t) {
        const size_t at = 768 + static_cast<size_t>(t) * 16;
        Put16(b, at, info.Targets[t].Enabled ? 1 : 0);
        std::memcpy(&b[at + 2], info.Targets[t].WWPN, 8);
        Put16(b, at + 10, info.Targets[t].LUN);
    }
    if (!info.SecondaryDevice.IsEmpty()) {
        // Parsing straight into the block does no harm on failure, because this local copy is then
        // dropped and the caller's output stays as it was.
        if (ParseHexBytes(info.SecondaryDevice, ":", &b[130], 6) != 0) return 1;
        Put16(b, 128, 1);
    }
    SwapBootWords(b);
    StoreBootCheckWord(b);
    wire = std::move(b);
    return 0;
}

}  // namespace hxmodel
