package com.qvu.ial;

public class FCoEPortInformationDTO {
    public String portWWN;
    public String nodeWWN;
    public String fabricName;
    public String portFCID;
    public String pciFunction;
    public String pciBus;
    public String driverVersion;
    public String driverName;
    public String firmwareVersion;
    public String discoveredPorts;
    public String portType;
    public String osDeviceName;
    public String symbolicNodeName;
    public String suppCOS;
    public String suppFC4Types;
    public String linkState;
    public String portSpeed;
    public String portBandwidth;
    public String FCFPortWWN;
    public String FCFNodeWWN;
    public String FPMAMacAddress;
    public String FCFMacAddress;
    public String FabricVLAN;
    public String FabricPriority;
    public String MTU;
    public String FCFSelectionMethod;
}
