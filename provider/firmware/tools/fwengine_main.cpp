// fwengine: one word of the first-generation NVRAM layer on a simulated NIC, inside one facade
// scope, with the engine's texts on standard output.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "src/common/text/help_option.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpEditor.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/selfboot/OtpTranslate.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Signature.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/images/MgmtMac.h"
#include "provider/firmware/FwUpgrade.h"
#include "provider/firmware/tools/fwengine_host.h"
#include "hxapi_sim.h"

// Runs one command word against a simulated network adapter and reports the outcome as text, a
// closing "done:" line and the exit status. main parses the options, checks the word against
// kWords, opens the host and sets up the NIC record, text sink and interface table that the engine
// works through. Control then takes one of three paths: RunUpdate for the front end's update,
// RunEngineCommand for a facade operation followed by quit, or RunWord for the tool's own words
// inside a scope that main opens. When the target is an NVRAM file, its images are copied back
// after the library has been closed.
_HX_ADAPTER_INFO_EX g_AdapterInfoEx;
// OpenHost fills both records, and main copies them into gNicInfo before a word runs.
_HX_QARN_ADAPTER_INFO_EX g_QarnAdapterInfoEx;

namespace {

const char kUsage[] =
    "usage: fwengine (--host HOST.xml --handle H | --nvram FILE --chip ROW [--device-id ID]) [--reg OFF=VAL]...\n"
    "                [--fail-write N]... [--fail-from N] [--otp FILE [--otp-fail ADDR]... [--otp-weak ADDR=MASK]...] [--mpe-key PEM]\n"
    "                [--bootcode-key PEM] [--fastboot VAL] [--calls] [--flags] WORD...\n"
    "words: chips | probe | list | regions [IMAGE] | free [T1 T2 T3] | put TYPE FILE |\n"
    "       putseg TYPE FILE [CPU RUN] | remove TYPE | get TYPE OUT | save OUT |\n"
    "       upgrade [-noreset] [-F] KIND FILE [DUMP] | restorenvram FILE [MODE...] | cfg OPTION... |\n"
    "       quit | nicreset | update [-noreset] [-F] KIND FILE DUMP |\n"
    "       dir [-delete NAME] | dumpnvram FILE | erase N|all | nvmprg OPTION... | seread RANGE |\n"
    "       sewrite RANGE VALUE | seprg -a FILE [DUMP] | sechksum | secfg | asfcfg |\n"
    "       asfprg [INIT [CPUA [CPUB]]] | wol -w 0|1 | otpchk [-mac] FILE | dev [N] | log [FILE] |\n"
    "       version | otpshow | otpcfg -wol 0|1 | -mac HEX12 | -show | otpdump FILE | otpcompare FILE |\n"
    "       sbshow FILE | bootcode FILE [--fresh] [--flags N] | mgmtmac [HEX12]\n"
    "--fail-write: the run's write call N fails once (each N of the option); --fail-from: every write from N on fails\n"
    "--interactive: questions are asked (answers read from standard input)\n"
    "--fastboot: every function's fast-boot register at start (with --nvram)\n"
    "--calls: the library's calls of the run, then every function's fast-boot register\n";

// 2 stands for a command line that cannot be used, apart from the 1 that main returns for a word
// that ran and failed.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Reads decimal, 0x hexadecimal or, with a leading zero, octal: "010" is 8. errno catches
// overflow, *end catches trailing text, and the minus sign is refused because strtoull would
// negate the value instead of failing. On failure v keeps its old value, which RunWord relies on
// for its defaults.
bool Number(const std::string& s, uint32_t& v) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long x = std::strtoull(s.c_str(), &end, 0);
    if (errno || *end || x > 0xFFFFFFFFull || s[0] == '-') return false;
    v = static_cast<uint32_t>(x);
    return true;
}

bool gShowFlags = false;
// True while the next text begins a new line; Print needs it because the engine may send a line in
// pieces.
bool gLineStart = true;

void Print(void*, Kv1Channel channel, unsigned flags, const char* text) {
    if (channel == Kv1Channel::Debug) return;  // the trace stays out of the tool's output
    // Has to come before the last line of this function, which looks at the character before the
    // terminator and would read ahead of an empty text.
    if (!*text) return;
    // The flags are shown once for each line, so a line sent in three pieces gets a single prefix.
    if (gShowFlags && gLineStart) std::printf("[0x%05X] ", flags);
    std::fputs(text, stdout);
    gLineStart = text[std::strlen(text) - 1] == '\n';
}

// Kv1CountWrites is given this record, and main prints its call and byte totals in the closing
// line.
Kv1WriteCount gCount;

// Engine words run one facade operation (none for quit, which only restarts).
using FacadeCommand = int (IFwUpgKv1::*)(Kv1Table, int, char**);
// Every command word: its argument counts, whether TYPE (or T1) is a number, whether the engine
// runs it (select the NIC, run, quit) and, for the engine's facade words, the operation it runs.
struct Word {
    const char* name;
    // Counts of the arguments behind the word; the word itself is not included.
    size_t minArgs, maxArgs;
    // WordFits then demands a number of at most 0xFF, so the later cast to an 8-bit type loses
    // nothing.
    bool numericFirst;
    bool engine = false;
    // Null for the tool's own words and for quit, version and mgmtmac, which RunEngineCommand
    // handles by name.
    FacadeCommand command = nullptr;
};

