// The requests over the iSCSI storage model on a fresh copy of the default host's files, with the
// stand-in iscsiadm first: readers, the jobs that change discovery portals and logins, the locks
// they take, and the checks that refuse a document before anything runs.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/common/testing/sim_host.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_obj_lock.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/model/storage/storage_tool.h"
#include "tests/e2e/real_iscsiadm.h"
#include "provider/serviceapi/tests/storage_request_fixture.h"
#include "src/common/testing/run_checked.h"

namespace {

using namespace sapitest;

const char* const kDevice = "5:0:0:vyx2i_eth4";
const char* const kIface = "vyx2i.02:a7:c3:5a:31:11_0";
const char* const kSecure = "iqn.2001-05.com.example:storage.secure";
const char* const kArray1 = "iqn.2001-05.com.example:storage.array1";

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::string Portal(const char* ipv4, unsigned port) {
    unsigned a, b, c, d;
    std::sscanf(ipv4, "%u.%u.%u.%u", &a, &b, &c, &d);
    const unsigned word = a | b << 8 | c << 16 | d << 24;  // the octets in network order in memory
    std::string v6;
    for (int i = 0; i < 16; ++i) v6 += "<IpV6Address_" + std::to_string(i) + ">0</IpV6Address_" + std::to_string(i) + ">";
    return "<Portal_OUTPUT><Version>1</Version><IsIpV4>1</IsIpV4><IpV4Address>" + std::to_string(word) +
           "</IpV4Address>" + v6 + "<PortNumber>" + std::to_string(port) + "</PortNumber></Portal_OUTPUT>";
}

std::string LoginOptions(unsigned auth, const std::string& user, const std::string& secret, const std::string& iface) {
    return "<LoginOption_OUTPUT><MPIO>0</MPIO><AuthType>" + std::to_string(auth) +
           "</AuthType><HeaderDigest>0</HeaderDigest><DataDigest>0</DataDigest><Username>" + Base64(user) +
           "</Username><Password>" + Base64(secret) + "</Password><IfaceFileName>" + Base64(iface) +
           "</IfaceFileName></LoginOption_OUTPUT>";
}


TEST_F(StorageRequestsTest, ReadersAnswerTheDefaultHostsSessionsTargetsAndIfaces) {
    // 58: both start sessions, the IPv6 one with its addresses as IPv6 text; ERL from "erl".
    const Outcome sessions = Device(58, "GetSessionsOnIScsiDevice_INPUT");
    ASSERT_EQ(sessions.retVal, 0u);
    EXPECT_EQ(Decoded(Elements(sessions.response, "TargetName")),
              (std::vector<std::string>{kArray1, "iqn.2001-05.com.example:storage.array2"}));
    EXPECT_EQ(Decoded(Elements(sessions.response, "TargetAddress")),
              (std::vector<std::string>{"192.168.50.10", "fd00:50::10"}));
    EXPECT_EQ(Decoded(Elements(sessions.response, "InitiatorAddress")),
              (std::vector<std::string>{"192.168.50.41", "fd00:50::41"}));
    for (const auto& erl : Elements(sessions.response, "ErrorRecoveryLevel")) EXPECT_LE(std::stoul(erl), 2ul);

    // 61: the target's portal and both LUNs, by its plain id.
    const Outcome luns = Call(61, Doc("GetiSCSITargetPortalAndLuns_INPUT", std::string("<TargetId>") + kArray1 + "</TargetId>").c_str());
    ASSERT_EQ(luns.retVal, 0u);
    EXPECT_EQ(Elements(luns.response, "IScsiPortals").size(), 1u);
    EXPECT_EQ(Sorted(Elements(luns.response, "SCSIUnitNumber")), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Elements(luns.response, "VendorID"), (std::vector<std::string>{"EXAMPLE", "EXAMPLE"}));
    EXPECT_EQ(Call(61, Doc("GetiSCSITargetPortalAndLuns_INPUT", "<TargetId>" + Base64(kArray1) + "</TargetId>").c_str()).retVal,
              2006u);

    // 177: iscsid.conf's defaults and the fixed values, then an empty instance name.
    const Outcome negotiation = Device(177, "GetiSCSINegotiationSettings_INPUT");
    ASSERT_EQ(negotiation.retVal, 0u);
    EXPECT_EQ(First(negotiation.response, "FirstBurstLength"), "262144");
    EXPECT_EQ(First(negotiation.response, "MaxBurstLength"), "16776192");
    EXPECT_EQ(First(negotiation.response, "ImmediateData"), "1");
    EXPECT_EQ(First(negotiation.response, "InitialR2T"), "0");
    EXPECT_EQ(First(negotiation.response, "DefaultTimeToRetain"), "20");
    EXPECT_NE(negotiation.response.find("<HBAInstanceName></HBAInstanceName>"), std::string::npos);

    // 188 under its odd roots: the two iface files of eth4's function.
    const Outcome ifaces = Device(188, "XMLGetIScsiHbaIfaceFilesImp_INPUT");
    ASSERT_EQ(ifaces.retVal, 0u);
    EXPECT_EQ(Sorted(Elements(ifaces.response, "iFaceFile")), (std::vector<std::string>{kIface, "vyx2i.02:a7:c3:5a:31:11_1"}));
    EXPECT_EQ(Device(188, "GetIScsiHbaIfaceFiles_INPUT").retVal, 2042u);

    // 198: the same ifaces as configuration; the prefix of "/24" becomes the mask.
    const Outcome config = Call(198, Doc("HxapiGetISCSIConfigExInfo_INPUT", PnpElement(kDevice)).c_str());
    ASSERT_EQ(config.retVal, 0u);
    EXPECT_EQ(Elements(config.response, "IPv4SubnetMask"), (std::vector<std::string>{"255.255.255.0", ""}));
    EXPECT_EQ(First(config.response, "VLANID"), "4294967295");

    // 54, 55, 56: the first runtime address (only sessions whose iface names the function's MAC:
    // the IPv6 iface names its interface instead), device counters unknown, a record per session.
    const Outcome runtime = Call(54, Doc("HxapiGetISCSIRuntimeIP_INPUT", PnpElement(kDevice)).c_str());
    ASSERT_EQ(runtime.retVal, 0u);
    EXPECT_EQ(Elements(runtime.response, "IPV4Address").size(), 1u);
    EXPECT_EQ(Elements(runtime.response, "IPV6Address").size(), 0u);
    const Outcome stats = Call(55, Doc("HxapiGetISCSIRuntimeStatistics_INPUT", PnpElement(kDevice)).c_str());
    EXPECT_EQ(First(stats.response, "SessionCount"), "2");
    EXPECT_EQ(First(stats.response, "LoginAcceptRsps"), "4294967295");
    const Outcome perSession = Call(56, Doc("HxapiGetISCSISessionStatistics_INPUT", PnpElement(kDevice)).c_str());
    ASSERT_EQ(perSession.retVal, 0u);
    EXPECT_EQ(Elements(perSession.response, "flags"), (std::vector<std::string>{"28", "28"}));
    EXPECT_EQ(Call(56, Doc("HxapiGetISCSISessionStatistics_INPUT", PnpElement("no such function")).c_str()).retVal, 2006u);

    // 59 keeps no servers; 68 (no record: iscsiadm's exit status 6 on 2100), 66 and 200 are
    // refused by the model; 172 lists none here.
    EXPECT_EQ(Call(59, "not even XML").response.find("<Server>"), std::string::npos);
    EXPECT_EQ(Call(68, Doc("RemoveISNSServer_INPUT", "<Address>192.168.50.5</Address>").c_str()).retVal, 2106u);
    EXPECT_EQ(Call(66, Doc("RefreshISNSServer_INPUT", "<Address>192.168.50.5</Address>").c_str()).retVal, 2006u);
    EXPECT_EQ(Device(200, "ISCSIPing_INPUT", "<IpAddress>192.168.50.10</IpAddress>").retVal, 2006u);

    for (const Outcome* o : {&sessions, &luns, &negotiation, &ifaces, &config, &runtime, &stats, &perSession})
        ExpectWellFormed(o->response);
}

// A host that open-iscsi has nothing of (no session, node or discovery record: every listing
// answers "nothing found"): the readers answer empty lists, not failures.
TEST_F(StorageRequestsTest, ReadersOfAHostWithoutRecordsOrSessionsAnswerEmptyLists) {
    for (const std::vector<std::string>& clear : {std::vector<std::string>{"iscsiadm", "-m", "session", "-u"},
                                                  {"iscsiadm", "-m", "node", "-o", "delete"},
                                                  {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p",
                                                   "192.168.50.10:3260", "-o", "delete"}})
        ASSERT_EQ(hxmodel::RunTool(clear).status, 0) << clear[2];
    ASSERT_EQ(hxmodel::RunTool({"iscsiadm", "-m", "discoverydb"}).status, 21);
    ASSERT_EQ(hxmodel::RunTool({"iscsiadm", "-m", "session"}).status, 21);
    VyxCIMDataContainer::DestroyContainer();
    DestroyHxHost();
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    const Outcome sessions = Device(58, "GetSessionsOnIScsiDevice_INPUT");
    EXPECT_EQ(sessions.retVal, 0u);
    EXPECT_EQ(Elements(sessions.response, "TargetName").size(), 0u) << sessions.response;
    const Outcome targets = Call(62);
    EXPECT_EQ(targets.retVal, 0u);
    EXPECT_EQ(Elements(targets.response, "TargetName").size(), 0u) << targets.response;
    const JobView portals = RunJob(173, "");
    EXPECT_EQ(portals.state, 7u) << portals.errorCode;
    EXPECT_EQ(portals.status.find("<Portal_OUTPUT>"), std::string::npos) << portals.status;
    const Outcome ifaces = Device(188, "XMLGetIScsiHbaIfaceFilesImp_INPUT");
    EXPECT_EQ(ifaces.retVal, 0u);
    for (const Outcome* o : {&sessions, &targets, &ifaces}) ExpectWellFormed(o->response);
}

// open-iscsi's software (tcp) records of the offload targets, listed before the offload ones,
// hide none of the targets, sessions or LUNs.
TEST_F(StorageRequestsTest, SoftwareRecordsListedFirstHideNoTarget) {
    const char* const kArray2 = "iqn.2001-05.com.example:storage.array2";
    VyxCIMDataContainer::DestroyContainer();
    DestroyHxHost();
    for (const auto& [target, portal] : {std::pair{kArray1, "192.168.50.10:3260"}, std::pair{kArray2, "[fd00:50::10]:3260"}})
        RealIscsiadm(std::string("-m node -o new -I default -T ") + target + " -p " + portal);
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    const std::string targets = Call(62).response;
    for (const char* target : {kArray1, kArray2, kSecure}) EXPECT_NE(targets.find(Base64(target)), std::string::npos) << target;
    EXPECT_EQ(Decoded(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "TargetName")),
              (std::vector<std::string>{kArray1, kArray2}));
    const Outcome luns = Call(61, Doc("GetiSCSITargetPortalAndLuns_INPUT", std::string("<TargetId>") + kArray1 + "</TargetId>").c_str());
    EXPECT_EQ(Sorted(Elements(luns.response, "SCSIUnitNumber")), (std::vector<std::string>{"0", "1"}));
}

