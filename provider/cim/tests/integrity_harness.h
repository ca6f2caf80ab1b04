// Integrity harness of the provider's CIM classes, shared by every class family: every instance
// of every collection fills and names itself, and every association end names an instance of
// its class. Ends and instances of classes not built yet are listed as pending with the ticket
// that builds them; anything else unresolved is a failure.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace cimtest {

// The ticket that builds a class's instances (or an instance of it), or null when it is built.
const char* PendingArea(const std::string& cls, const std::string& key);

struct IntegrityReport {
    std::vector<std::string> failures;
    std::set<std::string> pending;  // "Class (#ticket)"
};
// Walks every class of the provider's class table in the current container.
IntegrityReport CheckInProcess();

// The ends of an association key string "Role[Class Key], Role[Class Key]" as (class, key).
std::vector<std::pair<std::string, std::string>> EndsOf(const std::string& assocKey);

// Every class of the provider's class table, and whether it is an association.
std::vector<std::pair<std::string, bool>> ProviderClasses();

}  // namespace cimtest
