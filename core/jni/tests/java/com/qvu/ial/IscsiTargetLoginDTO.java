package com.qvu.ial;

public class IscsiTargetLoginDTO {
    public String TargetName;
    public String TargetAlias;
    public String PortalIPAddress;
    public String PortalPortNumber;
    public String ImmediateData;
    public String HeaderDigest;
    public String DataDigest;
    public String AuthMethod;
    public String TargetCHAPName;
    public String TargetSecret;
    public String InitiatorCHAPName;
    public String InitiatorSecret;
    public String Multipath;
    public boolean Manual;
}
