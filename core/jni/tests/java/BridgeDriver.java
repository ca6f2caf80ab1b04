import com.qvu.ial.*;
import com.qvu.ial.api.AdapterAPI;
import java.lang.reflect.Field;
import java.util.HashMap;
import java.util.Map;

// Drives libqvucore's natives as a front end would. Loads the library named by -Dqvu.core, runs
// one mode's checks and ends with "N passed, N failed". Lines "obs NAME=VALUE" report what the
// natives answered, for the test around it to compare with its oracles (non-ASCII as \\uXXXX).
//
//   BridgeDriver before               what the natives answer before init
//   BridgeDriver chain KEY=VALUE...   the whole chain on a simulated host
//   BridgeDriver texts KEY=VALUE...   texts through a localization file and the initiator name
//   BridgeDriver portals port=MAC     portal calls on a port without the portal 192.168.50.10
//   BridgeDriver refused port=MAC     a port's details through a server socket closed to this user
//   BridgeDriver refusal what=CALL port=ID [address=A]
//                                     one call that is refused (bootsave, isnsadd, isnsremove, tcpip,
//                                     fcoestats), and its last error
//   BridgeDriver steps port=MAC dir=DIR steps=STEP:CALLS,...
//                                     a port's details in steps the test lets go, on one session
//   BridgeDriver mismatch             classes that disagree with the bridge (another class path)
//   BridgeDriver fake                 the fake core's canned answers
//   BridgeDriver bench N              timing of a long LUN list through JNI
public class BridgeDriver {
    static int passed, failed;
    static final Map<String, String> arg = new HashMap<>();
    static final AdapterAPI api = new AdapterAPI();

    static void check(String what, boolean ok) {
        if (ok) passed++;
        else {
            failed++;
            System.out.println("FAIL " + what);
        }
    }

    static void same(String what, Object expected, Object actual) {
        boolean ok = expected == null ? actual == null : expected.equals(actual);
        check(what + ": expected <" + ascii(String.valueOf(expected)) + "> got <" + ascii(String.valueOf(actual)) + ">", ok);
    }

    static String ascii(String s) {
        StringBuilder b = new StringBuilder();
        for (char c : s.toCharArray()) {
            if (c >= 0x20 && c < 0x7F) b.append(c);
            else b.append(String.format("\\u%04X", (int) c));
        }
        return b.toString();
    }

    static void obs(String name, Object value) {
        System.out.println("obs " + name + "=" + ascii(String.valueOf(value)));
    }

    static int lastCode() { return api.getLastErrorMessage().errorCode; }

    // Every String field of a record equal to `value`.
    static boolean allFields(Object record, String value) throws IllegalAccessException {
        for (Field f : record.getClass().getFields())
            if (!value.equals(f.get(record))) return false;
        return record.getClass().getFields().length > 0;
    }

    static void placeholders() throws Exception {
        check("getMaintenance all Not Available", allFields(api.getMaintenance(), "Not Available"));
        check("getDriverParameters all Not Available", allFields(api.getDriverParameters(), "Not Available"));
        check("getFIP all Not Available", allFields(api.getFIP(), "Not Available"));
        check("getCNAPorts null", api.getCNAPorts() == null);
        check("getInitiators null", api.getInitiators() == null);
        api.log();
    }

    // ---- the whole chain ------------------------------------------------------------------------

    static void chain() throws Exception {
        String iscsi = arg.get("iscsiPort"), fcoe = arg.get("fcoePort");
        same("init", 0, api.init("en"));
        same("host name", arg.get("host"), api.getHostName());
        ErrorMessageDTO ok = api.getLastErrorMessage();
        same("code after a success", 0, ok.errorCode);
        check("texts empty after a success", ok.message.isEmpty() && ok.action.isEmpty() && ok.additional.isEmpty() && ok.detail.isEmpty());

        QVUAdapterDTO slot = null;
        for (QVUAdapterDTO a : api.getCNAAdapters())
            if (a.SlotNumber == Integer.parseInt(arg.get("slot"))) slot = a;
        check("adapter in the slot", slot != null);
        same("adapter name", "Slot " + arg.get("slot") + " : " + arg.get("adapter"), slot.Name);
        same("a name per port", slot.NumberOfPorts, slot.PortNames.length);
        same("port names", "Port 1,Port 2", String.join(",", new java.util.TreeSet<>(java.util.Arrays.asList(slot.PortNames))));
        // A port with an iSCSI and an FCoE function is listed once per function; its name answers
        // both ids, the iSCSI function first (discovered first), so the FCoE exports find their port.
        same("Port 1 listed once per function", 2, java.util.Collections.frequency(java.util.Arrays.asList(slot.PortNames), "Port 1"));
        StringBuilder first = new StringBuilder();
        for (PortWWNDTO p : api.getPortWWNs(slot.Name, "Port 1")) first.append(p.portWWN).append('/').append(p.Type).append(' ');
        same("Port 1 ids", iscsi + "/2 " + fcoe + "/1 ", first.toString());
        same("no such port", 0, api.getPortWWNs(slot.Name, "Port 9").length);
        same("no such adapter", 0, api.getPortWWNs(null, "Port 1").length);
        obs("mode", api.getNicPartitionMode(iscsi));
        same("mode of no port", "Unknown", api.getNicPartitionMode("00:00:00:00:00:00"));
        same("code of no port", 0x8005, lastCode());

        check("unknown port", api.getiSCSIPortInformation("02:00:00:00:00:01") == null);
        ErrorMessageDTO unknown = api.getLastErrorMessage();
        same("code of an unknown port", 0x8005, unknown.errorCode);
        check("message of an unknown port", !unknown.message.isEmpty());
        check("null port id", api.getiSCSIPortInformation(null) == null);
        same("code of a null port id", 0x8005, lastCode());

        iscsiReads(iscsi);
        iscsiWrites(iscsi);
        fcoeReads(fcoe);
        fcoeWrites(fcoe);
        same("close", 0, api.close());
    }

