#pragma once
// One table per Java record class: its JNI name and the text fields that map to core record
// members (the Java field names are the core member names). Numbers, booleans, nested records
// and arrays are set by the exports that have them.
#include "core/jni/jni_frame.h"
#include "core/include/qvu_records.h"

namespace qvujni {

// General
extern const RecordClass<_QVUAdaptersDTO_> kAdapterClass;  // + NumberOfPorts, SlotNumber, PortNames
extern const RecordClass<_PortWWNDTO_> kPortWWNClass;      // + Type

// iSCSI
extern const RecordClass<_iSCSIPortInformationDTO_> kIscsiPortInformationClass;
extern const RecordClass<_iSCSITcpIPConfigDTO_> kIscsiTcpIPConfigClass;
extern const RecordClass<_IscsiTargetPortalLogin_> kIscsiTargetPortalLoginClass;
extern const RecordClass<_iScsiLogin_> kIscsiTargetPortalLoginBlock;
extern const RecordClass<_IscsiTargetPortalDTO_> kIscsiTargetPortalClass;
extern const RecordClass<_IscsiTargetDTO_> kIscsiTargetClass;
extern const RecordClass<_IscsiTargetLogin_> kIscsiTargetLoginClass;  // + Manual
extern const RecordClass<_iScsiLogin_> kIscsiTargetLoginBlock;
extern const RecordClass<IscsiTargetLogoutDTO> kIscsiTargetLogoutClass;  // + SessionIDs
extern const RecordClass<IscsiTargetLunDTO> kIscsiTargetLunClass;
extern const RecordClass<_iscsiStatistics> kIscsiStatisticsClass;
extern const RecordClass<IscsiTargetSessionInfoDTO> kIscsiSessionQueryClass;  // what is asked
extern const RecordClass<IscsiTargetSessionInfoDTO> kIscsiSessionInfoClass;   // the answer
extern const RecordClass<_IscsiIsnsDTO_> kIscsiIsnsClass;
extern const RecordClass<_IscsiDiagPingTestDTO_> kIscsiDiagPingTestClass;
extern const RecordClass<_IscsiDiagPingResultDTO_> kIscsiDiagPingResultClass;
extern const RecordClass<_IscsiDefaultDriverParameters_> kIscsiDefaultDriverParametersClass;
extern const RecordClass<_iScsiInitiatorLogin_> kIscsiInitiatorLoginClass;
extern const RecordClass<_iScsiLogin_> kIscsiInitiatorLoginBlock;
extern const RecordClass<_IscsiBootConfiguration_> kIscsiBootConfigClass;

// FCoE
extern const RecordClass<_FCoEPortInformationDTO_> kFCoEPortInformationClass;
extern const RecordClass<_fcoetargetinfo> kFcoeTargetInfoClass;
extern const RecordClass<_fcoeMappedTargetInfo> kFcoeMappedTargetInfoClass;
extern const RecordClass<FcoeTargetLunDTO> kFCoETargetLunClass;
extern const RecordClass<_fcoePortStatisticsDTO> kFCoEPortStatisticsClass;
extern const RecordClass<_fcoePersistentTargetInfo> kFcoePersistentTInfoClass;
extern const RecordClass<_DCBInfo> kDCBInfoClass;            // + Local, Remote
extern const RecordClass<_LocalDCB> kLocalDCBClass;          // + PFC, ETS
extern const RecordClass<_RemoteDCB> kRemoteDCBClass;        // + PFC, ETS
extern const RecordClass<_PFC> kPFCClass;
extern const RecordClass<_ETS> kETSClass;
extern const RecordClass<_DCBCfg> kDCBCfgClass;              // + PFCCfg, ETSCfg
extern const RecordClass<_FCoEDiagFCPingTestRequestDTO_> kFCPingRequestClass;
extern const RecordClass<_FCoEDiagFCPingTestResultDTO_> kFCPingResultClass;
extern const RecordClass<_FCoEBootConfigDTO> kFCoEBootConfigClass;  // + GenBootConfig, TargetDetails
extern const RecordClass<TargetPortDetails> kTargetPortDetailsClass;

// Placeholders: every field the text "Not Available".
struct PlaceholderClass {
  const char* name;
  std::vector<const char*> fields;
};
extern const PlaceholderClass kMaintenanceClass;
extern const PlaceholderClass kDriverParametersClass;
extern const PlaceholderClass kFIPClass;

}  // namespace qvujni
