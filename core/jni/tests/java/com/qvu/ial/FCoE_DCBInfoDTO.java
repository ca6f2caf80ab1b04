package com.qvu.ial;

public class FCoE_DCBInfoDTO {
    public String DCBStatus;
    public String DCBMode;
    public String PFCStatus;
    public String ETSStatus;
    public FcoeLocalDCBInfo Local;
    public FcoeRemoteDCBInfo Remote;
}
