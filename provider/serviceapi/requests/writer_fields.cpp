#include "provider/serviceapi/requests/writer_fields.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "provider/mgmtcfg/mgmt_text_limits.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/requests/mgmt_record_docs.h"
#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/serviceapi/xml/base64.h"
#include "provider/serviceapi/xml/xml_tree.h"
#include "src/common/bootblock/fcoe_boot_limits.h"
#include "src/common/bootblock/iscsi_boot_limits.h"
#include "src/common/dcb/dcb_limits.h"
#include "src/common/iscsiadm/login_chap.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/text/one_line_text.h"

namespace qvu::serviceapi {
namespace {

using structs::Field;
using structs::Kind;
using structs::RecordTable;
using qvu::IsOneLine;

DeclaredField Declared(std::string part, std::string name, FieldForm form) {
    DeclaredField f;
    f.part = std::move(part);
    f.name = std::move(name);
    f.form = form;
    return f;
}

WriterFields Writer(std::uint16_t read, const char* readName, const char* writeName, const char* record,
                    std::vector<DeclaredField> fields = {}) {
    WriterFields w;
    w.read = read;
    w.readName = readName;
    w.writeName = writeName;
    w.record = record;
    w.fields = std::move(fields);
    return w;
}

std::uint64_t MaxOf(unsigned bits) { return bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1; }

DeclaredField Number(std::string part, std::string name, unsigned bits, std::uint64_t highest,
                     const char* why = nullptr) {
    DeclaredField f = Declared(std::move(part), std::move(name), FieldForm::WholeNumber);
    f.bits = bits;
    f.highest = highest;
    f.why = why;
    return f;
}

// A leaf of a record table as its reader checks it: only a row that refuses what its field
// cannot hold declares a domain.
DeclaredField LeafOf(const Field& f, const std::string& part, const char* widthsAreDomains) {
    const std::string name = f.count == 0 ? f.name : std::string(f.name) + "_0";
    DeclaredField d = Declared(part, name, FieldForm::Undeclared);
    if (!(f.flags & structs::kRefuseUnfit)) return d;
    if (structs::IsUnsignedNumber(f.kind)) {
        const unsigned bits = structs::EntryWidth(f) * 8;
        const bool ranged = f.flags & structs::kRanged;
        const char* why = ranged ? nullptr : f.why ? f.why : widthsAreDomains;
        d = Number(part, name, bits, ranged ? f.highest : MaxOf(bits), why);
    }
    if (f.count != 0) d.pastArray = std::string(f.name) + "_" + std::to_string(f.count);
    const bool fills = f.flags & structs::kFillsItsArray;
    switch (f.kind) {
    case Kind::Chars:
    case Kind::Base64:
        d.form = f.kind == Kind::Chars ? FieldForm::Text : FieldForm::Base64Text;
        d.longest = fills ? f.aux : f.aux - 1;
        d.oneLine = f.why == nullptr;  // a text is one line unless its row says why it takes any byte
        d.why = f.why;
        break;
    default: break;
    }
    return d;
}

// Every leaf of `table`, nested records by their element and array records by their first
// wrapper (the entries share one table); the elements that hold them go into `containers`.
void AddTable(WriterFields& w, const RecordTable& table, const std::string& part, const char* inherited = nullptr) {
    const char* why = table.widthsAreDomains ? table.widthsAreDomains : inherited;
    w.containers.push_back(table.element);
    for (const Field& f : table.fields) {
        switch (f.kind) {
        case Kind::List: w.containers.push_back(f.name); [[fallthrough]];
        case Kind::Record:
        case Kind::Siblings: AddTable(w, *f.nested, f.nested->element, why); break;
        case Kind::Wrapped: {
            for (unsigned i = 0; i < structs::EntryCount(f); ++i)  // a wrapper holding records
                w.containers.push_back(f.count == 0 ? f.name : std::string(f.name) + "_" + std::to_string(i));
            const std::size_t first = w.fields.size();
            AddTable(w, *f.nested, std::string(f.name) + (f.count == 0 ? "" : "_0"), why);
            for (std::size_t i = first; i < w.fields.size(); ++i) {
                DeclaredField& d = w.fields[i];
                if (!d.wrapped.empty()) continue;
                d.wrapped = f.nested->element;
                if (f.count != 0) d.pastPart = std::string(f.name) + "_" + std::to_string(f.count);
            }
            break;
        }
        default: w.fields.push_back(LeafOf(f, part, why));
        }
    }
}

WriterFields RecordWriter(std::uint16_t read, const char* readName, const char* writeName, const RecordTable& table) {
    WriterFields w = Writer(read, readName, writeName, table.element);
    AddTable(w, table, table.element);
    return w;
}

// The configuration store's documents: every record's fields, the store's header words and the
// per-record results, which mark a record for writing.
WriterFields StoreWriter() {
    WriterFields w = Writer(167, "GetMgmtApiObj", "SetMgmtApiObj", "");
    for (const MgmtDocumentField& f : MgmtDocumentFields()) {
        switch (f.form) {
        case MgmtDocumentField::Number:
            if (f.name == std::string("nvram_read_length") || f.name == std::string("offline_omdata_storage")) {
                DeclaredField d = Declared(f.record, f.name, FieldForm::Unwritten);
                d.why = kMgmtReadWordsNotWritten;  // judged by the request against a read of the adapter
                w.fields.push_back(d);
                break;
            }
            if (f.name == std::string("buflen") || f.name == std::string("maxbuflen")) {
                DeclaredField d = Declared(f.record, f.name, FieldForm::Unwritten);
                d.why = kMgmtStoreLengthNotWritten;
                w.fields.push_back(d);
                break;
            }
            w.fields.push_back(Number(f.record, f.name, 8 * f.width, MaxOf(8 * f.width), kMgmtNumbersTakeTheirWidths));
            break;
        case MgmtDocumentField::Text: {
            DeclaredField d = Declared(f.record, f.name, FieldForm::Text);
            d.longest = f.width - 1;
            d.oneLine = true;
            w.fields.push_back(d);
            break;
        }
        case MgmtDocumentField::Bytes: {
            DeclaredField d = Declared(f.record, f.name, FieldForm::Base64Bytes);
            d.longest = f.width;
            w.fields.push_back(d);
            break;
        }
        }
    }
    DeclaredField store = Declared("MgmtConfig_OUTPUT", "buf", FieldForm::Base64Bytes);  // of `buflen` bytes
    w.fields.push_back(store);
    for (const char* result : {"MgmtConfigRet", "MgmtRecRet", "RSPRecRet", "PETRecRet", "AccountRecRet"}) {
        DeclaredField d = Declared("", result, FieldForm::SignedNumber);
        d.bits = 31;
        if (std::strcmp(result, "AccountRecRet") == 0) d.times = kMgmtAccountSlots;  // one per account, in order
        w.fields.push_back(d);
    }
    // The address records request 167 answers beside them, which this request does not write.
    for (const MgmtDocumentField& f : MgmtAddressFields()) {
        DeclaredField d = Declared(f.record, f.name, FieldForm::Unwritten);
        d.why = kMgmtAddressesNotWritten;
        w.fields.push_back(d);
    }
    for (const char* result : {"IPv4RecRet", "IPv6RecRet"}) {
        DeclaredField d = Declared("", result, FieldForm::Unwritten);
        d.why = kMgmtAddressesNotWritten;
        w.fields.push_back(d);
    }
    // Each record but the accounts inside a wrapper of its own.
    w.containers = {"MgmtConfig", "MgmtRecord", "RSPRecord", "PETRecord", "IPv4Record", "IPv6Record"};
    return w;
}

// A virtual port: its names' bytes, each a byte of 8; its name and tag as the port keeps them.
constexpr unsigned kVirtualPortNameRoom = 64;
constexpr unsigned kVirtualPortTagRoom = 16;
WriterFields VirtualPortWriter() {
    WriterFields w = Writer(0, "", "CreateVirtualPort", "");
    for (const char* name : {"NodeWWN", "PortWWN"}) {
        for (std::size_t i = 0; i < bootlayout::kFcoeWwnBytes; ++i) {
            DeclaredField d = Number("", std::string(name) + "_" + std::to_string(i), 8, 0xFF,
                                     "a byte of the name: every byte value is part of some port's name");
            if (i == 0) d.pastArray = std::string(name) + "_" + std::to_string(bootlayout::kFcoeWwnBytes);
            w.fields.push_back(d);
        }
    }
    DeclaredField name = Declared("", "VirtualPortName", FieldForm::Text);
    name.oneLine = true;
    name.longest = kVirtualPortNameRoom;
    DeclaredField tag = Declared("", "VirtualPortTag", FieldForm::Text);
    tag.oneLine = true;
    tag.longest = kVirtualPortTagRoom;
    DeclaredField refresh = Declared("", "Refresh", FieldForm::AnyText);
    refresh.why = "asks for the refresh mark when it is a number above 0, for none otherwise; nothing is stored";
    w.fields.insert(w.fields.end(), {name, tag, refresh});
    return w;
}

// An on/off switch of the device: "0" or "1".
DeclaredField Switch(const char* name) { return Number("", name, 1, 1, "on (1) or off (0), nothing else"); }

DeclaredField Formed(std::string part, std::string name, FieldForm form, std::uint64_t longest = 0) {
    DeclaredField f = Declared(std::move(part), std::move(name), form);
    f.longest = longest;
    return f;
}

// A portal as the iSCSI requests read it (each "Portal_OUTPUT" of the document): the family, the
// address in the family's form, and a TCP port. Whether a target can listen at the address is
// judged with the family, by the request.
void AddPortal(std::vector<DeclaredField>& out) {
    const std::string part = "Portal_OUTPUT";
    out.push_back(Number(part, "Version", 32, MaxOf(32), "the record's version word: no layout is chosen by it"));
    out.push_back(Number(part, "IsIpV4", 1, 1, "IPv4 (1) or IPv6 (0), nothing else"));
    out.push_back(Number(part, "IpV4Address", 32, MaxOf(32), "an IPv4 address in one word: every word is one"));
    for (unsigned i = 0; i < 16; ++i) {
        DeclaredField d = Number(part, "IpV6Address_" + std::to_string(i), 8, 0xFF,
                                 "a byte of the IPv6 address: every byte value is part of some address");
        if (i == 0) d.pastArray = "IpV6Address_16";
        out.push_back(d);
    }
    out.push_back(Number(part, "PortNumber", 16, tcpiplimits::kPortalPort.highest,
                         "a TCP port: every port but 0, which the request refuses as no port"));
}

// A login's options: on/off switches, the authentication kind, and the CHAP names and secrets of
// one line each (their lengths are the CHAP domain the request judges with the kind).
void AddLoginOptions(std::vector<DeclaredField>& out) {
    const std::string part = "LoginOption_OUTPUT";
    out.push_back(Number(part, "MPIO", 1, 1, "on (1) or off (0), nothing else"));
    out.push_back(Number(part, "AuthType", 32, loginchap::kMutualChap));
    out.push_back(Number(part, "HeaderDigest", 32, 1));
    out.push_back(Number(part, "DataDigest", 32, 1));
    for (const char* text : {"Username", "Password", "Username_in", "Password_in"})
        out.push_back(Formed(part, text, FieldForm::Base64Line));
    out.push_back(Formed(part, "IfaceFileName", FieldForm::IfaceName));
}

// A switch read as on when above 0, as the requests that take it always have.
constexpr const char* kOnAboveZero = "on when above 0, off at 0: every whole number is one of the two";

WriterFields StaticTargetWriter() {
    WriterFields w = Writer(0, "", "AddIScsiStaticTarget", "");
    w.fields = {Formed("", "TargetName", FieldForm::IscsiName, hxmodel::kLongestIscsiName),
                Formed("", "TargetAlias", FieldForm::Base64Line), Number("", "Persist", 32, MaxOf(32), kOnAboveZero),
                Formed("", "IfaceName", FieldForm::IfaceName)};
    AddPortal(w.fields);
    w.containers = {"TargetPortals"};  // the portals, each a Portal_OUTPUT
    return w;
}

WriterFields SendTargetPortalWriter() {
    WriterFields w = Writer(0, "", "AddIScsiSendTargetPortal", "");
    AddPortal(w.fields);
    AddLoginOptions(w.fields);
    return w;
}

WriterFields LoginWriter() {
    WriterFields w = Writer(0, "", "LoginIScsiTarget", "");
    DeclaredField target = Formed("", "TargetId", FieldForm::AnyText);
    target.why = "names the target to log in to, which the model finds or does not";
    w.fields = {target, Number("", "IsPersistent", 32, MaxOf(32), kOnAboveZero)};
    AddPortal(w.fields);
    AddLoginOptions(w.fields);
    return w;
}

// The DCBX administration a port is given: its record's words, each bounded as every road bounds
// it (dcb_limits.h: priorities, groups, shares, PFC bits, application entries), and the flag
// word saying what to do with it. Whether the shares add up to the whole link is judged with the
// record, by the request.
WriterFields DcbxWriter() {
    WriterFields w = RecordWriter(129, "GetDCBXParams", "SetDCBXParams", structs::kDcbxCfgParams);
    const std::map<std::string, std::uint32_t> bounded = {
        {"admin_configuration_bw_percentage_0", dcblimits::kHighestPercentage},
        {"admin_recommendation_bw_percentage_0", dcblimits::kHighestPercentage},
        {"admin_configuration_ets_pg_0", dcblimits::kHighestGroup},
        {"admin_recommendation_ets_pg_0", dcblimits::kHighestGroup},
        {"admin_pfc_bitmap", dcblimits::kPfcBits},
        {"admin_default_priority", dcblimits::kHighestPriority},
        {"valid", dcblimits::kHighestValidFlag},
        {"priority", dcblimits::kHighestPriority},
        {"app_id", dcblimits::kHighestAppId},
    };
    // The administration's on/off switches, which every road holds as booleans (0 or 1).
    const std::set<std::string> switches = {
        "dcb_enable", "overwrite_settings", "admin_ets_enable", "admin_pfc_enable", "admin_tc_supported_tx_enable",
        "admin_ets_configuration_tx_enable", "admin_ets_recommendation_tx_enable", "admin_pfc_tx_enable",
        "admin_application_priority_tx_enable", "admin_ets_willing", "admin_ets_reco_valid", "admin_pfc_willing",
        "admin_app_priority_willing"};
    for (DeclaredField& f : w.fields) {
        if (const auto b = bounded.find(f.name); b != bounded.end()) {
            f.highest = b->second;
            f.why = nullptr;
        } else if (switches.count(f.name) != 0) {
            f.highest = 1;
            f.why = nullptr;
        } else if (f.name == "admin_dcbx_enable") {
            // 0 and 1 are what request 129 answers of an adapter keeping no configuration of its
            // own, taken back as they are and written as 2; anything else is no DCBX mode.
            f.highest = 2;
            f.why = "the request writes 2 (the adapter's own DCBX mode): give 0, 1 or 2";
        } else if (f.form == FieldForm::WholeNumber && f.why == nullptr) {
            f.why = "a version or kind word of the adapter's DCBX administration, kept as given: no road narrows it";
        }
    }
    w.fields.push_back(Number("", "Flag", 32, MaxOf(32),
                              "bits asking to apply, commit or keep in NVRAM; a bit of no meaning asks nothing"));
    return w;
}

// The ifaces of an iSCSI function (each "IFACE_INFO"): its name, how it is addressed, its
// addresses and its TCP/IP numbers, each as every road writing an iface holds it
// (tcpip_limits.h); the MTU's floor and a static address's form are judged with the entry, by
// the request. The function's own settings beside them are answered by request 198 and
// written by none.
WriterFields IfaceWriter() {
    WriterFields w = Writer(198, "HxapiGetISCSIConfigExInfo", "HxapiSetISCSIConfigExInfo", "ISCSICfgExInfo_OUTPUT");
    // The function's own settings beside the ifaces: refused when changed (FirstChangedOwnSetting).
    constexpr const char* kOwn = "the function's own setting as request 198 answers it: this request writes only the "
                                 "ifaces, and refuses another value";
    for (const char* own : {"MTU", "VLANID", "ProcessRouterAdvertisements", "IPv4EnableDHCP", "IPv6EnableDHCP"}) {
        DeclaredField d = Formed("ISCSICfgExInfo_OUTPUT", own, FieldForm::Unwritten);
        d.why = kOwn;
        w.fields.push_back(d);
    }
    for (const char* list : {"IPv4Addresses", "IPv4DefaultGateways", "IPv4SubnetMasks", "addr_info"}) {
        DeclaredField d = Formed(list, "address", FieldForm::Unwritten);
        d.why = kOwn;
        d.times = UINT32_MAX;  // one per address of the list
        w.fields.push_back(d);
    }
    DeclaredField prefix = Formed("addr_info", "prefixlen", FieldForm::Unwritten);
    prefix.why = kOwn;
    w.fields.push_back(prefix);
    w.containers = {"ISCSICfgExInfo_OUTPUT", "IFACES", "IPv4Addresses", "IPv4DefaultGateways", "IPv4SubnetMasks",
                    "IPv6Addresses", "IPv6Gateways", "addr_info", "IFACE_INFO"};
    const std::string part = "IFACE_INFO";
    const auto none = [](DeclaredField d) {
        d.allOnesIsNone = true;
        return d;
    };
    w.fields.push_back(Formed(part, "iFaceFileName", FieldForm::IfaceNameText));
    w.fields.push_back(Number(part, "isDHCP", 1, 1, "by DHCP (1) or not (0), nothing else"));
    w.fields.push_back(Number(part, "IPCategory", 32, 2));  // none, DHCP, static
    w.fields.push_back(Number(part, "isIPv4", 1, 1, "IPv4 (1) or IPv6 (0), nothing else"));
    w.fields.push_back(none(Number(part, "VLAN_ID", 32, tcpiplimits::kVlanId.highest)));
    // The iface keeps its number as a signed word; all ones is the number an iface without one is
    // given (written as none, the number held kept).
    w.fields.push_back(none(Number(part, "IFACE_NUM", 32, INT32_MAX, "the iface's number, which names it to the driver")));
    w.fields.push_back(Formed(part, "InitiatorName", FieldForm::IscsiNameText, hxmodel::kLongestIscsiName));
    for (const char* address : {"IPv4Address", "IPv4SubnetMask", "DefaultGateway", "IPv6Address"})
        w.fields.push_back(Formed(part, address, FieldForm::IpAddress));
    w.fields.push_back(none(Number(part, "prefixlen", 32, tcpiplimits::kPrefixLength.highest)));
    w.fields.push_back(Number(part, "ModifiedState", 32, 3));  // unchanged, update, create, delete
    w.fields.push_back(none(Number(part, "MTU", 32, tcpiplimits::kMtu.highest)));
    return w;
}

// A boot block's numbers: those the boot code takes only up to a bound (iscsi_boot_limits.h,
// fcoe_boot_limits.h) are declared so ("part/name"), flag words by the bits they may set; the
// block's signature and layout version are the adapter's, refused when changed; the others are
// the block's words and bytes the adapter keeps as given, each saying why. The failover device is
// named by bit 0 of its flags word and found by its MAC among the host's ports when the block is
// written: which MAC names a device is the host's, not a bound of the byte. The check word is
// made afresh.
WriterFields BootBlockWriter(WriterFields w, const std::map<std::string, std::uint64_t>& bounded,
                             const std::map<std::string, std::uint64_t>& flags = {}) {
    for (DeclaredField& f : w.fields) {
        const std::string key = f.part + "/" + f.name;
        if (key == "gen/signature" || key == "gen/version") {
            const std::string wrapped = f.wrapped;
            f = Formed(f.part, f.name, FieldForm::Unwritten);
            f.wrapped = wrapped;
            f.why = "the block's signature and layout version, as the adapter holds them: no request changes them";
        } else if (const auto m = flags.find(key); m != flags.end()) {
            f.flagBits = m->second;
            f.highest = m->second;
            f.why = nullptr;
        } else if (key == "gen/ctrl_flags") {
            f.why = "the boot code's flag word: the bits no setting names are kept as the adapter holds them, on every "
                    "road";
        } else if (const auto b = bounded.find(key); b != bounded.end()) {
            f.highest = b->second;
            f.why = f.highest == MaxOf(f.bits) ? "as wide as its word: every value is one the boot code takes" : nullptr;
        } else if (f.name == "crc32") {
            f = Formed(f.part, f.name, FieldForm::AnyText);
            f.why = "the block's check word, made afresh from the block: what is given is not kept";
        } else if (f.part == "secondary_device") {
            f.why = "the failover device: bit 0 of the flags names one, whose MAC is judged against the host's ports";
        } else if (f.form == FieldForm::WholeNumber && f.why == nullptr) {
            f.why = f.pastArray.empty() ? "a word of the block the boot code reads as given: no road narrows it"
                                        : "a byte of an address or a name: every byte value is part of some";
        }
    }
    return w;
}

WriterFields IscsiBootWriter() {
    using namespace bootlayout;
    std::map<std::string, std::uint64_t> bounded = {{"gen/link_up_delay", kIscsiLinkUpDelay.highest},
                                                    {"gen/lun_busy_retry_count", kIscsiLunBusyRetryCount.highest}};
    for (const char* target : {"target1", "target2"}) {
        bounded[std::string(target) + "/tcp_port"] = kIscsiTcpPort.highest;
        bounded[std::string(target) + "/boot_lun"] = kIscsiBootLun.highest;
    }
    return BootBlockWriter(RecordWriter(148, "HxapiGetIscsiCfg", "HxapiSetIscsiCfg", structs::kIscsiBlock), bounded);
}

WriterFields FcoeBootWriter() {
    using namespace bootlayout;
    return BootBlockWriter(RecordWriter(150, "HxapiGetFcoeCfg", "HxapiSetFcoeCfg", structs::kFcbBlock),
                           {{"gen/link_up_delay", kFcoeLinkUpDelay.highest},
                            {"gen/lun_busy_retry_count", kFcoeLunBusyRetryCount.highest},
                            {"gen/fabric_discovery_timeout", kFcoeFabricDiscoveryTimeout.highest},
                            {"target_0/boot_lun", kFcoeBootLun.highest}},
                           // FIP VLAN discovery, boot to target (two bits), first disk, HBA mode; a
                           // target's "enabled": the bits every road writes, the others written 0.
                           {{"gen/ctrl_flags", kFcoeGeneralFlagBits}, {"target_0/ctrl_flags", kFcoeTargetFlagBits}});
}

WriterFields TakesNoSetting(const char* why) {
    WriterFields w;
    w.takesNoSetting = why;
    return w;
}

std::map<std::uint16_t, WriterFields> Declarations() {
    std::map<std::uint16_t, WriterFields> d;
    d[32] = RecordWriter(31, "HxapiGetResourceConfig", "HxapiSetResourceConfig", structs::kResCfg);
    d[45] = RecordWriter(44, "HxapiGetASFTable", "HxapiSetASFTable", structs::kAsfTable);
    // The trap community is read whole (a community another program left without its zero goes
    // back as held) and written as every road writes a PET community: up to the firmware's room.
    for (DeclaredField& f : d[45].fields)
        if (f.name == "communityName") f.longest = mgmtlimits::kPetCommunity.capacity;
    d[164] = RecordWriter(163, "HxapiGetNivCfg", "HxapiSetNivCfg", structs::kNivCfg);
    d[176] = RecordWriter(175, "HxapiGetXRBParams", "HxapiSetXRBParams", structs::kXrbParams);
    d[181] = RecordWriter(180, "HxapiGetNicPartition", "HxapiSetNicPartition", structs::kNicPartCfg);
    d[168] = StoreWriter();
    d[101] = VirtualPortWriter();
    // "Enabled" as request 169 answers it, "Enable" as callers write it: one state either way.
    d[170] = Writer(169, "HxctrlGetEnabledState", "HxctrlSetEnabledState", "", {Switch("Enable"), Switch("Enabled")});
    DeclaredField initiator = Declared("", "InitiatorName", FieldForm::IscsiName);
    initiator.longest = hxmodel::kLongestIscsiName;
    d[179] = Writer(178, "GetInitiatorName", "SetInitiatorName", "", {initiator});
    // The count is bounded further by the virtual functions the device's switch has.
    d[57] = Writer(0, "", "AddISNSServer", "", {Formed("", "Address", FieldForm::IpAddress)});
    d[75] = SendTargetPortalWriter();
    d[76] = StaticTargetWriter();
    d[83] = LoginWriter();
    d[43] = Writer(0, "", "HxapiSetQarnNicParam2", "",
                   {Formed("", "ParamName", FieldForm::DeviceParameter), Formed("", "ParamValue", FieldForm::DescribedValue)});
    d[130] = DcbxWriter();
    d[199] = IfaceWriter();
    d[149] = IscsiBootWriter();
    d[151] = FcoeBootWriter();
    d[191] = Writer(190, "HxapiGetSriovForSF", "HxapiSetSriovForSF", "",
                    {Switch("Enable"), Number("", "NumOfVF", 32, MaxOf(32),
                                                        "bounded when written by the virtual functions the device's "
                                                        "switch has")});

    // Administrator requests whose values no setting's domain governs: an action on a device or
    // a session, the removal of an object the request names (which the model finds or does
    // not), or a read that returns secrets.
    d[21] = TakesNoSetting("enables, disables or restarts a device");
    d[44] = TakesNoSetting("reads the ASF table, its keys included");
    d[46] = TakesNoSetting("reads the system's ASF tables, their keys included");
    d[148] = TakesNoSetting("reads the iSCSI boot block, its CHAP secrets included");
    d[150] = TakesNoSetting("reads the FCoE boot block, its CHAP secrets included");
    d[167] = TakesNoSetting("reads the configuration store, its secrets included");
    d[67] = TakesNoSetting("runs a discovery of portals already configured");
    d[68] = TakesNoSetting("removes the iSNS server it names");
    d[69] = TakesNoSetting("removes the persistent target it names");
    d[70] = TakesNoSetting("removes the static target it names");
    d[80] = TakesNoSetting("logs a session out");
    d[102] = TakesNoSetting("removes the virtual port it names (its name read as request 101 reads it)");
    d[123] = TakesNoSetting("resets a device");
    d[125] = TakesNoSetting("removes the result file it names");
    d[155] = TakesNoSetting("restarts a device whose properties changed");
    d[174] = TakesNoSetting("removes the send-target portal it names");
    d[200] = TakesNoSetting("sends a ping");
    d[128] = TakesNoSetting("changes nothing: changing the LLDP parameters is not offered on this platform, it answers "
                            "not supported");
    return d;
}

bool TextFits(const DeclaredField& f, const char* text) {
    switch (f.form) {
    case FieldForm::WholeNumber: {
        const std::optional<std::uint64_t> v = structs::WholeNumber(text, f.bits);
        if (v && f.flagBits != 0) return (*v & ~f.flagBits) == 0;
        return v && (*v <= f.highest || (f.allOnesIsNone && *v == MaxOf(f.bits)));
    }
    case FieldForm::SignedNumber: return structs::WholeNumber(text + (*text == '-' ? 1 : 0), f.bits).has_value();
    case FieldForm::Text: return std::strlen(text) <= f.longest && (!f.oneLine || IsOneLine(text));
    case FieldForm::Base64Text:
    case FieldForm::Base64Bytes: {
        std::string decoded;
        if (!base64_decode_strict(text, decoded)) return false;
        return f.form == FieldForm::Base64Text ? decoded.size() <= f.longest && decoded.find('\0') == std::string::npos &&
                                                     (!f.oneLine || IsOneLine(decoded))
                                               : f.longest == 0 || decoded.size() == f.longest;
    }
    case FieldForm::IscsiName: {  // its form is the request's own check (CheckISCSIName)
        std::string decoded;
        return base64_decode_strict(text, decoded);
    }
    case FieldForm::Base64Line:
    case FieldForm::IfaceName: {
        std::string decoded;
        if (!base64_decode_strict(text, decoded) || decoded.find('\0') != std::string::npos) return false;
        return f.form == FieldForm::Base64Line ? hxmodel::IsSingleLineValue(decoded)
                                               : decoded.empty() || hxmodel::IsValidIfaceName(decoded);
    }
    case FieldForm::IpAddress: return tcpiplimits::IsnsServerFault(text).empty();
    case FieldForm::IfaceNameText: return hxmodel::IsValidIfaceName(text);
    case FieldForm::IscsiNameText: return std::strlen(text) <= f.longest && hxmodel::IsValidTargetName(text);
    case FieldForm::DeviceParameter: return *text != '\0' && hxmodel::IsSingleLineValue(text);
    case FieldForm::DescribedValue: return true;  // judged against the description under the port's lock
    case FieldForm::AnyText:
    case FieldForm::Unwritten: return true;  // judged against what is held, by the request
    case FieldForm::Undeclared: return false;
    }
    return false;
}

// Every element named `name` under `node`, in document order.
void ElementsNamed(const xmlNode* node, const char* name, std::vector<const xmlNode*>& out) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0) out.push_back(node);
        ElementsNamed(node->children, name, out);
    }
}

