/*
 * Lets the user rename a track or append a new one to the same part. The caller sets the track,
 * and optionally a transaction, before DoModal(), since InitDialog() reads both. OK and the view
 * buttons go straight to accept(), which renames the track and refreshes the document's views. The
 * new-track button first creates its track and makes it the current one, then ends through the
 * same accept(), so GetTrack() may return a different track after the dialog than the one set
 * before it.
 */
#include "ui/midi/MidiTrackDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Document.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"

namespace {

// The buttons in their template order, with their texts.
constexpr struct {
    int id;
    const char* text;
} kButtons[5] = {{20486, "&Piano Roll"},
                 {20484, "&New Track"},
                 {20487, "&Event List"},
                 {20485, "Track &Overview"},
                 {20488, "&Drum View"}};
// These values index both kButtons and m_buttons, so their order has to match the table above.
enum { PianoRoll, NewTrack, EventList, Overview, DrumView };

// Gives null when the track, its part or the part's sequence is missing, so callers need a single
// check.
CMidi* MidiOf(const CMidiTrack* track) {
    return track && track->GetPart() ? track->GetPart()->GetMidi() : nullptr;
}

} // namespace

CMidiTrackDialog::CMidiTrackDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Track");
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    auto* nameLabel = new QLabel("&Name:", this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName("20928");
    m_nameEdit->setMinimumWidth(DialogUnitsToPixels(*this, 140));
    nameLabel->setBuddy(m_nameEdit);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_nameEdit, 0, 1, 1, 2);
    auto* numberLabel = new QLabel("N&umber:", this);
    numberLabel->setObjectName("20934");
    auto* numberEdit = new QLineEdit(this);
    numberEdit->setObjectName("20935");
    numberEdit->setMaximumWidth(DialogUnitsToPixels(*this, 30));
    auto* spin = new CMidiSpinButtons(this);
    spin->setObjectName("20942");
    // This field has a spin but no scroll bar, hence the null third argument.
    m_number = new CMidiNumberField(EMidiNumberRule::TrackNumber, numberEdit, nullptr, spin, this);
    numberLabel->setBuddy(numberEdit);
    grid->addWidget(numberLabel, 1, 0);
    grid->addWidget(numberEdit, 1, 1);
    grid->addWidget(spin, 1, 2, Qt::AlignLeft);
    auto* buttonRow = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new QPushButton(kButtons[i].text, this);
        m_buttons[i]->setObjectName(QString::number(kButtons[i].id));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
        // press one of these instead of OK.
        m_buttons[i]->setAutoDefault(false);
        buttonRow->addWidget(m_buttons[i]);
    }
    layout->addLayout(buttonRow);
    layout->addWidget(CreateOkCancelButtons(*this));
    m_number->ShowValue(0);

    connect(m_buttons[NewTrack], &QPushButton::clicked, this, [this] { OnNewTrack(); });
    // The view buttons end the dialog; the views they would open are not part of the program yet.
    for (int i : {PianoRoll, EventList, Overview, DrumView})
        connect(m_buttons[i], &QPushButton::clicked, this, [this] { accept(); });
}

CMidiTrackDialog::~CMidiTrackDialog() = default;

int32_t CMidiTrackDialog::GetNumber() const {
    return m_number->GetValue();
}

// Without a track the controls stay as the constructor left them.
void CMidiTrackDialog::InitDialog() {
    if (!m_track)
        return;
    CMidi* midi = MidiOf(m_track);
    // A transaction given by the caller wins. One fetched here is kept in the member, so reusing
    // the dialog for a track of another sequence needs SetTransaction() again, where null has it
    // fetched anew.
    if (!m_transaction && midi)
        m_transaction = midi->GetTransaction();
    // Piano roll and event list cannot be opened: those views are not built.
    m_buttons[PianoRoll]->setEnabled(false);
    m_buttons[EventList]->setEnabled(false);
    for (int i : {Overview, DrumView})
        m_buttons[i]->setEnabled(false);
    m_number->GetEdit()->setEnabled(false);
    // The spin and the label have no members of their own and are found by object name. The result
    // is used unchecked, so these strings must equal the names set in the constructor.
    findChild<QWidget*>("20942")->setEnabled(false);
    findChild<QWidget*>("20934")->setEnabled(false);
    // A standard MIDI file of format 0 holds a single track, so adding one is offered only for
    // other formats, and only when the track belongs to a sequence.
    m_buttons[NewTrack]->setEnabled(midi && midi->GetFileFormat() != 0);
    m_name = m_track->GetName();
    m_nameEdit->setText(QString::fromStdString(m_name));
}

bool CMidiTrackDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

// Repeats the condition that enables the button, so a call that comes by another way adds nothing
// to a format 0 sequence either.
void CMidiTrackDialog::OnNewTrack() {
    CMidi* midi = MidiOf(m_track);
    if (!midi || midi->GetFileFormat() == 0)
        return;
    CMidiPart* part = m_track->GetPart();
    m_name = m_nameEdit->text().toStdString();
    // The track count serves as the insert position: with three tracks, at 0 to 2, the new one
    // goes to 3. Once m_track points to the new track, accept() compares the typed name with that
    // track's name, and the track the dialog was opened on keeps its own.
    if (CMidiTrack* added = AddMidiTrack(m_transaction, part, part->GetTrackCount(), m_name))
        m_track = added;
    accept();
}

void CMidiTrackDialog::accept() {
    m_name = m_nameEdit->text().toStdString();
    // An unchanged name opens no transaction, so pressing OK without an edit leaves no rename step
    // to undo.
    if (m_track && m_name != m_track->GetName()) {
        // Begin() and End() have to stay paired around SetName(). With no transaction the name is
        // still set, just without the bracket.
        if (m_transaction)
            m_transaction->Begin(kChangeNameLabel);
        m_track->SetName(m_transaction, m_name);
        if (m_transaction)
            m_transaction->End();
    }
    CMidi* midi = MidiOf(m_track);
    // The views are updated on every accept, renamed or not, because a track added by OnNewTrack()
    // has to show up too. A missing sequence or a document that is no CDocument skips the update.
    if (auto* document = dynamic_cast<CDocument*>(midi ? midi->GetDocument() : nullptr))
        document->UpdateAllViews(nullptr);
    QDialog::accept();
}
