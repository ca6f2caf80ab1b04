package com.qvu.ial;

public class IscsiStatisticsDTO {
    public String LoginAcceptResponses;
    public String LoginAuthFailureResponses;
    public String LoginAuthFailures;
    public String LoginFailures;
    public String LoginOtherFailureResponses;
    public String LoginRedirectResponses;
    public String LoginNegotiateFails;
    public String LogoutNormals;
    public String LogoutOthers;
    public String SessionCount;
    public String SessionFailureCount;
    public String SessionConnectionTimeout;
    public String SessionDigestErrors;
    public String SessionFormatErrors;
}
