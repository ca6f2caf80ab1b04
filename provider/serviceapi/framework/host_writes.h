#pragma once
// Which requests change what the host holds. The adapters keep their settings (boot blocks,
// NVRAM, DCBX and LLDP, partitions, driver parameters) in the adapters themselves, where no file
// shows a change: once such a request ran the service marks the model, whatever it answered (one
// that failed part way may have written part of its change), so that every view is rebuilt at
// the next call, whichever request made the change.
#include <cstdint>

bool RequestWritesHost(std::uint32_t number);

// Of those, the requests that write only what the model asks the adapter for at every use and
// keeps nowhere (a driver parameter, a port's DCBX or LLDP settings): the views are built again
// from the model, which is kept, rather than the whole model read again (every adapter, and
// open-iscsi's sessions for each iSCSI function).
bool RequestWritesLiveSettings(std::uint32_t number);

// What a request that ran asks of the model: nothing, its views built again, or the whole model
// read again at the next call.
void MarkWrittenBy(std::uint32_t number);
