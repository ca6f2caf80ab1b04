#include "provider/serviceapi/requests/boot_block_requests.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <utility>
#include <vector>

#include "provider/core/support/QarnDebug.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/boot_failover_devices.h"
#include "provider/model/parsers/boot_blocks.h"

#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "src/common/bootblock/fcoe_boot_limits.h"
#include "src/common/bootblock/iscsi_boot_limits.h"

namespace {

constexpr std::uint32_t kIscsiLayout2Size = sizeof(XML_NVM_ISCSI_CFG_BLOCK_V2);
constexpr std::uint32_t kFcoeSize = sizeof(XML_NVM_FCB_CFG_BLOCK);

// The offload adapters keep each 32-bit word of their iSCSI block byte-reversed.
bool ReversesIscsiWords(std::uint32_t handle) {
    HX_ADAPTER_INFO_EX info{};
    info.version = HX_ADAPTER_INFO_EX_VERSION;
    HxapiGetPhyNic(handle, &info);
    return info.info.nic_type == 4 || info.info.nic_type == 5;
}

// The block of request `number`'s document; its declared fields are judged when the block the
// adapter holds is known (HeldFitsTheDeclaration).
template <class Block>
int ParseBlockDocument(const char* document, const char* name, QarnStringT<char>& pnp, std::string& kept,
                       Block& image, int (*reader)(xmlNode*, Block*)) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, name, pnp)) return rc;
    kept = document;
    std::memset(&image, 0, sizeof image);  // checked here; read again over the adapter's block when written
    return reader(doc.Root(), &image);
}

// The kept document read again over `image`, the block the adapter holds: a field it leaves out
// keeps the adapter's value, never a 0 nobody gave. 0, or the reader's answer.
template <class Block>
int ReadOverTheHeld(const std::string& document, const char* name, Block& image, int (*reader)(xmlNode*, Block*)) {
    RequestDocument doc;
    if (int rc = doc.Parse(document.c_str(), DocumentRoot(name, "_INPUT").c_str())) return rc;
    return reader(doc.Root(), &image);
}

// 0, or 2042 when `document` breaks request `number`'s declaration. The client sends the whole
// block back: a number the adapter's block already holds beyond its bound (stored by older boot
// code or another tool) goes back unjudged, a value that differs from it is judged.
template <class Block>
int CheckDeclaredBlock(const std::string& document, std::uint16_t number, const qvu::structs::RecordTable& table,
                       const Block* held) {
    RequestDocument doc;
    if (int rc = doc.Parse(document.c_str(), nullptr)) return rc;
    return qvu::serviceapi::CheckDeclaredRecord(doc.Root(), number, table, held);
}

// Layout 1 keeps the CHAP ids in 33 bytes, layout 2 in 129: a longer id is refused for a layout-1
// block rather than cut to its first 32 characters.
bool FitsLayout1(const XML_NVM_ISCSI_CFG_BLOCK_V2& image) {
    constexpr std::size_t kLayout1ChapId = sizeof(bootlayout::IscsiInitiatorV1::chap_id);
    for (const char* id : {image.initiator.chap_id, image.target1.chap_id, image.target2.chap_id})
        if (strnlen(id, sizeof image.initiator.chap_id) >= kLayout1ChapId) return false;
    return true;
}

// The numbers the boot code takes only within a range narrower than their byte; what the fields
// cannot hold at all the document's reader has refused already.
// A number the adapter's block (`held`, null when unread) holds as given goes back unjudged.
bool WithinBootRanges(const XML_NVM_FCB_CFG_BLOCK& image, const XML_NVM_FCB_CFG_BLOCK* held) {
    using namespace bootlayout;
    const auto gen = [](const XML_NVM_FCB_CFG_BLOCK& b) {
        return std::array<unsigned, 3>{b.gen.link_up_delay, b.gen.lun_busy_retry_count, b.gen.fabric_discovery_timeout};
    };
    const FcoeBootNumber* limits[] = {&kFcoeLinkUpDelay, &kFcoeLunBusyRetryCount, &kFcoeFabricDiscoveryTimeout};
    const std::array<unsigned, 3> given = gen(image);
    for (std::size_t i = 0; i < given.size(); ++i)
        if (given[i] > limits[i]->highest && (held == nullptr || given[i] != gen(*held)[i])) return false;
    return true;
}

