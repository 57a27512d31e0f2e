#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "ui/dialogs/CheckedMessageBoxLayout.h"

class QCheckBox;
class QLabel;
class QPushButton;

// The program's own message box: the platform box's button sets, icons and result codes, plus an optional
// check box under the text, up to three buttons with the caller's texts, a choice of default button and
// disabled buttons. It sizes itself to its texts when it opens and is centred on the desktop. The box never
// keeps the check state itself: callers read it after the box closed and keep their own flag.
//
// Every show operation arms the box and runs it; an unarmed box answers -1 without showing. After the box has
// closed it is unarmed again, so each showing needs its own show operation. A scripted answerer (tests) is
// asked in place of the user.
class CCheckedMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit CCheckedMessageBox(QWidget* parent = nullptr);
    ~CCheckedMessageBox() override;

    int Show(const std::string& caption, const std::string& text, const std::string& checkText,
             uint32_t style, int checkState);
    int ShowIds(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t style, int checkState);
    // Style 3 with three texts, 4 when button3 is null, 0 (one button) when button2 is null.
    int ShowCustom(uint32_t captionId, uint32_t textId, uint32_t checkTextId, const char* button1,
                   const char* button2, const char* button3, int checkState);
    int ShowCustomIds(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t button1Id,
                      uint32_t button2Id, uint32_t button3Id, uint32_t extraStyle, int checkState,
                      int defaultButton);
    // Two buttons (style 4) without a check box.
    int ShowChoiceIds(uint32_t captionId, const std::string& text, uint32_t button1Id, uint32_t button2Id);
    // Runs the box armed by a show operation; -1 at once when it is not armed.
    int DoModal();

    int GetCheckState() const { return m_checkState; }
    void SetDefaultButton(int button) { m_defaultButton = button; }
    // Bit 4: button 1 enabled, bit 2: button 2, bit 1: button 3.
    void SetEnabledButtons(int mask) { m_enabledButtons = mask; }
    void SetShowCheckBox(bool show) { m_showCheckBox = show; }

    // The metrics of this box's font and style, and the layout they give for the armed texts.
    SCheckedBoxMetrics GetMetrics() const;
    const SCheckedBoxLayout& GetLayout() const { return m_layout; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnButton(int button);
    // Makes the box's controls from the members and places them (the opening steps).
    void Prepare();
    int ResultOf(int button) const;
    int Answer(); // the scripted answerer's answer, or the modal run's

    int m_checkState = 0;
    int m_defaultButton = -1;
    int m_enabledButtons = 7;
    bool m_armed = false;
    bool m_showCheckBox = true;
    std::string m_caption, m_text, m_checkText;
    uint32_t m_style = 0;
    bool m_customTexts = false;
    std::array<std::string, 3> m_buttonTexts;

    QLabel* m_icon;
    QLabel* m_textLabel;
    QCheckBox* m_checkBox;
    std::array<QPushButton*, 3> m_buttons;
    SCheckedBoxLayout m_layout;
};

// Stand-alone forms: a box on the stack with the given parent (null: the main window), the check state copied
// in from *checkState (1 when null) and back out after the box closed.
int CheckedMessageBox(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t style,
                      int* checkState, QWidget* parent = nullptr);
int CheckedMessageBoxCustom(uint32_t captionId, uint32_t textId, uint32_t checkTextId, const char* button1,
                            const char* button2, const char* button3, int* checkState);
int CheckedMessageBoxCustomIds(uint32_t captionId, uint32_t textId, uint32_t checkTextId, uint32_t button1Id,
                               uint32_t button2Id, uint32_t button3Id, uint32_t extraStyle, int* checkState,
                               int defaultButton);