TEST_F(StorageRequestsTest, SendTargetPortalJobsAddListAndRemove) {
    ForgetRecordsOf(kSecure);
    const std::string add = Doc("AddIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>" +
                                                                      LoginOptions(0, "", "", kIface) +
                                                                      Portal("192.168.50.11", 3260));
    JobView job = RunJob(75, add);
    EXPECT_EQ(job.state, 7u) << job.errorCode;
    EXPECT_TRUE(RefreshMarked());
    // open-iscsi itself reads the discovery record and the node record of what it found.
    const std::string discovery = RealIscsiadm("-m discoverydb -t st -p 192.168.50.11:3260");
    EXPECT_NE(discovery.find("discovery.sendtargets.address = 192.168.50.11"), std::string::npos) << discovery;
    const std::string found = RealIscsiadm(std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260");
    EXPECT_NE(found.find(std::string("node.name = ") + kSecure), std::string::npos) << found;
    EXPECT_EQ(RunJob(75, add).errorCode, 2006u);  // the device has that portal already

    job = RunJob(173, "");
    ASSERT_EQ(job.state, 7u);
    EXPECT_FALSE(RefreshMarked());  // reading the portals again changes nothing
    EXPECT_EQ(Elements(job.status, "DiscoveryPortals").size(), 2u) << job.status;
    EXPECT_NE(job.status.find(Base64(kDevice)), std::string::npos);
    // The secure target it found is one of the host's targets now.
    EXPECT_NE(Call(62).response.find(Base64(kSecure)), std::string::npos);

    const std::string remove = Doc("RemoveIScsiSendTargetPortal_INPUT",
                                   "<PnpId>" + Base64(kDevice) + "</PnpId>" + Portal("192.168.50.11", 3260));
    // 67 runs the discovery again: the node records change, the model is not marked.
    EXPECT_EQ(RunJob(67, Doc("RefreshIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>" +
                                                                      Portal("192.168.50.11", 3260))).state, 7u);
    EXPECT_FALSE(RefreshMarked());
    EXPECT_EQ(RunJob(174, remove).state, 7u);
    EXPECT_TRUE(RefreshMarked());
    EXPECT_NE(Calls().find("iscsiadm -m discovery -o delete -p 192.168.50.11,3260"), std::string::npos);
    job = RunJob(174, remove);
    EXPECT_EQ(job.state, 10u);
    EXPECT_EQ(job.errorCode, 2006u);
    EXPECT_EQ(Call(174, Doc("RemoveIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>").c_str()).retVal,
              2025u);
    // array1 is logged in through a record that 192.168.50.10 found: deleting it would log the
    // session out, so that portal's removal fails and deletes nothing.
    const std::size_t before = Calls().size();
    job = RunJob(174, Doc("RemoveIScsiSendTargetPortal_INPUT",
                          "<PnpId>" + Base64(kDevice) + "</PnpId>" + Portal("192.168.50.10", 3260)));
    EXPECT_EQ(job.state, 10u);
    EXPECT_EQ(Calls().substr(before).find("-o delete"), std::string::npos) << Calls();
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "var/lib/iscsi/nodes" / kArray1));
    EXPECT_EQ(Decoded(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "TargetName")).front(), kArray1);
}

// The iSNS server of the default host: its announced target gets a node record, and the model is
// marked for a refresh. The servers are open-iscsi's iSNS discovery records: listed after the
// addition, by open-iscsi too, and gone after the removal.
// The portal of an IPv6 address ("fd00::10") as 75 reads it: the sixteen octets in order.
std::string Portal6(const std::vector<unsigned>& octets, unsigned port) {
    std::string v6;
    for (size_t i = 0; i < 16; ++i)
        v6 += "<IpV6Address_" + std::to_string(i) + ">" + std::to_string(octets[i]) + "</IpV6Address_" + std::to_string(i) + ">";
    return "<Portal_OUTPUT><Version>1</Version><IsIpV4>0</IsIpV4><IpV4Address>0</IpV4Address>" + v6 + "<PortNumber>" +
           std::to_string(port) + "</PortNumber></Portal_OUTPUT>";
}

// Every file of open-iscsi's records with its bytes (a link by its target).
std::map<std::string, std::string> RecordFiles(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    const std::filesystem::path base = root / "var/lib/iscsi";
    for (const auto& e : std::filesystem::recursive_directory_iterator(base)) {
        const std::string name = std::filesystem::relative(e.path(), base).string();
        if (e.is_symlink()) files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) files[name] = ReadFile(e.path());
    }
    return files;
}

// What an add changed of the records that were there before it (and, when `whole`, what it added).
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after, bool whole) {
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : before) {
        const auto now = after.find(name);
        if (now == after.end() || now->second != bytes) changed.push_back(name);
    }
    if (whole)
        for (const auto& [name, bytes] : after)
            if (!before.count(name)) changed.push_back("new " + name);
    return changed;
}

// 75 on records that are already there: the secure target's static CHAP record while a discovery
// finds it, a discovery record with CHAP keys that port 2 (which reaches no array) and a CHAP add
// on port 2 must leave whole, and an IPv6 portal that answers nothing. A success adds records and
// changes none; a failure leaves every file as it was, the discovery record's CHAP keys included;
// 67's discovery again changes no record either.
TEST_F(StorageRequestsTest, SendTargetPortalAddKeepsTheRecordsItFinds) {
    ASSERT_EQ(RealIscsiadm(std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260 -o update -n "
                           "node.session.auth.authmethod -v CHAP -n node.session.auth.username -v qvu-initiator -n "
                           "node.session.auth.password -v sim-target-chap1 -n node.conn[0].startup -v automatic"),
              "");
    for (const char* key : {"authmethod -v CHAP", "username -v disc-user", "password -v disc-secret-1"})
        ASSERT_EQ(RealIscsiadm(std::string("-m discoverydb -t st -p 192.168.50.10:3260 -o update -n "
                                           "discovery.sendtargets.auth.") + key).find("iscsiadm: Could"),
                  std::string::npos);
    const std::string port2 = "5:0:1:vyx2i_eth5", port2Iface = "vyx2i.02:a7:c3:5a:31:15";
    const struct {
        const char* what;
        std::string device, options, portal;
        unsigned state;
    } cases[] = {
        {"the secure portal, its target recorded", kDevice, LoginOptions(0, "", "", kIface), Portal("192.168.50.11", 3260), 7},
        {"port 2 without CHAP", port2, LoginOptions(0, "", "", port2Iface), Portal("192.168.50.10", 3260), 10},
        {"port 2 with other CHAP", port2, LoginOptions(1, "other-user", "other-secret-1", port2Iface),
         Portal("192.168.50.10", 3260), 10},
        {"an IPv6 portal that answers nothing", kDevice, LoginOptions(0, "", "", "vyx2i.02:a7:c3:5a:31:11_1"),
         Portal6({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, 3260), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = RecordFiles(root_);
        const JobView job = RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(c.device) + "</PnpId>" +
                                                                                 c.options + c.portal));
        EXPECT_EQ(job.state, c.state) << job.errorCode;
        EXPECT_EQ(Changed(before, RecordFiles(root_), c.state != 7), std::vector<std::string>{});
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "var/lib/iscsi/send_targets/fd00::10,3260"));
    // 67 runs the discovery of a listed portal again: array1's record, its session running, stays.
    const auto before = RecordFiles(root_);
    EXPECT_EQ(RunJob(67, Doc("RefreshIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>" +
                                                                      Portal("192.168.50.10", 3260))).state, 7u);
    EXPECT_EQ(Changed(before, RecordFiles(root_), false), std::vector<std::string>{});
    const std::string shown = RealIscsiadm("-m discoverydb -t st -p 192.168.50.10:3260 -o show -S");
    EXPECT_NE(shown.find("discovery.sendtargets.auth.password = disc-secret-1\n"), std::string::npos) << shown;
    const std::string secure = RealIscsiadm(std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260");
    EXPECT_NE(secure.find("node.session.auth.authmethod = CHAP\n"), std::string::npos) << secure;
    EXPECT_NE(secure.find("node.discovery_type = static\n"), std::string::npos) << secure;
    // The secure portal's discovery found only that record, yet the device has the portal: 173
    // lists it, 67 runs its discovery again and 174 takes its discovery record alone.
    const JobView listed = RunJob(173, "");
    EXPECT_EQ(Elements(listed.status, "DiscoveryPortals").size(), 2u) << listed.status;
    const std::string secureDoc = "<PnpId>" + Base64(kDevice) + "</PnpId>" + Portal("192.168.50.11", 3260);
    EXPECT_EQ(RunJob(67, Doc("RefreshIScsiSendTargetPortal_INPUT", secureDoc)).state, 7u);
    const auto kept = RecordFiles(root_);
    EXPECT_EQ(RunJob(174, Doc("RemoveIScsiSendTargetPortal_INPUT", secureDoc)).state, 7u);
    EXPECT_EQ(Changed(kept, RecordFiles(root_), true),
              std::vector<std::string>{"send_targets/192.168.50.11,3260/st_config"});
}

