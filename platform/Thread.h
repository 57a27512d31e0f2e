#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

// The base of the program's own long-lived worker threads: a subclass gives the thread body; Start runs it on
// a std::thread, optionally held until Resume.
class CThread {
public:
    CThread() = default;
    virtual ~CThread(); // waits for a started thread
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The thread function: with a null parameter it ends at once with 1; otherwise it runs the body of the
    // CThread the parameter points to and ends with 0.
    static int ThreadFunction(void* parameter);

    // True when the thread was created. The stack size is the system's; a suspended thread waits for Resume.
    bool Start(bool suspended = false, size_t stackSize = 0);
    void Resume();
    // Waits until the thread has ended; answers its exit code (-1 when it never started).
    int Join();

protected:
    virtual void Run() = 0;

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_suspended = false;
    int m_exitCode = -1;
};

// The number of processors the system reports, at least 1.
int GetProcessorCount();
