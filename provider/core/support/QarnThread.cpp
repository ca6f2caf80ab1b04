/*
 * Runs a routine on a joinable POSIX thread, once or repeatedly. A nonzero m_hThread means that a
 * join or detach is still owed, and whichever comes first clears it. The repeating form is stopped
 * by its destructor, which signals one event, waits for the loop to answer on the other and then
 * joins.
 */
#include "provider/core/support/QarnThread.h"

#include <cstdint>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnSleep.h"

QarnThread::QarnThread(Routine routine, void* parameter) { StartThread(routine, parameter); }

QarnThread::~QarnThread() { Join(); }

void QarnThread::StartThread(Routine routine, void* parameter) {
    pthread_t thread;
    if (routine != nullptr && pthread_create(&thread, nullptr, routine, parameter ? parameter : this) == 0)
        m_hThread = thread;
}

void QarnThread::Join() {
    if (m_hThread == 0) return;
    pthread_join(m_hThread, nullptr);
    // Cleared so that the base destructor's Join does nothing after a derived one has joined.
    m_hThread = 0;
}

bool QarnThread::Detach() {
    if (m_hThread == 0) return false;
    pthread_detach(m_hThread);
    m_hThread = 0;
    return true;
}

void QarnThread::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%sQarnThread running=%d\n", prefix, HasThread());
}

QarnLoopThread::QarnLoopThread(LoopRoutine routine, void* parameter, unsigned intervalMillisec)
    : m_pFunction(routine), m_pParam(parameter), m_uIntervalMillisec(intervalMillisec) {
    StartThread(&QarnLoopThread::Loop, this);
}

QarnLoopThread::~QarnLoopThread() {
    if (m_hThread != 0) {
        // The event is manual-reset, so a request made during a sleep or a callback stays visible
        // until the loop looks.
        m_ThreadDone.SetEvent();
        m_ThreadDoneResp.Lock(QARN_INFINITE);
    }
    Join();  // before the events the loop uses go away
}

bool QarnLoopThread::Detach() { return false; }

void* QarnLoopThread::Loop(void* self) {
    auto* loop = static_cast<QarnLoopThread*>(self);
    int result = 0;
    QarnSleepMillisec(1000);
    if (!loop->m_ThreadDone.Lock(2000)) {
        do {
            // The interval runs from the end of one call to the start of the next.
            if (loop->m_pFunction != nullptr) result = loop->m_pFunction(loop->m_pParam);
        } while (!loop->m_ThreadDone.Lock(loop->m_uIntervalMillisec));
    }
    loop->m_ThreadDoneResp.SetEvent();
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(result));
}

void QarnLoopThread::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%sQarnLoopThread interval=%u\n", prefix, m_uIntervalMillisec);
    QarnThread::PrintMemory(prefix);
}
