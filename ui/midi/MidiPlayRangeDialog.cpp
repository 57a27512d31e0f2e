/*
 * Lets the user edit the measure range and loop flag of a sequence while the main window stays
 * usable. SetMidi converts the sequence's 0-based range to 1-based members and shows them. Apply
 * takes the opposite path: ReadFields checks the text, the range goes back 0-based, and the
 * document is rewound. Every way of closing ends in Destroy, after which SetMidi is ignored and
 * deletion waits for the event loop.
 */
#include "ui/midi/MidiPlayRangeDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "platform/MessageBox.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"

namespace {

// The ids double as object names, and the constructor finds its buttons again by them.
constexpr int kPlay = 1, kClose = 1026, kFirst = 1024, kLast = 1025, kCancel = 1027, kLoop = 1040;
constexpr int kFromEdit = 1152, kToEdit = 1153, kFromSpin = 1168, kToSpin = 1169;

// Set by the constructor; Destroy and the destructor clear it only while it still points to the
// dialog that is going away.
CMidiPlayRangeDialog* g_instance = nullptr;

// A push button in a QDialog is auto-default unless told otherwise; switching that off keeps Enter
// with Play, the one button made default.
QPushButton* MakeButton(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Destroy ends in deleteLater, so a caller must not keep using the pointer once control has
// returned to the event loop. A null sequence takes that path straight from the constructor.
CMidiPlayRangeDialog::CMidiPlayRangeDialog(CMidi* midi, QWidget* parent) : QDialog(parent) {
    g_instance = this;
    setWindowTitle("Set Playback Range");
    setObjectName(QString::number(kTemplateId));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* firstButton = MakeButton(this, "|<", kFirst);
    firstButton->setFixedWidth(DialogUnitsToPixels(*this, 18));
    row->addWidget(firstButton);
    const struct {
        const char* label;
        int edit;
        int spin;
    } kFields[2] = {{"&From", kFromEdit, kFromSpin}, {"&to", kToEdit, kToSpin}};
    // Addresses of the members, so that one loop can build both rows and still fill m_fromEdit and
    // m_toEdit.
    QLineEdit** edits[2] = {&m_fromEdit, &m_toEdit};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(kFields[i].label, this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kFields[i].edit));
        edit->setFixedWidth(DialogUnitsToPixels(*this, 28));
        // Routes the edit's key presses through eventFilter, which catches the space bar.
        edit->installEventFilter(this);
        auto* spin = new CMidiSpinButtons(this);
        spin->setObjectName(QString::number(kFields[i].spin));
        label->setBuddy(edit);
        connect(spin, &CMidiSpinButtons::Stepped, this, [this, edit](int delta) { Step(edit, delta); });
        row->addWidget(label);
        row->addWidget(edit);
        row->addWidget(spin);
        *edits[i] = edit;
    }
    auto* lastButton = MakeButton(this, ">|", kLast);
    lastButton->setFixedWidth(DialogUnitsToPixels(*this, 18));
    row->addWidget(lastButton);
    row->addWidget(new QLabel("measure", this));
    m_loopBox = MakeMidiDialogBox(this, "&Loop", kLoop);
    layout->addWidget(m_loopBox);
    auto* buttons = new QHBoxLayout;
    m_play = MakeButton(this, "Play", kPlay);
    m_play->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_play);
    buttons->addWidget(MakeButton(this, "Close", kClose));
    buttons->addWidget(MakeButton(this, "Cancel", kCancel));
    layout->addLayout(buttons);

    connect(m_play, &QPushButton::clicked, this, &CMidiPlayRangeDialog::OnPlay);
    connect(findChild<QPushButton*>(QString::number(kClose)), &QPushButton::clicked, this,
            &CMidiPlayRangeDialog::OnClose);
    connect(findChild<QPushButton*>(QString::number(kCancel)), &QPushButton::clicked, this,
            &CMidiPlayRangeDialog::OnCancel);
    connect(findChild<QPushButton*>(QString::number(kFirst)), &QPushButton::clicked, this,
            [this] { m_fromEdit->setText(QString::number(1)); });
    // m_count is read at the click, so the button follows a later SetMidi to another sequence.
    connect(findChild<QPushButton*>(QString::number(kLast)), &QPushButton::clicked, this,
            [this] { m_toEdit->setText(QString::number(m_count)); });
    // Has to come last: it writes into the edits and the loop box created above.
    SetMidi(midi);
}

// The child edits outlive this destructor body, since the QObject base deletes them later; without
// the filter their last events no longer come here.
CMidiPlayRangeDialog::~CMidiPlayRangeDialog() {
    m_fromEdit->removeEventFilter(this);
    m_toEdit->removeEventFilter(this);
    if (g_instance == this)
        g_instance = nullptr;
}

CMidiPlayRangeDialog* CMidiPlayRangeDialog::GetInstance() {
    return g_instance;
}

