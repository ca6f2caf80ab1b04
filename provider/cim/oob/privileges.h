// The privileges a management-controller role can hold: the fixed set of (profile, privilege)
// pairs, their key texts and the CIM activity that stands for each privilege kind.
#pragma once

#include <cstdint>
#include <vector>

#include "HxMgmtApi.h"

namespace privileges {

struct Pair {
    unsigned profile;    // 1-23
    unsigned privilege;  // 1-5
};

// Every pair in key order: profiles ascending, privileges ascending within a profile; read,
// write and execute for each profile, super-user for three, audit for one.
const std::vector<Pair>& All();
// "QARN:14.<profile hex>0<privilege>".
QarnStringT<char> InstanceId(const Pair& p);
// The activity value of a privilege kind (read 5, write 6, execute 7, super-user 1, audit 16000);
// 0 for no kind.
std::uint16_t Activity(unsigned privilege);
// The privilege kind of an activity value; 0 when none stands for it.
unsigned PrivilegeOf(std::uint16_t activity);

}  // namespace privileges
