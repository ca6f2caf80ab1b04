#include "platform/cimserver/known_passwords.h"
#include "platform/cimserver/password_file.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace cimserver {

KnownPasswords::KnownPasswords() {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // The fewest rounds sha256-crypt allows: a digest costs about half a millisecond.
  if (!crypt_gensalt_rn("$5$", 1000, nullptr, 0, setting, sizeof setting) || setting[0] == '*')
    throw std::runtime_error("cannot draw a salt for the known passwords");
  salt_ = setting;
}

std::string KnownPasswords::Digest(const std::string& password) const {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_r(password.c_str(), salt_.c_str(), data.get());
  // A failure ("*..." or null) never equals a digest: such a password is never known right.
  return out && out[0] != '*' ? out : std::string();
}

std::optional<bool> KnownPasswords::Check(const std::string& user, const std::string& password) const {
  std::string known;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = digests_.find(user);
    if (it == digests_.end()) return std::nullopt;
    known = it->second;
  }
  if (!WholeText(password)) return false;  // the digest would stop at the NUL
  const std::string digest = Digest(password);
  if (digest.empty()) return std::nullopt;  // not computed: the password file tells
  if (digest.size() != known.size()) return false;
  unsigned char differs = 0;  // compared in full: the time says nothing of where they differ
  for (size_t i = 0; i < digest.size(); ++i) differs |= static_cast<unsigned char>(digest[i] ^ known[i]);
  return differs == 0;
}

void KnownPasswords::Remember(const std::string& user, const std::string& password) {
  std::string digest = Digest(password);
  if (digest.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  digests_[user] = std::move(digest);
}

}  // namespace cimserver
