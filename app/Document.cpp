/*
 * Gives documents their common behaviour: window captions follow the title, views hear of changes,
 * and saving and closing run through fixed steps. The views are plain pointers, and the frames are
 * looked up through them each time instead of being stored. SaveModified hands a Yes to DoSave,
 * which finds a name, calls the subclass's OnSaveDocument and only then updates path and flag.
 * OnCloseDocument asks nothing, so SaveModified has to come first where changes matter.
 */
#include "app/Document.h"

#include <algorithm>

#include "app/ChildFrame.h"
#include "app/DocTemplate.h"
#include "app/View.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"

CDocument::~CDocument() {
    for (CView* view : m_views)
        view->SetDocument(nullptr);
}

void CDocument::SetPathName(const std::string& path) {
    m_pathName = path;
    SetTitle(GetFileNameOfPath(path));
}

void CDocument::SetTitle(const std::string& title) {
    m_title = title;
    // Every window of the document shows the new title at once.
    std::vector<CChildFrame*> frames;
    for (CView* view : m_views)
        if (CChildFrame* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    for (CChildFrame* frame : frames)
        frame->OnUpdateFrameTitle(true);
}

void CDocument::AddView(CView* view) {
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
        return;
    m_views.push_back(view);
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
    // std::remove moves the kept views forward and answers the new end; an unchanged end means the
    // view was not listed, and no notice goes out.
    const auto end = std::remove(m_views.begin(), m_views.end(), view);
    if (end == m_views.end())
        return;
    m_views.erase(end, m_views.end());
    OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* sender, intptr_t hint, void* data) {
    // Walks a copy, because a view's OnUpdate may add or remove views and so invalidate iterators
    // into m_views.
    const std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (view != sender)
            view->OnUpdate(sender, hint, data);
}

bool CDocument::OnNewDocument() {
    m_pathName.clear();
    m_modified = false;
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    SetPathName(path);
    m_modified = false;
    return true;
}

// The base class has no format to write, so DoSave fails until a subclass overrides this.
bool CDocument::OnSaveDocument(const std::string& /*path*/) {
    return false;
}

void CDocument::OnCloseDocument() {
    // Closing the last window removes the last view, and the template then deletes this document: nothing
    // here touches the document after the windows are asked to close.
    std::vector<CChildFrame*> frames;
    for (CView* view : m_views)
        if (CChildFrame* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    // Without a frame no closing window can trigger the removal, so the document asks the template
    // itself. That call deletes this object, hence the immediate return.
    if (frames.empty()) {
        if (CDocTemplate* docTemplate = m_template)
            docTemplate->RemoveDocument(this);
        return;
    }
    for (CChildFrame* frame : frames)
        frame->CloseWithoutAsking();
}

std::string CDocument::AskSaveFileName() {
    std::string path = m_pathName;
    RunOnUiThread([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::SaveFileChooser;
            question.path = path;
            SUiAnswer answer = answerer->Answer(question);
            // Only button 1 accepts the answered path; any other button gives the empty path that
            // stops DoSave.
            path = answer.button == 1 ? answer.path : std::string();
        } else {
            path = CDocTemplate::AskSaveFileNameWithDialog(this);
        }
        return 0;
    });
    return path;
}

bool CDocument::DoSave(const std::string& path) {
    std::string target = path;
    if (target.empty())
        target = AskSaveFileName();
    if (target.empty())
        return false;
    if (!OnSaveDocument(target))
        return false;
    // Reached only after a successful write, so a failed Save As keeps the old path, title and
    // modified flag.
    SetPathName(target);
    m_modified = false;
    return true;
}

bool CDocument::SaveModified() {
    if (!m_modified)
        return true;
    const std::string text =
        LoadString(47310, m_title.empty() ? LoadString(47311) : m_title); // "Save changes to %1?"
    switch (MessageBoxText(text, "", MessageBoxStyle::YesNoCancel | MessageBoxStyle::IconExclamation)) {
    case MessageBoxResult::Yes:
        // An empty path makes DoSave ask for a name, which keeps a document read from another
        // format from overwriting its source.
        return DoSave(CanSaveToOwnPath() ? m_pathName : std::string());
    case MessageBoxResult::No:
        return true;
    default:
        return false;
    }
}
