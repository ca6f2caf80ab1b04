// The first byte picks a reader, the rest is its input: iscsiadm's session list, record
// listings (whole node records among them, and the login keys a failed login writes back) and
// complaints, discovery records, discovery and session trees, portal and name checks, FC
// transport texts, and the iSCSI and FCoE boot blocks (read, then written back over themselves,
// which must keep the block's size and give a matching check word).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "provider/model/parsers/boot_blocks.h"
#include "provider/model/parsers/fcoe_text.h"
#include "provider/model/parsers/iscsi_text.h"
#include "src/common/iscsiadm/login_keys.h"
#include "src/common/iscsiadm/sendtargets_add.h"
#include "src/common/text/iscsiadm_trees.h"
#include "src/common/text/iscsiadm_complaints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            std::vector<hxmodel::IscsiSessionLine> sessions;
            hxmodel::ParseSessionList(text, sessions);
            for (const auto& s : sessions)
                if (s.TargetName.size() > 255 || s.Address.size() > 255) std::abort();
            break;
        }
        case 1: {
            std::string value, address;
            uint16_t port = 0;
            hxmodel::ValueAfterLast(hxmodel::FilterLines(text, "iface.hwaddress"), '=', value);
            hxmodel::ValueAfterFirst(hxmodel::FilterLines(text, "Iface IPaddress"), ':', value);
            // A listing of whole node records: every target it keeps is named.
            for (const auto& [name, keys] : hxmodel::ParseNodeRecordKeys(text))
                if (name.empty() || keys.transports.size() > text.size()) std::abort();
            // The discovery and session trees read before records are deleted.
            qvu::DiscoveryTreeListsTargets(text, "192.168.50.10,3260");
            qvu::SessionTreeRunsThrough(text, "192.168.50.10:3260", "vyx2i.02:a7:c3:5a:31:11_0");
            // What a port holds of a portal: every record found is one the tree named on that iface.
            const qvu::PortalOfPort held =
                qvu::PortalTreeOfPort(text, "192.168.50.10,3260", "192.168.50.10:3260", "vyx2i.02:a7:c3:5a:31:11_0");
            if (held.Held() && !held.recorded) std::abort();
            for (const auto& found : held.found)
                if (found.target.find('\n') != std::string::npos || found.portal.find('\n') != std::string::npos) std::abort();
            for (const std::string& record : qvu::SendTargetsRecords(text))
                if (record.find('\n') != std::string::npos) std::abort();
            // A discovery record as "-o show -S" prints it: one key and value per line. A portal
            // add over such a record gives back, when its discovery fails, only values it read.
            for (const auto& [key, value] : qvu::sendtargets::ShownKeys(text))
                if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
            {
                qvu::sendtargets::AddRequest add;
                add.portal = "192.168.50.10:3260", add.record = "192.168.50.10,3260", add.iface = "i";
                add.chap = {{"discovery.sendtargets.auth.username", "u"}, {"discovery.sendtargets.auth.password", "p"}};
                const auto shown = qvu::sendtargets::ShownKeys(text);
                qvu::sendtargets::AddPortal([&](const std::vector<std::string>& words) {
                    const bool discovery = words.size() > 2 && words[2] == "-D";
                    for (size_t i = 0; i + 3 < words.size(); ++i) {
                        if (words[i] != "-n" || words[i + 2] != "-v") continue;
                        bool known = words[i + 3] == "u" || words[i + 3] == "p" || words[i + 3].empty();
                        for (const auto& kv : shown) known = known || kv.second == words[i + 3];
                        if (!known) std::abort();
                    }
                    return qvu::sendtargets::Answer{!discovery, discovery ? 21 : 0, discovery ? "" : text};
                }, add);
            }
            // A node record as "-o show -S" prints it, read for a failed login's write-back: only
            // login keys, never a masked secret, one whole "-n KEY -v VALUE" group each.
            {
                const auto held = qvu::loginkeys::HeldLoginKeys(text);
                const auto& keys = qvu::loginkeys::LoginKeys();
                for (const auto& [key, value] : held)
                    if (std::find(keys.begin(), keys.end(), key) == keys.end() || value == "********" ||
                        value.find('\n') != std::string::npos)
                        std::abort();
                if (qvu::loginkeys::WriteBackWords(held).size() != 4 * held.size()) std::abort();
                const std::string method = qvu::loginkeys::HeldAuthMethod(held);
                if (method != "None" && method != "One-way CHAP" && method != "Mutual CHAP") std::abort();
            }
            // A parsed portal written out reads back as the same address and port (the text
            // itself may differ, e.g. a port with leading zeros).
            // Portal texts come from C strings (records, tool output, documents): none holds a NUL.
            if (text.find('\0') == std::string::npos && hxmodel::ParsePortalText(text, address, port)) {
                std::string again;
                uint16_t againPort = 0;
                if (!hxmodel::ParsePortalText(hxmodel::FormatPortal(address, port), again, againPort) ||
                    again != address || againPort != port)
                    std::abort();
            }
            hxmodel::IsValidTargetName(text);
            hxmodel::IsValidIfaceName(text);
            hxmodel::ClassifyIscsiAdmError(text, true);
            // iscsiadm's complaints: each says so of itself, and none is left once they are taken out.
            for (const std::string& line : qvu::IscsiadmComplaints(text)) {
                if (line.rfind("iscsiadm: ", 0) != 0) std::abort();
                qvu::RecordNamedIn(line);
            }
            if (!qvu::IscsiadmComplaints(qvu::WithoutIscsiadmComplaints(text)).empty()) std::abort();
            uint8_t bytes[6];
            ParseHexBytes(text.c_str(), ":", bytes, 6);
            // FC transport texts: a reduced symbolic name is one word without '.' or '-' (only the
            // text after the last '#' goes; an earlier '#' stays part of the word).
            std::string name;
            if (hxmodel::ReduceSymbolicName(text, name) && name.find_first_of(".- ") != std::string::npos)
                std::abort();
            hxmodel::FpmaMacAddress(text, bytes);
            hxmodel::IsFcfPortId(text);
            break;
        }
        case 2: {
            std::vector<uint8_t> block(text.begin(), text.end());
            ISCSI_BOOT_CFG_INFO info;
            if (hxmodel::DecodeIscsiBootBlock(block, info) != 0) break;
            std::vector<uint8_t> wire;
            if (hxmodel::EncodeIscsiBootBlock(info, block, wire) == 0 &&
                (wire.size() != block.size() || !hxmodel::BootCheckWordMatches(wire)))
                std::abort();
            break;
        }
        default: {
            std::vector<uint8_t> block(text.begin(), text.end());
            FCOE_BOOT_CFG_INFO info;
            if (hxmodel::DecodeFcoeBootBlock(block, info) != 0) break;
            std::vector<uint8_t> wire;
            if (hxmodel::EncodeFcoeBootBlock(info, block, wire) == 0 && !hxmodel::BootCheckWordMatches(wire))
                std::abort();
            break;
        }
    }
    return 0;
}