    // Before init, in a process of its own: a failure there leaves the core a message table that
    // init does not replace, so init would open no log.
    static void before() throws Exception {
        check("getCNAAdapters before init is null", api.getCNAAdapters() == null);
        same("code before init", 1, lastCode());
        placeholders();
        same("init with a language that is no text", 0x8000, api.init("\uD800"));
        check("core still closed", api.getCNAAdapters() == null);
        same("init without a language", 0x8000, api.init(null));
        check("core still closed after init(null)", api.getCNAAdapters() == null);
    }

    static void iscsiReads(String port) {
        IscsiPortInformationDTO info = api.getiSCSIPortInformation(port);
        same("port information MAC", port, info.PMACAddress);
        // The default host's iSCSI port is a 10 Gbit/s port: its maximum is that speed.
        same("max link speed", "10 Gbps", info.MaxLinkSpeed);
        obs("iscsi.IPAddress", info.IPAddress);
        obs("iscsi.DriverName", info.DriverName);
        obs("iscsi.FirmwareVersion", info.FirmwareVersion);
        obs("initiator", api.getInitiator());

        int all = api.getISCSITarget(port, 0).length;
        for (int type : new int[] {-1, 3}) same("targets of type " + type, all, api.getISCSITarget(port, type).length);
        IscsiTargetDTO[] active = api.getISCSITarget(port, 1);
        IscsiTargetDTO[] refreshed = api.getISCSITarget(port, 2);
        check("active targets", active != null && active.length <= all);
        check("refreshed targets", refreshed != null);
        obs("targets", all + " " + active.length);
        String name = api.getISCSITarget(port, 0)[0].ISCSIName;
        IscsiTargetDTO one = api.getISCSITargetInformation(port, name);
        same("one target", name, one.ISCSIName);
        obs("target0", name + " " + one.Status + " " + one.SessionCount);
        IscsiTargetLunDTO[] luns = api.getiSCSITargetLuns(port, name);
        check("LUNs answered", luns != null);
        if (luns.length > 0) obs("lun0", luns[0].Model + " " + luns[0].Capacity);
        check("no such target", api.getISCSITargetInformation(port, "iqn.2000-01.com.example:none") == null);

        check("statistics unsupported", api.getISCSIStatitistics(port) == null);
        same("statistics code", 0xA007, lastCode());
        IscsiDiagPingTestDTO ping = new IscsiDiagPingTestDTO();
        ping.RequestCount = "1";
        ping.IPv4Address = "192.168.50.10";
        IscsiDiagPingResultDTO pong = api.DiagnosticsPingTest(port, ping);
        same("ping code", 0xA007, lastCode());
        check("ping object with empty texts", pong != null && pong.Status.isEmpty() && pong.ResponsesReceived.isEmpty());
        pong = api.DiagnosticsPingTest("02:00:00:00:00:01", null);
        same("ping of no port", 0x8005, lastCode());
        check("ping of no port answers an object", pong != null && pong.Status.isEmpty());

        IscsiDefaultDriverParametersDTO defaults = api.getDefaultDriverParameters(port);
        obs("MaxReceiveDataSegmentLength", defaults.MaxReceiveDataSegmentLength);
        check("iSNS list is an array", api.getiSCSIiSNSServerList(port) != null);
        check("portal list is an array", api.getISCSITargetPortals(port) != null);

        IscsiTargetSessionInfoDTO query = new IscsiTargetSessionInfoDTO();
        query.TargetName = name;
        query.SessionID = "0";
        IscsiTargetSessionInfoDTO answer = new IscsiTargetSessionInfoDTO();
        answer.ISID = "untouched";
        same("session of no port", 0x8005, api.getISCSISessionInformation("02:00:00:00:00:01", query, answer));
        check("answer untouched", "untouched".equals(answer.ISID) && answer.TargetName == null);
        int sessionResult = api.getISCSISessionInformation(port, query, answer);
        obs("session", sessionResult + " " + answer.TargetName + " " + answer.DestinationIP);

        IscsiBootConfigDTO boot = api.getiSCSIBootConfiguration(port);
        check("boot secrets hidden", boot.InitiatorSecret.isEmpty() && boot.TargetSecret_Primary.isEmpty() && boot.TargetSecret_Secondary.isEmpty());
        obs("boot.LinkUpDelay", boot.LinkUpDelay);
        obs("boot.IPAddress_Primary", boot.IPAddress_Primary);
    }

