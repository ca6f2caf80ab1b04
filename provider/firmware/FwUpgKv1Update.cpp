// The front end's first-generation update: fills the single NIC record, builds a fresh
// callback table for every engine call and runs the engine's update sequence.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/FwUpgrade.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

namespace {

constexpr const char* kVpdKinds[] = {"-vpdv0", "-vpdyb"};

bool IsVpdKind(const char* kind) {
    for (const char* k : kVpdKinds)
        if (kind && std::strcmp(kind, k) == 0) return true;
    return false;
}

// The first line of a text file, without its line end; false when it cannot be read.
bool FirstLine(const char* path, std::string& line) {
    FILE* f = OpenRegularFile(path);
    if (!f) return false;
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return ok;
}

// Argument words of one engine call; the strings stay alive as long as the object.
class Words {
public:
    void Add(std::string w) { words_.push_back(std::move(w)); }
    int Count() const { return static_cast<int>(words_.size()); }
    char** Argv() {
        ptrs_.clear();
        for (auto& w : words_) ptrs_.push_back(w.data());
        ptrs_.push_back(nullptr);
        return ptrs_.data();
    }

private:
    std::vector<std::string> words_;
    std::vector<char*> ptrs_;
};

// The kind option, split at its first blank; blanks after that one are skipped.
void AddKind(Words& w, const char* kind) {
    const std::string k = kind ? kind : "";
    const size_t blank = k.find(' ');
    if (blank == std::string::npos) {
        w.Add(k);
        return;
    }
    w.Add(k.substr(0, blank));
    const size_t rest = k.find_first_not_of(' ', blank);
    if (rest != std::string::npos) w.Add(k.substr(rest));
}

int Answer(unsigned engineCode, unsigned& code) {
    code = engineCode;
    if (engineCode == kOk) return 0;
    return engineCode == kRebootRequired ? 16 : 1;
}

// A restore that stops part-way leaves an NVRAM of old and new pieces that may not boot; the
// restore is tried again from the same dump (a failure of the part's write may pass) before
// the NVRAM is given up as mixed.
constexpr int kRestoreTries = 3;

// True once the NVRAM is whole again from the dump. With `refused`, a first try that the engine
// refuses before it writes anything ends the tries with its code there: the file would be refused
// again, and the NVRAM is as it was.
bool RollBack(IFwUpgKv1& engine, const char* dumpFile, int* refused = nullptr) {
    const char* dump = dumpFile ? dumpFile : "";
    // The update's dump is gone (taken away while the update ran): nothing is left to restore from.
    if (::access(dump, F_OK) != 0) {
        Output(kOutError, "The NVRAM could not be restored: its dump %s is gone. The NVRAM may be left mixed, part "
                          "old and part new content, and the NIC may not start.\r\n",
               dump);
        return false;
    }
    for (int attempt = 1; attempt <= kRestoreTries; ++attempt) {
        _KV1_NVM_INTERFACE_ table;
        Words w;
        w.Add("restorenvram");
        w.Add(dump);
        const unsigned long writesBefore = Kv1WriteAttempts();
        const int rc = engine.CmdRestoreNvram(*kv1_nvm_interface(&table), w.Count(), w.Argv());
        if (rc == kOk && !gNicInfo.update_failed) return true;
        if (refused && attempt == 1 && rc != kOk && Kv1WriteAttempts() == writesBefore) {
            *refused = rc;
            return false;
        }
        if (attempt < kRestoreTries) Output(kOutError, "Restoring the NVRAM from %s again.\r\n", dump);
    }
    Output(kOutError,
           "The NVRAM could not be restored from %s: it is left mixed, part old and part new content, and the "
           "NIC may not start. Restore that file with 'restorenvram' before the NIC restarts.\r\n",
           dump);
    return false;
}

bool Exists(const char* path) {
    struct stat st {};
    return path && *path && ::lstat(path, &st) == 0;
}

// Whether the last update left its dump as the only good copy of the NIC's NVRAM, and whether it
// may have left the NVRAM mixed (its dump kept or not).
bool gDumpNeeded = false;
bool gLeftMixed = false;

// The single NIC record of the function being updated, and its selection.
int SelectTheNic(IFwUpgKv1& engine, bool noReset) {
    std::memset(&gNicInfo, 0, sizeof gNicInfo);
    gNicInfo.qarn_info = g_QarnAdapterInfoEx;
    gNicInfo.adapter_info = g_AdapterInfoEx;
    gNicInfo.no_reset = noReset ? 1 : 0;
    g_QarnNics = &gNicInfo;
    _KV1_NVM_INTERFACE_ table;
    if (!engine.FilterDev_isDeviceSupported(*kv1_nvm_interface(&table), g_AdapterInfoEx)) return kNotSupported;
    return engine.util_SetSelectedNic(*kv1_nvm_interface(&table), 0);
}

// The restore of a dump left by an update that did not end (its process was gone before it could
// restore), or of an administrator's copy of one: the same tries as a rollback. A file the engine
// refuses before it writes (another size, a bad sum, another device, no NVRAM dump at all) is not
// tried again: it would be refused again, and the NVRAM is as it was.
int RestoreLeftDump(IFwUpgKv1& engine, const char* dumpFile, unsigned& code) {
    gDumpNeeded = Exists(dumpFile);
    if (!gDumpNeeded) return Answer(kNoFile, code);
    int rc = SelectTheNic(engine, false);
    if (rc == kNotSupported) return Answer(kNotSupported, code);
    const unsigned long writesBefore = Kv1WriteAttempts();
    int refused = kOk;
    if (rc == kOk && !RollBack(engine, dumpFile, &refused)) rc = refused != kOk ? refused : kUpdateFailed;
    gDumpNeeded = rc != kOk;
    gLeftMixed = rc != kOk && Kv1WriteAttempts() != writesBefore;
    _KV1_NVM_INTERFACE_ table;
    const int quit = engine.CmdQuit(*kv1_nvm_interface(&table), 0, nullptr);
    if (rc != kOk) return Answer(static_cast<unsigned>(rc), code);
    return Answer(quit == kQuit ? 0u : static_cast<unsigned>(quit), code);
}

}  // namespace

