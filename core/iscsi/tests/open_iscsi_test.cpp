// The open-iscsi side of the iSCSI layer with stand-in tools: the initiator name (28, 29), the
// negotiation defaults (19), LUN block sizes (14), session details (17) and the boot session (22).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>

#include "core/iscsi/tests/adapter_test_support.h"
#include "core/api/tests/core_test_support.h"
#include "core/iscsi/tests/fake_provider.h"
#include "core/iscsi/tests/fake_tools.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::FakeProvider;
using adaptertest::FakeTools;
using adaptertest::Raised;
using adaptertest::ScopedEnv;
using coretest::ReadFile;
using coretest::WriteFile;
using Argv = std::vector<std::string>;

// kArray1 is a prefix of kArray10, so code that compared target names by prefix or substring would
// mix the two up. Several tests below depend on that.
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";

// An offload port as discovery would leave it, with only a PnP id and a MAC address. The address
// in lower case forms the iface name vyx2i.02:a7:c3:5a:31:11_0 in the expected commands, so
// changing it here breaks the recorded answers.
class Port : public ZWOISAdapter {
 public:
  Port() : ZWOISAdapter(L"zwois") {
    m_pnpId = L"UENJXzA1";
    m_macAddress = "02:A7:C3:5A:31:11";
  }
};

// The members are built in the order they are declared, and that order matters: the root and the
// tools folder lie in the base class's work_, and the environment, tools and provider have to be
// in place before port_ is used. They go in reverse order, which restores the environment last.
class OpenIscsiTest : public adaptertest::AdapterTest {
 protected:
  fs::path root_ = work_.path() / "root";
  ScopedEnv sysroot_{"QVU_SYSROOT", root_.string()};
  FakeTools tools_{work_.path() / "tools"};
  // The provider knows no function, so a request about one succeeds only when a test puts a
  // document into answers; otherwise it fails.
  FakeProvider provider_{{}};
  Port port_;
};

TEST_F(OpenIscsiTest, InitiatorNameReadByItsKey) {
  const fs::path file = root_ / "etc/iscsi/initiatorname.iscsi";
  const struct {
    const char* content;
    int result;
    const char* name;
  } cases[] = {
      {"InitiatorName=iqn.1994-05.com.example:h1\nInitiatorAlias=host one\n", 0, "iqn.1994-05.com.example:h1"},
      {"## generated\nInitiatorName=iqn.1994-05.com.example:h1\n#InitiatorName=iqn.old:x\n", 0,
       "iqn.1994-05.com.example:h1"},
      {"InitiatorName = iqn.a:b=c\n", 0, "iqn.a:b=c"},
      {"\n\n", 0x9004, "kept"},
      {"# only a comment\n", 0x9004, "kept"},
  };
  // Blanks around the equals sign are dropped and only the first one splits the line, so iqn.a:b=c
  // keeps its second. A line that starts with # gives no name, wherever it stands in the file.
  for (const auto& c : cases) {
    WriteFile(file, c.content, 0444);  // opened for reading only
    _iScsiInitiatorLogin_ login;
    // Values set beforehand show what the call leaves alone: the name survives when none is found,
    // and the secret is not touched in either case.
    login.InitiatoriScsiName = "kept", login.Login.TargetSecret = "untouched";
    EXPECT_EQ(iSCSIAdapter::DoAdapterIndependentOperation(28, nullptr, &login), c.result) << c.content;
    EXPECT_EQ(login.InitiatoriScsiName, c.name);
    EXPECT_EQ(login.Login.TargetSecret, "untouched");
  }
  fs::remove(file);
  _iScsiInitiatorLogin_ login;
  // A missing file raises 0x9004, while a file that holds no name returned the same number above.
  // A caller has to handle both ways.
  EXPECT_EQ(Raised([&] { iSCSIAdapter::DoAdapterIndependentOperation(28, nullptr, &login); }).first, 0x9004u);
}

