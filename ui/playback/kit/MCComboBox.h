#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class QBrush;
class QComboBox;
class QCursor;
class QLineEdit;
class CMCComboButton;
class CMCPopUnrollWnd;
class CMCStatic;

// A combo box of the playback console: a flat field showing the current item (a label, or an edit for the
// editable kinds, which also get a drop button) and a pop-up list placed so that the current item lies over
// the field. Towards its parent it is a combo box: item texts and data, the selection, and the standard
// CBN_ codes through Notified. Usually it takes over a combo box of a dialog (ReplaceDlgCombo), which stays
// hidden as the master copy of the list. Children's ids (object names) for base id B: edit 2B + 1, field
// 2B + 2, drop button 2B + 3, list 2B + 4, slider 2B + 5.
class CMCComboBox : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kCursorId = 219;
    static constexpr uint32_t kButtonNormal = 148;
    static constexpr uint32_t kButtonMask = 149;
    static constexpr uint32_t kButtonChecked = 150;

    explicit CMCComboBox(QWidget* parent = nullptr);
    ~CMCComboBox() override;

    // Creates the combo box at rect of parent (parent coordinates) with the style (CBS_ kind, CBS_SORT) and
    // the id as object name, with its field, drop button and pop-up, and shows it.
    bool Create(uint32_t style, const QRect& rect, QWidget* parent, int id);
    // Takes over the dialog's combo box with that id: it gets id / 2 and is hidden; this takes its place,
    // id, font, items and selection.
    bool ReplaceDlgCombo(int id, QWidget* dialog);
    // Empties the list, copies every item's text and data and the selection.
    void CopyItemsFrom(const QComboBox* combo);

    // Moves the combo box to (left, top, right, bottom) in screen coordinates; the field takes its height.
    void MoveTo(int left, int top, int right, int bottom);
    // Index -1: the field's height (the combo keeps its top); otherwise the list's item height.
    int SetItemHeight(int index, int height);
    // 0: left-aligned text in the field.
    void SetTextAlignment(int alignment);

    int GetCount() const;
    int GetCurSel() const;
    // Selects the item; the field then shows its text.
    int SetCurSel(int index);
    int SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    int AddString(const QString& text);
    void ResetContent();
    int FindStringExact(int start, const QString& text) const;
    int SelectString(int start, const QString& text);
    QString GetLBText(int index) const;
    // The text the field shows.
    QString GetWindowText() const { return m_text; }
    void SetWindowText(const QString& text);

    // The width of the pop-up: the fixed drop width when positive, else the combo box's width.
    int GetDropWidth() const;
    void SetDropWidth(int width) { m_dropWidth = width; }
    // Painted behind the field's text (not owned; null: none).
    void SetBackgroundBrush(const QBrush* brush);

    int GetId() const { return m_baseId; }
    uint32_t GetStyle() const { return m_style; }
    QLineEdit* GetEdit() const { return m_edit; }
    CMCStatic* GetStatic() const { return m_static; }
    CMCComboButton* GetButton() const { return m_button; }
    CMCPopUnrollWnd* GetPopup() const { return m_popup; }
    QComboBox* GetReplaced() const;
    int GetFieldHeight() const { return m_fieldHeight; }

    // Opens the pop-up list (a click on the field or the drop button does this).
    void ShowDropDown();
    // Reports a CBN_ code to the parent.
    void SendNotification(int code);

signals:
    void Notified(int code);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_baseId = 0;
    uint32_t m_style = 0;
    QLineEdit* m_edit = nullptr;
    CMCStatic* m_static = nullptr;
    CMCComboButton* m_button = nullptr;
    CMCPopUnrollWnd* m_popup = nullptr;
    const QBrush* m_brush = nullptr;
    const QCursor* m_cursor = nullptr;
    bool m_hasButton = false;
    int m_dropWidth = 0;
    int m_fieldHeight = 14;
    int m_buttonWidth = 14;
    QString m_text;
    // The dialog's combo box taken over (held weakly: the dialog owns it).
    QPointer<QWidget> m_replaced;
};
