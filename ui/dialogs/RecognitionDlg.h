#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class CPreviewWnd;
class CRecogItem;
class CRecogList;
class IPropertiesOwner;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

// The "Part Name" dialog: one edit of at most 64 characters, proposed by the caller and read back after OK.
class CPartNameDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPartNameDlg(QWidget* parent = nullptr);
    void SetName(const std::string& name);
    std::string GetName() const;

private:
    class QLineEdit* m_edit = nullptr;
};

// The "Begin Recognition" dialog: the batch of page images (one entry per page, sorted by text as files are
// added; moved, removed and grouped into named score parts by the user), a preview and the recognition
// options. OK hands the batch to the caller's job list: a part header followed by its pages. The options are
// stored in the program settings on OK and on Cancel.
class CRecognitionDlg : public QDialog {
    Q_OBJECT
public:
    CRecognitionDlg(QWidget* parent, CRecogList* output, IPropertiesOwner* settings);
    ~CRecognitionDlg() override;

    // Adds every page of an image file (a PDF is converted to a TIFF beside it first); the number of pages
    // added, 0 on failure.
    int AddFile(const std::string& path);

    // The file a caller wants recognised next (the image view's Recognize command, a scan); added when the
    // dialog opens, and cleared after the run.
    static void SetPreloadedImagePath(const std::string& path);
    static const std::string& GetPreloadedImagePath();

    // The batch and its commands, as the buttons run them.
    int GetEntryCount() const { return int(m_entries.size()); }
    std::string GetEntryText(int i) const;
    bool IsGroupEntry(int i) const;
    void SelectEntries(const std::vector<int>& rows);
    std::vector<int> GetSelectedRows() const;
    void RemoveSelected();
    void MoveSelectedUp();
    void MoveSelectedDown();
    // Groups the selected page entries under a part of that name; false when a group entry is selected or
    // nothing is.
    bool GroupSelected(const std::string& name);
    // Merges the batch into one multi-page TIFF (saveCode of the image library) that replaces path only
    // after a complete write; the list then holds that file's pages. False when nothing could be written.
    bool SaveBatchAs(const std::string& path, int saveCode);

    QPushButton* GetBeginButton() const { return m_begin; }
    QComboBox* GetFretboardCombo() const { return m_fretboard; }
    QTabWidget* GetTabs() const { return m_tabs; }
    CPreviewWnd* GetPreview() const { return m_preview; }
    QCheckBox* GetCheck(int setting) const;

    void accept() override;
    void reject() override;

private:
    struct SEntry {
        std::string text;
        std::unique_ptr<CRecogItem> item;
    };
    void Build();
    void LoadOptions();
    void StoreOptions();
    void UpdateEnabling();
    void Refill(const std::vector<int>& selection);
    void InsertSorted(SEntry entry);
    void OnAddFiles();
    void OnGroup();
    void OnSaveAs();
    void OnSelectionChanged();
    // Shows the page of entry row in the preview; a group entry or no row (-1) clears it.
    void PreviewEntry(int row);
    bool AskAboutConvertedPdf();

    CRecogList* m_output = nullptr;
    IPropertiesOwner* m_settings = nullptr;
    std::vector<SEntry> m_entries;
    QListWidget* m_list = nullptr;
    QTabWidget* m_tabs = nullptr;
    CPreviewWnd* m_preview = nullptr;
    QWidget* m_options = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_group = nullptr;
    QPushButton* m_begin = nullptr;
    QComboBox* m_joinVoices = nullptr;
    QComboBox* m_partLinking = nullptr;
    QComboBox* m_fretboard = nullptr;
    QLabel* m_fretboardLabel = nullptr;
    std::vector<std::pair<int, QCheckBox*>> m_checks;
    QCheckBox* m_tablature = nullptr;
    bool m_filling = false;
};
