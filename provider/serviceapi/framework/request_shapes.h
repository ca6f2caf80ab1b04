// The execution shapes that many requests share: the busy retry, the locked setter and the
// size-first read. Each request supplies only its library call.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libxml/xmlwriter.h>

#include "provider/core/support/QarnStringT.h"

// The library's busy answers: the call is repeated, 200 ms apart, at most 200 calls in all.
bool IsBusyAnswer(int code);
int CallWithBusyRetry(const std::function<int()>& call);

// Host, adapter and port of the function named by `pnpId`, the port's lock with a single try,
// then `call` with the function's handle. 2006 when any of them is missing or the lock is held;
// otherwise the call's answer. The lock and every model reference are released on every path.
int RunLockedSetter(const QarnStringT<char>& pnpId, const std::function<int(std::uint32_t handle)>& call);
// The name of what held the port when this thread's last RunLockedSetter was refused its lock (a
// self test, say; "" when none was named), taken once: the request's answer says it.
QarnStringT<char> TakeRefusingHolder();
// A request that refuses its document (2042) for one setting that only the provider can judge
// notes it here, and its answer names it (src/common/bootblock/refused_setting.h); taken once.
void NoteRefusedSetting(const char* setting, const std::string& why);
std::string TakeRefusedSetting();  // the answer's document, empty when none was noted
// Into a read's answer: <XML_PORT_HELD><HeldBy>name</HeldBy></XML_PORT_HELD> when a named holder
// (a self test) holds the lock of the port of `pnpId` now, as the refusal of its writers names
// it; nothing otherwise. Only looks: takes no lock, so a dialogue can say it before it asks.
int WritePortHolder(xmlTextWriter* writer, const QarnStringT<char>& pnpId);

// Marks the data container so that its next refreshing access rebuilds the model.
void MarkForRefresh();

// Frees a buffer of malloc, or unmaps one of `mapped` bytes.
struct FreeDeleter {
    std::size_t mapped = 0;
    void operator()(void* p) const;
};
using LibraryBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;

// A buffer one byte larger than asked for (so that a text in it always ends), zeroed, whose
// untouched pages stay unmapped: an all-ones size never wraps nor writes gigabytes. A large one is
// mapped directly: an instrumented calloc writes every byte of it and its shadow.
LibraryBuffer AllocateZeroed(std::uint32_t size);

// The size-first read: `call(nullptr, &size)` with the size preset to `preset`, then a buffer
// of the reported size and `call(buffer, &size)`. On 0, `allocated` is the buffer's size and
// `filled` the filling call's size, never more than the allocation.
struct SizeFirstRead {
    LibraryBuffer buffer;
    std::uint32_t allocated = 0;
    std::uint32_t filled = 0;
};
using SizeFirstCall = std::function<int(void* buffer, std::uint32_t* size)>;
int ReadSizeFirst(const SizeFirstCall& call, std::uint32_t preset, SizeFirstRead& out);

// NUL-terminated texts one after another, up to an empty text or `size` bytes; a text cut by
// the end still counts.
std::vector<std::string> SplitTexts(const char* buffer, std::uint32_t size);

// A size-first list of texts (SplitTexts over what the filling call gave).
int ReadTextList(const SizeFirstCall& call, std::vector<std::string>& texts);
