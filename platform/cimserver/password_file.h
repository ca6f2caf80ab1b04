#pragma once
// The password file of the TCP listener: one "user:hash" line per user, salted yescrypt (or
// sha512-crypt) hashes, never a clear-text password.
#include <map>
#include <optional>
#include <string>

namespace cimserver {

class PasswordFile {
 public:
  // Throws std::runtime_error when the file cannot be read or a line is malformed.
  static PasswordFile Load(const std::string& path);

  // Whether `password` is the user's (false for a user the file does not hold); nullopt when its
  // hash could not be computed (libcrypt without the memory it needs): neither right nor wrong.
  std::optional<bool> Check(const std::string& user, const std::string& password) const;
  bool Empty() const { return hashes_.empty(); }

  // Sets (or replaces) the user's password and rewrites the file atomically, owner-only.
  // Throws std::runtime_error; the message never contains the password.
  // A cost of 0 is libcrypt's default.
  static void SetPassword(const std::string& path, const std::string& user,
                          const std::string& password, int cost = 0);

  static std::string Hash(const std::string& password, int cost = 0);  // a fresh salt each time
  static bool ValidUserName(const std::string& user);

 private:
  std::map<std::string, std::string> hashes_;
};

// Whether the hashes see all of `password`: they read it only up to a NUL byte.
bool WholeText(const std::string& password);

// "Basic <base64(user:password)>" -> user and password; false when malformed.
bool ParseBasicAuthorization(const std::string& header, std::string& user, std::string& password);

}  // namespace cimserver
