/*
 * Runs ReplaceFile on real files in a temporary folder: through links of several shapes, on a path
 * that does not exist yet, and on links that never end. Results are read back from the file behind
 * the links, so a link overwritten by a plain file would be noticed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/common/sysroot/replace_file.h"
#include "src/common/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Layout {
  const char* name;
  const char* link;      // what the written path is a link to; nullptr: a plain file
  const char* realFile;  // the file that must hold the new content, under the root
};

// The path written is always <root>/etc/app.conf; the file behind it keeps its mode and owner and
// the link stays a link.
TEST(ReplaceFile, WritesTheFileBehindLinksKeepingItsModeAndOwner) {
  const Layout layouts[] = {
      {"plain", nullptr, "etc/app.conf"},
      {"relative", "../data/app.conf", "data/app.conf"},
      {"absolute under the root", "/data/app.conf", "data/app.conf"},
      {"chain", "app.conf.link", "data/app.conf"},
  };
  for (const auto& layout : layouts) {
    qvutest::TempDir dir;
    const std::string root = dir.path();
    fs::create_directories(root + "/etc");
    fs::create_directories(root + "/data");
    const std::string real = root + "/" + layout.realFile;
    Write(real, "old\n");
    // Differs from the default newFileMode of 0644, so finding 0640 afterwards shows that the mode
    // came from the old file.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // Giving a file to another owner needs privilege; without it the owner checks are skipped.
    const bool privileged = ::geteuid() == 0;
    if (privileged) {
      ASSERT_EQ(::chown(real.c_str(), 4321, 4322), 0);
    }
    const std::string path = root + "/etc/app.conf";
    if (layout.link) fs::create_symlink(layout.link, path);
    // Two hops: etc/app.conf leads to etc/app.conf.link, whose target ../data/app.conf is read
    // from etc and ends at data/app.conf.
    if (std::string(layout.name) == "chain") fs::create_symlink("../data/app.conf", root + "/etc/app.conf.link");
    // Needed by the absolute link: SysPath turns its target /data/app.conf into
    // <root>/data/app.conf, where otherwise the machine's own /data would be meant.
    setenv("QVU_SYSROOT", root.c_str(), 1);

    EXPECT_EQ(qvu::ReplaceFile(path, "new\n"), 0) << layout.name;

    unsetenv("QVU_SYSROOT");
    EXPECT_EQ(Slurp(real), "new\n") << layout.name;
    EXPECT_EQ(fs::is_symlink(path), layout.link != nullptr) << layout.name;
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << layout.name;
    if (privileged) {
      EXPECT_EQ(st.st_uid, 4321u) << layout.name;
      EXPECT_EQ(st.st_gid, 4322u) << layout.name;
    }
    // Nothing is left beside the file.
    size_t entries = 0;
    // The temporary file is made in the real file's folder, so one left behind would raise the
    // count to 2.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(real).parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << layout.name;
  }
}

TEST(ReplaceFile, ANewFileGetsTheGivenModeAndAMissingFolderIsAnError) {
  qvutest::TempDir dir;
  const std::string path = dir.path() + "/new.conf";
  // With no mask, a mode taken from plain file creation would not be trimmed to 0644 by chance.
  const mode_t mask = ::umask(0);
  EXPECT_EQ(qvu::ReplaceFile(path, "x\n", 0644), 0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Slurp(path), "x\n");
  // A missing target passes FollowLinks as a new file, so ENOENT comes from mkstemp, which finds
  // no folder.
  EXPECT_EQ(qvu::ReplaceFile(dir.path() + "/missing/new.conf", "x\n"), ENOENT);
}

TEST(ReplaceFile, ALinkLoopIsAnError) {
  qvutest::TempDir dir;
  const std::string path = dir.path() + "/a";
  fs::create_symlink("b", path);
  fs::create_symlink("a", dir.path() + "/b");
  // Each lstat finds another link, a to b to a, until the hop limit ends the walk before any
  // temporary file is made.
  EXPECT_EQ(qvu::ReplaceFile(path, "x\n"), ELOOP);
}

}  // namespace
