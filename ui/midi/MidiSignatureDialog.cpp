/*
 * Builds the shared controls for time signature, key, mode and tempo, and carries their values
 * between a CMidiSystem and the widgets. The constructor creates the controls, ReadSystem() fills
 * the fields, InitDialog() copies them into the controls and accept() reads the controls back. The
 * numerator and denominator change meaning on the way: they hold the values themselves when
 * InitDialog() starts and list indexes after accept(), which the getters turn back into values.
 * The fields therefore have to be filled afresh before the same dialog is set up a second time.
 */
#include "ui/midi/MidiSignatureDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"

namespace {

// The key list, index = key + 7: the major and minor key of each signature and its accidentals.
constexpr const char* kKeyNames[15] = {"Cb major / Ab minor (7 flats)", "Gb major / Eb minor (6 flats)",
                                       "Db major / Bb minor (5 flats)", "Ab major / F minor (4 flats)",
                                       "Eb major / C minor (3 flats)",  "Bb major / G minor (2 flats)",
                                       "F major / D minor (1 flat)",    "C major / A minor",
                                       "G major / E minor (1 sharp)",   "D major / B minor (2 sharps)",
                                       "A major / F# minor (3 sharps)", "E major / C# minor (4 sharps)",
                                       "B major / G# minor (5 sharps)", "F# major / D# minor (6 sharps)",
                                       "C# major / A# minor (7 sharps)"};
// The entries are 1 << 0 to 1 << 6. GetDenominator() in the header checks the index against a
// literal 7, so the two have to change together.
constexpr int kDenominatorCount = 7;

} // namespace

CMidiSignatureDialog::CMidiSignatureDialog(const char* caption, int templateId, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(caption));
    setObjectName(QString::number(templateId));
    // The grid and the control pointers are null until this has run. A derived constructor can use
    // GetGrid() and NextRow() because the base constructor has finished by then.
    BuildControls();
}

CMidiSignatureDialog::~CMidiSignatureDialog() = default;

void CMidiSignatureDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    layout->addLayout(m_grid);

    m_numeratorList = new QComboBox(this);
    m_numeratorList->setObjectName("20949");
    // Entry n sits at index n - 1; InitDialog() and GetNumerator() both count on that.
    for (int n = 1; n <= 32; ++n)
        m_numeratorList->addItem(QString::number(n));
    m_denominatorList = new QComboBox(this);
    m_denominatorList->setObjectName("20950");
    for (int i = 0; i < kDenominatorCount; ++i)
        m_denominatorList->addItem(QString::number(1 << i));
    auto* signature = new QHBoxLayout;
    signature->addWidget(m_numeratorList);
    signature->addWidget(new QLabel("/", this));
    signature->addWidget(m_denominatorList);
    signature->addStretch();
    auto* signatureLabel = new QLabel("Time &signature:", this);
    signatureLabel->setBuddy(m_numeratorList);
    m_grid->addWidget(signatureLabel, 0, 0);
    m_grid->addLayout(signature, 0, 1);

    m_keyList = new QComboBox(this);
    m_keyList->setObjectName("20951");
    for (const char* name : kKeyNames)
        m_keyList->addItem(QString::fromUtf8(name));
    auto* keyLabel = new QLabel("&Key:", this);
    keyLabel->setBuddy(m_keyList);
    m_grid->addWidget(keyLabel, 1, 0);
    m_grid->addWidget(m_keyList, 1, 1);
    m_major = new QRadioButton("&Major", this);
    m_major->setObjectName("20952");
    m_minor = new QRadioButton("M&inor", this);
    m_minor->setObjectName("20953");
    // The group makes these two radios exclude each other and keeps them apart from any radio a
    // derived dialog adds to the same parent.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_major, 0);
    modes->addButton(m_minor, 1);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_major);
    modeRow->addWidget(m_minor);
    modeRow->addStretch();
    m_grid->addLayout(modeRow, 2, 1);

    auto* tempoEdit = new QLineEdit(this);
    tempoEdit->setObjectName("20959");
    tempoEdit->setMaximumWidth(DialogUnitsToPixels(*this, 40));
    m_tempoBar = new QScrollBar(Qt::Horizontal, this);
    m_tempoBar->setObjectName("21013");
    // The field joins the edit and the scroll bar to one number, and accept() takes the tempo from
    // it instead of parsing the edit's text.
    m_tempoField = new CMidiNumberField(EMidiNumberRule::Tempo, tempoEdit, m_tempoBar, nullptr, this);
    auto* tempoLabel = new QLabel("&Tempo (quarters per minute):", this);
    tempoLabel->setBuddy(tempoEdit);
    auto* tempoRow = new QHBoxLayout;
    tempoRow->addWidget(tempoEdit);
    tempoRow->addWidget(m_tempoBar, 1);
    m_grid->addWidget(tempoLabel, 3, 0);
    m_grid->addLayout(tempoRow, 3, 1);
    m_grid->setColumnMinimumWidth(1, DialogUnitsToPixels(*this, 160));

    // The derived dialog's rows go between the shared ones and the buttons.
    layout->addStretch();
    layout->addWidget(CreateOkCancelButtons(*this));
}

