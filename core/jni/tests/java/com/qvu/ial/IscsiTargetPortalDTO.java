package com.qvu.ial;

public class IscsiTargetPortalDTO {
    public String IPAddress;
    public String PortNumber;
}
