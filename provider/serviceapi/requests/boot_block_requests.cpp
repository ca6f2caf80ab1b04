#include "provider/serviceapi/requests/boot_block_requests.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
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

template <class Block>
int ParseBlockDocument(const char* document, const char* name, QarnStringT<char>& pnp, Block& image,
                       int (*reader)(xmlNode*, Block*)) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, name, pnp)) return rc;
    std::memset(&image, 0, sizeof image);  // what the document leaves out is written as zero
    return reader(doc.Root(), &image);
}

// Layout 1 keeps the CHAP ids in 33 bytes, layout 2 in 129: a longer id is refused for a layout-1
// block rather than cut to its first 32 characters.
bool FitsLayout1(const XML_NVM_ISCSI_CFG_BLOCK_V2& image) {
    constexpr std::size_t kLayout1ChapId = sizeof(bootlayout::IscsiInitiatorV1::chap_id);
    for (const char* id : {image.initiator.chap_id, image.target1.chap_id, image.target2.chap_id})
        if (strnlen(id, sizeof image.initiator.chap_id) >= kLayout1ChapId) return false;
    return true;
}

// The iSCSI block's domain, as every other writer of the block keeps it: the ranges of the
// link-up delay and the LUN busy retry count, CHAP secrets of none or a length CHAP takes, IPv6
// addresses only in the larger layout, and no unspecified address for a static initiator, its
// subnet mask or a connected target.
bool WithinIscsiBootDomain(const XML_NVM_ISCSI_CFG_BLOCK_V2& image) {
    using namespace bootlayout;
    if (image.gen.link_up_delay > kIscsiLinkUpDelay.highest ||
        image.gen.lun_busy_retry_count > kIscsiLunBusyRetryCount.highest)
        return false;
    for (const char* secret : {image.initiator.chap_password, image.target1.chap_password, image.target2.chap_password})
        if (!kIscsiChapSecret.Fits(strnlen(secret, sizeof image.initiator.chap_password))) return false;
    const bool v6 = image.gen.ctrl_flags & kIscsiIpv6Mode;
    if (v6 && image.gen.version == kIscsiLayout1) return false;
    const auto unspecified = [&](const IscsiAddress& a) {
        const std::size_t n = v6 ? sizeof a.ipv6.addr8 : 4;
        return std::all_of(a.ipv6.addr8, a.ipv6.addr8 + n, [](std::uint8_t b) { return b == 0; });
    };
    constexpr std::uint32_t kDhcpForInitiator = 2, kTargetEnabled = 1;
    if (!(image.gen.ctrl_flags & kDhcpForInitiator) &&
        (unspecified(image.initiator.ip_addr) || unspecified(image.initiator.subnet_mask)))
        return false;
    for (const XML_NVM_ISCSI_TARGET_INFO_V2* t : {&image.target1, &image.target2})
        if ((t->ctrl_flags & kTargetEnabled) && unspecified(t->ip_addr)) return false;
    return true;
}

