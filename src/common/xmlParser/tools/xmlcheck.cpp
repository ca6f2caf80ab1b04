// Developer tool: xmlcheck FILE parses FILE and prints it back as the writer writes it, or
// prints the parse error with its line and column and exits 1. A warning (unmatched end tag,
// no element) is printed as well, and the tree the parser still returns follows it.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "src/common/text/help_option.h"
#include "src/common/xmlParser/xmlParser.h"

using namespace xmlparser;

namespace {

void useUtf8WhenUnset() {
  const char* current = std::setlocale(LC_CTYPE, "");
  if (!current || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::wstring widen(const char* s) {
  const size_t n = std::mbstowcs(nullptr, s, 0);
  if (n == static_cast<size_t>(-1)) return {};
  std::wstring out(n, L'\0');
  std::mbstowcs(out.data(), s, n + 1);
  return out;
}

}  // namespace

constexpr char kUsage[] = "usage: xmlcheck FILE\n";

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  useUtf8WhenUnset();
  const std::wstring name = widen(argv[1]);
  XMLResults results{};
  XMLNode root = XMLNode::parseFile(name.c_str(), nullptr, &results);
  if (results.error != eXMLErrorNone) {
    std::fprintf(stderr, "%s:%d:%d: %ls\n", argv[1], results.line, results.column,
                 XMLNode::getError(results.error));
    if (root.isEmpty()) return 1;
  }
  XMLSTR text = root.createXMLString(1);
  if (text) std::printf("%ls", text);
  freeXMLString(text);
  return results.error == eXMLErrorNone ? 0 : 1;
}
