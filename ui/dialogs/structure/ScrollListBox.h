#pragma once

#include <QListWidget>
#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QPainter;

// The multi-column list of the score-structure dialogs. Columns are set by tab stops (dialog units, kept as
// pixels); the row text is split at tab characters. Every column and every row carries a record {text
// colour, enabled}, so a dialog can grey a column, grey a row that may not be edited, or colour a row.
// Colours are COLORREF values (0x00BBGGRR); the background is a system colour index.
//
// The list reports to its dialog what the dialog needs to keep row-aligned controls in step and to start
// in-place editing. The reports are posted (they arrive after the list has finished handling the event):
// - ScrollPosted after every scroll, key press and selection change, with a scroll code (SB_...) chosen by
//   the event: the dialog reads GetTopIndex;
// - ButtonDownPosted after a button press on the list, with the point in the dialog's coordinates.
// A disabled list takes no clicks: they reach the dialog itself, which is how a click on the list while an
// in-place editor is open lands in the dialog.
class CScrollListBox : public QListWidget {
    Q_OBJECT
public:
    // Style bits (SetListStyle).
    static constexpr uint32_t kItemColour = 0x01; // text colour from the row's record, not the column's
    static constexpr uint32_t kNoDisabledSelection = 0x04; // a disabled row is never drawn selected
    static constexpr uint32_t kShortenTexts = 0x10;        // cell texts that do not fit end in "..."
    static constexpr uint32_t kNoRepaint = 0x10000;        // store the style without repainting
    // Scroll codes of the reports.
    enum EScrollCode : int {
        SbLineUp = 0,
        SbLineDown = 1,
        SbPageUp = 2,
        SbPageDown = 3,
        SbThumbPosition = 4,
        SbThumbTrack = 5,
        SbTop = 6,
        SbBottom = 7,
        SbEndScroll = 8
    };
    // System colour indices the list uses.
    static constexpr int kColourWindow = 5, kColourWindowText = 8, kColourHighlight = 13,
                         kColourHighlightText = 14, kColourButtonFace = 15, kColourGrayText = 17;

    explicit CScrollListBox(QWidget* parent = nullptr);
    ~CScrollListBox() override;

    // ---- Rows (each gets a record: the window-text colour, enabled)
    // The new row's index; insert at -1 (or past the end) appends.
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    // The count left, or -1 when the index is not a row.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return count(); }
    std::string GetText(int index) const;
    int GetCurSel() const;
    // -1 removes the selection.
    void SetCurSel(int index);
    int GetTopIndex() const;
    void SetTopIndex(int index);
    // A row's rectangle in the list's viewport coordinates (empty for no row).
    QRect GetItemRect(int index) const;
    // Replaces one row's text keeping its colour, the selection and the scroll position. The row's enabled
    // state goes back to enabled. The index, or -1 when it is not a row.
    int ReplaceItemText(int index, const std::string& text);

    // ---- Columns
    // Tab stops in dialog units of the dialog the list is in; n stops give n + 1 columns whose records all
    // start as the window-text colour, enabled.
    void SetTabStops(const std::vector<int>& dialogUnits);
    const std::vector<int>& GetTabStops() const { return m_tabStops; }
    int GetColumnCount() const { return int(m_columns.size()); }

    // ---- Records and looks
    void SetListStyle(uint32_t flags);
    uint16_t GetListStyle() const { return m_style; }
    // -1 when the row has no record.
    int SetItemEnabled(int index, bool enabled);
    int GetItemEnabled(int index) const;
    int SetItemColour(int index, uint32_t colour);
    uint32_t GetItemColour(int index) const;
    // -1 when the column index is not below the column count.
    int SetColumnEnabled(int column, bool enabled);
    int GetColumnEnabled(int column) const;
    int SetColumnColour(int column, uint32_t colour);
    // Returns the previous index.
    int SetBackgroundColourIndex(int index);
    int GetBackgroundColourIndex() const { return m_background; }
    // Negative gaps are refused with -1; otherwise the previous gap.
    int SetColumnGap(int pixels);
    int GetColumnGap() const { return m_gap; }

    // ---- Drawing
    // The cell rectangles of a row (viewport coordinates), one per column.
    std::vector<QRect> GetCellRects(int index) const;
    // The texts one row shows in its cells, shortened as the style says.
    std::vector<std::string> GetShownCells(int index) const;
    // A system colour index as this list's palette shows it.
    QColor SystemColour(int index) const;
    void DrawRow(QPainter& painter, int index, const QRect& rect, bool selected, bool focus) const;

signals:
    void ScrollPosted(int code, int position);
    void ButtonDownPosted(QPoint dialogPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct SRecord {
        uint32_t colour;
        bool enabled;
    };
    void AttachRecord(QListWidgetItem* item);
    void PostScroll(int code, int position);
    uint32_t WindowTextColour() const;

    std::vector<int> m_tabStops; // pixels
    std::vector<SRecord> m_columns;
    uint16_t m_style = 0;
    int m_background = kColourWindow;
    int m_gap = 0;
};
