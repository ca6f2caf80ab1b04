#pragma once
// A host of sim/hosts copied into a private folder in the source tree's layout
// (<dir>/sim/hosts/NAME/{host.xml,images,root}), so that a test can run the simulation on "the
// source tree's host" without risking the real one, and a listing to tell that nothing changed.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace qvutest {

// The copy's host folder.
inline std::filesystem::path CopySourceHost(const std::filesystem::path& dir, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path host = dir / "sim/hosts" / name;
  fs::create_directories(host.parent_path());
  fs::copy(fs::path(QVU_SOURCE_DIR) / "sim/hosts" / name, host,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return host;
}

// Every entry under TOP with its type, mode, size and a hash of a file's content, one a line.
inline std::string TreeListing(const std::filesystem::path& top) {
  namespace fs = std::filesystem;
  std::set<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    const auto status = e.symlink_status();
    std::string line = fs::relative(e.path(), top).string() + " " + std::to_string(static_cast<int>(status.type())) + " " +
               std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_regular_file(status)) {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(in), {}};
      line += " " + std::to_string(content.size()) + " " + std::to_string(std::hash<std::string>{}(content));
    }
    lines.insert(line);
  }
  std::string listing;
  for (const std::string& line : lines) listing += line + "\n";
  return listing;
}

}  // namespace qvutest
