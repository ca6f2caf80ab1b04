// Failed writes at every position of an update and of a restore, on every NVRAM form: the
// NVRAM ends byte-identical to before or holds the new image complete, through the engine's own
// commands (upgrade, then restorenvram of the dump) and through the front end's update with its
// rollback. The default host's first-generation NIC restores its own dump and takes its own boot
// code.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tests/iscsi_fixture.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tests/sim_nic.h"
#include "src/common/testing/child_process.h"
#include "src/common/testing/temp_dir.h"

namespace fwrollback {

using Bytes = std::vector<uint8_t>;

Bytes Padded(Bytes b, size_t size) {
    b.resize(size, 0xFF);
    return b;
}

// The write calls and the answer of a run ("done: ... writes=N").
struct Done {
    std::string out;
    int code = -1;
    unsigned long writes = 0;
};

Done Tool(const std::vector<std::string>& args) {
    Done d;
    d.out = RunTool(args);
    std::smatch m;
    if (std::regex_search(d.out, m, std::regex("code=(\\d+) writes=(\\d+)"))) {
        d.code = std::stoi(m[1]);
        d.writes = std::stoul(m[2]);
    }
    return d;
}
Done Tool(const std::string& args) { return Tool(qvutest::Words(args)); }
// An update whose kind words are one argument ("-ib -c"), as the front end's caller hands them.
Done Update(const std::string& options, const std::string& kind, const std::string& image, const std::string& dump) {
    std::vector<std::string> args = qvutest::Words(options + "update");
    args.insert(args.end(), {kind, image, dump});
    return Tool(args);
}

// A boot-code file of the legacy layout, for the default host's NIC (device 0x2601) unless named.
// `start` 0x28C: behind a second manufacturing block.
Bytes LegacyBootFile(uint8_t major, uint8_t minor, uint32_t code, uint16_t deviceId = 0x2601, uint32_t start = 0x200) {
    kv1img::Image f(start + code);
    if (start != 0x200) f.CrcRegion(0x200, 140, 0x6E);
    f.BootCode(start, code, major, minor);
    f.b[0xA0] = static_cast<uint8_t>(deviceId >> 8);
    f.b[0xA1] = static_cast<uint8_t>(deviceId);
    f.Seal();
    return f.b;
}

// A legacy NVRAM on flash with 264-byte pages: the header keeps the boot code's offset in the
// part's page form (page x 512 + offset in page: 0x2F8 for 0x200), as such a NIC and its dump
// hold it; boot code 3.30, a boot agent and a user block behind it. `start` 0x28C: behind a
// second manufacturing block (0x47C in page form).
Bytes PagedNvram(size_t size, uint16_t deviceId, uint32_t start = 0x200) {
    kv1img::Image img(size);
    if (start != 0x200) img.CrcRegion(0x200, 140, 0x5D);
    img.BootCode(start, 0x1000, 3, 30);
    img.Put(0, 0x00, 0x1300, 0x800, true, 0x10000);
    img.Put(1, 0x07, 0x1B00, 0x100, false);
    img.b[0xA0] = static_cast<uint8_t>(deviceId >> 8);
    img.b[0xA1] = static_cast<uint8_t>(deviceId);
    img.Be(0x0C, start == 0x200 ? 0x2F8 : 0x47C);
    img.Seal(start != 0x200);
    return img.b;
}


void Generate(const std::string& dir, const std::string& recipe) {
    ASSERT_TRUE(qvutest::Succeeds({"/usr/bin/python3", std::string(FW_TESTS_DIR) + "/asf_files.py", dir, recipe}));
}

struct Form {
    const char* name;
    std::string target;  // fwengine's NIC options
    Bytes nvram, image;
    std::string kind;    // the kind words of the update
    bool providerRoad;   // the front end updates this NIC
};

class Rollback : public ::testing::Test {
protected:
    void SetUp() override {
        nvram_ = dir_.path() + "/nic.nvram";
        image_ = dir_.path() + "/image.bin";
    }
    std::string Dump() {
        const std::string d = dir_.path() + "/dump" + std::to_string(++dumps_) + ".bin";
        return d;
    }
    std::vector<Form> Forms() {
        std::vector<Form> forms;
        const Bytes legacy = kv1img::DefaultHostImage().b;
        const std::string legacyNic = "--nvram " + nvram_ + " --chip Q268 --device-id 0x2601 ";
        forms.push_back({"legacy, boot code", legacyNic, legacy, LegacyBootFile(5, 3, 0x1400), "-bc", true});
        Generate(dir_.path(), "asf.bin device=5 version=ASF_2.20");
        forms.push_back({"legacy, ASF", legacyNic, legacy, ReadBytes(dir_.path() + "/asf.bin"), "-F -asf", true});
        sbfix::Hw hwOld, hwNew;
        hwNew.minor = 9;
        forms.push_back({"hardware self-boot, boot code", "--nvram " + nvram_ + " --chip Q613 ",
                         Padded(sbfix::Hw::Nvram(hwOld.Words()), 0x800), sbfix::Hw::Nvram(hwNew.Words()), "-bc",
                         false});
        sbfix::Sb swOld;
        swOld.deviceId = 0x1641;
        swOld.sections = 0x83;
        sbfix::Sb swNew = swOld;
        swNew.minor = 9;
        swNew.blocks.push_back(sbfix::Block{4, 8, 0, 0x33});
        forms.push_back({"software self-boot, boot code", "--nvram " + nvram_ + " --chip Q392 ",
                         Padded(sbfix::ToNvram(swOld.Bytes()), 0x800), swNew.Bytes(), "-bc", true});
        // A software self-boot NIC with two patch blocks, the second failing its own sum (the
        // upgrade checks the first block's sum only, so a file like this lands on a NIC as it
        // stands): the region check fails its "SCP Patch" line while the programmer takes the
        // dump, and the restore must take it too, or no rollback of an update there succeeds.
        sbfix::Sb twoBlocks = swOld;
        twoBlocks.blocks.push_back(sbfix::Block{3, 6, 0, 0x22});
        forms.push_back({"software self-boot, 2 patch blocks", "--nvram " + nvram_ + " --chip Q392 ",
                         Padded(sbfix::ToNvram(twoBlocks.Bytes()), 0x800), swNew.Bytes(), "-bc", true});
        // The software self-boot form on a chip the front end does not update: the engine's road.
        sbfix::Sb q362Old;
        q362Old.sections = 0x01;
        sbfix::Sb q362New = q362Old;
        q362New.minor = 7;
        forms.push_back({"software self-boot (Q362)", "--nvram " + nvram_ + " --chip Q362 ",
                         Padded(sbfix::ToNvram(q362Old.Bytes()), 0x800), q362New.Bytes(), "-bc", false});
        // AT-paged flash: Q386's own strap (a chip the front end does not update), Kelvane strap
        // 28 and Pomvar strap 3; a boot code that does not fit where the old one was (the images
        // behind it move).
        const struct {
            const char* name;
            const char* chip;
            unsigned strap;
            size_t size;
            uint16_t deviceId;
            bool providerRoad;
            uint32_t start = 0x200;
            uint32_t pageBits = 0;  // register bits 28-30 where the family reads its page size there
        } paged[] = {{"AT-paged legacy (Q386)", "Q386", 11, 0x20000, 0x1660, false},
                     {"AT-paged legacy (Q268, 28)", "Q268", 28, 0x20000, 0x2781, true},
                     {"AT-paged legacy (Q392, 3)", "Q392", 3, 0x10000, 0x1641, true},
                     {"AT-paged multi-SDID (Q638, 6)", "Q638", 6, 0x20000, 0x1681, false, 0x28C, 5u << 28}};
        for (const auto& p : paged) {
            char reg[40];
            std::snprintf(reg, sizeof reg, "--reg 0x7014=0x%X ", hxchip::StrapBits(p.strap) | p.pageBits);
            forms.push_back({p.name, "--nvram " + nvram_ + " --chip " + p.chip + " " + reg,
                             PagedNvram(p.size, p.deviceId, p.start), LegacyBootFile(3, 31, 0x1400, p.deviceId, p.start),
                             "-bc", p.providerRoad});
        }
        return forms;
    }

