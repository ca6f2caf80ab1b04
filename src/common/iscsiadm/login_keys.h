#pragma once
// The settings a login writes to a target's node record before it logs in, shared by the core and
// the provider. open-iscsi reads them at every login, the next boot's automatic one included, so a
// login that does not open its session gives an existing record back what it held: the record is
// read with its secrets ("-o show -S") before the first write, and these keys are written back
// from that reading when the login fails.
#include <string>
#include <vector>

#include "src/common/iscsiadm/sendtargets_add.h"

namespace qvu::loginkeys {

using Keys = sendtargets::Keys;

// Every key a login of the core or the provider writes: CHAP of both directions, ImmediateData,
// the digests and both start modes.
const std::vector<std::string>& LoginKeys();

// Whether `key` holds a CHAP secret, which no trace or log shows.
bool IsSecretKey(const std::string& key);

// The login keys as `shown` (a node record as "-o show -S" prints it) holds them, "<empty>" read
// as empty; a value shown masked is no value and is left out.
Keys HeldLoginKeys(const std::string& shown);

// The "-n KEY -v VALUE" words of one update that gives the record back `held`.
std::vector<std::string> WriteBackWords(const Keys& held);

// The authentication a login that names none of its own tries: the record's, as `held` holds it
// ("None", "One-way CHAP" or "Mutual CHAP", the names the login options use).
std::string HeldAuthMethod(const Keys& held);

}  // namespace qvu::loginkeys
