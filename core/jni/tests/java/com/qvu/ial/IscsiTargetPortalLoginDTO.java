package com.qvu.ial;

public class IscsiTargetPortalLoginDTO {
    public String IPAddress;
    public String PortNumber;
    public String AuthMethod;
    public String TargetCHAPName;
    public String TargetSecret;
    public String InitiatorCHAPName;
    public String InitiatorSecret;
}
