// Words a command does not take, on every command of qvucli's command table, on a private copy of
// the default host with its cimserver: an option typed with an en dash or without its dash, an
// option of another command, and a further word on a command that changes something are refused
// with the command's usage (exit status 1) before anything is read from the user or sent; a
// further word on a command that changes nothing is left as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "cli/command_table.h"
#include "tests/e2e/e2e_harness.h"

namespace refused_words {

namespace fs = std::filesystem;
using qvue2e::RunResult;

const std::string kMac = "02:A7:C3:5A:31:11";
const std::string kWwn = "20:00:02:A7:C3:5A:31:12";
const std::string kFcTarget = "50:2A:7D:20:3B:A0:12:34";
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";

const std::string kEnDash = "\xE2\x80\x93";
const std::string kLoginOptions = " [-mp] [-hd] [-dd] [-Option] [-oneWayCHAP | -mutualCHAP]";
const std::string kNotLoginOption =
    "This word is not a login option (the options are -mp, -hd, -dd, -Option, -oneWayCHAP and "
    "-mutualCHAP); nothing was sent";
const std::string kNoSuchOption = "This command takes no such option; nothing was done";
const std::string kNoFurtherWord = "This command takes no further word here; nothing was done";

using qvue2e::ReadAll;

// One command of the table: a command line it takes on the default host, how its usage reads
// after a refusal, and whether it changes something (so that a further word is refused too).
struct Command {
  int code;
  std::vector<std::string> args;
  std::string usage;
  bool changes;
  bool loginOptions = false;
};

const Command kCommands[] = {
    {2, {"-about"}, "-about", false},
    {3, {"-help"}, "-help", false},
    {4, {"-import"}, "-import", true},
    {5, {"-showadapter"}, "-showadapter", false},
    {6, {"-iscsi", kMac, "-portinfo"}, "-iscsi <MAC> -portinfo", false},
    {7, {"-iscsi", kMac, "-portstat"}, "-iscsi <MAC> -portstat", false},
    {8, {"-iscsi", kMac, "-defparam"}, "-iscsi <MAC> -defparam", false},
    {9, {"-iscsi", "-getinitiator"}, "-iscsi -getinitiator", false},
    {10, {"-iscsi", "-setinitiator", "iqn.2026-12.com.example:words"}, "-iscsi -setinitiator <Initiator Name>", true,
     true},
    {11, {"-iscsi", kMac, "-portal", "-listall"}, "-iscsi <MAC> -portal -listall", false},
    {12, {"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260"}, "-iscsi <MAC> -portal -add <IP> [<Port>]",
     true, true},
    {13, {"-iscsi", kMac, "-portal", "-remove", "192.168.50.10", "3260"},
     "-iscsi <MAC> -portal -remove <IP> [<Port>]", true},
    {14, {"-iscsi", kMac, "-target", "-listall"}, "-iscsi <MAC> -target -listall", false},
    {15, {"-iscsi", kMac, "-target", "-listactive"}, "-iscsi <MAC> -target -listactive", false},
    {16, {"-iscsi", kMac, "-target", "-getinfo", kArray1}, "-iscsi <MAC> -target -getinfo <Target>", false},
    {17, {"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "3260"},
     "-iscsi <MAC> -target -login <Target> <IP> [<Port>]", true, true},
    {18, {"-iscsi", kMac, "-target", "-sessioninfo", kArray1, "0"},
     "-iscsi <MAC> -target -sessioninfo <Target> [<Session>]", false},
    {19, {"-iscsi", kMac, "-target", "-remove", kArray10}, "-iscsi <MAC> -target -remove <Target>", true},
    {20, {"-iscsi", kMac, "-target", "-logout", kArray1, "0"}, "-iscsi <MAC> -target -logout <Target> [<Sessions>]",
     true},
    {21, {"-iscsi", kMac, "-target", "-lunlist", kArray1}, "-iscsi <MAC> -target -lunlist <Target>", false},
    {22, {"-iscsi", kMac, "-modifytcpip", "-dhcp", "1"}, "-iscsi <MAC> -modifytcpip -dhcp <VLAN>", true},
    {23, {"-iscsi", kMac, "-modifytcpip", "-static", "5", "192.168.50.42", "255.255.255.0", "192.168.50.1"},
     "-iscsi <MAC> -modifytcpip -static <VLAN> <IP> <Mask> <Gateway>", true},
    {24, {"-iscsi", kMac, "-isns", "-listall"}, "-iscsi <MAC> -isns -listall", false},
    {25, {"-iscsi", kMac, "-isns", "-add", "192.168.50.5"}, "-iscsi <MAC> -isns -add <IP>", true},
    {26, {"-iscsi", kMac, "-isns", "-remove", "192.168.50.5"}, "-iscsi <MAC> -isns -remove <IP>", true},
    {27, {"-iscsi", kMac, "-ping", "192.168.50.10"}, "-iscsi <MAC> -ping <IP>", false},
    {28, {"-iscsi", kMac, "-getbootconfig"}, "-iscsi <MAC> -getbootconfig", false},
    {29, {"-iscsi", kMac, "-setbootconfig"}, "-iscsi <MAC> -setbootconfig", true},
    {30, {"-fcoe", kWwn, "-portinfo"}, "-fcoe <portWWN> -portinfo", false},
    {32, {"-fcoe", kWwn, "-target", "-listactive"}, "-fcoe <portWWN> -target -listactive", false},
    {33, {"-fcoe", kWwn, "-target", "-getinfo", kFcTarget}, "-fcoe <portWWN> -target -getinfo <Target>", false},
    {34, {"-fcoe", kWwn, "-target", "-pbindinfo"}, "-fcoe <portWWN> -target -pbindinfo", false},
    {35, {"-fcoe", kWwn, "-portstat"}, "-fcoe <portWWN> -portstat", false},
    {36, {"-fcoe", kWwn, "-resetstat"}, "-fcoe <portWWN> -resetstat", true},
    {37, {"-fcoe", kWwn, "-target", "-lunlist", kFcTarget}, "-fcoe <portWWN> -target -lunlist <Target>", false},
    {38, {"-fcoe", kWwn, "-getdcbinfo"}, "-fcoe <portWWN> -getdcbinfo", false},
    {39, {"-fcoe", kWwn, "-getdcbconfig"}, "-fcoe <portWWN> -getdcbconfig", false},
    {40, {"-fcoe", kWwn, "-setdcb"}, "-fcoe <portWWN> -setdcb", true},
    // It changes nothing, but a further word would make it drop its count or time-out.
    {41, {"-fcoe", kWwn, "-ping", kFcTarget, "-pcount", "2"},
     "-fcoe <portWWN> -ping <Target> [-pcount <Count> | -timeout <Seconds>]", true},
    {42, {"-fcoe", kWwn, "-getbootconfig"}, "-fcoe <portWWN> -getbootconfig", false},
    {43, {"-fcoe", kWwn, "-setbootconfig"}, "-fcoe <portWWN> -setbootconfig", true},
};

class QvucliRefusedWords : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    root_ = host_->root;
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    ASSERT_EQ(Run({"-showadapter"}).exitStatus, 0);
  }

