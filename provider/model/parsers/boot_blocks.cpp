/*
 * Turns iSCSI and FCoE boot configuration blocks, held as raw bytes, into settings records and
 * back. A decoder reads little-endian fields at fixed offsets from a block already in field order.
 * An encoder takes the record together with the block the port holds, has the matching unfit check
 * judge the record against what that block decodes to, writes the fields, and only then swaps the
 * words and stores the check word. The decoders, the encoders and ParseHexBytes return 0 on
 * success and 1 on failure, while the unfit checks report the first property that cannot be
 * stored, with a reason.
 */
#include "provider/model/parsers/boot_blocks.h"

#include <array>
#include <iterator>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "src/common/bootblock/fcoe_boot_limits.h"
#include "src/common/bootblock/iscsi_boot_layout.h"
#include "src/common/bootblock/iscsi_boot_limits.h"

// Groups are split at runs of delimiters; groups past `count` are not looked at, and bytes
// without a group stay 0. A group of more than two characters or a non-hexadecimal one fails, and
// so does a text without any group.
int ParseHexBytes(const QarnStringT<char>& text, const char* delimiters, uint8_t* out, uint8_t count) {
    // A count of 0 also ends in failure: the loop never runs, so no group is ever seen.
    if (!out || !delimiters) return 1;
    const std::string s = text.str();
    // The bytes gather here and reach `out` only after the whole text has passed, so a failed
    // parse leaves the caller's buffer as it was.
    std::vector<uint8_t> bytes(count, 0);
    unsigned n = 0;
    bool anyGroup = false;
    // With ":" as delimiter, "1A::2b" gives the groups "1A" and "2b", because the search for the
    // next start skips the whole run between them. With a count of 6 the result is 1A 2B 00 00 00
    // 00.
    for (size_t i = s.find_first_not_of(delimiters); i != std::string::npos && n < count;
         i = s.find_first_not_of(delimiters, i)) {
        const size_t end = s.find_first_of(delimiters, i);
        const std::string group = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
        anyGroup = true;
        if (group.size() > 2) return 1;
        unsigned v = 0;
        for (char c : group) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return 1;
            v = v * 16 + static_cast<unsigned>(d);
        }
        bytes[n++] = static_cast<uint8_t>(v);
        if (end == std::string::npos) break;
        // `end` stands on a delimiter, and the loop's step moves on from there to the next group.
        i = end;
    }
    if (!anyGroup) return 1;
    if (count) std::memcpy(out, bytes.data(), count);
    return 0;
}

