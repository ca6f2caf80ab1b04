package com.qvu.ial;

public class FCoE_DCBCfgDTO {
    public String PFCEnable;
    public String ETSEnable;
    public FcoePFCInfo PFCCfg;
    public FcoeETSInfo ETSCfg;
}
