package com.qvu.ial;

public class FcoePersistentTInfoDTO {
    public String PortWWN;
    public String NodeWWN;
    public String deviceId;
    public String bindingType;
    public String OSDeviceName;
    public String ScsiBusNumber;
    public String ScsiTargetNumber;
    public String ScsiOSLun;
}
