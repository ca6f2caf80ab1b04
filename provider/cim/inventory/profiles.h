/*
 * Gives each management profile one shared constant for its InstanceID, so that code naming a
 * profile does not spell the string itself.
 */
#pragma once
// The management profiles the provider registers, by the InstanceIDs the profile associations
// repeat character for character.
namespace inventory::profile {

// The letter after the version is part of the ID: c here, b for Diagnostics, none for the other
// eight, so no common version suffix can be appended.
inline constexpr const char* kRegistration = "QARN:ProfileRegistration:v1.0.0c";
inline constexpr const char* kDiagnostics = "QARN:Diagnostics:v1.0.0b";
inline constexpr const char* kEthernetPort = "QARN:EthernetPort:v1.0.0";
inline constexpr const char* kHostLANNetworkPort = "QARN:HostLANNetworkPort:v1.0.0";
inline constexpr const char* kSoftwareInventory = "QARN:SoftwareInventory:v1.0.0";
inline constexpr const char* kSoftwareUpdate = "QARN:SoftwareUpdate:v1.0.0";
inline constexpr const char* kOOBManagement = "QARN:OOBManagementService:v1.0.0";
inline constexpr const char* kRoleBasedAuthorization = "QARN:RoleBasedAuthorization:v1.0.0";
inline constexpr const char* kSimpleIdentityManagement = "QARN:SimpleIdentityManagement:v1.0.0";
inline constexpr const char* kOpaqueManagementData = "QARN:OpaqueManagementDataService:v1.0.0";

}  // namespace inventory::profile
