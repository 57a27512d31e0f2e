/*
 * Edits a bit mask of ending numbers through a row of check boxes. The mask member is the single
 * source of truth: real and scripted clicks both go through ClickEnding, which flips a bit and
 * then redraws every box from the mask. RunAltEndingDialog copies the result to the caller only on
 * OK.
 */
#include "ui/dialogs/AltEndRepDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Repeats";
constexpr const char* kText = "Select Ending Sequence.";
constexpr int32_t kFirstBoxId = 1040;

} // namespace

CAltEndRepDlg::CAltEndRepDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(kText, this));
    auto* row = new QHBoxLayout;
    for (int i = 0; i < kEndingCount; ++i) {
        m_boxes[size_t(i)] = new QCheckBox(QString::number(i + 1), this);
        m_boxes[size_t(i)]->setObjectName(QString::number(kFirstBoxId + i));
        // Qt emits clicked for user clicks but not for setChecked, so the redraw in ShowMask
        // cannot come back here and flip the bit again.
        connect(m_boxes[size_t(i)], &QCheckBox::clicked, this, [this, i] { ClickEnding(i); });
        row->addWidget(m_boxes[size_t(i)]);
    }
    layout->addLayout(row);
    layout->addWidget(CreateOkCancelButtons(*this));
    ShowMask();
}

CAltEndRepDlg::~CAltEndRepDlg() = default;

void CAltEndRepDlg::SetMask(uint32_t mask) {
    m_mask = mask;
    ShowMask();
}

void CAltEndRepDlg::ClickEnding(int index) {
    if (index < 0 || index >= kEndingCount)
        return;
    // With mask 5 (endings 1 and 3), index 1 gives 7, and a second click gives 5 again.
    m_mask ^= 1u << index;
    ShowMask();
}

void CAltEndRepDlg::ShowMask() {
    for (int i = 0; i < kEndingCount; ++i)
        m_boxes[size_t(i)]->setChecked((m_mask >> i & 1u) != 0);
}

bool CAltEndRepDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = kText;
            for (int i = 0; i < kEndingCount; ++i)
                question.filters.push_back(std::to_string(i + 1));
            // Just the eight bits that have boxes are reported; higher bits stay in the member.
            question.checkState = int(m_mask & 0xffu);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Clicks apply in the given order and before the button is looked at; the same text
            // twice cancels itself out, and a text other than "1" to "8" does nothing.
            for (const std::string& clicked : answer.paths)
                for (int i = 0; i < kEndingCount; ++i)
                    if (clicked == std::to_string(i + 1))
                        ClickEnding(i);
            return answer.button;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

bool RunAltEndingDialog(uint32_t& mask) {
    CAltEndRepDlg dialog;
    dialog.SetMask(mask);
    // Clicks change the dialog's own mask even when it is cancelled, so the caller's mask must not
    // be written before this check.
    if (!dialog.DoModal())
        return false;
    mask = dialog.GetMask();
    return true;
}
