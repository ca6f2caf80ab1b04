package com.qvu.ial;

public class FIPDTO {
    public String PrimaryFabricName;
    public String PrimarySwitchName;
    public String VLANID;
    public String AdditionalVLANID;
    public String FCMap;
}