TEST_F(OpenIscsiTest, InitiatorNameReplacedWhole) {
  const fs::path file = root_ / "etc/iscsi/initiatorname.iscsi";
  // The comment line and the mode are the two things to watch: the first disappears with the old
  // content, the second must survive.
  WriteFile(file, "## comment\nInitiatorName=iqn.old:x\n", 0600);
  _iScsiInitiatorLogin_ login;
  login.InitiatoriScsiName = kArray10;
  // Only the name is written; the file compared below has no alias line.
  login.InitiatorAlias = "ignored";
  ASSERT_EQ(iSCSIAdapter::DoAdapterIndependentOperation(29, &login, nullptr), 0);
  EXPECT_EQ(ReadFile(file), "InitiatorName=" + kArray10 + "\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the file keeps its mode
  // The name's file is the only entry in its folder, so the write left no helper file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  _iScsiInitiatorLogin_ back;
  EXPECT_EQ(iSCSIAdapter::DoAdapterIndependentOperation(28, nullptr, &back), 0);
  EXPECT_EQ(back.InitiatoriScsiName, kArray10);

  for (const std::string& bad : std::vector<std::string>{"", "iqn.2001-05.x:a\nInitiatorName=iqn.evil:y", "host1", "iqn.2001-05.x:a b",
                                "iqn.2001-05.x:" + std::string(210, 'a'), "../x"}) {
    // Each name breaks one rule: empty, a line break that would add a second InitiatorName line,
    // no iqn form, a blank, too long, or a path. The long one has 14 + 210 = 224 characters, one
    // more than the 223 bytes that an iSCSI name may have.
    login.InitiatoriScsiName = bad;
    EXPECT_EQ(Raised([&] { iSCSIAdapter::DoAdapterIndependentOperation(29, &login, nullptr); }).first, 0x900Au) << bad;
  }
  // The refusals come before any write, so the name stored earlier is still there whole.
  EXPECT_EQ(ReadFile(file), "InitiatorName=" + kArray10 + "\n");
  fs::remove_all(file.parent_path());  // no directory to write into
  // The name is valid this time, so the error has to come from the write: 0x9005, not the 0x900A
  // of a refused name.
  login.InitiatoriScsiName = kArray1;
  EXPECT_EQ(Raised([&] { iSCSIAdapter::DoAdapterIndependentOperation(29, &login, nullptr); }).first, 0x9005u);
}

// An administrator's link to a shared file stays a link; the file behind it is replaced.
TEST_F(OpenIscsiTest, InitiatorNameWrittenThroughALink) {
  const fs::path shared = root_ / "srv/iscsi/initiatorname";
  WriteFile(shared, "InitiatorName=iqn.old:x\n", 0640);
  fs::create_directories(root_ / "etc/iscsi");
  // The link's target is absolute, and the code has to look it up below QVU_SYSROOT. Followed as
  // the system would, it would lead to the machine's own /srv.
  fs::create_symlink("/srv/iscsi/initiatorname", root_ / "etc/iscsi/initiatorname.iscsi");
  _iScsiInitiatorLogin_ login;
  login.InitiatoriScsiName = kArray10;
  ASSERT_EQ(iSCSIAdapter::DoAdapterIndependentOperation(29, &login, nullptr), 0);
  // Replacing the file by a rename onto the link's own path would turn the link into a plain file
  // and leave the shared file with the old name.
  EXPECT_TRUE(fs::is_symlink(root_ / "etc/iscsi/initiatorname.iscsi"));
  EXPECT_EQ(ReadFile(shared), "InitiatorName=" + kArray10 + "\n");
  struct stat st {};
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  // The mode comes from the file behind the link, not from the link.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Writers at the same time each succeed, and a reader meanwhile always finds a whole name.
TEST_F(OpenIscsiTest, ParallelInitiatorNameWritesAllSucceed) {
  const fs::path file = root_ / "etc/iscsi/initiatorname.iscsi";
  // A name exists before the reader starts, so a read that finds none can only have met a
  // half-done write.
  WriteFile(file, "InitiatorName=" + kArray1 + "\n");
  constexpr int kWriters = 8, kWrites = 30;
  // running counts the writers that are still busy and is what ends the reader. The threads only
  // count failures in atomics; the expectations are checked after the joins.
  std::atomic<int> failed{0}, running{kWriters};
  std::atomic<int> emptyReads{0}, reads{0};
  std::thread reader([&] {
    while (running.load() > 0) {
      _iScsiInitiatorLogin_ back;
      int result = -1;
      // A read counts as bad when it raises, when it returns a code other than 0, or when it gives
      // an empty name.
      if (Raised([&] { result = iSCSIAdapter::DoAdapterIndependentOperation(28, nullptr, &back); }).first != 0 ||
          result != 0 || back.InitiatoriScsiName.empty())
        ++emptyReads;
      ++reads;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The writer's number is captured by value because the loop changes w while the threads start.
    // The rest is captured by reference, which holds because the threads are joined before those
    // variables go.
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        _iScsiInitiatorLogin_ login;
        // Each writer has its own name, ending in .0 to .7, and writes it 30 times, which makes 8
        // * 30 = 240 writes in competition.
        login.InitiatoriScsiName = kArray1 + "." + std::to_string(w);
        if (Raised([&] { iSCSIAdapter::DoAdapterIndependentOperation(29, &login, nullptr); }).first != 0) ++failed;
      }
      // Reached once for each writer whatever its writes did, since Raised catches the core's
      // exceptions; a writer that skipped it would keep the reader running for good.
      --running;
    });
  }
  for (auto& t : writers) t.join();
  // The reader can be joined only after the writers, because it loops until running is 0.
  reader.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(emptyReads.load(), 0) << "of " << reads.load() << " reads";
  // After 240 writes the folder again holds one entry, so parallel writers leave no helper files
  // behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  // Which writer comes last is open, so only the common start of the names is checked; rfind with
  // position 0 tests for a prefix.
  EXPECT_EQ(ReadFile(file).rfind("InitiatorName=" + kArray1 + ".", 0), 0u);
}

TEST_F(OpenIscsiTest, DefaultParametersTakeTheFirstConnectionsKeys) {
  // The answer of operation 19 has two sources: InitialR2T from the provider's request 177, and
  // the digests and segment length from iscsid.conf.
  provider_.answers[L"177"] = L"<GetiSCSINegotiationSettings_OUTPUT><NegotiationSettings_OUTPUT><InitialR2T>0"
                              L"</InitialR2T></NegotiationSettings_OUTPUT></GetiSCSINegotiationSettings_OUTPUT>";
  // The commented line, the node.session key and the discovery key end in the same words as the
  // wanted keys but have other values. Matching by the last part of a key would pick up CRC32C or
  // 32768.
  WriteFile(root_ / "etc/iscsi/iscsid.conf",
            "node.conn[0].iscsi.HeaderDigest = None\n"
            "# node.conn[0].iscsi.DataDigest = CRC32C\n"
            "node.conn[0].iscsi.DataDigest = CRC32C,None\n"
            "node.conn[0].iscsi.MaxRecvDataSegmentLength = 262144\n"
            "node.session.iscsi.HeaderDigest = CRC32C\n"
            "discovery.sendtargets.iscsi.MaxRecvDataSegmentLength = 32768\n");
  _IscsiDefaultDriverParameters_ d;
  EXPECT_EQ(port_.DoOperation(19, nullptr, &d), 0);
  // The four values are joined into one text, so a mismatch shows them all at once.
  EXPECT_EQ(d.InitialR2T + "|" + d.HeaderDigest + "|" + d.DataDigest + "|" + d.MaxReceiveDataSegmentLength,
            "0|None|CRC32C,None|262144");
  // A number in failing takes precedence over its document in answers, so the document set above
  // need not be removed. The operation still returns 0.
  provider_.failing = {L"177"};
  _IscsiDefaultDriverParameters_ failed;
  EXPECT_EQ(port_.DoOperation(19, nullptr, &failed), 0);
  EXPECT_EQ(failed.HeaderDigest, "");  // the file is not read without the provider's part
}

TEST_F(OpenIscsiTest, LunBlockSizesOnlyForDiskNodes) {
  // LUNs 0 and 3 name plain disk nodes. LUN 1 carries a shell command after the node's name and
  // LUN 2 a path outside /dev, so no tool may be started for either.
  provider_.answers[L"61"] =
      L"<GetiSCSITargetPortalAndLuns_OUTPUT>"
      L"<IScsiLuns><L><SCSIUnitNumber>0</SCSIUnitNumber><DeviceName>/dev/sdb</DeviceName></L></IScsiLuns>"
      L"<IScsiLuns><L><SCSIUnitNumber>1</SCSIUnitNumber><DeviceName>/dev/sdc;touch x</DeviceName></L></IScsiLuns>"
      L"<IScsiLuns><L><SCSIUnitNumber>2</SCSIUnitNumber><DeviceName>../etc/passwd</DeviceName></L></IScsiLuns>"
      L"<IScsiLuns><L><SCSIUnitNumber>3</SCSIUnitNumber><DeviceName>/dev/sdd</DeviceName></L></IScsiLuns>"
      L"</GetiSCSITargetPortalAndLuns_OUTPUT>";
  // Only /dev/sdb has an answer, so the call for /dev/sdd ends with status 21.
  tools_.Answer("sg_readcap /dev/sdb",
                "Read Capacity results:\n   Last LBA=2097151 (0x1fffff), Number of logical blocks=2097152\n"
                "   Logical block length=512 bytes\n");
  std::list<IscsiTargetLunDTO> luns;
  // Operation 14 takes the name through a pointer that is not const, hence a local string and
  // data() instead of the constant.
  std::string target = kArray10;
  // A target the port has no record of is refused before the provider is asked.
  EXPECT_EQ(Raised([&] { port_.DoOperation(14, target.data(), &luns); }).first, 0x9013u);
  EXPECT_EQ(provider_.Count(L"61"), 0u);
  // The fake script searches its answers folder at each call, so an answer added halfway through a
  // test counts from here on. This one gives the port a record of the target.
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I vyx2i.02:a7:c3:5a:31:11_0", "node.name = " + kArray10 + "\n");
  EXPECT_EQ(port_.DoOperation(14, target.data(), &luns), 0);
  // LUNs with a refused device name stay in the list; only their block size is not looked up.
  ASSERT_EQ(luns.size(), 4u);
  // The value is the text after the equals sign in the tool's line "Logical block length=512
  // bytes", unit included.
  EXPECT_EQ(luns.front().BlockSize, "512 bytes");
  EXPECT_EQ(luns.back().BlockSize, "");  // its tool run failed
  std::vector<Argv> probes;
  for (const Argv& call : tools_.Calls())
    if (call.front() == "sg_readcap") probes.push_back(call);
  // Comparing the whole list shows both that the two good nodes were asked in order and that
  // nothing was started for the other two.
  EXPECT_EQ(probes, (std::vector<Argv>{{"sg_readcap", "/dev/sdb"}, {"sg_readcap", "/dev/sdd"}}));
  // The refused device name is written to the log, which leaves a trace of why LUN 1 has no block
  // size.
  EXPECT_NE(Log().find("/dev/sdc;touch x"), std::string::npos);

  // A name that breaks the form of a target name gets 0x9015, where a well-formed but unknown one
  // got 0x9013. The provider's count stays at 1, from the successful call above.
  std::string bad = "../x";
  std::list<IscsiTargetLunDTO> none;
  EXPECT_EQ(Raised([&] { port_.DoOperation(14, bad.data(), &none); }).first, 0x9015u);
  EXPECT_EQ(provider_.Count(L"61"), 1u);
}

// Without sg_readcap a disk's block size is unknown and told so, naming it; the listing stands
// with what the provider read.
TEST_F(OpenIscsiTest, LunListWithoutSgReadcapTellsTheBlockSizeUnknown) {
  // The provider marks the missing program for LUN 0 only. LUN 1 has no such mark, so its unknown
  // block size has to come from the port's own attempt to start the tool.
  provider_.answers[L"61"] =
      L"<GetiSCSITargetPortalAndLuns_OUTPUT>"
      L"<IScsiLuns><L><SCSIUnitNumber>0</SCSIUnitNumber><VendorID>EXAMPLE</VendorID><DeviceName>/dev/sdb</DeviceName>"
      L"<MissingProgram>sg_readcap</MissingProgram></L></IScsiLuns>"
      L"<IScsiLuns><L><SCSIUnitNumber>1</SCSIUnitNumber><DeviceName>/dev/sdc</DeviceName></L></IScsiLuns>"
      L"</GetiSCSITargetPortalAndLuns_OUTPUT>";
  // The target needs a record on the port first, or the operation would end with 0x9013 before it
  // reached the LUNs.
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I vyx2i.02:a7:c3:5a:31:11_0", "node.name = " + kArray10 + "\n");
  tools_.Remove("sg_readcap");
  std::list<IscsiTargetLunDTO> luns;
  std::string target = kArray10;
  // A missing tool is not a failure of the listing: the result is still 0, and the reason stands
  // in the fields.
  ASSERT_EQ(port_.DoOperation(14, target.data(), &luns), 0);
  ASSERT_EQ(luns.size(), 2u);
  const std::string unknown = "Unknown (sg_readcap is missing on the host)";
  EXPECT_EQ(luns.front().Manufacture, "EXAMPLE");
  EXPECT_EQ(luns.front().Capacity, unknown);
  EXPECT_EQ(luns.front().BlockSize, unknown);
  EXPECT_EQ(luns.back().LunName, "LUN 1");
  EXPECT_EQ(luns.back().BlockSize, unknown);
}

TEST_F(OpenIscsiTest, SessionDetailsOfTheNamedTargetOnly) {
  // Request 56 lists the port's sessions by position: position 0 is session 3, and position 1 has
  // the number 4;x, which must not reach a command.
  provider_.answers[L"56"] =
      L"<HxapiGetISCSISessionStatistics_OUTPUT><SessionStatistics><S><SessionId>3</SessionId></S></SessionStatistics>"
      L"<SessionStatistics><S><SessionId>4;x</SessionId></S></SessionStatistics></HxapiGetISCSISessionStatistics_OUTPUT>";
  provider_.answers[L"177"] = L"<GetiSCSINegotiationSettings_OUTPUT><N><ErrorRecoveryLevel>0</ErrorRecoveryLevel>"
                              L"</N></GetiSCSINegotiationSettings_OUTPUT>";
  // The tree shows array1 first, in state FAILED, so taking the first state found would report the
  // wrong target's session. The argument is -P3 in one word, and the fake answers only that exact
  // spelling.
  tools_.Answer("iscsiadm -m session -r 3 -P3",
                "iSCSI Transport Class version 2.0-870\n"
                "Target: " + kArray1 + " (non-flash)\n"
                "\t\tiSCSI Session State: FAILED\n"
                "Target: " + kArray10 + " (non-flash)\n"
                "\tCurrent Portal: 192.168.50.10:3260,1\n"
                "\t\tIface Initiatorname: iqn.1994-05.com.example:h1\n"
                "\t\tIface IPaddress: 192.168.50.41\n"
                "\t\tiSCSI Connection State: LOGGED IN\n"
                "\t\tiSCSI Session State: LOGGED_IN\n"
                "\t\tHeaderDigest: None\n");
  // The same session without -P3 gives the record form, with dotted keys, from which the portal,
  // the authentication method and the negotiated values are taken.
  tools_.Answer("iscsiadm -m session -r 3",
                "node.discovery_address = 192.168.50.10\nnode.discovery_port = 3260\n"
                "node.session.auth.authmethod = CHAP\nnode.session.iscsi.ImmediateData = Yes\n"
                "node.session.iscsi.DefaultTime2Wait = 2\n");
  IscsiTargetSessionInfoDTO s;
  // SessionID goes in as a position in the port's list, not as a session number. Position 0 leads
  // to session 3, which comes back as ISID.
  s.TargetName = kArray10, s.SessionID = "0";
  // One object serves as input and output, so the operation must not lose the name and position it
  // was given while it fills in the result.
  EXPECT_EQ(port_.DoOperation(17, &s, &s), 0);
  EXPECT_EQ(s.ISID, "3");
  // Values from the tree keep the blank that follows the colon, while those from the record form
  // below have none. Callers see both styles.
  EXPECT_EQ(s.SessionStatus, " LOGGED_IN");
  EXPECT_EQ(s.ConnectionStatus, " LOGGED IN");
  EXPECT_EQ(s.SourceIP, " 192.168.50.41");
  EXPECT_EQ(s.SourcePort, "NOT AVAILABLE");
  EXPECT_EQ(s.DestinationIP + "|" + s.DestinationPort + "|" + s.AuthMethod + "|" + s.ImmediateData + "|" +
                s.DefaultTimeToWait,
            "192.168.50.10|3260|CHAP|Yes|2");
  // Comes from the provider's request 177, not from either iscsiadm listing.
  EXPECT_EQ(s.ErrorRecoveryLevel, "0");
  EXPECT_EQ(s.iSCSIBoot, "No");
  EXPECT_EQ(s.SessionTargetAlias, "NOT AVAILABLE");
  // The listing gives no source port: the field says so instead of staying empty.
  EXPECT_EQ(s.SourcePort, "NOT AVAILABLE");

  // The session at a position belongs to one target: under any other name, even one that only
  // prefixes its target's, it is refused rather than shown.
  for (const std::string& other : {std::string("iqn.2001-05.com.example:storage.array"), kArray1 + "0x"}) {
    // The second name is array10x, the target's own name with a letter added, so a comparison that
    // stops at the end of the shorter name would let it through.
    IscsiTargetSessionInfoDTO s2;
    s2.TargetName = other, s2.SessionID = "0";
    EXPECT_EQ(Raised([&] { port_.DoOperation(17, &s2, &s2); }).first, 0x9014u) << other;
  }

  // The provider's session number is checked before it reaches -r; a session it cannot name
  // cannot be shown as the target's. Ids that are no position are refused, and no session
  // number that open-iscsi is asked about is anything but a number (a refusal walks the port's
  // positions to name the target's).
  IscsiTargetSessionInfoDTO peer;
  // Position 1 is the session that the provider numbered 4;x.
  peer.TargetName = kArray10, peer.SessionID = "1";
  EXPECT_EQ(Raised([&] { port_.DoOperation(17, &peer, &peer); }).first, 0x9014u);
  for (const char* id : {"abc", "", "-1", "1 "}) {
    IscsiTargetSessionInfoDTO refused;
    refused.TargetName = kArray10, refused.SessionID = id;
    EXPECT_EQ(Raised([&] { port_.DoOperation(17, &refused, &refused); }).first, 0x9014u) << id;
  }
  // Goes through the calls of the whole test, the refused requests included. The inner bound i + 1
  // keeps the look at the following word inside the vector.
  for (const Argv& call : tools_.Calls()) {
    for (size_t i = 0; i + 1 < call.size(); ++i) {
      if (call[i] == "-r") {
        EXPECT_TRUE(openiscsi::IsDecimal(call[i + 1])) << call[i + 1];
      }
    }
  }
}

TEST_F(OpenIscsiTest, BootSessionOfThePort) {
  // Gives the port a network device: eth4 has the port's MAC address, which is how the port learns
  // its device name.
  WriteFile(root_ / "sys/devices/pci0000:00/0000:05:00.2/net/eth4/netdev", "eth4\n");
  WriteFile(root_ / "sys/devices/pci0000:00/0000:05:00.2/net/eth4/hwaddress", "02:a7:c3:5a:31:11\n");
  IscsiBootSessionInfo info;
  // Without a boot host the operation returns 0x8000 and does not raise. It has to find that out
  // from sysfs alone, since no tool may have been started.
  EXPECT_EQ(port_.DoOperation(22, nullptr, &info), 0x8000);  // no platform boot host
  EXPECT_TRUE(tools_.Calls().empty());

  // A host below devices/platform whose netdev is eth4 makes this port the one that the system
  // booted through.
  WriteFile(root_ / "sys/devices/platform/host7/iscsi_host/host7/netdev", "eth4\n");
  // Each session is then looked at on its own. Session 1 runs on eth9 and session 2 on eth4, so
  // only session 2 belongs to the port.
  tools_.Answer("iscsiadm -m session",
                "tcp: [1] 192.168.50.10:3260,1 " + kArray1 + " (non-flash)\n"
                "tcp: [2] 192.168.50.11:3260,1 " + kArray10 + " (non-flash)\n");
  tools_.Answer("iscsiadm -m session -r 1 -P 3",
                "Target: " + kArray1 + " (non-flash)\n\t\tIface Netdev: eth9\n\t\tImmediateData: Yes\n");
  tools_.Answer("iscsiadm -m session -r 2 -P 3",
                "Target: " + kArray10 + " (non-flash)\n\t\tIface Netdev: eth4\n\t\tInitialR2T: No\n");
  // Both targets are attached to the same host, array10 with LUN 0 and array1 with LUNs 0 and 5,
  // and array10 comes first here although its session is the second.
  tools_.Answer("iscsiadm -m host -P 4",
                "Host Number: 7\n\tTarget: " + kArray10 + " (non-flash)\n\t\tLun: 0\n"
                "\t\t\tAttached scsi disk sdb\t\tState: running\n"
                "\tTarget: " + kArray1 + " (non-flash)\n\t\tLun: 0\n\t\t\tAttached scsi disk sdc\t\tState: running\n"
                "\t\tLun: 5\n\t\t\tAttached scsi disk sdd\t\tState: running\n");
  EXPECT_EQ(port_.DoOperation(22, nullptr, &info), 0);
  // The text after "Target:" is kept as it stands, with its leading blank and the (non-flash)
  // ending.
  EXPECT_EQ(info.TargetName, " " + kArray10 + " (non-flash)");
  EXPECT_EQ(info.ImmediateData, " Yes");  // the earlier session's value stays
  EXPECT_EQ(info.InitialR2T, " No");
  // The list follows the order of the sessions, not that of the host tree: 0 and 5 of array1
  // first, then 0 of array10.
  EXPECT_EQ(info.LunList, (std::list<std::string>{"Lun 0", "Lun 5", "Lun 0"}));
}


// ---- portals, targets, login, logout, removal -------------------------------------------------

const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";
// Has to be spelled as the port joins address and port for -p, because the fake tools compare
// whole command lines.
const std::string kPortal = "192.168.50.10:3260";
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";

// Keeps the calls that have the word as a whole argument, in the order they were made. Searching
// for "new" therefore finds "--op new" but not "--op=new".
std::vector<Argv> Only(const std::vector<Argv>& calls, const std::string& word) {
  std::vector<Argv> kept;
  for (const Argv& c : calls)
    if (std::find(c.begin(), c.end(), word) != c.end()) kept.push_back(c);
  return kept;
}

TEST_F(OpenIscsiTest, AddPortalCreatesTheIfaceStoresChapAndDiscovers) {
  // Run through a shell, this secret would create a file X, and its blanks and quotes would split
  // it. It is also 16 bytes long, while 17 bytes are refused in the next test.
  const std::string secret = "a b'\";$(touch X)";
  // The list names only the default iface, so the port has to create its own before it can
  // discover through it.
  tools_.Answer("iscsiadm -m iface", "default tcp,<empty>,<empty>,<empty>,<empty>\n");
  // Discovery returns two names. The second has a path in it, so the calls below contain a node
  // update for array10 only.
  tools_.Answer("iscsiadm -m discoverydb -D -t st -I " + kIface + " -p " + kPortal + " -o new",
                kPortal + ",1 " + kArray10 + "\n" + kPortal + ",1 iqn.2001-05.x/../../x\n");
  tools_.Answer("iscsiadm -m discoverydb -t st -p " + kPortal + " -o new", "New discovery record added.\n");
  tools_.Answer("iscsiadm -m discoverydb -t st -p " + kPortal +
                    " -o update -n discovery.sendtargets.auth.authmethod -v CHAP -n discovery.sendtargets.auth.username -v "
                    "user -n discovery.sendtargets.auth.password -v " + secret,
                "");
  _IscsiTargetPortalLogin_ in;
  in.IPAddress = "192.168.50.10", in.PortNumber = "3260";
  in.Login.AuthMethod = "One-way CHAP", in.Login.TargetCHAPName = "user", in.Login.TargetSecret = secret;
  // "No" asks for no header digest and has to arrive in the node record as None, the word that
  // open-iscsi uses.
  in.Login.HeaderDigest = "No";
  EXPECT_EQ(port_.DoOperation(4, &in, nullptr), 0);
  // The order matters: the iface exists before anything uses it, show tells whether a discovery
  // record is already there, the CHAP values are stored before -D logs in with them, and node
  // records are changed only once discovery has made them. Calls without a recorded answer, the
  // iface's --op=new among them, end with status 21, and the add still returns 0.
  EXPECT_EQ(tools_.Calls(),
            (std::vector<Argv>{
                {"iscsiadm", "-m", "iface"},
                {"iscsiadm", "-m", "iface", "-I", kIface, "--op=new"},
                {"iscsiadm", "-m", "iface", "-I", kIface, "--op=update", "-n", "iface.hwaddress", "-v",
                 "02:a7:c3:5a:31:11", "-n", "iface.ipaddress", "-v", "0.0.0.0", "-n", "iface.transport_name", "-v",
                 "vyx2i"},
                {"iscsiadm", "-m", "node", "-I", kIface},
                {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "show"},
                {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "new"},
                {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "update", "-n",
                 "discovery.sendtargets.auth.authmethod", "-v", "CHAP", "-n", "discovery.sendtargets.auth.username",
                 "-v", "user", "-n", "discovery.sendtargets.auth.password", "-v", secret},
                {"iscsiadm", "-m", "discoverydb", "-D", "-t", "st", "-I", kIface, "-p", kPortal, "-o", "new"},
                {"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "--op=update", "-n",
                 "node.conn[0].iscsi.HeaderDigest", "-v", "None"},
            }));
  // X would appear in the folder where a shell had worked, so both likely places are checked.
  EXPECT_FALSE(fs::exists(work_.path() / "X"));
  EXPECT_FALSE(fs::exists(work_.path() / "tools/X"));
  // The secret is passed on the command line, but the log must not repeat it.
  EXPECT_EQ(Log().find("touch X"), std::string::npos);
  EXPECT_NE(Log().find("iqn.2001-05.x/../../x"), std::string::npos);  // the peer's name was skipped
}

TEST_F(OpenIscsiTest, AddPortalUndoesAFailedDiscoveryAndRefusesBadValues) {
  // The port's iface is listed already, so the calls go straight to the discovery record.
  tools_.Answer("iscsiadm -m iface", "default tcp\n" + kIface + " vyx2i,02:a7:c3:5a:31:11\n");
  tools_.Answer("iscsiadm -m discoverydb -t st -p " + kPortal + " -o delete", "");
  // The record can be made, but the -D call has no answer and ends with status 21, which is the
  // failed discovery that this test needs.
  tools_.Answer("iscsiadm -m discoverydb -t st -p " + kPortal + " -o new", "New discovery record added.\n");
  _IscsiTargetPortalLogin_ in;
  in.IPAddress = "192.168.50.10", in.PortNumber = "3260", in.Login.AuthMethod = "None";
  // The undo takes back the discovery record the add made, once nothing was found through it;
  // the port's node records are not asked for.
  EXPECT_EQ(Raised([&] { port_.DoOperation(4, &in, nullptr); }).first, 0x9007u);
  // The discovery listing also ends with 21, iscsiadm's status for no records, which lets the undo
  // treat the new record as unused and delete it.
  EXPECT_EQ(tools_.Calls(),
            (std::vector<Argv>{{"iscsiadm", "-m", "iface"},
                               {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "show"},
                               {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "new"},
                               {"iscsiadm", "-m", "discoverydb", "-D", "-t", "st", "-I", kIface, "-p", kPortal, "-o", "new"},
                               {"iscsiadm", "-m", "discovery", "-P", "1"},
                               {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "delete"}}));
  // Remembered so that the check after the refusals can show that none of them started a tool.
  const size_t before = tools_.Calls().size();
  const struct {
    const char* address;
    const char* port;
    const char* method;
    const char* secret;
  } bad[] = {{"", "3260", "None", ""},          {"192.168.50.10", "", "None", ""},
             {"192.168.50.10", "0", "None", ""}, {"192.168.50.10", "65536", "None", ""},
             {"a;b", "3260", "None", ""},        {"192.168.50.10", "3260", "CHAP", ""},
             {"192.168.50.10", "3260", "One-way CHAP", "short"},
             {"192.168.50.10", "3260", "One-way CHAP", "seventeen-bytes-x"},
             {"192.168.50.10", "3260", "Mutual CHAP", "twelve-bytes"}};
  // 0 and 65536 lie just outside the range of ports, and the One-way secrets have 5 and 17 bytes.
  // Mutual CHAP gets only the target's name and secret, with nothing for the initiator's side.
  for (const auto& c : bad) {
    _IscsiTargetPortalLogin_ refused;
    refused.IPAddress = c.address, refused.PortNumber = c.port, refused.Login.AuthMethod = c.method;
    refused.Login.TargetCHAPName = "u", refused.Login.TargetSecret = c.secret;
    EXPECT_EQ(Raised([&] { port_.DoOperation(4, &refused, nullptr); }).first, 0x900Bu) << c.address << c.port;
  }
  _IscsiTargetPortalDTO_ portal{"192.168.50.10", "x"};
  EXPECT_EQ(Raised([&] { port_.DoOperation(5, &portal, nullptr); }).first, 0x900Cu);
  // Has to stand before the removal below, which does run tools.
  EXPECT_EQ(tools_.Calls().size(), before);
  // This port is well formed, so the removal gets past the value check and fails with 0x9008
  // because the host has no such portal.
  portal.PortNumber = "3261";
  EXPECT_EQ(Raised([&] { port_.DoOperation(5, &portal, nullptr); }).first, 0x9008u);
}

// The discovery record and what other ports found through it are shared: a port removes only
// its own node records of the portal, none that a session runs through (open-iscsi would log the
// session out), and the discovery record only once nothing found through it is left. A failed
// add keeps a discovery record that was there before it.
TEST_F(OpenIscsiTest, PortalRemovalAndUndoTouchOnlyWhatThePortHolds) {
  // The iface of the neighbouring port, which differs only in the last part of its MAC address.
  const std::string other = "vyx2i.02:a7:c3:5a:31:15_0";
  const auto session = [&](const std::string& iface) {
    return "Target: " + kArray1 + " (non-flash)\n\tCurrent Portal: " + kPortal + ",1\n\tPersistent Portal: " +
           kPortal + ",1\n\t\t**********\n\t\tInterface:\n\t\t**********\n\t\tIface Name: " + iface + "\n";
  };
  // The discovery tree: what the portal's record found (on which ifaces), and the static records.
  const auto tree = [&](const std::vector<std::string>& foundOn, const std::string& staticAt) {
    // Starts with the portal's discovery record; an empty foundOn leaves the record without any
    // target below it.
    std::string t = "SENDTARGETS:\nDiscoveryAddress: 192.168.50.10,3260\n";
    // The same target is listed once for each iface that found it, as for two ports that
    // discovered the same portal.
    for (const std::string& iface : foundOn)
      t += "Target: " + kArray1 + "\n\tPortal: " + kPortal + ",1\n\t\tIface Name: " + iface + "\n";
    t += "iSNS:\nNo targets found.\nSTATIC:\n";
    t += staticAt.empty() ? "No targets found.\n"
                          : "Target: " + kSecure + "\n\tPortal: " + staticAt + ",1\n\t\tIface Name: " + kIface + "\n";
    return t + "FIRMWARE:\nNo targets found.\n";
  };
  // The portal occurs only in a static record here. A search for the address anywhere in the tree
  // would take that for a discovery record and go on to delete.
  const std::string withoutRecord = "SENDTARGETS:\nNo targets found.\niSNS:\nNo targets found.\nSTATIC:\nTarget: " +
                                    kSecure + "\n\tPortal: " + kPortal + ",1\n\t\tIface Name: " + kIface +
                                    "\nFIRMWARE:\nNo targets found.\n";
  // The delete names target, portal and iface together; without -I it would take the other ports'
  // records of that target as well.
  const Argv nodeDelete{"iscsiadm", "-m", "node", "-T", kArray1, "-p", kPortal, "-I", kIface, "-o", "delete"};
  // The discovery record has no iface, so this delete affects the whole host and must come only
  // when nothing found through the record is left.
  const Argv recordDelete{"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", kPortal, "-o", "delete"};
  // raised is 0 where the removal succeeds, and deletes lists the delete commands expected, in
  // order.
  const struct {
    const char* name;
    std::string sessions, tree;
    unsigned long raised;
    std::vector<Argv> deletes;
  } cases[] = {
      {"no discovery record, a static record at that address", "", withoutRecord, 0x9008, {}},
      {"a record that only another port found", session(other), tree({other}, ""), 0x9008, {}},
      {"a session through the port's record", session(kIface), tree({kIface}, ""), 0x9008, {}},
      {"the port's record goes, another port's keeps the discovery record", session(other),
       tree({kIface, other}, ""), 0, {nodeDelete}},
      {"a static record at the portal stays, the unused discovery record goes", "", tree({}, kPortal), 0,
       {recordDelete}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets tools with an empty log and no answers. They take over QVU_SIM_BIN from the
    // fixture's, and the destructor gives it back at the end of the pass.
    FakeTools tools(work_.path() / ("remove" + std::to_string(n++)));
    tools.Answer("iscsiadm -m node -T " + kArray1 + " -p " + kPortal + " -I " + kIface + " -o delete", "");
    // Without an answer the listing ends with status 21, which means no sessions. Other failures
    // would count as a session and block the removal.
    if (!c.sessions.empty()) tools.Answer("iscsiadm -m session -P 1", c.sessions);
    // The tree is fixed and does not change after a delete. In the fourth case it is the other
    // port's entry that keeps the discovery record.
    tools.Answer("iscsiadm -m discovery -P 1", c.tree);
    _IscsiTargetPortalDTO_ portal{"192.168.50.10", "3260"};
    unsigned long raised = 0;
    // Raised hides the returned value, so the successful cases call the operation directly to
    // check for 0.
    if (c.raised) raised = Raised([&] { port_.DoOperation(5, &portal, nullptr); }).first;
    else EXPECT_EQ(port_.DoOperation(5, &portal, nullptr), 0);
    EXPECT_EQ(raised, c.raised);
    // An exact comparison, so a delete too many fails the case as surely as a missing one.
    EXPECT_EQ(Only(tools.Calls(), "delete"), c.deletes);
  }
  // An add whose discovery fails over a discovery record that was there keeps it as it was.
  FakeTools tools(work_.path() / "add");
  tools.Answer("iscsiadm -m iface", kIface + " vyx2i,02:a7:c3:5a:31:11\n");
  // show succeeds here, which tells the add that the record is not its own. It must then neither
  // make it nor take it back.
  tools.Answer("iscsiadm -m discoverydb -t st -p " + kPortal + " -o show", "discovery.startup = manual\n");
  _IscsiTargetPortalLogin_ in;
  in.IPAddress = "192.168.50.10", in.PortNumber = "3260", in.Login.AuthMethod = "None";
  // The -D call has no answer in this folder, so discovery fails as in the test before.
  EXPECT_EQ(Raised([&] { port_.DoOperation(4, &in, nullptr); }).first, 0x9007u);
  EXPECT_EQ(Only(tools.Calls(), "delete"), std::vector<Argv>{});
  EXPECT_EQ(Only(tools.Calls(), "--op=new"), std::vector<Argv>{});
}

TEST_F(OpenIscsiTest, PortalListMatchesWholeAddressesOfThePortsDiscovery) {
  // 10.1.1.50 found the port's record; 10.1.1.5 only a record at 10.1.1.50; 10.1.1.6 another port's;
  // 10.1.1.7 found nothing, but the port holds a static record at that portal.
  tools_.Answer("iscsiadm -m discovery -P 1",
                "SENDTARGETS:\nDiscoveryAddress: 10.1.1.5,3260\nDiscoveryAddress: 10.1.1.50,3260\nTarget: iqn.2001-05.x:a\n"
                "\tPortal: 10.1.1.50:3260,1\n\t\tIface Name: " + kIface + "\nDiscoveryAddress: 10.1.1.6,3260\n"
                "Target: iqn.2001-05.x:b\n\tPortal: 10.1.1.6:3260,1\n\t\tIface Name: vyx2i.02:a7:c3:5a:31:12_0\n"
                "DiscoveryAddress: 10.1.1.7,3260\niSNS:\nNo targets found.\nSTATIC:\nTarget: iqn.2001-05.x:c\n"
                "\tPortal: 10.1.1.7:3260,1\n\t\tIface Name: " + kIface + "\nFIRMWARE:\nNo targets found.\n");
  // Receives the portals that count as the port's: those whose record its iface found something
  // through, or where it holds a static record.
  std::list<_IscsiTargetPortalDTO_> portals;
  EXPECT_EQ(port_.DoOperation(6, nullptr, &portals), 0);
  std::vector<std::string> listed;
  for (const auto& p : portals) listed.push_back(p.IPAddress + ":" + p.PortNumber);
  EXPECT_EQ(listed, (std::vector<std::string>{"10.1.1.50:3260", "10.1.1.7:3260"}));
}

// The session tree of `count` sessions of array10 on the port (ids 101...) and one of array1.
std::string SessionTree(int count) {
  // array1 comes first with the single session 7, so a position counted over the whole tree
  // instead of within the target would be off by one.
  std::string tree = "Target: " + kArray1 + " (non-flash)\n\tCurrent Portal: 192.168.50.10:3260,1\n"
                     "\t\tIface Name: " + kIface + "\n\t\tSID: 7\n"
                     "Target: " + kArray10 + " (non-flash)\n\tCurrent Portal: 192.168.50.10:3260,1\n";
  // The ids start at 101, so the session at position i has the id 101 + i and the two cannot be
  // confused.
  for (int i = 0; i < count; ++i)
    tree += "\t\tIface Name: " + kIface + "\n\t\tSID: " + std::to_string(101 + i) + "\n";
  return tree;
}

TEST_F(OpenIscsiTest, TargetsListedOncePerExactName) {
  // Three records: array10 found by send targets, one whose name is a path, and array1 added by
  // hand. The static one has no discovery address, so its portal has to come from
  // node.conn[0].address.
  tools_.Answer("iscsiadm -m node -I " + kIface,
                "# BEGIN RECORD 2.1.8\nnode.name = " + kArray10 + "\nnode.discovery_address = 192.168.50.10\n"
                "node.discovery_port = 3260\nnode.discovery_type = send_targets\nnode.conn[0].iscsi.OFMarker = No\n"
                "node.name = ../x\nnode.discovery_address = 192.168.50.10\nnode.discovery_port = 3260\n"
                "node.discovery_type = send_targets\nnode.conn[0].iscsi.OFMarker = No\n"
                "node.name = " + kArray1 + "\nnode.discovery_type = static\nnode.conn[0].address = 10.1.1.5\n"
                "node.conn[0].port = 3260\nnode.conn[0].iscsi.OFMarker = No\n");
  // Only array10 has session statistics. The same question about array1 ends with status 21, which
  // makes it Unconnected.
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -s -I " + kIface, "Stats for session [sid: 101, target: x]\n");
  tools_.Answer("iscsiadm -m session -P 3", SessionTree(2));
  std::list<_IscsiTargetDTO_> targets;
  EXPECT_EQ(port_.DoOperation(7, nullptr, &targets), 0);
  ASSERT_EQ(targets.size(), 2u);
  // The two sessions from SessionTree(2) give the count 2, and the send_targets type gives Manual
  // as No.
  EXPECT_EQ(targets.front().ISCSIName + "|" + targets.front().Status + "|" + targets.front().SessionCount + "|" +
                targets.front().Manual + "|" + targets.front().PortalIPAddress,
            kArray10 + "|Connected|2|No|192.168.50.10");
  EXPECT_EQ(targets.back().ISCSIName + "|" + targets.back().Status + "|" + targets.back().Manual + "|" +
                targets.back().PortalIPAddress,
            kArray1 + "|Unconnected|Yes|10.1.1.5");
  // The path-like name must be dropped before it is used: it may not turn up as an argument of any
  // call.
  for (const Argv& call : tools_.Calls()) EXPECT_EQ(std::find(call.begin(), call.end(), "../x"), call.end());
  std::list<_IscsiTargetDTO_> active;
  // Operation 8 lists the connected targets only, which leaves array10.
  EXPECT_EQ(port_.DoOperation(8, nullptr, &active), 0);
  EXPECT_EQ(active.size(), 1u);

  _IscsiTargetDTO_ info;
  info.Alias = "kept";
  // Both known names are prefixes of this one, so it is found only if names are compared by
  // prefix.
  std::string unknown = "iqn.2001-05.com.example:storage.array1000";
  EXPECT_EQ(Raised([&] { port_.DoOperation(10, unknown.data(), &info); }).first, 0x9013u);
  EXPECT_EQ(info.Alias, "kept");
  EXPECT_EQ(info.PortalIPAddress, "");  // no made-up portal
}

TEST(IscsiadmFailure, ExitStatusesReadAsIscsiadmDocumentsThem) {
  // The first five statuses have words of their own. 33 has none and gets the bare number, and -1
  // stands for a run that gave no exit status at all.
  const struct {
    int status;
    const wchar_t* text;
  } cases[] = {
      {24, L"iscsiadm: the login was refused: authorization failed (check the CHAP name and secret) (exit status 24)"},
      {8, L"iscsiadm: the connection timed out while connecting to the portal (exit status 8)"},
      {15, L"iscsiadm: a session to the target is already logged in (exit status 15)"},
      {21, L"iscsiadm: no records, targets, sessions or portals were found for the operation (exit status 21)"},
      {32, L"iscsiadm: the session is probably not connected (exit status 32)"},
      {33, L"iscsiadm failed (exit status 33)"},
      {-1, L"iscsiadm could not be run or did not end normally (exit status -1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(openiscsi::IscsiadmFailure(c.status), c.text) << c.status;
}

TEST_F(OpenIscsiTest, LogoutByNumericPositionsHighestFirst) {
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -s -I " + kIface, "sid: 101\n");
  // Eleven sessions of array10, with the ids 101 to 111 at the positions 0 to 10.
  tools_.Answer("iscsiadm -m session -P 3", SessionTree(11));
  for (int id = 101; id <= 111; ++id) tools_.Answer("iscsiadm -m session -r " + std::to_string(id) + " -u", "");
  IscsiTargetLogoutDTO out;
  out.TargetName = kArray10;
  // Position 9 is session 110 and position 10 is session 111. The repeated 9 counts once, x and
  // the empty text are no numbers, and 11 lies one past the last position.
  out.SessionIDs = {"9", "10", "x", "9", "", "11"};
  EXPECT_EQ(port_.DoOperation(12, &out, nullptr), 0);
  // The order has to be numeric: sorted as text, 9 would come before 10 in a descending list, and
  // session 110 would be logged out first.
  EXPECT_EQ(Only(tools_.Calls(), "-u"), (std::vector<Argv>{{"iscsiadm", "-m", "session", "-r", "111", "-u"},
                                                          {"iscsiadm", "-m", "session", "-r", "110", "-u"}}));
  IscsiTargetLogoutDTO none;
  none.TargetName = kArray10;
  // No position at all is an incomplete request, 0x900F; positions that lead to no session give
  // 0x9014 below.
  EXPECT_EQ(Raised([&] { port_.DoOperation(12, &none, nullptr); }).first, 0x900Fu);
  // No session at any position given: said as such, nothing logged out.
  none.SessionIDs = {"abc"};
  EXPECT_EQ(Raised([&] { port_.DoOperation(12, &none, nullptr); }), std::make_pair(0x9014ul, std::wstring()));
  none.SessionIDs = {"40"};
  EXPECT_EQ(Raised([&] { port_.DoOperation(12, &none, nullptr); }).first, 0x9014u);
  // array1 (a prefix of array10's name) has one session: position 0 logs out only its own
  IscsiTargetLogoutDTO other;
  other.TargetName = kArray1;
  other.SessionIDs = {"0"};
  tools_.Answer("iscsiadm -m node -T " + kArray1 + " -s -I " + kIface, "sid: 7\n");
  tools_.Answer("iscsiadm -m session -r 7 -u", "");
  EXPECT_EQ(port_.DoOperation(12, &other, nullptr), 0);
  // The log still holds the two earlier logouts, so only the last call is looked at.
  EXPECT_EQ(Only(tools_.Calls(), "-u").back(), (Argv{"iscsiadm", "-m", "session", "-r", "7", "-u"}));
}

TEST_F(OpenIscsiTest, LoginAndRemovalStayOnThePortsRecords) {
  _IscsiTargetLogin_ in;
  in.TargetName = kArray10, in.PortalIPAddress = "192.168.50.10", in.PortalPortNumber = "3260";
  // Manual asks for a static login, which may create the node record itself if the port has none.
  in.ImmediateData = "Yes", in.Manual = true;
  in.Login.AuthMethod = "One-way CHAP", in.Login.TargetCHAPName = "user", in.Login.TargetSecret = "0123456789ab";
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal + " --op new", "");
  // Status 24 is iscsiadm's refusal for failed authorization. It comes after the record has been
  // made and filled, so there is something to undo.
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal + " -l", "", 24);
  // The login gives no digests, and None is written for both; the startup keys are set to
  // automatic.
  const std::string settings = " --op=update -n node.session.iscsi.ImmediateData -v Yes -n node.conn[0].iscsi.HeaderDigest "
                               "-v None -n node.conn[0].iscsi.DataDigest -v None -n node.startup -v automatic -n "
                               "node.conn[0].startup -v automatic";
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal +
                    " --op=update -n node.session.auth.authmethod -v CHAP -n node.session.auth.username -v user -n "
                    "node.session.auth.password -v 0123456789ab",
                "");
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal + settings, "");
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p 192.168.50.1:3260" + settings, "");
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal + " -o delete", "");
  // This listing has no -p: it tells that the port knows the target, while the record at the given
  // portal is asked for separately.
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -I " + kIface,
                "node.name = " + kArray10 + "\nnode.discovery_type = static\nnode.conn[0].address = 192.168.50.10\n"
                "node.conn[0].port = 3260\n");
  // The refusal reads as iscsiadm's own code means it, not as a system error number.
  EXPECT_EQ(Raised([&] { port_.DoOperation(11, &in, nullptr); }),
            std::make_pair(0x9010ul, std::wstring(L"iscsiadm: the login was refused: authorization failed (check the "
                                                  L"CHAP name and secret) (exit status 24). The record made for this "
                                                  L"login was removed.")));
  const std::string prefix = "iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal;
  // The calls that name a portal are the ones on the record: read, create, store CHAP, store the
  // settings, log in and delete.
  std::vector<Argv> calls = Only(tools_.Calls(), "-p");
  // Stops here on any other number, since the calls are compared by index below.
  ASSERT_EQ(calls.size(), 6u);
  // The record read first: there is none, so the static target's record is made for this login.
  EXPECT_EQ(calls[0], (Argv{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "-S"}));
  // The record must exist before the two updates, and both must come before the login, which uses
  // the values stored in it.
  EXPECT_EQ(calls[1], (Argv{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "--op", "new"}));
  EXPECT_EQ(calls[2], (Argv{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "--op=update",
                            "-n", "node.session.auth.authmethod", "-v", "CHAP", "-n", "node.session.auth.username",
                            "-v", "user", "-n", "node.session.auth.password", "-v", "0123456789ab"}));
  EXPECT_EQ(calls[3], (Argv{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "--op=update",
                            "-n", "node.session.iscsi.ImmediateData", "-v", "Yes", "-n",
                            "node.conn[0].iscsi.HeaderDigest", "-v", "None", "-n", "node.conn[0].iscsi.DataDigest",
                            "-v", "None", "-n", "node.startup", "-v", "automatic", "-n", "node.conn[0].startup", "-v",
                            "automatic"}));
  // the failed static login removed the port's record of that portal only
  EXPECT_EQ(calls[5], (Argv{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "-o", "delete"}));
  // Neither the update's arguments nor the failure's text may carry the secret into the log.
  EXPECT_EQ(Log().find("0123456789ab"), std::string::npos);

  // already connected, multipath, but no session listed on the port
  tools_.Answer("iscsiadm -m node -T " + kArray10 + " -s -I " + kIface, "sid: 5 192.168.50.10:3260\n");
  in.Login.Multipath = "Yes";
  EXPECT_EQ(Raised([&] { port_.DoOperation(11, &in, nullptr); }).first, 0x9010u);
  // Without multipath a second login to a connected portal is refused as such, with 0x900E instead
  // of the general 0x9010.
  in.Login.Multipath = "No";
  EXPECT_EQ(Raised([&] { port_.DoOperation(11, &in, nullptr); }).first, 0x900Eu);
  // a portal that only prefixes the session's is another portal
  in.PortalIPAddress = "192.168.50.1";
  // Without CHAP and without a static record only the settings update is left before the login.
  in.Login.AuthMethod = "None", in.Manual = false;
  const size_t before = Only(tools_.Calls(), "-l").size();
  EXPECT_EQ(Raised([&] { port_.DoOperation(11, &in, nullptr); }).first, 0x9010u);
  // One more -l shows that the login was tried and not taken for already connected. It has no
  // answer, hence the 0x9010.
  EXPECT_EQ(Only(tools_.Calls(), "-l").size(), before + 1);

  for (const char* digest : {"crc32c", "CRC32C;None"}) {
    // A copy, so that the bad digest does not stay in the request. The words are checked exactly:
    // lower case is refused, and so is a list separated by a semicolon.
    _IscsiTargetLogin_ bad = in;
    bad.Login.HeaderDigest = digest;
    EXPECT_EQ(Raised([&] { port_.DoOperation(11, &bad, nullptr); }).first, 0x900Du) << digest;
  }
  // Removal distinguishes the same two cases as the LUN listing: a well-formed name without a
  // record gives 0x9013, an empty name 0x9015.
  std::string unknown = "iqn.2001-05.com.example:other";
  EXPECT_EQ(Raised([&] { port_.DoOperation(13, unknown.data(), nullptr); }).first, 0x9013u);
  std::string empty;
  EXPECT_EQ(Raised([&] { port_.DoOperation(13, empty.data(), nullptr); }).first, 0x9015u);
}

