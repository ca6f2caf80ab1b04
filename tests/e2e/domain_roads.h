#pragma once
// Which ServiceAPI requests the domain tables drive: each through-every-road table names, beside
// itself, the requests whose values its rows send; the request walk (request_domain_walk_test.cpp)
// holds that each names a writer of the catalogue.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace qvue2e {

// Request number -> the tests ("Suite.Name") whose tables drive it.
inline std::multimap<std::uint16_t, std::string>& DomainTableRequests() {
  static std::multimap<std::uint16_t, std::string> requests;
  return requests;
}

// Registers, as the program starts, that the table test `test` drives `numbers`; true, so that
// it can stand as a constant beside the test.
inline bool DrivesRequests(const char* test, std::initializer_list<std::uint16_t> numbers) {
  for (std::uint16_t n : numbers) DomainTableRequests().emplace(n, test);
  return true;
}

}  // namespace qvue2e
