package com.qvu.ial;

public class FCoEPortStatisticsDTO {
    public String TxFrames;
    public String RxFrames;
    public String TxBytes;
    public String RxBytes;
    public String DropedFrames;
    public String NOSCount;
    public String SequencesDropped;
    public String FCCRCErrorFrames;
    public String WrongFCoEVersionFrames;
    public String EOFAFrames;
    public String MissingFrames;
    public String SequenceTimeouts;
    public String ReadRequests;
    public String WriteRequests;
    public String ControlRequests;
    public String ReadMegabytes;
    public String WriteMegabytes;
    public String FIPVlanNegotiations;
    public String FIPFabricDiscoveries;
    public String FLOGICount;
    public String FDISCCount;
    public String ULPTOVExpirations;
    public String RECExpirations;
    public String ABTSCount;
    public String SRRCount;
    public String ResetLUNCount;
    public String ResetTargetCount;
    public String SessionLevelRecoveryCount;
    public String LinkFailures;
}
