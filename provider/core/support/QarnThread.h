// Joinable worker threads; the job threads of the provider are QarnThread objects.
#pragma once

#include <pthread.h>

#include "provider/core/support/QarnSync.h"

class QarnThread {
public:
    using Routine = void* (*)(void*);

    // Runs routine(parameter), or routine(this) when parameter is null. A failure to start is
    // not reported: HasThread() is then false.
    QarnThread(Routine routine, void* parameter);
    QarnThread(const QarnThread&) = delete;
    QarnThread& operator=(const QarnThread&) = delete;
    // Waits for the thread unless it was detached.
    virtual ~QarnThread();
    // Lets the thread run on by itself; true once, false when no handle is held.
    virtual bool Detach();
    virtual void PrintMemory(const char* prefix);

    bool HasThread() const { return m_hThread != 0; }

protected:
    QarnThread() = default;  // for subclasses that start their thread once they are built
    void StartThread(Routine routine, void* parameter);
    void Join();

    pthread_t m_hThread = 0;  // 0 when there is no thread to wait for
};

// Calls a routine every interval until stopped; the destructor stops and joins it.
class QarnLoopThread : public QarnThread {
public:
    using LoopRoutine = int (*)(void*);

    QarnLoopThread(LoopRoutine routine, void* parameter, unsigned intervalMillisec);
    ~QarnLoopThread() override;
    bool Detach() override;  // always false
    void PrintMemory(const char* prefix) override;

private:
    static void* Loop(void* self);

    CEvent m_ThreadDone{false, true};       // stop requested
    CEvent m_ThreadDoneResp{false, true};   // loop has ended
    LoopRoutine m_pFunction;
    void* m_pParam;
    unsigned m_uIntervalMillisec;
};