constexpr bool kTool = false, kEngine = true;
// The argument counts are also what lets the handlers index their words without checking: get has
// a minimum of 2, so RunWord may use w[2]. Lower a minimum only together with the handler.
const Word kWords[] = {
    {"chips", 0, 0, false, kTool},  {"probe", 0, 0, false, kTool},  {"list", 0, 0, false, kTool},
    {"regions", 0, 1, false, kTool}, {"free", 0, 3, true, kTool},   {"put", 2, 2, true, kTool},
    {"putseg", 2, 4, true, kTool},  {"remove", 1, 1, true, kTool},  {"get", 2, 2, true, kTool},
    {"save", 1, 1, false, kTool},
    // Engine commands, each one facade operation followed by the exit's restart.
    {"upgrade", 2, 8, false, kEngine, &IFwUpgKv1::CmdUpgfrm},
    {"restorenvram", 1, 5, false, kEngine, &IFwUpgKv1::CmdRestoreNvram},
    {"cfg", 1, 4, false, kEngine, &IFwUpgKv1::CmdNvmCfg},
    {"quit", 0, 0, false, kEngine, nullptr},
    {"nicreset", 0, 0, false, kEngine, &IFwUpgKv1::CmdNicReset},
    // The front end's update of one function, restore on failure included.
    {"update", 3, 5, false, kTool},
    // The engine's own command set.
    {"dir", 0, 2, false, kEngine, &IFwUpgKv1::CmdDir},
    {"dumpnvram", 1, 1, false, kEngine, &IFwUpgKv1::CmdDumpNvram},
    {"erase", 1, 1, false, kEngine, &IFwUpgKv1::CmdErase},
    {"nvmprg", 2, 5, false, kEngine, &IFwUpgKv1::CmdNvmPrg},
    {"seread", 1, 3, false, kEngine, &IFwUpgKv1::CmdSeRead},
    {"sewrite", 2, 4, false, kEngine, &IFwUpgKv1::CmdSeWrite},
    {"seprg", 2, 3, false, kEngine, &IFwUpgKv1::CmdSePrg},
    {"sechksum", 0, 0, false, kEngine, &IFwUpgKv1::CmdSeChkSum},
    {"secfg", 0, 0, false, kEngine, &IFwUpgKv1::CmdSeCfg},
    {"asfcfg", 0, 0, false, kEngine, &IFwUpgKv1::CmdAsfCfg},
    {"asfprg", 0, 3, false, kEngine, &IFwUpgKv1::CmdAsfPrg},
    {"wol", 2, 2, false, kEngine, &IFwUpgKv1::CmdWol},
    {"otpchk", 1, 2, false, kEngine, &IFwUpgKv1::CmdOtpChk},
    {"dev", 0, 1, false, kEngine, &IFwUpgKv1::CmdDev},
    {"log", 0, 1, false, kEngine, &IFwUpgKv1::CmdLog},
    {"version", 0, 0, false, kEngine, nullptr},  // the tool's own answer, no facade call
    // The OTP self-boot II block, off the commands' road.
    {"otpshow", 0, 0, false, kTool}, {"otpcfg", 1, 2, false, kTool}, {"otpdump", 1, 1, false, kTool},
    {"otpcompare", 1, 1, false, kTool}, {"sbshow", 1, 1, false, kTool}, {"bootcode", 1, 4, false, kTool},
    // The management controller's dedicated MAC: read ("mac=HEX12") or set.
    {"mgmtmac", 0, 1, false, kEngine, nullptr},
};

// The row of a command word; null for an unknown word.
const Word* WordOf(const std::string& name) {
    // The result points into the constant table, so it stays valid for the whole run.
    for (const Word& w : kWords)
        if (name == w.name) return &w;
    return nullptr;
}

// Console answers from standard input, one line each; the end of input answers 12 (the close
// request), so an editor or a question ends without writing.
bool ReadLine(std::string& line) {
    line.clear();
    // An int, because a char could not tell the end of input from the byte 0xFF.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // A last line without a newline still counts. False means that the input ended before a single
    // character was read; an empty line ended by a newline is true.
    return c != EOF || !line.empty();
}

void Prompt(const char* format, va_list ap) {
    std::vprintf(format, ap);
    // A question normally ends without a newline, so it is flushed to be visible before the tool
    // waits. The newline the user types ends that line on the screen, hence the line start set
    // below.
    std::fflush(stdout);
    gLineStart = true;
}

// Hands back the first character of the line, so "yes" answers 'y'. An empty line gives 0 with
// result 0, while the end of input gives 0 with kCloseEvent.
int ConsoleYesNo(char* answer, unsigned, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Prompt(format, ap);
    va_end(ap);
    std::string line;
    *answer = 0;
    if (!ReadLine(line)) return kCloseEvent;
    *answer = line.empty() ? 0 : line[0];
    return 0;
}

// What was typed does not matter here, just whether a line came before the input ended.
int ConsoleWait(unsigned, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Prompt(format, ap);
    va_end(ap);
    std::string line;
    return ReadLine(line) ? 0 : kCloseEvent;
}

// The line goes into `buffer` (at most 255 characters) and `*line` points at it.
int ConsoleInput(char* buffer, char** line) {
    std::string text;
    if (!ReadLine(text)) return kCloseEvent;
    // 255 characters and the terminator: the caller's buffer has to hold 256 bytes. The rest of a
    // longer line is dropped.
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    // The caller may pass null when the buffer alone is enough.
    if (line) *line = buffer;
    return 0;
}

