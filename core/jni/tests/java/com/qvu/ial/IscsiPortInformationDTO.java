package com.qvu.ial;

public class IscsiPortInformationDTO {
    public String DriverName;
    public String DriverVersion;
    public String FirmwareVersion;
    public String PMACAddress;
    public String PCIFunction;
    public String PCIBus;
    public String MaxFrameSize;
    public String DHCPEnabled;
    public String IPAddress;
    public String SubnetMask;
    public String Gateway;
    public String VlanEnabled;
    public String VlanID;
    public String VlanPriority;
    public String LinkStatus;
    public String PortSpeed;
    public String MaxLinkSpeed;
    public String Name;
    public String DHCPEnabledIpv6;
    public String StaticIpv6;
    public String StaticPrefixlen;
    public String GatewayIpv6;
}
