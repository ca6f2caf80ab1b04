package com.qvu.ial;

public class FcoeLocalDCBInfo {
    public String PFCStatus;
    public String ETSStatus;
    public String ConfigurationMismatch;
    public String PriorityAppMismatch;
    public String PriorityTaggingStatus;
    public FcoePFCInfo PFC;
    public FcoeETSInfo ETS;
}
