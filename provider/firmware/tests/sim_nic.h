#pragma once
// A simulated first-generation NIC for in-process engine tests: an NVRAM image on a chip row's
// part, the host's callback table installed for the fixture's life, every engine text captured.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/tools/fwengine_host.h"
#include "hxapi_sim.h"
#include "provider/firmware/tools/kv1_image.h"
#include "src/common/testing/run_checked.h"

struct Captured {
    Kv1Channel channel;
    unsigned flags;
    std::string text;
};

class SimNic {
public:
    // `regs` override registers (0x7014, 0x7030 ...); `accessKey` sets the library's own key.
    // `otp`: the OTP region's bytes (zeros past its end); empty: a blank OTP.
    SimNic(const std::string& chip, const std::vector<uint8_t>& image,
           std::vector<std::pair<uint32_t, uint32_t>> regs = {}, const std::vector<uint8_t>& otp = {}) {
        char tmpl[] = "/tmp/fwnic-XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        t_.nvramFile = root_ + "/part.nvram";
        t_.chip = chip;
        t_.regs = std::move(regs);
        Write(t_.nvramFile, image);
        t_.otpFile = root_ + "/part.otp";
        Write(t_.otpFile, otp);
        std::string error;
        hostDir_ = MakeNvramHost(t_, error);
        EXPECT_FALSE(hostDir_.empty()) << error;
        hxsim_set_state_dir((root_ + "/state").c_str());
        EXPECT_EQ(hxsim_load_host(t_.hostXml.c_str()), 0) << hxsim_last_error();
        HxapiInitializeEx(0);
        hxsim_log_clear();  // the calls counted are this fixture's
        std::memset(&gNicInfo, 0, sizeof gNicInfo);
        gNicInfo.adapter_info.version = HX_ADAPTER_INFO_EX_VERSION;
        gNicInfo.qarn_info.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
        EXPECT_EQ(HxapiGetPhyNic(t_.handle, &gNicInfo.adapter_info), 0u);
        EXPECT_EQ(HxapiGetQARNNicInfoEx(t_.handle, &gNicInfo.qarn_info), 0u);
        g_QarnNics = &gNicInfo;
        g_uCurSel = 0;
        g_nQarnNics = 1;
        g_uFlags = 4;
        Kv1SetSink(&SimNic::Capture, this);
        kv1_nvm_interface(&table_);
        gpNvm = &table_;
        EXPECT_EQ(SetSelectedNIC(0), 0);
        HasEEPROMInfo();  // as the commands do first; a part without a legacy image stays unread
    }
    ~SimNic() {
        gpNvm = nullptr;
        Kv1SetSink(nullptr, nullptr);
        HxapiUninitialize();
        hxsim_set_state_dir(nullptr);
        hxsim_load_host(nullptr);
        RemoveTree(hostDir_);
        RemoveTree(root_);
    }

    // The part as it is now (the host's image until the first write).
    std::vector<uint8_t> Part() const {
        std::ifstream f(root_ + "/state/images/nic.nvram", std::ios::binary | std::ios::ate);
        if (!f) f.open(t_.nvramFile, std::ios::binary | std::ios::ate);
        std::vector<uint8_t> b(static_cast<size_t>(f.tellg()));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return b;
    }
    // The OTP region as it is now.
    std::vector<uint8_t> Otp() const {
        std::ifstream f(root_ + "/state/images/nic.otp", std::ios::binary);
        std::vector<uint8_t> b = f ? std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {})
                                   : std::vector<uint8_t>();
        if (!f) {
            std::ifstream g(t_.otpFile, std::ios::binary);
            b.assign(std::istreambuf_iterator<char>(g), {});
        }
        b.resize(0x400, 0);
        return b;
    }
    // Engine texts of one channel, concatenated (Output: all flags).
    std::string Text(Kv1Channel ch = Kv1Channel::Output) const {
        std::string s;
        for (const auto& c : texts)
            if (c.channel == ch) s += c.text;
        return s;
    }
    std::string Flagged(unsigned flags) const {
        std::string s;
        for (const auto& c : texts)
            if (c.channel == Kv1Channel::Output && c.flags == flags) s += c.text;
        return s;
    }
    uint32_t handle() const { return t_.handle; }
    const std::string& root() const { return root_; }
    static void Write(const std::string& path, const std::vector<uint8_t>& b) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
    }

    std::vector<Captured> texts;
    _KV1_NVM_INTERFACE_ table_;

private:
    static void Capture(void* self, Kv1Channel ch, unsigned flags, const char* text) {
        static_cast<SimNic*>(self)->texts.push_back({ch, flags, text});
    }
    FwEngineTarget t_;
    std::string root_, hostDir_;
};

