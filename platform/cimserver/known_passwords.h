#pragma once
// The loopback passwords that logins proved right since the server started, each kept as a quick
// salted digest (sha256-crypt with the fewest rounds and a salt of this process alone, never the
// password itself). A later check of the same user compares against it instead of running the
// password file's slow hash, so that a flood of guesses costs the server little once the user
// has logged in, and the user's own logins are answered at once however much it guesses. The
// password file is read once, when the server starts, so what was right stays right.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cimserver {

class KnownPasswords {
 public:
  KnownPasswords();  // draws the salt; throws std::runtime_error without randomness

  // Whether `password` is the user's, when a login proved the user's password before; nullopt
  // when none did, or its digest could not be made (the password file tells then).
  std::optional<bool> Check(const std::string& user, const std::string& password) const;
  // `password` was proven right for `user`.
  void Remember(const std::string& user, const std::string& password);

 private:
  std::string Digest(const std::string& password) const;

  std::string salt_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> digests_;
};

}  // namespace cimserver
