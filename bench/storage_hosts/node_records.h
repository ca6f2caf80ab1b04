#pragma once
// Node records of targets that no session uses, for the benchmarks that measure a call beside a
// large open-iscsi database: copies of one record of the default host with the target's name
// changed ("iqn.2001-05.com.example:load.NNNN"), until the database under `root` holds `wanted`
// targets.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace benchhosts {

inline bool GrowNodeRecords(const std::filesystem::path& root, int wanted) {
  namespace fs = std::filesystem;
  static const std::string kTemplate = "iqn.2001-05.com.example:storage.array2";
  const fs::path nodes = root / "var/lib/iscsi/nodes";
  int have = 0;
  for (const auto& entry : fs::directory_iterator(nodes)) have += entry.is_directory();
  const fs::path from = nodes / kTemplate;
  if (!fs::is_directory(from)) return false;
  for (int i = 0; have < wanted; ++i, ++have) {
    char name[96];
    std::snprintf(name, sizeof name, "iqn.2001-05.com.example:load.%04d", i);
    for (const auto& record : fs::recursive_directory_iterator(from)) {
      const fs::path to = nodes / name / fs::relative(record.path(), from);
      if (record.is_directory()) {
        fs::create_directories(to);
        continue;
      }
      fs::create_directories(to.parent_path());
      std::ifstream in(record.path());
      std::stringstream read;
      read << in.rdbuf();
      std::string text = read.str();
      for (std::size_t at; (at = text.find(kTemplate)) != std::string::npos;) text.replace(at, kTemplate.size(), name);
      std::ofstream(to) << text;
    }
  }
  return true;
}

}  // namespace benchhosts
