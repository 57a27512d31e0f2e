#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/UiRequests.h"

class QObject;
class QWidget;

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

// Asks for a file to save under, proposing a name, with one filter: the scripted answerer when one is set,
// else the desktop's save dialog, which asks before a file is overwritten. A name without an extension gets
// the given one. Empty when cancelled.
std::string AskSaveFilePath(const std::string& proposed, const std::string& filter,
                            const std::string& extension);

// Asks for one existing file, starting in a folder (or at a file), with filters "Label (*.ext)": the
// scripted answerer when one is set, else the desktop's open dialog over the parent. Empty when cancelled.
std::string AskOpenFilePath(QWidget* parent, const std::string& start,
                            const std::vector<std::string>& filters);