    qvutest::TempDir dir_{"fwroll"};
    std::string nvram_, image_;
    int dumps_ = 0;
};

std::string Outcome(const Bytes& now, const Bytes& before, const Bytes& after) {
    return now == before ? "before" : now == after ? "new" : "MIXED";
}

// Each form and kind through the front end's update (where the front end updates the NIC) and
// through the engine's upgrade command followed by the restore of its dump.
TEST_F(Rollback, AFailedWriteAtEveryPositionLeavesTheNvramAsBeforeOrNew) {
    std::ostringstream table;
    table << "form                            kind     road              position  outcome\n";
    for (const Form& f : Forms()) {
        SCOPED_TRACE(f.name);
        SimNic::Write(image_, f.image);
        std::vector<std::string> words{"upgrade"};
        if (f.providerRoad) words.insert(words.begin(), "update");
        for (const std::string& word : words) {
            const bool engineRoad = word == "upgrade";
            // the engine's upgrade takes -F for the same reason the front end's caller does
            const std::string kind = engineRoad && f.kind == "-bc" ? "-F -bc" : f.kind;
            SimNic::Write(nvram_, f.nvram);
            const Done clean = Tool(f.target + word + " " + kind + " " + image_ + " " + Dump());
            ASSERT_EQ(clean.code, 0) << clean.out;
            const Bytes after = ReadBytes(nvram_);
            ASSERT_NE(after, f.nvram);
            for (unsigned long n = 1; n <= clean.writes + 1; ++n) {
                SimNic::Write(nvram_, f.nvram);
                const std::string dump = Dump();
                const std::string fail = "--fail-write " + std::to_string(n) + " ";
                const Done r = Tool(f.target + fail + word + " " + kind + " " + image_ + " " + dump);
                std::string road = word;
                if (engineRoad && r.code != 0) {
                    // the engine's own road: the dump taken first goes back
                    const Done back = Tool(f.target + "restorenvram " + dump);
                    EXPECT_EQ(back.code, 0) << back.out;
                    road += "+restore";
                }
                const std::string outcome = Outcome(ReadBytes(nvram_), f.nvram, after);
                EXPECT_NE(outcome, "MIXED") << word << " position " << n << "\n" << r.out;
                EXPECT_EQ(outcome == "new", r.code == 0) << word << " position " << n << "\n" << r.out;
                char line[160];
                std::snprintf(line, sizeof line, "%-31s %-8s %-17s %3lu  %s\n", f.name, f.kind.c_str(), road.c_str(),
                              n, outcome.c_str());
                table << line;
            }
        }
    }
    std::cout << table.str();
}

// An NVRAM restore on each form, from the dump taken before an upgrade: a failure at every write
// of the restore, then the restore again (the engine's road), and the front end's rollback of an
// update that failed at its last write, whose first restore fails there (it tries again by itself). Every run ends with what the restore
// completes: the dump byte for byte on the legacy and hardware forms; on the software form the
// dump's version and patches merged into the NIC's image.
TEST_F(Rollback, ARestoreFailingAtEveryPositionIsRepairedByTheNextRestore) {
    std::ostringstream table;
    table << "form                            road               position  first run, then\n";
    for (const Form& f : Forms()) {
        if (f.kind != "-bc") continue;
        SCOPED_TRACE(f.name);
        SimNic::Write(image_, f.image);
        SimNic::Write(nvram_, f.nvram);
        const std::string dump = Dump();
        ASSERT_EQ(Tool(f.target + "dumpnvram " + dump).code, 0);
        const Done up = Tool(f.target + "upgrade -F -bc " + image_ + " " + Dump());
        ASSERT_EQ(up.code, 0) << up.out;
        const Bytes upgraded = ReadBytes(nvram_);
        const Done clean = Tool(f.target + "restorenvram " + dump);
        ASSERT_EQ(clean.code, 0) << clean.out;
        const Bytes restored = ReadBytes(nvram_);
        if (std::string(f.name).rfind("software", 0) != 0) {
            EXPECT_EQ(restored, f.nvram) << "byte for byte";
        }
        for (unsigned long n = 1; n <= clean.writes + 1; ++n) {
            SimNic::Write(nvram_, upgraded);
            const Done r = Tool(f.target + "--fail-write " + std::to_string(n) + " restorenvram " + dump);
            const std::string first = Outcome(ReadBytes(nvram_), upgraded, restored);
            if (r.code != 0) {
                EXPECT_EQ(Tool(f.target + "restorenvram " + dump).code, 0);
            }
            const std::string outcome = Outcome(ReadBytes(nvram_), upgraded, restored);
            EXPECT_EQ(outcome, "new") << "position " << n << "\n" << r.out;
            char line[160];
            std::snprintf(line, sizeof line, "%-31s %-17s %3lu  %s, %s\n", f.name, "restorenvram", n,
                          first == "new" ? "restored" : first == "before" ? "as it was" : "mixed",
                          outcome == "new" ? "restored" : "NOT restored");
            table << line;
        }
        if (!f.providerRoad) continue;
        // The front end: the update's last write fails (all before it done), then the restore's write n.
        for (unsigned long n = 1; n <= clean.writes + 1; ++n) {
            SimNic::Write(nvram_, f.nvram);
            const Done r = Tool(f.target + "--fail-write " + std::to_string(up.writes) + " --fail-write " +
                                std::to_string(up.writes + n) + " update -bc " + image_ + " " + Dump());
            EXPECT_EQ(r.code, 18) << r.out;
            EXPECT_EQ(r.out.find("left mixed"), std::string::npos) << r.out;
            const std::string outcome = Outcome(ReadBytes(nvram_), f.nvram, upgraded);
            EXPECT_EQ(outcome, "before") << "restore position " << n << "\n" << r.out;
            char line[160];
            std::snprintf(line, sizeof line, "%-31s %-17s %3lu  %s\n", f.name, "update rollback", n, outcome.c_str());
            table << line;
        }
    }
    std::cout << table.str();
}

// A restore stopped at any write (a failed write, or the process gone: the next restore is a new
// run) and restored again never keeps a half-written block of those a restore keeps from the NIC.
// The dump holds the block across a 4 KiB step boundary of both modes; the NIC holds the user's
// own version of it elsewhere (an update moved it), and where the dump puts it, other bytes. A
// complete restore on the sound NIC keeps the user's block; after a stopped one the block ends
// whole, the user's or the dump's. The full-mode rows start from a dump of other boot code, so
// the first run is a full restore and the run after a stop a partial one.
TEST_F(Rollback, ARestoreStoppedPartWayNeverKeepsAHalfWrittenBlock) {
    constexpr uint32_t kAt = 0x1F80, kMoved = 0x3000, kBytes = 0x200;
    const struct {
        const char* name;
        uint8_t type;
        bool crc;        // the type carries a CRC word
        bool fullFirst;  // the first run is a full restore
    } rows[] = {
        {"user block, partial", 0x07, false, false},
        {"user block, full", 0x07, false, true},
        {"iSCSI configuration, partial", 0x05, true, false},
        {"iSCSI configuration II, full", 0x0B, true, true},
    };
    const std::string target = "--nvram " + nvram_ + " --chip Q268 --device-id 0x2601 ";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = [&](uint8_t minor, uint32_t at, uint8_t seed) {
            kv1img::Image img(0x10000);
            img.BootCode(0x200, 0x1000, 3, minor);
            img.Put(0, row.type, at, kBytes, row.crc);
            if (row.crc) img.CrcRegion(at, kBytes, seed);
            else img.Raw(at, kBytes, seed);
            img.b[0xA0] = 0x26;
            img.b[0xA1] = 0x01;
            img.Seal();
            return img.b;
        };
        const Bytes nic = image(row.fullFirst ? 2 : 1, kMoved, 0xA1), dumpBytes = image(1, kAt, 0x5C);
        const Bytes users(nic.begin() + kMoved, nic.begin() + kMoved + kBytes);
        const Bytes dumps(dumpBytes.begin() + kAt, dumpBytes.begin() + kAt + kBytes);
        const std::string dump = Dump();
        SimNic::Write(dump, dumpBytes);
        // What the NVRAM holds apart from the block, and which whole block it holds there.
        auto block = [&](const Bytes& part) {
            Bytes rest = part;
            const Bytes at(part.begin() + kAt, part.begin() + kAt + kBytes);
            std::fill(rest.begin() + kAt, rest.begin() + kAt + kBytes, 0);
            Bytes want = dumpBytes;
            std::fill(want.begin() + kAt, want.begin() + kAt + kBytes, 0);
            if (rest != want) return std::string("MIXED elsewhere");
            return at == users ? std::string("user's") : at == dumps ? std::string("dump's") : std::string("MIXED");
        };

        SimNic::Write(nvram_, nic);
        const Done clean = Tool(target + "restorenvram " + dump);
        ASSERT_EQ(clean.code, 0) << clean.out;
        EXPECT_EQ(block(ReadBytes(nvram_)), row.fullFirst ? "dump's" : "user's");
        for (unsigned long n = 1; n <= clean.writes + 1; ++n) {
            SimNic::Write(nvram_, nic);
            const Done r = Tool(target + "--fail-write " + std::to_string(n) + " restorenvram " + dump);
            if (r.code != 0) {
                const Done again = Tool(target + "restorenvram " + dump);
                EXPECT_EQ(again.code, 0) << "position " << n << "\n" << again.out;
            }
            const std::string outcome = block(ReadBytes(nvram_));
            EXPECT_TRUE(outcome == "user's" || outcome == "dump's") << outcome << ", position " << n << "\n" << r.out;
        }
    }
}

