#include "core/api/tests/message_id_scan.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace coretest {

namespace fs = std::filesystem;

namespace {

// Calls whose arguments carry a message id (the id need not come first); an exception may be
// made as a named variable.
const std::regex kSinkCall(
    R"(\b(QVUException(?:\s+\w+)?|AlignedDisplayForString|ShowFailure|LocalizeMessage|GetLocalizeFormatMessage|GetLocalizeMessage_VarArgumentW|SetErrorNum|WithActionOf)\s*\()");
// `for (unsigned long id : {0x7006UL, ...}) <sink>(id, ...)`
const std::regex kIdListLoop(R"(for\s*\([^:;()]*\b(\w+)\s*:\s*\{([^}]*)\}\s*\))");
const std::regex kHexLiteral(R"(\b0[xX]([0-9A-Fa-f]+)[uUlL]*\b)");
const std::regex kIdentifier(R"(\b[A-Za-z_]\w*\b)");
// A named constant with a hexadecimal value: an enumerator (first on its line, or after the brace)
// or a constexpr or const definition.
const std::regex kNamedHex(
    R"((?:[\n{][ \t]*|\b(?:constexpr|const)\s+(?:[\w:]+\s+)+)([A-Za-z_]\w*)\s*=\s*0[xX]([0-9A-Fa-f]+)[uUlL]*\b)");
// The core's codes (QVU_ERR_*) and action ids (QVU_ACTION_*): every one defined is in use.
const std::regex kCodeName(R"(^QVU_(ERR|ACTION)_\w+$)");

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between the parenthesis at `open` and its partner.
std::string Arguments(const std::string& text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return text.substr(open + 1);
}

std::string Where(const fs::path& file, const std::string& text, size_t offset) {
  const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n');
  return file.filename().string() + ":" + std::to_string(line);
}

struct Source {
  fs::path path;
  std::string text;
};

}  // namespace

std::map<unsigned long, std::string> ScanMessageIds(const std::set<fs::path>& dirs) {
  std::vector<Source> sources;
  for (const fs::path& dir : dirs)
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
      const fs::path relative = p.lexically_relative(dir);
      if (std::find(relative.begin(), relative.end(), "tests") != relative.end()) continue;
      sources.push_back({p, ReadAll(p)});
    }

  // Named constants -> their values (a name defined in two files with two values stands for both).
  std::map<std::string, std::set<unsigned long>> named;
  std::map<unsigned long, std::string> used;
  const auto use = [&](unsigned long id, const std::string& where) { used.emplace(id, where); };
  for (const Source& s : sources)
    for (std::sregex_iterator m(s.text.begin(), s.text.end(), kNamedHex), end; m != end; ++m) {
      const unsigned long value = std::stoul((*m)[2], nullptr, 16);
      named[(*m)[1]].insert(value);
      if (std::regex_match((*m)[1].str(), kCodeName)) use(value, Where(s.path, s.text, m->position(1)));
    }

  const auto idsIn = [&](const std::string& args, const std::string& where) {
    for (std::sregex_iterator h(args.begin(), args.end(), kHexLiteral), end; h != end; ++h)
      use(std::stoul((*h)[1], nullptr, 16), where);
    for (std::sregex_iterator n(args.begin(), args.end(), kIdentifier), end; n != end; ++n)
      if (const auto found = named.find(n->str()); found != named.end())
        for (const unsigned long value : found->second) use(value, where);
  };
  for (const Source& s : sources) {
    for (std::sregex_iterator m(s.text.begin(), s.text.end(), kSinkCall), end; m != end; ++m) {
      const size_t open = static_cast<size_t>(m->position() + m->length() - 1);
      idsIn(Arguments(s.text, open), Where(s.path, s.text, m->position()));
    }
    for (std::sregex_iterator m(s.text.begin(), s.text.end(), kIdListLoop), end; m != end; ++m) {
      // Only when the loop's statement hands the variable to a sink call.
      const size_t bodyStart = static_cast<size_t>(m->position() + m->length());
      const std::string body = s.text.substr(bodyStart, s.text.find(';', bodyStart) - bodyStart);
      if (std::regex_search(body, kSinkCall) &&
          std::regex_search(body, std::regex("\\(\\s*" + (*m)[1].str() + "\\b")))
        idsIn((*m)[2], Where(s.path, s.text, m->position()));
    }
  }
  return used;
}

}  // namespace coretest