void CMidiPlayRangeDialog::SetMidi(CMidi* midi) {
    if (m_destroyed)
        return;
    m_midi = midi;
    if (!m_midi) {
        Destroy();
        return;
    }
    m_count = m_midi->GetMeasureCount();
    const bool whole = m_midi->IsWholePiece();
    // The sequence counts measures from 0, the fields from 1, and both ends are capped at the
    // count. A stored range of 4 to 7 shows as 5 and 8, or as 5 and 6 if the sequence has only 6
    // measures.
    m_from = std::min(whole ? 1 : m_midi->GetRangeFrom() + 1, m_count);
    m_to = std::min(whole ? m_count : m_midi->GetRangeTo() + 1, m_count);
    m_loop = m_midi->IsLooping();
    ShowFields();
}

void CMidiPlayRangeDialog::ShowFields() {
    m_fromEdit->setText(QString::number(m_from));
    m_toEdit->setText(QString::number(m_to));
    m_loopBox->setChecked(m_loop);
}

bool CMidiPlayRangeDialog::ReadFields() {
    // Checked in the order of the controls; the first failure is reported and keeps its field focused.
    const auto read = [this](QLineEdit* edit, int32_t low, int32_t& value) {
        const std::optional<int32_t> typed = ParseDialogInteger(edit->text().toStdString());
        if (!typed) {
            ShowEnterIntegerMessage();
        } else if (*typed < low || *typed > m_count) {
            const std::string text = "Please enter an integer between " + std::to_string(low) + " and " +
                                     std::to_string(m_count) + ".";
            MessageBoxText(text, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        } else {
            value = *typed;
            return true;
        }
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    // Read into locals first, so a failure in either field leaves m_from, m_to and m_loop as they
    // were.
    int32_t from = 0;
    int32_t to = 0;
    // The second check uses the from value just read as its lower bound. With 12 measures and from
    // 5, a to of 3 is refused with "between 5 and 12".
    if (!read(m_fromEdit, 1, from) || !read(m_toEdit, from, to))
        return false;
    m_from = from;
    m_to = to;
    m_loop = m_loopBox->isChecked();
    return true;
}

void CMidiPlayRangeDialog::Step(QLineEdit* edit, int delta) {
    const std::optional<int32_t> typed = ParseDialogInteger(edit->text().toStdString());
    // Text that is no integer steps from the value last shown or read.
    const int32_t current = typed ? *typed : (edit == m_fromEdit ? m_from : m_to);
    // The sum is 64-bit so that a huge typed number cannot overflow, and the upper bound is at
    // least 1 because std::clamp needs ordered bounds. At measure 12 of 12, a step up stays at 12.
    // Whether from lies after to is left to ReadFields.
    const int64_t next = std::clamp<int64_t>(int64_t(current) + delta, 1, std::max(m_count, 1));
    edit->setText(QString::number(next));
}

bool CMidiPlayRangeDialog::Apply() {
    if (!m_midi || !ReadFields())
        return false;
    // Playing the whole piece again when the range covers it all.
    m_midi->SetPlayRange(m_from - 1, m_to - 1, m_from == 1 && m_to == m_count, m_loop);
    Rewind();
    return true;
}

void CMidiPlayRangeDialog::Rewind() {
    // Without a sequence, or with a document of another type, nothing is rewound.
    if (auto* document = dynamic_cast<CQuillora4Doc*>(m_midi ? m_midi->GetDocument() : nullptr))
        document->OnRewind();
}

void CMidiPlayRangeDialog::OnPlay() {
    if (!m_midi)
        return;
    // Play while playing stops: applying rewinds, and nothing starts again.
    const bool wasPlaying = m_midi->IsPlaying();
    if (!Apply() || wasPlaying)
        return;
    if (auto* document = dynamic_cast<CQuillora4Doc*>(m_midi->GetDocument()))
        document->OnPlayPause();
}

// Stays open when a field is refused, so the user can correct it.
void CMidiPlayRangeDialog::OnClose() {
    if (Apply())
        Destroy();
}

void CMidiPlayRangeDialog::OnCancel() {
    if (m_midi) {
        // Must precede Destroy, which drops m_midi. The last index is the count less one, held at
        // 0 for a sequence without measures.
        m_midi->SetPlayRange(0, std::max(m_count - 1, 0), true, false);
        Rewind();
    }
    Destroy();
}

// Does not call the base class, so no dialog result is set; Destroy does the hiding.
void CMidiPlayRangeDialog::reject() {
    Destroy();
}

void CMidiPlayRangeDialog::closeEvent(QCloseEvent* event) {
    Destroy();
    event->accept();
}

bool CMidiPlayRangeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == m_fromEdit || watched == m_toEdit) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Focus moves to Play before the click, and returning true swallows the key so that no
        // space is typed into the field.
        m_play->setFocus();
        m_play->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// May be reached more than once, for instance by a button and then a close event. The flag is set
// before hide so that a nested call returns at once, and deleteLater is used because the callers
// are still running inside this object.
void CMidiPlayRangeDialog::Destroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (g_instance == this)
        g_instance = nullptr;
    m_midi = nullptr;
    hide();
    deleteLater();
}