    static void iscsiWrites(String port) throws Exception {
        // The server that announces array2, added again: its records stay as they are.
        same("iSNS server added again", 0, api.iSCSIAddiSNSServer(port, "192.168.50.5"));
        // iscsiadm's refusal of an iSNS change is said with its reason, not as a broken provider.
        same("iSNS server that announces nothing", 0x9020, api.iSCSIAddiSNSServer(port, "192.168.50.6"));
        check("iSNS discovery's reason: " + api.getLastErrorMessage().additional,
              api.getLastErrorMessage().additional.equals("iscsiadm: the iSNS query failed (exit status 25)"));
        same("iSNS server not listed", 0x9021, api.iSCSIRemoveiSNSServer(port, "192.168.50.6"));
        check("iSNS removal's reason", api.getLastErrorMessage().additional.startsWith("iscsiadm: "));
        IscsiInitiatorLoginDTO initiator = new IscsiInitiatorLoginDTO();
        initiator.InitiatoriScsiName = arg.get("initiator");
        same("set initiator", 0, api.setInitiatorLogin(initiator));
        same("initiator read back", arg.get("initiator"), api.getInitiator());

        IscsiTargetPortalLoginDTO portal = new IscsiTargetPortalLoginDTO();
        portal.IPAddress = "192.168.50.10";
        portal.PortNumber = "3260";
        portal.AuthMethod = "One-way CHAP";
        portal.TargetCHAPName = "qvu-initiator";
        portal.TargetSecret = arg.get("portalSecret");
        same("add portal", 0, api.addTargetPortal(port, portal));
        IscsiTargetPortalDTO[] portals = api.getISCSITargetPortals(port);
        check("portal listed", portals.length > 0 && "192.168.50.10".equals(portals[0].IPAddress));
        same("null portal record", 0x8005, api.addTargetPortal("02:00:00:00:00:01", null));

        IscsiTcpIPConfigDTO tcp = new IscsiTcpIPConfigDTO();
        tcp.DHCPEnabled = "No";
        tcp.IPAddress = "192.168.50.43";
        tcp.SubnetMask = "255.255.255.0";
        tcp.Gateway = "192.168.50.1";
        tcp.DHCPEnabledIpv6 = "No";
        tcp.StaticIpv6 = "fd00:50::41";
        tcp.StaticPrefixlen = "64";
        // No record is refused with the core's reason, and nothing is written.
        String addressBefore = api.getiSCSIPortInformation(port).IPAddress;
        same("null TCP/IP record", 0x9018, api.setTCPIPConfiguration(port, null));
        check("null TCP/IP record has a reason", !api.getLastErrorMessage().message.isEmpty());
        same("null TCP/IP record changes nothing", addressBefore, api.getiSCSIPortInformation(port).IPAddress);
        tcp.SubnetMask = "255.0.255.0";
        same("mask with a gap in its ones", 0x9018, api.setTCPIPConfiguration(port, tcp));
        same("mask with a gap changes nothing", addressBefore, api.getiSCSIPortInformation(port).IPAddress);
        tcp.SubnetMask = "255.255.255.0";
        same("set TCP/IP", 0, api.setTCPIPConfiguration(port, tcp));
        same("TCP/IP read back", "192.168.50.43", api.getiSCSIPortInformation(port).IPAddress);
        same("IPv6 prefix read back", "64", api.getiSCSIPortInformation(port).StaticPrefixlen);

        // The port's block is in IPv6 mode: the block as read, secrets hidden, takes a new link-up
        // delay and keeps its addresses; an IPv4 address for it is refused.
        IscsiBootConfigDTO v6 = api.getiSCSIBootConfiguration(port);
        same("IPv6 block's address", "N/A", v6.IPAddress_Primary);
        v6.LinkUpDelay = arg.get("linkUpDelay");
        same("set boot in IPv6 mode", 0, api.setiSCSIBootConfiguration(port, v6));
        same("IPv6 block's link-up delay set", arg.get("linkUpDelay"), api.getiSCSIBootConfiguration(port).LinkUpDelay);
        v6.IPAddress_Primary = "192.168.50.77";
        same("IPv4 address for an IPv6 block", 0x8000, api.setiSCSIBootConfiguration(port, v6));

        // The boot port's block is in IPv4 mode: the link-up delay and the primary target change.
        String bootPort = arg.get("bootPort");
        IscsiBootConfigDTO boot = api.getiSCSIBootConfiguration(bootPort);
        // No record is refused with the core's reason, and the block keeps its values.
        same("null boot record", 0x8000, api.setiSCSIBootConfiguration(bootPort, null));
        check("null boot record has a reason", !api.getLastErrorMessage().additional.isEmpty());
        same("null boot record changes nothing", boot.LinkUpDelay, api.getiSCSIBootConfiguration(bootPort).LinkUpDelay);
        same("null boot record of no port", 0x8005, api.setiSCSIBootConfiguration("02:00:00:00:00:01", null));
        boot.LinkUpDelay = arg.get("linkUpDelay");
        boot.IPAddress_Primary = "192.168.50.77";
        boot.DefaultGateway = null;
        same("set boot", 0, api.setiSCSIBootConfiguration(bootPort, boot));
        IscsiBootConfigDTO after = api.getiSCSIBootConfiguration(bootPort);
        same("link-up delay set", arg.get("linkUpDelay"), after.LinkUpDelay);
        same("primary set", "192.168.50.77", after.IPAddress_Primary);
        check("secrets still hidden", after.TargetSecret_Primary.isEmpty());
        same("set boot of no port", 0x8005, api.setiSCSIBootConfiguration("02:00:00:00:00:01", boot));

        // A number the block's field cannot hold is refused with the setting named, never cut.
        String[][] unfit = {{"BootLun_Primary", "70000", "Primary target boot LUN"},
                            {"LUNRetryCount", "70000", "LUN busy retry count"},
                            {"LinkUpDelay", "256", "Link-up delay"}};
        for (String[] c : unfit) {
            IscsiBootConfigDTO wrong = api.getiSCSIBootConfiguration(bootPort);
            IscsiBootConfigDTO.class.getField(c[0]).set(wrong, c[1]);
            same("unfit " + c[0], 0xA01A, api.setiSCSIBootConfiguration(bootPort, wrong));
            String additional = api.getLastErrorMessage().additional;
            check("unfit " + c[0] + " is named: " + additional, additional.startsWith(c[2] + ": "));
            same("unfit " + c[0] + " changes nothing", IscsiBootConfigDTO.class.getField(c[0]).get(after),
                 IscsiBootConfigDTO.class.getField(c[0]).get(api.getiSCSIBootConfiguration(bootPort)));
        }
    }

