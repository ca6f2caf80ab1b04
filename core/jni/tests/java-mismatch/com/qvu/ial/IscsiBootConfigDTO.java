package com.qvu.ial;

// Lacks a field that the bridge reads, for the test of a front end that disagrees with it.

public class IscsiBootConfigDTO {
    public String TCP_DHCP;
    public String ISCSI_DHCP;
    public String CHAP;
    public String ISCSITargetBoot;
    public String LUNRetryCount;
    public String HBABootMode;
    public String LinkUpDelay;
    public String IPAddress;
    public String SubnetMask;
    public String DefaultGateway;
    public String iSCSIName;
    public String InitiatorCHAPName;
    public String InitiatorSecret;
    public String Connect_Primary;
    public String IPAddress_Primary;
    public String Port_Primary;
    public String BootLun_Primary;
    public String iSCSIName_Primary;
    public String TargetCHAPName_Primary;
    public String TargetSecret_Primary;
    public String Connect_Secondary;
    public String IPAddress_Secondary;
    public String Port_Secondary;
    public String BootLun_Secondary;
    public String iSCSIName_Secondary;
    public String TargetCHAPName_Secondary;
    public String MPIO_Enabled;
    public String Secondary_MAC;
    public String MPIO_Target_Portal;
    public String MPIO_Target_Name;
}
