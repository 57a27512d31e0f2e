/*
 * Runs a subclass's Run on a std::thread that can be held at a condition variable until Resume.
 * Join and the destructor resume first, because joining a held thread would wait forever.
 */
#include "platform/Thread.h"

#include <unistd.h>

CThread::~CThread() {
    Resume();
    if (m_thread.joinable())
        m_thread.join();
}

int CThread::ThreadFunction(void* parameter) {
    if (parameter == nullptr)
        return 1;
    CThread* thread = static_cast<CThread*>(parameter);
    {
        std::unique_lock lock(thread->m_mutex);
        thread->m_resumed.wait(lock, [thread] { return !thread->m_suspended; });
    }
    try {
        thread->Run();
    } catch (...) {
        // No exception leaves a worker thread.
    }
    return 0;
}

bool CThread::Start(bool suspended, size_t stackSize) {
    (void)stackSize;
    // A thread that has ended stays joinable, so a second Start fails until Join was called.
    if (m_thread.joinable())
        return false;
    m_suspended = suspended;
    try {
        m_thread = std::thread([this] { m_exitCode = ThreadFunction(this); });
    } catch (...) {
        return false;
    }
    return true;
}

void CThread::Resume() {
    {
        std::lock_guard lock(m_mutex);
        m_suspended = false;
    }
    m_resumed.notify_all();
}

int CThread::Join() {
    Resume();
    if (m_thread.joinable())
        m_thread.join();
    // The worker stores m_exitCode before it ends, so reading it after the join needs no lock.
    return m_exitCode;
}

int GetProcessorCount() {
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1) {
        unsigned hardware = std::thread::hardware_concurrency();
        return hardware > 0 ? int(hardware) : 1;
    }
    return int(count);
}
