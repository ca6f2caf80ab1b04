package com.qvu.ial;

public class IscsiTargetLunDTO {
    public String LunName;
    public String BlockSize;
    public String Capacity;
    public String Manufacture;
    public String Model;
    public String DeviceType;
    public String Status;
}
