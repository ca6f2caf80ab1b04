/*
 * Makes a throwaway host description for one simulated adapter and later carries the simulator's
 * images back to the caller's files. MakeNvramHost checks the inputs, writes host.xml into a new
 * temporary directory and returns that directory. The caller runs the simulator on it, then calls
 * WriteBackNvram with the state directory, and RemoveTree last, since removing the directory
 * earlier would lose the written images.
 */
#include "provider/firmware/tools/fwengine_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/common/chips/ChipRows.h"

namespace fs = std::filesystem;

// Inputs are checked before the directory is made, so a refusal for one of them leaves nothing
// behind to remove.
std::string MakeNvramHost(FwEngineTarget& t, std::string& error) {
    const hxchip::ChipRow* row = hxchip::ChipRowByName(t.chip.c_str());
    if (!row) {
        error = "unknown chip row";
        return {};
    }
    std::error_code ec;
    // The path goes into an XML file in another directory, so it is made absolute.
    const fs::path image = fs::absolute(t.nvramFile, ec);
    if (ec || !fs::is_regular_file(image, ec)) {
        error = "cannot read " + t.nvramFile;
        return {};
    }
    fs::path otp;
    if (!t.otpFile.empty()) {
        otp = fs::absolute(t.otpFile, ec);
        if (ec || !fs::is_regular_file(otp, ec) || fs::file_size(otp, ec) > 0x400) {
            error = "cannot read " + t.otpFile + " (at most 1024 bytes)";
            return {};
        }
    }
    // An empty TMPDIR counts as unset.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fwengine-XXXXXX";
    // mkdtemp replaces the X's in place, so dir holds the real name afterwards.
    if (!mkdtemp(dir.data())) {
        error = "cannot make a temporary directory";
        return {};
    }
    std::ostringstream x;
    x << "<host>\n  <adapter id=\"nic\" nicType=\"2\" bus=\"1\" chip=\"" << row->name << "\" nvram=\""
      << image.string() << "\"";
    if (!otp.empty()) x << " otp=\"" << otp.string() << "\"";
    if (t.deviceId) x << " deviceId=\"0x" << std::hex << t.deviceId << std::dec << "\"";
    x << ">\n";
    for (uint32_t a : t.otpFails) x << "    <otpfail address=\"" << a << "\" op=\"write\"/>\n";
    for (const auto& [a, mask] : t.otpWeak)
        x << "    <otpfail address=\"" << a << "\" op=\"weak\" mask=\"" << mask << "\"/>\n";
    for (const auto& [off, val] : t.regs)
        x << "    <nicmem space=\"0\" offset=\"0x" << std::hex << off << "\" value=\"0x" << val << std::dec
          << "\"/>\n";
    // Port p carries PCI function p - 1 and a MAC ending in p.
    const int ports = (row->features & hxchip::kFeatDualPort) ? 2 : 1;
    for (int p = 1; p <= ports; ++p)
        x << "    <port number=\"" << p << "\" link=\"up\" speed=\"1000\">\n      <function pci=\"" << p - 1
          << "\" mac=\"02:00:00:00:00:0" << p << "\" fastboot=\"" << t.fastboot << "\"/>\n    </port>\n";
    x << "  </adapter>\n</host>\n";
    t.hostXml = dir + "/host.xml";
    std::ofstream(t.hostXml) << x.str();
    t.handle = 0x1010;
    return dir;
}

namespace {

// Copies to a temporary file beside the target, then renames it, so the target holds either the
// old or the new content.
bool WriteBack(const std::string& written, const std::string& file, std::string& error) {
    std::error_code ec;
    if (!fs::exists(written, ec)) return true;
    const std::string temp = file + ".fwengine-new";
    fs::copy_file(written, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        // The data is synced before the rename, so the new name cannot precede its content on
        // disk.
        FILE* f = std::fopen(temp.c_str(), "rb+");
        ec = f && fflush(f) == 0 && fsync(fileno(f)) == 0 ? std::error_code{}
                                                          : std::make_error_code(std::errc::io_error);
        if (f) std::fclose(f);
    }
    if (!ec) fs::rename(temp, file, ec);
    if (ec) {
        // This call overwrites ec, so the failure was judged before it.
        fs::remove(temp, ec);
        error = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace

bool WriteBackNvram(const FwEngineTarget& t, const std::string& stateDir, std::string& error) {
    if (!WriteBack(stateDir + "/images/nic.nvram", t.nvramFile, error)) return false;
    return t.otpFile.empty() || WriteBack(stateDir + "/images/nic.otp", t.otpFile, error);
}

void RemoveTree(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}
