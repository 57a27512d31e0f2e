#include "app/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/DocTemplate.h"
#include "app/Document.h"
#include "app/View.h"

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::SetView(CView* view) {
    m_view = view;
    setWidget(view);
}

std::vector<CView*> CChildFrame::GetViews() const {
    return m_view != nullptr ? std::vector<CView*>{m_view} : std::vector<CView*>{};
}

std::vector<QMenu*> CChildFrame::CreateMenus(CMainFrame&) const {
    return {};
}

CDocument* CChildFrame::GetActiveDocument() const {
    CView* view = GetActiveView();
    return view != nullptr ? view->GetDocument() : nullptr;
}

void CChildFrame::OnUpdateFrameTitle(bool addToTitle) {
    std::string caption;
    if (addToTitle) {
        CDocument* document = GetActiveDocument();
        caption = document != nullptr ? document->GetTitle() : windowTitle().toStdString();
        if (caption.size() > 515)
            caption.resize(515);
        if (m_windowNumber > 0) {
            char number[16];
            std::snprintf(number, sizeof number, ":%d", m_windowNumber);
            if (caption.size() + std::char_traits<char>::length(number) < 516)
                caption += number;
        }
    } else {
        caption = windowTitle().toStdString();
    }
    caption += m_suffix;
    setWindowTitle(QString::fromStdString(caption));
}

void CChildFrame::ShowNewFrame(bool) {
    show();
    PlaceInsideClientArea();
}

void CChildFrame::PlaceInsideClientArea() {
    QMdiArea* area = mdiArea();
    if (area == nullptr || isMaximized())
        return;
    if (!area->isVisible()) {
        // The main window is not on screen yet (a file named on the command line opens during start-up), so
        // the client area has no size: place the window once the main window is laid out.
        QTimer::singleShot(0, this, [this] {
            if (QMdiArea* shown = mdiArea(); shown != nullptr && shown->isVisible())
                PlaceInsideClientArea();
        });
        return;
    }
    // A new window is at least three quarters of the client area, so its view is usable, and lies wholly
    // inside it, so no part opens out of sight.
    const QSize room = area->viewport()->size();
    const QSize least(room.width() * 3 / 4, room.height() * 3 / 4);
    const QSize wanted = size().expandedTo(least).boundedTo(room);
    resize(wanted);
    const int x = std::clamp(pos().x(), 0, std::max(0, room.width() - wanted.width()));
    const int y = std::clamp(pos().y(), 0, std::max(0, room.height() - wanted.height()));
    move(x, y);
}

void CChildFrame::CloseWithoutAsking() {
    m_forceClose = true;
    close();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    CDocument* document = GetActiveDocument();
    // The last window of a document asks to save it; Cancel or a failed save keeps the window open.
    if (!m_forceClose && document != nullptr && document->GetViews().size() <= GetViews().size() &&
        !document->SaveModified()) {
        event->ignore();
        return;
    }
    m_closed = true;
    for (CView* view : GetViews())
        view->SetDocument(nullptr);
    event->accept();
    emit FrameDestroyed(this);
    if (document != nullptr) {
        if (document->GetViews().empty()) {
            if (CDocTemplate* docTemplate = document->GetDocTemplate())
                docTemplate->RemoveDocument(document); // deletes it
        } else if (CDocTemplate* docTemplate = document->GetDocTemplate()) {
            docTemplate->RenumberFrames(document);
        }
    }
}
