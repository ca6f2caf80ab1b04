package com.qvu.ial;

public class FcoeMappedTargetInfoDTO {
    public String classOfService;
    public String fabricName;
    public String nodeName;
    public String OsDeviceName;
    public String portFCId;
    public String portMaxFrameSize;
    public String portName;
    public String portType;
    public String ScsiBusNumber;
    public String ScsiTargetNumber;
}
