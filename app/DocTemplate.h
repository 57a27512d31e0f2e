#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChildFrame;
class CDocument;
class CPart;
class CQuillora4Doc;
class CView;
class QMdiArea;

// A multiple-document template: the document string (seven substrings separated by line feeds: window
// title, document name, new-file name, filter name, filter extensions, file type id, file type name), the
// classes it makes (document, frame, view) and its open documents. Extensions in the filter substring may be
// several, separated by ';', and compare without regard to case; an open document is found by its canonical
// path, compared exactly.
//
// A template whose classes are not available yet answers "not available yet" and fails every open without
// making anything.
class CMultiDocTemplate {
public:
    enum EDocString {
        WindowTitle,
        DocName,
        FileNewName,
        FilterName,
        FilterExt,
        RegFileTypeId,
        RegFileTypeName
    };
    // Confidences of MatchDocType.
    static constexpr int kMaybeForeign = 3, kYesAttemptNative = 4, kYesAlreadyOpen = 5;

    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<CChildFrame*()>;
    using ViewFactory = std::function<CView*()>;

    CMultiDocTemplate(uint32_t stringId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    virtual ~CMultiDocTemplate();

    uint32_t GetStringId() const { return m_stringId; }
    // The kind of document the template makes, as the application's kind masks count it: 1 scores, 2 MIDI
    // files, 4 page images (0 until the application registers the template).
    uint32_t GetKindBit() const { return m_kindBit; }
    void SetKindBit(uint32_t bit) { m_kindBit = bit; }
    std::string GetDocString(EDocString index) const;
    bool HasClasses() const { return m_documentFactory && m_frameFactory && m_viewFactory; }

    virtual int MatchDocType(const std::string& path, CDocument*& match) const;

    // Opens the file (an empty path: a new document) in a new document with one window; null after the
    // document's or the template's own message when it fails. The path must name a readable regular file.
    CDocument* OpenDocumentFile(const std::string& path, bool visible = true);
    // A further window on an open document.
    CChildFrame* CreateNewFrame(CDocument* document, bool visible = true);

    const std::vector<std::unique_ptr<CDocument>>& GetDocuments() const { return m_documents; }
    // Forgets and deletes the document (its windows are gone).
    void RemoveDocument(CDocument* document);
    // Gives a document's windows the numbers 1, 2, ... when it has several, 0 when one, and updates captions.
    void RenumberFrames(CDocument* document);

    // The MDI area that document windows go into (the main frame's).
    static void SetMdiArea(QMdiArea* area);
    static QMdiArea* GetMdiArea();
    // The Save As file dialog for a document, on the user-interface thread.
    static std::string AskSaveFileNameWithDialog(CDocument* document);

protected:
    // A new document of the template's class, not yet listed (null without classes).
    std::unique_ptr<CDocument> MakeDocument() const;
    // Lists a document made by MakeDocument as one of the template's; answers it.
    CDocument* AdoptDocument(std::unique_ptr<CDocument> document);
    // The title of a new, unnamed document, and the step to the next one once a new document is open.
    std::string GetNewDocumentTitle() const;
    void CountNewDocument() { ++m_untitledCount; }

private:
    uint32_t m_stringId;
    uint32_t m_kindBit = 0;
    std::array<std::string, 7> m_docStrings;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    ViewFactory m_viewFactory;
    std::vector<std::unique_ptr<CDocument>> m_documents;
    // How many new documents this template has made: the number in the next new document's title.
    int m_untitledCount = 0;
};

// The template that lists several extensions; the same matching as its base.
class CMultiExtDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
};

// The score template: it can also open a part of an open score as a new document of its own.
class CQuilloraMultiDocTemplate : public CMultiExtDocTemplate {
public:
    static constexpr uint32_t kMessageCannotCreate = 61700;

    using CMultiExtDocTemplate::CMultiExtDocTemplate;

    // A new, unnamed score document made from the part of the source document (all parts when part is
    // null) with the source's settings, marked as derived from it, in a window of its own. Null after
    // message 61700 when the document or its window could not be made; nothing is left behind then.
    CQuillora4Doc* OpenPartDocument(CQuillora4Doc& source, CPart* part);
};

using CDocTemplate = CMultiDocTemplate;
