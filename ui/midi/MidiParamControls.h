#pragma once

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMidiParam;
class QPainter;
class QPalette;

// The small controls in which MIDI event parameters are edited (an edit box, a drop-down list and a colour
// drop-down list, each bound to its parameter), the colour-marked list box of the MIDI dialogs, and the
// bridge from a parameter's editor description to a live control and back.

// A colour entry of the colour controls: the swatch colour (0x00BBGGRR) and the text beside it.
struct SColorItem {
    uint32_t color = 0;
    std::string text;
};

// Draws one colour entry into the rectangle: the background (highlight colours when selected), a square
// swatch inset by 2 pixels at the left, outlined with the pen the painter holds, and the text vertically
// centred to its right (nothing for an empty text). With arial the text is drawn in an "Arial" font as tall
// as the rectangle.
void DrawColorItem(QPainter& painter, const QRect& rect, const SColorItem& item, bool selected, bool arial,
                   const QPalette& palette);
// The size an entry asks for: as tall as the font's height, as wide as its text plus that height plus 3.
QSize MeasureColorItem(const QFont& font, const SColorItem& item);

// A drop-down list of colour entries of one fixed height; it owns its entry records.
class CColorCombo : public QComboBox {
    Q_OBJECT
public:
    explicit CColorCombo(QWidget* parent = nullptr);
    ~CColorCombo() override;

    // Appends an entry; returns its index.
    int AddItem(uint32_t color, const std::string& text);
    // The record of entry i, or null.
    const SColorItem* GetItem(int i) const;
    // Entry texts in the font "Arial" (off by default).
    void SetArialFont(bool on) { m_arial = on; }
    bool IsArialFont() const { return m_arial; }
    // The height of every entry (0: the font's height).
    void SetItemHeight(int height);
    int GetItemHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<SColorItem>> m_items;
    bool m_arial = false;
    int m_itemHeight = 0;
};

// A list box of colour entries of one fixed height; it owns its entry records.
class CColorListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CColorListBox(QWidget* parent = nullptr);
    ~CColorListBox() override;

    int AddItem(uint32_t color, const std::string& text);
    const SColorItem* GetItem(int i) const;
    // Removes every item with its record.
    void ResetContent();
    void SetArialFont(bool on) { m_arial = on; }
    bool IsArialFont() const { return m_arial; }

private:
    std::vector<std::unique_ptr<SColorItem>> m_items;
    bool m_arial = false;
};

// Posted to a control's owner when a value was accepted and the editing should end; carries the parameter.
class CMidiParamEndEditEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 100);
    explicit CMidiParamEndEditEvent(CMidiParam* param) : QEvent(kType), m_param(param) {}
    CMidiParam* GetParam() const { return m_param; }

private:
    CMidiParam* m_param;
};

// What every parameter control holds: the parameter it edits (not owned; may be null) and where its
// end-of-editing event goes (the parent when none is set).
class CMidiParamBinding {
public:
    explicit CMidiParamBinding(CMidiParam* param) : m_param(param) {}
    CMidiParam* GetParam() const { return m_param; }
    void SetOwner(QObject* owner) { m_owner = owner; }

protected:
    CMidiParam* m_param;
    QObject* m_owner = nullptr;
};

// A drop-down list bound to a parameter (not owned; may be null). It selects the parameter's value when
// made; a choice the parameter accepts, or Enter on one, ends the editing; Escape reloads the parameter.
// Enter and Escape never travel on (so they never reach a dialog's default or cancel button). A printable
// character the parameter does not allow is refused with a beep. Losing the focus checks nothing.
class CMidiParamCombo : public QComboBox, public CMidiParamBinding {
    Q_OBJECT
public:
    CMidiParamCombo(CMidiParam* param, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// The colour form of the list, for channels and voices.
class CMidiColorParamCombo : public CColorCombo, public CMidiParamBinding {
    Q_OBJECT
public:
    CMidiColorParamCombo(CMidiParam* param, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// An edit box bound to a parameter (not owned; may be null), showing its text when made. Typing a printable
// character the parameter does not allow beeps and leaves the text; losing the focus with a text the
// parameter refuses beeps and takes the focus back. Enter reads the text and ends the editing (when the box
// has an owner), Escape reloads the parameter and shows its text again, and Page Up, Page Down, Up and Down
// go to the parent (the list that hosts the box moves instead of the caret).
class CMidiParamEdit : public QLineEdit, public CMidiParamBinding {
    Q_OBJECT
public:
    CMidiParamEdit(CMidiParam* param, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// Builds the control the parameter describes (CreateEditor) at the rectangle, as a visible child of the
// parent named by the control id, in the parent's font; null for a parameter that has none. A list keeps
// the rectangle's height for its selection field and opens to twelve rectangle heights in all.
QWidget* CreateMidiParamControl(CMidiParam& param, const QRect& rect, QWidget* parent, int controlId);
// Lets the parameter read the control's state (ReadEditor); false when it refuses it. A null control reads
// as a control of no kind.
bool ReadMidiParamControl(CMidiParam& param, const QWidget* control);
