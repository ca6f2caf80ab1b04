// The security identifier a role record holds for its directory principal, as text
// ("S-<revision>-<authority>-<sub-authority>..."), and back.
#pragma once

#include <string>

#include "provider/mgmtcfg/hxcfg.h"

namespace accounts {

// The text of the record's identifier; empty when its revision is 0.
std::string SidText(const hxcfg_role_rec_t& role);

// Parses `text` into the record: "S-", a revision (0-255), an authority (0 to 2^48-1) and up to
// 15 sub-authorities (0 to 2^32-1), each field decimal digits after a hyphen, and nothing after
// them. False, the record untouched, when fewer than revision and authority are given, a number
// is out of its range, or anything else follows (a field that is not a number, a trailing
// hyphen, a sixteenth sub-authority).
bool ParseSid(const char* text, hxcfg_role_rec_t& role);

// Clears the identifier (revision and count 0).
void ClearSid(hxcfg_role_rec_t& role);

}  // namespace accounts
