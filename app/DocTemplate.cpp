/*
 * Opens files and new documents as a document, a frame and a view made by three factories, and
 * owns the documents until they are removed. An open runs in a fixed order: the path is checked,
 * the document is made and filled, it is listed in m_documents, and only then does CreateNewFrame
 * build its window. OpenPartDocument follows the same order but fills the document from another
 * one instead of a file. Windows go into one MDI area shared by the templates, while the
 * template's string supplies the extensions to match and the name for untitled documents.
 */
#include "app/DocTemplate.h"

#include <QFileDialog>
#include <QMdiArea>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "app/ChildFrame.h"
#include "app/Document.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "ui/dialogs/TaskDlg.h"

namespace fs = std::filesystem;

namespace {

// A QPointer turns null when the area is destroyed, so GetMdiArea then answers null instead of a
// dangling pointer.
QPointer<QMdiArea> g_mdiArea;

std::string Lower(std::string text) {
    // Changes only the ASCII letters A to Z, whatever the locale; the bytes of other UTF-8
    // characters pass through untouched.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The canonical form of a path for the "already open" test: symbolic links and "." resolved, case kept.
std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist. On an error the path
    // comes back as given, so the comparison falls back to the plain text.
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : canonical.string();
}

void ShowOpenFailure(uint32_t id, const std::string& path) {
    MessageBoxText(LoadString(id, path), "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

} // namespace

CMultiDocTemplate::CMultiDocTemplate(uint32_t stringId, DocumentFactory document, FrameFactory frame,
                                     ViewFactory view)
    : m_stringId(stringId), m_documentFactory(std::move(document)), m_frameFactory(std::move(frame)),
      m_viewFactory(std::move(view)) {
    const std::string text = LoadString(stringId);
    // Cuts the text at its line feeds: "A\nB" fills the first two entries and leaves the other
    // five empty. Text after a seventh line feed is ignored.
    size_t start = 0;
    for (size_t i = 0; i < m_docStrings.size(); ++i) {
        size_t end = text.find('\n', start);
        m_docStrings[i] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// Defined here because deleting the listed documents needs the complete CDocument, which the
// header only declares.
CMultiDocTemplate::~CMultiDocTemplate() = default;

std::string CMultiDocTemplate::GetDocString(EDocString index) const {
    return m_docStrings[size_t(index)];
}

// Answers the strongest match: 5 with the open document in match, 4 for a listed extension, else
// 3. In the last two cases match is null.
int CMultiDocTemplate::MatchDocType(const std::string& path, CDocument*& match) const {
    match = nullptr;
    const std::string canonical = CanonicalPath(path);
    for (const auto& document : m_documents) {
        // An untitled document has no path to compare, so it is passed over.
        if (!document->GetPathName().empty() && CanonicalPath(document->GetPathName()) == canonical) {
            match = document.get();
            return kYesAlreadyOpen;
        }
    }
    const std::string extension = Lower(GetExtension(GetFileNameOfPath(path)));
    const std::string filter = GetDocString(FilterExt);
    // A file without an extension must not match an empty piece of the filter, such as the one
    // after a trailing ';'.
    if (!filter.empty() && !extension.empty()) {
        size_t start = 0;
        for (;;) {
            size_t end = filter.find(';', start);
            if (Lower(filter.substr(start, end == std::string::npos ? std::string::npos : end - start)) ==
                extension)
                return kYesAttemptNative;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return kMaybeForeign;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const std::string& path, bool visible) {
    if (!HasClasses()) {
        ShowOpenFailure(47312, path);
        return nullptr;
    }
    // An empty path asks for a new document, so there is no file to check.
    if (!path.empty()) {
        // Only a regular file the user can read is opened: a folder, a FIFO or a device would fail or hang.
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) {
            ShowOpenFailure(47313, path);
            return nullptr;
        }
    }
    // Until it is listed below, the document belongs to this pointer, and each early return
    // deletes it.
    std::unique_ptr<CDocument> document = m_documentFactory();
    if (!document)
        return nullptr;
    // Set before the document is filled, so its own code can already reach the template.
    document->SetDocTemplate(this);
    if (path.empty()) {
        if (!document->OnNewDocument())
            return nullptr;
        document->SetTitle(GetNewDocumentTitle());
    } else {
        if (!document->OnOpenDocument(path))
            return nullptr;
        document->SetPathName(path);
        // Comes after reading, so it replaces whatever state OnOpenDocument left in the flag. A
        // converted file starts out modified and SaveModified will ask about it.
        document->SetModifiedFlag(document->DiffersFromFile());
    }
    CDocument* opened = document.get();
    // Listed before its window is made: the failure branch deletes the document through the list,
    // and opened stays valid because only ownership moves.
    m_documents.push_back(std::move(document));
    if (CreateNewFrame(opened, visible) == nullptr) {
        RemoveDocument(opened);
        return nullptr;
    }
    if (path.empty())
        CountNewDocument();
    // A document that opened from elsewhere (a second start, a dropped file) takes the task window's place.
    CloseTaskWindow();
    return opened;
}

std::string CMultiDocTemplate::GetNewDocumentTitle() const {
    // New documents are told apart by a number after the template's name: ZUD1, ZUD2 and so on.
    const std::string name = GetDocString(DocName).empty() ? LoadString(47311) : GetDocString(DocName);
    // The count rises only after a window was made, so a failed attempt uses up no number, and
    // closing a document does not free its number.
    return name + std::to_string(m_untitledCount + 1);
}

std::unique_ptr<CDocument> CMultiDocTemplate::MakeDocument() const {
    if (!HasClasses())
        return nullptr;
    std::unique_ptr<CDocument> document = m_documentFactory();
    // The document keeps a non-const pointer to its template, though making it changes nothing in
    // the template.
    if (document)
        document->SetDocTemplate(const_cast<CMultiDocTemplate*>(this));
    return document;
}

CDocument* CMultiDocTemplate::AdoptDocument(std::unique_ptr<CDocument> document) {
    CDocument* adopted = document.get();
    if (adopted != nullptr)
        m_documents.push_back(std::move(document));
    return adopted;
}

CQuillora4Doc* CQuilloraMultiDocTemplate::OpenPartDocument(CQuillora4Doc& source, CPart* part) {
    auto fail = [] {
        MessageBoxId(kMessageCannotCreate, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return nullptr;
    };
    std::unique_ptr<CDocument> made = MakeDocument();
    // The cast gives null for a null document as well as for one of another class, so one test
    // covers both.
    auto* document = dynamic_cast<CQuillora4Doc*>(made.get());
    if (document == nullptr)
        return fail();
    document->SetTitle(GetNewDocumentTitle());
    document->SetDerivedDocument(true);
    // The copy is made before the window, whose first update draws the score.
    if (!document->InitFromDocument(source, part))
        return fail();
    // Ownership moves to the list here; a failure from now on has to go through RemoveDocument,
    // while earlier ones are cleaned up by made.
    AdoptDocument(std::move(made));
    if (CreateNewFrame(document, true) == nullptr) {
        RemoveDocument(document);
        return fail();
    }
    CountNewDocument();
    return document;
}

CChildFrame* CMultiDocTemplate::CreateNewFrame(CDocument* document, bool visible) {
    // Calling an empty factory would throw, so a template without classes stops here.
    if (!HasClasses() || document == nullptr)
        return nullptr;
    CChildFrame* frame = m_frameFactory();
    CView* view = m_viewFactory();
    // Both factories have run by now, so one may have succeeded alone; deleting the null one does
    // nothing.
    if (frame == nullptr || view == nullptr) {
        delete frame;
        delete view;
        return nullptr;
    }
    // The view needs its document before OnInitialUpdate, which may already draw from it.
    view->SetDocument(document);
    frame->SetPaneViewFactory(m_viewFactory);
    frame->SetView(view);
    bool firstWindow = true;
    if (QMdiArea* area = GetMdiArea()) {
        // Read before the new frame is added, so that the frame cannot count as the window already
        // there. Without an MDI area the frame counts as the first.
        firstWindow = area->activeSubWindow() == nullptr;
        area->addSubWindow(frame);
    }
    view->OnInitialUpdate();
    RenumberFrames(document);
    if (visible) {
        frame->ShowNewFrame(firstWindow);
        if (QMdiArea* area = GetMdiArea())
            area->setActiveSubWindow(frame);
    }
    return frame;
}

// Collects each frame once, in the order of the document's views: views in frames A, A, B make A
// number 1 and B number 2. With a single frame left, its number goes back to 0.
void CMultiDocTemplate::RenumberFrames(CDocument* document) {
    std::vector<CChildFrame*> frames;
    for (CView* view : document->GetViews())
        if (CChildFrame* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i]->SetWindowNumber(frames.size() > 1 ? int(i + 1) : 0);
        frames[i]->OnUpdateFrameTitle(true);
    }
}

void CMultiDocTemplate::RemoveDocument(CDocument* document) {
    auto found = std::find_if(m_documents.begin(), m_documents.end(),
                              [document](const auto& owned) { return owned.get() == document; });
    // Erasing the entry deletes the document, so the caller's pointer is dead afterwards. A
    // document that is not listed is left alone.
    if (found != m_documents.end())
        m_documents.erase(found);
}

void CMultiDocTemplate::SetMdiArea(QMdiArea* area) {
    g_mdiArea = area;
}
QMdiArea* CMultiDocTemplate::GetMdiArea() {
    return g_mdiArea.data();
}

std::string CMultiDocTemplate::AskSaveFileNameWithDialog(CDocument* document) {
    const QString start = QString::fromStdString(document ? document->GetPathName() : std::string());
    // A cancelled dialog gives an empty string, which CDocument::DoSave takes as a cancelled save.
    return QFileDialog::getSaveFileName(nullptr, QString(), start).toStdString();
}
