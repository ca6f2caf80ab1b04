package com.qvu.ial;

public class IscsiDiagPingTestDTO {
    public String RequestCount;
    public String RequestSize;
    public String Timeout;
    public String IPv4Address;
}
