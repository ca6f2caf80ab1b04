#pragma once
// The storage benchmarks' hosts: the default host grown by logged-in iSCSI targets behind eth4's
// offload function, each written beside the default host's images and static files (which
// host.xml names relative to itself), its files generated, and served by a fresh model.
// Needs QVU_SOURCE_DIR, QVU_HXSIM and QVU_SIM_BIN_DIRS.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "provider/core/data_container.h"
#include "bench/storage_hosts/grown_host_xml.h"
#include "hxapi_sim.h"
#include "src/common/process/run_program.h"

namespace benchhosts {

// A temporary folder of grown hosts, removed with the object.
class GrownHosts {
public:
    GrownHosts() {
        char tmpl[] = "/tmp/qvu-bench-storage-XXXXXX";
        dir_ = mkdtemp(tmpl);
        const std::filesystem::path hostDir = dir_ / "host";
        std::filesystem::create_directories(hostDir);
        const std::string source = std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/";
        std::filesystem::create_directory_symlink(source + "images", hostDir / "images");
        std::filesystem::copy(source + "root", hostDir / "root", std::filesystem::copy_options::recursive);
        setenv("QVU_SIM_BIN", QVU_SIM_BIN_DIRS, 1);
        hxsim_set_state_dir(dir_.c_str());
    }
    ~GrownHosts() { std::filesystem::remove_all(dir_); }
    GrownHosts(const GrownHosts&) = delete;
    GrownHosts& operator=(const GrownHosts&) = delete;

    // Writes the host under `name`, generates its files and builds the model over them; the root,
    // or an empty path when the files could not be generated.
    std::filesystem::path Use(const std::string& name, const std::string& hostXml) {
        const std::filesystem::path host = dir_ / "host" / (name + ".xml"), root = dir_ / ("root-" + name);
        std::ofstream(host) << hostXml;
        if (!qvu::RunProgramOutsideSimulation({QVU_HXSIM, "gen-root", host.string(), root.string()}).ok()) {
            std::fprintf(stderr, "hxsim gen-root failed\n");
            return {};
        }
        VyxCIMDataContainer::DestroyContainer();
        setenv("QVU_SYSROOT", root.c_str(), 1);
        setenv("QVU_SIM_HOST", host.c_str(), 1);
        hxsim_reset();
        VyxCIMDataContainer::GetContainer(true);
        return root;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace benchhosts