// The document's text fields are the block's own, as wide as the shared bounds say.
template <std::size_t N>
constexpr bool Holds(const char (&)[N], const bootlayout::FcoeBootText& text) {
    return N == text.longest + 1;
}
constexpr XML_NVM_FCB_SECURITY_INFO kSecurity{};
constexpr XML_NVM_FCB_INITIATOR_INFO kInitiator{};
static_assert(Holds(kSecurity.chap_id, bootlayout::kFcoeChapId) &&
              Holds(kSecurity.chap_password, bootlayout::kFcoeChapSecret) &&
              Holds(kSecurity.reversed_chap_id, bootlayout::kFcoeReversedChapId) &&
              Holds(kSecurity.reversed_chap_password, bootlayout::kFcoeReversedChapSecret) &&
              Holds(kInitiator.symbolic_port_name, bootlayout::kFcoeSymbolicPortName));
// So are its world wide names, one element per byte.
static_assert(sizeof kInitiator.node_name == bootlayout::kFcoeWwnn.bytes &&
              sizeof kInitiator.port_name == bootlayout::kFcoeWwpn.bytes &&
              sizeof XML_NVM_FCB_TARGET_BLOCK{}.port_name == bootlayout::kFcoeTargetWwpn.bytes);

// The adapter's block in host order, as it holds it; 0, or the read's failure (2006 for a block
// of neither layout's size).
int ReadHeldIscsiBlock(std::uint32_t handle, std::vector<std::uint8_t>& held) {
    SizeFirstRead read;
    const int rc = ReadSizeFirst(
        [&](void* buffer, std::uint32_t* size) { return static_cast<int>(HxapiGetIscsiCfg(handle, buffer, size)); },
        kIscsiLayout2Size, read);
    if (rc != 0) return rc;
    const std::uint32_t size = read.filled;
    if (size != kIscsiLayout2Size && size != kIscsiLayout1Size) return RR_ObjectMissing;
    held.assign(read.buffer.get(), read.buffer.get() + size);
    if (ReversesIscsiWords(handle)) bootlayout::ReverseBootWords(held.data(), held.size());
    return RR_Success;
}

// The adapter's block as the document carries it (a layout-1 block widened), into `image`.
int ReadIscsiImage(std::uint32_t handle, XML_NVM_ISCSI_CFG_BLOCK_V2& image) {
    std::vector<std::uint8_t> held;
    if (int rc = ReadHeldIscsiBlock(handle, held)) return rc;
    const std::uint32_t size = static_cast<std::uint32_t>(held.size());
    const std::uint8_t* block = held.data();
    std::uint16_t version = 0;
    std::memcpy(&version, block + offsetof(XML_NVM_ISCSI_GENERAL_INFO, version), sizeof version);
    if (version == kIscsiLayout2 && size == kIscsiLayout2Size) {
        std::memcpy(&image, block, sizeof image);
    } else if (version == kIscsiLayout1 && size == kIscsiLayout1Size) {
        IscsiBlockFromLayout1(block, image);
    } else {
        return RR_ObjectMissing;
    }
    return RR_Success;
}

