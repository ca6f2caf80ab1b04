/*
 * Turns LLDP and DCBX settings into embedded-instance texts and back. Tables that pair a key with
 * a member pointer drive both directions for the scalars and byte arrays, so writer and reader use
 * the same names. The Set functions clear Valid, refuse a document type, check the class name,
 * read the values and set Valid last, so a failed read can leave fields half filled but not marked
 * valid.
 */
#include "provider/cim/ethernet/port_config_texts.h"

#include <cstdlib>
#include <vector>

#include "provider/core/embedded_instance.h"
#include "provider/cim/storage/xml_text_guard.h"
#include "src/common/dcb/dcb_limits.h"

namespace ethernet {

namespace {

using Instance = VyxCIMEmbeddedInstance;
using Lldp = PHYSICAL_PORT_LLDP_CFG_PARAMS;
using Dcbx = PHYSICAL_PORT_DCBX_CFG_PARAMS;
constexpr unsigned kBytes = 8;
constexpr unsigned kAppEntries = 4;

// One scalar setting: a flag or a 32-bit number of the record.
template <class Record>
struct Scalar {
    const char* key;
    // Exactly one of flag and number is set, as Flag and Number below build the rows; WriteScalars
    // and ReadScalars test flag alone and use number otherwise.
    bool Record::*flag;
    std::uint32_t Record::*number;
};
template <class Record>
constexpr Scalar<Record> Flag(const char* key, bool Record::*field) {
    return {key, field, nullptr};
}
template <class Record>
constexpr Scalar<Record> Number(const char* key, std::uint32_t Record::*field) {
    return {key, nullptr, field};
}

constexpr Scalar<Lldp> kLldp[] = {
    Flag("OverwriteDefaultSettings", &Lldp::OverwriteDefaultSettings),
    Number("msg_tx_interval", &Lldp::msg_tx_interval),
    Number("msg_tx_hold", &Lldp::msg_tx_hold),
    Number("msg_fast_tx", &Lldp::msg_fast_tx),
    Number("tx_credit_max", &Lldp::tx_credit_max),
    Number("tx_fast", &Lldp::tx_fast),
};
// The DCBX scalars before the byte arrays, in text order.
constexpr Scalar<Dcbx> kDcbx[] = {
    Flag("OverwriteDefaultSettings", &Dcbx::OverwriteDefaultSettings),
    Flag("EnableDCB", &Dcbx::EnableDCB),
    Flag("admin_dcbx_enable", &Dcbx::admin_dcbx_enable),
    Number("admin_dcbx_version", &Dcbx::admin_dcbx_version),
    Flag("admin_ets_enable", &Dcbx::admin_ets_enable),
    Flag("admin_ets_configuration_tx_enable", &Dcbx::admin_ets_configuration_tx_enable),
    Flag("admin_ets_recommendation_tx_enable", &Dcbx::admin_ets_recommendation_tx_enable),
    Flag("admin_ets_willing", &Dcbx::admin_ets_willing),
    Flag("admin_ets_reco_valid", &Dcbx::admin_ets_reco_valid),
    Flag("admin_pfc_enable", &Dcbx::admin_pfc_enable),
    Flag("admin_pfc_tx_enable", &Dcbx::admin_pfc_tx_enable),
    Flag("admin_pfc_willing", &Dcbx::admin_pfc_willing),
    Number("admin_pfc_bitmap", &Dcbx::admin_pfc_bitmap),
    Flag("admin_tc_supported_tx_enable", &Dcbx::admin_tc_supported_tx_enable),
    Flag("admin_application_priority_tx_enable", &Dcbx::admin_application_priority_tx_enable),
    Flag("admin_app_priority_willing", &Dcbx::admin_app_priority_willing),
};
// Each byte's bound is the DCBX tables' own (dcb_limits.h), checked over the whole record.
struct ByteArray {
    const char* key;
    std::uint8_t (Dcbx::*field)[kBytes];
};
constexpr ByteArray kArrays[] = {
    {"admin_configuration_bw_percentage", &Dcbx::admin_configuration_bw_percentage},
    {"admin_configuration_ets_pg", &Dcbx::admin_configuration_ets_pg},
    {"admin_recommendation_bw_percentage", &Dcbx::admin_recommendation_bw_percentage},
    {"admin_recommendation_ets_pg", &Dcbx::admin_recommendation_ets_pg},
};

template <class Record, std::size_t N>
void WriteScalars(Instance& out, const Scalar<Record> (&rows)[N], const Record& r) {
    for (const Scalar<Record>& row : rows)
        if (row.flag)
            out.setProperty(row.key, r.*row.flag);
        else
            out.setProperty(row.key, static_cast<unsigned>(r.*row.number));
}

// Every key of the table must be readable: the first that is not ends the loop with false, and the
// rows before it have already changed r.
template <class Record, std::size_t N>
bool ReadScalars(const Instance& in, const Scalar<Record> (&rows)[N], Record& r) {
    for (const Scalar<Record>& row : rows) {
        if (row.flag) {
            if (!in.getProperty(row.key, r.*row.flag)) return false;
        } else {
            // Read through a local, so a failed read leaves the record's own number as it was.
            unsigned value = 0;
            if (!in.getProperty(row.key, value)) return false;
            r.*row.number = value;
        }
    }
    return true;
}

bool IsClass(const Instance& in, const char* cls) {
    QarnStringT<char> name;
    return in.IsValid() && in.getClassName(name) && name == cls;
}

// Up to eight decimal values a byte holds; missing ones read 0. Empty VALUEs are skipped.
bool ReadBytes(const Instance& in, const ByteArray& row, Dcbx& r) {
    std::vector<QarnStringT<char>> texts;
    std::uint8_t* bytes = r.*row.field;
    // Cleared before anything is read, so a short list leaves zeros behind it: 50, 30, 20 ends as
    // 50, 30, 20, 0, 0, 0, 0, 0.
    for (unsigned i = 0; i < kBytes; ++i) bytes[i] = 0;
    if (!in.getPropertyValues(row.key, "uint8", texts) || texts.size() > kBytes) return false;
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* text = texts[i].c_str();
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        // strtoul alone would take leading blanks and signs, so the first character must be a
        // digit, which also refuses an empty text and "-1"; the end test refuses "12a". The bound
        // is tested before the cast, which would turn 256 into 0.
        if (*text < '0' || *text > '9' || *end != '\0' || value > 255) return false;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

}  // namespace

QarnStringT<char> GetLLDPConfigStr(const Lldp& config) {
    Instance out("QARN_PhysicalPortLLDPConfig");
    WriteScalars(out, kLldp, config);
    return out.ToString();
}

QarnStringT<char> GetDCBXConfigStr(const Dcbx& config) {
    Instance out("QARN_PhysicalPortDCBXConfig");
    WriteScalars(out, kDcbx, config);
    for (const ByteArray& row : kArrays) out.setProperty(row.key, config.*row.field, kBytes);
    out.setProperty("admin_default_priority", static_cast<unsigned>(config.admin_default_priority));
    std::vector<Instance> entries;
    for (const PRIORITY_APP_ENTRY& e : config.admin_priority_app) {
        // Unused slots are left out, so the list closes up: valid slots 0 and 2 are written as
        // entries 0 and 1, and reading the text back fills slots 0 and 1.
        if (!e.valid) continue;
        Instance entry("QARN_DcbxAdminPriorityAppTable");
        entry.setProperty("priority", static_cast<unsigned>(e.priority));
        entry.setProperty("traffic_type", static_cast<unsigned>(e.traffic_type));
        entry.setProperty("app_id", static_cast<unsigned>(e.app_id));
        entries.push_back(entry);
    }
    out.setProperty("admin_priority_app", entries);
    return out.ToString();
}

bool SetLLDPConfigParam(const QarnStringT<char>& text, Lldp& config) {
    config.Valid = 0;
    // The raw text is tested before Instance gets it, so a refused text is not parsed.
    if (storage::HasDocumentType(text.c_str())) return false;
    const Instance in(text);
    if (!IsClass(in, "QARN_PhysicalPortLLDPConfig") || !ReadScalars(in, kLldp, config)) return false;
    config.Valid = 1;
    return true;
}

bool SetDCBXConfigParam(const QarnStringT<char>& text, Dcbx& config) {
    config.Valid = 0;
    // Slots that the new text does not fill would otherwise keep the entries of an earlier read.
    for (PRIORITY_APP_ENTRY& e : config.admin_priority_app) e.valid = 0;
    if (storage::HasDocumentType(text.c_str())) return false;
    const Instance in(text);
    unsigned defaultPriority = 0;
    std::vector<Instance> entries;
    // The entry count is tested here, before the loop below uses each entry's index as a slot of
    // admin_priority_app; a fifth entry refuses the whole text.
    if (!IsClass(in, "QARN_PhysicalPortDCBXConfig") || !ReadScalars(in, kDcbx, config) ||
        !in.getProperty("admin_default_priority", defaultPriority) ||
        !in.getProperty("admin_priority_app", entries) || entries.size() > kAppEntries)
        return false;
    config.admin_default_priority = defaultPriority;
    for (const ByteArray& row : kArrays)
        if (!ReadBytes(in, row, config)) return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        unsigned priority = 0, type = 0, id = 0;
        // An entry missing a value is left out; the others still count.
        if (!entries[i].getProperty("priority", priority) || !entries[i].getProperty("traffic_type", type) ||
            !entries[i].getProperty("app_id", id))
            continue;
        // An entry keeps its own index, so a skipped one leaves a gap with valid 0: if entry 1 of
        // three lacks app_id, slots 0 and 2 are filled and slot 1 is not.
        config.admin_priority_app[i] = {1, priority, type, id};
    }
    // Runs once the arrays, default priority and entries are all in place, because it judges the
    // record as a whole.
    if (dcblimits::FirstBeyondLimits(config)) return false;
    config.Valid = 1;
    return true;
}

}  // namespace ethernet
