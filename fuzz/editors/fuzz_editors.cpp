// The console editors' input from outside: the board-configuration editor and the ASF table
// editor read option lines ("n=value", menu choices, scan patterns) and yes/no keys. The input's
// first byte picks the editor and the mode, the rest is the console, one line per '\n'; the end
// of the input is the end of the console. Both run on the default host's NIC held in memory.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tools/kv1_memory_nic.h"

namespace {

constexpr int kEndOfInput = 12;
constexpr unsigned kMaxReads = 4096;  // every prompt reads; this bounds a run whatever the editor

std::string_view gConsole;
unsigned gReads = 0;
bool gAskedForFile = false;
std::string gFilePath;

bool NextLine(std::string_view& line) {
    if (gConsole.empty() || ++gReads > kMaxReads) return false;
    const size_t end = gConsole.find('\n');
    line = gConsole.substr(0, end);
    gConsole = end == std::string_view::npos ? std::string_view{} : gConsole.substr(end + 1);
    return true;
}

void Output(unsigned, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (std::strstr(text, "Enter filename")) gAskedForFile = true;
}

int Input(char* buffer, char** line) {
    std::string_view text;
    if (!NextLine(text)) return kEndOfInput;
    // "Save to file" writes where the console says: keep it in this run's own directory.
    if (gAskedForFile) text = gFilePath, gAskedForFile = false;
    const size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    if (line) *line = buffer;
    return 0;
}

int Key(char* answer, unsigned, const char*, ...) {
    std::string_view text;
    if (!NextLine(text)) return kEndOfInput;
    *answer = text.empty() ? '\0' : text[0];
    return 0;
}

int Wait(unsigned, const char*, ...) {
    std::string_view text;
    return NextLine(text) ? 0 : kEndOfInput;
}

std::vector<uint8_t> gHostPart;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static char dir[] = "/tmp/fuzz-editors-XXXXXX";
    if (mkdtemp(dir)) {
        gFilePath = std::string(dir) + "/table.bin";
        std::atexit([] { rmdir(dir); });
    }
    gHostPart = kv1img::DefaultHostImage().b;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x4000) return 0;
    const uint8_t mode = data[0];
    gConsole = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    gReads = 0;
    gAskedForFile = false;
    kv1mem::gPart = gHostPart;
    if (mode & 4) kv1mem::gPart[0xB000 + 100] ^= 0x5A;  // the stored table's CRC fails
    kv1mem::MemoryNic nic("Q268");
    nic.info.adapter_info.device_id = 0x2601;
    nic.flags = mode & 2 ? 0 : 4;  // interactive: the questions are asked
    nic.table.output = Output;
    nic.table.get_user_input = Input;
    nic.table.yes_no = Key;
    nic.table.disp_wait = Wait;
    SObject scope(&nic.table);
    SetSelectedNIC(0);
    HasEEPROMInfo();
    char word[] = "edit";
    char* argv[] = {word, nullptr};
    if (mode & 1) CmdAsfCfg(1, argv);
    else CmdSeCfg(1, argv);
    unlink(gFilePath.c_str());
    return 0;
}