    static void fcoeReads(String port) {
        FCoEPortInformationDTO info = api.getFCoEPortInformation(port);
        same("FCoE port WWN", port, info.portWWN);
        obs("fcoe.linkState", info.linkState);
        obs("fcoe.nodeWWN", info.nodeWWN);
        FcoeMappedTargetInfoDTO[] mapped = api.getCurrentFCoETargetMappings(port);
        obs("mapped0", mapped[0].portName);
        same("one mapped target", mapped[0].portName, api.getFCoETargetInformation(port, mapped[0].portName).portName);
        FCoETargetLunDTO[] luns = api.getFCoETargetLuns(port, mapped[0].portName);
        obs("fcoeLuns", luns.length + " " + luns[0].LunName);
        same("LUNs of every target, null WWPN", api.getFCoETargetLuns(port, "").length, api.getFCoETargetLuns(port, null).length);
        FcoeTargetInfoDTO[] fabric = api.getAllFCoETargetList(port);
        obs("fabric", fabric == null ? "null" : String.valueOf(fabric.length));
        FcoePersistentTInfoDTO[] bindings = api.getPersistentTargetBinding(port);
        obs("bindings", bindings == null ? "null code " + lastCode() : String.valueOf(bindings.length));
        FCoEPortStatisticsDTO stats = api.getFCoEPortStatistics(port);
        obs("stats.TxFrames", stats == null ? "null" : stats.TxFrames);
        obs("resetFCoE", api.resetFCoEStatistics(port));

        FCoE_DCBInfoDTO dcb = api.getDCBInformation(port);
        obs("dcb.DCBStatus", dcb.DCBStatus);
        check("DCB nested", dcb.Local != null && dcb.Local.PFC != null && dcb.Local.ETS != null && dcb.Remote != null && dcb.Remote.ETS != null);
        obs("dcb.local.bandwidth", dcb.Local.ETS.PriGroupBandwidthTable);

        FCoEDiagFCPingTestRequestDTO ping = new FCoEDiagFCPingTestRequestDTO();
        ping.IterationCount = "1";
        ping.Timeout = "5";
        ping.TargetWWPN = mapped[0].portName;
        obs("fcping", api.DiagnosticsFCPingTest(port, ping).successfulPings);
        FCoEDiagFCPingTestResultDTO none = api.DiagnosticsFCPingTest("20:00:00:00:00:00:00:01", ping);
        same("FC ping of no port", 0x8005, lastCode());
        check("FC ping of no port empty", none.successfulPings.isEmpty() && none.totalPingsAttempted.isEmpty());
        check("no port: null list", api.getCurrentFCoETargetMappings("20:00:00:00:00:00:00:01") == null);
        // Another port of the adapter, without a fabric login: the first port's target is none of its own.
        String other = arg.get("otherFcoePort");
        if (other != null) {
            FCoETargetLunDTO[] otherLuns = api.getFCoETargetLuns(other, mapped[0].portName);
            obs("other.fcoeLuns", otherLuns == null ? "null" : String.valueOf(otherLuns.length));
            ping.Timeout = "1";
            obs("other.fcping", api.DiagnosticsFCPingTest(other, ping).successfulPings);
        }

        FCoEBootConfigDTO boot = api.getFCoEBootConfiguration(port);
        same("eight boot rows", 8, boot.TargetDetails.length);
        GenBootConfigDetails gen = boot.GenBootConfig;
        check("vendor numbers present", "KSX".equals(boot.Vendor) ? gen.KSXConfig != null && gen.ZURConfig == null
                                        : "ZUR".equals(boot.Vendor) ? gen.ZURConfig != null && gen.KSXConfig == null
                                        : gen.KSXConfig == null && gen.ZURConfig == null);
        obs("fcoeBoot", boot.Vendor + " " + boot.BootToFCoETarget + " " + boot.TargetDetails[0].PortWWN);
    }

    static int[] numbers(FCoEBootConfigDTO b) {
        Object n = "KSX".equals(b.Vendor) ? b.GenBootConfig.KSXConfig : b.GenBootConfig.ZURConfig;
        if (n instanceof GenKSXBootConfig) {
            GenKSXBootConfig k = (GenKSXBootConfig) n;
            return new int[] {k.LinkUpDelytime, k.LUNBusyRetryCount, k.FabricDiscoveryRetry};
        }
        GenZURBootConfig z = (GenZURBootConfig) n;
        return new int[] {z.LinkUpDelytime, z.LUNBusyRetryCount, z.FabricDiscoveryRetry};
    }

