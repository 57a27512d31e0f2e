#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;

// The modal ending-numbers dialog (template 215, "Repeats"): eight check boxes "1" to "8" under "Select
// Ending Sequence.", one for each pass of a repeat an alternative ending is played on. Box i shows bit i of
// the mask (ending i + 1); the bits above 7 pass through unchanged.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the text and
// the boxes' texts as its rows, with the mask as its check state; the answer's paths are the texts of the
// boxes it clicks (each click toggles), and its button 1 is OK.
class CAltEndRepDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 215;
    static constexpr int kEndingCount = 8;

    explicit CAltEndRepDlg(QWidget* parent = nullptr);
    ~CAltEndRepDlg() override;

    // The ending mask: set before DoModal, read after OK.
    void SetMask(uint32_t mask);
    uint32_t GetMask() const { return m_mask; }
    // A click on box i (0..7) toggles its bit.
    void ClickEnding(int index);
    bool DoModal();

private:
    void ShowMask();

    uint32_t m_mask = 0;
    std::array<QCheckBox*, kEndingCount> m_boxes{};
};

// Runs the alternative-ending dialog on the ending-number mask (bit k: ending k + 1); true on OK.
bool RunAltEndingDialog(uint32_t& mask);
