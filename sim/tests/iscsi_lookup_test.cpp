// On a host with many logged-in targets, the iSCSI stand-ins answer a question about one target,
// session or device node by reading that one alone; each answer must stay the part of the whole
// listing it was before: a node lookup by name the target's records of the full node listing, a
// session asked by number its part of the session listings, an inquiry through the node's own
// name the same as through a name that makes the tool search every device.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/common/testing/run_checked.h"
#include "src/common/testing/temp_dir.h"

// Names of their own: unity builds put this file beside the other host tests.
namespace iscsilookup {
namespace {

namespace fs = std::filesystem;

constexpr int kTargets = 12;  // the first with as many LUNs, the others with one

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Ran {
  std::string out;
  int exit = -1;
};

class IscsiLookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new qvutest::TempDir("qvu_iscsi_lookup");
    const fs::path dir = folder_->path();
    const fs::path source = fs::path(HXSIM_HOSTS_DIR) / "default";
    // host.xml names its images and static files relative to itself.
    fs::create_directory_symlink(source / "images", dir / "images");
    fs::copy(source / "root", dir / "root", fs::copy_options::recursive);
    std::string xml = ReadText(source / "host.xml"), more;
    for (int i = 0; i < kTargets; ++i) {
      more += "  <target kind=\"iscsi\" via=\"02:A7:C3:5A:31:11\" name=\"iqn.2001-05.com.example:many." +
              std::to_string(i) + "\" portal=\"192.168.51." + std::to_string(10 + i) +
              ":3260\" node=\"automatic\" iface=\"vyx2i.02:a7:c3:5a:31:11_0\" session=\"start\">\n";
      for (int lun = 0; lun < (i == 0 ? kTargets : 1); ++lun)
        more += "    <lun number=\"" + std::to_string(lun) +
                "\" vendor=\"EXAMPLE\" product=\"iSCSI Disk\" revision=\"0001\" blocks=\"2048\"/>\n";
      more += "  </target>\n";
    }
    xml.insert(xml.rfind("</host>"), more);
    std::ofstream(dir / "host.xml") << xml;
    const qvu::ProcessResult made = qvutest::RunToEnd(
        {"/usr/bin/env", "QVU_SIM_BIN=" + std::string(HXSIM_BIN_DIRS), std::string(HXSIM_TOOL), "gen-root",
         (dir / "host.xml").string(), (dir / "sim").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static fs::path Root() { return fs::path(folder_->path()) / "sim"; }

  // A stand-in as the product starts it (by the name it is found under), standard output alone.
  static Ran StandIn(const std::vector<std::string>& words) {
    const std::string bin = HXSIM_BIN_DIRS;
    std::vector<std::string> argv{"/usr/bin/env", "QVU_SYSROOT=" + Root().string(),
                                  "QVU_SIM_HOST=" + (fs::path(folder_->path()) / "host.xml").string(),
                                  bin.substr(0, bin.find(':')) + "/" + words[0]};
    argv.insert(argv.end(), words.begin() + 1, words.end());
    const qvu::ProcessResult r = qvutest::RunToEnd(argv, qvutest::Options(false));
    return {r.output, r.exitStatus};
  }

  static std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }

  static qvutest::TempDir* folder_;
};

qvutest::TempDir* IscsiLookupTest::folder_ = nullptr;

// The chunks of a listing, each starting at a line that begins with `head`, keyed by what
// `key` finds in it.
std::map<std::string, std::string> Chunks(const std::string& text, const std::string& head,
                                          std::string (*key)(const std::string&)) {
  std::map<std::string, std::string> chunks;
  std::istringstream in(text);
  std::string chunk;
  const auto flush = [&] {
    if (!chunk.empty()) chunks[key(chunk)] += chunk;
    chunk.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) == 0) flush();
    chunk += line + "\n";
  }
  flush();
  return chunks;
}

std::string After(const std::string& chunk, const std::string& label) {
  const auto at = chunk.find(label);
  if (at == std::string::npos) return {};
  const auto begin = at + label.size();
  return chunk.substr(begin, chunk.find_first_of(",\n", begin) - begin);
}

