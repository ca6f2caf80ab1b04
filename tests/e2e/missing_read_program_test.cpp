// Hosts that each lack one program the product reads values from (sg_inq, sg_readcap, modinfo,
// iscsiadm): every road that shows those values (qvucli, the core's operations through
// qvucore-call as Java sends them, the ServiceAPI requests and the CIM view through the real
// server) tells the value as unknown and names the program, never an empty field or a zero, and
// shows the rest as a read without that program gives it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace missing_read_program {
namespace {

const std::string kMac = "02:A7:C3:5A:31:11";                              // port 1 of the 10 Gbit/s adapter
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";  // logged in on the port, one disk LUN

struct Road {
  std::string name;
  // The road's answer on a host: exit status and output, or what the request or view gave.
  std::function<std::string(qvue2e::PrivateHost&, const qvue2e::WorkDir&, cimclient::Client&)> run;
};

std::string Said(const qvue2e::RunResult& run) { return "exit=" + std::to_string(run.exitStatus) + "\n" + run.output; }

qvue2e::RunResult CoreCall(const qvue2e::WorkDir& dir, qvue2e::PrivateHost& host, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(QVU_BINARY_DIR) + "/bin/qvucore-call");
  return qvue2e::RunProgram(dir, host.run, args);
}

// ServiceAPI request `number` with `body` in its root element: "RetVal=" the request's code (0
// when it was done), then "ResponseXML=" its document.
std::string ServiceApi(cimclient::Client& client, std::uint16_t number, const std::string& root, const std::string& body) {
  const auto [code, response] =
      qvue2e::ServiceApiRequest(client, number, "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">");
  return "RetVal=" + std::to_string(code) + "\nResponseXML=" + response;
}

// Request 61, the iSCSI target's portals and LUNs.
std::string Request61(cimclient::Client& client) {
  return ServiceApi(client, 61, "GetiSCSITargetPortalAndLuns_INPUT", "<TargetId>" + kArray1 + "</TargetId>");
}

// Request 161, the LUNs of the FC array behind eth4's FCoE port (its id as request 160 names it).
std::string Request161(cimclient::Client& client) {
  const std::string pnp = "5:0:0:vyx2fc_eth4";
  const std::string port = "<PhyPnpId>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>(pnp.data()), pnp.size()) +
                           "</PhyPnpId><VNPortId>Port 20:00:02:A7:C3:5A:31:12</VNPortId>";
  const std::string targets = ServiceApi(client, 160, "GetFCoETargetsOnVNPort_INPUT", port);
  const std::size_t from = targets.find("<Id>"), to = targets.find("</Id>");
  if (from == std::string::npos || to == std::string::npos) return "request 160 named no target:\n" + targets;
  const std::string id = targets.substr(from + 4, to - from - 4);
  return ServiceApi(client, 161, "GetFCoETargetLuns_INPUT", port + "<TargetId>" + id + "</TargetId>");
}

// The iSCSI LUN of QARN_LogicalDevice: its values as "Name=value" lines, NULL for a property
// without a value (null, or not carried at all).
std::string LogicalDevice(cimclient::Client& client) {
  std::string said;
  for (const char* property : {"VendorID", "ProductID", "DeviceType", "ProductRevisionLevel", "Capacity"}) {
    const std::string value = qvue2e::CimColumn(client, "QARN_LogicalDevice", property)[kArray1 + "_0"];
    said += std::string(property) + "=" + (value == "missing" ? "NULL" : value) + "\n";
  }
  return said;
}

const Road kLunList = {"qvucli -target -lunlist", [](qvue2e::PrivateHost& h, const qvue2e::WorkDir& d, cimclient::Client&) {
                         return Said(qvue2e::RunQvucli(d, h.run, {"-iscsi", kMac, "-target", "-lunlist", kArray1}));
                       }};
const Road kLunOperation = {"qvucore-call 14", [](qvue2e::PrivateHost& h, const qvue2e::WorkDir& d, cimclient::Client&) {
                              return Said(CoreCall(d, h, {"14", kMac, "Text=" + kArray1}));
                            }};
const Road kRequest61 = {"ServiceAPI request 61",
                         [](qvue2e::PrivateHost&, const qvue2e::WorkDir&, cimclient::Client& c) { return Request61(c); }};
const Road kRequest161 = {"ServiceAPI request 161",
                          [](qvue2e::PrivateHost&, const qvue2e::WorkDir&, cimclient::Client& c) { return Request161(c); }};
const Road kLogicalDevice = {"CIM QARN_LogicalDevice", [](qvue2e::PrivateHost&, const qvue2e::WorkDir&,
                                                          cimclient::Client& c) { return LogicalDevice(c); }};
const Road kPortInfo = {"qvucli -portinfo", [](qvue2e::PrivateHost& h, const qvue2e::WorkDir& d, cimclient::Client&) {
                          return Said(qvue2e::RunQvucli(d, h.run, {"-iscsi", kMac, "-portinfo"}));
                        }};
const Road kPortInfoOperation = {"qvucore-call 2", [](qvue2e::PrivateHost& h, const qvue2e::WorkDir& d, cimclient::Client&) {
                                   return Said(CoreCall(d, h, {"2", kMac}));
                                 }};
const Road kPortalList = {"qvucli -portal -listall", [](qvue2e::PrivateHost& h, const qvue2e::WorkDir& d, cimclient::Client&) {
                            return Said(qvue2e::RunQvucli(d, h.run, {"-iscsi", kMac, "-portal", "-listall"}));
                          }};

struct Case {
  const Road* road;
  std::vector<std::string> says;    // each in the answer
  std::vector<std::string> shows;  // none of these in the answer: a value given as fact, or a failure
};

// qvucli's rows ("Label : value"): none empty or a zero, no device type "Undefined", and no
// failure of the whole listing.
const std::vector<std::string> kCliAsFact = {": \n", ": 0\n", "Undefined", "is missing on the host;"};
// The core's record as qvucore-call prints it ("[0].Capacity=..."): no field empty, no failure.
const std::vector<std::string> kRecordAsFact = {"=\n", "Capacity=0\n", "Undefined", "error.code"};

TEST(MissingReadProgram, EachRoadTellsTheValueUnknownAndNamesTheProgram) {
  if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
  const std::string noInq = "Unknown (sg_inq is missing on the host)";
  const std::string noReadcap = "Unknown (sg_readcap is missing on the host)";
  const std::map<std::string, std::vector<Case>> hosts = {
      {"sg_inq",
       {// Both LUNs of the target listed, as a listing ends; what the inquiry gives unknown.
        {&kLunList, {"exit=0\n", "LUN 0", "LUN 1", "Block Size", noInq}, kCliAsFact},
        {&kLunOperation,
         {"result=0x0000", "[1].LunName=LUN 1", "[0].Manufacture=" + noInq, "[0].Model=" + noInq,
          "[0].DeviceType=" + noInq, "[0].Capacity=" + noInq, "[0].BlockSize=" + noInq, "[0].Status=Attached"},
         kRecordAsFact},
        // The requests answer every LUN, each naming the program its values were read without.
        {&kRequest61,
         {"RetVal=0", "<SCSIUnitNumber>1</SCSIUnitNumber>", "<VOLUMES/><MissingProgram>sg_inq</MissingProgram>"},
         {"XML_PROGRAM_MISSING"}},
        {&kRequest161,
         {"RetVal=0", "<SCSIUnitNumber>1</SCSIUnitNumber>", "<VOLUMES/><MissingProgram>sg_inq</MissingProgram>"},
         {"XML_PROGRAM_MISSING"}},
        {&kLogicalDevice,
         {"VendorID=NULL", "ProductID=NULL", "DeviceType=NULL", "ProductRevisionLevel=NULL", "Capacity=NULL"},
         {"=0\n", "VendorID=\n"}}}},
      {"sg_readcap",
       {// The inquiry was read: the maker and type stay; the capacity and block size are unknown.
        {&kLunList, {"exit=0\n", "LUN 1", "EXAMPLE", "Disk Device", noReadcap}, kCliAsFact},
        {&kLunOperation,
         {"result=0x0000", "[1].LunName=LUN 1", "[0].Manufacture=EXAMPLE", "[0].DeviceType=Disk Device",
          "[0].Capacity=" + noReadcap, "[0].BlockSize=" + noReadcap, "[1].BlockSize=" + noReadcap},
         kRecordAsFact},
        {&kRequest61,
         {"RetVal=0", "<VendorID>EXAMPLE</VendorID>", "<VOLUMES/><MissingProgram>sg_readcap</MissingProgram>"},
         {"XML_PROGRAM_MISSING"}},
        {&kRequest161,
         {"RetVal=0", "ARDENT", "<VOLUMES/><MissingProgram>sg_readcap</MissingProgram>"},
         {"XML_PROGRAM_MISSING"}},
        {&kLogicalDevice, {"DeviceType=0", "Capacity=NULL"}, {"Capacity=0", "VendorID=NULL"}}}},
      {"modinfo",
       {{&kPortInfo, {"exit=0\n", "Unknown (modinfo is missing on the host)"}, {}},
        {&kPortInfoOperation, {"DriverVersion=Unknown (modinfo is missing on the host)"}, {"DriverVersion=\n"}}}},
      {"iscsiadm", {{&kPortalList, {"exit=3\n", "a program it needs is missing on the host", "iscsiadm"}, {}}}},
  };
  for (const auto& [program, cases] : hosts) {
    SCOPED_TRACE("a host without " + program);
    qvue2e::WorkDir dir;
    const std::string bin = qvue2e::StandInsWithout(dir.path() / "sim-bin", {program}).string();
    qvue2e::PrivateHost host(dir, "default", bin);
    ASSERT_TRUE(host.server->ready()) << host.server->log();
    cimclient::Client client;
    client.ConnectLocal(host.run.cimSocket);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.road->name);
      const std::string said = c.road->run(host, dir, client);
      for (const std::string& part : c.says) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
      for (const std::string& fact : c.shows) EXPECT_EQ(said.find(fact), std::string::npos) << fact << "\n" << said;
    }
  }
}