  RunResult Run(const std::vector<std::string>& args) { return qvue2e::RunQvucli(dir_, host_->run, args); }

  // What a command could have changed: every file of the host's root but the stand-ins' call
  // logs (each run reads the host at its start), the iscsiadm calls that change records or
  // sessions, and the files of the working folder but the logs. Taken after a first run, which
  // makes what every run needs (the provider's work folder, the private hba.conf).
  std::string State() {
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string relative = entry.path().lexically_relative(root_).string();
      if (!entry.is_regular_file() || relative.rfind("var/log/", 0) == 0) continue;
      state += relative + "\n" + ReadAll(entry.path());
    }
    std::istringstream calls(ReadAll(root_ / "var/log/hxsim/iscsiadm.calls"));
    for (std::string line; std::getline(calls, line);) {
      std::istringstream words(line);
      std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
      for (std::size_t i = 0; i < w.size(); ++i)
        if ((w[i] == "-o" && i + 1 < w.size() && w[i + 1] != "show") || w[i] == "-l" || w[i] == "-u" ||
            w[i] == "--login" || w[i] == "--logout" || w[i] == "-D") {
          state += line + "\n";
          break;
        }
    }
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.is_regular_file() && entry.path().extension() != ".log")
        state += entry.path().filename().string() + "\n" + ReadAll(entry.path());
    return state;
  }

  qvue2e::WorkDir dir_;
  fs::path root_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