namespace hxmodel {
namespace {

using bootlayout::IscsiPlaces;
using bootlayout::kIscsiV1;
using bootlayout::kIscsiV2;

// Low byte first: the bytes 34 12 read as 0x1234. Neither this nor the other field helpers check
// bounds, so the caller must have checked the block's size first.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to unsigned before the shift, since as an int a value of 0x80 or
    // more would be shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads up to the first zero byte or the full width, whichever comes first. The copy into a string
// supplies a terminator of its own, so a field filled to its last byte does not run on into the
// next one.
QarnStringT<char> Text(const std::vector<uint8_t>& b, size_t at, size_t width) {
    std::string s(reinterpret_cast<const char*>(&b[at]), width);
    s.resize(std::strlen(s.c_str()));
    return s.c_str();
}
// Places are relative to `base`: 0 for fields of the whole block, the start of the target's entry
// for fields of a target.
QarnStringT<char> Text(const std::vector<uint8_t>& b, size_t base, const bootlayout::TextPlace& p) {
    return Text(b, base + p.at, p.width);
}
// The field cleared, then at most `limit` characters (and always one byte less than the width).
void PutText(std::vector<uint8_t>& b, size_t at, size_t width, const QarnStringT<char>& text, size_t limit = ~size_t{0}) {
    // Clearing the whole field first keeps the tail of a longer old text from staying behind a
    // shorter new one, and it supplies the terminating zero. The width must be at least 1, or
    // `width - 1` wraps around.
    std::memset(&b[at], 0, width);
    const size_t n = std::min({text.str().size(), width - 1, limit});
    std::memcpy(&b[at], text.c_str(), n);
}

void PutText(std::vector<uint8_t>& b, size_t base, const bootlayout::TextPlace& p, const QarnStringT<char>& text,
             size_t limit = ~size_t{0}) {
    PutText(b, base + p.at, p.width, text, limit);
}

QarnStringT<char> AddressText(const std::vector<uint8_t>& b, size_t at, bool v6) {
    QarnStringT<char> t;
    if (v6)
        IPv6NumToStr(&b[at], t);
    else
        IPv4NumToStr(&b[at], t);
    return t;
}
// Parses before it touches the block, so a text that does not parse returns false and leaves the
// old bytes in place. The whole slot of `width` bytes is cleared, so a 4-byte IPv4 address in a
// wider slot is followed by zeros.
bool PutAddress(std::vector<uint8_t>& b, size_t at, size_t width, const QarnStringT<char>& text, bool v6) {
    uint8_t bytes[16] = {};
    unsigned v4 = 0;
    if (v6 ? !IPv6StrToNum(text, bytes) : !IPv4StrToNum(text, v4)) return false;
    if (!v6) std::memcpy(bytes, &v4, 4);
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

// Picks the layout by the version word at offset 2: version 1 gets the small layout and any other
// value the large one. A block shorter than its layout yields null, which is what lets the decoder
// read at fixed offsets without further checks.
const IscsiPlaces* LayoutOfVersion(const std::vector<uint8_t>& block) {
    if (block.size() < 4) return nullptr;
    const IscsiPlaces* l = U16(block, 2) == bootlayout::kIscsiVersion1 ? &kIscsiV1 : &kIscsiV2;
    return block.size() < l->size ? nullptr : l;
}

}  // namespace

// The decoders do not call this, so a block must be in field order before it is decoded; the
// encoders call it as their last step but one.
void SwapBootWords(std::vector<uint8_t>& block) { bootlayout::ReverseBootWords(block.data(), block.size()); }

void StoreBootCheckWord(std::vector<uint8_t>& wire) { bootlayout::SealBootBlock(wire.data(), wire.size()); }

// Expects the block as the encoders emit it, with its words swapped, because the check word is
// stored over that form.
bool BootCheckWordMatches(const std::vector<uint8_t>& wire) { return bootlayout::BootBlockSealed(wire.data(), wire.size()); }

// Expects a fresh record: fields that the block marks as absent, such as the initiator's addresses
// under DHCP or the secondary device, are not assigned and keep whatever the caller had in them.
int DecodeIscsiBootBlock(const std::vector<uint8_t>& b, ISCSI_BOOT_CFG_INFO& info) {
    // Cleared first and set again only at the end, so a block that is too short leaves a record
    // the encoder refuses.
    info.Valid = 0;
    const IscsiPlaces* l = LayoutOfVersion(b);
    if (!l) return 1;
    const uint32_t flags = U32(b, 4);
    info.ChapAuthentication = flags & 1;
    info.UseDHCPForInitiator = flags & 2;
    info.UseDHCPForTargetInfo = flags & 4;
    info.BootToIscsiTarget = flags & 8;
    info.UseTCPTimestamp = flags & 0x20;
    info.TargetAsFirstHDD = flags & 0x40;
    info.HBAMode = flags & 0x80;
    // The field covers bytes 8 to 40, directly before the two single-byte counters at 41 and 42.
    info.DHCPVendorID = Text(b, 8, 33);
    info.LinkUpDelay = b[41];
    info.LUNBusyRetryCount = b[42];
    // The flag counts only on the large layout; on the small one it is ignored and addresses are
    // read as IPv4.
    const bool v6 = l == &kIscsiV2 && (flags & bootlayout::kIscsiIpv6Mode);
    // The mode follows the block, so that what was read writes back unchanged: 1 on the 1024-byte
    // layout, 2 on a 2048-byte block in IPv6 mode, 0 on one in IPv4 mode (any other value would
    // set the block's IPv6 flag).
    info.IPMode = l == &kIscsiV1 ? 1 : v6 ? 2 : 0;
    // Under DHCP the stored addresses are not reported. The encoder does not write them in that
    // case either, so the bytes in the block survive a round trip.
    if (!info.UseDHCPForInitiator) {
        QarnStringT<char>* const addresses[] = {&info.IPAddress, &info.IPSubnetMask, &info.IPGateway, &info.IPDNS1,
                                                &info.IPDNS2};
        for (size_t a = 0; a < 5; ++a) *addresses[a] = AddressText(b, l->addresses[a], v6);
    }
    info.InitiatorName = Text(b, 0, l->name);
    info.ChapID = Text(b, 0, l->chapId);
    info.ChapSecret = Text(b, 0, l->chapSecret);
    for (int t = 0; t < 2; ++t) {
        const size_t at = l->targets[t];
        const bootlayout::IscsiTargetPlaces& p = l->target;
        ISCSI_BOOT_TARGET& target = info.Targets[t];
        // A disabled target keeps its details, so that enabling it again or moving it in the
        // boot order loses nothing; an address never set reads empty.
        target.Enabled = U16(b, at) & 1;
        // An enabled target reports its address even when all bytes are zero; only a disabled one
        // is left without a text.
        if (target.Enabled || !AllZero(b, at + p.address, v6 ? 16 : 4))
            target.Address = AddressText(b, at + p.address, v6);
        target.TCPPort = U16(b, at + p.tcpPort);
        target.LUN = U16(b, at + p.bootLun);
        target.Name = Text(b, at, p.name);
        target.ChapID = Text(b, at, p.chapId);
        target.ChapSecret = Text(b, at, p.chapSecret);
    }
    // Bit 0 says that a secondary device is present, bits 1 and 2 carry its two options, and its
    // MAC address follows in bytes 130 to 135.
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

namespace {

// Picks the layout by exact size, for the checks and the encoder, which must produce a block as
// large as the one held. Any other size gives null.
const IscsiPlaces* IscsiLayoutOf(size_t blockSize) {
    return blockSize == kIscsiV1.size ? &kIscsiV1 : blockSize == kIscsiV2.size ? &kIscsiV2 : nullptr;
}

// The longest text a field takes: its width less the terminating zero, within the limit.
size_t Longest(size_t width, size_t limit) { return std::min(width - 1, limit); }

}  // namespace

// Returns true when something does not fit, with the property and reason in `unfit`, and stops at
// the first such setting. `kept` must be the decoded form of the held block, since most settings
// are judged only where they differ from it. A block size without a layout returns false with
// nothing judged, so the encoder tests the size itself.
bool FindIscsiBootUnfit(const ISCSI_BOOT_CFG_INFO& info, const ISCSI_BOOT_CFG_INFO& kept, size_t blockSize,
                        BootUnfit& unfit) {
    using namespace bootlayout;
    const IscsiPlaces* l = IscsiLayoutOf(blockSize);
    if (!l) return false;
    const bool small = l == &kIscsiV1;
    // Always returns true, so that a check can fill in the reason and leave the function in one
    // statement.
    const auto refuse = [&](const char* property, std::string why) {
        unfit = {property, std::move(why)};
        return true;
    };
    // The mode is judged even when it is unchanged, because the address checks below take their
    // family from it.
    if (!IscsiIpModeFits(small, info.IPMode)) return refuse(kIscsiIpModeProperty, IscsiIpModeRefusal(small, info.IPMode));
    const bool modeChanged = info.IPMode != kept.IPMode;

    // What the record leaves as the block holds it is not refused for its value: only a setting
    // given anew, or one whose meaning the change gives anew (an address under a new mode, or
    // once DHCP no longer assigns it, or of a target connected now), is held to the domain.
    const std::pair<const IscsiBootNumber&, std::pair<unsigned, unsigned>> numbers[] = {
        {kIscsiLinkUpDelay, {info.LinkUpDelay, kept.LinkUpDelay}},
        {kIscsiLunBusyRetryCount, {info.LUNBusyRetryCount, kept.LUNBusyRetryCount}}};
    // A held number above the limit passes as long as the record repeats it; a different number
    // above the limit is refused.
    for (const auto& [limit, values] : numbers)
        if (values.first != values.second && values.first > limit.highest)
            return refuse(limit.property, IscsiNumberRefusal(limit, std::to_string(values.first)));

    // For most texts the longest value is the smaller of the field's room and the domain's limit.
    // The vendor ID uses the domain's limit alone, as its field is not part of the layout tables.
    const struct {
        const char* property;
        const QarnStringT<char>& text;
        const QarnStringT<char>& was;
        size_t longest;
        const IscsiBootText& limit;
    } texts[] = {
        {"DHCPVendorID", info.DHCPVendorID, kept.DHCPVendorID, kIscsiDhcpVendorId.Longest(small), kIscsiDhcpVendorId},
        {"InitiatorName", info.InitiatorName, kept.InitiatorName, Longest(l->name.width, kIscsiInitiatorName.Longest(small)),
         kIscsiInitiatorName},
        {"ChapID", info.ChapID, kept.ChapID, Longest(l->chapId.width, kIscsiChapId.Longest(small)), kIscsiChapId},
        {"Target 1 Name", info.Targets[0].Name, kept.Targets[0].Name,
         Longest(l->target.name.width, kIscsiTargetName.Longest(small)), kIscsiTargetName},
        {"Target 1 ChapID", info.Targets[0].ChapID, kept.Targets[0].ChapID,
         Longest(l->target.chapId.width, kIscsiChapId.Longest(small)), kIscsiChapId},
        {"Target 2 Name", info.Targets[1].Name, kept.Targets[1].Name,
         Longest(l->target.name.width, kIscsiTargetName.Longest(small)), kIscsiTargetName},
        {"Target 2 ChapID", info.Targets[1].ChapID, kept.Targets[1].ChapID,
         Longest(l->target.chapId.width, kIscsiChapId.Longest(small)), kIscsiChapId},
    };
    for (const auto& t : texts) {
        if (t.text == t.was) continue;
        if (t.text.str().size() > t.longest) return refuse(t.property, IscsiTextRefusal(t.longest, t.text.str().size()));
        if (std::string why = IscsiTextFault(t.limit, t.text.str()); !why.empty()) return refuse(t.property, std::move(why));
    }
    // Secrets are kept apart from the other texts because their length is judged by a rule of its
    // own, and because the refusal is built from the length alone and does not repeat the secret.
    const struct {
        const char* property;
        const QarnStringT<char>& secret;
        const QarnStringT<char>& was;
    } secrets[] = {{"ChapSecret", info.ChapSecret, kept.ChapSecret},
                   {"Target 1 ChapSecret", info.Targets[0].ChapSecret, kept.Targets[0].ChapSecret},
                   {"Target 2 ChapSecret", info.Targets[1].ChapSecret, kept.Targets[1].ChapSecret}};
    for (const auto& s : secrets) {
        if (s.secret == s.was) continue;
        if (!kIscsiChapSecret.Fits(s.secret.str().size()))
            return refuse(s.property, IscsiSecretRefusal(kIscsiChapSecret, s.secret.str().size()));
        if (!qvu::IsOneLine(s.secret.str())) return refuse(s.property, qvu::kOneLineFault);
    }

    const bool v6 = !small && info.IPMode == kIscsiIpModeIpv6;
    // PutAddress needs somewhere to write. Only its verdict matters here, so it gets a throwaway
    // buffer and no real block changes during the check.
    std::vector<uint8_t> scratch(l->size);
    const char* const family = v6 ? "give an IPv6 address" : "give four decimal numbers from 0 to 255 joined by dots";
    // An address must parse in the block's family and be allowed in its role; a subnet mask of
    // IPv4 runs its one bits from the left.
    const auto unfitAddress = [&](const char* property, const QarnStringT<char>& text, IscsiAddressRole role) {
        if (!PutAddress(scratch, 0, l->addressWidth, text, v6))
            return refuse(property, std::string(family) + ", not \"" + text.str() + "\"");
        if (!IscsiUnspecifiedAllowed(role) && IsUnspecifiedAddress(text.str()))
            return refuse(property, IscsiUnspecifiedRefusal(role, text.str()));
        if (std::string why = IscsiOwnAddressRefusal(role, text.str()); !why.empty()) return refuse(property, std::move(why));
        if (role == IscsiAddressRole::kSubnetMask && !v6 && !hxmodel::IsUsableSubnetMask(text.str()))
            return refuse(property, "the one bits of a subnet mask run contiguous from the left, \"" + text.str() + "\" is none");
        return false;
    };
    if (!info.UseDHCPForInitiator) {
        // While DHCP was on, the decoder did not read these addresses, so comparing texts with
        // `kept` would say nothing about the block. Turning DHCP off therefore judges all five, as
        // does a change of mode.
        const bool anew = modeChanged || kept.UseDHCPForInitiator;
        const struct {
            const char* property;
            const QarnStringT<char>& text;
            const QarnStringT<char>& was;
            IscsiAddressRole role;
        } addresses[] = {{"IPAddress", info.IPAddress, kept.IPAddress, IscsiAddressRole::kInitiator},
                         {"IPSubnetMask", info.IPSubnetMask, kept.IPSubnetMask, IscsiAddressRole::kSubnetMask},
                         {"IPGateway", info.IPGateway, kept.IPGateway, IscsiAddressRole::kGateway},
                         {"IPDNS1", info.IPDNS1, kept.IPDNS1, IscsiAddressRole::kDns},
                         {"IPDNS2", info.IPDNS2, kept.IPDNS2, IscsiAddressRole::kDns}};
        for (const auto& a : addresses)
            if ((anew || a.text != a.was) && unfitAddress(a.property, a.text, a.role)) return true;
    }
    for (int t = 0; t < 2; ++t) {
        const ISCSI_BOOT_TARGET& target = info.Targets[t];
        const ISCSI_BOOT_TARGET& was = kept.Targets[t];
        const char* const property = t == 0 ? "Target 1 Address" : "Target 2 Address";
        // A connected target's port, when given anew or its target connected now.
        if (target.Enabled && (target.TCPPort != was.TCPPort || !was.Enabled) &&
            !kIscsiTcpPort.Fits(true, target.TCPPort))
            return refuse(t == 0 ? "Target 1 TCPPort" : "Target 2 TCPPort",
                          IscsiPortRefusal(true, std::to_string(target.TCPPort)));
        // The encoder stores this case as a zeroed address, so there is nothing to parse.
        if (!target.Enabled && target.Address.IsEmpty()) continue;  // none yet
        // Enabling a target judges its address again even if the text is unchanged, because a
        // connected target has a stricter role than one that is only remembered.
        const bool anew = modeChanged || (target.Enabled && !was.Enabled) || target.Address != was.Address;
        if (!anew) continue;
        // An old address would fail to parse in the new family anyway; catching it first gives a
        // reason that names the mode change and the way out. An empty address goes on to the
        // ordinary check below.
        if (modeChanged && target.Enabled && target.Address == was.Address && !target.Address.IsEmpty())
            return refuse(property, std::string("IPMode changes the block's addresses to ") + (v6 ? "IPv6" : "IPv4") +
                                        " and this connected target is at \"" + target.Address.str() +
                                        "\"; disconnect it before the change and give it an address of the new kind after");
        if (unfitAddress(property, target.Address,
                         target.Enabled ? IscsiAddressRole::kConnectedTarget : IscsiAddressRole::kTarget))
            return true;
    }
    // The parsed bytes are dropped here; the encoder parses the text again when it writes the
    // block.
    uint8_t mac[6];
    if (info.SecondaryDevice != kept.SecondaryDevice && !info.SecondaryDevice.IsEmpty() &&
        ParseHexBytes(info.SecondaryDevice, ":", mac, 6) != 0)
        return refuse("SecondaryDevice", "its MAC address does not parse");
    return false;
}

// Call this before FindIscsiBootUnfit or the encoder when the mode may change. It clears only what
// the new mode can do without: DNS servers and disabled targets still carrying their old address.
// The initiator's address, mask and gateway and the connected targets stay, so the check still
// refuses them until new values are given.
void LeaveTheOldModesAddresses(ISCSI_BOOT_CFG_INFO& info, const ISCSI_BOOT_CFG_INFO& kept) {
    if (info.IPMode == kept.IPMode) return;
    // This is the unspecified address of the new family: when IPMode goes from 0 to 2, a DNS entry
    // equal to the kept one becomes "::", while one already given anew is left alone.
    const char* const none = info.IPMode == bootlayout::kIscsiIpModeIpv6 ? "::" : "0.0.0.0";
    if (!info.UseDHCPForInitiator)
        for (auto dns : {&ISCSI_BOOT_CFG_INFO::IPDNS1, &ISCSI_BOOT_CFG_INFO::IPDNS2})
            if (info.*dns == kept.*dns) info.*dns = none;
    for (int t = 0; t < 2; ++t)
        if (!info.Targets[t].Enabled && info.Targets[t].Address == kept.Targets[t].Address) info.Targets[t].Address = "";
}

// `held` must be in the order the decoder reads, while `wire` comes out swapped and sealed. The
// two are therefore not interchangeable: the output cannot be passed back as `held` as it is. On
// failure `wire` is not touched.
int EncodeIscsiBootBlock(const ISCSI_BOOT_CFG_INFO& info, const std::vector<uint8_t>& held, std::vector<uint8_t>& wire) {
    if (!info.Valid) return 1;
    const IscsiPlaces* l = IscsiLayoutOf(held.size());
    // The small layout has no IPv6 mode, so mode 2 on it is refused.
    if (!l || (l == &kIscsiV1 && info.IPMode == 2)) return 1;
    const bool v6 = l == &kIscsiV2 && info.IPMode == 2;
    // A value beyond the domain is refused rather than cut into another name or secret; what the
    // held block keeps is compared with what it holds.
    ISCSI_BOOT_CFG_INFO kept;
    if (DecodeIscsiBootBlock(held, kept) != 0) return 1;
    if (BootUnfit unfit; FindIscsiBootUnfit(info, kept, held.size(), unfit)) return 1;
    // Starting from a copy carries over all bytes and bits that the record does not describe.
    std::vector<uint8_t> b = held;
    // The mask 0x1EF is 0x0F + 0xE0 + 0x100, so bit 4 and the bits from 9 upward keep their held
    // values. For example, held flags of 0x210 are still 0x210 after the mask. A new flag in the
    // record needs its bit added here, or it could never be cleared.
    uint32_t flags = U32(b, 4) & ~0x1EFu;
    flags |= (info.ChapAuthentication ? 1 : 0) | (info.UseDHCPForInitiator ? 2 : 0) |
             (info.UseDHCPForTargetInfo ? 4 : 0) | (info.BootToIscsiTarget ? 8 : 0) | (info.UseTCPTimestamp ? 0x20 : 0) |
             (info.TargetAsFirstHDD ? 0x40 : 0) | (info.HBAMode ? 0x80 : 0) |
             (v6 ? bootlayout::kIscsiIpv6Mode : 0);
    Put32(b, 4, flags);
    PutText(b, 8, 33, info.DHCPVendorID, bootlayout::kIscsiDhcpVendorId.longest);
    b[41] = info.LinkUpDelay;
    b[42] = info.LUNBusyRetryCount;
    if (!info.UseDHCPForInitiator) {
        // The mask's form is the domain's (a mask given anew runs its one bits from the left); one
        // the block holds and the record leaves is written back as it is.
        const QarnStringT<char>* const addresses[] = {&info.IPAddress, &info.IPSubnetMask, &info.IPGateway,
                                                      &info.IPDNS1, &info.IPDNS2};
        // Stopping halfway is harmless to the caller, because the partly written copy is simply
        // dropped.
        for (size_t a = 0; a < 5; ++a)
            if (!PutAddress(b, l->addresses[a], l->addressWidth, *addresses[a], v6)) return 1;
    }
    const bool small = l == &kIscsiV1;
    PutText(b, 0, l->name, info.InitiatorName, bootlayout::kIscsiInitiatorName.Longest(small));
    PutText(b, 0, l->chapId, info.ChapID, bootlayout::kIscsiChapId.Longest(small));
    PutText(b, 0, l->chapSecret, info.ChapSecret, bootlayout::kIscsiChapSecret.longest);
    for (int t = 0; t < 2; ++t) {
        const size_t at = l->targets[t];
        const bootlayout::IscsiTargetPlaces& p = l->target;
        const ISCSI_BOOT_TARGET& target = info.Targets[t];
        // Only bit 0 changes: a held word of 0x0006 becomes 0x0007 when the target is enabled.
        Put16(b, at, static_cast<uint16_t>((U16(b, at) & ~1u) | (target.Enabled ? 1 : 0)));
        // A disabled target may have no address yet; one that it has must still parse.
        if (!target.Enabled && target.Address.IsEmpty())
            std::memset(&b[at + p.address], 0, l->addressWidth);
        else if (!PutAddress(b, at + p.address, l->addressWidth, target.Address, v6))
            return 1;
        // No limit is passed, so the field's width alone bounds the copy; the unfit check has
        // already refused a changed text that is too long.
        PutText(b, at, p.name, target.Name);
        Put16(b, at + p.tcpPort, target.TCPPort);
        Put16(b, at + p.bootLun, target.LUN);
        PutText(b, at, p.chapId, target.ChapID);
        PutText(b, at, p.chapSecret, target.ChapSecret);
    }
    // Stays 0 without a device, which clears the three low bits below and so marks the device
    // absent, while the old MAC bytes remain in the block. With a device and only the independent
    // target name set, the value is 1 | 4 = 5.
    uint16_t secondary = 0;
    if (!info.SecondaryDevice.IsEmpty()) {
        uint8_t mac[6];
        if (ParseHexBytes(info.SecondaryDevice, ":", mac, 6) != 0) return 1;
        std::memcpy(&b[130], mac, 6);
        secondary = static_cast<uint16_t>(1 | (info.SecondaryUseIndependentTargetPortal ? 2 : 0) |
                                          (info.SecondaryUseIndependentTargetName ? 4 : 0));
    }
    Put16(b, 128, static_cast<uint16_t>((U16(b, 128) & ~7u) | secondary));
    // The swap must come before the check word. Done the other way round, it would reorder both
    // the stored word and the bytes it was computed over.
    SwapBootWords(b);
    StoreBootCheckWord(b);
    wire = std::move(b);
    return 0;
}

namespace {
constexpr size_t kFcoeSize = 1024;

// A text's field: its longest value and the terminating zero.
constexpr size_t Width(const bootlayout::FcoeBootText& text) { return text.longest + 1; }
}  // namespace

// Returns the first setting that cannot be stored, or nothing when all fit. A null `held` means
// there is no earlier block to compare with, so every listed value is judged.
std::optional<BootUnfit> FindFcoeBootUnfit(const FCOE_BOOT_CFG_INFO& info, const FCOE_BOOT_CFG_INFO* held) {
    using namespace bootlayout;
    // The order must match `limits` below, since value and limit are paired by index alone.
    const auto numbers = [](const FCOE_BOOT_CFG_INFO& r) {
        return std::array<unsigned, 6>{r.BootToFCoETarget, r.LinkUpDelay, r.LUNBusyRetryCount,
                                       r.FabricDiscoveryTimeout, r.FIPVLAN, r.FIPPriority};
    };
    const FcoeBootNumber* const limits[] = {&kFcoeBootToTarget, &kFcoeLinkUpDelay,
                                            &kFcoeLunBusyRetryCount, &kFcoeFabricDiscoveryTimeout, &kFcoeFipVlan,
                                            &kFcoeFipPriority};
    const std::array<unsigned, 6> given = numbers(info);
    for (std::size_t i = 0; i < given.size(); ++i) {
        const FcoeBootNumber& limit = *limits[i];
        const unsigned value = given[i];
        // A value the port holds goes back unjudged: only one that differs from it is judged.
        if (value > limit.highest && (held == nullptr || value != numbers(*held)[i]))
            return BootUnfit{limit.property, "give a whole number from 0 to " + std::to_string(limit.highest) +
                                                     ", not " + std::to_string(value)};
    }
    const std::pair<const FcoeBootText&, const QarnStringT<char>&> texts[] = {
        {kFcoeChapId, info.ChapID}, {kFcoeChapSecret, info.ChapSecret}, {kFcoeReversedChapId, info.ReversedChapID},
        {kFcoeReversedChapSecret, info.ReversedChapSecret}, {kFcoeSymbolicPortName, info.SymbolicPortName}};
    // Parallel to `texts`, entry by entry. The entries are null without a held record, and the
    // loop tests `held` before it follows one.
    const QarnStringT<char>* const heldTexts[] = {held ? &held->ChapID : nullptr, held ? &held->ChapSecret : nullptr,
                                                   held ? &held->ReversedChapID : nullptr,
                                                   held ? &held->ReversedChapSecret : nullptr,
                                                   held ? &held->SymbolicPortName : nullptr};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const auto& [limit, text] = texts[i];
        // Length is judged even for a text equal to the held one, because PutText would cut
        // anything longer than the limit.
        if (text.str().size() > limit.longest)
            return BootUnfit{limit.property, "the boot block holds at most " + std::to_string(limit.longest) +
                                                     " characters, the value has " + std::to_string(text.str().size())};
        // A text given anew is one line; one the port holds goes back as it is.
        if (!qvu::IsOneLine(text.str()) && (held == nullptr || text != *heldTexts[i]))
            return BootUnfit{limit.property, qvu::kOneLineFault};
    }
    return std::nullopt;
}

// Accepts a block larger than 1024 bytes and ignores the rest, whereas the encoder insists on the
// exact size. As with iSCSI, an absent secondary device leaves that field of the record as the
// caller passed it.
int DecodeFcoeBootBlock(const std::vector<uint8_t>& b, FCOE_BOOT_CFG_INFO& info) {
    info.valid = 0;
    if (b.size() < kFcoeSize) return 1;
    const uint32_t flags = U32(b, 4);
    info.FIPVLANDiscovery = (flags >> 1) & 1;
    info.TargetAsFirstHDD = (flags >> 3) & 1;
    info.HBAMode = (flags >> 4) & 1;
    // Two bits make three values: bit 2 set gives 0 whatever bit 9 says, bit 9 alone gives 2, and
    // neither gives 1. Flags of 0x204 therefore read as 0.
    info.BootToFCoETarget = (flags & 4) ? 0 : (flags & 0x200) ? 2 : 1;
    info.LinkUpDelay = b[8];
    info.LUNBusyRetryCount = b[9];
    info.FabricDiscoveryTimeout = b[10];
    info.AuthenticationMode = b[160];
    // The offsets are fixed while the widths follow the text limits. There are 290 - 161 = 129
    // bytes up to the next field and 307 - 290 = 17 after that, so a raised limit could make a
    // field overlap its neighbour.
    info.ChapID = Text(b, 161, Width(bootlayout::kFcoeChapId));
    info.ChapSecret = Text(b, 290, Width(bootlayout::kFcoeChapSecret));
    info.ReversedChapID = Text(b, 307, Width(bootlayout::kFcoeReversedChapId));
    info.ReversedChapSecret = Text(b, 436, Width(bootlayout::kFcoeReversedChapSecret));
    const uint16_t vlan = U16(b, 512);
    info.FIPVLAN = vlan & 0x7FF;
    info.FIPPriority = static_cast<uint8_t>(vlan >> 13);
    std::memcpy(info.WWNN, &b[514], 8);
    std::memcpy(info.WWPN, &b[522], 8);
    info.SymbolicPortName = Text(b, 530, Width(bootlayout::kFcoeSymbolicPortName));
    for (int t = 0; t < 8; ++t) {
        // Eight entries of 16 bytes each: the first starts at 768 and the last at 768 + 7 * 16 =
        // 880, well inside the block.
        const size_t at = 768 + static_cast<size_t>(t) * 16;
        info.Targets[t].Enabled = U16(b, at) & 1;  // disabled entries keep their names too
        std::memcpy(info.Targets[t].WWPN, &b[at + 2], 8);
        info.Targets[t].LUN = U16(b, at + 10);
    }
    if (U16(b, 128) & 1) info.SecondaryDevice = MacText(b, 130).c_str();
    info.valid = 1;
    return 0;
}

// The whole block is rebuilt from the record; only its size comes from the held one, and the
// values it holds beyond their ranges, which go back as they were.
int EncodeFcoeBootBlock(const FCOE_BOOT_CFG_INFO& info, const std::vector<uint8_t>& held, std::vector<uint8_t>& wire) {
    if (held.size() != kFcoeSize) return 1;
    FCOE_BOOT_CFG_INFO kept;
    // The decode cannot fail once the size has matched, so the held values are always at hand for
    // the comparison.
    if (FindFcoeBootUnfit(info, DecodeFcoeBootBlock(held, kept) == 0 ? &kept : nullptr)) return 1;
    // Unlike the iSCSI encoder, this one starts from zeros, so held bytes outside the record, such
    // as the last four of each target entry, come out as 0.
    std::vector<uint8_t> b(kFcoeSize, 0);
    uint32_t flags = (info.FIPVLANDiscovery ? 2u : 0u) | (info.TargetAsFirstHDD ? 8u : 0u) | (info.HBAMode ? 0x10u : 0u);
    // The inverse of the decoder's mapping: 0 sets bit 2, 2 sets bit 9, and 1 sets neither.
    if (info.BootToFCoETarget == 0) flags |= 4;
    if (info.BootToFCoETarget == 2) flags |= 0x200;
    Put32(b, 4, flags);
    b[8] = info.LinkUpDelay;
    b[9] = info.LUNBusyRetryCount;
    b[10] = info.FabricDiscoveryTimeout;
    b[160] = info.AuthenticationMode;
    PutText(b, 161, Width(bootlayout::kFcoeChapId), info.ChapID);
    PutText(b, 290, Width(bootlayout::kFcoeChapSecret), info.ChapSecret);
    PutText(b, 307, Width(bootlayout::kFcoeReversedChapId), info.ReversedChapID);
    PutText(b, 436, Width(bootlayout::kFcoeReversedChapSecret), info.ReversedChapSecret);
    // The priority goes into the top three bits: VLAN 100 with priority 5 gives 0x0064 | 0xA000 =
    // 0xA064. Both numbers went through the unfit check above, which matters because nothing here
    // masks them.
    Put16(b, 512, static_cast<uint16_t>(info.FIPVLAN | info.FIPPriority << 13));
    std::memcpy(&b[514], info.WWNN, 8);
    std::memcpy(&b[522], info.WWPN, 8);
    PutText(b, 530, Width(bootlayout::kFcoeSymbolicPortName), info.SymbolicPortName);
    for (int t = 0; t < 8; ++t) {
        const size_t at = 768 + static_cast<size_t>(t) * 16;
        Put16(b, at, info.Targets[t].Enabled ? 1 : 0);
        std::memcpy(&b[at + 2], info.Targets[t].WWPN, 8);
        Put16(b, at + 10, info.Targets[t].LUN);
    }
    // Without a device the word at 128 stays 0, which the decoder reads as absent.
    if (!info.SecondaryDevice.IsEmpty()) {
        // Parsed straight into the new block, which is dropped if the text does not parse.
        if (ParseHexBytes(info.SecondaryDevice, ":", &b[130], 6) != 0) return 1;
        Put16(b, 128, 1);
    }
    // Same order as for iSCSI: swap first, then the check word over the swapped bytes, and `wire`
    // is replaced only once the block is complete.
    SwapBootWords(b);
    StoreBootCheckWord(b);
    wire = std::move(b);
    return 0;
}

}  // namespace hxmodel
