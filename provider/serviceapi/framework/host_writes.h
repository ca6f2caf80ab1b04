#pragma once
// Which requests change what the host holds. The adapters keep their settings (boot blocks,
// NVRAM, DCBX and LLDP, partitions, driver parameters) in the adapters themselves, where no file
// shows a change: once such a request ran the service marks the model, whatever it answered (one
// that failed part way may have written part of its change), so that every view is rebuilt at
// the next call, whichever request made the change.
#include <cstdint>

bool RequestWritesHost(std::uint32_t number);
