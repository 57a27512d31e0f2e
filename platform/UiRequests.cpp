/*
 * Keeps the installed dispatcher and answerer in two atomic pointers and routes each request by
 * the first. The setters only swap pointers and delete nothing, so the installer keeps ownership.
 */
#include "platform/UiRequests.h"

#include <atomic>

namespace {
std::atomic<IUiRequestDispatcher*> g_dispatcher{nullptr};
std::atomic<IUiAnswerer*> g_answerer{nullptr};
} // namespace

void SetUiRequestDispatcher(IUiRequestDispatcher* dispatcher) {
    g_dispatcher.store(dispatcher);
}
IUiRequestDispatcher* GetUiRequestDispatcher() {
    return g_dispatcher.load();
}

bool IsUiThread() {
    IUiRequestDispatcher* dispatcher = g_dispatcher.load();
    return dispatcher == nullptr || dispatcher->IsUiThread();
}

int RunOnUiThread(const UiRequest& request) {
    // Loaded once, so the null test and the calls use the same pointer even if another thread
    // replaces it meanwhile.
    IUiRequestDispatcher* dispatcher = g_dispatcher.load();
    if (dispatcher != nullptr && !dispatcher->IsUiThread())
        return dispatcher->Run(request);
    try {
        return request();
    } catch (...) {
        return kUiRequestFailed;
    }
}

void SetUiAnswerer(IUiAnswerer* answerer) {
    g_answerer.store(answerer);
}
IUiAnswerer* GetUiAnswerer() {
    return g_answerer.load();
}
