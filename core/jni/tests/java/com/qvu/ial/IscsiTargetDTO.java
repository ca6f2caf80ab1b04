package com.qvu.ial;

public class IscsiTargetDTO {
    public String ISCSIName;
    public String Alias;
    public String Status;
    public String PortalIPAddress;
    public String PortalPortNumber;
    public String Manual;
    public String SessionCount;
}
