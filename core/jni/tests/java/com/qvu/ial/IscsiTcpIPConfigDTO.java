package com.qvu.ial;

public class IscsiTcpIPConfigDTO {
    public String DHCPEnabled;
    public String IPAddress;
    public String SubnetMask;
    public String Gateway;
    public String VlanEnabled;
    public String VlanID;
    public String VlanPriority;
    public String MaxFrameSize;
    public String DHCPEnabledIpv6;
    public String StaticIpv6;
    public String StaticPrefixlen;
    public String GatewayIpv6;
}
