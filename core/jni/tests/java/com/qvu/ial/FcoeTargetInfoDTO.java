package com.qvu.ial;

public class FcoeTargetInfoDTO {
    public String deviceId;
    public String portName;
    public String nodeName;
    public String fabricPortName;
}
