/*
 * Ties a widget to one document at a time, keeping that document's view list in step with the
 * pointer through SetDocument and the destructor; the default answer to an update is a repaint.
 */
#include "app/View.h"

#include "app/ChildFrame.h"
#include "app/Document.h"

CView::CView(QWidget* parent) : QWidget(parent) {}

CView::~CView() {
    if (m_document != nullptr)
        m_document->RemoveView(this);
}

void CView::SetDocument(CDocument* document) {
    if (m_document != nullptr && m_document != document)
        m_document->RemoveView(this);
    m_document = document;
    if (document != nullptr)
        document->AddView(this);
}

// Climbs the parents, so other widgets may sit between view and frame.
CChildFrame* CView::GetParentFrame() const {
    for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget())
        if (auto* frame = qobject_cast<CChildFrame*>(widget))
            return frame;
    return nullptr;
}

void CView::OnUpdate(CView* sender, intptr_t hint, void* data) {
    (void)sender;
    (void)hint;
    (void)data;
    update();
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}
