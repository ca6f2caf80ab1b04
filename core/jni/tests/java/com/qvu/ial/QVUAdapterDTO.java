package com.qvu.ial;

public class QVUAdapterDTO {
    public String Name;
    public int NumberOfPorts;
    public int SlotNumber;
    public String[] PortNames;
}
