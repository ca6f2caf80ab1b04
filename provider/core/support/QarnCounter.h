// Unsigned 32-bit counter that threads change at once (the model's reference counts).
#pragma once

#include <atomic>

class QarnCounter {
public:
    explicit QarnCounter(unsigned initial = 0) : m_uValue(initial) {}
    QarnCounter(const QarnCounter&) = delete;
    QarnCounter& operator=(const QarnCounter&) = delete;
    virtual ~QarnCounter() = default;

    unsigned Increment();
    unsigned Decrement();  // wraps below 0; never deletes anything
    unsigned GetCount() const;

private:
    // Atomic, so that no lock has to exist before the first counter changes (a lock made on first
    // use was raced for by the first threads) and a holder's last release is seen by the owner
    // that frees the object once the count reads 0.
    std::atomic<unsigned> m_uValue;
};
