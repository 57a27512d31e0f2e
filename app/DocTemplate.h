#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChildFrame;
class CDocument;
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

private:
    uint32_t m_stringId;
    uint32_t m_kindBit = 0;
    std::array<std::string, 7> m_docStrings;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    ViewFactory m_viewFactory;
    std::vector<std::unique_ptr<CDocument>> m_documents;
};

// The template that lists several extensions; the same matching as its base.
class CMultiExtDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
};

using CDocTemplate = CMultiDocTemplate;
