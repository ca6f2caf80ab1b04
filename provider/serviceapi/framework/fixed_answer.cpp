/*
 * Answers requests for features this platform does not offer: the input is read in the request's
 * document form, then a code from a table is returned without calling the host. The table row
 * found by request number drives everything. The constructor binds the row and the request's name,
 * ParseInputXML follows the row's input way, and ExecuteMethod returns the row's answer. The check
 * functions cover documents that must hold more than a readable root, and what they read is
 * dropped.
 */
#include "provider/serviceapi/framework/fixed_answer.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "provider/serviceapi/xml/base64.h"

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/structs/iscsi_general_cfg.h"
#include "provider/serviceapi/framework/request_catalogue.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/xml/xml_tree.h"

namespace {

constexpr FixedField kPnp{"PhyPnpId", FieldKind::Base64};
constexpr FixedField kTeam{"TeamId", FieldKind::Unsigned};
// A null name marks an unused field slot; the Text loop in ParseInputXML stops at the first one,
// so a real field must not follow it in a row.
constexpr FixedField kNone{nullptr, FieldKind::Unsigned};

// The older iSCSI setter's document: its configuration, then each run of address children.
int CheckISCSIConfig(xmlNode* root) {
    HXAPI_ISCSI_CONFIG config{};
    if (int rc = ReadHxISCSIConfigNode(root, &config)) return rc;
    // The two names are handled as separate runs. A run starts at the first child of that name and
    // ends at the first sibling of another name, and the first address the reader refuses ends the
    // check with its code.
    for (const char* name : {"StaticIPV6Address", "IPV6GatewayAddress"}) {
        for (xmlNode* child = qvu::serviceapi::GetChildNode(root, name);
             child && child->name && std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0;
             child = child->next) {
            HX_ISCIS_IPV6_ADDR address{};
            if (int rc = ReadHxISCSIIPv6AddrNode(child, &address)) return rc;
        }
    }
    return 0;
}

// Only the reader's code matters here: the record is a local that goes away on return, so the
// configuration it holds reaches nothing else.
int CheckISCSIConfigEx(xmlNode* root) {
    XML_ISCSI_GENERAL_CFG_INFO record;
    return ReadISCSICfgInfoNode(root, record);
}

constexpr FixedField kPort{"PhyPort", FieldKind::Unsigned};

// Tests presence alone. An empty element of that name passes, and its content is not looked at.
int RequireChild(xmlNode* root, const char* name) {
    return qvu::serviceapi::GetChildNode(root, name) ? 0 : static_cast<int>(RR_StructMissing);
}
int CheckRegistryBuffer(xmlNode* root) { return RequireChild(root, "RequestBuffer"); }
int CheckFCoEConfig(xmlNode* root) { return RequireChild(root, "XML_FCOE_CONFIG_OUTPUT"); }

// The shared secret is decoded only when a length announces it, and wiped at once: it is
// write-only and nothing on this platform takes it.
int CheckSharedSecret(xmlNode* root) {
    // A missing element and an empty one both give an empty string, so callers need no null test.
    // libxml2 hands out the content as a separate copy, which has to be freed once it has been
    // copied into the string.
    const auto text = [&](const char* name) -> std::string {
        xmlNode* node = qvu::serviceapi::GetChildNode(root, name);
        xmlChar* content = node ? xmlNodeGetContent(node) : nullptr;
        std::string value = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        return value;
    };
    // A missing, empty or non-numeric length converts to 0 and ends the check before the secret is
    // read; a length of 16 goes on to the decoding. The number is not compared with the decoded
    // size, and each path returns 0, so this check refuses no document.
    if (std::strtoul(text("SharedSecretLength").c_str(), nullptr, 10) == 0) return 0;
    std::string encoded = text("SharedSecret");
    std::string secret;
    qvu::serviceapi::base64_decode(encoded, secret);
    // A plain memset just before the strings die could be dropped by the optimiser as a dead
    // store; explicit_bzero is kept.
    explicit_bzero(secret.data(), secret.size());
    explicit_bzero(encoded.data(), encoded.size());
    return 0;
}

// Columns are request number, answer, input way, up to two fields, and an optional check. Fields
// are read one by one only for Text rows; for Tree rows ParseInputXML uses the document and the
// check alone. So 162 reads PhyPnpId and then StackIdx, while 53 parses the whole tree and runs
// CheckISCSIConfig. A number also needs an entry in the request catalogue, or constructing its
// request throws.
constexpr FixedAnswerSpec kFixed[] = {
    {8, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {9, RR_NotSupported, InputWay::Tree, {kPnp, {"cfg", FieldKind::Unsigned}}},
    {10, RR_NotSupported, InputWay::None, {kNone, kNone}},
    {11, RR_NotSupported, InputWay::None, {kNone, kNone}},
    {33, RR_NotSupported, InputWay::None, {kNone, kNone}},
    {34, RR_NotSupported, InputWay::Tree, {kTeam, kNone}},
    {35, RR_NotSupported, InputWay::Text, {kTeam, kNone}},
    {36, RR_NotSupported, InputWay::Tree, {kTeam, kNone}},
    {37, RR_NotSupported, InputWay::None, {kNone, kNone}},
    {39, RR_NotSupported, InputWay::Text, {kTeam, kNone}},
    {40, RR_NotImplemented, InputWay::Tree, {{"PnpId", FieldKind::Base64}, kNone}},
    {47, RR_NotSupported, InputWay::Tree, {kPnp, {"Enable", FieldKind::Unsigned}}},
    {48, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {49, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {50, RR_NotSupported, InputWay::Tree, {kTeam, kNone}},
    {52, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {53, RR_NotSupported, InputWay::Tree, {kPnp, kNone}, CheckISCSIConfig},
    {63, RR_NotImplemented, InputWay::Tree, {kPnp, kNone}},
    {64, RR_NotImplemented, InputWay::Tree, {kPnp, kNone}, CheckISCSIConfigEx},
    {82, RR_NotSupported, InputWay::Tree, {kNone, kNone}, CheckSharedSecret},
    // Registry values, services, the TCP chimney and the event trigger are not offered here.
    {120, RR_NotSupported, InputWay::Tree, {kNone, kNone}},
    {121, RR_NotSupported, InputWay::Tree, {kNone, kNone}, CheckRegistryBuffer},
    {126, RR_NotSupported, InputWay::Tree, {kNone, kNone}},
    {131, RR_NotSupported, InputWay::Tree, {kNone, kNone}},
    // Energy-efficient Ethernet is not offered here.
    {133, RR_NotAvailable, InputWay::Tree, {kPnp, kPort}},
    {134, RR_NotAvailable, InputWay::Tree, {kPnp, kPort}},
    {137, RR_NotSupported, InputWay::Tree, {kPnp, kTeam}},
    {138, RR_NotSupported, InputWay::Text, {kPnp, kTeam}},
    {139, RR_NotSupported, InputWay::Text, {kPnp, kTeam}},
    {140, RR_NotSupported, InputWay::Tree, {kPnp, kTeam}},
    {141, RR_NotSupported, InputWay::Text, {kPnp, kTeam}},
    {142, RR_NotSupported, InputWay::Text, {kPnp, kTeam}},
    {145, RR_NotSupported, InputWay::Tree, {kTeam, kNone}},
    {146, RR_NotSupported, InputWay::Tree, {kPnp, kTeam}},
    {147, RR_NotSupported, InputWay::None, {kNone, kNone}},
    {152, RR_NotSupported, InputWay::None, {kNone, kNone}},
    {153, RR_NotSupported, InputWay::Tree, {kNone, kNone}},
    {162, RR_NotSupported, InputWay::Text, {kPnp, {"StackIdx", FieldKind::Unsigned}}},
    {166, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {171, RR_NotSupported, InputWay::Tree, {kPnp, kNone}, CheckFCoEConfig},
    {182, RR_NotSupported, InputWay::Tree, {kPnp, {"ProtocolName", FieldKind::Base64}}},
    {185, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {186, RR_NotSupported, InputWay::Tree, {kPnp, kNone}},
    {189, RR_NotAvailable, InputWay::Tree, {kPnp, kNone}},
};

}  // namespace

// A linear search, so rows may stand in any order, but with a repeated number the first row would
// win. The pointer refers to the static table and stays valid; null means the number has no fixed
// answer.
const FixedAnswerSpec* FindFixedAnswer(std::uint32_t number) {
    for (const auto& row : kFixed) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

// Turns a number without a table row or catalogue entry into an exception, so that a wrong
// registration shows when the request is constructed.
static const FixedAnswerSpec& SpecOf(std::uint32_t number) {
    const FixedAnswerSpec* row = FindFixedAnswer(number);
    if (!row || !FindRequest(number)) throw std::logic_error("fixed-answer request without a table row");
    return *row;
}

// SpecOf must run before FindRequest's result is dereferenced, since it throws when that result is
// null. The order holds because mSpec is declared before mName in the class; swapping the members
// would break it.
XMLFixedAnswerImp::XMLFixedAnswerImp(XMLHxapiBaseClass* facade, std::uint32_t number)
    : XMLHxapiBaseClassImp(facade), mSpec(SpecOf(number)), mName(FindRequest(number)->name) {}

// The expected root is the request's name with _INPUT appended. A None row succeeds without
// looking at the document, so its content cannot cause an error.
int XMLFixedAnswerImp::ParseInputXML(const char* document) {
    QarnStringT<char> root(mName);
    root += "_INPUT";
    switch (mSpec.way) {
    case InputWay::None:
        return RR_Success;
    case InputWay::Tree: {
        // The values are read and dropped: nothing uses them.
        RequestDocument doc;
        if (int rc = doc.Parse(document, root.c_str())) return rc;
        // A row without a check accepts a document as soon as it parses under the expected root.
        return mSpec.check ? mSpec.check(doc.Root()) : RR_Success;
    }
    case InputWay::Text:
        // Each field is looked up in the document by the inherited overload that matches its kind.
        // The first failing field ends the reading with its code, so for 138 a bad PhyPnpId is
        // reported before TeamId is tried.
        for (const FixedField& field : mSpec.fields) {
            if (!field.name) break;
            QarnStringT<char> text;
            bool flag = false;
            unsigned number = 0;
            int rc = RR_Success;
            switch (field.kind) {
            case FieldKind::Base64: rc = ParseInputXML(document, root.c_str(), field.name, text, true); break;
            case FieldKind::Unsigned: rc = ParseInputXML(document, root.c_str(), field.name, number); break;
            case FieldKind::YesNo: rc = ParseInputXML(document, root.c_str(), field.name, flag); break;
            }
            if (rc != 0) return rc;
        }
        return RR_Success;
    }
    // Reached only if the way holds a value outside the enumeration.
    return RR_InvalidDocument;
}

// Uses nothing from the input: the answer is the same for each document that was accepted.
int XMLFixedAnswerImp::ExecuteMethod() { return mSpec.answer; }