TEST_F(IscsiLookupTest, ANodeLookupByNameAnswersItsTargetsRecordsOfTheWholeListing) {
  const Ran all = StandIn({"iscsiadm", "-m", "node", "-o", "show"});
  ASSERT_EQ(all.exit, 0);
  const auto records = Chunks(all.out, "# BEGIN RECORD", [](const std::string& c) { return After(c, "node.name = "); });
  const std::vector<std::string> targets = Entries(Root() / "var/lib/iscsi/nodes");
  ASSERT_GE(targets.size(), static_cast<size_t>(kTargets));
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(records.count(target));
    const Ran one = StandIn({"iscsiadm", "-m", "node", "-T", target});
    EXPECT_EQ(one.exit, 0);
    EXPECT_EQ(one.out, records.at(target));
  }
  // Names no folder can have find nothing, as in the whole listing.
  for (const char* name : {"iqn.2001-05.com.example:none", ".", "..", "../nodes"}) {
    SCOPED_TRACE(name);
    const Ran none = StandIn({"iscsiadm", "-m", "node", "-T", name});
    EXPECT_EQ(none.exit, 21);
    EXPECT_EQ(none.out, "");
  }
}

TEST_F(IscsiLookupTest, ASessionAskedByNumberAnswersItsPartOfTheSessionListings) {
  struct Listing {
    std::vector<std::string> words;  // after "iscsiadm -m session"
    std::string head;               // the line each session's part starts with
    std::string (*key)(const std::string&);
  };
  const Listing listings[] = {
      {{"--rescan"}, "Rescanning session", [](const std::string& c) { return After(c, "[sid: "); }},
      {{"-s"}, "Stats for session", [](const std::string& c) { return After(c, "[sid: "); }},
      {{"-P1"}, "Target: ", [](const std::string& c) { return After(c, "\t\tSID: "); }},
  };
  std::vector<std::string> sids;
  for (const std::string& name : Entries(Root() / "sys/class/iscsi_session")) sids.push_back(name.substr(7));
  ASSERT_GE(sids.size(), static_cast<size_t>(kTargets));
  for (const Listing& listing : listings) {
    std::vector<std::string> words{"iscsiadm", "-m", "session"};
    words.insert(words.end(), listing.words.begin(), listing.words.end());
    const Ran all = StandIn(words);
    ASSERT_EQ(all.exit, 0);
    const auto parts = Chunks(all.out, listing.head, listing.key);
    EXPECT_EQ(parts.size(), sids.size());
    for (const std::string& sid : sids) {
      std::vector<std::string> one = words;
      one.insert(one.begin() + 3, {"-r", sid});
      SCOPED_TRACE(qvutest::CommandLine(one));
      const Ran ran = StandIn(one);
      EXPECT_EQ(ran.exit, 0);
      EXPECT_EQ(ran.out, parts.count(sid) ? parts.at(sid) : "(none)");
    }
  }
  // A number no session has, written as a session's folder does not name it, is not found.
  for (const char* sid : {"999", "01", "1/.."}) {
    SCOPED_TRACE(sid);
    EXPECT_EQ(StandIn({"iscsiadm", "-m", "session", "-r", sid, "--rescan"}).exit, 2);
  }
}

TEST_F(IscsiLookupTest, AnInquiryThroughTheNodesOwnNameAnswersAsThroughAnyOther) {
  // A link of another name makes the tools search every device for the node's number.
  const fs::path other = Root() / "dev/other";
  fs::create_directories(other);
  int nodes = 0;
  for (const std::string& name : Entries(Root() / "dev")) {
    if (name.rfind("sg", 0) != 0 && name.rfind("sd", 0) != 0 && name.rfind("st", 0) != 0) continue;
    ++nodes;
    fs::create_symlink("../" + name, other / ("link-" + name));
    for (const char* tool : {"sg_inq", "sg_readcap"}) {
      SCOPED_TRACE(std::string(tool) + " " + name);
      const Ran own = StandIn({tool, "/dev/" + name});
      const Ran searched = StandIn({tool, "/dev/other/link-" + name});
      EXPECT_EQ(own.exit, searched.exit);
      EXPECT_EQ(own.out, searched.out);
    }
  }
  EXPECT_GE(nodes, 2 * kTargets);
}