// True when `text` is a whole number of `f`'s width (or a text) that `held` (the part as the port
// holds it) carries as the same value: a value the port holds goes back unjudged.
bool HeldAsGiven(const DeclaredField& f, const char* text, const xmlNode* held) {
    if (f.form == FieldForm::Text && held != nullptr) {  // a text another program left longer
        const char* heldText = nullptr;
        return ReadFieldText(GetChildNode(held, f.name.c_str()), heldText) == FieldContent::kText &&
               std::strcmp(heldText, text) == 0;
    }
    if (f.form != FieldForm::WholeNumber || held == nullptr) return false;
    const std::optional<std::uint64_t> given = structs::WholeNumber(text, f.bits);
    const char* heldText = nullptr;
    if (!given || ReadFieldText(GetChildNode(held, f.name.c_str()), heldText) != FieldContent::kText) return false;
    return structs::WholeNumber(heldText, f.bits) == given;
}

// 2042, the refused element named in the answer.
int Refused(const std::string& name, const std::string& why) {
    NoteRefusedSetting(name.c_str(), why);
    return structs::kInvalidDocument;
}

// Forms whose empty text is no value of theirs: an empty number would be stored as 0.
bool EmptyIsNoValue(const DeclaredField& f) {
    return f.form == FieldForm::WholeNumber || f.form == FieldForm::SignedNumber ||
           (f.form == FieldForm::Base64Bytes && f.longest != 0);
}