// The block a document gives (host order) against the iSCSI boot domain every other writer of
// the block keeps (the model's check behind CIM, op 21 and the dialogue's bounds): what it leaves
// as the adapter holds it is not refused for its value, what it gives anew is. A change of IP
// mode is one the block's bytes make: an address whose bytes it leaves as they were is the old
// mode's address kept, so the initiator's address, mask and gateway and a connected target's
// address must come anew, and the DNS servers and a target not connected that it leaves lose
// their old-mode address (written as none), as on every other road. `held` is empty when the
// adapter's block cannot be read: every setting is then judged.
bool FitsTheIscsiBootDomain(std::vector<std::uint8_t>& given, const std::vector<std::uint8_t>& held) {
    using bootlayout::kIscsiV2;
    const std::uint16_t version = given[2] | given[3] << 8;
    if (version == kIscsiLayout1 && (given[4] | given[5] << 8) & bootlayout::kIscsiIpv6Mode) return false;
    ISCSI_BOOT_CFG_INFO info, kept;
    if (hxmodel::DecodeIscsiBootBlock(given, info) != 0) return false;
    if (held.size() != given.size() || hxmodel::DecodeIscsiBootBlock(held, kept) != 0) {
        kept = ISCSI_BOOT_CFG_INFO{};
        kept.IPMode = info.IPMode == 0 ? 2 : 0;  // another mode: every address is judged
        kept.UseDHCPForInitiator = true;
    } else if (info.IPMode != kept.IPMode) {
        const auto same = [&](std::size_t at) {
            return std::equal(given.begin() + at, given.begin() + at + kIscsiV2.addressWidth, held.begin() + at);
        };
        const auto none = [&](std::size_t at) { std::fill_n(given.begin() + at, kIscsiV2.addressWidth, 0); };
        QarnStringT<char>* const addresses[] = {&info.IPAddress, &info.IPSubnetMask, &info.IPGateway, &info.IPDNS1,
                                                &info.IPDNS2};
        const QarnStringT<char>* const keptAddresses[] = {&kept.IPAddress, &kept.IPSubnetMask, &kept.IPGateway,
                                                          &kept.IPDNS1, &kept.IPDNS2};
        for (std::size_t a = 0; a < 5; ++a) {
            if (info.UseDHCPForInitiator || !same(kIscsiV2.addresses[a])) continue;
            *addresses[a] = *keptAddresses[a];
            if (a >= 3) {
                none(kIscsiV2.addresses[a]);
                *addresses[a] = info.IPMode == bootlayout::kIscsiIpModeIpv6 ? "::" : "0.0.0.0";
            }
        }
        for (int t = 0; t < 2; ++t) {
            const std::size_t at = kIscsiV2.targets[t] + kIscsiV2.target.address;
            if (!same(at)) continue;
            info.Targets[t].Address = kept.Targets[t].Address;
            if (!info.Targets[t].Enabled) {
                none(at);
                info.Targets[t].Address = "";
            }
        }
    }
    hxmodel::BootUnfit unfit;
    if (!hxmodel::FindIscsiBootUnfit(info, kept, given.size(), unfit)) return true;
    QarnDebug::Print(4, "HxapiSetIscsiCfg: %s: %s\n", unfit.property, unfit.why.c_str());
    return false;
}

// Both blocks keep their failover (secondary) device at the same place: a flags word whose bit 0
// says one is named, then its MAC.
constexpr std::size_t kFailoverAt = 128;
static_assert(offsetof(bootlayout::IscsiBlockV2, secondary_device) == kFailoverAt &&
              offsetof(bootlayout::IscsiBlockV1, secondary_device) == kFailoverAt &&
              offsetof(XML_NVM_FCB_CFG_BLOCK, secondary_device) == kFailoverAt);