// A static login's new record names the tag of the target's folder of records at that portal
// (another iface's), in the home where the host's open-iscsi keeps them: Red Hat's below
// /var/lib/iscsi, the others' below /etc/iscsi. A record file of the portal, a folder at another
// port or address, or one in the other home leaves the words without a tag.
TEST_F(OpenIscsiTest, StaticLoginRecordNamesTheTagOfThePortalsFolder) {
  // The two homes differ only in their first folders; the records below them are laid out alike,
  // by target and then by address, port and tag.
  const std::string redHatNodes = "var/lib/iscsi/nodes/" + kArray10 + "/", otherNodes = "etc/iscsi/nodes/" + kArray10 + "/";
  const struct {
    const char* what;
    bool redHat;
    std::string record, portal;
  } cases[] = {
      {"a folder on Red Hat", true, redHatNodes + "192.168.50.10,3260,7/vyx2i.other", kPortal + ",7"},
      {"a folder elsewhere", false, otherNodes + "192.168.50.10,3260,7/vyx2i.other", kPortal + ",7"},
      {"the other home's folder", false, redHatNodes + "192.168.50.10,3260,7/vyx2i.other", kPortal},
      {"a record file", true, redHatNodes + "192.168.50.10,3260", kPortal},
      {"a folder at another port", true, redHatNodes + "192.168.50.10,3261,7/vyx2i.other", kPortal},
      {"a folder at another address", true, redHatNodes + "192.168.50.100,3260,7/vyx2i.other", kPortal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the records and the release file of the case before; otherwise a folder left in one
    // home could answer for the next case.
    fs::remove_all(root_);
    WriteFile(root_ / c.record, "node.name = " + kArray10 + "\n");
    // The release file is what makes the root a Red Hat host, and with it decides which home is
    // searched.
    if (c.redHat) WriteFile(root_ / "etc/redhat-release", "Red Hat Enterprise Linux Server release 7.9 (Maipo)\n");
    _IscsiTargetLogin_ in;
    in.TargetName = kArray10, in.PortalIPAddress = "192.168.50.10", in.PortalPortNumber = "3260", in.Manual = true;
    // The fixture's tools keep one log for the six cases, so each looks only at the calls made
    // after this point.
    const size_t from = tools_.Calls().size();
    Raised([&] { port_.DoOperation(11, &in, nullptr); });  // iscsiadm makes no record here: only the words count
    const std::vector<Argv> all = tools_.Calls();
    EXPECT_EQ(Only({all.begin() + static_cast<long>(from), all.end()}, "new"),
              (std::vector<Argv>{{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", c.portal, "--op", "new"}}));
  }
}

// A record that does not take the login's settings (its digests among them) gives no login as
// asked: the login is refused with iscsiadm's reason, and nothing logs in.
TEST_F(OpenIscsiTest, LoginWhoseSettingsTheRecordRefusesIsRefused) {
  _IscsiTargetLogin_ in;
  in.TargetName = kArray10, in.PortalIPAddress = "192.168.50.10", in.PortalPortNumber = "3260";
  // Only the data digest is given, as "No"; the update below carries None for both digests.
  in.Login.AuthMethod = "None", in.Login.DataDigest = "No";
  const std::string record = "iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal;
  // Status 7 with a message, as when the installed iscsiadm does not know a parameter.
  tools_.Answer(record + " --op=update -n node.conn[0].iscsi.HeaderDigest -v None -n node.conn[0].iscsi.DataDigest -v "
                         "None -n node.startup -v automatic -n node.conn[0].startup -v automatic",
                "iscsiadm: Cannot modify node.conn[0].iscsi.DataDigest. Invalid param name.\n", 7);
  // The login itself would succeed, so an empty list of -l calls at the end shows that the port
  // stopped by itself after the failed update.
  tools_.Answer(record + " -l", "");
  const auto refused = Raised([&] { port_.DoOperation(11, &in, nullptr); });
  EXPECT_EQ(refused.first, 0x9010u);
  // The reason has to name the update's status, since that was the step that failed.
  EXPECT_NE(refused.second.find(L"(exit status 7)"), std::wstring::npos) << std::string(refused.second.begin(), refused.second.end());
  EXPECT_TRUE(Only(tools_.Calls(), "-l").empty());
}

// A login that opens no session gives a record that was there every login key it held, in one
// update from the record as it was read (secrets included) before the first write; a static login
// over it makes no record afresh ("--op new" would set it back to the defaults) and deletes none.
TEST_F(OpenIscsiTest, RefusedLoginGivesAnExistingRecordBackWhatItHeld) {
  const std::string record = "iscsiadm -m node -T " + kArray10 + " -I " + kIface + " -p " + kPortal;
  // -S makes iscsiadm show the secrets, without which the old password could not be written back.
  // It prints <empty> for a key that has no value.
  tools_.Answer(record + " -S",
                "# BEGIN RECORD 2.1.8\nnode.name = " + kArray10 + "\nnode.startup = manual\n"
                "node.session.auth.authmethod = CHAP\nnode.session.auth.username = user\n"
                "node.session.auth.password = working-secret\nnode.session.auth.username_in = <empty>\n"
                "node.session.auth.password_in = <empty>\nnode.session.iscsi.ImmediateData = Yes\n"
                "node.conn[0].startup = manual\nnode.conn[0].iscsi.HeaderDigest = None\n"
                "node.conn[0].iscsi.DataDigest = None\n# END RECORD\n");
  // Both updates succeed, so by the time the login is refused the old secret and the old settings
  // have been overwritten.
  tools_.Answer(record + " --op=update -n node.session.auth.authmethod -v CHAP -n node.session.auth.username -v user "
                         "-n node.session.auth.password -v wrong-secret", "");
  tools_.Answer(record + " --op=update -n node.conn[0].iscsi.HeaderDigest -v CRC32C -n node.conn[0].iscsi.DataDigest "
                         "-v None -n node.startup -v automatic -n node.conn[0].startup -v automatic", "");
  tools_.Answer(record + " -l", "", 24);
  // The keys follow the order of the record, without node.name. Those that read <empty> are
  // written back as empty arguments, because the literal word would become the user name or
  // password.
  const Argv writeBack{"iscsiadm", "-m", "node", "-T", kArray10, "-I", kIface, "-p", kPortal, "--op=update",
                       "-n", "node.startup", "-v", "manual", "-n", "node.session.auth.authmethod", "-v", "CHAP",
                       "-n", "node.session.auth.username", "-v", "user", "-n", "node.session.auth.password", "-v",
                       "working-secret", "-n", "node.session.auth.username_in", "-v", "", "-n",
                       "node.session.auth.password_in", "-v", "", "-n", "node.session.iscsi.ImmediateData", "-v", "Yes",
                       "-n", "node.conn[0].startup", "-v", "manual", "-n", "node.conn[0].iscsi.HeaderDigest", "-v",
                       "None", "-n", "node.conn[0].iscsi.DataDigest", "-v", "None"};
  std::string joined;
  // Joins the words just as the fake script's "$*" does. An empty argument leaves two blanks in a
  // row, which have to be there for the answer to match.
  for (const std::string& word : writeBack) joined += (joined.empty() ? "" : " ") + word;
  tools_.Answer(joined, "");
  const struct {
    const char* what;
    const char* auth;
    bool manual;
  } cases[] = {
      {"a CHAP login with a wrong secret", "One-way CHAP", false},
      {"a login without CHAP of its own", "None", false},
      {"a static login over the record", "One-way CHAP", true},
  };
  // The three logins change different parts of the record, but the write-back has to be the same
  // each time, because it follows what was read and not what was changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t from = tools_.Calls().size();
    _IscsiTargetLogin_ in;
    in.TargetName = kArray10, in.PortalIPAddress = "192.168.50.10", in.PortalPortNumber = "3260";
    in.Manual = c.manual, in.Login.AuthMethod = c.auth, in.Login.HeaderDigest = "CRC32C";
    in.Login.TargetCHAPName = "user", in.Login.TargetSecret = "wrong-secret";
    // The message must say that the record keeps its settings; the text about a removed record
    // belongs to one made for the login.
    EXPECT_EQ(Raised([&] { port_.DoOperation(11, &in, nullptr); }),
              std::make_pair(0x9010ul, std::wstring(L"iscsiadm: the login was refused: authorization failed (check the "
                                                    L"CHAP name and secret) (exit status 24). The target's record "
                                                    L"keeps the settings it held before this login.")));
    const std::vector<Argv> all = tools_.Calls();
    const std::vector<Argv> calls(all.begin() + static_cast<long>(from), all.end());
    // back() on an empty vector is undefined, so the case stops here when no call was made.
    ASSERT_FALSE(calls.empty());
    // The write-back has to be the last call, after the refused login; a later update would change
    // the restored values again.
    EXPECT_EQ(calls.back(), writeBack);
    for (const Argv& call : calls) {
      EXPECT_EQ(std::find(call.begin(), call.end(), "new"), call.end());
      EXPECT_EQ(std::find(call.begin(), call.end(), "delete"), call.end());
    }
  }
  // The old secret was read and passed back as an argument, and neither step may leave it in the
  // log.
  EXPECT_EQ(Log().find("working-secret"), std::string::npos);
}

}  // namespace
