package com.qvu.ial;

public class DriverParametersDTO {
    public String portWWN;
    public String installedDriverType;
    public String ack0;
    public String crcount;
    public String crdelay;
    public String enablenpiv;
    public String fcpclass;
    public String fdmion;
    public String linkspeed;
    public String logverbose;
    public String lunqueuelength;
    public String maxluns;
    public String nondevtmo;
    public String scandown;
    public String topology;
    public String useadisc;
    public String usemsi;
}