TEST_F(StorageRequestsTest, ISNSServerAddedListedAndRemoved) {
    EXPECT_FALSE(RefreshMarked());
    const std::size_t before = Calls().size();
    EXPECT_EQ(Call(57, Doc("AddISNSServer_INPUT", "<Address>192.168.50.5</Address>").c_str()).retVal, 0u);
    const std::string calls = Calls().substr(before);
    EXPECT_NE(calls.find(std::string("iscsiadm -m discoverydb -D -t isns -I ") + kIface + " -p 192.168.50.5:3205 -o new\n"),
              std::string::npos) << calls;
    EXPECT_TRUE(std::filesystem::exists(root_ / "var/lib/iscsi/nodes/iqn.2001-05.com.example:storage.array2/"
                                                "fd00:50::10,3260,1" / kIface));
    EXPECT_TRUE(RefreshMarked());
    EXPECT_EQ(Elements(Call(59).response, "Server"), (std::vector<std::string>{"192.168.50.5"}));
    const std::string real = RealIscsiadm("-m discovery");
    EXPECT_NE(real.find("192.168.50.5:3205 via isns\n"), std::string::npos) << real;

    const std::string remove = Doc("RemoveISNSServer_INPUT", "<Address>192.168.50.5</Address>");
    EXPECT_EQ(Call(68, remove.c_str()).retVal, 0u);
    EXPECT_TRUE(RefreshMarked());
    EXPECT_TRUE(Elements(Call(59).response, "Server").empty());
    EXPECT_EQ(RealIscsiadm("-m discovery").find("via isns"), std::string::npos);
    EXPECT_EQ(Call(68, remove.c_str()).retVal, 2106u);
    // No iSNS server answers at 192.168.50.6: the answer carries iscsiadm's exit status (25, the
    // iSNS query failed) on 2100.
    const Outcome silent = Call(57, Doc("AddISNSServer_INPUT", "<Address>192.168.50.6</Address>").c_str());
    EXPECT_EQ(silent.retVal, 2125u);
    EXPECT_TRUE(Elements(Call(59).response, "Server").empty());
}

// On SUSE the iSNS server is the daemon's setting: written into iscsid.conf, then asked by a
// discovery that names no portal.
TEST_F(StorageRequestsTest, ISNSServerOnSuseGoesThroughTheDaemonsConfiguration) {
    VyxCIMDataContainer::DestroyContainer();
    DestroyHxHost();
    std::filesystem::remove(root_ / "etc/redhat-release");
    std::ofstream(root_ / "etc/SuSE-release") << "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 2\n";
    for (const char* records : {"nodes", "ifaces", "send_targets"})  // where open-iscsi keeps them there
        std::filesystem::rename(root_ / "var/lib/iscsi" / records, root_ / "etc/iscsi" / records);
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    const std::size_t before = Calls().size();
    EXPECT_EQ(Call(57, Doc("AddISNSServer_INPUT", "<Address>192.168.50.5</Address>").c_str()).retVal, 0u);
    EXPECT_NE(ReadFile(root_ / "etc/iscsi/iscsid.conf").find("isns.address = 192.168.50.5\n"), std::string::npos)
        << ReadFile(root_ / "etc/iscsi/iscsid.conf");
    const std::string calls = Calls().substr(before);
    EXPECT_NE(calls.find(std::string("iscsiadm -m discovery -t isns -I ") + kIface + " -o new\n"), std::string::npos)
        << calls;
    EXPECT_EQ(calls.find("-t isns -p"), std::string::npos) << calls;
    // The target the server announces gets its node record.
    EXPECT_TRUE(std::filesystem::exists(root_ / "etc/iscsi/nodes/iqn.2001-05.com.example:storage.array2/"
                                                "fd00:50::10,3260,1" / kIface));
}

// 57 over records that carry CHAP and automatic start-up, array2's on the iface that the add
// records announced targets on among them (as an earlier add made it): the add of the server that
// announces array2 adds its discovery record and changes no file that was there; the add of an
// address where no server answers changes no file and leaves none of its own. Only the first is
// listed.
TEST_F(StorageRequestsTest, ISNSServerAddKeepsTheRecordsItFinds) {
    std::string standIn = qvutest::SimBinDirs();
    standIn = standIn.substr(0, standIn.find(':')) + "/iscsiadm";
    ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/env", "QVU_SYSROOT=" + root_.string(), standIn, "-m", "node", "-o", "new",
                                   "-I", kIface, "-T", "iqn.2001-05.com.example:storage.array2", "-p",
                                   "[fd00:50::10]:3260,1"}));
    ASSERT_EQ(RealIscsiadm("-m node -o update -n node.session.auth.authmethod -v CHAP -n node.session.auth.username -v "
                           "qvu-initiator -n node.session.auth.password -v sim-target-chap1 -n node.startup -v "
                           "automatic -n node.conn[0].startup -v automatic"),
              "");
    const struct {
        const char* server;
        unsigned retVal;
    } cases[] = {{"192.168.50.5", 0}, {"192.168.50.6", 2125}, {"192.168.50.5", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const auto before = RecordFiles(root_);
        const std::string add = Doc("AddISNSServer_INPUT", std::string("<Address>") + c.server + "</Address>");
        EXPECT_EQ(Call(57, add.c_str()).retVal, c.retVal);
        const std::string record = "isns/192.168.50.5,3205/isns_config";
        std::vector<std::string> made;
        if (c.retVal == 0 && !before.count(record)) made.push_back("new " + record);
        EXPECT_EQ(Changed(before, RecordFiles(root_), true), made);
    }
    EXPECT_EQ(Elements(Call(59).response, "Server"), (std::vector<std::string>{"192.168.50.5"}));
    const std::string array2 =
        ReadFile(root_ / "var/lib/iscsi/nodes/iqn.2001-05.com.example:storage.array2/fd00:50::10,3260,1" / kIface);
    EXPECT_NE(array2.find("node.session.auth.authmethod = CHAP\n"), std::string::npos) << array2;
    EXPECT_NE(array2.find("node.conn[0].startup = automatic\n"), std::string::npos) << array2;
}

TEST_F(StorageRequestsTest, ChapLoginThenSessionListThenLogoutWithTheSecretNowhereElse) {
    const std::string secret = "sim-target-chap1";
    const std::string login = Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId><PnpId>" +
                                                                Base64(kDevice) + "</PnpId>" + Portal("192.168.50.11", 3260) +
                                                                LoginOptions(1, "qvu-initiator", secret, kIface) +
                                                                "<IsPersistent>1</IsPersistent>");
    JobView job = RunJob(83, login);
    ASSERT_EQ(job.state, 7u) << job.errorCode;
    EXPECT_EQ(job.status.find(secret), std::string::npos);
    EXPECT_EQ(Calls().find(secret), std::string::npos);

    const Outcome sessions = Device(58, "GetSessionsOnIScsiDevice_INPUT");
    const auto names = Decoded(Elements(sessions.response, "TargetName"));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), kSecure);
    EXPECT_EQ(Elements(sessions.response, "AuthType").back(), "1");
    const std::string id = Whole(Elements(sessions.response, "IScsiSessions").back(), "IScsiSessionId");
    // open-iscsi itself reads the node record the login left: automatic start, CHAP.
    const std::string node = RealIscsiadm(std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260");
    EXPECT_NE(node.find("node.startup = automatic"), std::string::npos) << node;
    EXPECT_NE(node.find("node.session.auth.authmethod = CHAP"), std::string::npos) << node;
    // The real tool logs the record in at start, and a manual login-all leaves it alone.
    const std::string atBoot = std::string(kSecure) + " 192.168.50.11,3260 " + kIface + "\n";
    EXPECT_NE(qvue2e::RealLoginAll(root_.string(), "automatic").find(atBoot), std::string::npos);
    EXPECT_EQ(qvue2e::RealLoginAll(root_.string(), "manual").find(atBoot), std::string::npos);
    // 172: the persistent login through the iface.
    const Outcome persistent = Call(172, Doc("ReportIScsiPersistentLogins_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId>").c_str());
    EXPECT_EQ(Decoded(Elements(persistent.response, "Initiator")), (std::vector<std::string>{kIface}));

    job = RunJob(80, Doc("LogoutIScsiTarget_INPUT", id));
    EXPECT_EQ(job.state, 7u) << job.errorCode;
    EXPECT_EQ(Decoded(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "TargetName")).size(), 2u);
    EXPECT_EQ(RunJob(80, Doc("LogoutIScsiTarget_INPUT", id)).errorCode, 2006u);

    // 69 takes the persistent login back under the target's lock and marks the model.
    RefreshMarked();
    const std::string removal = Doc("RemoveIScsiPersistentTarget_INPUT",
                                    "<TargetId>" + Base64(kSecure) + "</TargetId><PersistentIscsiLogins><PersistentIscsiLogin_INPUT>" +
                                        Whole(persistent.response, "PersistentLogin_OUTPUT") +
                                        "</PersistentIscsiLogin_INPUT></PersistentIscsiLogins>");
    EXPECT_EQ(Call(69, removal.c_str()).retVal, 0u);
    EXPECT_TRUE(RefreshMarked());
    EXPECT_EQ(Elements(Call(172, Doc("ReportIScsiPersistentLogins_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId>").c_str()).response,
                       "Initiator").size(), 0u);
    EXPECT_EQ(qvue2e::RealLoginAll(root_.string(), "automatic").find(atBoot), std::string::npos);

    // A portal the target does not have is refused; without one the target's last portal serves.
    const std::string elsewhere = Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId><PnpId>" +
                                                                    Base64(kDevice) + "</PnpId>" + Portal("192.168.50.99", 3260) +
                                                                    LoginOptions(1, "qvu-initiator", secret, kIface));
    EXPECT_EQ(RunJob(83, elsewhere).errorCode, 2006u);
}

