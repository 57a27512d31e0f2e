#pragma once

#include <QMdiSubWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/CmdTarget.h"

class CDocument;
class CMainFrame;
class CView;
class QMenu;

// A document window in the main frame's MDI area. Its caption is the document's title, ":n" when the document
// has several windows, and the caption suffix the document sets. Closing the last window of a modified
// document asks whether to save it first.
class CChildFrame : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The frame's view; frames with several panes answer the active one.
    virtual CView* GetActiveView() const { return m_view; }
    // Puts the view in the frame's client area (frames with panes place it themselves).
    virtual void SetView(CView* view);
    // How further panes of the frame make their views: the template's view class. Frames of one pane ignore
    // it.
    virtual void SetPaneViewFactory(std::function<CView*()> /*factory*/) {}
    // Every view of the frame.
    virtual std::vector<CView*> GetViews() const;
    CDocument* GetActiveDocument() const;
    // True once the frame agreed to close (it is deleted a little later).
    bool IsClosed() const { return m_closed; }

    // The menus of the frame's kind of document, shown in the main window's menu bar while a frame of that
    // kind is active: their id (0: none), and the menus themselves, made once per main window (owned by it).
    virtual uint32_t GetMenuId() const { return 0; }
    virtual std::vector<QMenu*> CreateMenus(CMainFrame& frame) const;

    void SetTitleSuffix(const std::string& suffix) { m_suffix = suffix; }
    const std::string& GetTitleSuffix() const { return m_suffix; }
    void SetWindowNumber(int number) { m_windowNumber = number; }
    int GetWindowNumber() const { return m_windowNumber; }
    // Caption: the document's title (at most 515 characters), ":n" for a window number above 0 while the
    // whole stays under 516 characters, then the suffix.
    virtual void OnUpdateFrameTitle(bool addToTitle);

    // Sizes the frame to at least three quarters of the main window's client area and moves it wholly inside.
    void PlaceInsideClientArea();
    // Shows a frame that was just made. `firstWindow`: no document window was active before it. The frame
    // opens inside the client area at a usable size; frames that want another start override this.
    virtual void ShowNewFrame(bool firstWindow);

    // Closes the frame without asking to save (the document is closing anyway).
    void CloseWithoutAsking();

signals:
    void FrameDestroyed(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CView* m_view = nullptr;
    std::string m_suffix;
    int m_windowNumber = 0;
    bool m_forceClose = false;
    bool m_closed = false;
};
