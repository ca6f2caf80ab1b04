/*
 * Writes and reads the general iSCSI configuration with its five address lists and its interface
 * entries. The writer builds the whole element as text in an Out, fields shared by both record
 * kinds first and the IFACES entries after, then hands it over in one raw write. Both readers find
 * their own element, share ReadCommon for the scalars and lists, and then require IFACES; only the
 * extended one reads its entries. Readers store as they go, so a failing read can leave the record
 * partly updated.
 */
#include "provider/serviceapi/structs/iscsi_general_cfg.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "provider/serviceapi/xml/element_text.h"
#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_table.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/serviceapi/xml/xml_tree.h"

using qvu::serviceapi::GetChildNode;
using qvu::structs::DecimalSigned;
using qvu::structs::DecimalUnsigned;
using qvu::structs::kElementMissing;
using qvu::structs::kWriteFailed;
using qvu::structs::ScanUnsigned;
using qvu::structs::TextOfElement;

namespace {

using Text = QarnStringT<char>;

// Order matters: WriteCommon and ReadCommon pair these names by index with their arrays of
// vectors, and their loop bounds are the literals 3 and 2. Reordering here alone would put, say,
// gateways under the address element.
constexpr const char* kTextLists[] = {"IPv4Addresses", "IPv4DefaultGateways", "IPv4SubnetMasks"};
constexpr const char* kIpv6Lists[] = {"IPv6Addresses", "IPv6Gateways"};

// ---- writer -------------------------------------------------------------------------------

// The element is formed as text, as the text writer would write it, and handed to the writer in
// one raw write.
struct Out {
    std::string text;
    // Used as a stack, innermost element last. The names are kept as pointers, so they must
    // outlive the element; the callers here pass literals or the constants above.
    std::vector<std::pair<const char*, size_t>> open;  // each open element and where its content starts
    // The stored size is taken after the closing bracket: on an empty text, Start("IFACES")
    // appends 8 characters and stores 8.
    void Start(const char* name) {
        text += '<';
        text += name;
        text += '>';
        open.emplace_back(name, text.size());
    }
    // Closes the innermost open element, so each call needs an earlier Start that is still open;
    // back() on an empty stack is undefined.
    void End() {
        const auto [name, start] = open.back();
        open.pop_back();
        // Nothing was added since Start. With the 8 characters of <IFACES> the final bracket
        // becomes a slash and a new bracket follows, giving <IFACES/>.
        if (text.size() == start) {  // closed as the writer closes an element left empty
            text.back() = '/';
            text += '>';
        } else {
            text += "</";
            text += name;
            text += '>';
        }
    }
    void Text(const char* name, const char* value) { qvu::serviceapi::AppendTextElement(text, name, value); }
    void Number(const char* name, uint32_t value) { qvu::serviceapi::AppendNumberElement(text, name, value); }
};

// Writes into whatever element the caller has open and leaves it open. The names and nesting must
// match ReadCommon, which fails if one of the five list containers is absent, so an empty list
// still gets its element.
void WriteCommon(Out& o, const XML_ISCSI_GENERAL_CFG_FIELDS& r) {
    o.Number("MTU", r.MTU);
    o.Number("VLANID", r.VLANID);
    o.Number("ProcessRouterAdvertisements", r.ProcessRouterAdvertisements);
    o.Number("IPv4EnableDHCP", r.IPv4EnableDHCP);
    o.Number("IPv6EnableDHCP", r.IPv6EnableDHCP);
    // Same order as kTextLists.
    const std::vector<Text>* texts[] = {&r.IPv4Addresses, &r.IPv4DefaultGateways, &r.IPv4SubnetMasks};
    for (size_t i = 0; i < 3; ++i) {
        o.Start(kTextLists[i]);
        for (const Text& t : *texts[i]) o.Text("address", t.c_str());
        o.End();
    }
    const std::vector<XML_ISCIS_IPV6_ADDR>* ipv6[] = {&r.IPv6Addresses, &r.IPv6Gateways};
    for (size_t i = 0; i < 2; ++i) {
        o.Start(kIpv6Lists[i]);
        for (const XML_ISCIS_IPV6_ADDR& a : *ipv6[i]) {
            o.Start("addr_info");
            o.Text("address", a.address.c_str());
            o.Number("prefixlen", a.prefixlen);
            o.End();
        }
        o.End();
    }
}

// "isDHCP" is derived from the category; "prefixlen" is left out when there is none.
void WriteIface(Out& o, const Text& name, const XML_IFACE_FILE_INFO& e) {
    o.Start("IFACE_INFO");
    o.Text("iFaceFileName", name.c_str());
    // Category 1 gives 1 and any other value 0. ReadIface lets IPCategory win over this flag, so
    // the exact category survives a round trip.
    o.Number("isDHCP", e.IPCategory == 1 ? 1 : 0);
    o.Number("IPCategory", e.IPCategory);
    o.Number("isIPv4", e.isIPv4);
    o.Number("VLAN_ID", e.VLAN_ID);
    o.Number("IFACE_NUM", e.IFACE_NUM);
    o.Text("InitiatorName", e.InitiatorName.c_str());
    o.Text("IPv4Address", e.IPv4Address.c_str());
    o.Text("IPv4SubnetMask", e.IPv4SubnetMask.c_str());
    o.Text("DefaultGateway", e.DefaultGateway.c_str());
    o.Text("IPv6Address", e.IPv6Address.c_str());
    // ReadIface leaves the field at its default when the element is absent, so the marker value
    // never has to appear in the document.
    if (e.prefixlen != kNoPrefixLength) o.Number("prefixlen", e.prefixlen);
    o.Number("ModifiedState", e.ModifiedState);
    o.Number("MTU", e.MTU);
    o.End();
}

// ---- reader -------------------------------------------------------------------------------

const char* ChildText(const xmlNode* parent, const char* name) {
    return TextOfElement(GetChildNode(parent, name));
}

// Leaves the field as it was when the child gives no text or the text does not scan, so the
// caller's earlier value acts as the default.
void ReadScan(const xmlNode* parent, const char* name, uint32_t& field) {
    if (const char* text = ChildText(parent, name))
        if (auto v = ScanUnsigned(text, 32)) field = static_cast<uint32_t>(*v);
}

// Positive numbers mean true, 0 and negative ones false; without text the field keeps its value.
void ReadFlag(const xmlNode* parent, const char* name, bool& field) {
    if (const char* text = ChildText(parent, name)) field = DecimalSigned(text) > 0;
}

// Unlike ReadScan and ReadFlag, absence here gives an empty string and not the earlier value.
Text TextOr(const xmlNode* parent, const char* name) {
    const char* text = ChildText(parent, name);
    return Text(text != nullptr ? text : "");
}

// Calls `item` for the first child named `name` and each following sibling of that name.
template <typename F>
void ForItems(const xmlNode* container, const char* name, F item) {
    for (const xmlNode* n = GetChildNode(container, name); n != nullptr; n = n->next) {
        // The first sibling of another name ends the run: for address, address, other, address,
        // only two items are visited.
        if (n->name == nullptr || std::strcmp(reinterpret_cast<const char*>(n->name), name) != 0) break;
        item(n);
    }
}

// Scalars and the five address lists; 0 or 2025 at the first missing container.
int ReadCommon(const xmlNode* element, XML_ISCSI_GENERAL_CFG_FIELDS& r) {
    ReadScan(element, "MTU", r.MTU);
    ReadScan(element, "VLANID", r.VLANID);
    ReadFlag(element, "ProcessRouterAdvertisements", r.ProcessRouterAdvertisements);
    ReadFlag(element, "IPv4EnableDHCP", r.IPv4EnableDHCP);
    ReadFlag(element, "IPv6EnableDHCP", r.IPv6EnableDHCP);
    std::vector<Text>* texts[] = {&r.IPv4Addresses, &r.IPv4DefaultGateways, &r.IPv4SubnetMasks};
    for (size_t i = 0; i < 3; ++i) {
        const xmlNode* container = GetChildNode(element, kTextLists[i]);
        // An empty container is valid and yields an empty list; a missing one fails the read.
        // Scalars and lists handled before this point keep their new values.
        if (container == nullptr) return kElementMissing;
        // Cleared only once its container is found, so a missing container leaves the old list in
        // place.
        texts[i]->clear();
        ForItems(container, "address", [&](const xmlNode* n) {
            // An address element without text adds no entry, so the list can be shorter than the
            // number of elements.
            if (const char* text = TextOfElement(n)) texts[i]->emplace_back(text);
        });
    }
    std::vector<XML_ISCIS_IPV6_ADDR>* ipv6[] = {&r.IPv6Addresses, &r.IPv6Gateways};
    for (size_t i = 0; i < 2; ++i) {
        const xmlNode* container = GetChildNode(element, kIpv6Lists[i]);
        if (container == nullptr) return kElementMissing;
        ipv6[i]->clear();
        ForItems(container, "addr_info", [&](const xmlNode* n) {
            // A fresh value for each item, so a prefix length missing from one item cannot carry
            // over from the one before.
            XML_ISCIS_IPV6_ADDR a;
            a.address = TextOr(n, "address");
            ReadScan(n, "prefixlen", a.prefixlen);
            ipv6[i]->push_back(a);
        });
    }
    return 0;
}

// A number element whose text is no number of its width: refused rather than left at the
// record's default, which would be written as if it had been given.
bool ReadsAsNumber(const xmlNode* parent, const char* name) {
    // Absence passes, since every number of an entry is optional; only text that is present must
    // scan.
    const char* text = ChildText(parent, name);
    return text == nullptr || ScanUnsigned(text, 32).has_value();
}

// An iface's fields, each a text or a number: one holding an element has no value to take (its
// text would read as absent, an iface's initiator name as the host's).
constexpr const char* kIfaceFields[] = {"iFaceFileName", "isDHCP",  "IPCategory",    "isIPv4",         "VLAN_ID",
                                        "IFACE_NUM",     "prefixlen", "MTU",         "ModifiedState",  "InitiatorName",
                                        "IPv4Address",   "IPv4SubnetMask", "DefaultGateway", "IPv6Address"};
// One nested field is enough to refuse the entry. The text that ReadFieldText hands back is
// ignored; only its classification counts.
bool HoldsNestedField(const xmlNode* iface) {
    for (const char* name : kIfaceFields) {
        const char* text = nullptr;
        if (qvu::serviceapi::ReadFieldText(GetChildNode(iface, name), text) == qvu::serviceapi::FieldContent::kNested)
            return true;
    }
    return false;
}

// Reports no errors itself: ReadISCSICfgExInfoNode checks the same node for unreadable numbers and
// nested fields before calling it.
XML_IFACE_FILE_INFO ReadIface(const xmlNode* n) {
    XML_IFACE_FILE_INFO e;
    const char* dhcp = ChildText(n, "isDHCP");
    // The flag only supplies a fallback: positive gives category 1, zero or a missing flag gives
    // 2. The next line replaces it when IPCategory has text, so isDHCP 1 with IPCategory 3 ends as
    // 3.
    e.IPCategory = dhcp != nullptr && DecimalSigned(dhcp) > 0 ? 1 : 2;
    if (const char* category = ChildText(n, "IPCategory")) e.IPCategory = DecimalUnsigned(category);
    ReadFlag(n, "isIPv4", e.isIPv4);
    ReadScan(n, "VLAN_ID", e.VLAN_ID);
    ReadScan(n, "IFACE_NUM", e.IFACE_NUM);
    ReadScan(n, "prefixlen", e.prefixlen);  // absent: no prefix length
    ReadScan(n, "MTU", e.MTU);
    if (const char* state = ChildText(n, "ModifiedState")) e.ModifiedState = DecimalUnsigned(state);
    e.InitiatorName = TextOr(n, "InitiatorName");
    e.IPv4Address = TextOr(n, "IPv4Address");
    e.IPv4SubnetMask = TextOr(n, "IPv4SubnetMask");
    e.DefaultGateway = TextOr(n, "DefaultGateway");
    e.IPv6Address = TextOr(n, "IPv6Address");
    return e;
}

}  // namespace

