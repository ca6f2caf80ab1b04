#pragma once
// The default host's description grown by logged-in iSCSI targets behind eth4's offload function,
// shared by the storage benchmarks. Needs QVU_SOURCE_DIR.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace benchhosts {

// The default host's host.xml with `targets` more targets "iqn.2001-05.com.example:bench.NN", target
// i with lunsOf(i) disk LUNs.
inline std::string GrownHost(int targets, const std::function<int(int)>& lunsOf) {
    std::ifstream in(std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str(), more;
    for (int i = 0; i < targets; ++i) {
        char t[512];
        std::snprintf(t, sizeof t,
                      "  <target kind=\"iscsi\" via=\"02:A7:C3:5A:31:11\" name=\"iqn.2001-05.com.example:bench.%02d\"\n"
                      "          portal=\"192.168.%d.%d:3260\" node=\"automatic\" iface=\"vyx2i.02:a7:c3:5a:31:11_0\""
                      " session=\"start\">\n",
                      i, 51 + i / 200, 10 + i % 200);
        more += t;
        for (int lun = 0; lun < lunsOf(i); ++lun)
            more += "    <lun number=\"" + std::to_string(lun) +
                    "\" vendor=\"EXAMPLE\" product=\"iSCSI Disk\" revision=\"0001\" blocks=\"2048\"/>\n";
        more += "  </target>\n";
    }
    xml.insert(xml.rfind("</host>"), more);
    return xml;
}

}  // namespace benchhosts