// update [-noreset] [-F] KIND FILE DUMP: the front end's call for a first-generation function.
int RunUpdate(const std::vector<std::string>& w, unsigned& answer) {
    // Index 0 is the word "update" itself.
    size_t i = 1;
    bool noReset = false, force = false;
    // The two options are recognised in this order alone. With "-F -noreset" the second one is
    // left among the operands, the count below is 4 instead of 3, and the call is turned down.
    if (i < w.size() && w[i] == "-noreset") noReset = true, ++i;
    if (i < w.size() && w[i] == "-F") force = true, ++i;
    // -1 tells main to print the usage text.
    if (w.size() - i != 3) return -1;
    unsigned code = 0;
    // Two results come back: the front end's answer, by which main judges success, and the
    // engine's code, which is returned for the closing line.
    answer = static_cast<unsigned>(FwUpgKv1(noReset, force, w[i].c_str(), w[i + 1].c_str(), w[i + 2].c_str(), code));
    return static_cast<int>(code);
}

bool IsEngineCommand(const std::string& w) {
    const Word* word = WordOf(w);
    return word && word->engine;
}

// mgmtmac: 0 when the MAC was read (and printed) or written, else 1.
int MgmtMac(std::vector<std::string>& w) {
    // Twelve hexadecimal digits and the terminator.
    char mac[13] = {};
    // A second argument of 0 sets the address and 1 reads it. mancfg_dedicated_MAC answers 1 for
    // success, so its result is translated to the engine's codes.
    if (w.size() > 1) return mancfg_dedicated_MAC(w[1].data(), 0) == 1 ? kOk : 1;
    if (mancfg_dedicated_MAC(mac, 1) != 1) return 1;
    std::fflush(stdout);
    std::printf("mac=%s\n", mac);
    return kOk;
}

