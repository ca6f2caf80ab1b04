package com.qvu.ial;

public class GenZURBootConfig {
    public int LinkUpDelytime;
    public int LUNBusyRetryCount;
    public int FabricDiscoveryRetry;
}
