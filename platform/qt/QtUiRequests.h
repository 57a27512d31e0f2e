#pragma once

#include <memory>
#include <string>

#include "platform/MessageBox.h"
#include "platform/UiRequests.h"

class QObject;

// The Qt backend of the worker-to-UI layer. Made on the user-interface thread; a request from another thread
// is posted to that thread's event loop (it runs inside any modal loop too) and the caller waits on its own
// answer.
class CQtUiRequestDispatcher : public IUiRequestDispatcher {
public:
    CQtUiRequestDispatcher();
    ~CQtUiRequestDispatcher() override;
    bool IsUiThread() const override;
    int Run(const UiRequest& request) override;
    void ProcessPendingEvents() override;

private:
    std::unique_ptr<QObject> m_context;
};

// Shows message boxes as QMessageBox with the style's buttons and icon, answering the platform's codes.
class CQtMessageBoxPresenter : public IMessageBoxPresenter {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t style) override;
};