// The failover device a block (host order) names anew, against the one domain every writer of
// the blocks keeps (bootlayout::FindFailoverDevice): a function of the block's kind on another
// port of the host. A device the adapter's block names already is not judged, nor a block that
// names none; `held` is empty when the adapter's block cannot be read.
bool FitsTheFailoverDomain(const std::uint8_t* given, const std::vector<std::uint8_t>& held,
                           const QarnStringT<char>& pnpId, hxmodel::BootDeviceKind kind) {
    const auto named = [](const std::uint8_t* b) { return (b[kFailoverAt] & 1) != 0; };
    const std::uint8_t* mac = given + kFailoverAt + 2;
    if (!named(given)) return true;
    if (held.size() >= kFailoverAt + 8 && named(held.data()) && std::equal(mac, mac + 6, held.data() + kFailoverAt + 2))
        return true;
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return false;
    std::uint8_t wanted[6];
    std::copy(mac, mac + 6, wanted);
    const bootlayout::FailoverMatch match = bootlayout::FindFailoverDevice(
        hxmodel::FailoverCandidates(*host, kind), hxmodel::PortOf(*host, pnpId.c_str()), wanted);
    if (match.device) return true;
    const char* kindName = kind == hxmodel::BootDeviceKind::kFCoE ? "FCoE" : "iSCSI";
    const std::string why = bootlayout::FailoverRefusal(match.fit, kindName, "MAC address");
    QarnDebug::Print(4, "%s boot block: SecondaryDevice: %s\n", kindName, why.c_str());
    NoteRefusedSetting("SecondaryDevice", why);
    return false;
}

// The adapter's FCoE block in host order, whole; 0, or the read's failure (2006 for a shorter
// block, which would leave part of it unknown).
int ReadHeldFcoeBlock(std::uint32_t handle, std::vector<std::uint8_t>& held) {
    SizeFirstRead read;
    const int rc = ReadSizeFirst(
        [&](void* buffer, std::uint32_t* size) { return static_cast<int>(HxapiGetFcoeCfg(handle, buffer, size)); },
        kFcoeSize, read);
    if (rc != 0) return rc;
    if (read.filled < kFcoeSize) return RR_ObjectMissing;
    bootlayout::ReverseBootWords(read.buffer.get(), read.filled);
    held.assign(read.buffer.get(), read.buffer.get() + kFcoeSize);
    return RR_Success;
}

}  // namespace

// ---- 148, 149: iSCSI ---------------------------------------------------------------------------

int XMLHxapiGetIscsiCfgImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "HxapiGetIscsiCfg", mPhyPnpId);
}

int XMLHxapiGetIscsiCfgImp::ExecuteMethod() { return ReadIscsiImage(Handle(), mImage); }

int XMLHxapiGetIscsiCfgImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetIscsiCfg", response,
                         [&](xmlTextWriter* w) {
                             // A self test holding the port is said beside the block its save would meet.
                             const int rc = AddXmlNvmIscsiCfgBlockV2Node(w, &mImage);
                             return rc != 0 ? rc : WritePortHolder(w, mPhyPnpId);
                         });
}

int XMLHxapiSetIscsiCfgImp::ParseInputXML(const char* document) {
    return ParseBlockDocument(document, "HxapiSetIscsiCfg", mPhyPnpId, mDocument, mImage, ReadXmlNvmIscsiCfgBlockV2Node);
}

int XMLHxapiSetIscsiCfgImp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) -> int {
        XML_NVM_ISCSI_CFG_BLOCK_V2 image{};
        if (int rc = ReadIscsiImage(handle, image)) return rc;  // what a left-out field keeps is unknown
        if (int rc = CheckDeclaredBlock(mDocument, 149, qvu::structs::kIscsiBlock, &image)) return rc;
        if (int rc = ReadOverTheHeld(mDocument, "HxapiSetIscsiCfg", image, ReadXmlNvmIscsiCfgBlockV2Node)) return rc;
        mImage = image;
        const bool reversed = ReversesIscsiWords(handle);
        // The document's version word selects the adapter's layout; its "crc32" is never sent.
        std::uint8_t block[kIscsiLayout2Size] = {};
        std::uint32_t size = 0;
        if (mImage.gen.version == kIscsiLayout2) {
            size = kIscsiLayout2Size;
            std::memcpy(block, &mImage, size);
        } else if (mImage.gen.version == kIscsiLayout1) {
            if (!FitsLayout1(mImage)) return RR_InvalidDocument;
            size = kIscsiLayout1Size;
            IscsiBlockToLayout1(mImage, block);
        } else {
            return RR_ObjectMissing;
        }
        std::vector<std::uint8_t> given(block, block + size), held;
        if (ReadHeldIscsiBlock(handle, held) != RR_Success) held.clear();
        if (!FitsTheIscsiBootDomain(given, held) ||
            !FitsTheFailoverDomain(given.data(), held, mPhyPnpId, hxmodel::BootDeviceKind::kISCSI))
            return RR_InvalidDocument;
        std::memcpy(block, given.data(), size);
        if (reversed) bootlayout::ReverseBootWords(block, size);
        bootlayout::SealBootBlock(block, size);
        // The library's refusal is its own code, as request 151 answers it: 2006 would read as a
        // port another request holds, when the adapter refused the block.
        const int rc = static_cast<int>(HxapiSetIscsiCfg(handle, block, size));
        // The block lives in the adapter, where no change of a host file shows the write (nor
        // the part a failed one made): the boot views are built again at the next call.
        MarkForRefresh();
        return rc;
    });
}

int XMLHxapiSetIscsiCfgImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiSetIscsiCfg", response, nullptr);
}

// ---- 150, 151: FCoE (every adapter keeps its words byte-reversed) ------------------------------

int XMLHxapiGetFcoeCfgImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "HxapiGetFcoeCfg", mPhyPnpId);
}

namespace {
// The adapter's FCoE block in host order, into `image`.
int ReadFcoeImage(std::uint32_t handle, XML_NVM_FCB_CFG_BLOCK& image) {
    std::vector<std::uint8_t> held;
    if (const int rc = ReadHeldFcoeBlock(handle, held)) return rc;
    std::memcpy(&image, held.data(), sizeof image);
    return RR_Success;
}
}  // namespace

int XMLHxapiGetFcoeCfgImp::ExecuteMethod() { return ReadFcoeImage(Handle(), mImage); }

int XMLHxapiGetFcoeCfgImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetFcoeCfg", response,
                         [&](xmlTextWriter* w) {
                             const int rc = AddXmlNvmFcbCfgBlockNode(w, &mImage);
                             return rc != 0 ? rc : WritePortHolder(w, mPhyPnpId);
                         });
}

int XMLHxapiSetFcoeCfgImp::ParseInputXML(const char* document) {
    return ParseBlockDocument(document, "HxapiSetFcoeCfg", mPhyPnpId, mDocument, mImage, ReadXmlNvmFcbCfgBlockNode);
}

int XMLHxapiSetFcoeCfgImp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) {
        // What the adapter holds: a value it holds goes back unjudged, and its failover device
        // is not judged again. A block that cannot be read leaves every value to be judged.
        std::vector<std::uint8_t> held;
        if (int rc = ReadHeldFcoeBlock(handle, held)) return rc;  // what a left-out field keeps is unknown
        XML_NVM_FCB_CFG_BLOCK heldImage{};
        std::memcpy(&heldImage, held.data(), sizeof heldImage);
        const XML_NVM_FCB_CFG_BLOCK* kept = &heldImage;
        if (int rc = CheckDeclaredBlock(mDocument, 151, qvu::structs::kFcbBlock, kept)) return rc;
        mImage = heldImage;
        if (int rc = ReadOverTheHeld(mDocument, "HxapiSetFcoeCfg", mImage, ReadXmlNvmFcbCfgBlockNode)) return rc;
        if (!WithinBootRanges(mImage, kept)) return int(RR_InvalidDocument);
        std::uint8_t block[kFcoeSize];
        std::memcpy(block, &mImage, sizeof block);
        if (!FitsTheFailoverDomain(block, held, mPhyPnpId, hxmodel::BootDeviceKind::kFCoE)) return int(RR_InvalidDocument);
        bootlayout::ReverseBootWords(block, kFcoeSize - 4);  // the CRC word is stored as it is
        bootlayout::SealBootBlock(block, kFcoeSize);
        const int rc = static_cast<int>(HxapiSetFcoeCfg(handle, block, kFcoeSize));
        MarkForRefresh();  // as for the iSCSI block
        return rc;
    });
}

int XMLHxapiSetFcoeCfgImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiSetFcoeCfg", response, nullptr);
}