// An update of a block that a restore keeps from the NIC (user block, iSCSI configuration),
// stopped at any write with every write from there failing (so the update's own restore fails
// too, as when its process is gone), then the restore that the update's text recommends, in a
// new run: the NIC ends as the dump holds it, byte for byte. A new block of another size than the
// one it replaces, which no check word covers, is the case that must never be kept as the NIC's
// own. A real kill of the engine after each write of the user block's update ends the same.
TEST_F(Rollback, AKeptBlockUpdateStoppedPartWayIsUndoneByTheRecommendedRestore) {
    using namespace iscsifix;
    const Bytes defaultNic = kv1img::DefaultHostImage().b, iscsiNic = IscsiNvram().b;
    auto file = [](std::vector<std::vector<uint8_t>> segments) {
        Bytes f;
        for (const auto& s : segments) f.insert(f.end(), s.begin(), s.end());
        return f;
    };
    Bytes bigUser(512), smallUser(200);
    for (size_t i = 0; i < bigUser.size(); ++i) bigUser[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < smallUser.size(); ++i) smallUser[i] = static_cast<uint8_t>(i * 5 + 3);
    std::vector<uint8_t> v2Block(2048, 0);
    v2Block[0] = 'i', v2Block[1] = 'b', v2Block[3] = 0x02;
    const std::string defaultTarget = "--nvram " + nvram_ + " --chip Q268 --device-id 0x2601 ";
    const std::string iscsiTarget = "--nvram " + nvram_ + " --chip Q268 --device-id 0x2781 ";
    const struct {
        const char* name;
        std::string target;
        Bytes nvram, image;
        const char* kind;
    } rows[] = {
        {"user block, 512 over 256", defaultTarget, defaultNic, bigUser, "-usr"},
        {"user block, 200 over 256", defaultTarget, defaultNic, smallUser, "-usr"},
        {"iSCSI, block migrated", iscsiTarget, iscsiNic,
         file({Segment(kTagBoot4, BootCodeData("v1.2.0")), Segment(kTagCfgV2, v2Block)}), "-ib"},
        {"iSCSI, block forced", iscsiTarget, iscsiNic,
         file({Segment(kTagBoot4, BootCodeData("v1.3.0")), Segment(kTagCfgV2, v2Block)}), "-ib -c"},
        {"iSCSI IPv6", iscsiTarget, iscsiNic,
         file({Segment(kTagBoot4, BootCodeData("v1.2.0")), Segment(kTagBoot6, BootCodeData("v1.2.0", 0x300)),
               Segment(kTagCfgV2, v2Block)}),
         "-ib_ipv6"},
    };
    std::ostringstream table;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SimNic::Write(image_, row.image);
        SimNic::Write(nvram_, row.nvram);
        const Done clean = Update(row.target, row.kind, image_, Dump());
        ASSERT_EQ(clean.code, 0) << clean.out;
        const Bytes after = ReadBytes(nvram_);
        ASSERT_NE(after, row.nvram);
        for (unsigned long n = 1; n <= clean.writes; ++n) {
            SimNic::Write(nvram_, row.nvram);
            const std::string dump = Dump();
            const Done r = Update(row.target + "--fail-from " + std::to_string(n) + " ", row.kind, image_, dump);
            EXPECT_NE(r.code, 0) << "position " << n << "\n" << r.out;
            const Done back = Tool(row.target + "restorenvram " + dump);
            EXPECT_EQ(back.code, 0) << "position " << n << "\n" << back.out;
            const std::string outcome = Outcome(ReadBytes(nvram_), row.nvram, after);
            EXPECT_EQ(outcome, "before") << "position " << n << "\n" << r.out << back.out;
            table << row.name << " " << row.kind << " stopped at write " << n << ", restored: " << outcome << "\n";
        }
    }
    std::cout << table.str();
}

