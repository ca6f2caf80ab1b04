package com.qvu.ial;

public class IscsiDiagPingResultDTO {
    public String ResponsesReceived;
    public String Status;
}