// Whether two elements carry the same text (both none counts as the same).
bool SameText(const xmlNode* given, const xmlNode* held) {
    const char* a = nullptr;
    const char* b = nullptr;
    const FieldContent ca = ReadFieldText(given, a);
    const FieldContent cb = held != nullptr ? ReadFieldText(held, b) : FieldContent::kNone;
    return ca == cb && (ca != FieldContent::kText || std::strcmp(a, b) == 0);
}

int CheckOnePart(const xmlNode* part, const DeclaredField& f, const xmlNode* held) {
    if (part == nullptr) return 0;  // a record without its element: the reader's to judge
    const xmlNode* element = GetChildNode(part, f.name.c_str());
    if (!f.pastArray.empty() && GetChildNode(part, f.pastArray.c_str()) != nullptr)
        return Refused(f.pastArray, "an entry past the last of the array");
    unsigned given = 0;
    for (; element != nullptr; element = element->next) {
        if (element->type != XML_ELEMENT_NODE || f.name != reinterpret_cast<const char*>(element->name)) continue;
        if (++given > f.times) return Refused(f.name, "given twice");
        const char* text = nullptr;
        const FieldContent content = ReadFieldText(element, text);
        if (content == FieldContent::kNested) return Refused(f.name, "holds an element, not a value");
        if (content == FieldContent::kNone && EmptyIsNoValue(f)) return Refused(f.name, "empty: no number");
        if (content == FieldContent::kText && !TextFits(f, text) && !HeldAsGiven(f, text, held))
            return Refused(f.name, f.why != nullptr && f.form == FieldForm::WholeNumber && f.highest < MaxOf(f.bits)
                                       ? f.why
                                       : "outside its domain");
        if (f.form == FieldForm::Unwritten && held != nullptr && !SameText(element, GetChildNode(held, f.name.c_str())))
            return Refused(f.name, f.why ? f.why : "not written by this request");
    }
    return 0;
}

