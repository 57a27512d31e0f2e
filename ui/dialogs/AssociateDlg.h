#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/structure/ImgList.h"

class CPreviewWnd;
class IPropertiesOwner;
class QCheckBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

// What "Associate Image Files" shows and does, without a window: the score's pages (records filled by the
// caller) on one side, the pages of loaded image files on the other, and the pairing of one with the other.
class CAssociateDlgModel {
public:
    // The text of a record's image: nothing without an image, the file name for a one-page file, else the
    // file name and the page ("name, p. 2").
    static std::string ImageText(const SPageImageRecord& record);
    // The label of a score page: "page 3", or "part 2, page 3" when the score has two parts or more.
    std::string RowLabel(const SPageImageRecord& record) const;

    // The score's pages, filled by the caller before the dialog runs and read back after OK.
    CImgList& GetRecords() { return m_records; }
    const CImgList& GetRecords() const { return m_records; }
    void SetPartCount(int count) { m_partCount = count; }
    int GetPartCount() const { return m_partCount; }

    // The image pages loaded so far, in load order.
    int GetEntryCount() const { return int(m_entries.size()); }
    const SPageImageRecord* GetEntry(int index) const;
    std::string GetEntryText(int index) const;
    // Adds one entry for each page of an image file of pageCount pages; nothing for a count below 1.
    void AddImagePages(const std::string& path, int32_t pageCount);

    // The chosen score page (row) and image page (entry); -1 for none. Out-of-range choices count as none.
    int selectedRow = -1;
    int selectedEntry = -1;
    bool preview = true;

    // Pairs the chosen entry with the chosen row: the row's record takes the entry's file, page and page
    // count, the entry leaves the list, and the choices move on (the entry now at the same index, the next
    // row). False, changing nothing, unless both are chosen.
    bool Associate();
    // Every row loses its image (empty path, page 0); the page counts stay, so the caller clears the links.
    void Disassociate();
    // The image page the preview shows: the chosen entry's while "Preview" is ticked; null for none.
    const SPageImageRecord* GetPreviewEntry() const;

private:
    CImgList m_records;
    int m_partCount = 0;
    std::vector<std::unique_ptr<SPageImageRecord>> m_entries;
};

// The modal "Associate Image Files" dialog (template 207) over CAssociateDlgModel: the score-page list,
// "&Load Image ->" with the image-page list, "&Associate", "Disassociate image to ZUD", the preview with its
// "&Preview" box (setting 96: read when the dialog opens, written on OK).
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and lists the
// score-page rows; each path of the answer is an action, in order: "Load=<file>" loads an image file as the
// file dialog would, "Row=<n>" and "Image=<n>" choose a row and an entry (from 0), and "&Associate",
// "Disassociate image to ZUD", "&Preview" and "&Load Image ->" click those controls. Button 1 is OK.
class CAssociateDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 207;

    CAssociateDlg(QWidget* parent, IPropertiesOwner* settings);
    ~CAssociateDlg() override;

    CAssociateDlgModel& GetModel() { return m_model; }
    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();

    // Loads image files as the file dialog hands them over: a PDF goes through its TIFF beside it, and
    // every page of each readable file becomes an entry. Files that cannot be read are named in one message
    // with the reason and add nothing. The number of entries added.
    int LoadFiles(const std::vector<std::string>& paths);
    void OnLoadImage();
    void OnAssociate();
    void OnDisassociate();

    QTreeWidget* GetPageList() const { return m_pages; }
    QListWidget* GetImageList() const { return m_images; }
    CPreviewWnd* GetPreview() const { return m_preview; }
    QCheckBox* GetPreviewCheck() const { return m_previewCheck; }
    QPushButton* GetAssociateButton() const { return m_associate; }

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Build();
    // Fills both lists from the model and shows its choices.
    void Fill();
    void ShowChoices();
    void RefreshPreview();
    void Act(const std::string& label, const std::string& value, bool clicked);

    CAssociateDlgModel m_model;
    IPropertiesOwner* m_settings = nullptr;
    QTreeWidget* m_pages = nullptr;
    QListWidget* m_images = nullptr;
    CPreviewWnd* m_preview = nullptr;
    QCheckBox* m_previewCheck = nullptr;
    QPushButton* m_associate = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_disassociate = nullptr;
    bool m_filling = false;
};
