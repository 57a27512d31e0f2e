/*
 * Shows a score view and, on demand, an image view beside or above it in a child frame. The
 * frame's commands work through the splitter: those that choose the views first remove the image
 * pane and, unless the score is to stand alone, have Split make a new one through m_factory. Pane
 * order depends on m_orientation, 0 putting the image first (on top) and 1 putting it second (on
 * the right), so the getters, the pane roles and the check marks read it. With no factory set, the
 * score stays alone.
 */
#include "app/ZudFrame.h"

#include <QMdiArea>
#include <QResizeEvent>

#include "app/CommandIds.h"
#include "app/Document.h"
#include "app/View.h"
#include "platform/MessageBox.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"

namespace {
constexpr int kMinimumPane = 10;
}

CZudSplitter::CZudSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setObjectName("zudSplitter");
    setChildrenCollapsible(false);
}

CView* CZudSplitter::GetPaneView(int index) const {
    return qobject_cast<CView*>(widget(index));
}

// Horizontally the image is row 0 (the top); vertically it is the right column.
CView* CZudSplitter::GetImageView() const {
    if (count() < 2)
        return nullptr;
    return GetPaneView(m_orientation == 0 ? 0 : 1);
}

CView* CZudSplitter::GetScoreView() const {
    if (count() < 2)
        return GetPaneView(0);
    return GetPaneView(m_orientation == 0 ? 1 : 0);
}

// The view must not be null. Deleting a pane takes it out of the splitter, which ends the loop.
void CZudSplitter::SetFirstView(CView* view) {
    while (count() > 0)
        delete widget(0);
    view->setMinimumSize(kMinimumPane, kMinimumPane);
    addWidget(view);
    TellPaneRoles();
}

// Of two panes the image gets role 0 in both orientations: vertically its index 1 gives 2 - 1 - 1
// = 0, and the score at index 0 gives 1.
void CZudSplitter::TellPaneRoles() {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        auto* pane = dynamic_cast<IPaneView*>(widget(i));
        if (pane == nullptr)
            continue;
        // Horizontally the index is the row; vertically n - 1 - column.
        pane->SetPaneRole(n, m_orientation == 0 ? i : n - 1 - i);
    }
}

// The position is the size of the first pane: the image's height horizontally, the score's width
// vertically. The document and the role are set before OnInitialUpdate, so the new view can use
// both there.
void CZudSplitter::Split(int position) {
    if (count() >= 2 || !m_factory)
        return;
    CView* view = m_factory();
    if (view == nullptr)
        return;
    if (CView* first = GetPaneView(0))
        view->SetDocument(first->GetDocument());
    view->setMinimumSize(kMinimumPane, kMinimumPane);
    const int total = m_orientation == 0 ? height() : width();
    const int cut = std::clamp(position, 0, std::max(total, 0));
    if (m_orientation == 0) {
        insertWidget(0, view); // the new row takes the top
        setSizes({cut, std::max(total - cut, 0)});
    } else {
        addWidget(view); // the new column is right of the score
        setSizes({cut, std::max(total - cut, 0)});
    }
    TellPaneRoles();
    view->OnInitialUpdate();
    view->show();
}

void CZudSplitter::PostSplit(int position) {
    QMetaObject::invokeMethod(
        this,
        [this, position] {
            if (count() < 2)
                Split(position);
        },
        Qt::QueuedConnection);
}

void CZudSplitter::RemoveImagePane() {
    if (CView* image = GetImageView()) {
        image->hide();
        image->SetDocument(nullptr);
        // deleteLater acts only later, so unparenting is what brings the count down to one now; a
        // Split right after this depends on it.
        image->setParent(nullptr);
        image->deleteLater();
    }
    TellPaneRoles();
}

void CZudSplitter::SetOrientation(int orientation) {
    orientation = orientation == 0 ? 0 : 1;
    if (orientation == m_orientation)
        return;
    // Both must be fetched before m_orientation changes, because the getters use it to tell the
    // panes apart.
    CView* image = GetImageView();
    CView* score = GetScoreView();
    m_orientation = orientation;
    setOrientation(orientation == 0 ? Qt::Vertical : Qt::Horizontal);
    if (image != nullptr && score != nullptr) {
        // The image keeps its pane: top row horizontally, right column vertically.
        insertWidget(0, orientation == 0 ? image : score);
        insertWidget(1, orientation == 0 ? score : image);
        Rebalance();
    }
    TellPaneRoles();
}

// Sizes of 300 and 100 give 0.75. A lone pane counts as 1.0, and two panes with no size yet as
// 0.5.
double CZudSplitter::GetFirstPaneShare() const {
    if (count() < 2)
        return 1.0;
    const QList<int> sizes = this->sizes();
    const int total = sizes[0] + sizes[1];
    return total > 0 ? double(sizes[0]) / total : 0.5;
}

