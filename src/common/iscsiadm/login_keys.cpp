/*
 * Picks the login settings out of a node record's printed text, so that a failed login can put
 * them back. HeldLoginKeys filters the reading, and its result feeds both WriteBackWords and
 * HeldAuthMethod. The reading must be taken before the login's first write, or it holds the new
 * values.
 */
#include "src/common/iscsiadm/login_keys.h"

#include <algorithm>

namespace qvu::loginkeys {

namespace {

// A missing key and an empty value look the same to the caller.
std::string ValueOf(const Keys& keys, const std::string& name) {
  for (const auto& [key, value] : keys)
    if (key == name) return value;
  return {};
}

}  // namespace

const std::vector<std::string>& LoginKeys() {
  static const std::vector<std::string> keys{
      "node.session.auth.authmethod",   "node.session.auth.username",      "node.session.auth.password",
      "node.session.auth.username_in",  "node.session.auth.password_in",   "node.session.iscsi.ImmediateData",
      "node.conn[0].iscsi.HeaderDigest", "node.conn[0].iscsi.DataDigest",  "node.startup",
      "node.conn[0].startup"};
  return keys;
}

bool IsSecretKey(const std::string& key) {
  return key == "node.session.auth.password" || key == "node.session.auth.password_in";
}

Keys HeldLoginKeys(const std::string& shown) {
  Keys held;
  for (auto& [key, value] : sendtargets::ShownKeys(shown)) {
    const auto& keys = LoginKeys();
    // Writing a masked value back would replace the real secret with asterisks. An empty value is
    // kept, so the write-back covers that key too.
    if (std::find(keys.begin(), keys.end(), key) == keys.end() || value == "********") continue;
    held.emplace_back(std::move(key), std::move(value));
  }
  return held;
}

std::vector<std::string> WriteBackWords(const Keys& held) {
  std::vector<std::string> words;
  // Each key gives four separate words, so two held keys give eight; an empty `held` gives none.
  for (const auto& [key, value] : held) words.insert(words.end(), {"-n", key, "-v", value});
  return words;
}

// A masked incoming password was dropped from `held`, so a record read without its secrets shows
// mutual CHAP as one-way.
std::string HeldAuthMethod(const Keys& held) {
  if (ValueOf(held, "node.session.auth.authmethod") != "CHAP") return "None";
  // open-iscsi answers the target's challenge back only with both of the incoming pair.
  const bool mutual = !ValueOf(held, "node.session.auth.username_in").empty() &&
                      !ValueOf(held, "node.session.auth.password_in").empty();
  return mutual ? "Mutual CHAP" : "One-way CHAP";
}

}  // namespace qvu::loginkeys
