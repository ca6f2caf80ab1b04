package com.qvu.ial;

public class IscsiIsnsDTO {
    public String IPAddress;
}
