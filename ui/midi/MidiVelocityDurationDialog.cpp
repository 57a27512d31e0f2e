/*
 * Asks for two percentages, one for velocities and one for durations, each held by a number field
 * that joins an edit and a scroll bar. The number fields are the sole store: the setters write
 * into them, the getters read from them, and the dialog keeps no copy. It changes no notes itself;
 * the caller sets the start values, runs DoModal() and reads the percentages afterwards.
 */
#include "ui/midi/MidiVelocityDurationDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"

CMidiVelocityDurationDialog::CMidiVelocityDurationDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Velocities and durations");
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // Each row pairs a label with the ids of its edit and scroll bar, and the ids become the
    // object names.
    const struct {
        const char* label;
        int edit;
        int bar;
    } kRows[2] = {{"&Velocity (%):", 20903, 21020}, {"&Duration (%):", 21017, 21018}};
    // Pointers to the members let one loop create both fields. The order has to match kRows, or
    // the velocity label would stand beside the duration field.
    CMidiNumberField** fields[2] = {&m_velocity, &m_duration};
    for (int row = 0; row < 2; ++row) {
        auto* label = new QLabel(kRows[row].label, this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kRows[row].edit));
        edit->setMaximumWidth(DialogUnitsToPixels(*this, 30));
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(QString::number(kRows[row].bar));
        bar->setMinimumWidth(DialogUnitsToPixels(*this, 120));
        label->setBuddy(edit);
        *fields[row] = new CMidiNumberField(EMidiNumberRule::Percent, edit, bar, nullptr, this);
        (*fields[row])->ShowValue(100);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(bar, row, 2);
    }
    // The scaling always covers the whole part; the choice is shown as such.
    auto* scope = MakeMidiDialogRadio(this, "Whole &part", 21021);
    scope->setChecked(true);
    scope->setEnabled(false);
    grid->addWidget(scope, 2, 0, 1, 3);
    layout->addWidget(CreateOkCancelButtons(*this));
}

CMidiVelocityDurationDialog::~CMidiVelocityDurationDialog() = default;

// The limit is applied while the number is still unsigned. Cast first, 4294967295 would turn into
// -1 and slip under the maximum.
void CMidiVelocityDurationDialog::SetVelocityPercent(uint32_t percent) {
    m_velocity->ShowValue(int32_t(std::min<uint32_t>(percent, CMidiNumberField::kMaxPercent)));
}

void CMidiVelocityDurationDialog::SetDurationPercent(uint32_t percent) {
    m_duration->ShowValue(int32_t(std::min<uint32_t>(percent, CMidiNumberField::kMaxPercent)));
}

// Reads the field as it stands, after a cancel too, so the caller has to look at DoModal()'s
// result before using the number.
uint32_t CMidiVelocityDurationDialog::GetVelocityPercent() const {
    return uint32_t(m_velocity->GetValue());
}

uint32_t CMidiVelocityDurationDialog::GetDurationPercent() const {
    return uint32_t(m_duration->GetValue());
}

// Each value is written back unchanged, so percentages set before DoModal() survive, and the
// constructor's 100 stays where none was set.
void CMidiVelocityDurationDialog::InitDialog() {
    // Showing the values sets the scroll positions and empties the edits' undo buffers.
    m_velocity->ShowValue(m_velocity->GetValue());
    m_duration->ShowValue(m_duration->GetValue());
}

bool CMidiVelocityDurationDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

// Both fields are left explicitly so that a number still being typed counts even if its edit has
// the focus when OK comes. This has to happen before the base class closes the dialog, as the
// getters read the fields directly.
void CMidiVelocityDurationDialog::accept() {
    m_velocity->Leave();
    m_duration->Leave();
    QDialog::accept();
}