// The shared controls fill rows 0 to 3, so the first result is 4. The count grows only when
// something is put into the grid, so a row has to be filled before the next one is asked for.
int CMidiSignatureDialog::NextRow() const {
    return m_grid->rowCount();
}

void CMidiSignatureDialog::ReadSystem(const CMidiSystem* system) {
    // The defaults go in first so that nothing from an earlier reading survives an early return.
    // No entry of either list matches -1, and 7 is the index of C major.
    m_numerator = m_denominator = -1;
    m_key = 7;
    m_mode = 0;
    m_tempo = 0;
    if (!system)
        return;
    m_numerator = system->GetNumerator();
    m_denominator = system->GetDenominator();
    const CMidiPart* part = system->GetPart();
    const CMidi* midi = part ? part->GetMidi() : nullptr;
    const CMidiTrack* first = part ? part->GetTrack(0) : nullptr;
    // The cast gives null for an event of another class as well as for no event, so both cases
    // fall through to the default tempo.
    const auto* tempo =
        first ? dynamic_cast<const CMidiTempo*>(first->FindEventAt(
                    system->GetStartTick(), CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTempo))
              : nullptr;
    if (!tempo && midi)
        tempo = midi->GetDefaultTempo();
    if (tempo)
        m_tempo = tempo->GetBpm();
    if (const CMidiMetaKeySignature* key = system->GetFirstKeySignature()) {
        // Three flats, -3, become index 4, the Eb major entry. The clamp keeps the index inside
        // the 15 names.
        m_key = std::clamp(key->GetSharps(), -7, 7) + 7;
        // A mode other than 1 counts as major, so the field holds just the two values the radios
        // can show.
        m_mode = key->GetMode() == 1 ? 1 : 0;
    }
}

void CMidiSignatureDialog::InitDialog() {
    // The entry equal to the value is selected; none when no entry has it.
    m_numeratorList->setCurrentIndex(m_numerator >= 1 && m_numerator <= 32 ? m_numerator - 1 : -1);
    // The search compares texts: 8 is found at index 3, while 12 or -1 is not found and the
    // resulting -1 clears the selection.
    m_denominatorList->setCurrentIndex(m_denominatorList->findText(QString::number(m_denominator)));
    m_keyList->setCurrentIndex(std::clamp(m_key, 0, 14));
    (m_mode == 1 ? m_minor : m_major)->setChecked(true);
    m_tempoField->ShowValue(m_tempo);
}

// InitDialog() is virtual, so a derived dialog's own set-up runs here, before the dialog is shown.
bool CMidiSignatureDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

void CMidiSignatureDialog::accept() {
    // Leaving the tempo edit for the OK button takes what was typed; a refused text keeps the last value.
    m_tempoField->Leave();
    // From here the two fields are indexes: 6/8 is stored as 5 and 3, which the getters return as
    // 5 + 1 and 1 << 3. An empty selection stays -1 and reads as 0.
    m_numerator = m_numeratorList->currentIndex();
    m_denominator = m_denominatorList->currentIndex();
    // An empty selection would be -1 and make GetKey() return -8, so it is raised to index 0.
    m_key = std::max(m_keyList->currentIndex(), 0);
    m_mode = m_minor->isChecked() ? 1 : 0;
    m_tempo = m_tempoField->GetValue();
    QDialog::accept();
}