    static void fcoeWrites(String port) {
        FCoE_DCBCfgDTO dcb = new FCoE_DCBCfgDTO();
        dcb.PFCEnable = "Enable";
        dcb.ETSEnable = "Enable";
        dcb.PFCCfg = new FcoePFCInfo();
        dcb.PFCCfg.PFCEnabledOnPriorities = "3";
        dcb.ETSCfg = new FcoeETSInfo();
        dcb.ETSCfg.PriorityAssignmentStringTable = "0:0 1 2 4 5 6 7,1:3";
        dcb.ETSCfg.AppPriorityAssignments = "FCoE:3";
        dcb.ETSCfg.PriGroupBandwidthTable = arg.get("bandwidths");
        same("set DCB", 0, api.setDCBParameters(port, dcb));
        same("DCB read back", arg.get("bandwidths"), api.getDCBConfiguration(port).ETSCfg.PriGroupBandwidthTable.substring(0, arg.get("bandwidths").length()));

        // The configuration as read writes back as it is, then with numbers from Java.
        FCoEBootConfigDTO boot = api.getFCoEBootConfiguration(port);
        int[] image = numbers(boot);
        obs("fcoeBoot.numbers", image[0] + " " + image[1] + " " + image[2]);
        same("set FCoE boot as read", 0, api.setFCoEBootConfiguration(port, boot));
        same("numbers as read", java.util.Arrays.toString(image), java.util.Arrays.toString(numbers(api.getFCoEBootConfiguration(port))));
        GenKSXBootConfig ksx = new GenKSXBootConfig();
        ksx.LinkUpDelytime = image[0];
        ksx.LUNBusyRetryCount = image[1];
        ksx.FabricDiscoveryRetry = 4;
        boot.Vendor = "KSX";
        boot.GenBootConfig.KSXConfig = ksx;
        boot.GenBootConfig.ZURConfig = null;
        same("set FCoE boot numbers", 0, api.setFCoEBootConfiguration(port, boot));
        same("retry set", 4, numbers(api.getFCoEBootConfiguration(port))[2]);

        boot = api.getFCoEBootConfiguration(port);
        boot.GenBootConfig = null;  // numbers keep the adapter's values
        boot.TargetDetails[0].BootLun = arg.get("bootLun");
        same("set FCoE boot without numbers", 0, api.setFCoEBootConfiguration(port, boot));
        FCoEBootConfigDTO after = api.getFCoEBootConfiguration(port);
        same("boot LUN set", arg.get("bootLun"), after.TargetDetails[0].BootLun);
        int[] kept = numbers(after);
        check("numbers kept", kept[0] == image[0] && kept[1] == image[1] && kept[2] == 4);

        // Nine rows: the first eight are used.
        TargetPortDetails[] rows = new TargetPortDetails[9];
        for (int i = 0; i < 9; i++) {
            rows[i] = after.TargetDetails[i % 8];
        }
        after.TargetDetails = rows;
        same("nine rows", 0, api.setFCoEBootConfiguration(port, after));

        FCoEBootConfigDTO tooLong = api.getFCoEBootConfiguration(port);
        if ("KSX".equals(tooLong.Vendor)) tooLong.GenBootConfig.KSXConfig.LinkUpDelytime = 256;
        else tooLong.GenBootConfig.ZURConfig.LinkUpDelytime = 256;
        same("link-up delay out of range", 0xA017, api.setFCoEBootConfiguration(port, tooLong));
    }

    // ---- texts --------------------------------------------------------------------------------

    // The port has no portal 192.168.50.10 and reaches no target through it: the removal is
    // refused with its reason, the add answers its discovery's failure.
    static void portals() {
        String port = arg.get("port");
        same("init", 0, api.init("en"));
        same("remove a portal the port does not have", 0x9008, api.removeTargetPortal(port, "192.168.50.10", "3260"));
        same("reason of the refusal", "The port has no discovery record of this portal; nothing was removed.",
             api.getLastErrorMessage().additional);
        IscsiTargetPortalLoginDTO portal = new IscsiTargetPortalLoginDTO();
        portal.IPAddress = "192.168.50.10";
        portal.PortNumber = "3260";
        portal.AuthMethod = "None";
        same("add a portal the port does not reach", 0x9007, api.addTargetPortal(port, portal));
        same("close", 0, api.close());
    }

    // The secure target's portal: refused while the port has no discovery record of it; a CHAP
    // login and logout of the static record, an add that finds only that record, listed, then
    // removed. The C++ side reads the records the calls left.
    static void staticPortal() {
        String port = arg.get("port");
        same("init", 0, api.init("en"));
        same("remove a portal the port has no discovery record of", 0x9008,
             api.removeTargetPortal(port, "192.168.50.11", "3260"));
        same("reason of the refusal", "The port has no discovery record of this portal; nothing was removed.",
             api.getLastErrorMessage().additional);
        IscsiTargetLoginDTO login = new IscsiTargetLoginDTO();
        login.TargetName = "iqn.2001-05.com.example:storage.secure";
        login.PortalIPAddress = "192.168.50.11";
        login.PortalPortNumber = "3260";
        login.AuthMethod = "One-way CHAP";
        login.TargetCHAPName = "qvu-initiator";
        login.TargetSecret = arg.get("secret");
        same("CHAP login", 0, api.iSCSITargetLogin(port, login));
        IscsiTargetLogoutDTO logout = new IscsiTargetLogoutDTO();
        logout.TargetName = login.TargetName;
        logout.SessionIDs = new String[] {"0"};
        same("logout", 0, api.iSCSITargetLogout(port, logout));
        IscsiTargetPortalLoginDTO portal = new IscsiTargetPortalLoginDTO();
        portal.IPAddress = "192.168.50.11";
        portal.PortNumber = "3260";
        portal.AuthMethod = "None";
        same("add the secure portal", 0, api.addTargetPortal(port, portal));
        IscsiTargetPortalDTO[] portals = api.getISCSITargetPortals(port);
        check("both portals listed", portals != null && portals.length == 2);
        same("remove the secure portal", 0, api.removeTargetPortal(port, "192.168.50.11", "3260"));
        same("close", 0, api.close());
    }