// Whether `given` is the element `declared` names, or for `declared` the first entry of an array
// ("name_0") whose element one past the last is `past`, one of its entries.
bool NamesElement(const std::string& declared, const std::string& past, const char* given) {
    if (declared == given) return true;
    if (past.empty() || declared.size() < 2 || declared.compare(declared.size() - 2, 2, "_0") != 0) return false;
    const std::size_t stem = declared.size() - 1;
    if (std::strncmp(given, declared.c_str(), stem) != 0) return false;
    const std::optional<std::uint64_t> index = structs::WholeNumber(given + stem, 32);
    const std::optional<std::uint64_t> count = structs::WholeNumber(past.c_str() + stem, 32);
    return index && count && *index < *count;
}

bool HoldsElements(const xmlNode* node) {
    for (const xmlNode* c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return true;
    return false;
}

// Whether the element `name` inside `parent` ("" for the root) is one the declaration names: a
// field of that part, a part, or an element holding parts. The function's id is the framework's.
bool IsDeclared(const WriterFields& w, const std::string& parent, const xmlNode* node) {
    const char* name = reinterpret_cast<const char*>(node->name);
    if (parent.empty() && (std::strcmp(name, "PhyPnpId") == 0 || std::strcmp(name, "PnpId") == 0)) return true;
    for (const std::string& c : w.containers)
        if (c == name) return true;
    for (const DeclaredField& f : w.fields) {
        if (NamesElement(f.part, f.pastPart, name) || f.wrapped == name) return true;
        const bool inPart = f.wrapped.empty() ? (f.part.empty() ? parent.empty() : NamesElement(f.part, f.pastPart, parent.c_str()))
                                              : f.wrapped == parent;
        if (inPart && !HoldsElements(node) && NamesElement(f.name, f.pastArray, name)) return true;
    }
    return false;
}

// 0, or 2042 naming the first element under `node` that the declaration does not name.
int CheckNamed(const WriterFields& w, const xmlNode* node, const std::string& parent) {
    for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const std::string name = reinterpret_cast<const char*>(c->name);
        if (!IsDeclared(w, parent, c))
            return Refused(name, parent.empty() ? "no field of the request" : "no field of " + parent);
        if (int rc = CheckNamed(w, c, name)) return rc;
    }
    return 0;
}

