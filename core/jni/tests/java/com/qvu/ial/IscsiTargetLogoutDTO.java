package com.qvu.ial;

public class IscsiTargetLogoutDTO {
    public String TargetName;
    public String[] SessionIDs;
}
