package com.qvu.ial;

public class PortWWNDTO {
    public String portWWN;
    public int Type;
    public String state;
}