// The writer is touched only by the raw write at the end, once the element is complete. A null
// writer is refused before any work is done.
int AddISCSICfgExInfoNode(xmlTextWriter* writer, const XML_ISCSI_GENERAL_CFG_EX_INFO& record) {
    if (writer == nullptr) return kWriteFailed;
    Out o;
    o.Start("ISCSICfgExInfo_OUTPUT");
    WriteCommon(o, record);
    o.Start("IFACES");
    for (const auto& [name, entry] : record.IFACES)  // key order
        WriteIface(o, name, entry);
    // Closes IFACES; the next call closes the record element. Both must come before the text is
    // handed over.
    o.End();
    o.End();
    return qvu::serviceapi::WriteRawText(writer, o.text) ? 0 : kWriteFailed;
}

// A missing element or container stops the read at once, whereas a bad interface entry only sets
// the result.
int ReadISCSICfgExInfoNode(xmlNode* parent, XML_ISCSI_GENERAL_CFG_EX_INFO& record) {
    const xmlNode* element = GetChildNode(parent, "ISCSICfgExInfo_OUTPUT");
    if (element == nullptr) return kElementMissing;
    if (int rc = ReadCommon(element, record)) return rc;
    const xmlNode* ifaces = GetChildNode(element, "IFACES");
    if (ifaces == nullptr) return kElementMissing;
    // Cleared only after the container is found, so entries from an earlier read do not mix with
    // the new ones.
    record.IFACES.clear();
    // Any bad entry sets this and no later good one resets it. The walk continues and bad entries
    // are stored too, so callers must check the result before using the map.
    int rc = 0;
    ForItems(ifaces, "IFACE_INFO", [&](const xmlNode* n) {
        for (const char* number : {"VLAN_ID", "IFACE_NUM", "prefixlen", "MTU", "IPCategory", "ModifiedState"})
            if (!ReadsAsNumber(n, number)) rc = qvu::structs::kInvalidDocument;
        if (HoldsNestedField(n)) rc = qvu::structs::kInvalidDocument;
        // Entries are keyed by file name, so two with the same name leave one, and an entry
        // without a name goes under the empty key.
        record.IFACES[TextOr(n, "iFaceFileName")] = ReadIface(n);  // a later entry replaces
    });
    return rc;
}

// Reads the shared fields only. IFACES must still be present, or the read fails.
int ReadISCSICfgInfoNode(xmlNode* parent, XML_ISCSI_GENERAL_CFG_INFO& record) {
    const xmlNode* element = GetChildNode(parent, "ISCSICfgInfo_OUTPUT");
    if (element == nullptr) return kElementMissing;
    if (int rc = ReadCommon(element, record)) return rc;
    if (GetChildNode(element, "IFACES") == nullptr) return kElementMissing;
    // The map ends up empty even if the element holds entries, so the record carries none from an
    // earlier use.
    record.IFACES.clear();
    return 0;
}
