#pragma once
// Which requests change what the host holds. The adapters keep their settings (boot blocks,
// NVRAM, DCBX and LLDP, partitions, driver parameters) in the adapters themselves, where no file
// shows a change: once such a request succeeded the service marks the model, so that every view
// is rebuilt at the next call, whichever request made the change. A refused write changed
// nothing and marks nothing.
#include <cstdint>

bool RequestWritesHost(std::uint32_t number);