// With every program there, the same roads give the values themselves: the cases above fail for
// want of the program, not for want of a value.
TEST(MissingReadProgram, WithEveryProgramTheRoadsGiveTheValues) {
  if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
  qvue2e::WorkDir dir;
  qvue2e::PrivateHost host(dir, "default");
  ASSERT_TRUE(host.server->ready()) << host.server->log();
  cimclient::Client client;
  client.ConnectLocal(host.run.cimSocket);
  const std::string lunList = kLunList.run(host, dir, client);
  for (const char* value : {"512 bytes", "50 GB", "EXAMPLE", "Disk Device"})
    EXPECT_NE(lunList.find(value), std::string::npos) << value << "\n" << lunList;
  EXPECT_EQ(lunList.find("missing"), std::string::npos) << lunList;
  EXPECT_NE(Request61(client).find("RetVal=0"), std::string::npos);
  const std::string fcLuns = Request161(client);
  EXPECT_NE(fcLuns.find("RetVal=0"), std::string::npos) << fcLuns;
  EXPECT_NE(fcLuns.find("ARDENT"), std::string::npos) << fcLuns;
  const std::string device = LogicalDevice(client);
  EXPECT_EQ(device.find("NULL"), std::string::npos) << device;
  const std::string portInfo = kPortInfoOperation.run(host, dir, client);
  EXPECT_EQ(portInfo.find("Unknown"), std::string::npos) << portInfo;
}

}  // namespace
}  // namespace missing_read_program
