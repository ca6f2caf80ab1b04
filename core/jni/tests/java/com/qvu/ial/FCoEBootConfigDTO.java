package com.qvu.ial;

public class FCoEBootConfigDTO {
    public String Vendor;
    public String BootToFCoETarget;
    public String TargetAsFirstHDD;
    public GenBootConfigDetails GenBootConfig;
    public TargetPortDetails[] TargetDetails;
}
