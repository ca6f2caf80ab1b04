package com.qvu.ial;

public class TargetPortDetails {
    public String PortWWN;
    public String BootLun;
    public String Status;
}