// A record that open-iscsi logs in at start is a persistent login whichever of its two start
// modes says automatic (as earlier logins of the core left them: the connection's alone).
TEST_F(StorageRequestsTest, PersistentLoginsAreTheRecordsOpenIscsiStartsAtBoot) {
    const std::string report = Doc("ReportIScsiPersistentLogins_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId>");
    for (const char* modes : {"-n node.startup -v manual -n node.conn[0].startup -v automatic",
                              "-n node.startup -v automatic -n node.conn[0].startup -v manual",
                              "-n node.startup -v manual -n node.conn[0].startup -v manual"}) {
        SCOPED_TRACE(modes);
        ASSERT_EQ(RealIscsiadm(std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260 -o update " + modes), "");
        VyxCIMDataContainer::DestroyContainer();
        DestroyHxHost();
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        const bool atBoot = qvue2e::RealLoginAll(root_.string(), "automatic").find(kSecure) != std::string::npos;
        EXPECT_EQ(Decoded(Elements(Call(172, report.c_str()).response, "Initiator")),
                  atBoot ? std::vector<std::string>{kIface} : std::vector<std::string>{});
    }
}

// The default host's distribution (Red Hat) logs in without a data digest: 83 asking for one is
// not supported there, refused before anything runs, so no record changes and no session starts.
TEST_F(StorageRequestsTest, DataDigestTheHostGoesWithoutIsRefusedBeforeAnythingRuns) {
    std::string options = LoginOptions(1, "qvu-initiator", "sim-target-chap1", kIface);
    options.replace(options.find("<DataDigest>0"), 13, "<DataDigest>1");
    const auto before = RecordFiles(root_);
    const std::size_t calls = Calls().size();
    const JobView job = RunJob(83, Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId><PnpId>" +
                                                                     Base64(kDevice) + "</PnpId>" +
                                                                     Portal("192.168.50.11", 3260) + options +
                                                                     "<IsPersistent>1</IsPersistent>"));
    EXPECT_EQ(job.state, 10u);
    EXPECT_EQ(job.errorCode, 200u);
    EXPECT_EQ(Changed(before, RecordFiles(root_), true), std::vector<std::string>{});
    EXPECT_EQ(Calls().substr(calls).find(kSecure), std::string::npos) << Calls().substr(calls);
    EXPECT_EQ(Decoded(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "TargetName")).size(), 2u);
}

// 83 without a data digest on the same host: a digest an earlier login left in the record (the
// core's road writes one there) is written off, as open-iscsi's own iscsiadm reads the record.
TEST_F(StorageRequestsTest, LoginWithoutDataDigestWritesItOff) {
    const std::string record = std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260";
    ASSERT_EQ(RealIscsiadm(record + " -o update -n node.conn[0].iscsi.DataDigest -v CRC32C"), "");
    const JobView job = RunJob(83, Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId><PnpId>" +
                                                                     Base64(kDevice) + "</PnpId>" +
                                                                     Portal("192.168.50.11", 3260) +
                                                                     LoginOptions(1, "qvu-initiator", "sim-target-chap1", kIface) +
                                                                     "<IsPersistent>1</IsPersistent>"));
    EXPECT_EQ(job.errorCode, 0u);
    const std::string shown = RealIscsiadm(record + " -o show");
    EXPECT_NE(shown.find("\nnode.conn[0].iscsi.DataDigest = None\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nnode.startup = automatic\n"), std::string::npos) << shown;
}

// 83 with a wrong secret and a header digest, after a working login and its logout, fails and
// leaves the record as open-iscsi's own iscsiadm read it before: the working secret (which the
// record shows only with -S), no digest, the start modes the working login wrote.
TEST_F(StorageRequestsTest, RefusedLoginLeavesTheRecordsWorkingSettings) {
    const std::string record = std::string("-m node -T ") + kSecure + " -p 192.168.50.11:3260 -o show -S";
    const auto login = [&](const std::string& secret, bool headerDigest) {
        std::string options = LoginOptions(1, "qvu-initiator", secret, kIface);
        if (headerDigest) options.replace(options.find("<HeaderDigest>0"), 15, "<HeaderDigest>1");
        return RunJob(83, Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId><PnpId>" +
                                                            Base64(kDevice) + "</PnpId>" + Portal("192.168.50.11", 3260) +
                                                            options + "<IsPersistent>1</IsPersistent>"));
    };
    ASSERT_EQ(login("sim-target-chap1", false).state, 7u);
    const Outcome sessions = Device(58, "GetSessionsOnIScsiDevice_INPUT");
    const std::string id = Whole(Elements(sessions.response, "IScsiSessions").back(), "IScsiSessionId");
    ASSERT_EQ(RunJob(80, Doc("LogoutIScsiTarget_INPUT", id)).state, 7u);
    const std::string before = RealIscsiadm(record);
    ASSERT_NE(before.find("\nnode.session.auth.password = sim-target-chap1\n"), std::string::npos) << before;

    const JobView refused = login("wrong-secret-xx", true);
    EXPECT_NE(refused.state, 7u);
    EXPECT_NE(refused.errorCode, 0u);
    EXPECT_EQ(RealIscsiadm(record), before);
    EXPECT_EQ(Decoded(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "TargetName")).size(), 2u);
    EXPECT_EQ(Calls().find("wrong-secret-xx"), std::string::npos);
    EXPECT_EQ(Calls().find("sim-target-chap1"), std::string::npos);
}