// A grown node record: extra lines are read once each and every key listed once (the merge with
// the defaults is linear); a record far beyond open-iscsi's size is refused with a reason, and the
// other nodes are listed as before.
TEST_F(IscsiLookupTest, AGrownRecordIsListedWholeAndAnOversizedOneRefused) {
  const std::string target = "iqn.2001-05.com.example:many.3";
  fs::path record;
  for (const auto& e : fs::recursive_directory_iterator(Root() / "var/lib/iscsi/nodes" / target))
    if (e.is_regular_file()) record = e.path();
  ASSERT_FALSE(record.empty());
  const std::string kept = ReadText(record);
  struct Case {
    int extra;     // added lines, each a key of its own
    bool listed;   // under the size limit
  };
  for (const Case& c : {Case{20000, true}, Case{200000, false}}) {
    SCOPED_TRACE(c.extra);
    std::string grown = kept;
    for (int i = 0; i < c.extra; ++i) grown += "node.extra" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    grown += "node.extra0 = repeated\n";  // a key given twice is listed once, with its last value
    std::ofstream(record, std::ios::trunc) << grown;
    const Ran one = StandIn({"iscsiadm", "-m", "node", "-T", target});
    const Ran all = StandIn({"iscsiadm", "-m", "node", "-o", "show"});
    EXPECT_EQ(all.exit, 0);
    if (c.listed) {
      EXPECT_EQ(one.exit, 0);
      EXPECT_NE(one.out.find("node.extra" + std::to_string(c.extra - 1) + " = "), std::string::npos);
      EXPECT_NE(one.out.find("node.extra0 = repeated\n"), std::string::npos);
      EXPECT_EQ(one.out.find("node.extra0 = 0\n"), std::string::npos);
      EXPECT_NE(all.out.find("node.name = " + target), std::string::npos);
    } else {
      EXPECT_EQ(one.exit, 21) << one.out;
      EXPECT_EQ(all.out.find("node.name = " + target), std::string::npos);
      EXPECT_NE(all.out.find("node.name = iqn.2001-05.com.example:many.4"), std::string::npos);
      const std::string bin = HXSIM_BIN_DIRS;
      const qvu::ProcessResult why = qvutest::RunToEnd(
          {"/usr/bin/env", "QVU_SYSROOT=" + Root().string(),
           "QVU_SIM_HOST=" + (fs::path(folder_->path()) / "host.xml").string(), bin + "/iscsiadm", "-m", "node", "-T",
           target});
      EXPECT_NE(why.output.find("larger than 1048576 bytes: refused"), std::string::npos) << why.output;
    }
  }
  std::ofstream(record, std::ios::trunc) << kept;
}

// While other runs replace node records (a whole new file renamed over the old) and remove and
// write them again, a listing reads each record it lists whole, as the old or the new one, and
// leaves out one that is gone: never a record cut short, one rebuilt from defaults, or a size
// refusal of a file that is not there. A number of listings, not a time: on a loaded machine a
// listing may take a tenth of a second or more, and a few seconds then held too few of them.
TEST_F(IscsiLookupTest, RecordsReplacedOrRemovedWhileListedReadWholeOrNotAtAll) {
  std::vector<std::pair<fs::path, std::string>> records;  // of many.1 to many.11, as they are
  for (int i = 1; i < kTargets; ++i)
    for (const auto& e : fs::recursive_directory_iterator(Root() / "var/lib/iscsi/nodes" /
                                                          ("iqn.2001-05.com.example:many." + std::to_string(i))))
      if (e.is_regular_file()) records.emplace_back(e.path(), ReadText(e.path()));
  ASSERT_EQ(records.size(), static_cast<size_t>(kTargets - 1));
  ASSERT_NE(records[0].second.find("node.startup = automatic\n"), std::string::npos);
  const auto replace = [](const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp";
    std::ofstream(temporary, std::ios::trunc) << text;
    fs::rename(temporary, path);
  };
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (unsigned round = 0; !stop; ++round)
      for (const auto& [path, text] : records) {
        if (round % 2) {
          replace(path, text);
        } else {
          fs::remove(path);
          replace(path, text);
        }
      }
  });
  const std::string bin = HXSIM_BIN_DIRS;
  for (int listing = 0; listing < 40; ++listing) {
    const qvu::ProcessResult r = qvutest::RunToEnd(
        {"/usr/bin/env", "QVU_SYSROOT=" + Root().string(),
         "QVU_SIM_HOST=" + (fs::path(folder_->path()) / "host.xml").string(), bin.substr(0, bin.find(':')) + "/iscsiadm",
         "-m", "node", "-o", "show"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find("refused"), std::string::npos) << r.output;
    // Each listed record of the targets being rewritten is the stored one: it starts at boot.
    for (const auto& [name, chunk] : Chunks(r.output, "# BEGIN RECORD",
                                            [](const std::string& c) { return After(c, "node.name = "); }))
      if (name.find(":many.") != std::string::npos) {
        EXPECT_NE(chunk.find("node.startup = automatic\n"), std::string::npos) << chunk;
      }
    if (HasFailure()) break;
  }
  stop = true;
  writer.join();
  for (const auto& [path, text] : records) EXPECT_EQ(ReadText(path), text);
}

}  // namespace
}  // namespace iscsilookup
