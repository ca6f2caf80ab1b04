package com.qvu.ial;

public class GenKSXBootConfig {
    public int LinkUpDelytime;
    public int LUNBusyRetryCount;
    public int FabricDiscoveryRetry;
}