TEST_F(StorageRequestsTest, BusyLocksRefuseTheChangingRequests) {
    const std::string pnp = "<PnpId>" + Base64(kDevice) + "</PnpId>";
    {
        HeldPortLock lock(kDevice);
        for (const auto& [number, document] : std::vector<std::pair<std::uint16_t, std::string>>{
                 {75, Doc("AddIScsiSendTargetPortal_INPUT", pnp + LoginOptions(0, "", "", kIface) + Portal("192.168.50.11", 3260))},
                 {174, Doc("RemoveIScsiSendTargetPortal_INPUT", pnp + Portal("192.168.50.10", 3260))},
                 {67, Doc("RefreshIScsiSendTargetPortal_INPUT", pnp + Portal("192.168.50.10", 3260))},
                 {83, Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId>" + pnp)},
                 {80, Doc("LogoutIScsiTarget_INPUT", "<IScsiSessionId><AdapterUnique>0</AdapterUnique><AdapterSpecific>1</AdapterSpecific></IScsiSessionId>")}}) {
            SCOPED_TRACE(number);
            EXPECT_EQ(RunJob(number, document).errorCode, 2006u);
        }
        EXPECT_EQ(Call(199, Doc("HxapiSetISCSIConfigExInfo_INPUT", PnpElement(kDevice) + Whole(Call(198, Doc("HxapiGetISCSIConfigExInfo_INPUT", PnpElement(kDevice)).c_str()).response, "ISCSICfgExInfo_OUTPUT")).c_str()).retVal, 2006u);
    }
    VyxAutoDataObjLock store("", 0);
    ASSERT_TRUE(store.IsSuccessful());
    for (const auto& [number, document] : std::vector<std::pair<std::uint16_t, std::string>>{
             {76, Doc("AddIScsiStaticTarget_INPUT", "<TargetName>" + Base64("iqn.2001-05.com.example:new") + "</TargetName><TargetPortals>" + Portal("192.168.50.12", 3260) + "</TargetPortals>")},
             {70, Doc("RemoveIScsiStaticTarget_INPUT", std::string("<TargetName>") + kSecure + "</TargetName>")},
             {57, Doc("AddISNSServer_INPUT", "<Address>192.168.50.5</Address>")}}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(Call(number, document.c_str()).retVal, 2006u);
    }
    EXPECT_EQ(Calls().find("-o new"), std::string::npos);
}

// Names and values that could change what a command or record does are refused before anything
// runs: the stand-in's call log stays as it was.
TEST_F(StorageRequestsTest, HostileNamesAreRefusedBeforeAnythingRuns) {
    const std::string before = Changes();
    const std::string pnp = "<PnpId>" + Base64(kDevice) + "</PnpId>";
    const struct {
        std::uint16_t number;
        std::string document;
    } cases[] = {
        {179, Doc("SetInitiatorName_INPUT", "<InitiatorName>" + Base64("iqn.2001-05.com.example:x\nInitiatorName=evil") + "</InitiatorName>")},
        {179, Doc("SetInitiatorName_INPUT", "<InitiatorName>" + Base64("../../etc/passwd") + "</InitiatorName>")},
        {179, Doc("SetInitiatorName_INPUT", "")},
        {76, Doc("AddIScsiStaticTarget_INPUT", "<TargetName>" + Base64("iqn.x/../../y") + "</TargetName><TargetPortals>" + Portal("192.168.50.12", 3260) + "</TargetPortals>")},
        {76, Doc("AddIScsiStaticTarget_INPUT", "<TargetName>" + Base64("iqn.2001-05.com.example:t") + "</TargetName><IfaceName>" + Base64("..") + "</IfaceName>")},
        {57, Doc("AddISNSServer_INPUT", "<Address>isns.example; rm -rf /</Address>")},
        {75, Doc("AddIScsiSendTargetPortal_INPUT", pnp + LoginOptions(1, "user\nnode.startup = automatic", "s", kIface) + Portal("192.168.50.11", 3260))},
        {83, Doc("LoginIScsiTarget_INPUT", pnp + LoginOptions(0, "", "", "../iface") + Portal("192.168.50.11", 3260))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(Call(c.number, c.document.c_str()).retVal, 2042u);
    }
    // 76 with more usable portals than the host takes.
    std::string many;
    for (int i = 0; i < 21; ++i) many += "<TargetPortals>" + Portal("192.168.50.12", 3260 + i) + "</TargetPortals>";
    EXPECT_EQ(Call(76, Doc("AddIScsiStaticTarget_INPUT", "<TargetName>" + Base64("iqn.2001-05.com.example:t") + "</TargetName>" + many).c_str()).retVal, 2042u);
    EXPECT_EQ(Changes(), before);
    EXPECT_NE(ReadFile(root_ / "etc/iscsi/initiatorname.iscsi").find("InitiatorName="), std::string::npos);
}

// The login's CHAP (login_chap.h), a discovery portal (tcpip_limits.h) and an iSNS server's
// address keep the domain the core's operations and the CIM methods keep: 75, 83 and 57 refuse
// what is outside it with 2042 before anything runs, never a login at another portal, a portal
// at another port, or a secret no target takes.
TEST_F(StorageRequestsTest, LoginPortalAndServerValuesKeepTheirDomainsOnEveryRequest) {
    const std::string before = Changes();
    const std::string pnp = "<PnpId>" + Base64(kDevice) + "</PnpId>";
    const auto options = [](int auth, const std::string& user, const std::string& secret, const std::string& userIn,
                            const std::string& secretIn) {
        return "<LoginOption_OUTPUT><MPIO>0</MPIO><AuthType>" + std::to_string(auth) +
               "</AuthType><HeaderDigest>0</HeaderDigest><DataDigest>0</DataDigest><Username>" + Base64(user) +
               "</Username><Password>" + Base64(secret) + "</Password><Username_in>" + Base64(userIn) +
               "</Username_in><Password_in>" + Base64(secretIn) + "</Password_in><IfaceFileName>" + Base64(kIface) +
               "</IfaceFileName></LoginOption_OUTPUT>";
    };
    const std::string secret = "sim-target-chap1";
    const auto add = [&](const std::string& login, const std::string& portal) {
        return Doc("AddIScsiSendTargetPortal_INPUT", pnp + login + portal);
    };
    const auto login = [&](const std::string& login, const std::string& portal) {
        return Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId>" + pnp + portal + login);
    };
    const std::string none = options(0, "", "", "", ""), portal = Portal("192.168.50.11", 3260);
    const struct {
        const char* what;
        std::uint16_t number;
        std::string document;
    } cases[] = {
        {"authentication type 3", 75, add(options(3, "qvu-initiator", secret, "", ""), portal)},
        {"authentication type -1", 83, login(options(-1, "qvu-initiator", secret, "", ""), portal)},
        {"a CHAP secret of 11 characters", 75, add(options(1, "qvu-initiator", "abcdefghijk", "", ""), portal)},
        {"a CHAP secret of 17 characters", 83, login(options(1, "qvu-initiator", "abcdefghijklmnopq", "", ""), portal)},
        {"CHAP without a name", 83, login(options(1, "", secret, "", ""), portal)},
        {"mutual CHAP without a reverse secret", 75, add(options(2, "qvu-initiator", secret, "array", ""), portal)},
        {"mutual CHAP without a reverse name", 83, login(options(2, "qvu-initiator", secret, "", secret), portal)},
        {"a discovery portal at port 0", 75, add(none, Portal("192.168.50.11", 0))},
        {"a discovery portal at port 70000", 75, add(none, Portal("192.168.50.11", 70000))},
        {"a discovery portal at the unspecified address", 75, add(none, Portal("0.0.0.0", 3260))},
        {"a login portal at port 70000", 83, login(none, Portal("192.168.50.11", 70000))},
        {"an iSNS server with a port", 57, Doc("AddISNSServer_INPUT", "<Address>192.168.50.5:3205</Address>")},
        {"an iSNS server of three parts", 57, Doc("AddISNSServer_INPUT", "<Address>192.168.50</Address>")},
        {"an iSNS server by name", 57, Doc("AddISNSServer_INPUT", "<Address>isns.example</Address>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call(c.number, c.document.c_str()).retVal, 2042u);
    }
    EXPECT_EQ(Changes(), before);
    // Within the domain the same requests go on: a CHAP login with the shortest secret CHAP takes
    // reaches the target (which refuses that secret), a portal at a TCP port is added.
    EXPECT_NE(RunJob(83, login(options(1, "qvu-initiator", "abcdefghijkl", "", ""), portal)).errorCode, 2042u);
    EXPECT_EQ(RunJob(75, add(none, portal)).state, 7u);
}

TEST_F(StorageRequestsTest, StaticTargetAddAndRemoveMarkTheModel) {
    const std::string name = "iqn.2001-05.com.example:static1";
    const Outcome added = Call(76, Doc("AddIScsiStaticTarget_INPUT", "<TargetName>" + Base64(name) + "</TargetName><IfaceName>" +
                                                                        Base64(kIface) + "</IfaceName><TargetPortals>" +
                                                                        Portal("192.168.50.12", 3260) + "</TargetPortals>").c_str());
    ASSERT_EQ(added.retVal, 0u);
    EXPECT_TRUE(RefreshMarked());
    const std::string node = RealIscsiadm("-m node -T " + name + " -p 192.168.50.12:3260");
    EXPECT_NE(node.find("node.name = " + name), std::string::npos) << node;
    EXPECT_NE(node.find("node.conn[0].address = 192.168.50.12"), std::string::npos) << node;
    EXPECT_NE(Call(62).response.find(Base64(name)), std::string::npos);
    EXPECT_EQ(Call(70, Doc("RemoveIScsiStaticTarget_INPUT", "<TargetName>" + name + "</TargetName>").c_str()).retVal, 0u);
    EXPECT_TRUE(RefreshMarked());
    EXPECT_EQ(Call(62).response.find(Base64(name)), std::string::npos);
    EXPECT_EQ(Call(70, Doc("RemoveIScsiStaticTarget_INPUT", "<TargetName>" + name + "</TargetName>").c_str()).retVal, 2006u);
}

// 199 creates, updates and deletes iface files entry by entry; a bad entry refuses the whole
// document before the lock.
// What iscsiadm prints when sessions use the iface it is asked to change, and when it refuses a key.
const char* const kSessionsUseTheIface = "  echo 'iscsiadm: Updating iface while iscsi sessions are using it.'\n"
                                         "  echo 'You must logout the running sessions first.';";
const char* const kGatewayRefused = "  echo 'iscsiadm: Cannot modify iface.gateway';";

// One static IPv4 entry of request 199, nothing else given (-1 VLAN and number, unknown MTU).
std::string IfaceEntry(const std::string& name, unsigned state, const std::string& address, const std::string& mask) {
    return "<IFACE_INFO><iFaceFileName>" + name + "</iFaceFileName><IPCategory>2</IPCategory><isIPv4>1</isIPv4>"
           "<VLAN_ID>4294967295</VLAN_ID><IFACE_NUM>4294967295</IFACE_NUM><IPv4Address>" + address +
           "</IPv4Address><IPv4SubnetMask>" + mask + "</IPv4SubnetMask><ModifiedState>" + std::to_string(state) +
           "</ModifiedState><MTU>4294967295</MTU></IFACE_INFO>";
}

// Request 199's document for the port of kDevice with these entries.
std::string IfaceDocument(const std::string& entries) {
    return Doc("HxapiSetISCSIConfigExInfo_INPUT",
               PnpElement(kDevice) + "<ISCSICfgExInfo_OUTPUT><IPv4Addresses/>"
                                     "<IPv4DefaultGateways/><IPv4SubnetMasks/><IPv6Addresses/><IPv6Gateways/><IFACES>" +
                   entries + "</IFACES></ISCSICfgExInfo_OUTPUT>");
}

// An entry with one element's text replaced.
std::string WithElement(std::string e, const std::string& element, const std::string& value) {
    const size_t at = e.find("<" + element + ">") + element.size() + 2;
    return e.replace(at, e.find("</" + element + ">") - at, value);
}

// A folder whose iscsiadm answers the commands matching a shell `case` pattern with `lines` and
// exit 7, and runs the stand-in otherwise; QVU_SIM_BIN with it first.
std::string RefusingIscsiadm(const std::filesystem::path& dir, const std::string& pattern, const std::string& lines) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "iscsiadm") << "#!/bin/sh\ncase \"$*\" in " << pattern << ")\n" << lines << " exit 7 ;;\nesac\n"
                                    << "exec '" << qvutest::SimBinDirs() << "/iscsiadm' \"$@\"\n";
    std::filesystem::permissions(dir / "iscsiadm", std::filesystem::perms::owner_all);
    return dir.string() + ":" + qvutest::SimBinDirs();
}

TEST_F(StorageRequestsTest, IfaceConfigurationChangesEntryByEntry) {
    const auto& entry = IfaceEntry;
    const auto& document = IfaceDocument;
    const Outcome created = Call(199, document(entry("vyx2i.new", 2, "192.168.60.5", "255.255.255.192")).c_str());
    ASSERT_EQ(created.retVal, 0u) << created.response;
    EXPECT_NE(created.response.find("<iFaceFileName>vyx2i.new</iFaceFileName><iFaceReturnCode>0</iFaceReturnCode>"),
              std::string::npos) << created.response;
    const std::string file = ReadFile(root_ / "var/lib/iscsi/ifaces/vyx2i.new");
    EXPECT_NE(file.find("iface.ipaddress = 192.168.60.5/26"), std::string::npos) << file;
    EXPECT_NE(file.find("iface.hwaddress = 02:a7:c3:5a:31:11"), std::string::npos) << file;
    const std::string real = RealIscsiadm("-m iface -I vyx2i.new");
    EXPECT_NE(real.find("iface.ipaddress = 192.168.60.5/26"), std::string::npos) << real;
    EXPECT_TRUE(RefreshMarked());

    // An iface's initiator name is written in lower case, as every road writes an iSCSI name.
    std::string named = entry("vyx2i.named", 2, "192.168.60.6", "255.255.255.0");
    named.insert(named.find("<ModifiedState>"), "<InitiatorName>IQN.2001-05.COM.EXAMPLE:IFACE</InitiatorName>");
    ASSERT_EQ(Call(199, document(named).c_str()).retVal, 0u);
    EXPECT_NE(ReadFile(root_ / "var/lib/iscsi/ifaces/vyx2i.named").find("iface.initiatorname = iqn.2001-05.com.example:iface\n"),
              std::string::npos);
    ASSERT_EQ(Call(199, document(entry("vyx2i.named", 3, "", "")).c_str()).retVal, 0u);

    // Deleting the iface a session uses is that iface's answer only.
    const Outcome deleted = Call(199, document(entry(kIface, 3, "", "") + entry("vyx2i.new", 3, "", "")).c_str());
    ASSERT_EQ(deleted.retVal, 0u);
    EXPECT_NE(deleted.response.find(std::string("<iFaceFileName>") + kIface + "</iFaceFileName><iFaceReturnCode>2051</iFaceReturnCode>"),
              std::string::npos) << deleted.response;
    EXPECT_FALSE(std::filesystem::exists(root_ / "var/lib/iscsi/ifaces/vyx2i.new"));

    const auto& with = WithElement;
    // An iscsiadm that refuses to change an address while sessions use the iface: that entry
    // answers 2052.
    const std::filesystem::path busy = root_ / "busy-iscsiadm";
    setenv("QVU_SIM_BIN", RefusingIscsiadm(busy, "*\"-o update -n iface.ipaddress\"*", kSessionsUseTheIface).c_str(), 1);
    const Outcome held = Call(199, document(entry(kIface, 1, "192.168.50.42", "255.255.255.0")).c_str());
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    ASSERT_EQ(held.retVal, 0u);
    EXPECT_NE(held.response.find(std::string("<iFaceFileName>") + kIface + "</iFaceFileName><iFaceReturnCode>2052</iFaceReturnCode>"),
              std::string::npos) << held.response;

    // A new iface whose change iscsiadm refuses after the interface took its MTU: the iface this
    // request made is deleted again, nothing else, and the interface gets its MTU back.
    const std::string gatewayRefused = RefusingIscsiadm(busy, "*\"-o update -n iface.gateway\"*", kGatewayRefused);
    std::string gatewayed = with(entry("vyx2i.gw", 2, "192.168.60.7", "255.255.255.0"), "MTU", "9400");
    gatewayed.insert(gatewayed.find("<ModifiedState>"), "<DefaultGateway>192.168.60.1</DefaultGateway>");
    const std::string mtu = ReadFile(root_ / "sys/class/net/eth4/mtu");
    const std::string changesBefore = Changes();
    setenv("QVU_SIM_BIN", gatewayRefused.c_str(), 1);
    const Outcome refused = Call(199, document(gatewayed).c_str());
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    ASSERT_EQ(refused.retVal, 0u);
    EXPECT_NE(refused.response.find("<iFaceFileName>vyx2i.gw</iFaceFileName><iFaceReturnCode>2006</iFaceReturnCode>"),
              std::string::npos) << refused.response;
    EXPECT_FALSE(std::filesystem::exists(root_ / "var/lib/iscsi/ifaces/vyx2i.gw"));
    EXPECT_EQ(ReadFile(root_ / "sys/class/net/eth4/mtu"), mtu);
    EXPECT_NE(ReadFile(root_ / "var/log/hxsim/ifconfig.calls").find("eth4 mtu 9400"), std::string::npos);
    const std::string made = Changes().substr(changesBefore.size());
    EXPECT_EQ(made.find(" -o delete"), made.rfind(" -o delete")) << made;
    EXPECT_NE(made.find("-I vyx2i.gw -o delete"), std::string::npos) << made;

    const std::string before = Changes();
    EXPECT_TRUE(RefreshMarked());
    // Values outside the TCP/IP domain: a VLAN past 4094, a static 0.0.0.0 (the port's DHCP), a
    // mask of 0.0.0.0, an MTU below 68 or past 65535, a number that is no number. (An empty
    // element is one not given: the iface keeps its value.)
    const std::string good = entry(kIface, 1, "192.168.50.41", "255.255.255.0");
    // A gateway of the other family than its iface's (open-iscsi keeps each family's in its own
    // key), or no address at all.
    const auto withGateway = [](std::string e, const std::string& gateway) {
        return e.insert(e.find("<ModifiedState>"), "<DefaultGateway>" + gateway + "</DefaultGateway>");
    };
    std::string ipv6 = with(entry("vyx2i.02:a7:c3:5a:31:11_1", 1, "", ""), "isIPv4", "0");
    ipv6.insert(ipv6.find("<ModifiedState>"), "<IPv6Address>fd00:50::41</IPv6Address><prefixlen>64</prefixlen>");
    for (const std::string& bad : {entry("../x", 2, "192.168.60.5", ""), entry("vyx2i.b", 2, "192.168.60.500", ""),
                                   entry("vyx2i.b", 1, "192.168.60.5", "255.255.255.0\n"),
                                   entry("vyx2i.b", 2, "192.168.60.5", "255.0.255.0"),
                                   with(good, "VLAN_ID", "4095"), with(good, "VLAN_ID", "70000"),
                                   with(good, "VLAN_ID", "x"), entry(kIface, 1, "0.0.0.0", "255.255.255.0"),
                                   entry(kIface, 1, "192.168.50.41", "0.0.0.0"), with(good, "MTU", "67"),
                                   with(good, "MTU", "65536"), withGateway(good, "fd00:50::1"),
                                   withGateway(ipv6, "192.168.50.1"), withGateway(ipv6, "fd00:50::1/64")})
        EXPECT_EQ(Call(199, document(bad).c_str()).retVal, 2042u) << bad;
    EXPECT_EQ(Changes(), before);
    EXPECT_FALSE(RefreshMarked());  // a refused document marks nothing
}

// A modify of an existing iface that changes its MTU and then meets a refusal of iscsiadm (a
// session holds the iface, a key it cannot take) leaves the iface folder byte for byte and the
// interface's MTU as they were: the keys and the MTU this request changed are set back. A create
// without an address still takes its MTU.
TEST_F(StorageRequestsTest, IfaceRefusedModifyLeavesNothingAndNoCreateDropsItsMtu) {
    const std::filesystem::path sysMtu = root_ / "sys/class/net/eth4/mtu";
    // eth4 has MTU 9000 and takes up to 9500.
    const std::filesystem::path folder = root_ / "var/lib/iscsi/ifaces";
    const auto ifaces = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder)) files[e.path().filename().string()] = ReadFile(e.path());
        return files;
    };
    const auto answer = [](const Outcome& o, const std::string& iface) {
        const std::string open = "<iFaceFileName>" + iface + "</iFaceFileName><iFaceReturnCode>";
        const size_t at = o.response.find(open);
        return at == std::string::npos ? std::string("none")
                                       : o.response.substr(at + open.size(), o.response.find('<', at + open.size()) - at - open.size());
    };
    std::string gatewayed = WithElement(IfaceEntry(kIface, 1, "192.168.50.41", "255.255.255.0"), "MTU", "9400");
    gatewayed.insert(gatewayed.find("<ModifiedState>"), "<DefaultGateway>192.168.50.1</DefaultGateway>");
    const struct {
        const char* what;
        std::string pattern, lines, entry, code;
    } rows[] = {
        {"iscsiadm refuses the gateway after the MTU and the address", "*\"-o update -n iface.gateway\"*", kGatewayRefused,
         gatewayed, "2006"},
        {"a session holds the iface and the address changes", "*\"-o update -n iface.ipaddress\"*", kSessionsUseTheIface,
         WithElement(IfaceEntry(kIface, 1, "192.168.50.42", "255.255.255.0"), "MTU", "9300"), "2052"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::map<std::string, std::string> before = ifaces();
        const std::string mtu = ReadFile(sysMtu);
        const std::string calls = ReadFile(root_ / "var/log/hxsim/ifconfig.calls");
        setenv("QVU_SIM_BIN", RefusingIscsiadm(root_ / "refusing-iscsiadm", row.pattern, row.lines).c_str(), 1);
        const Outcome refused = Call(199, IfaceDocument(row.entry).c_str());
        setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
        ASSERT_EQ(refused.retVal, 0u) << refused.response;
        EXPECT_EQ(answer(refused, kIface), row.code) << refused.response;
        EXPECT_EQ(ifaces(), before);
        EXPECT_EQ(ReadFile(sysMtu), mtu);
        const std::string made = ReadFile(root_ / "var/log/hxsim/ifconfig.calls").substr(calls.size());
        EXPECT_NE(made.find(" mtu 9"), std::string::npos) << made;  // the refusal came after the interface took it
    }

    // IPCategory 0 (no address): the create writes the MTU it was given, or answers a refusal.
    const std::string bare = WithElement(WithElement(IfaceEntry("vyx2i.bare", 2, "", ""), "IPCategory", "0"), "MTU", "9200");
    const Outcome created = Call(199, IfaceDocument(bare).c_str());
    ASSERT_EQ(created.retVal, 0u) << created.response;
    EXPECT_EQ(answer(created, "vyx2i.bare"), "0") << created.response;
    EXPECT_NE(ReadFile(folder / "vyx2i.bare").find("iface.mtu = 9200\n"), std::string::npos) << ReadFile(folder / "vyx2i.bare");
    EXPECT_EQ(ReadFile(sysMtu), "9200\n");
}