// The numbers the boot code takes only within a range narrower than their byte; what the fields
// cannot hold at all the document's reader has refused already.
bool WithinBootRanges(const XML_NVM_FCB_CFG_BLOCK& image) {
    using namespace bootlayout;
    const std::pair<const FcoeBootNumber&, unsigned> numbers[] = {
        {kFcoeLinkUpDelay, image.gen.link_up_delay},
        {kFcoeLunBusyRetryCount, image.gen.lun_busy_retry_count},
        {kFcoeFabricDiscoveryTimeout, image.gen.fabric_discovery_timeout}};
    for (const auto& [limit, value] : numbers)
        if (value > limit.highest) return false;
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

// The adapter's block as the document carries it (a layout-1 block widened), into `image`.
int ReadIscsiImage(std::uint32_t handle, XML_NVM_ISCSI_CFG_BLOCK_V2& image) {
    SizeFirstRead read;
    const int rc = ReadSizeFirst(
        [&](void* buffer, std::uint32_t* size) { return static_cast<int>(HxapiGetIscsiCfg(handle, buffer, size)); },
        kIscsiLayout2Size, read);
    if (rc != 0) return rc;
    const std::uint32_t size = read.filled;
    // The version word is read only from a block of one of the two layouts' sizes.
    if (size != kIscsiLayout2Size && size != kIscsiLayout1Size) return RR_ObjectMissing;
    std::uint8_t* block = read.buffer.get();
    if (ReversesIscsiWords(handle)) bootlayout::ReverseBootWords(block, size);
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

// A connected target's TCP port, as every other writer of the block keeps it: 0 is refused when
// the document gives it anew or connects the target now (`held`: the adapter's block; null when
// it cannot be read, and every connected target's port is judged).
bool ConnectedPortsFit(const XML_NVM_ISCSI_CFG_BLOCK_V2& image, const XML_NVM_ISCSI_CFG_BLOCK_V2* held) {
    constexpr std::uint32_t kTargetEnabled = 1;
    const XML_NVM_ISCSI_TARGET_INFO_V2* const given[] = {&image.target1, &image.target2};
    const XML_NVM_ISCSI_TARGET_INFO_V2* const kept[] = {held ? &held->target1 : nullptr, held ? &held->target2 : nullptr};
    for (int t = 0; t < 2; ++t) {
        if (!(given[t]->ctrl_flags & kTargetEnabled)) continue;
        const bool anew = !kept[t] || !(kept[t]->ctrl_flags & kTargetEnabled) || kept[t]->tcp_port != given[t]->tcp_port;
        if (anew && !bootlayout::kIscsiTcpPort.Fits(true, given[t]->tcp_port)) return false;
    }
    return true;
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
    return ParseBlockDocument(document, "HxapiSetIscsiCfg", mPhyPnpId, mImage, ReadXmlNvmIscsiCfgBlockV2Node);
}

int XMLHxapiSetIscsiCfgImp::ExecuteMethod() {
    if (!WithinIscsiBootDomain(mImage)) return RR_InvalidDocument;
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) -> int {
        XML_NVM_ISCSI_CFG_BLOCK_V2 held{};
        const bool read = ReadIscsiImage(handle, held) == RR_Success;
        if (!ConnectedPortsFit(mImage, read ? &held : nullptr)) return RR_InvalidDocument;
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
        if (reversed) bootlayout::ReverseBootWords(block, size);
        bootlayout::SealBootBlock(block, size);
        const bool written = HxapiSetIscsiCfg(handle, block, size) == 0;
        // The block lives in the adapter, where no change of a host file shows the write (nor
        // the part a failed one made): the boot views are built again at the next call.
        MarkForRefresh();
        return written ? int(RR_Success) : int(RR_ObjectMissing);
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

int XMLHxapiGetFcoeCfgImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    SizeFirstRead read;
    const int rc = ReadSizeFirst(
        [&](void* buffer, std::uint32_t* size) { return static_cast<int>(HxapiGetFcoeCfg(handle, buffer, size)); },
        kFcoeSize, read);
    if (rc != 0) return rc;
    // A shorter block would leave the image partly unknown: refused, never read past.
    if (read.filled < kFcoeSize) return RR_ObjectMissing;
    bootlayout::ReverseBootWords(read.buffer.get(), read.filled);
    std::memcpy(&mImage, read.buffer.get(), sizeof mImage);
    return RR_Success;
}

int XMLHxapiGetFcoeCfgImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetFcoeCfg", response,
                         [&](xmlTextWriter* w) {
                             const int rc = AddXmlNvmFcbCfgBlockNode(w, &mImage);
                             return rc != 0 ? rc : WritePortHolder(w, mPhyPnpId);
                         });
}

int XMLHxapiSetFcoeCfgImp::ParseInputXML(const char* document) {
    return ParseBlockDocument(document, "HxapiSetFcoeCfg", mPhyPnpId, mImage, ReadXmlNvmFcbCfgBlockNode);
}

int XMLHxapiSetFcoeCfgImp::ExecuteMethod() {
    if (!WithinBootRanges(mImage)) return RR_InvalidDocument;
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) {
        std::uint8_t block[kFcoeSize];
        std::memcpy(block, &mImage, sizeof block);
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
