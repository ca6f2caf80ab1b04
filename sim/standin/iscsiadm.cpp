// Stand-in of iscsiadm for simulated hosts, host mode: the offload hosts of the host's iSCSI
// functions as "iscsiadm -m host [-P level]" lists them. Other modes are refused.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module_table.h"
#include "tools.h"

namespace standin {
namespace {

constexpr int kInvalidArguments = 7;  // iscsiadm's ISCSI_ERR_INVAL
constexpr int kNoObjects = 21;        // ISCSI_ERR_NO_OBJS_FOUND

std::string OrEmpty(const std::string& text) { return text.empty() ? "<empty>" : text; }

// "02A7C3201611" -> "02:a7:c3:20:16:11", as sysfs shows hardware addresses.
std::string SysfsMac(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // The colon goes in before digits 2, 4, 6 and so on, so none leads; an empty string stays
    // empty.
    if (i && i % 2 == 0) out += ':';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])));
  }
  return out;
}

}  // namespace

// Options are parsed in full before the host is loaded, so a bad one fails with nothing listed.
int IscsiadmMain(int argc, char** argv) {
  std::string mode;
  int level = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that ends the command line has no value to take and falls through to the error
    // below. The joined form "-P4" gives level 4, while "-Px" gives 0, since atoi finds no digits.
    if ((arg == "-m" || arg == "--mode") && i + 1 < argc) mode = argv[++i];
    else if ((arg == "-P" || arg == "--print") && i + 1 < argc) level = std::atoi(argv[++i]);
    else if (arg.rfind("-P", 0) == 0 && arg.size() > 2) level = std::atoi(arg.c_str() + 2);
    else {
      std::fprintf(stderr, "iscsiadm: unrecognized option '%s'\n", arg.c_str());
      return kInvalidArguments;
    }
  }
  if (mode != "host") {
    std::fprintf(stderr, "iscsiadm: mode '%s' is not simulated\n", mode.c_str());
    return kInvalidArguments;
  }
  const auto host = LoadHost();
  int listed = 0;
  // Without a host the loop runs over an empty vector and ends in kNoObjects. The conditional
  // makes a temporary vector, which the loop keeps alive while l2 points into it.
  for (const auto& adapter : host ? host->adapters : std::vector<hxsim::Adapter>{}) {
    for (const auto& port : adapter.ports) {
      // Starts null for each port: an iSCSI function shows the interface of the last L2 function
      // ahead of it on the same port, so the order of functions matters.
      const hxsim::Function* l2 = nullptr;
      for (const auto& f : port.functions) {
        if (f.kind == hxsim::FunctionKind::L2) l2 = &f;
        if (f.kind != hxsim::FunctionKind::Iscsi || f.scsiHost.rfind("host", 0) != 0) continue;
        // "host3" gives "3".
        const std::string number = f.scsiHost.substr(4);
        ++listed;
        if (level == 0) {
          std::printf("%s: [%s] %s,[%s],%s %s\n", f.driver.c_str(), number.c_str(), OrEmpty(f.ip).c_str(),
                      SysfsMac(f.mac).c_str(), l2 ? OrEmpty(l2->interface).c_str() : "<empty>", "<empty>");
          continue;
        }
        std::printf("Host Number: %s\n\tState: running\n\tTransport: %s\n\tInitiatorname: <empty>\n"
                    "\tIPaddress: %s\n\tHWaddress: %s\n\tNetdev: %s\n",
                    number.c_str(), f.driver.c_str(), OrEmpty(f.ip).c_str(), SysfsMac(f.mac).c_str(),
                    l2 ? OrEmpty(l2->interface).c_str() : "<empty>");
        if (level >= 2) std::printf("\t*********\n\tSessions\n\t*********\n\tNo Sessions\n");
      }
    }
  }
  if (listed == 0) {
    std::fputs("iscsiadm: No iSCSI hosts.\n", stderr);
    return kNoObjects;
  }
  return 0;
}

}  // namespace standin