// As a console host runs one command: select the NIC, run it, then quit (which restarts what
// was updated). The command's own code is the result.
int RunEngineCommand(std::vector<std::string> w, _KV1_NVM_INTERFACE_& table, bool& ok) {
    IFwUpgKv1* e = get_FwUpgKv1();
    // A copy, because the wol branch erases w[0] and the name is still needed after that.
    const std::string word = w[0];
    // If the NIC cannot be selected, none of the branches below runs, quit included, and this code
    // is the result.
    int rc = e->util_SetSelectedNic(table, 0);
    if (rc == kOk && word == "version") {
        // version and mgmtmac do not go through the facade, so they open their scope themselves
        // and are not followed by quit.
        SObject scope(&table);
        rc = CmdVersion(static_cast<int>(w.size()));
    } else if (rc == kOk && word == "mgmtmac") {
        SObject scope(&table);
        rc = MgmtMac(w);
    } else if (rc == kOk) {
        // "wol -w 1" thus reaches the command as two words, with -w in the place where other
        // commands have their name.
        if (word == "wol") w.erase(w.begin());  // Wake-on-LAN takes its option words alone
        // These pointers refer to the strings in w, so w must not change until the command has
        // returned.
        std::vector<char*> argv;
        for (auto& x : w) argv.push_back(x.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(w.size());
        // The row of quit has no operation, so for that word the call to CmdQuit below is the
        // whole run.
        if (const FacadeCommand command = WordOf(word)->command) rc = (e->*command)(table, argc, argv.data());
        // Quit runs even when the command failed. Its own code is dropped unless the word was
        // quit, so a command's error is not hidden by it.
        const int quit = e->CmdQuit(table, 0, nullptr);
        if (word == "quit") rc = quit;
    }
    // kQuit counts as success for the word quit alone.
    ok = rc == kOk || (word == "quit" && rc == kQuit);
    return rc;
}

// Works from the built-in chip table, so main can answer this word before it asks for a target.
int Chips() {
    unsigned n = 0;
    const hxchip::ChipRow* rows = hxchip::ChipRowsAll(&n);
    for (unsigned i = 0; i < n; ++i)
        std::printf("%s %s 0x%X 0x%04X\n", rows[i].name, hxchip::FamilyName(rows[i].family), rows[i].code,
                    rows[i].deviceId);
    return 0;
}

int Probe() {
    unsigned reg = 0;
    if (!GetFlashCFG1(&reg)) return kRegisterRead;
    // Cleared before GetSeepromSize is asked, so a size recorded earlier cannot be the one that is
    // printed.
    kv1::Nic().nvram_size = 0;
    const unsigned size = GetSeepromSize(0);
    // Set to 0 first, so a query that leaves its output alone prints as "no".
    int buffered = 0, at = 0, non = 0;
    IsBufferedFlash(&buffered);
    IsATBufferedFlash(&at);
    IsNonBufferedFlash(&non);
    // The strap bits of the same register are decoded differently on the Q386 than on the other
    // chips.
    const unsigned strap = util_isQ386() ? quorvelNvEnc(reg) : tessmorNvEnc(reg);
    std::printf("strap=%u size=0x%X buffered=%d at-buffered=%d non-buffered=%d page=%u use_nvram=%d\n", strap,
                size, buffered, at, non, static_cast<unsigned>(nvram_BufferedFlashPageSize()),
                kv1::Nic().use_nvram);
    std::fflush(stdout);
    return nvram_showMode();
}

// False means the file could not be opened. An empty file is read successfully and gives no bytes.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

int Get(unsigned char type, const std::string& out) {
    unsigned entry[3];
    int index = 0;
    if (const int rc = FwKv1DirFindEx(type, entry, &index)) return rc;
    // The low 22 bits of the entry's second word are the image's length in 32-bit words, and one
    // spare word is added. For 0x41 the buffer gets 66 words.
    std::vector<unsigned> buf((entry[1] & 0x3FFFFF) + 1);
    unsigned length = 0;
    if (const int rc = FwKv1DirRead(type, buf.data(), &length)) return rc;
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    // FwKv1DirRead reports the length in bytes, unlike the word count taken from the entry above.
    f.write(reinterpret_cast<const char*>(buf.data()), length);
    return f.good() ? kOk : kWriteImageFile;
}

// The block's verdict, its decoded identities and Wake-on-LAN field, and the minor revision.
int OtpShow() {
    const OtpBlockLayout* l = sb2_layout();
    // A chip without a layout has no such block, so nothing may be loaded for it.
    if (!l) {
        std::printf("no self-boot II block on this chip\n");
        return kFeatureNotSupported;
    }
    std::unique_ptr<uint8_t[]> block(sb_otp_loadImage());
    if (!block) return kOtpRead;
    uint32_t size = 0;
    // The verdict does not end the function. The fields of a bad block are still decoded and
    // printed, and the verdict decides the result at the end.
    const unsigned verdict = sb2_verifyBlock(block.get(), &size, 0, 0);
    std::printf("\nverify=%u used=%u\n", verdict, size);
    uint16_t minor = 0;
    // The two block kinds decode differently: Wenrow is first copied into a structure, while the
    // others are read in place as 32-bit words.
    if (sb2_kind() == OtpKind::Wenrow) {
        selfboot_otp_t img;
        sb_otp_loadimage2structure(block.get(), &img, l->readBytes);
        sb2_config c{};
        sb2_getCfg(&img, &c);
        std::printf("mac=%04X%08X slot=%u\ndevice=%04X slot=%u\nsubdevice=%04X slot=%u\nsubvendor=%04X slot=%u\n",
                    c.MAC_address_H, c.MAC_address_L, c.MAC_address_idx, c.device_id, c.device_id_idx,
                    c.sub_device_id, c.sub_device_id_idx, c.sub_vendor_id, c.sub_vendor_id_idx);
        std::printf("wol=%u used=%u/4\n", (c.flags & kSb2WolEnable) ? 1u : 0u, c.WOL_Enable_cnt);
        uint16_t state = 0;
        // A block without a minor revision is not an error; the result still follows the verdict.
        if (!sb_otp_findCPV(&img, &minor, &state)) {
            std::printf("minor=none\n");
            return verdict == kOtpGood ? kOk : kOtpRead;
        }
    } else {
        const auto* base = reinterpret_cast<const uint32_t*>(block.get());
        oxb_config c{};
        oxb_getCfg(base, &c);
        std::printf("mac=%04X%08X slot=%u\nsubvendor=%04X slot=%u\n", c.MAC_address_H, c.MAC_address_L,
                    c.MAC_address_idx, c.sub_vendor_id, c.sub_vendor_id_idx);
        // Zarnik has five subdevice IDs and the other chips decoded here have four.
        for (unsigned f = 0; f < (sb2_kind() == OtpKind::Zarnik ? 5u : 4u); ++f)
            std::printf("subdevice%u=%04X slot=%u\n", f, c.sub_device_id[f], c.sub_device_id_idx[f]);
        std::printf("wol=%u used=%u/4\n", c.value[kWolEnable], c.count[kWolEnable]);
        // The last two outputs are not needed and are passed as null.
        oxb_otp_get_minorRev(base, &minor, nullptr, nullptr);
    }
    std::printf("minor=%u\n", minor);
    return verdict == kOtpGood ? kOk : kOtpRead;
}

// The block against a self-boot file, keeping the chip's MAC and configuration as the NVRAM
// programming command does.
int OtpCompare(const std::string& path) {
    const OtpBlockLayout* l = sb2_layout();
    // Without a layout nothing is loaded, and the file is compared with a record of zeros. A
    // layout whose block cannot be read is an error instead.
    std::unique_ptr<uint8_t[]> block(l ? sb_otp_loadImage() : nullptr);
    if (l && !block) return kOtpRead;
    // The record takes whichever of the two forms applies, so it is at least 240 bytes and grows
    // if the structure is larger. A layout read in place must not exceed that size.
    std::vector<uint8_t> record(sizeof(selfboot_otp_t) > 240 ? sizeof(selfboot_otp_t) : 240, 0);
    if (l && sb2_kind() == OtpKind::Wenrow) {
        selfboot_otp_t img;
        sb_otp_loadimage2structure(block.get(), &img, l->readBytes);
        std::memcpy(record.data(), &img, sizeof img);
    } else if (l) {
        std::memcpy(record.data(), block.get(), l->readBytes);
    }
    return sb2_patch_compare_to_file(1, path.c_str(), record.data(), 1, 1);
}

// bootcode FILE [--fresh] [--flags N]: the file programmed as boot code, the device checked.
int BootCode(const std::vector<std::string>& w) {
    bool fresh = false;
    uint32_t flags = 0;
    // Options begin behind the word and the file name. A --flags without a readable number falls
    // through to kBadArgs.
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "--fresh") fresh = true;
        else if (w[i] == "--flags" && i + 1 < w.size() && Number(w[i + 1], flags)) ++i;
        else return kBadArgs;
    }
    std::vector<uint8_t> file;
    if (!ReadWhole(w[1], file)) return kReadImageFile;
    // Padded with zeros to whole 32-bit words: 5 bytes become (5 + 3) & ~3 = 8.
    file.resize((file.size() + 3) & ~size_t{3});
    return ProgramBootCode(file.data(), static_cast<unsigned>(file.size()), 1, flags, fresh ? 1 : 0);
}

