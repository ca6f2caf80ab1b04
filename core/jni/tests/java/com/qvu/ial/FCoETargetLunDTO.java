package com.qvu.ial;

public class FCoETargetLunDTO {
    public String LunName;
    public String BlockSize;
    public String Capacity;
    public String Manufacture;
    public String ProductId;
    public String Revision;
    public String SerialNumber;
    public String Status;
    public String FcpLun;
    public String OSDeviceName;
    public String DeviceType;
    public String TargetPWWN;
}
