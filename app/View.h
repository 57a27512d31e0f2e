#pragma once

#include <QWidget>
#include <cstdint>

#include "app/CmdTarget.h"

class CDocument;
class CChildFrame;

// A view of a document in a child frame. It receives the document's updates and is the first stop of the
// command route.
class CView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_document; }
    // Attaches the view to the document (and detaches it from the one before).
    void SetDocument(CDocument* document);
    CChildFrame* GetParentFrame() const;

    // A view of the document changed something: hint and data say what. The sender is the view that did it.
    virtual void OnUpdate(CView* sender, intptr_t hint, void* data);
    // Once, after the frame and view exist and the document is loaded.
    virtual void OnInitialUpdate();

private:
    CDocument* m_document = nullptr;
};