// A software self-boot file as the engine parses it.
int SbShow(const std::string& path) {
    std::vector<uint8_t> file;
    if (!ReadWhole(path, file)) return kReadImageFile;
    // make_unique clears the structure, so parts the parser does not fill read as zero.
    auto image = std::make_unique<selfboot_r6_t>();
    unsigned used = 0;
    const int rc = sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), image.get(), &used);
    // A file that cannot be parsed ends here, before its half-filled structure is decoded.
    if (rc != kOk) {
        std::printf("parse=%d\n", rc);
        return rc;
    }
    const uint32_t w0 = image->word[0], f = image->word[kSbFormatWord];
    std::printf("revision=%u format=%u\n", sb_revision(w0), sb_isFormat1(w0) ? 1u : 0u);
    if (sb_isFormat1(w0)) {
        // The format word packs the version as three fields and the sections above them. 0x31A05
        // has 5 in its low byte, 2 in the next three bits, 3 in the five bits above and 3 from bit
        // 16 on, which prints as version 2.5.3 and sections 0x03.
        std::printf("version=%u.%u.%u sections=0x%02X\n", f >> 8 & 7, f & 0xFF, f >> 11 & 0x1F, f >> 16 & 0xFF);
        std::printf("patch offset=%u bytes=%u\n", sb_patchOffset(image.get()), sb_patchSize(image.get()));
    }
    // The checksum result is printed and is also the word's result, so a file that parses can
    // still fail.
    const int sums = sb_verifyContent_buff(image.get(), 0, 0);
    std::printf("sums=%d\n", sums);
    return sums;
}

// otpcfg -wol 0|1 | -mac HEX12 | -show; -1 for words that do not parse.
int OtpCfg(const std::vector<std::string>& w) {
    SbCfgRequest r;
    // The word count is checked with each option, because the table's limits of 1 and 2 would also
    // let "-show x" or a bare "-wol" through.
    if (w[1] == "-show" && w.size() == 2) {
        r.option = 0x100;
    } else if (w[1] == "-wol" && w.size() == 3 && (w[2] == "0" || w[2] == "1")) {
        r.option = 0x40;
        r.value = w[2] == "1";
    } else if (w[1] == "-mac" && w.size() == 3 && w[2].size() == 12 &&
               w[2].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        r.option = 0x2;
        // Two digits make one byte: for i = 1 in "02AB..." the pair is "AB", giving 0xAB. The
        // length and digit checks above keep substr and stoul from throwing.
        for (size_t i = 0; i < 6; ++i) r.mac[i] = static_cast<uint8_t>(std::stoul(w[2].substr(2 * i, 2), nullptr, 16));
    } else {
        return -1;
    }
    int changed = 0;
    int rc = sb2_otpcfg(r, &changed);
    // The update step follows only a successful change with OTP writing enabled, and its code then
    // replaces the first one.
    if (rc == kOk && kv1::Nic().otp_write_enable == 1) rc = util_update_gOTP(1, 0);
    // Printed after a failure too, so the output tells whether something had already been changed.
    std::printf("changed=%d\n", changed);
    return rc;
}

// Runs the word inside the facade scope; `code` is the engine's result, `ok` says success.
int RunWord(const std::vector<std::string>& w, bool& ok) {
    const std::string& word = w[0];
    // Defaults for missing arguments: 0x19 for each of the three types of free.
    uint32_t n[4] = {0x19, 0x19, 0x19, 0};
    // Number leaves an entry alone when the argument is not numeric, so a file name does no harm.
    // For "putseg 3 f.bin 1 2", n[0] is 3, n[2] is 1 and n[3] is 2.
    for (size_t i = 1; i < w.size() && i <= 4; ++i) Number(w[i], n[i - 1]);
    // The words below work on the selected NIC, so a failure here ends the run before one of them
    // starts.
    if (SetSelectedNIC(0) != kOk) {
        ok = false;
        return kLockFailed;
    }
    int rc;
    if (word == "probe") {
        rc = Probe();
    } else if (word == "regions" && w.size() == 2) {
        std::vector<uint8_t> image;
        // With a file name the regions of that file are checked in memory, and the NIC's NVRAM is
        // not read.
        if (!ReadWhole(w[1], image)) {
            ok = false;
            return kReadImageFile;
        }
        rc = EpromChksumInMem(image.data(), static_cast<unsigned>(image.size()));
        // The region check answers 1 for good, so it sets ok and returns here; the shared test at
        // the end would take 1 for a failure.
        ok = rc == 1;
        return rc;
    } else if (word == "otpshow") {
        rc = OtpShow();
    } else if (word == "otpdump") {
        rc = sb2_otpdump(w[1].c_str());
    } else if (word == "otpcompare") {
        rc = OtpCompare(w[1]);
    } else if (word == "sbshow") {
        rc = SbShow(w[1]);
    } else if (word == "otpcfg") {
        rc = OtpCfg(w);
        // OtpCfg gives -1 for words it cannot parse, which is turned into the engine's own code
        // for bad arguments.
        if (rc < 0) {
            ok = false;
            return kBadArgs;
        }
    } else {
        // The words from here on need the NVRAM's geometry. Those above were handled first so that
        // they also work when this query fails.
        if (!HasEEPROMInfo()) {
            // After a requested stop the failure is expected, so no message blames another
            // application.
            if (!kv1::StopRequested())
                kv1::Out(kOutError,
                         "Failed to get NVRAM information!\r\nPlease make sure no other applications are "
                         "exercising the same NIC.\r\n");
            ok = false;
            return kNvramReadFailed;
        }
        const auto type = static_cast<unsigned char>(n[0]);
        if (word == "list") {
            rc = util_show_dir(1, nullptr, 0, nullptr);
        } else if (word == "regions") {
            rc = EpromChksum(0);
            ok = rc == 1;
            return rc;
        } else if (word == "free") {
            // A negative value means the space could not be determined; zero is a valid answer.
            const int free = eprom_free_space(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]));
            if (free >= 0) std::printf("free=%d (0x%X)\n", free, static_cast<unsigned>(free));
            rc = free < 0 ? kNvramReadFailed : kOk;
        } else if (word == "put") {
            std::vector<uint8_t> data;
            if (!ReadWhole(w[2], data)) {
                rc = kReadImageFile;
            } else {
                // Directory images are written in whole 32-bit words, so the file is filled up
                // with zero bytes.
                data.resize((data.size() + 3) & ~size_t{3});
                rc = FwKv1DirWrite(type, data.data(), static_cast<unsigned>(data.size()), 0, 0, 0, 1);
            }
        } else if (word == "putseg") {
            // CPU and RUN default to 0. The word count has to be tested, as a missing CPU would
            // otherwise pass the 0x19 that n[2] starts with.
            rc = FwKv1DirWriteFile(type, w[2].c_str(), w.size() > 3 ? static_cast<int>(n[2]) : 0,
                                   w.size() > 4 ? static_cast<int>(n[3]) : 0, 1);
        } else if (word == "remove") {
            rc = FwKv1DirErase(type, 0);
        } else if (word == "bootcode") {
            rc = BootCode(w);
        } else if (word == "get") {
            rc = Get(type, w[2]);
        } else {  // save
            // DumpNvramToFile is given a writable pointer, which the constant word list cannot
            // provide.
            std::string path = w[1];
            rc = DumpNvramToFile(path.data());
        }
    }
    ok = rc == kOk;
    return rc;
}

