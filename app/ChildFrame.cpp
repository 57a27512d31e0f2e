#include "app/ChildFrame.h"

#include <QCloseEvent>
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