// Every command of the table, each with an option typed with an en dash, an option's name
// without its dash, an option of another command and a further word: refused with the message
// naming the word and the command's usage, exit status 1, and nothing changed or asked. A further
// word on a command that changes nothing leaves its run as it was.
TEST_F(QvucliRefusedWords, EveryCommandRefusesWordsItDoesNotTake) {
  std::set<int> covered;
  for (const Command& c : kCommands) covered.insert(c.code);
  for (int code = 2; code < qvucli::kCommandCodes; ++code)
    EXPECT_TRUE(code == 31 || covered.count(code)) << "no case of command code " << code;

  const std::string before = State();
  for (const Command& c : kCommands) {
    const std::string usage = " Usage : qvucli " + c.usage + (c.loginOptions ? kLoginOptions : "") + "\n";
    const std::string notAnOption = c.loginOptions ? kNotLoginOption : kNoSuchOption;
    const struct {
      std::string word;
      std::string message;
    } words[] = {
        {kEnDash + "oneWayCHAP", notAnOption},
        {"oneWayCHAP", notAnOption},
        {c.loginOptions ? "-pcount" : "-oneWayCHAP", notAnOption},
        {"extra", kNoFurtherWord},
    };
    for (const auto& w : words) {
      std::vector<std::string> args = c.args;
      args.push_back(w.word);
      SCOPED_TRACE(std::to_string(c.code) + " " + c.usage + " + " + w.word);
      const RunResult run = Run(args);
      if (w.word == "extra" && !c.changes) {
        const RunResult plain = Run(c.args);
        EXPECT_EQ(run.exitStatus, plain.exitStatus) << run.output;
        EXPECT_EQ(run.output, plain.output);
        continue;
      }
      if (w.word == "extra" && c.code == 20) {
        // -logout takes every word after the target as session ids: this one is no id.
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_NE(run.output.find("session list is not valid"), std::string::npos) << run.output;
        continue;
      }
      EXPECT_EQ(run.exitStatus, 1) << run.output;
      EXPECT_EQ(run.output, " " + w.message + " : " + w.word + "\n" + usage);
    }
  }
  EXPECT_TRUE(State() == before) << "a refused command changed the host";
}

// The words of the reports, as transcripts: each refused, the host as it was.
TEST_F(QvucliRefusedWords, RefusalTranscripts) {
  const struct {
    std::vector<std::string> args;
    const char* golden;
  } cases[] = {
      {{"-iscsi", kMac, "-isns", "-add", "192.168.50.5", "-oneWayCHAP"}, "refused_isns_add_option.txt"},
      {{"-iscsi", kMac, "-modifytcpip", "-dhcp", "1", "extra"}, "refused_dhcp_further_word.txt"},
      {{"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", kEnDash + "oneWayCHAP"},
       "refused_login_en_dash.txt"},
      {{"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "3260", "oneWayCHAP"},
       "refused_login_undashed.txt"},
      {{"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "-oneWayCHAP", "name", "secret", "extra"},
       "refused_login_after_chap_words.txt"},
      {{"-fcoe", kWwn, "-ping", kFcTarget, "-pcount", "5", "-timeout", "2"}, "refused_fc_ping_second_option.txt"},
      // An option where the address goes.
      {{"-iscsi", kMac, "-target", "-login", kSecure, "-oneWayCHAP"}, "refused_login_option_for_address.txt"},
  };
  const std::string before = State();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    const std::string mismatch = qvue2e::GoldenMismatch(c.golden, run.output);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
  }
  EXPECT_TRUE(State() == before) << "a refused command changed the host";
}

}  // namespace refused_words
