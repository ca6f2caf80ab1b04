package com.qvu.ial;

public class IscsiDefaultDriverParametersDTO {
    public String InitialR2T;
    public String ImmediateData;
    public String MaxOutstandingR2T;
    public String FirstBurstLength;
    public String MaxBurstLength;
    public String DefaultTime2Wait;
    public String DefaultTime2Retain;
    public String HeaderDigest;
    public String DataDigest;
    public String MaxConnections;
    public String DataPDUInOrder;
    public String DataSequenceInOrder;
    public String MaxReceiveDataSegmentLength;
    public String ErrorRecoveryLevel;
}
