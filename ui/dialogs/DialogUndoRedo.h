#pragma once

#include <QDialog>
#include <QListWidget>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class CQuillora4Doc;

// What the undo and redo drop-down shows, without a window: the command it serves (Undo 57643 or Redo
// 57644), the line of text for the row under the pointer and the window's geometry for a number of steps.
class CUndoRedoListModel {
public:
    static constexpr int kUndoCommand = 57643;
    static constexpr int kRedoCommand = 57644;
    static constexpr int kWidth = 150;
    static constexpr int kVisibleRows = 15;
    static constexpr int kTextGap = 8;
    static constexpr int kTextHeight = 14;
    static constexpr int kExtraHeight = 19;

    struct SGeometry {
        int windowWidth = kWidth;
        int windowHeight = 0;
        int listHeight = 0;
        int textTop = 0;
    };

    void SetCommand(int command) { m_command = command; }
    int GetCommand() const { return m_command; }
    bool IsRedo() const { return m_command == kRedoCommand; }
    // The text line for the row under the pointer (counted from the top item): "Undo 1 action", "Undo 20
    // actions", or the Redo forms; empty for -1 (the pointer above the list).
    std::string GetStepText(int row) const;
    // The window for steps rows of itemHeight pixels: 150 pixels wide, at most 15 rows of list, the text
    // line 8 pixels below the list.
    static SGeometry Place(int steps, int itemHeight);

private:
    int m_command = kUndoCommand;
};

// The list of the drop-down (control 35018): moving the pointer marks every row from the top down to the row
// under it and reports that row; a release over the list does the same marking and reports a click.
class CMenuListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 35018;

    explicit CMenuListBox(QWidget* owner);
    // The pointer at height y in the list's viewport: marks rows 0 to the row under it and reports that row;
    // above the list (y < 0) every mark goes and -1 is reported.
    void PointerAt(int y);
    // The row under the pointer at the last movement; 0 at construction.
    int GetPointerRow() const { return m_pointerRow; }
    // Height of one row in pixels.
    int GetItemHeight() const;

signals:
    void PointerRowChanged(int row);
    void RowClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_pointerRow = 0;
};

// The undo and redo history drop-down (template 25003): a borderless pop-up below the tool box's Undo or Redo
// button with the operations' names, newest first, and a line saying how many steps a click takes. Clicking
// row n undoes (or redoes) n + 1 steps of the document at once; a click outside closes it with no step.
// The main window makes one at its construction and keeps it hidden between uses.
class CDialogUndoRedo : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 25003;
    static constexpr int kTextId = 35019;

    explicit CDialogUndoRedo(QWidget* parent = nullptr);
    ~CDialogUndoRedo() override;

    // Before showing: the command served, the document whose history the rows name, and the rows.
    void SetCommand(int command) { m_model.SetCommand(command); }
    int GetCommand() const { return m_model.GetCommand(); }
    void SetDocument(CQuillora4Doc* document) { m_document = document; }
    CQuillora4Doc* GetDocument() const { return m_document; }
    void Fill(const std::vector<std::string>& rows);
    // Puts the window's top-left corner at the point (screen coordinates), sized for steps rows.
    void Place(const QPoint& topLeft, int steps);

    CMenuListBox* GetList() const { return m_list; }
    QLabel* GetTextLine() const { return m_text; }
    // Steps the drop-down ends with; also reachable as a click on a row.
    void TakeSteps(int row);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void OnPointerRow(int row);

    CUndoRedoListModel m_model;
    CMenuListBox* m_list = nullptr;
    QLabel* m_text = nullptr;
    CQuillora4Doc* m_document = nullptr;
};