// The run's library calls, one line each ("call: NAME HANDLE RESULT [DETAIL]"), then the fast-boot
// register of every physical function.
void PrintCalls() {
    // The count is taken once, before the register reads below, which are library calls
    // themselves.
    const uint32_t n = hxsim_log_count();
    for (uint32_t i = 0; i < n; ++i) {
        char call[64], detail[256];
        uint32_t handle = 0, result = 0;
        if (hxsim_log_entry(i, call, sizeof call, &handle, &result) != 0) break;
        // An entry without a detail is printed without the trailing field.
        if (hxsim_log_detail(i, detail, sizeof detail) != 0) detail[0] = 0;
        std::printf("call: %s 0x%X %u%s%s\n", call, handle, result, *detail ? " " : "", detail);
    }
    uint32_t count = 0;
    // The number of handles is needed first to size the array for the call that fills it. If
    // either call fails, the register line is left out.
    if (HxapiGetNumPhyNic(&count) != 0 || count == 0) return;
    std::vector<uint32_t> handles(count);
    if (HxapiGetAllPhyNicHandles(handles.data(), count) != 0) return;
    std::printf("fastboot:");
    for (const uint32_t h : handles) {
        uint32_t v = 0;
        // A function whose register cannot be read is missing from the line, while the others are
        // still printed.
        if (HxapiReadFastbootReg(h, &v) == 0) std::printf(" 0x%X=0x%X", h, v);
    }
    std::printf("\n");
}

}  // namespace

// A key file's text; false when it cannot be read or is implausibly large.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    text.assign(std::istreambuf_iterator<char>(f), {});
    // The limit is 16 KiB; a file of exactly 16384 bytes is already refused.
    return !f.bad() && text.size() < 16384;
}

// The tool's options and the engine word after them.
struct RunOptions {
    FwEngineTarget t;
    std::vector<std::string> words;
    // Counted from 1. Order and repeats do not matter, as ScriptWriteFailures sorts the positions
    // and drops duplicates.
    std::vector<uint32_t> failWrites;  // positions of the run's write calls that fail once
    // 0 means the option was not given, which is why ParseOptions refuses 0 as a value.
    uint32_t failFrom = 0;             // every write from this one on fails
    bool haveHandle = false, interactive = false, calls = false;
};

