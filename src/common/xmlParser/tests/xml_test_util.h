#pragma once
// Helpers shared by the parser's tests: a structural dump of trees, UTF-8 conversion and
// running outside programs (python3, xmllint, base64) without a shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/common/process/run_program.h"
#include "src/common/testing/run_checked.h"
#include "src/common/text/utf8_append.h"
#include "src/common/xmlParser/xmlParser.h"


namespace xmltest {

using namespace xmlparser;

// Default options and a UTF-8 character locale for every test.
class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    XMLNode::setGlobalOptions(eEncodingLocale, 1, 1, 1);
  }
  void TearDown() override { XMLNode::setGlobalOptions(eEncodingLocale, 1, 1, 1); }
};

// A compact, unambiguous picture of a tree: name (with '?' for declarations, #doc for the
// nameless container), [attributes] and {contents} where texts are quoted and clear sections
// written with their own opener and closer.
inline std::wstring dump(const XMLNode& n) {
  if (n.isEmpty()) return L"<empty>";
  std::wstring out;
  if (n.isDeclaration()) out += L'?';
  out += n.getName() ? n.getName() : L"#doc";
  if (n.nAttribute()) {
    out += L'[';
    for (int i = 0; i < n.nAttribute(); i++) {
      if (i) out += L',';
      out += n.getAttributeName(i);
      if (n.getAttributeValue(i)) out += std::wstring(L"=") + n.getAttributeValue(i);
    }
    out += L']';
  }
  const int total = n.nChildNode() + n.nText() + n.nClear();
  if (total) {
    out += L'{';
    for (int i = 0; i < total; i++) {
      if (i) out += L'|';
      XMLNodeContents c = n.enumContents(n.nAttribute() + i);
      if (c.type == eNodeChild) out += dump(c.child);
      if (c.type == eNodeText) out += std::wstring(L"\"") + c.text + L"\"";
      if (c.type == eNodeClear) out += std::wstring(c.clear.openTag) + c.clear.value + c.clear.closeTag;
    }
    out += L'}';
  }
  return out;
}

inline std::string utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    auto c = static_cast<uint32_t>(wc);
    qvu::AppendUtf8(out, c);
  }
  return out;
}

inline std::wstring wide(const std::string& s) {
  std::wstring out(s.size(), L'\0');
  const size_t n = std::mbstowcs(out.data(), s.c_str(), s.size() + 1);
  out.resize(n == static_cast<size_t>(-1) ? 0 : n);
  return out;
}

// Takes ownership of a string handed out by the parser.
inline std::wstring take(XMLSTR s) {
  std::wstring out = s ? s : L"<null>";
  freeXMLString(s);
  return out;
}

struct RunResult {
  int status = -1;
  std::string out;
};

// Runs one of the machine's tools, or a program given by its path, as an oracle (separate
// arguments, no shell, never among a simulation's stand-ins) and captures its output.
inline RunResult run(const std::vector<std::string>& argv) {
  const qvu::ProcessResult p = qvutest::RunMachineTool(argv, qvu::RunOptions{});
  RunResult r;
  if (p.started) r.status = p.exitStatus;
  r.out = p.output;
  return r;
}

// A private temporary directory removed with the fixture.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "xmltest.XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const auto p = path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string testdata(const std::string& name) {
  return std::string(XMLPARSER_DIR) + "/testdata/" + name;
}

// Debian's interpreter when present: version-manager shims on PATH start slowly.
inline std::string pythonProgram() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline std::string canonScript() { return std::string(XMLPARSER_DIR) + "/tests/xml_canon.py"; }

}  // namespace xmltest
