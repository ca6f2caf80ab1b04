#pragma once
// Administrator rule of the provider: the user "root", or a user listed as a member of the group
// "root". The group database is the system's (getgrnam_r); on a simulated host (QVU_SYSROOT) it
// is the group file of that host's root.
bool QarnIsUserInRootGroup(const char* user);