// False on an option the tool does not know or a value that does not read.
bool ParseOptions(int argc, char** argv, RunOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument behind the option and moves i past it; it fails when the option is
        // the last argument.
        auto next = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--host") {
            if (!next(o.t.hostXml)) return false;
        } else if (a == "--handle") {
            if (!next(v) || !Number(v, o.t.handle)) return false;
            o.haveHandle = true;
        } else if (a == "--nvram") {
            if (!next(o.t.nvramFile)) return false;
        } else if (a == "--chip") {
            // An unknown chip name is refused here, before a directory or host is made for it.
            if (!next(o.t.chip) || !hxchip::ChipRowByName(o.t.chip.c_str())) return false;
        } else if (a == "--device-id") {
            // PCI device IDs have 16 bits. 0 is refused because in the target it means that the
            // chip row's own ID is kept.
            if (!next(v) || !Number(v, o.t.deviceId) || o.t.deviceId == 0 || o.t.deviceId > 0xFFFF) return false;
        } else if (a == "--reg") {
            uint32_t off = 0, val = 0;
            // A missing argument and one without '=' both end up as npos and are refused together.
            // "0x10=5" gives offset 16 and value 5; the offset must be a multiple of 4.
            const size_t eq = next(v) ? v.find('=') : std::string::npos;
            if (eq == std::string::npos || !Number(v.substr(0, eq), off) || !Number(v.substr(eq + 1), val) || off % 4)
                return false;
            o.t.regs.push_back({off, val});
        } else if (a == "--otp") {
            if (!next(o.t.otpFile)) return false;
        } else if (a == "--otp-fail") {
            uint32_t at = 0;
            // OTP words are addressed by byte offset, aligned to 4 and below 0x400, the largest
            // OTP file that MakeNvramHost accepts.
            if (!next(v) || !Number(v, at) || at % 4 || at >= 0x400) return false;
            o.t.otpFails.push_back(at);
        } else if (a == "--otp-weak") {
            uint32_t at = 0, mask = 0;
            const size_t eq = next(v) ? v.find('=') : std::string::npos;
            // A mask of 0 would name no weak bits, so it is refused.
            if (eq == std::string::npos || !Number(v.substr(0, eq), at) || !Number(v.substr(eq + 1), mask) || at % 4 ||
                at >= 0x400 || mask == 0)
                return false;
            o.t.otpWeak.push_back({at, mask});
        } else if (a == "--fail-write" || a == "--fail-from") {
            uint32_t at = 0;
            if (!next(v) || !Number(v, at) || at == 0) return false;
            if (a == "--fail-from") o.failFrom = at;
            else o.failWrites.push_back(at);
        } else if (a == "--mpe-key" || a == "--bootcode-key") {
            std::string pem;
            if (!next(v) || !ReadText(v, pem)) return false;
            // The key takes effect while the options are still being read. If an option is
            // repeated, the last one wins.
            if (a == "--mpe-key") SetMgmtPublicKey(pem.c_str());
            else SetBootCodePublicKey(pem.c_str());
        } else if (a == "--fastboot") {
            if (!next(v) || !Number(v, o.t.fastboot)) return false;
        } else if (a == "--calls") {
            o.calls = true;
        } else if (a == "--flags") {
            gShowFlags = true;
        } else if (a == "--interactive") {
            o.interactive = true;
        } else if (a.rfind("--", 0) == 0) {
            return false;
        } else {
            // The first argument that does not start with "--" is the word, and everything behind
            // it belongs to the word. So "bootcode FILE --fresh" passes --fresh on, and the tool's
            // own options have to come first.
            o.words.assign(argv + i, argv + argc);
            break;
        }
    }
    return true;
}

// The word is known and takes the number of arguments given, numbers where it wants numbers.
bool WordFits(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    const Word* word = WordOf(words[0]);
    // The size includes the word itself, hence the subtraction; the empty list was turned away
    // above, so it cannot wrap.
    if (!word || words.size() - 1 < word->minArgs || words.size() - 1 > word->maxArgs) return false;
    for (size_t i = 1; i < words.size(); ++i) {
        uint32_t x = 0;
        // free takes numbers throughout, while putseg has its file name at position 2 and numbers
        // again from position 3.
        const bool numeric = (word->numericFirst && i == 1) || (words[0] == "free") ||
                             (words[0] == "putseg" && i >= 3);
        if (numeric && (!Number(words[i], x) || x > 0xFF)) return false;
    }
    return true;
}

// A given host with a handle, or an NVRAM file on a named chip, never both.
bool TargetFits(const RunOptions& o) {
    const FwEngineTarget& t = o.t;
    const bool fileMode = !t.nvramFile.empty();
    // The first comparison is true when both targets are given or neither is. The rest refuse
    // options that need the other mode: an NVRAM file needs a chip, a given host needs a handle,
    // and a chip, an OTP file or a fast-boot value make sense only for a generated host.
    return !(fileMode == !t.hostXml.empty() || (fileMode && t.chip.empty()) || (!fileMode && !o.haveHandle) ||
             (!fileMode && !t.chip.empty()) || (!fileMode && !t.otpFile.empty()) ||
             (t.otpFile.empty() && !t.otpFails.empty()) || (!fileMode && t.fastboot));
}

// The library's scripts run one after another, each counting its calls from where the one before
// it ended: the positions become distances.
void ScriptWriteFailures(RunOptions& o) {
    std::vector<uint32_t> at = o.failWrites;
    std::sort(at.begin(), at.end());
    // Repeats have to go: for the same position twice, n - 1 - done would be -1 and wrap to a huge
    // distance.
    at.erase(std::unique(at.begin(), at.end()), at.end());
    uint32_t done = 0;
    for (const uint32_t n : at) {
        // Positions from failFrom on are covered by the open-ended script below. The list is
        // sorted, so the loop can stop at the first of them.
        if (o.failFrom && n >= o.failFrom) break;
        // For positions 3 and 5 the first script lets 2 calls pass and fails one; the second then
        // lets 5 - 1 - 3 = 1 pass and fails the next.
        hxsim_script_answer_after("HxapiWriteFirmware", o.t.handle, n - 1 - done, 1, 12);
        done = n;
    }
    // The largest count keeps the failure on for the rest of the run. With failFrom 8 after a last
    // position of 5, two more calls succeed first.
    if (o.failFrom) hxsim_script_answer_after("HxapiWriteFirmware", o.t.handle, o.failFrom - 1 - done, 0xFFFFFFFFu, 12);
}