// Readers walk what one rebuild gave them, each object held, while jobs change the same adapter;
// the sanitizer tree catches a use after free. Request 62 rebuilds the host's targets without a
// lock, so a job meeting it may answer 2006; nothing else is allowed.
TEST_F(StorageRequestsTest, ReadersRunBesideJobsThatChangeTheSameDevice) {
    const std::vector<std::pair<std::uint16_t, std::string>> readers = {
        {58, Doc("GetSessionsOnIScsiDevice_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>")},
        {61, Doc("GetiSCSITargetPortalAndLuns_INPUT", std::string("<TargetId>") + kArray1 + "</TargetId>")},
        {62, ""},
        {173, ""},
        {160, Doc("GetFCoETargetsOnVNPort_INPUT", PnpElement("5:0:0:vyx2fc_eth4") +
                                                      "<VNPortId>Port 20:00:02:A7:C3:5A:31:12</VNPortId>")}};
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (const auto& [number, document] : readers) {
        threads.emplace_back([&, number = number, document = document] {
            for (int round = 0; !stop && round < 8; ++round) {
                std::unique_ptr<XMLHxapiBaseClass> r(XMLHxapiBaseClass::CreateObject(number));
                QarnStringT<char> out;
                int rc = r->ParseInputXML(document.c_str());
                if (rc == 0) rc = r->ExecuteMethod();
                if (rc == 0) rc = r->ConstructOutputXML(out);
                if (rc != 0 && rc != 2006) ++unexpected;
            }
        });
    }
    const std::string pnp = "<PnpId>" + Base64(kDevice) + "</PnpId>";
    const std::string login = Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId>" + pnp +
                                                                Portal("192.168.50.11", 3260) +
                                                                LoginOptions(1, "qvu-initiator", "sim-target-chap1", kIface));
    auto settled = [](const JobView& job) { return job.state == 7 || (job.state == 10 && job.errorCode == 2006); };
    EXPECT_TRUE(settled(RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT", pnp + LoginOptions(0, "", "", kIface) + Portal("192.168.50.11", 3260)))));
    EXPECT_TRUE(settled(RunJob(83, login)));
    const auto ids = Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "IScsiSessions");
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE(settled(RunJob(80, Doc("LogoutIScsiTarget_INPUT", Whole(ids.back(), "IScsiSessionId")))));
    EXPECT_TRUE(settled(RunJob(174, Doc("RemoveIScsiSendTargetPortal_INPUT", pnp + Portal("192.168.50.11", 3260)))));
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(unexpected, 0);
}


