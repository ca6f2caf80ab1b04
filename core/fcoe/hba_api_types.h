#pragma once
// What the FCoE layer uses of the SNIA HBA API (version 1 signatures, and the version 2 calls
// that name the HBA port they act from). The library is loaded at
// run time, so these declarations stand in for its header; the layouts are those of the
// machine's own C types (natural alignment), never fixed byte counts.
#include <cstddef>
#include <cstdint>
#include <ctime>

using HBA_UINT8 = uint8_t;
using HBA_UINT32 = uint32_t;
using HBA_UINT64 = long long;  // the interface's 64-bit type on Unix
using HBA_HANDLE = HBA_UINT32;
using HBA_STATUS = HBA_UINT32;

constexpr HBA_STATUS HBA_STATUS_OK = 0;
constexpr HBA_STATUS HBA_STATUS_ERROR = 1;
constexpr HBA_STATUS HBA_STATUS_ERROR_NOT_SUPPORTED = 2;
constexpr HBA_STATUS HBA_STATUS_ERROR_MORE_DATA = 7;
constexpr HBA_STATUS HBA_STATUS_SCSI_CHECK_CONDITION = 9;
constexpr HBA_STATUS HBA_STATUS_ERROR_NOT_A_TARGET = 27;
constexpr HBA_STATUS HBA_STATUS_ERROR_ALREADY_LOADED = 32;

struct HBA_wwn {
  HBA_UINT8 wwn[8];
};
struct HBA_fc4types {
  HBA_UINT8 bits[32];
};

struct HBA_ADAPTERATTRIBUTES {
  char Manufacturer[64];
  char SerialNumber[64];
  char Model[256];
  char ModelDescription[256];
  HBA_wwn NodeWWN;
  char NodeSymbolicName[256];
  char HardwareVersion[256];
  char DriverVersion[256];
  char OptionROMVersion[256];
  char FirmwareVersion[256];
  HBA_UINT32 VendorSpecificID;
  HBA_UINT32 NumberOfPorts;
  char DriverName[256];
};

struct HBA_PORTATTRIBUTES {
  HBA_wwn NodeWWN;
  HBA_wwn PortWWN;
  HBA_UINT32 PortFcId;
  HBA_UINT32 PortType;
  HBA_UINT32 PortState;
  HBA_UINT32 PortSupportedClassofService;
  HBA_fc4types PortSupportedFc4Types;
  HBA_fc4types PortActiveFc4Types;
  char PortSymbolicName[256];
  char OSDeviceName[256];
  HBA_UINT32 PortSupportedSpeed;
  HBA_UINT32 PortSpeed;
  HBA_UINT32 PortMaxFrameSize;
  HBA_wwn FabricName;
  HBA_UINT32 NumberofDiscoveredPorts;
};

struct HBA_SCSIID {
  char OSDeviceName[256];
  HBA_UINT32 ScsiBusNumber;
  HBA_UINT32 ScsiTargetNumber;
  HBA_UINT32 ScsiOSLun;
};
struct HBA_FCPID {
  HBA_UINT32 FcId;
  HBA_wwn NodeWWN;
  HBA_wwn PortWWN;
  HBA_UINT64 FcpLun;
};
struct HBA_FCPSCSIENTRY {
  HBA_SCSIID ScsiId;
  HBA_FCPID FcpId;
};
// Variable length: NumberOfEntries, then that many entries.
struct HBA_FCPTARGETMAPPING {
  HBA_UINT32 NumberOfEntries;
  HBA_FCPSCSIENTRY entry[1];
};

// The second version's entry adds the logical unit's identifier.
struct HBA_LUID {
  char buffer[256];
};
struct HBA_FCPSCSIENTRYV2 {
  HBA_SCSIID ScsiId;
  HBA_FCPID FcpId;
  HBA_LUID LUID;
};
struct HBA_FCPTARGETMAPPINGV2 {
  HBA_UINT32 NumberOfEntries;
  HBA_FCPSCSIENTRYV2 entry[1];
};

struct HBA_LIBRARYATTRIBUTES {
  int8_t final;  // the interface's one-byte boolean
  char LibPath[256];
  char VName[256];
  char VVersion[256];
  struct tm build_date;
};

// Bytes of a target mapping with room for n entries: the header up to the first entry plus n
// entries, as this machine lays the record out (the alignment of the 64-bit LUN decides both).
constexpr size_t FcpTargetMappingBytes(size_t entries) {
  return offsetof(HBA_FCPTARGETMAPPING, entry) + entries * sizeof(HBA_FCPSCSIENTRY);
}

constexpr size_t FcpTargetMappingV2Bytes(size_t entries) {
  return offsetof(HBA_FCPTARGETMAPPINGV2, entry) + entries * sizeof(HBA_FCPSCSIENTRYV2);
}

// Entry points, resolved by name at each use.
using HBA_LoadLibraryFn = HBA_STATUS (*)();
using HBA_FreeLibraryFn = HBA_STATUS (*)();
using HBA_GetNumberOfAdaptersFn = HBA_UINT32 (*)();
using HBA_GetAdapterNameFn = HBA_STATUS (*)(HBA_UINT32, char*);
using HBA_OpenAdapterFn = HBA_HANDLE (*)(char*);
using HBA_CloseAdapterFn = void (*)(HBA_HANDLE);
using HBA_GetAdapterAttributesFn = HBA_STATUS (*)(HBA_HANDLE, HBA_ADAPTERATTRIBUTES*);
using HBA_GetAdapterPortAttributesFn = HBA_STATUS (*)(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES*);
using HBA_RefreshInformationFn = void (*)(HBA_HANDLE);
using HBA_RefreshAdapterConfigurationFn = void (*)();
using HBA_GetFcpTargetMappingFn = HBA_STATUS (*)(HBA_HANDLE, HBA_FCPTARGETMAPPING*);
using HBA_GetDiscoveredPortAttributesFn = HBA_STATUS (*)(HBA_HANDLE, HBA_UINT32, HBA_UINT32,
                                                         HBA_PORTATTRIBUTES*);
using HBA_SendScsiInquiryFn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, HBA_UINT64, HBA_UINT8, HBA_UINT32,
                                             void*, HBA_UINT32, void*, HBA_UINT32);
using HBA_SendReportLUNsFn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, void*, HBA_UINT32, void*, HBA_UINT32);
using HBA_SendReadCapacityFn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, HBA_UINT64, void*, HBA_UINT32,
                                              void*, HBA_UINT32);
using HBA_GetVendorLibraryAttributesFn = HBA_UINT32 (*)(HBA_UINT32, HBA_LIBRARYATTRIBUTES*);
using HBA_GetFcpTargetMappingV2Fn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, HBA_FCPTARGETMAPPINGV2*);
using HBA_ScsiInquiryV2Fn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, HBA_wwn, HBA_UINT64, HBA_UINT8, HBA_UINT8,
                                           void*, HBA_UINT32*, HBA_UINT8*, void*, HBA_UINT32*);
using HBA_ScsiReportLUNsV2Fn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, HBA_wwn, void*, HBA_UINT32*, HBA_UINT8*,
                                              void*, HBA_UINT32*);
using HBA_ScsiReadCapacityV2Fn = HBA_STATUS (*)(HBA_HANDLE, HBA_wwn, HBA_wwn, HBA_UINT64, void*, HBA_UINT32*,
                                                HBA_UINT8*, void*, HBA_UINT32*);