// The elements field `f` lies in under `root`, in document order (null for a wrapped record
// whose element is missing).
std::vector<const xmlNode*> PartsOf(const xmlNode* root, const DeclaredField& f) {
    std::vector<const xmlNode*> parts;
    if (root == nullptr) return parts;
    if (f.part.empty())
        parts.push_back(root);
    else
        ElementsNamed(root->children, f.part.c_str(), parts);
    if (!f.wrapped.empty())
        for (const xmlNode*& part : parts) part = GetChildNode(part, f.wrapped.c_str());
    return parts;
}

}  // namespace

const WriterFields* FieldsOfWriter(std::uint16_t number) {
    static const std::map<std::uint16_t, WriterFields> declarations = Declarations();
    const auto it = declarations.find(number);
    return it == declarations.end() ? nullptr : &it->second;
}

int CheckDeclaredFields(const xmlNode* root, const WriterFields& fields, const xmlNode* held) {
    if (root != nullptr)
        if (int rc = CheckNamed(fields, root, "")) return rc;
    for (const DeclaredField& f : fields.fields) {
        const std::vector<const xmlNode*> parts = PartsOf(root, f), heldParts = PartsOf(held, f);
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (int rc = CheckOnePart(parts[i], f, i < heldParts.size() ? heldParts[i] : nullptr)) return rc;
    }
    return 0;
}

int CheckDeclaredRecord(const xmlNode* root, std::uint16_t number, const structs::RecordTable& table,
                        const void* held) {
    const WriterFields* fields = FieldsOfWriter(number);
    if (fields == nullptr) return 0;
    if (held == nullptr) return CheckDeclaredFields(root, *fields);
    std::string text = "<Held>";  // the record's element is a part too, found among the root's children
    structs::AppendRecordText(text, table, held);
    text += "</Held>";
    const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> kept(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0), xmlFreeDoc);
    return CheckDeclaredFields(root, *fields, kept ? xmlDocGetRootElement(kept.get()) : nullptr);
}

}  // namespace qvu::serviceapi
