package com.qvu.ial;

public class FcoeETSInfo {
    public String PriorityAssignmentStringTable;
    public String AppPriorityAssignments;
    public String PriGroupBandwidthTable;
}
