#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/CmdTarget.h"

class CMultiDocTemplate;
using CDocTemplate = CMultiDocTemplate;
class CView;

// A document of the document/view framework: its path, title, modified flag and views. Subclasses fill the
// steps OnNewDocument, OnOpenDocument and OnSaveDocument; closing a modified document asks whether to save.
class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const std::string& GetPathName() const { return m_pathName; }
    // Sets the path and the title (the path's file name).
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title);
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_template; }
    void SetDocTemplate(CDocTemplate* docTemplate) { m_template = docTemplate; }

    const std::vector<CView*>& GetViews() const { return m_views; }
    void AddView(CView* view);
    void RemoveView(CView* view);
    // Tells every view but the sender about a change.
    void UpdateAllViews(CView* sender, intptr_t hint = 0, void* data = nullptr);

    // A new, empty document; false fails the creation.
    virtual bool OnNewDocument();
    // Reads the file; false (after the document showed its own message) fails the open.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the file; false leaves the document, its path and its modified flag as they were.
    virtual bool OnSaveDocument(const std::string& path);
    // The document is going away: its frames close, then the template forgets it and it is deleted.
    virtual void OnCloseDocument();
    // Called after a view was added to or removed from the document.
    virtual void OnChangedViewList() {}

    // Saves under the path, or asks for a name first when path is empty; true when saved.
    bool DoSave(const std::string& path);
    // When modified, asks Yes/No/Cancel whether to save: Yes saves (asking for a name when there is no path,
    // or when the document cannot be saved to its own path), No drops the changes. False (the close stops)
    // for Cancel or a failed save.
    virtual bool SaveModified();
    // False when the document's path names a file it must not be saved over (one read from another format).
    virtual bool CanSaveToOwnPath() const { return true; }
    // Whether the document as read differs from its file (a file converted from an older format on reading):
    // the template then leaves the opened document modified.
    virtual bool DiffersFromFile() const { return false; }
    // Asks for the path to save to; empty when the user cancelled. The scripted answerer answers in tests.
    virtual std::string AskSaveFileName();

private:
    std::string m_pathName;
    std::string m_title;
    bool m_modified = false;
    CDocTemplate* m_template = nullptr;
    std::vector<CView*> m_views;
};
