/*
 * The atomic operations return the old value, so both changers adjust it to report the new count.
 */
#include "provider/core/support/QarnCounter.h"

unsigned QarnCounter::Increment() { return m_uValue.fetch_add(1, std::memory_order_acq_rel) + 1; }

unsigned QarnCounter::Decrement() { return m_uValue.fetch_sub(1, std::memory_order_acq_rel) - 1; }

unsigned QarnCounter::GetCount() const { return m_uValue.load(std::memory_order_acquire); }
