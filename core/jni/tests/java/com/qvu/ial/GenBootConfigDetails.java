package com.qvu.ial;

public class GenBootConfigDetails {
    public GenKSXBootConfig KSXConfig;
    public GenZURBootConfig ZURConfig;
}
