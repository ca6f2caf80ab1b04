package com.qvu.ial.api;

import com.qvu.ial.*;

// The front end's view of libqvucore: the natives the library exports. The front end loads the
// library itself before the first call.
public class AdapterAPI {
    // General
    public native int init(String language);
    public native int close();
    public native int minimumDriverFirmwareCheck();
    public native void log();
    public native String getHostName();
    public native ErrorMessageDTO getLastErrorMessage();
    public native QVUAdapterDTO[] getCNAAdapters();
    public native PortWWNDTO[] getCNAPorts();
    public native PortWWNDTO[] getPortWWNs(String adapterName, String portName);
    public native String getNicPartitionMode(String portId);

    // iSCSI
    public native IscsiPortInformationDTO getiSCSIPortInformation(String portId);
    public native int setTCPIPConfiguration(String portId, IscsiTcpIPConfigDTO config);
    public native int addTargetPortal(String portId, IscsiTargetPortalLoginDTO portal);
    public native int removeTargetPortal(String portId, String ipAddress, String portNumber);
    public native IscsiTargetPortalDTO[] getISCSITargetPortals(String portId);
    public native IscsiTargetDTO[] getISCSITarget(String portId, int type);
    public native IscsiTargetDTO getISCSITargetInformation(String portId, String targetName);
    public native int iSCSITargetLogin(String portId, IscsiTargetLoginDTO login);
    public native int iSCSITargetLogout(String portId, IscsiTargetLogoutDTO logout);
    public native int iSCSITargetRemove(String portId, String targetName);
    public native IscsiTargetLunDTO[] getiSCSITargetLuns(String portId, String targetName);
    public native IscsiStatisticsDTO getISCSIStatitistics(String portId);
    public native boolean resetiSCSIStatistics(String portId);
    public native int getISCSISessionInformation(String portId, IscsiTargetSessionInfoDTO query,
                                                 IscsiTargetSessionInfoDTO answer);
    public native IscsiDiagPingResultDTO DiagnosticsPingTest(String portId, IscsiDiagPingTestDTO request);
    public native IscsiDefaultDriverParametersDTO getDefaultDriverParameters(String portId);
    public native IscsiBootConfigDTO getiSCSIBootConfiguration(String portId);
    public native int setiSCSIBootConfiguration(String portId, IscsiBootConfigDTO config);
    public native int iSCSIAddiSNSServer(String portId, String serverAddress);
    public native int iSCSIRemoveiSNSServer(String portId, String serverAddress);
    public native IscsiIsnsDTO[] getiSCSIiSNSServerList(String portId);
    public native String getInitiator();
    public native int setInitiatorLogin(IscsiInitiatorLoginDTO login);
    public native String[] getInitiators();

    // FCoE
    public native FCoEPortInformationDTO getFCoEPortInformation(String portWWN);
    public native FcoeTargetInfoDTO[] getAllFCoETargetList(String portWWN);
    public native FcoeMappedTargetInfoDTO[] getCurrentFCoETargetMappings(String portWWN);
    public native FcoeMappedTargetInfoDTO getFCoETargetInformation(String portWWN, String targetWWPN);
    public native FCoETargetLunDTO[] getFCoETargetLuns(String portWWN, String targetWWPN);
    public native FCoEPortStatisticsDTO getFCoEPortStatistics(String portWWN);
    public native FcoePersistentTInfoDTO[] getPersistentTargetBinding(String portWWN);
    public native FCoE_DCBInfoDTO getDCBInformation(String portWWN);
    public native FCoEDiagFCPingTestResultDTO DiagnosticsFCPingTest(String portWWN,
                                                                    FCoEDiagFCPingTestRequestDTO request);
    public native boolean resetFCoEStatistics(String portWWN);
    public native FCoEBootConfigDTO getFCoEBootConfiguration(String portWWN);
    public native int setFCoEBootConfiguration(String portWWN, FCoEBootConfigDTO config);
    public native int setDCBParameters(String portWWN, FCoE_DCBCfgDTO config);
    public native FCoE_DCBCfgDTO getDCBConfiguration(String portWWN);
    public native MaintenanceDTO getMaintenance();
    public native DriverParametersDTO getDriverParameters();
    public native FIPDTO getFIP();
}