// The host's device rebuild (as request 61 runs it) from two threads while a third walks the
// device's sessions: each rebuild holds the device, so no list is emptied under another.
TEST_F(StorageRequestsTest, DeviceRebuildsOnSeveralThreadsKeepItsSessionsWhole) {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    ASSERT_FALSE(host.IsNull());
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    ASSERT_EQ(ResolveISCSIDevice(kDevice, device), 0);
    device->refresh();  // the first rebuild lists no sessions yet
    std::atomic<int> running{2};
    std::vector<std::thread> rebuilds;
    for (int t = 0; t < 2; ++t)
        rebuilds.emplace_back([&] {
            for (int i = 0; i < 6; ++i) host->refreshISCSIDevice();
            --running;
        });
    unsigned walks = 0;
    while (running > 0 || walks == 0) {
        std::vector<VyxAutoRefCountObjPtr<HxISCSISession>> sessions;
        ASSERT_EQ(device->GetSessions(sessions, false), 0);
        for (const auto& session : sessions) EXPECT_NE(std::string(session->GetId()), "");
        ++walks;
    }
    for (auto& t : rebuilds) t.join();
    std::vector<VyxAutoRefCountObjPtr<HxISCSISession>> sessions;
    ASSERT_EQ(device->GetSessions(sessions, false), 0);
    EXPECT_EQ(sessions.size(), 2u);
}


TEST_F(StorageRequestsTest, InitiatorNameIsWrittenAndReadBack) {
    const std::string name = "iqn.2026-12.org.example:host-7";
    EXPECT_EQ(Call(179, Doc("SetInitiatorName_INPUT", "<InitiatorName>" + Base64(name) + "</InitiatorName>").c_str()).retVal, 0u);
    EXPECT_NE(ReadFile(root_ / "etc/iscsi/initiatorname.iscsi").find("InitiatorName=" + name), std::string::npos);
    const Outcome read = Call(178, "ignored");
    EXPECT_EQ(read.retVal, 0u);
    EXPECT_EQ(First(read.response, "InitiatorName"), name);
}


// Requests 58 and 56 list the device's sessions once and walk what that listing gave: the
// programs they start grow by the same number for every further session, never faster.
// The default host with more <target> elements, its files generated, served by a fresh model.
class GrownHostRequestsTest : public StorageRequestsTest {
protected:
    void UseGrownHost(const std::string& name, const std::string& targets) {
        std::string xml = ReadFile(std::getenv("QVU_SIM_HOST"));
        // The hosts' files (images, static root files) are the default host's.
        const auto hosts = root_ / "hosts";
        if (!std::filesystem::exists(hosts)) {
            std::filesystem::create_directories(hosts);
            const auto defaultHost = std::filesystem::path(std::getenv("QVU_SIM_HOST")).parent_path();
            std::filesystem::create_directory_symlink(defaultHost / "images", hosts / "images");
            std::filesystem::copy(defaultHost / "root", hosts / "root", std::filesystem::copy_options::recursive);
        }
        xml.insert(xml.rfind("</host>"), targets);
        const auto hostXml = hosts / (name + ".xml");
        grownRoot_ = root_ / name;
        std::ofstream(hostXml) << xml;
        ASSERT_EQ(qvutest::GenerateRoot(hostXml.string(), grownRoot_.string()), "");
        VyxCIMDataContainer::DestroyContainer();
        DestroyHxHost();
        setenv("QVU_SYSROOT", grownRoot_.c_str(), 1);
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    }
    void TearDown() override {
        setenv("QVU_SYSROOT", root_.c_str(), 1);
        StorageRequestsTest::TearDown();
    }
    // Lines of the grown host's iscsiadm call log.
    std::vector<std::string> GrownCalls() {
        std::istringstream in(ReadFile(grownRoot_ / "var/log/hxsim/iscsiadm.calls"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string Target(const std::string& name, const std::string& portal, unsigned luns) {
        std::string t = "<target kind=\"iscsi\" via=\"02:A7:C3:5A:31:11\" name=\"iqn.2001-05.com.example:" + name +
                        "\" portal=\"" + portal +
                        ":3260\" node=\"automatic\" iface=\"vyx2i.02:a7:c3:5a:31:11_0\" session=\"start\">";
        for (unsigned lun = 0; lun < luns; ++lun)
            t += "<lun number=\"" + std::to_string(lun) +
                 "\" vendor=\"EXAMPLE\" product=\"iSCSI Disk\" revision=\"0001\" blocks=\"2048\"/>";
        return t + "</target>";
    }
    std::filesystem::path grownRoot_;
};

TEST_F(GrownHostRequestsTest, SessionWalksGrowLinearlyWithTheSessions) {
    struct Starts {
        long sessions, statistics;
    };
    auto startsWith = [&](unsigned extra) {
        std::string targets;
        for (unsigned i = 0; i < extra; ++i)
            targets += Target("walk." + std::to_string(i), "192.168.61." + std::to_string(i + 1), 0);
        UseGrownHost("sessions" + std::to_string(extra), targets);
        Starts starts{};
        unsigned long before = hxmodel::StorageToolStarts();
        EXPECT_EQ(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "IScsiSessions").size(), 2 + extra);
        starts.sessions = static_cast<long>(hxmodel::StorageToolStarts() - before);
        before = hxmodel::StorageToolStarts();
        const Outcome stats = Call(56, Doc("HxapiGetISCSISessionStatistics_INPUT", PnpElement(kDevice)).c_str());
        EXPECT_EQ(Elements(stats.response, "SessionStatistics").size(), 2 + extra);
        starts.statistics = static_cast<long>(hxmodel::StorageToolStarts() - before);
        return starts;
    };
    const Starts none = startsWith(0), three = startsWith(3), six = startsWith(6);
    EXPECT_GT(three.sessions, none.sessions);
    EXPECT_EQ(six.sessions - three.sessions, three.sessions - none.sessions);
    EXPECT_GT(three.statistics, none.statistics);
    EXPECT_EQ(six.statistics - three.statistics, three.statistics - none.statistics);
}

// A target with many LUNs among other logged-in targets: request 61 rescans the sessions once and
// scans each of its LUNs once (one inquiry and one capacity program each, the LUNs being disks),
// however many targets the device rebuild
// finds sessions to; a second request reads no session's record again.
TEST_F(GrownHostRequestsTest, TargetPortalAndLunsRescanOnceAndScanEachLunOnce) {
    constexpr unsigned kLuns = 12;
    std::string targets = Target("many", "192.168.62.1", kLuns);
    for (unsigned i = 0; i < 4; ++i)
        targets += Target("other." + std::to_string(i), "192.168.62." + std::to_string(i + 2), 1);
    UseGrownHost("many", targets);
    for (int request = 0; request < 2; ++request) {
        const std::size_t logged = GrownCalls().size();
        const unsigned long started = hxmodel::StorageToolStarts();
        const Outcome o = Call(61, "<GetiSCSITargetPortalAndLuns_INPUT><TargetId>iqn.2001-05.com.example:many"
                                   "</TargetId></GetiSCSITargetPortalAndLuns_INPUT>");
        ASSERT_EQ(o.retVal, 0u) << o.response;
        EXPECT_EQ(Elements(o.response, "IScsiLuns").size(), kLuns);
        const std::vector<std::string> calls = GrownCalls();
        const long rescans = std::count_if(calls.begin() + static_cast<long>(logged), calls.end(),
                                           [](const std::string& c) { return c == "iscsiadm -m session --rescan"; });
        EXPECT_EQ(rescans, 1) << "request " << request;
        // The sessions listed again unchanged are not read again.
        const long sessionReads = std::count_if(calls.begin() + static_cast<long>(logged), calls.end(),
                                                [](const std::string& c) { return c.find("-m session -r") != std::string::npos; });
        if (request > 0) {
            EXPECT_EQ(sessionReads, 0);
        }
        // Every program but iscsiadm is a LUN's inquiry or its capacity read.
        const unsigned long others = hxmodel::StorageToolStarts() - started - (calls.size() - logged);
        EXPECT_EQ(others, 2 * kLuns) << "request " << request;
    }
}

// What the trace sink would have written while requests carried CHAP secrets.
std::mutex gTraceMutex;
std::string gTraces;
void CollectTrace(int, const char* text) {
    std::lock_guard<std::mutex> lock(gTraceMutex);
    gTraces += text;
    gTraces += '\n';
}

// The secrets given to 75, 83 (both directions) and 82 reach no trace, job status, response or
// command line, on the paths that succeed and on those that fail.
TEST_F(StorageRequestsTest, ChapSecretsReachNoTraceStatusOrResponse) {
    const std::string secret = "sim-target-chap1", reverse = "reverse-secret-2", shared = "shared-secret-3";
    ForgetRecordsOf(kSecure);
    const std::string pnp = "<PnpId>" + Base64(kDevice) + "</PnpId>";
    auto options = [&](unsigned auth, const std::string& portalSecret) {
        std::string o = LoginOptions(auth, "qvu-initiator", portalSecret, kIface);
        return o.replace(o.find("<IfaceFileName>"), 0,
                         "<Username_in>" + Base64("qvu-target") + "</Username_in><Password_in>" + Base64(reverse) +
                             "</Password_in>");
    };
    QarnDebug::SetHook(CollectTrace);
    std::vector<JobView> jobs;
    std::vector<Outcome> answers;
    jobs.push_back(RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT", pnp + options(2, secret) + Portal("192.168.50.11", 3260))));
    jobs.push_back(RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT", pnp + options(2, secret) + Portal("192.168.50.11", 3260))));
    const std::string target = "<TargetId>" + Base64(kSecure) + "</TargetId>";
    jobs.push_back(RunJob(83, Doc("LoginIScsiTarget_INPUT", target + pnp + Portal("192.168.50.11", 3260) + options(2, secret))));
    jobs.push_back(RunJob(83, Doc("LoginIScsiTarget_INPUT", target + pnp + Portal("192.168.50.99", 3260) + options(2, secret))));
    answers.push_back(Call(82, Doc("SetIScsiInitiatorCHAPSharedSecret_INPUT",
                                   "<SharedSecretLength>" + std::to_string(shared.size()) + "</SharedSecretLength><SharedSecret>" +
                                       Base64(shared) + "</SharedSecret>").c_str()));
    answers.push_back(Device(58, "GetSessionsOnIScsiDevice_INPUT"));
    answers.push_back(Call(172, Doc("ReportIScsiPersistentLogins_INPUT", target).c_str()));
    QarnDebug::SetHook(nullptr);

    EXPECT_EQ(jobs[0].state, 7u) << jobs[0].errorCode;
    EXPECT_EQ(jobs[1].errorCode, 2006u);  // the portal exists by then
    EXPECT_EQ(jobs[2].state, 7u) << jobs[2].errorCode;
    EXPECT_EQ(jobs[3].errorCode, 2006u);  // a portal the target lacks
    EXPECT_EQ(answers[0].retVal, 200u);
    std::string seen = Calls();
    for (const auto& j : jobs) seen += j.status + "\n";
    for (const auto& a : answers) seen += a.response + "\n";
    {
        std::lock_guard<std::mutex> lock(gTraceMutex);
        EXPECT_NE(gTraces.find("ServiceAPI(83)"), std::string::npos) << "the hook saw the calls";
        seen += gTraces;
    }
    for (const std::string& s : {secret, reverse, shared}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(seen.find(s), std::string::npos);
        EXPECT_EQ(seen.find(Base64(s)), std::string::npos);
    }
}

}  // namespace

// A logged-in or discovered target keeps its node record whatever read the host's targets before:
// 62 and 61 build the target objects again, and 70 must still see its session and discovery portal.
TEST_F(StorageRequestsTest, StaticTargetRemovalSeesSessionsAndPortalsAfterTheTargetsWereReadAgain) {
    const std::string remove = Doc("RemoveIScsiStaticTarget_INPUT", std::string("<TargetName>") + kArray1 + "</TargetName>");
    const std::string portalAndLuns = Doc("GetiSCSITargetPortalAndLuns_INPUT", std::string("<TargetId>") + kArray1 + "</TargetId>");
    const std::vector<std::pair<std::uint16_t, std::string>> readers = {{0, ""}, {61, portalAndLuns}, {62, ""}};
    for (const auto& [number, document] : readers) {
        if (number != 0) {
            ASSERT_EQ(Call(number, document.c_str()).retVal, 0u) << number;
        }
        EXPECT_EQ(Call(70, remove.c_str()).retVal, 2006u) << "after " << number;
        EXPECT_TRUE(std::filesystem::is_directory(root_ / "var/lib/iscsi/nodes" / kArray1)) << "after " << number;
        EXPECT_EQ(Changes().find("-o delete"), std::string::npos) << Changes();
        const Outcome sessions = Device(58, "GetSessionsOnIScsiDevice_INPUT");
        EXPECT_EQ(Decoded(Elements(sessions.response, "TargetName")).front(), kArray1) << "after " << number;
    }
    // A target without a session that a listed send-targets portal found is kept too.
    ForgetRecordsOf(kSecure);
    ASSERT_EQ(RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>" +
                                                                   LoginOptions(0, "", "", kIface) +
                                                                   Portal("192.168.50.11", 3260))).state, 7u);
    ASSERT_EQ(Call(62).retVal, 0u);
    EXPECT_EQ(Call(70, Doc("RemoveIScsiStaticTarget_INPUT", std::string("<TargetName>") + kSecure + "</TargetName>").c_str()).retVal,
              2006u);
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "var/lib/iscsi/nodes" / kSecure));
}

