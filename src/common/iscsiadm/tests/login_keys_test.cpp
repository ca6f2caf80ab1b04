// What a failed login writes back comes from the record as "-o show -S" printed it: the login
// keys alone, a masked value never (it is no secret), "<empty>" as an emptied key; and what a
// login without CHAP of its own tried is the record's method.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/common/iscsiadm/login_keys.h"

namespace {

using qvu::loginkeys::Keys;

// Each row takes two steps: HeldLoginKeys filters the printed text, then HeldAuthMethod judges the
// method from the filtered keys alone, so a key the filter drops can no longer influence the
// method.
TEST(LoginKeys, HeldKeysAndTheRecordsMethod) {
  const struct {
    const char* what;
    // In the first row node.name and the replacement timeout are dropped and five keys stay, one
    // of them username_in, whose "<empty>" becomes an empty string instead of vanishing.
    std::string shown;
    Keys held;
    // "Mutual CHAP" takes an incoming secret: username_in and password_in together give it,
    // username_in alone stays "One-way CHAP". The refusal text yields no keys, and a missing
    // authmethod then reads as "None".
    const char* method;
  } cases[] = {
      {"a one-way CHAP record, other keys left out",
       "# BEGIN RECORD 2.1.8\nnode.name = iqn.x\nnode.startup = manual\nnode.session.auth.authmethod = CHAP\n"
       "node.session.auth.username = user\nnode.session.auth.password = secret one\n"
       "node.session.auth.username_in = <empty>\nnode.session.timeo.replacement_timeout = 120\n# END RECORD\n",
       {{"node.startup", "manual"}, {"node.session.auth.authmethod", "CHAP"}, {"node.session.auth.username", "user"},
        {"node.session.auth.password", "secret one"}, {"node.session.auth.username_in", ""}},
       "One-way CHAP"},
      {"a record shown without -S: the masked secret is no value",
       "node.session.auth.authmethod = CHAP\nnode.session.auth.password = ********\n",
       {{"node.session.auth.authmethod", "CHAP"}}, "One-way CHAP"},
      {"both directions",
       "node.session.auth.authmethod = CHAP\nnode.session.auth.username_in = target\n"
       "node.session.auth.password_in = back\n",
       {{"node.session.auth.authmethod", "CHAP"}, {"node.session.auth.username_in", "target"},
        {"node.session.auth.password_in", "back"}},
       "Mutual CHAP"},
      {"an incoming name without its secret answers no challenge back",
       "node.session.auth.authmethod = CHAP\nnode.session.auth.username_in = target\n",
       {{"node.session.auth.authmethod", "CHAP"}, {"node.session.auth.username_in", "target"}}, "One-way CHAP"},
      {"no authentication, digests and start modes",
       "node.session.auth.authmethod = None\nnode.conn[0].startup = automatic\n"
       "node.conn[0].iscsi.HeaderDigest = CRC32C\nnode.session.iscsi.ImmediateData = Yes\n",
       {{"node.session.auth.authmethod", "None"}, {"node.conn[0].startup", "automatic"},
        {"node.conn[0].iscsi.HeaderDigest", "CRC32C"}, {"node.session.iscsi.ImmediateData", "Yes"}},
       "None"},
      {"iscsiadm's refusal", "iscsiadm: No records found\n", {}, "None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Keys held = qvu::loginkeys::HeldLoginKeys(c.shown);
    EXPECT_EQ(held, c.held);
    // The masked row has lost its password by now and must still give "One-way CHAP", since
    // authmethod is enough for that.
    EXPECT_EQ(qvu::loginkeys::HeldAuthMethod(held), c.method);
  }
  // Each pair becomes four words, -n KEY -v VALUE. An emptied key keeps its empty value as a word
  // of its own; without it "-v" would have no value and the key could not be cleared.
  EXPECT_EQ(qvu::loginkeys::WriteBackWords({{"node.startup", "manual"}, {"node.session.auth.username_in", ""}}),
            (std::vector<std::string>{"-n", "node.startup", "-v", "manual", "-n", "node.session.auth.username_in",
                                      "-v", ""}));
}

}  // namespace
