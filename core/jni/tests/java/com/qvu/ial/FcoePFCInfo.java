package com.qvu.ial;

public class FcoePFCInfo {
    public String PFCEnabledOnPriorities;
    public String PFCDisabledOnPriorities;
}