// A portal add whose discovery fails and whose undo fails too (iscsiadm refusing both) ends its
// job saying what stays and where, in the document of its status and in its error description.
TEST_F(StorageRequestsTest, APortalAddWhoseUndoFailsSaysWhatStays) {
    const std::filesystem::path refusing = root_ / "refusing-iscsiadm";
    setenv("QVU_SIM_BIN", RefusingIscsiadm(refusing, "*\"discoverydb -D\"*|*\"-o delete\"*", "").c_str(), 1);
    const JobView job = RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT", "<PnpId>" + Base64(kDevice) + "</PnpId>" +
                                                                         LoginOptions(0, "", "", kIface) +
                                                                         Portal("192.168.60.9", 3260)));
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    const std::string left = "the portal add's undo failed: the discovery record it made stays: "
                             "/var/lib/iscsi/send_targets/192.168.60.9,3260/st_config";
    EXPECT_EQ(job.state, 10u);
    EXPECT_EQ(job.status, "<XML_LEFT_BEHIND><Left>" + left + "</Left></XML_LEFT_BEHIND>");
    EXPECT_TRUE(std::filesystem::exists(root_ / "var/lib/iscsi/send_targets/192.168.60.9,3260/st_config"));
}

// Without an iface name, discovery and login go through the device's address-from-DHCP iface of
// the portal's family: eth4 has one for IPv6 ("::"); this copy of the host gets an IPv4 one.
TEST_F(StorageRequestsTest, PortalsAndLoginsWithoutAnIfaceGoThroughTheDhcpIface) {
    auto add = [&](const std::string& portal) {
        return RunJob(75, Doc("AddIScsiSendTargetPortal_INPUT",
                              "<PnpId>" + Base64(kDevice) + "</PnpId>" + LoginOptions(0, "", "", "") + portal));
    };
    const std::string v6 = "<Portal_OUTPUT><Version>1</Version><IsIpV4>0</IsIpV4><IpV4Address>0</IpV4Address>"
                           "<IpV6Address_0>253</IpV6Address_0><IpV6Address_1>0</IpV6Address_1>"
                           "<IpV6Address_2>0</IpV6Address_2><IpV6Address_3>80</IpV6Address_3>"
                           "<IpV6Address_4>0</IpV6Address_4><IpV6Address_5>0</IpV6Address_5><IpV6Address_6>0</IpV6Address_6>"
                           "<IpV6Address_7>0</IpV6Address_7><IpV6Address_8>0</IpV6Address_8><IpV6Address_9>0</IpV6Address_9>"
                           "<IpV6Address_10>0</IpV6Address_10><IpV6Address_11>0</IpV6Address_11><IpV6Address_12>0</IpV6Address_12>"
                           "<IpV6Address_13>0</IpV6Address_13><IpV6Address_14>0</IpV6Address_14>"
                           "<IpV6Address_15>16</IpV6Address_15><PortNumber>3260</PortNumber></Portal_OUTPUT>";
    JobView job = add(v6);
    EXPECT_EQ(job.state, 7u) << job.errorCode;
    EXPECT_NE(Changes().find("-m discoverydb -D -t st -I vyx2i.02:a7:c3:5a:31:11_1 -p [fd00:50::10]:3260 -o new"),
              std::string::npos)
        << Changes();
    // No IPv4 iface of eth4 takes its address from DHCP: refused, and no discovery runs.
    job = add(Portal("192.168.50.11", 3260));
    EXPECT_EQ(job.state, 10u);
    EXPECT_EQ(job.errorCode, 2006u);
    EXPECT_EQ(Changes().find("192.168.50.11"), std::string::npos) << Changes();

    std::ofstream(root_ / "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_2")
        << "# BEGIN RECORD 2.1.8\niface.iscsi_ifacename = vyx2i.02:a7:c3:5a:31:11_2\niface.net_ifacename = eth4\n"
           "iface.ipaddress = 0.0.0.0\niface.hwaddress = 02:a7:c3:5a:31:11\niface.transport_name = vyx2i\n# END RECORD\n";
    VyxCIMDataContainer::DestroyContainer();
    DestroyHxHost();
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    const std::string dhcp = "vyx2i.02:a7:c3:5a:31:11_2";
    job = add(Portal("192.168.50.11", 3260));
    EXPECT_EQ(job.state, 7u) << job.errorCode;
    EXPECT_NE(Changes().find("-m discoverydb -D -t st -I " + dhcp + " -p 192.168.50.11:3260 -o new"), std::string::npos)
        << Changes();
    job = RunJob(83, Doc("LoginIScsiTarget_INPUT", "<TargetId>" + Base64(kSecure) + "</TargetId><PnpId>" + Base64(kDevice) +
                                                       "</PnpId>" + Portal("192.168.50.11", 3260) +
                                                       LoginOptions(1, "qvu-initiator", "sim-target-chap1", "")));
    EXPECT_EQ(job.state, 7u) << job.errorCode;
    EXPECT_NE(Changes().find("-m node -I " + dhcp + " -T " + kSecure + " -p 192.168.50.11:3260 --login"), std::string::npos)
        << Changes();
    EXPECT_EQ(Decoded(Elements(Device(58, "GetSessionsOnIScsiDevice_INPUT").response, "TargetName")).back(), kSecure);
}
