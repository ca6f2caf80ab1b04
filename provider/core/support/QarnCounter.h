// Unsigned 32-bit counter; every counter of the process changes under one shared mutex.
#pragma once

class CMutex;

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
    // The class-wide lock; it exists before any counter and outlives them all.
    static CMutex& Access();

    unsigned m_uValue;
};