int FwUpgKv1(bool noReset, bool force, const char* kind, const char* file, const char* dumpFile,
             unsigned int& code) {
    IFwUpgKv1* engine = Kv1Engine();
    gDumpNeeded = gLeftMixed = false;
    Kv1ClearErrorTexts();
    if (kind && std::strcmp(kind, kFwRestoreKind) == 0) return RestoreLeftDump(*engine, file, code);
    // A dump that is still there may be the only copy of a NIC's NVRAM (perhaps another NIC's),
    // left by an update that did not end: it is neither restored here nor replaced.
    if (Exists(dumpFile)) return Answer(kOutputExists, code);

    int rc = SelectTheNic(*engine, noReset);
    if (rc == kNotSupported) return Answer(kNotSupported, code);
    _KV1_NVM_INTERFACE_ table;
    const unsigned long writesBefore = Kv1WriteAttempts();
    if (rc == kOk) {
        Words w;
        if (IsVpdKind(kind)) {
            std::string text;
            if (FirstLine(file, text)) {
                w.Add("cfg");
                w.Add(kind);
                w.Add(text);
                rc = engine->CmdNvmCfg(*kv1_nvm_interface(&table), w.Count(), w.Argv());
            } else {
                rc = kReadImageFile;
            }
        } else {
            w.Add("upgrade");
            if (noReset) w.Add("-noreset");
            if (force) w.Add("-F");
            AddKind(w, kind);
            w.Add(file ? file : "");
            w.Add(dumpFile ? dumpFile : "");
            rc = engine->CmdUpgfrm(*kv1_nvm_interface(&table), w.Count(), w.Argv());
        }
    }
    if (rc == kOk) {
        const int quit = engine->CmdQuit(*kv1_nvm_interface(&table), 0, nullptr);
        return Answer(quit == kQuit ? 0u : static_cast<unsigned>(quit), code);
    }
    // Once the engine has written or erased anything, any failure restores the dump, whatever
    // the writer marked; a refusal that wrote nothing leaves the NVRAM as it was, and a needless
    // restore wears the part and risks the NIC. A configuration write takes no dump: it restores
    // nothing, and says so.
    if (Kv1WriteAttempts() != writesBefore && IsVpdKind(kind)) {
        Output(kOutError, "The NVRAM write failed. No dump was taken before it (a configuration write takes "
                          "none), so the NVRAM was not restored.\r\n");
    } else if (Kv1WriteAttempts() != writesBefore) {
        gLeftMixed = !RollBack(*engine, dumpFile);
        gDumpNeeded = gLeftMixed && Exists(dumpFile);
    }
    engine->CmdQuit(*kv1_nvm_interface(&table), 0, nullptr);
    // The NVRAM is as it was (nothing written, or the dump restored): the dump holds nothing the
    // NIC lacks and goes, so that the update can be tried again. After a completed update it
    // stays (the NIC's earlier firmware), and while it is the only good copy.
    if (!gDumpNeeded && dumpFile && *dumpFile) ::unlink(dumpFile);
    return Answer(static_cast<unsigned>(rc), code);
}

bool FwUpgKv1DumpNeeded() { return gDumpNeeded; }
bool FwUpgKv1LeftMixed() { return gLeftMixed; }

std::string FwUpgKv1Reason() {
    // The engine's lines joined into one text, as a job's status carries it.
    std::string reason;
    bool blank = false;
    for (const char c : Kv1ErrorTexts()) {
        if (static_cast<unsigned char>(c) <= ' ') {
            blank = !reason.empty();
            continue;
        }
        if (blank) reason += ' ';
        blank = false;
        reason += c;
    }
    return reason;
}
