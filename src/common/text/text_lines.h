// Line-by-line reading of a program's captured output, line ends kept, so that a filtered text
// reads as the original did.
#pragma once

#include <string>

namespace qvu {

// Calls `visit` with each line of `text`, its line end included (the last line may have none).
template <class Visit>
void ForEachLine(const std::string& text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        visit(text.substr(start, end - start));
        start = end;
    }
}

// The lines of `text` that `keep` accepts, with their line ends, in order.
template <class Keep>
std::string KeepLines(const std::string& text, Keep keep) {
    std::string kept;
    ForEachLine(text, [&](const std::string& line) {
        if (keep(line)) kept += line;
    });
    return kept;
}

}  // namespace qvu
