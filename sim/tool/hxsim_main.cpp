// hxsim: developer tool of the simulated hosts.
//   hxsim dump [host.xml]            the host as the management library presents it
//   hxsim gen-root host.xml OUTDIR   the host's file-system view
//   hxsim boot-images OUTDIR         the default host's boot configuration images
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "sim/tool/boot_images.h"
#include "sim/tool/dump.h"
#include "sim/tool/gen_root.h"
#include "src/common/text/help_option.h"
#include "hxapi_sim.h"

namespace {

constexpr char kUsage[] =
    "usage: hxsim dump [host.xml]\n"
    "       hxsim gen-root host.xml OUTDIR\n"
    "       hxsim boot-images OUTDIR\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  try {
    if (cmd == "dump" && argc <= 3) {
      if (argc == 3 && hxsim_load_host(argv[2]) != 0) {
        std::cerr << "hxsim: " << hxsim_last_error() << "\n";
        return 1;
      }
      if (argc == 2 && *hxsim_last_error()) {
        std::cerr << "hxsim: " << hxsim_last_error() << "\n";
        return 1;
      }
      return hxsim::DumpHost(std::cout);
    }
    if (cmd == "boot-images" && argc == 3) {
      hxsim::WriteDefaultBootImages(argv[2]);
      return 0;
    }
    if (cmd == "gen-root" && argc == 4) {
      hxsim::GenerateRoot(argv[2], argv[3]);
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "hxsim: " << e.what() << "\n";
    return 1;
  }
  return Usage();
}
