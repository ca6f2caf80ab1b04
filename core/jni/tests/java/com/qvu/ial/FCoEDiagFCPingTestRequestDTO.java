package com.qvu.ial;

public class FCoEDiagFCPingTestRequestDTO {
    public String IterationCount;
    public String Timeout;
    public String TargetWWPN;
}
