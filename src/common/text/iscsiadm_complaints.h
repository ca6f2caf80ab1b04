// The lines in which iscsiadm says why it left something out of an answer (a record it refused
// to read, say), read from its output with standard error captured in it. Its plain "nothing
// found" (exit status 21) is no such line: an iface or a target without records is no fault.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace qvu {

inline std::vector<std::string> IscsiadmComplaints(const std::string& output) {
    static const std::string kPrefix = "iscsiadm: ";
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        if (line.find("No records found") != std::string::npos) continue;
        // A listing may meet the same record more than once.
        bool said = false;
        for (const std::string& l : lines) said = said || l == line;
        if (!said) lines.push_back(std::move(line));
    }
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
    std::string kept;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(start, end - start);
        start = end;
        if (IscsiadmComplaints(line).empty()) kept += line;
    }
    return kept;
}

}  // namespace qvu