// The user block's update on the default host's NIC (host mode, the library's state below a
// private root), its engine killed (SIGKILL) while it waits before write k + 1: the restore of
// the dump it took, in a new run, brings the NIC back byte for byte.
TEST_F(Rollback, AUserBlockUpdateKilledAfterEachWriteIsUndoneByTheRestore) {
    const std::string host = dir_.path() + "/host", root = dir_.path() + "/root", xml = host + "/host.xml";
    std::filesystem::copy(std::string(FW_HOSTS_DIR) + "/default", host, std::filesystem::copy_options::recursive);
    std::string plain;
    {
        std::ifstream f(xml);
        plain.assign(std::istreambuf_iterator<char>(f), {});
    }
    const Bytes before = ReadBytes(host + "/images/kv1.nvram");
    const std::string part = root + "/var/lib/hxsim/images/kv1.nvram", waiting = root + "/var/lib/hxsim/delayed.calls";
    Bytes user(512);
    for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i * 7 + 1);
    SimNic::Write(image_, user);
    const std::string target = "--host " + xml + " --handle 0x1010 ";
    for (unsigned written : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("killed after write " + std::to_string(written));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::string scripted = plain;
        scripted.insert(scripted.rfind("</host>"), "  <script><delay call=\"HxapiWriteFirmware\" after=\"" +
                                                       std::to_string(written) + "\" ms=\"600000\"/></script>\n");
        std::ofstream(xml, std::ios::trunc) << scripted;
        const std::string dump = Dump();
        qvutest::ChildProgram engine;
        engine.argv = {"/usr/bin/env", "QVU_SYSROOT=" + root, FWENGINE, "--host", xml, "--handle", "0x1010",
                       "update", "-usr", image_, dump};
        qvutest::ChildProcess run(std::move(engine));
        ASSERT_TRUE(run.started());
        for (int i = 0; i < 3000 && !std::filesystem::exists(waiting) && run.running(); ++i) ::usleep(10000);
        ASSERT_TRUE(std::filesystem::exists(waiting)) << run.Output();
        ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
        run.Wait();
        EXPECT_EQ(run.termSignal(), SIGKILL);
        EXPECT_NE(ReadBytes(part), before) << "the engine wrote before it was killed";

        std::ofstream(xml, std::ios::trunc) << plain;
        const std::string out = RunTool(target + "restorenvram " + dump, nullptr, root);
        EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
        EXPECT_EQ(ReadBytes(part), before) << out;
    }
}

