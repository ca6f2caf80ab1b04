/*
 * Wraps calls into the management library in retry, locking and two-step reading, so that a
 * request passes only a callable. Two thread-local strings carry the reason for a refusal from the
 * code that refused to the code that writes the answer, so both must run on the same thread, and
 * taking a string empties it. ReadTextList builds on ReadSizeFirst, which gets its memory from
 * AllocateZeroed, and passes the filled bytes to SplitTexts.
 */
#include "provider/serviceapi/framework/request_shapes.h"

#include "src/common/bootblock/refused_setting.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_base.h"

namespace {
constexpr int kBusyCodes[] = {38, 53, 63, 79};
constexpr unsigned kBusyPauseMs = 200;
constexpr int kMaxBusyCalls = 200;
}  // namespace

bool IsBusyAnswer(int code) {
    for (int busy : kBusyCodes) {
        if (code == busy) return true;
    }
    return false;
}

int CallWithBusyRetry(const std::function<int()>& call) {
    int rc = call();
    // `calls` counts the calls already made. A call that stays busy is made 200 times with a pause
    // after each, so the caller blocks for about 40 s and then gets the last busy code.
    for (int calls = 1; IsBusyAnswer(rc); ++calls) {
        QarnSleepMillisec(kBusyPauseMs);
        if (calls == kMaxBusyCalls) break;
        rc = call();
    }
    return rc;
}

namespace {
thread_local QarnStringT<char> tRefusingHolder;
thread_local std::string tRefusedSetting;
}  // namespace

void NoteRefusedSetting(const char* setting, const std::string& why) {
    // A second note before the answer is written replaces the first: one setting is named per
    // answer.
    tRefusedSetting = std::string(refusedsetting::kOpen) + setting + refusedsetting::kMiddle + why + refusedsetting::kClose;
}

std::string TakeRefusedSetting() {
    std::string refused;
    std::swap(refused, tRefusedSetting);
    return refused;
}

QarnStringT<char> TakeRefusingHolder() {
    QarnStringT<char> holder;
    std::swap(holder, tRefusingHolder);
    return holder;
}

int WritePortHolder(xmlTextWriter* writer, const QarnStringT<char>& pnpId) {
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    if (ResolvePort(pnpId, port) != 0) return 0;  // the read answered without it; so does this
    const QarnStringT<char> holder = VyxAutoDataObjLock::HolderOf(port->GetId());
    if (holder.IsEmpty()) return 0;
    int rc = StartElement(writer, "XML_PORT_HELD");
    if (rc == 0) rc = WriteTextElement(writer, "HeldBy", holder.c_str());
    if (rc == 0) rc = EndElement(writer);
    return rc;
}

int RunLockedSetter(const QarnStringT<char>& pnpId, const std::function<int(std::uint32_t handle)>& call) {
    // The lock is declared after the port it names, so it is released first.
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    if (int rc = ResolvePort(pnpId, port)) return rc;
    VyxAutoDataObjLock lock(port->GetId(), 0);
    if (!lock.IsSuccessful()) {
        tRefusingHolder = VyxAutoDataObjLock::HolderOf(port->GetId());
        return RR_ObjectMissing;
    }
    // The port and its lock live until `call` has returned, so its whole library work runs under
    // the lock.
    return call(gPnpHandleMap.GetHandleFromPnpId(pnpId));
}

void MarkForRefresh() {
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) container->setRefreshPending();
}

// munmap needs the length of the mapping, so it travels in the deleter; 0 marks a buffer that came
// from calloc.
void FreeDeleter::operator()(void* p) const {
    if (mapped != 0)
        munmap(p, mapped);
    else
        std::free(p);
}

LibraryBuffer AllocateZeroed(std::uint32_t size) {
    // No library answers with anything near this; only a size it has not got reaches it.
    constexpr std::size_t kMapFrom = std::size_t{64} << 20;
    // Widened before the 1 is added: 4294967295 becomes 4294967296 instead of wrapping to 0. A
    // size of 0 still gives one byte, so null means only that memory ran out.
    const std::size_t length = static_cast<std::size_t>(size) + 1;
    if (length < kMapFrom) return LibraryBuffer(static_cast<unsigned char*>(std::calloc(length, 1)));
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    return LibraryBuffer(static_cast<unsigned char*>(p), FreeDeleter{length});
}

int ReadSizeFirst(const SizeFirstCall& call, std::uint32_t preset, SizeFirstRead& out) {
    std::uint32_t size = preset;
    if (int rc = call(nullptr, &size)) return rc;
    const std::uint32_t allocated = size;
    LibraryBuffer buffer = AllocateZeroed(allocated);
    if (!buffer) return RR_OutOfMemory;
    if (int rc = call(buffer.get(), &size)) return rc;
    out.buffer = std::move(buffer);
    out.allocated = allocated;
    // With 100 bytes allocated, a second answer of 60 gives 60 and one of 140 gives 100. `out` is
    // written only once both calls have succeeded.
    out.filled = size < allocated ? size : allocated;
    return RR_Success;
}

std::vector<std::string> SplitTexts(const char* buffer, std::uint32_t size) {
    std::vector<std::string> texts;
    std::uint32_t at = 0;
    while (at < size && buffer[at] != '\0') {
        // For the 7 bytes "ab\0cd\0\0" `at` goes 0, 3, 6 and stops at the empty text, giving "ab"
        // and "cd". Cut to 5 bytes, "cd" is still taken and `at` ends at 6, past the end.
        const std::size_t length = strnlen(buffer + at, size - at);
        texts.emplace_back(buffer + at, length);
        at += static_cast<std::uint32_t>(length) + 1;
    }
    return texts;
}

int ReadTextList(const SizeFirstCall& call, std::vector<std::string>& texts) {
    SizeFirstRead read;
    const int rc = ReadSizeFirst(call, 0, read);
    // On failure `texts` keeps what it held before, so a caller that reuses its vector clears it
    // first.
    if (rc == 0) texts = SplitTexts(reinterpret_cast<const char*>(read.buffer.get()), read.filled);
    return rc;
}
