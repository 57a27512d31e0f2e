#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/instruments/TextStylesDlgModel.h"

class CTextCtrl;
class QListWidget;
class QPushButton;

// The text-style dialog (template 208, "Text Styles") over CTextStylesDlgModel: the style list (1120), the
// preview (1076), New Style (1024), Font (1025), Delete (1026), Add to Library (2012) and Import from
// Library (2016). It edits a copy of the caller's styles; OK writes them back into the caller's collection
// and gives the chosen style as an index of it, Cancel leaves the collection alone.
//
// A scripted answerer is asked with the caption "Text Styles", the current style's name as its text and the
// list's names as its rows. Actions: "Style=<name>" selects the item of that name; "Font", "New Style",
// "Delete", "Add to Library" and "Import from Library" click those buttons (a disabled button does nothing),
// and the dialogs and messages they open ask their own questions. Button 1 is OK.
class CTextStylesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 208;
    static constexpr int32_t kListId = 1120, kPreviewId = 1076, kNewId = 1024, kFontId = 1025,
                             kDeleteId = 1026, kAddToLibraryId = 2012, kImportId = 2016;
    static constexpr const char* kCaption = "Text Styles";
    // String-table ids of the library messages.
    static constexpr uint32_t kStyleExistsCaption = 63061, kOverwriteQuestion = 63062,
                              kAddedToLibrary = 63063, kNameNotStorable = 63180, kLibraryNotSaved = 63181;

    CTextStylesDlg(CETextStyleMgr& styles, const std::string& sampleText, QWidget* parent = nullptr);
    ~CTextStylesDlg() override;

    // Before DoModal: the style selected first (an index of the caller's collection) and the fixed-style
    // flag.
    void SetCurrentStyle(int index);
    void SetFixedStyle(bool fixed);
    bool DoModal();
    // After OK: the chosen style's index in the caller's collection.
    int GetCurrentStyle() const { return m_chosen; }
    const std::vector<int>& GetDeleted() const { return m_model.GetDeleted(); }

    CTextStylesDlgModel& GetModel() { return m_model; }
    QListWidget* GetList() const { return m_list; }
    CTextCtrl* GetPreview() const { return m_preview; }
    QPushButton* GetButton(int32_t id) const;

    // The buttons' commands.
    void OnFont();
    void OnNewStyle();
    void OnDelete();
    void OnAddToLibrary();
    void OnImport();

private:
    // The list, its selection, the buttons' enabling and the preview as the model has them.
    void ShowModel();

    CETextStyleMgr& m_caller;
    CTextStylesDlgModel m_model;
    int m_chosen = -1;
    QListWidget* m_list = nullptr;
    CTextCtrl* m_preview = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_font = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_addToLibrary = nullptr;
    QPushButton* m_import = nullptr;
    bool m_filling = false;
};
