// The privileges a management-controller role can hold: the fixed set of (profile, privilege)
// pairs, their key texts and the CIM activity that stands for each privilege kind.
#pragma once
#include <string>

#include <cstdint>
#include <vector>

#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/core/support/QarnStringT.h"

namespace privileges {

struct Pair {
    unsigned profile;    // 1-23
    unsigned privilege;  // 1-5
};

// The record of role `role` (1-32) and its index in the store; false when there is none.
bool ReadRole(HxMgmtApi& api, unsigned role, hxcfg_role_rec_t& rec, int& index);

// Every pair in key order: profiles ascending, privileges ascending within a profile; read,
// write and execute for each profile, super-user for three, audit for one.
const std::vector<Pair>& All();
// "QARN:14.<profile hex>0<privilege>".
QarnStringT<char> InstanceId(const Pair& p);
// The activity value of a privilege kind (read 5, write 6, execute 7, super-user 1, audit 16000);
// 0 for no kind.
std::uint16_t Activity(unsigned privilege);
// The privilege kind of an activity value; kNoPrivilege when none stands for it.
constexpr unsigned kNoPrivilege = 6;
unsigned MapPrivilege(std::uint16_t activity);

// A privilege mask: privilege k of profile p is bit k-1 of byte p-1.
using Mask = unsigned char[32];

// The embedded CIM_Privilege text of the pairs a mask grants, in pair order: one activity, profile
// name and qualifier format (16000) per pair.
QarnStringT<char> Text(HxMgmtApi& api, const Mask mask);
// Lays one privilege text over a mask: every (activity, profile name) it lists is granted or,
// with PrivilegeGranted false, taken away. False, with the mask in an unspecified state, for a
// text that does not parse, lacks Activities, ActivityQualifiers or PrivilegeGranted, has arrays of
// different lengths, or names an activity or profile that does not exist; `why` then names the
// property of the embedded CIM_Privilege and what it may hold.
bool Apply(HxMgmtApi& api, const QarnStringT<char>& text, Mask mask, std::string& why);

}  // namespace privileges
