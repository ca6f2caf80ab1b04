// The README tells administrators what the product reads of its environment and which programs
// of the host it starts: its "Seams" name every variable that a program, library or script of
// the product reads, and its "Host programs" table names exactly the programs that have a
// stand-in (every program the product starts has one, and none other is built).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The README's section under "## TITLE", up to the next section.
std::string ReadmeSection(const std::string& title) {
  const std::string readme = ReadAll(fs::path(QVU_SOURCE_DIR) / "README.md");
  const std::size_t at = readme.find("\n## " + title + "\n");
  if (at == std::string::npos) return {};
  const std::size_t end = readme.find("\n## ", at + 1);
  return readme.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Whether `path` (below the source tree) is the product's own code, not a test of it.
bool ProductSource(const fs::path& path) {
  const std::string text = path.generic_string();
  for (const char* part : {"/tests/", "/testing/"})
    if (text.find(part) != std::string::npos) return false;
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".sh";
}

// Every environment variable the product's sources read: a getenv of a name, a QVU_ name the
// code hands to a reader of its own, or one a script expands.
std::set<std::string> VariablesTheProductReads() {
  const std::regex read(R"re((?:secure_)?getenv\("([A-Za-z_][A-Za-z0-9_]*)"\))re");
  const std::regex named(R"re("(QVU_[A-Z0-9_]+)")re");
  const std::regex expanded(R"re(\$\{?(QVU_[A-Z0-9_]+))re");
  std::set<std::string> names;
  for (const char* top : {"cli", "core", "provider", "platform", "src", "sim"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QVU_SOURCE_DIR) / top)) {
      if (!entry.is_regular_file() || !ProductSource(entry.path())) continue;
      const std::string text = ReadAll(entry.path());
      if (text.find("getenv") == std::string::npos && text.find("QVU_") == std::string::npos) continue;
      for (const std::regex* pattern : {&read, &named, &expanded})
        for (std::sregex_iterator m(text.begin(), text.end(), *pattern), end; m != end; ++m) names.insert((*m)[1]);
    }
  }
  return names;
}

TEST(ReadmeSeams, NameEveryVariableTheProductReads) {
  const std::string seams = ReadmeSection("Seams");
  ASSERT_FALSE(seams.empty()) << "the README has no section \"Seams\"";
  const std::set<std::string> names = VariablesTheProductReads();
  // The scan finds what it is for: the variables every simulated run sets.
  for (const char* known : {"QVU_SYSROOT", "QVU_SIM_HOST", "QVU_SIM_BIN", "QVU_CIM_SOCKET"})
    EXPECT_EQ(names.count(known), 1u) << known;
  for (const std::string& name : names)
    EXPECT_NE(seams.find("`" + name + "`"), std::string::npos) << name << " is read but not named in the README's Seams";
}

TEST(ReadmeSeams, HostProgramsAreThoseWithAStandIn) {
  const std::string table = ReadmeSection("Host programs");
  ASSERT_FALSE(table.empty()) << "the README has no section \"Host programs\"";
  // The first column's programs: "| `a`, `b` | ...", a restart's "/sbin/init 6" as its stand-in.
  std::set<std::string> listed;
  const std::regex row(R"re(\n\| ((?:`[^`]+`(?:, )?)+) \|)re");
  const std::regex program(R"re(`([^` ]+)[^`]*`)re");
  for (std::sregex_iterator r(table.begin(), table.end(), row), end; r != end; ++r) {
    const std::string cell = (*r)[1];
    for (std::sregex_iterator p(cell.begin(), cell.end(), program); p != end; ++p)
      listed.insert(fs::path((*p)[1].str()).filename().string());
  }
  std::set<std::string> standIns;
  for (const auto& entry : fs::directory_iterator(HXSIM_BIN_DIRS)) {
    const std::string name = entry.path().filename().string();
    if (name != "host-xml") standIns.insert(name);  // the full program the small stand-ins hand to
  }
  EXPECT_EQ(listed, standIns);
}

}  // namespace