// The simulated host loaded (an NVRAM file's one made first, in `tempDir`) and the NIC's
// records read: 0, or 2 after the reason.
int OpenHost(RunOptions& o, std::string& tempDir) {
    FwEngineTarget& t = o.t;
    const bool fileMode = !t.nvramFile.empty();
    std::string error;
    if (fileMode) {
        tempDir = MakeNvramHost(t, error);
        if (tempDir.empty()) {
            std::fprintf(stderr, "fwengine: %s\n", error.c_str());
            return 2;
        }
        // Set before the host is loaded. main later hands the same path to WriteBackNvram, so the
        // two must stay alike.
        hxsim_set_state_dir((tempDir + "/state").c_str());
    }
    if (hxsim_load_host(t.hostXml.c_str()) != 0) {
        std::fprintf(stderr, "fwengine: %s\n", hxsim_last_error());
        // With a given host tempDir is empty, and RemoveTree then does nothing.
        RemoveTree(tempDir);
        return 2;
    }
    HxapiInitializeEx(0);
    std::memset(&g_AdapterInfoEx, 0, sizeof g_AdapterInfoEx);
    std::memset(&g_QarnAdapterInfoEx, 0, sizeof g_QarnAdapterInfoEx);
    // The version is set after the clearing and before the query, since it tells the library which
    // layout the caller's structure has.
    g_AdapterInfoEx.version = HX_ADAPTER_INFO_EX_VERSION;
    g_QarnAdapterInfoEx.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
    if (HxapiGetPhyNic(t.handle, &g_AdapterInfoEx) != 0 || HxapiGetQARNNicInfoEx(t.handle, &g_QarnAdapterInfoEx) != 0) {
        std::fprintf(stderr, "fwengine: no NIC with handle 0x%X\n", t.handle);
        RemoveTree(tempDir);
        return 2;
    }
    // For an NVRAM file, MakeNvramHost has already put these values into host.xml; a given host
    // gets them written here.
    if (!fileMode)
        for (const auto& [off, val] : t.regs) HxapiWriteNicMem(t.handle, 0, off, val, Kv1AccessKey());
    ScriptWriteFailures(o);
    hxsim_log_clear();  // --calls lists the command's calls, not the set-up's
    return 0;
}

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
    RunOptions o;
    if (!ParseOptions(argc, argv, o) || !WordFits(o.words)) return Usage();
    const std::vector<std::string>& words = o.words;
    FwEngineTarget& t = o.t;
    // Answered before the target is checked, as the chip list needs neither a host nor a file.
    if (words[0] == "chips") return Chips();
    if (!TargetFits(o)) return Usage();
    const bool fileMode = !t.nvramFile.empty();
    std::string tempDir;
    if (const int rc = OpenHost(o, tempDir)) return rc;

    // The NIC's record starts from zero and receives the two adapter records before g_QarnNics
    // makes it the engine's NIC list.
    std::memset(&gNicInfo, 0, sizeof gNicInfo);
    gNicInfo.qarn_info = g_QarnAdapterInfoEx;
    gNicInfo.adapter_info = g_AdapterInfoEx;
    g_QarnNics = &gNicInfo;
    // The sink is in place before a word runs, so the engine's texts from the first call on reach
    // Print.
    Kv1SetSink(Print, nullptr);
    _KV1_NVM_INTERFACE_ table;
    // The table is filled first and its three console entries replaced afterwards; the other order
    // would lose them.
    kv1_nvm_interface(&table);
    table.yes_no = ConsoleYesNo;
    table.disp_wait = ConsoleWait;
    table.get_user_input = ConsoleInput;
    Kv1CountWrites(&gCount);
    bool ok = false;
    int code;
    // Without --interactive the flag is set, so a scripted run does not stop at a question.
    if (o.interactive) g_uFlags &= ~kFlagNonInteractive;
    else g_uFlags |= kFlagNonInteractive;
    unsigned answer = 0;
    const bool update = words[0] == "update";
    if (update) {
        code = RunUpdate(words, answer);
        // The number of operands of update is known only after its options have been read, so this
        // usage error appears later than the others.
        if (code < 0) return Usage();
        // The front end's answer decides success here, not the engine's code, which is just
        // reported.
        ok = answer == 0;
    } else if (IsEngineCommand(words[0])) {
        code = RunEngineCommand(words, table, ok);
    } else {
        SObject scope(&table);
        code = RunWord(words, ok);
        // A word may leave the NIC in diagnostic mode. It is taken out while the scope is still
        // open and before the library is closed.
        if (gNicInfo.in_diag) hx_uninit_diag(t.handle);
    }
    std::fflush(stdout);
    // The log and the fast-boot registers are read through the library, so this has to come before
    // HxapiUninitialize.
    if (o.calls) PrintCalls();
    if (update)
        std::printf("done: answer=%u code=%d writes=%lu bytes=%lu\n", answer, code, gCount.calls, gCount.bytes);
    else
        std::printf("done: code=%d writes=%lu bytes=%lu\n", code, gCount.calls, gCount.bytes);
    // The library is closed before the images are copied, so the copy is not made while it still
    // has the host open.
    HxapiUninitialize();
    if (fileMode) {
        std::string error;
        // This happens after a failed word too, so the user's file shows what the run really left
        // in the flash, including a write that broke off.
        if (!WriteBackNvram(t, tempDir + "/state", error)) {
            std::fprintf(stderr, "fwengine: %s\n", error.c_str());
            // The closing line has already been printed by now, so a failed copy shows on standard
            // error and in the exit status.
            ok = false;
        }
        RemoveTree(tempDir);
    }
    return ok ? 0 : 1;
}
