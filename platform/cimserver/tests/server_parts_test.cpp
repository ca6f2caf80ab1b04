/*
 * Checks the CIM server's parts one at a time, calling them directly with no HttpServer running:
 * stored and remembered passwords, the Basic header, command-line options, class declarations, and
 * the lookup of a loopback client's local user. Tests that need files write them into a TempDir of
 * their own, so they share none and can run in any order. The option test also changes an
 * environment variable of the whole process and clears it again. The loopback test uses real
 * sockets and a forked child running as another user, so it depends on the order in which sockets
 * are opened, accepted and closed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>

#include "platform/cimclient/cim_client.h"
#include "platform/cimserver/class_repository.h"
#include "platform/cimserver/known_passwords.h"
#include "platform/cimserver/loopback_peer.h"
#include "platform/cimserver/password_file.h"
#include "platform/cimserver/server_options.h"
#include "platform/cimserver/tests/other_user_clients.h"
#include "platform/cimserver/tests/server_fixture.h"
#include "src/common/testing/machine_environment.h"

namespace {

// A directory that lives as long as the object. An ASSERT that leaves a test early still runs the
// destructor, so the files go in that case too.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/cimserver_parts_XXXXXX";
    path_ = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // An empty name gives the directory itself with a trailing slash, which the tests use to list or
  // load the whole directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(PasswordFile, StoresSaltedHashesOwnerOnlyAndVerifies) {
  TempDir dir;
  std::string file = dir / "passwd";
  cimserver::PasswordFile::SetPassword(file, "alice", "s3cret pass");
  cimserver::PasswordFile::SetPassword(file, "bob", "hunter2", 1);
  cimserver::PasswordFile::SetPassword(file, "alice", "new one", 1);  // replaces, keeps bob

  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("new one"), std::string::npos);
  // One line per user: three calls for two names must leave two lines, which shows that alice's
  // second password replaced her line instead of adding one.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), {}), 1);  // no temp left

  // For a loaded file an unknown or empty user is a plain false, not an empty optional.
  // KnownPasswords below differs: there an empty optional means that nothing is known yet.
  auto pw = cimserver::PasswordFile::Load(file);
  struct {
    const char* user;
    const char* password;
    bool ok;
  } cases[] = {{"alice", "new one", true},   {"alice", "s3cret pass", false}, {"bob", "hunter2", true},
               {"bob", "hunter", false},     {"bob", "hunter2 ", false},      {"carol", "hunter2", false},
               {"", "", false}};
  for (const auto& c : cases) EXPECT_EQ(pw.Check(c.user, c.password), std::optional<bool>(c.ok)) << c.user << "/" << c.password;

  // Two hashes of one password differ: each is salted.
  EXPECT_NE(cimserver::PasswordFile::Hash("x"), cimserver::PasswordFile::Hash("x"));
  // The cost goes into the hash's settings; 0 is libcrypt's default.
  EXPECT_EQ(cimserver::PasswordFile::Hash("x", 1).rfind("$y$j75$", 0), 0u);
  // rfind with position 0 can match at the start alone, so a result of 0 means that the hash
  // begins with this prefix.
  EXPECT_EQ(cimserver::PasswordFile::Hash("x").rfind("$y$j9T$", 0), 0u);
}

TEST(PasswordFile, RefusesBadNamesPasswordsAndFiles) {
  TempDir dir;
  // A colon ends the name both in the file's lines and in a Basic header, so a name holding one
  // could not be read back.
  EXPECT_THROW(cimserver::PasswordFile::SetPassword(dir / "p", "a:b", "x"), std::runtime_error);
  EXPECT_THROW(cimserver::PasswordFile::SetPassword(dir / "p", "", "x"), std::runtime_error);
  EXPECT_THROW(cimserver::PasswordFile::SetPassword(dir / "p", "a", ""), std::runtime_error);
  // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
  // end at "x" and be an acceptable password.
  EXPECT_THROW(cimserver::PasswordFile::SetPassword(dir / "p", "a", std::string("x\0y", 3)), std::runtime_error);
  EXPECT_THROW(cimserver::PasswordFile::Load(dir / "missing"), std::runtime_error);
  std::ofstream(dir / "clear") << "alice:plaintext\n";
  EXPECT_THROW(cimserver::PasswordFile::Load(dir / "clear"), std::runtime_error);
  // The check above already proves that the load throws. This second load is there to read the
  // message, which must not repeat the file's text, as that may be somebody's password.
  try {
    cimserver::PasswordFile::Load(dir / "clear");
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("plaintext"), std::string::npos);
  }
}

// Whoever can write the file can add a user; hashes readable by every local user invite offline
// guessing. Such a file is refused, never served from.
TEST(PasswordFile, RefusesAFileOthersCanWriteOrRead) {
  TempDir dir;
  std::string file = dir / "passwd";
  cimserver::PasswordFile::SetPassword(file, "alice", "pw");
  // The content stays the same throughout, so the mode alone decides. The group may read (0640)
  // but not write (0620); others may do neither (0604, 0602).
  struct {
    mode_t mode;
    bool accepted;
  } cases[] = {{0600, true}, {0400, true}, {0640, true}, {0620, false},
               {0602, false}, {0604, false}, {0666, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.accepted) {
      EXPECT_EQ(cimserver::PasswordFile::Load(file).Check("alice", "pw"), true) << std::oct << c.mode;
    } else {
      EXPECT_THROW(cimserver::PasswordFile::Load(file), std::runtime_error) << std::oct << c.mode;
    }
  }
  // Owned by another (non-root) user: that user could rewrite it.
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // Only root can give a file away, so other users skip this part. The mode is back at 0600 by
  // now, which leaves the owner as the sole reason to refuse; a gid of -1 keeps the group.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    EXPECT_THROW(cimserver::PasswordFile::Load(file), std::runtime_error);
  }
}

// A password a login proved right decides the user's later checks; before it, nothing is known.
TEST(KnownPasswords, DecideOnlyAfterAProvenLogin) {
  cimserver::KnownPasswords known;
  // An empty optional says "not known, ask elsewhere", while false says "known to be wrong".
  // Mixing them up would refuse users who have not logged in yet.
  EXPECT_FALSE(known.Check("alice", "correct horse").has_value());
  known.Remember("alice", "correct horse");
  EXPECT_EQ(known.Check("alice", "correct horse"), std::optional<bool>(true));
  // Near misses: one character short, a trailing space, nothing at all, another case. The
  // comparison has to be exact.
  for (const char* guess : {"correct hors", "correct horse ", "", "Correct horse"})
    EXPECT_EQ(known.Check("alice", guess), std::optional<bool>(false)) << guess;
  // What was remembered for alice says nothing about bob, even when the password is the same.
  EXPECT_FALSE(known.Check("bob", "correct horse").has_value());
}

TEST(PasswordFile, BasicAuthorizationHeader) {
  // The first colon ends the user name, so the password "pa:ss" keeps its own. The scheme may be
  // in any case with several spaces after it, and an empty password still parses. The "bad length"
  // row has 15 characters, no multiple of 4.
  struct {
    const char* header;
    bool ok;
    const char* user;
    const char* password;
  } cases[] = {
      {"Basic YWxpY2U6cGE6c3M=", true, "alice", "pa:ss"},
      {"basic   Ym9iOg==", true, "bob", ""},
      {"Basic Ym9i", false, "", ""},          // no colon
      {"Basic YWxpY2U6cGE6c3M", false, "", ""},  // bad length
      {"Basic ====", false, "", ""},
      {"Basic YW=j", false, "", ""},          // data after padding
      {"Digest abc", false, "", ""},
      {"Basic Ojp4", false, "", ""},          // empty user
  };
  for (const auto& c : cases) {
    std::string user, password;
    EXPECT_EQ(cimserver::ParseBasicAuthorization(c.header, user, password), c.ok) << c.header;
    // The output strings are compared for accepted headers only; the test sets no rule for what a
    // refused header leaves in them.
    if (c.ok) {
      EXPECT_EQ(user, c.user);
      EXPECT_EQ(password, c.password);
    }
  }
}

TEST(ServerOptions, ParsesAndRefusesUnsafeCombinations) {
  // A socket path exported by the calling shell must not reach the parser.
  unsetenv("QVU_CIM_SOCKET");
  auto o = cimserver::ParseOptions({"--socket", "/run/s", "--provider", "/l/libA.so", "--provider=/l/libB.so",
                                    "--http-port", "5988", "--passwd-file", "/p", "--socket-mode", "0666",
                                    "--verbose", "--foreground"});
  EXPECT_EQ(o.socketPath, "/run/s");
  // A value may follow its option as the next argument or after "="; repeated providers add up in
  // the order given.
  EXPECT_EQ(o.providers, (std::vector<std::string>{"/l/libA.so", "/l/libB.so"}));
  EXPECT_EQ(o.httpPort, 5988);
  EXPECT_EQ(o.socketMode, 0666u);
  EXPECT_TRUE(o.verbose && o.foreground);
  EXPECT_EQ(o.hashCost, 0);
  EXPECT_EQ(cimserver::ParseOptions({"--passwd-file", "/p", "--set-password", "a", "--hash-cost", "1"}).hashCost, 1);

  // Each row breaks one rule: 70000 is above 65535, the largest port; 9 is no octal digit;
  // --verbose takes no value; costs 12 and -1 are out of range, though 1 was accepted above.
  const std::vector<std::vector<std::string>> refused = {
      {"--socket", "/s", "--http-port", "5988"},       // TCP without passwords
      {"--socket", "/s", "--http-port", "70000", "--passwd-file", "/p"},
      {"--socket", "/s", "--socket-mode", "0777"},     // execute bits
      {"--socket", "/s", "--socket-mode", "9"},
      {"--socket", "/s", "--bogus"},
      {"--socket"},
      {"--socket", "/s", "--verbose=yes"},
      {"--set-password", "alice"},                      // needs the file
      {"--passwd-file", "/p", "--set-password", "a", "--hash-cost", "12"},
      {"--passwd-file", "/p", "--set-password", "a", "--hash-cost", "-1"},
  };
  for (const auto& args : refused) EXPECT_THROW(cimserver::ParseOptions(args), std::invalid_argument);

  // Installed for real, server and client meet at one socket without any setting (whatever the
  // calling shell exported).
  const qvutest::WithoutSeams installed;
  EXPECT_EQ(cimserver::ParseOptions({}).socketPath, "/run/qvu/cimserver.socket");
  EXPECT_EQ(cimclient::Client::DefaultSocketPath(), "/run/qvu/cimserver.socket");
  // Server and client must follow the same variable, or a changed setting would leave them at two
  // different sockets.
  setenv("QVU_CIM_SOCKET", "/env/socket", 1);
  EXPECT_EQ(cimserver::ParseOptions({}).socketPath, "/env/socket");
  EXPECT_EQ(cimclient::Client::DefaultSocketPath(), "/env/socket");
  unsetenv("QVU_CIM_SOCKET");

  EXPECT_EQ(cimserver::DeclarationDirOf("/usr/lib/libVyxCmpiProvider.so"), "/usr/lib/libVyxCmpiProvider.cim");
  // Only the file name is cut at ".so": the directory "/a.so.d" keeps its own, and the version
  // suffix ".1" goes too. A name without ".so" just gets ".cim" added.
  EXPECT_EQ(cimserver::DeclarationDirOf("/a.so.d/libX.so.1"), "/a.so.d/libX.cim");
  EXPECT_EQ(cimserver::DeclarationDirOf("libX"), "libX.cim");
}

TEST(ClassRepository, HierarchyLookupsAndTyping) {
  cimserver::ClassRepository repo;
  auto names = repo.LoadDirectory(std::string(QVU_SOURCE_DIR) + "/platform/cimserver/tests/testdata/classes");
  EXPECT_EQ(names, (std::vector<std::string>{"T_Base", "T_Child", "T_Profile", "T_Service"}));
  cimxml::ClassDecl grandChild;
  grandChild.name = "T_GrandChild";
  // Written in lower case on purpose: class names are matched without regard to case, so this
  // still hangs below T_Child.
  grandChild.superClass = "t_child";
  repo.Add(grandChild);
  cimxml::ClassDecl loop;  // a declared cycle must not hang lookups
  loop.name = "T_Loop";
  loop.superClass = "T_Loop";
  repo.Add(loop);

  // The flag chooses between direct subclasses (false) and all descendants (true).
  EXPECT_EQ(repo.SubclassesOf("T_Base", false), std::vector<std::string>{"T_Child"});
  EXPECT_EQ(repo.SubclassesOf("t_base", true), (std::vector<std::string>{"T_Child", "T_GrandChild"}));
  EXPECT_TRUE(repo.SubclassesOf("T_Loop", true).empty());
  EXPECT_EQ(repo.FindProperty("T_GrandChild", "slot")->type, cim::Type::Uint8);  // inherited
  EXPECT_EQ(repo.FindProperty("T_Loop", "x"), nullptr);
  EXPECT_TRUE(repo.DerivesFrom("T_GrandChild", "t_base"));
  EXPECT_FALSE(repo.DerivesFrom("T_Base", "T_Child"));
  EXPECT_FALSE(repo.DerivesFrom("T_Loop", "T_Base"));
  // KeyNames gives lower-case names to compare with, KeyPropertyNames further down the declared
  // spelling. An undeclared class has no key set at all, which is not the same as an empty one.
  EXPECT_EQ(repo.KeyNames("T_GrandChild"), (std::set<std::string>{"id", "slot"}));  // inherited
  EXPECT_EQ(repo.KeyNames("T_Profile"), std::set<std::string>{"instanceid"});
  EXPECT_EQ(repo.KeyNames("T_Nothing"), std::nullopt);
  // The keys an answer about a class (or about any class) may be named by, as declared.
  EXPECT_EQ(repo.KeyPropertyNames("t_base"), (std::vector<std::string>{"Id", "Slot"}));
  EXPECT_EQ(repo.KeyPropertyNames(""), (std::vector<std::string>{"InstanceID", "Id", "Slot", "Name"}));

  cim::ObjectPath path;
  path.className = "T_Child";
  // Slot comes in as Uint64 and must take its declared Uint8, while a key the class does not
  // declare keeps its type and raises no error.
  path.keys = {{"Slot", cim::Value::FromUnsigned(cim::Type::Uint64, 9)}, {"Unknown", cim::Value::FromString("u")}};
  repo.TypeKeys(path);
  EXPECT_EQ(path.keys[0].value.type, cim::Type::Uint8);
  EXPECT_EQ(path.keys[1].value.type, cim::Type::String);

  std::vector<cim::ParamValue> params = {{"Flags", cim::Value::FromString("TRUE"), false}};
  EXPECT_THROW(repo.TypeParams("T_Service", "Run", params), cim::Error);  // scalar for an array

  // A method's answer takes the declared types: numbers retyped, a null its type, instance texts
  // the instances they hold; a text that holds none stays a text.
  cim::Value returned = cim::Value::FromSigned(cim::Type::Sint32, 4);
  cim::Value items = cim::Value::FromString("<INSTANCE CLASSNAME=\"T_Base\"><PROPERTY NAME=\"Id\" TYPE=\"string\">"
                                            "<VALUE>a</VALUE></PROPERTY></INSTANCE>");
  // FromString makes a single value; setting the flag turns it into an array of one element, as
  // Items is an array in the answer.
  items.isArray = true;
  std::vector<cim::ParamValue> answer = {{"Count", cim::Value::Null(cim::Type::String), true},
                                         {"Items", items, true},
                                         {"Note", cim::Value::FromString("not an instance"), true}};
  repo.TypeAnswer("T_Service", "Show", returned, answer);
  EXPECT_EQ(returned.type, cim::Type::Uint32);
  EXPECT_EQ(returned.elements.at(0).u, 4u);
  EXPECT_EQ(answer[0].value.type, cim::Type::Uint32);
  EXPECT_TRUE(answer[0].value.isNull);
  // An ASSERT, because the next line follows the instance pointer, which a value of another type
  // need not have.
  ASSERT_EQ(answer[1].value.type, cim::Type::Instance);
  EXPECT_EQ(answer[1].value.elements.at(0).inst->FindProperty("Id")->value.elements.at(0).str, "a");
  EXPECT_EQ(answer[2].value.type, cim::Type::String);

  TempDir dir;
  std::ofstream(dir / "broken.xml") << "<CLASS NAME=\"X\"";
  try {
    repo.LoadDirectory(dir / "");
    ADD_FAILURE() << "broken file accepted";
  } catch (const cim::Error& e) {
    // The message must name the file, so that one bad declaration can be found among many.
    EXPECT_NE(std::string(e.what()).find("broken.xml"), std::string::npos);
  }
}

}  // namespace

// The local user of a loopback client, told by the kernel's socket table and by /proc/net/tcp
// alike: this user's, another user's, and none once the client has closed its socket.
TEST(LoopbackPeer, TheClientsOwnerOrNoneOnceItIsGone) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  // The port was left 0 in bind, so the kernel picked a free one; getsockname reads it back.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);
  // Read anew at each call, since the entries change as the test opens and closes sockets.
  const auto table = [] {
    std::ifstream in("/proc/net/tcp");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The two ways of asking, and the function that callers use, must agree on the same accepted
  // socket.
  const auto expectOwner = [&](int fd, std::optional<uid_t> owner) {
    EXPECT_EQ(cimserver::LoopbackPeerUidBySockDiag(fd), owner);
    EXPECT_EQ(cimserver::LoopbackPeerUidFromTable(fd, table()), owner);
    EXPECT_EQ(cimserver::LoopbackPeerUid(fd), owner);
  };

  // The kernel completes the connection in the listen queue, so one thread can connect first and
  // accept afterwards.
  const int mine = cimserver_test::ConnectTcp(port);
  const int mineAccepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  expectOwner(mineAccepted, geteuid());
  {
    // The fork copies port, already known here, so the child need not wait for the tally's. It
    // holds its socket open until told, because the owner can be found only while the client still
    // has it.
    cimserver_test::OtherUserClients other(cimserver_test::kNobody, [&](cimserver_test::ClientTally& tally) {
      const int fd = cimserver_test::ConnectTcp(port);
      ++tally.attempts;
      while (!tally.told) usleep(1000);
      close(fd);
    });
    ASSERT_TRUE(other.Started());
    const int othersAccepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    expectOwner(othersAccepted, cimserver_test::kNobody);
    // Stop returns after the child has exited, so its socket is surely closed before the next
    // lookup. The accepted end is still open here, and yet no owner may be reported.
    EXPECT_TRUE(other.Stop());
    expectOwner(othersAccepted, std::nullopt);
    close(othersAccepted);
  }
  close(mine);
  expectOwner(mineAccepted, std::nullopt);
  close(mineAccepted);
  close(listener);
}