    // A host without discovery records: the port's portal list is empty, which is no failure;
    // neither is a port without sessions or records of its own.
    static void noPortals() {
        String port = arg.get("port");
        same("init", 0, api.init("en"));
        IscsiTargetPortalDTO[] portals = api.getISCSITargetPortals(port);
        check("no portal is an empty array", portals != null && portals.length == 0);
        same("no portal is no failure", 0, lastCode());
        same("close", 0, api.close());
    }

    static void texts() {
        same("init jp", 0, api.init(arg.get("language")));
        check("unknown port", api.getiSCSIPortInformation("02:00:00:00:00:01") == null);
        ErrorMessageDTO e = api.getLastErrorMessage();
        same("code", 0x8005, e.errorCode);
        obs("message", e.message);
        obs("initiator", api.getInitiator());
        same("close", 0, api.close());
    }

    static void refused() {
        api.init("en");
        check("port information refused", api.getiSCSIPortInformation(arg.get("port")) == null);
        obs("code", String.format("0x%04X", lastCode()));
        obs("action", api.getLastErrorMessage().action);
        obs("detail", api.getLastErrorMessage().detail);
        api.close();
    }

    // A port's details over one session in steps that the test lets go, each once the file
    // DIR/STEP.go is there, with DIR/STEP.done made after its calls: steps=STEP:CALLS,... The
    // session opens in the first step. Each call is told as "obs STEP.N=answered DRIVER" or
    // "obs STEP.N=CODE MESSAGE | DETAIL | ACTION".
    static void steps() throws Exception {
        String port = arg.get("port"), dir = arg.get("dir");
        boolean open = false;
        for (String step : arg.get("steps").split(",")) {
            String name = step.substring(0, step.indexOf(':'));
            int calls = Integer.parseInt(step.substring(step.indexOf(':') + 1));
            java.io.File go = new java.io.File(dir, name + ".go");
            while (!go.exists()) Thread.sleep(5);
            if (!open) obs("init", api.init("en"));
            open = true;
            for (int i = 0; i < calls; i++) {
                IscsiPortInformationDTO info = api.getiSCSIPortInformation(port);
                if (info != null) {
                    obs(name + "." + i, "answered " + info.DriverName);
                    continue;
                }
                ErrorMessageDTO e = api.getLastErrorMessage();
                obs(name + "." + i, String.format("0x%04X", e.errorCode) + " " + e.message + " | " + e.detail + " | " + e.action);
            }
            System.out.flush();
            check("step " + name + " told", new java.io.File(dir, name + ".done").createNewFile());
        }
        same("close", 0, api.close());
    }

    // One call that the core or the provider refuses: what it answered and its last error, for
    // the test around it to compare. An absent address is a null one.
    static void refusal() {
        String port = arg.get("port"), address = arg.get("address");
        same("init", 0, api.init("en"));
        int result;
        switch (arg.get("what")) {
            case "bootsave": {
                IscsiBootConfigDTO boot = api.getiSCSIBootConfiguration(port);
                check("boot configuration read", boot != null);
                result = api.setiSCSIBootConfiguration(port, boot);
                break;
            }
            case "isnsadd": result = api.iSCSIAddiSNSServer(port, address); break;
            case "isnsremove": result = api.iSCSIRemoveiSNSServer(port, address); break;
            case "tcpip": {
                IscsiTcpIPConfigDTO tcp = new IscsiTcpIPConfigDTO();
                tcp.DHCPEnabled = "No";
                tcp.IPAddress = address;
                tcp.SubnetMask = "255.255.255.0";
                tcp.Gateway = "192.168.50.1";
                tcp.VlanEnabled = "No";
                tcp.VlanID = "0";
                result = api.setTCPIPConfiguration(port, tcp);
                break;
            }
            case "tcppriority": {  // the port's own address, the priority given
                IscsiTcpIPConfigDTO tcp = new IscsiTcpIPConfigDTO();
                tcp.DHCPEnabled = "No";
                tcp.IPAddress = "192.168.50.41";
                tcp.SubnetMask = "255.255.255.0";
                tcp.Gateway = "192.168.50.1";
                tcp.VlanEnabled = "No";
                tcp.VlanID = "0";
                tcp.VlanPriority = address;
                result = api.setTCPIPConfiguration(port, tcp);
                break;
            }
            case "initiator": {
                IscsiInitiatorLoginDTO initiator = new IscsiInitiatorLoginDTO();
                initiator.InitiatoriScsiName = address;
                result = api.setInitiatorLogin(initiator);
                obs("initiator", api.getInitiator());
                break;
            }
            case "fcoestats":
                result = api.getFCoEPortStatistics(port) == null ? lastCode() : 0;
                break;
            default: result = -1; check("known call " + arg.get("what"), false);
        }
        ErrorMessageDTO e = api.getLastErrorMessage();
        obs("result", String.format("0x%04X", result));
        obs("code", String.format("0x%04X", e.errorCode));
        obs("message", e.message);
        obs("action", e.action);
        obs("additional", e.additional);
        obs("detail", e.detail);
        same("close", 0, api.close());
    }

    // ---- classes that disagree with the bridge -------------------------------------------------

