// What the opaque-data classes share: the record of an "OMD:<ordinal>" block, the owner code
// (0 none, 1-32 account n, 33-64 directory identity n - 32) and the identities' key texts.
#pragma once

#include <cstdint>

#include "provider/cim/accounts/account_access.h"

namespace omd {

constexpr std::uint32_t kInUse = 1;
constexpr std::uint8_t kDirectoryBase = 32;

// "OMD:<n>": the key text of the record with ordinal n.
QarnString DeviceId(unsigned ordinal);
// The ordinal an "OMD:" key names: a decimal 0-65535 without sign, blank or leading zero.
bool ParseDeviceId(const char* text, std::uint16_t& ordinal);

// A principal an identity key names: an account ("Identity:<n>") or a directory identity
// ("AD Identity:<n>"), n a decimal 1-32 without sign, blank or leading zero.
struct Principal {
    bool directory = false;
    unsigned number = 0;
    std::uint8_t OwnerCode() const { return static_cast<std::uint8_t>(directory ? number + kDirectoryBase : number); }
};
bool ParsePrincipal(const char* instanceId, Principal& out);
// The role a "Role:<n>" name denotes, n as for principals.
bool ParseRoleName(const char* name, unsigned& role);
// The principal of an owner code; false for 0 and codes above 64.
bool PrincipalOfOwner(std::uint8_t owner, Principal& out);
// "Identity:<n>" or "AD Identity:<n>".
QarnString IdentityKey(const Principal& p);
// Whether the controller holds the account or role the principal names.
bool Exists(HxMgmtApi& api, const Principal& p);

// The record of an ordinal in use; false when there is none.
bool ReadInUse(HxMgmtApi& api, std::uint16_t ordinal, hxcfg_omdata_rec_t& rec);
// Writes a changed record back; an owner that no longer exists is cleared with the change.
bool WriteBack(HxMgmtApi& api, std::uint16_t ordinal, hxcfg_omdata_rec_t& rec);

}  // namespace omd