// Calls of the simulated library's log: how many were firmware writes, whether one was made.
inline unsigned CountCalls(const char* name) {
    unsigned n = 0;
    char call[64];
    uint32_t h, r;
    for (uint32_t i = 0; i < hxsim_log_count(); ++i)
        if (hxsim_log_entry(i, call, sizeof call, &h, &r) == 0 && std::strcmp(call, name) == 0) ++n;
    return n;
}
inline unsigned Writes() { return CountCalls("HxapiWriteFirmware"); }
inline bool Called(const char* name) { return CountCalls(name) != 0; }

// An engine command's words, kept alive for its call.
struct Words {
    std::vector<std::string> words;
    int Cmd(int (*cmd)(int, char**)) {
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        return cmd(static_cast<int>(words.size()), argv.data());
    }
};

// The image of a directory type as the part holds it now.
inline std::vector<uint8_t> EntryBytes(const SimNic& nic, unsigned char type) {
    unsigned e[3];
    int index = 0;
    if (FwKv1DirFindEx(type, e, &index) != 0) return {};
    const auto part = nic.Part();
    return {part.begin() + e[2], part.begin() + e[2] + (e[1] & 0x3FFFFF) * 4};
}

// A directory slot as the part holds it: SRAM address, length word (type in the top byte, run
// bits, length in words) and offset; `DirSlots` gives the used ones by type.
struct DirSlot {
    uint32_t sram, word, offset;
};
inline uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
inline std::map<unsigned, DirSlot> DirSlots(const std::vector<uint8_t>& part) {
    std::map<unsigned, DirSlot> slots;
    for (size_t e = 0x14; e < 0x74; e += 12)
        if (Be32(&part[e + 4]) & 0x3FFFFF) slots[Be32(&part[e + 4]) >> 24] = {Be32(&part[e]), Be32(&part[e + 4]), Be32(&part[e + 8])};
    return slots;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

#ifdef FWENGINE
// The fwengine tool's output (both streams) for the arguments; `exit` receives its exit status
// (-1 when it did not exit). A `sysroot` runs it over that simulated root; a `workdir` runs it
// there, where relative file names are looked up; `input` is its standard input.
inline std::string RunTool(const std::vector<std::string>& args, int* exit = nullptr, const std::string& sysroot = "",
                           const std::string& workdir = "", const std::string& input = "") {
    // env(1) sets what the runner does not: the working directory and the simulated root.
    std::vector<std::string> argv;
    if (!workdir.empty() || !sysroot.empty()) argv.push_back("/usr/bin/env");
    if (!workdir.empty()) argv.insert(argv.end(), {"-C", workdir});
    if (!sysroot.empty()) argv.push_back("QVU_SYSROOT=" + sysroot);
    argv.push_back(FWENGINE);
    argv.insert(argv.end(), args.begin(), args.end());
    const qvu::ProcessResult r = qvutest::RunToEnd(argv, qvutest::Options(true, input));
    if (exit) *exit = r.exitStatus;
    return r.output;
}
// The same with the arguments as one line of words.
inline std::string RunTool(const std::string& words, int* exit = nullptr, const std::string& sysroot = "",
                           const std::string& workdir = "", const std::string& input = "") {
    return RunTool(qvutest::Words(words), exit, sysroot, workdir, input);
}

// A one-adapter fwengine run over an NVRAM file (all ones) and an OTP file.
struct OtpTool {
    std::string dir, nvram, otp, chip;
    explicit OtpTool(const char* row, std::vector<std::pair<unsigned, uint32_t>> words = {}) : chip(row) {
        char tmpl[] = "/tmp/fwotp-XXXXXX";
        dir = mkdtemp(tmpl);
        nvram = dir + "/part.nvram";
        otp = dir + "/part.otp";
        SimNic::Write(nvram, std::vector<uint8_t>(0x800, 0xFF));
        std::vector<uint8_t> bytes(0x400, 0);
        for (const auto& [at, w] : words) std::memcpy(bytes.data() + at, &w, 4);
        SimNic::Write(otp, bytes);
    }
    ~OtpTool() { RemoveTree(dir); }
    std::string Run(const std::string& words, const std::string& extra = "", int* exit = nullptr) const {
        return RunTool("--nvram " + nvram + " --chip " + chip + " --otp " + otp + " " + extra + " " + words, exit);
    }
    uint32_t Word(unsigned at) const {
        const std::vector<uint8_t> b = ReadBytes(otp);
        uint32_t w = 0;
        std::memcpy(&w, b.data() + at, 4);
        return w;
    }
};
#endif