// A failure that persists past every retry: the update answers its failure and says plainly that
// the NVRAM is left mixed; once the part writes again, the restore from the kept dump repairs it.
TEST_F(Rollback, APersistingFailureSaysTheNvramIsLeftMixed) {
    const Form f = Forms().front();
    SimNic::Write(image_, f.image);
    SimNic::Write(nvram_, f.nvram);
    const std::string dump = Dump();
    const Done r = Tool(f.target + "--fail-from 3 update -bc " + image_ + " " + dump);
    EXPECT_EQ(r.code, 18) << r.out;
    EXPECT_NE(r.out.find("Restoring the NVRAM from " + dump + " again."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The NVRAM could not be restored from " + dump + ": it is left mixed"), std::string::npos)
        << r.out;
    EXPECT_NE(ReadBytes(nvram_), f.nvram);
    EXPECT_EQ(Tool(f.target + "restorenvram " + dump).code, 0);
    EXPECT_EQ(ReadBytes(nvram_), f.nvram);
}

// The default host's NIC: its own dump restores, and its own boot code upgrades once every port
// is up (a copy of the host with port 2's link up); with port 2 down the upgrade is refused. The
// library never writes the host's image: it writes its copy below the root, which is what the
// NIC holds and what is compared.
TEST_F(Rollback, DefaultHostNicRestoresItsOwnDumpAndTakesItsOwnBootCode) {
    const std::string host = dir_.path() + "/host", root = dir_.path() + "/root";
    std::filesystem::create_directories(root);
    std::filesystem::copy(std::string(FW_HOSTS_DIR) + "/default", host, std::filesystem::copy_options::recursive);
    const std::string target = "--host " + host + "/host.xml --handle 0x1010 ";
    const std::string part = root + "/var/lib/hxsim/images/kv1.nvram";
    const Bytes before = ReadBytes(host + "/images/kv1.nvram");
    const std::string own = dir_.path() + "/own.bin", dump = dir_.path() + "/own.dump";
    SimNic::Write(own, kv1img::DefaultHostBootCodeFile().b);  // the boot code the NIC holds, as a file

    std::string out = RunTool(target + "update -F -bc " + own + " " + Dump(), nullptr, root);
    EXPECT_NE(out.find("code=41 writes=0"), std::string::npos) << "port 2 is down\n" << out;

    out = RunTool(target + "dumpnvram " + dump, nullptr, root);
    EXPECT_EQ(ReadBytes(dump), before) << out;
    // The restore writes every byte of the part again.
    out = RunTool(target + "restorenvram " + dump, nullptr, root);
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    ASSERT_TRUE(std::filesystem::exists(part)) << out;
    EXPECT_EQ(ReadBytes(part), before);

    std::string xml;
    {
        std::ifstream f(host + "/host.xml");
        xml.assign(std::istreambuf_iterator<char>(f), {});
    }
    const std::string down = "<port number=\"2\" link=\"down\"";
    ASSERT_NE(xml.find(down), std::string::npos);
    xml.replace(xml.find(down), down.size(), "<port number=\"2\" link=\"up\"");
    std::ofstream(host + "/host.xml", std::ios::trunc) << xml;
    std::filesystem::remove(part);  // the NIC holds the host's image again: the update must write the part itself
    out = RunTool(target + "update -F -bc " + own + " " + Dump(), nullptr, root);
    EXPECT_NE(out.find("done: answer=0 code=0 "), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(part), before) << "the same boot code, written again";
    EXPECT_EQ(ReadBytes(host + "/images/kv1.nvram"), before) << "the host's own image is never written";
}

}  // namespace fwrollback
