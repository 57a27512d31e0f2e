#pragma once

#include <QSplitter>
#include <functional>

#include "app/ChildFrame.h"

class IPropertiesOwner;

// What a view in the score window learns from the splitter: how many panes there are and which one it is.
// The view of index 0 of 2 shows the page image; index 1 of 2, or the only view, shows the score.
class IPaneView {
public:
    virtual ~IPaneView() = default;
    virtual void SetPaneRole(int paneCount, int paneIndex) = 0;
};

// The score window's client area: one or two views of the same document, stacked (orientation 0,
// "Horizontal": the image on top) or side by side (orientation 1, "Vertical": the score left, the image
// right). A new pane is always the image pane; removing a pane always removes the image.
class CZudSplitter : public QSplitter {
    Q_OBJECT
public:
    using PaneFactory = std::function<CView*()>;
    explicit CZudSplitter(QWidget* parent = nullptr);

    void SetPaneFactory(PaneFactory factory) { m_factory = std::move(factory); }
    int GetOrientation() const { return m_orientation; }
    int GetPaneCount() const { return count(); }
    CView* GetPaneView(int index) const;
    CView* GetScoreView() const;
    CView* GetImageView() const;

    void SetFirstView(CView* view);
    // Splits along the orientation at the position: the new image pane takes the rows above y = position
    // (horizontal), or the score keeps the columns left of x = position (vertical).
    virtual void Split(int position);
    // Splits later, when the event loop gets to it, and only while there are fewer than two panes.
    void PostSplit(int position);
    // Removes the image pane (there are two panes).
    void RemoveImagePane();
    void SetOrientation(int orientation);
    // The first pane's share of the client area along the orientation (1 with one pane).
    double GetFirstPaneShare() const;
    // The panes share the space equally.
    void Rebalance();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void TellPaneRoles();
    PaneFactory m_factory;
    int m_orientation = 0;
};

// The score document's window: a child frame around a CZudSplitter, with the View menu commands that choose
// its panes and orientation.
class CZudFrame : public CChildFrame {
    Q_OBJECT
public:
    // The score window's menus: Edit, Tools and Notation.
    static constexpr uint32_t kMenuId = 129;
    explicit CZudFrame(IPropertiesOwner* settings = nullptr, QWidget* parent = nullptr);

    CZudSplitter* GetSplitter() const { return m_splitter; }
    void SetView(CView* view) override;
    // The image pane is a view of the same class as the score pane.
    void SetPaneViewFactory(std::function<CView*()> factory) override {
        m_splitter->SetPaneFactory(std::move(factory));
    }
    CView* GetActiveView() const override;
    std::vector<CView*> GetViews() const override;
    // The first document window opens maximised; a later one takes three quarters of the window area.
    void ShowNewFrame(bool firstWindow) override;
    uint32_t GetMenuId() const override { return kMenuId; }
    // ZudMenu.cpp
    std::vector<QMenu*> CreateMenus(CMainFrame& frame) const override;

    void OnViewTiffAndZud();
    void OnViewTiffOnly();
    void OnViewZudOnly();
    void OnCloseOverlay();

private:
    CZudSplitter* m_splitter;
    IPropertiesOwner* m_settings;
};
