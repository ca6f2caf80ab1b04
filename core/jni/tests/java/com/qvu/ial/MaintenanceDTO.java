package com.qvu.ial;

public class MaintenanceDTO {
    public String FlashFwVersion;
    public String ActiveFwVersion;
    public String ServerProcessorFwName;
    public String ULPFwName;
    public String CurrentWWNN;
    public String CurrentWWPN;
    public String PendingWWNN;
    public String PendingWWPN;
}
