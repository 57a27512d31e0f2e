#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The one way from any thread to the user-interface thread. A worker posts a request and waits on its own
// completion; a request made on the user-interface thread runs at once; concurrent requests each get their
// own answer. Widgets are only ever made inside a request, so on the user-interface thread.
//
// The Qt backend (platform/qt/QtUiRequests.h) is installed by the application. Without one, requests run on
// the calling thread (tools and tests that have no user interface).

using UiRequest = std::function<int()>;

// The answer of a request whose handler threw.
constexpr int kUiRequestFailed = -1;

class IUiRequestDispatcher {
public:
    virtual ~IUiRequestDispatcher() = default;
    virtual bool IsUiThread() const = 0;
    // Runs the request on the user-interface thread and returns its answer; waits when called elsewhere.
    virtual int Run(const UiRequest& request) = 0;
    // Lets events already waiting run, without user input; only on the user-interface thread.
    virtual void ProcessPendingEvents() = 0;
};

void SetUiRequestDispatcher(IUiRequestDispatcher* dispatcher);
IUiRequestDispatcher* GetUiRequestDispatcher();
// True on the user-interface thread, and everywhere when no dispatcher is installed.
bool IsUiThread();
// Runs the request on the user-interface thread. An exception out of the handler is caught there and gives
// kUiRequestFailed; the program goes on.
int RunOnUiThread(const UiRequest& request);
// Runs a dialog: the function builds and runs it on the user-interface thread and returns its result.
inline int RunDialogRequest(const UiRequest& buildAndRun) {
    return RunOnUiThread(buildAndRun);
}

// What the user is asked, as the scripted answerer of tests sees it.
struct SUiQuestion {
    enum EKind {
        MessageBox,
        CheckedMessageBox,
        FolderChooser,
        SaveFileChooser,
        OpenFileChooser,
        PageSetup,
        PropertiesDialog,
        Dialog // one of the program's own small dialogs, named by its caption
    };
    EKind kind = MessageBox;
    std::string text;
    std::string caption;
    uint32_t style = 0;
    // Preferences dialog: the caption is the dialog's title, the text the page shown first, the buttons
    // "Restore default", "OK", "Apply" and "Cancel"; answer 1 applies and closes, anything else cancels.
    std::string checkText;            // checked box and dialog: the check box's text
    int checkState = 0;               // checked box and dialog
    std::vector<std::string> buttons; // the labels shown, left to right
    std::string path;                 // folder chooser and open-file chooser: the starting folder; save-file
                                      // chooser: the proposed name
    std::vector<std::string> filters; // file choosers: the filters, "Label (*.ext)"; dialog: list rows
    int filter = 0;                   // open-file chooser: the filter shown first, counted from 0
};

struct SUiAnswer {
    int button = 1;     // the platform's result code (1 OK ... 7 No); folder chooser: 1 chosen, 2 cancelled
    int checkState = 0; // checked box
    std::string path;   // folder chooser
    int filter = 0;     // file choosers: the chosen filter, counted from 0
    std::vector<std::string> paths{}; // open-file chooser: the chosen files, in order
    std::string text{};               // dialog: the text chosen in its list (a combo box's text)
};

// Answers questions in place of the user: installed by tests (and by runs that must not block), asked on the
// user-interface thread before any window is made.
class IUiAnswerer {
public:
    virtual ~IUiAnswerer() = default;
    virtual SUiAnswer Answer(const SUiQuestion& question) = 0;
};

void SetUiAnswerer(IUiAnswerer* answerer);
IUiAnswerer* GetUiAnswerer();