void CZudSplitter::Rebalance() {
    if (count() < 2)
        return;
    const int total = std::max((m_orientation == 0 ? height() : width()) - handleWidth(), 0);
    // A total of 400 splits into 200 and 200; a total of 30 gives 20 and 10, as the first pane is
    // asked for at least 20.
    const int half = std::max(total / 2, 20);
    setSizes({half, std::max(total - half, 0)});
}

void CZudSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // A resize puts the panes back to equal halves, whatever the split was.
    Rebalance();
}

CZudFrame::CZudFrame(IPropertiesOwner* settings, QWidget* parent)
    : CChildFrame(parent), m_splitter(new CZudSplitter), m_settings(settings) {
    setObjectName("zudFrame");
    setWidget(m_splitter);
    AddCommand(
        Command::ViewTiffAndZud, [this] { OnViewTiffAndZud(); },
        [this](CCmdUI& ui) {
            const double share = m_splitter->GetFirstPaneShare();
            ui.SetCheck(m_splitter->GetPaneCount() == 2 && share > 0.2 && share < 0.8);
        });
    AddCommand(
        Command::ViewTiffOnly, [this] { OnViewTiffOnly(); },
        [this](CCmdUI& ui) {
            const double share = m_splitter->GetFirstPaneShare();
            // The share is the first pane's: the image horizontally, the score vertically, so the
            // test turns round. Vertically, 20 of 800 is 0.025 and counts as image only.
            const bool horizontal = m_splitter->GetOrientation() == 0;
            ui.SetCheck(m_splitter->GetPaneCount() == 2 && (horizontal ? share > 0.8 : share < 0.2));
        });
    AddCommand(
        Command::ViewZudOnly, [this] { OnViewZudOnly(); },
        [this](CCmdUI& ui) {
            const double share = m_splitter->GetFirstPaneShare();
            const bool horizontal = m_splitter->GetOrientation() == 0;
            ui.SetCheck(m_splitter->GetPaneCount() == 1 || (horizontal ? share < 0.2 : share > 0.8));
        });
    AddCommand(
        Command::SplitHorizontal, [this] { m_splitter->SetOrientation(0); },
        [this](CCmdUI& ui) { ui.SetCheck(m_splitter->GetOrientation() == 0); });
    AddCommand(
        Command::SplitVertical, [this] { m_splitter->SetOrientation(1); },
        [this](CCmdUI& ui) { ui.SetCheck(m_splitter->GetOrientation() == 1); });
    AddCommand(Command::CloseOverlay, [this] { OnCloseOverlay(); });
}

void CZudFrame::SetView(CView* view) {
    m_splitter->SetFirstView(view);
}

void CZudFrame::ShowNewFrame(bool firstWindow) {
    if (firstWindow) {
        showMaximized();
        return;
    }
    // Without a size of its own the frame would shrink to its panes' minimum.
    show();
    PlaceInsideClientArea();
}

CView* CZudFrame::GetActiveView() const {
    for (int i = 0; i < m_splitter->GetPaneCount(); ++i)
        if (CView* view = m_splitter->GetPaneView(i); view && view->hasFocus())
            return view;
    return m_splitter->GetScoreView();
}

std::vector<CView*> CZudFrame::GetViews() const {
    std::vector<CView*> views;
    for (int i = 0; i < m_splitter->GetPaneCount(); ++i)
        if (CView* view = m_splitter->GetPaneView(i))
            views.push_back(view);
    return views;
}

void CZudFrame::OnViewTiffAndZud() {
    // Split does nothing while two panes stand, so the old image goes first and a new one is made.
    m_splitter->RemoveImagePane();
    const bool horizontal = m_splitter->GetOrientation() == 0;
    m_splitter->Split((horizontal ? m_splitter->height() : m_splitter->width()) / 2);
}

void CZudFrame::OnViewTiffOnly() {
    m_splitter->RemoveImagePane();
    const bool horizontal = m_splitter->GetOrientation() == 0;
    // Leaves the score a strip: at a height of 600 the image asks for 560 and the score for 40;
    // vertically the score asks for 20.
    m_splitter->Split(horizontal ? m_splitter->height() - 40 : 20);
}

void CZudFrame::OnViewZudOnly() {
    m_splitter->RemoveImagePane();
}

void CZudFrame::OnCloseOverlay() {
    // While setting 1809 is on, a message comes first, and ticking its box turns the setting off.
    // The orientation becomes horizontal either way.
    if (m_settings != nullptr && m_settings->GetSettingBool(1809)) {
        CCheckedMessageBox box(this);
        box.ShowCustomIds(22507, 22504, 63051, 22505, 22506, 0, 0, 0, -1);
        if (box.GetCheckState() != 0)
            m_settings->SetSettingBool(1809, false);
    }
    m_splitter->SetOrientation(0);
}
