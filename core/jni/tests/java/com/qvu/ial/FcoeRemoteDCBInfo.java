package com.qvu.ial;

public class FcoeRemoteDCBInfo {
    public String RemoteAppPriorityWilling;
    public String RemotePFCWilling;
    public String RemoteETSWilling;
    public String RemoteETSRecommendationValid;
    public FcoePFCInfo PFC;
    public FcoeETSInfo ETS;
}