    static void expectError(String what, Class<? extends Throwable> kind, Runnable call) {
        try {
            call.run();
            check(what + " raises " + kind.getSimpleName(), false);
        } catch (Throwable t) {
            check(what + " raises " + kind.getSimpleName() + " (got " + t + ")", kind.isInstance(t));
        }
    }

    static void mismatch() {
        String iscsi = arg.get("iscsiPort"), fcoe = arg.get("fcoePort");
        same("init", 0, api.init("en"));
        expectError("a record without a field", NoSuchFieldError.class, () -> api.getFCoEPortInformation(fcoe));
        expectError("an input record without a field", NoSuchFieldError.class,
                    () -> api.setiSCSIBootConfiguration(iscsi, new IscsiBootConfigDTO()));
        expectError("a missing class", NoClassDefFoundError.class, () -> api.getMaintenance());
        // The JVM goes on: a call that needs none of them still works.
        same("host name afterwards", arg.get("host"), api.getHostName());
        check("iSCSI port information afterwards", api.getiSCSIPortInformation(iscsi) != null);
        same("close", 0, api.close());
    }

    // ---- the fake core ------------------------------------------------------------------------

    static void fake() throws Exception {
        String port = "02:00:00:00:00:0F";
        same("init", 0, api.init("en"));
        // Each record or list export answers null on failure, each int export the code.
        api.init("fail");  // the fake core fails every operation from here
        Object[] nulls = {
            api.getiSCSIPortInformation(port), api.getISCSITargetPortals(port), api.getISCSITarget(port, 0),
            api.getISCSITargetInformation(port, "t"), api.getiSCSITargetLuns(port, "t"), api.getISCSIStatitistics(port),
            api.getDefaultDriverParameters(port), api.getiSCSIBootConfiguration(port), api.getiSCSIiSNSServerList(port),
            api.getFCoEPortInformation(port), api.getAllFCoETargetList(port), api.getCurrentFCoETargetMappings(port),
            api.getFCoETargetInformation(port, "t"), api.getFCoETargetLuns(port, "t"), api.getFCoEPortStatistics(port),
            api.getPersistentTargetBinding(port), api.getDCBInformation(port), api.getFCoEBootConfiguration(port),
            api.getDCBConfiguration(port), api.getCNAAdapters(), api.getPortWWNs("a", "Port 1")};
        for (int i = 0; i < nulls.length; i++) check("failure answers null #" + i, nulls[i] == null);
        int[] codes = {
            api.setTCPIPConfiguration(port, new IscsiTcpIPConfigDTO()), api.addTargetPortal(port, new IscsiTargetPortalLoginDTO()),
            api.removeTargetPortal(port, "1.2.3.4", "3260"), api.iSCSITargetLogin(port, new IscsiTargetLoginDTO()),
            api.iSCSITargetLogout(port, new IscsiTargetLogoutDTO()), api.iSCSITargetRemove(port, "t"),
            api.getISCSISessionInformation(port, new IscsiTargetSessionInfoDTO(), null),
            api.setiSCSIBootConfiguration(port, new IscsiBootConfigDTO()), api.iSCSIAddiSNSServer(port, "1.2.3.4"),
            api.iSCSIRemoveiSNSServer(port, "1.2.3.4"), api.setInitiatorLogin(new IscsiInitiatorLoginDTO()),
            api.setFCoEBootConfiguration(port, new FCoEBootConfigDTO()), api.setDCBParameters(port, new FCoE_DCBCfgDTO()),
            api.minimumDriverFirmwareCheck()};
        for (int i = 0; i < codes.length; i++) same("failure code #" + i, 0xA0FF, codes[i]);
        check("resets answer false", !api.resetiSCSIStatistics(port) && !api.resetFCoEStatistics(port));
        same("initiator empty after a failure", "", api.getInitiator());
        same("partition mode after a failure", "Unknown", api.getNicPartitionMode(port));
        IscsiDiagPingResultDTO pong = api.DiagnosticsPingTest(port, new IscsiDiagPingTestDTO());
        same("ping keeps what the core left", "left", pong.Status);
        same("FC ping keeps what the core left", "left", api.DiagnosticsFCPingTest(port, null).totalPingsAttempted);
        ErrorMessageDTO e = api.getLastErrorMessage();
        same("error code", 0xA0FF, e.errorCode);
        same("error text: UTF-32 to UTF-16", "fail \u00e9\uD83D\uDE00", e.message);
        api.init("en");  // answers again

        // Operation choice of getISCSITarget: the fake names the operation in the alias.
        int[][] choice = {{-1, 7}, {0, 7}, {1, 8}, {2, 9}, {3, 7}};
        for (int[] c : choice)
            same("getISCSITarget type " + c[0], "op " + c[1], api.getISCSITarget(port, c[0])[0].Alias);

        // Texts from the core: invalid bytes, a NUL, a character above U+FFFF.
        same("core text decoded", "a\u00e9\uD83D\uDE00\uFFFDb\u0000c", api.getISCSITarget(port, 0)[0].ISCSIName);
        // Mode mapping.
        same("mode SF", "SF", api.getNicPartitionMode("SF"));
        same("mode MF", "MF", api.getNicPartitionMode("MF"));
        same("mode 7", "MF", api.getNicPartitionMode("7"));

        // Long lists: 10,000 elements each, within the JVM's local capacity.
        same("10,000 FCoE LUNs", 10000, api.getFCoETargetLuns("long", "").length);
        same("10,000 iSCSI targets", 10000, api.getISCSITarget("long", 0).length);
        same("10,000 iSCSI LUNs", 10000, api.getiSCSITargetLuns("long", "t").length);
        check("empty FCoE list is null", api.getFCoETargetLuns(port, "") == null);
        same("empty iSCSI list is an array", 0, api.getiSCSITargetLuns(port, "t").length);

        // What reached the core: the fake echoes the last input record as its error detail.
        IscsiTargetLogoutDTO logout = new IscsiTargetLogoutDTO();
        logout.TargetName = "t";
        logout.SessionIDs = new String[] {"1", null, "3"};
        api.iSCSITargetLogout(port, logout);
        same("logout sent", "t|1,3", api.getLastErrorMessage().detail);
        IscsiTargetLoginDTO login = new IscsiTargetLoginDTO();
        login.Manual = true;
        login.Multipath = "Yes";
        api.iSCSITargetLogin(port, login);
        same("login sent", "manual=1 multipath=Yes", api.getLastErrorMessage().detail);
        FCoEBootConfigDTO boot = new FCoEBootConfigDTO();
        boot.TargetDetails = new TargetPortDetails[9];
        for (int i = 0; i < 9; i++) {
            boot.TargetDetails[i] = new TargetPortDetails();
            boot.TargetDetails[i].BootLun = String.valueOf(i);
        }
        boot.TargetDetails[2] = null;
        api.setFCoEBootConfiguration(port, boot);
        same("FCoE boot sent", "KSX 10/20/30 0,1,,3,4,5,6,7", api.getLastErrorMessage().detail);
        boot.Vendor = "ZUR";
        boot.GenBootConfig = new GenBootConfigDetails();
        boot.GenBootConfig.KSXConfig = new GenKSXBootConfig();
        boot.GenBootConfig.ZURConfig = new GenZURBootConfig();
        boot.GenBootConfig.ZURConfig.LinkUpDelytime = 5;
        api.setFCoEBootConfiguration(port, boot);
        same("ZUR numbers sent", "ZUR 5/0/0 0,1,,3,4,5,6,7", api.getLastErrorMessage().detail);
        IscsiBootConfigDTO iboot = api.getiSCSIBootConfiguration(port);
        check("secrets hidden", iboot.InitiatorSecret.isEmpty() && iboot.TargetSecret_Primary.isEmpty() && iboot.TargetSecret_Secondary.isEmpty());
        iboot.TargetSecret_Secondary = "new-secret";
        iboot.LinkUpDelay = "9";
        api.setiSCSIBootConfiguration(port, iboot);
        same("iSCSI boot sent", "9|vendor-7|stored-1|stored-2|new-secret", api.getLastErrorMessage().detail);
        same("close", 0, api.close());
    }

