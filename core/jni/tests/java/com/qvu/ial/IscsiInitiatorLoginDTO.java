package com.qvu.ial;

public class IscsiInitiatorLoginDTO {
    public String InitiatoriScsiName;
    public String InitiatorAlias;
    public String HeaderDigest;
    public String DataDigest;
    public String AuthMethod;
    public String TargetCHAPName;
    public String TargetSecret;
    public String InitiatorCHAPName;
    public String InitiatorSecret;
}
