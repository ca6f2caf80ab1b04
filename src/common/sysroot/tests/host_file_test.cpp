/*
 * Puts a regular file, a FIFO, a device, a folder and a missing path through the same reads, then
 * repeats the regular file with a size limit below its length. A refusal must show in the return
 * value, in errno and in a reason text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/common/sysroot/host_file.h"

namespace {

namespace fs = std::filesystem;

// What a host file may be instead of a file: each refused at once with a reason, never waited on.
TEST(HostFile, OnlyRegularFilesAreReadAndNothingWaits) {
  const fs::path dir = fs::temp_directory_path() / ("qvu-host-file-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "first\nsecond\n";
  // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang the
  // test here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;  // 0: read
  };
  for (const Case& c : {Case{(dir / "file").string(), 0}, Case{(dir / "fifo").string(), EINVAL},
                        Case{"/dev/zero", EINVAL}, Case{dir.string(), EISDIR},
                        Case{(dir / "missing").string(), ENOENT}}) {
    std::string content, reason, line;
    EXPECT_EQ(qvu::ReadHostFile(c.path, content, &reason), c.error == 0) << c.path;
    if (c.error == 0) {
      EXPECT_EQ(content, "first\nsecond\n");
      EXPECT_TRUE(qvu::ReadHostFirstLine(c.path, line));
      EXPECT_EQ(line, "first");
      continue;
    }
    // Checked before OpenHostFile runs, since that call may change errno.
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(reason.rfind(c.path + ": ", 0), 0u) << reason;
    EXPECT_EQ(qvu::OpenHostFile(c.path), -1) << c.path;
  }
  std::string content, reason;
  // The file holds 13 bytes, so a limit of 5 is exceeded.
  EXPECT_FALSE(qvu::ReadHostFile((dir / "file").string(), content, &reason, 5));
  EXPECT_EQ(errno, EFBIG);
  fs::remove_all(dir);
}

}  // namespace
