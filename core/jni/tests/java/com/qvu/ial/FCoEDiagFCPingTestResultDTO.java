package com.qvu.ial;

public class FCoEDiagFCPingTestResultDTO {
    public String totalPingsAttempted;
    public String successfulPings;
    public String unsuccessfulPings;
    public String minPingWait_ms;
    public String maxPingWait_ms;
    public String totalOfPingWait_ms;
}
