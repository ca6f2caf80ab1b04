package com.qvu.ial;

public class ErrorMessageDTO {
    public int errorCode;
    public String message;
    public String action;
    public String additional;
    public String detail;
}