    // ---- benchmark ----------------------------------------------------------------------------

    // The same 10,000 records built in Java, as the reference.
    static FCoETargetLunDTO[] plainList(int n) {
        FCoETargetLunDTO[] out = new FCoETargetLunDTO[n];
        for (int i = 0; i < n; i++) {
            FCoETargetLunDTO l = new FCoETargetLunDTO();
            String s = "LUN " + i;
            l.LunName = s; l.BlockSize = "512"; l.Capacity = "8 GB"; l.Manufacture = "QVU"; l.ProductId = "Disk";
            l.Revision = "1"; l.SerialNumber = s; l.Status = "Online"; l.FcpLun = s; l.OSDeviceName = "/dev/sd";
            l.DeviceType = "Disk"; l.TargetPWWN = "50:2A:7D:20:3B:A0:12:34";
            out[i] = l;
        }
        return out;
    }

    static void bench(int rounds) {
        api.init("en");
        long sink = 0;
        for (int i = 0; i < 3; i++) sink += api.getFCoETargetLuns("long", "").length + plainList(10000).length;
        long t0 = System.nanoTime();
        for (int i = 0; i < rounds; i++) sink += api.getFCoETargetLuns("long", "").length;
        long t1 = System.nanoTime();
        for (int i = 0; i < rounds; i++) sink += plainList(10000).length;
        long t2 = System.nanoTime();
        api.close();
        check("lists complete", sink == 20000L * (rounds + 3));
        System.out.printf("getFCoETargetLuns of 10,000 LUNs through JNI: %.2f ms, built in Java: %.2f ms%n",
                          (t1 - t0) / 1e6 / rounds, (t2 - t1) / 1e6 / rounds);
        System.out.printf("jni lun list ratio vs plain java: %.2f%n", (double) (t1 - t0) / (t2 - t1));
    }

    public static void main(String[] args) throws Exception {
        System.load(System.getProperty("qvu.core"));
        for (int i = 1; i < args.length; i++) {
            int eq = args[i].indexOf('=');
            if (eq > 0) arg.put(args[i].substring(0, eq), args[i].substring(eq + 1));
        }
        switch (args[0]) {
            case "before": before(); break;
            case "chain": chain(); break;
            case "texts": texts(); break;
            case "portals": portals(); break;
            case "noportals": noPortals(); break;
            case "staticportal": staticPortal(); break;
            case "refused": refused(); break;
            case "refusal": refusal(); break;
            case "steps": steps(); break;
            case "mismatch": mismatch(); break;
            case "fake": fake(); break;
            case "bench": bench(Integer.parseInt(args[1])); System.out.flush(); return;
            default: throw new IllegalArgumentException(args[0]);
        }
        System.out.println(passed + " passed, " + failed + " failed");
    }
}
