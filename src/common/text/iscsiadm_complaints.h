// The lines in which iscsiadm says why it left something out of an answer (a record it refused
// to read, say), read from its output with standard error captured in it. Its plain "nothing
// found" (exit status 21) is no such line: an iface or a target without records is no fault.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "src/common/text/text_lines.h"

namespace qvu {

inline std::vector<std::string> IscsiadmComplaints(const std::string& output) {
    static const std::string kPrefix = "iscsiadm: ";
    std::vector<std::string> lines;
    ForEachLine(output, [&](std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.compare(0, kPrefix.size(), kPrefix) != 0) return;
        if (line.find("No records found") != std::string::npos) return;
        // A listing may meet the same record more than once.
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
    });
    return lines;
}

// The node record a complaint names by its path (".../nodes/TARGET/PORTAL/IFACE", or
// ".../nodes/TARGET/PORTAL" in the older layout); empty parts when it names none. iscsiadm
// reads more records than a listing shows, and says so of records of other targets and ifaces.
struct NamedRecord {
    std::string target, portal, iface;
};
inline NamedRecord RecordNamedIn(const std::string& line) {
    static const std::string kNodes = "/nodes/";
    NamedRecord named;
    const size_t at = line.find(kNodes);
    if (at == std::string::npos) return named;
    const size_t start = at + kNodes.size();
    const std::string path = line.substr(start, line.find(' ', start) - start);
    std::vector<std::string> parts;
    for (size_t from = 0; from <= path.size();) {
        const size_t slash = std::min(path.find('/', from), path.size());
        parts.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    if (parts.size() > 0) named.target = parts[0];
    if (parts.size() > 1) named.portal = parts[1];
    if (parts.size() > 2) named.iface = parts[2];
    return named;
}

// The output without those lines, for the readers of the records iscsiadm did read.
inline std::string WithoutIscsiadmComplaints(const std::string& output) {
    return KeepLines(output, [](const std::string& line) { return IscsiadmComplaints(line).empty(); });
}

}  // namespace qvu
