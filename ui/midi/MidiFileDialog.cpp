/*
 * Adds two inputs to the signature dialog and carries their values through in three steps. The
 * constructor copies them from the part's sequence and its score and builds the two lists,
 * InitDialog puts the copies into the lists, and accept reads the lists back into the members that
 * the getters return. Nothing here writes to the sequence, so the caller applies the results once
 * the dialog is closed.
 */
#include "ui/midi/MidiFileDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "score/instruments/InstrumentSets.h"
#include "score/structure/Score.h"
#include "ui/midi/MidiNumberField.h"

namespace {

// The ticks-per-quarter values offered; others may be typed.
constexpr int kTicksPerQuarter[] = {48, 96, 120, 192, 240, 384, 480, 960};
// The instrument-name sets a score can use (the drum sets follow them).
constexpr int kNameSetCount = 6;

} // namespace

CMidiFileDialog::CMidiFileDialog(CMidiPart* part, QWidget* parent)
    : CMidiSignatureDialog("Global settings", kTemplateId, parent) {
    const CMidi* midi = part ? part->GetMidi() : nullptr;
    ReadSystem(part ? part->GetFirstSystem() : nullptr);
    // The tempo is the sequence's default tempo, whatever the first system holds.
    m_tempo = 0;
    if (midi && midi->GetDefaultTempo())
        m_tempo = midi->GetDefaultTempo()->GetBpm();
    if (midi)
        m_ticksPerQuarter = std::to_string(midi->GetResolution());
    // Without a sequence or a score the name set stays at its initial 0.
    if (CScore* score = midi ? midi->GetScore() : nullptr)
        m_nameSet = score->GetInstrumentTable().GetInstrumentSet();

    m_ticksList = new QComboBox(this);
    m_ticksList->setObjectName("20948");
    m_ticksList->setEditable(true);
    m_ticksList->setInsertPolicy(QComboBox::NoInsert);
    for (int ticks : kTicksPerQuarter)
        m_ticksList->addItem(QString::number(ticks));
    m_nameSetList = new QComboBox(this);
    m_nameSetList->setObjectName("20981");
    for (int set = 0; set < kNameSetCount; ++set)
        m_nameSetList->addItem(QString::fromStdString(GetInstrumentSetName(set)));
    QGridLayout* grid = GetGrid();
    const int row = NextRow();
    auto* ticksLabel = new QLabel("Ticks per &quarter note:", this);
    ticksLabel->setBuddy(m_ticksList);
    grid->addWidget(ticksLabel, row, 0);
    grid->addWidget(m_ticksList, row, 1);
    auto* nameSetLabel = new QLabel("&Instrument names:", this);
    nameSetLabel->setBuddy(m_nameSetList);
    grid->addWidget(nameSetLabel, row + 1, 0);
    grid->addWidget(m_nameSetList, row + 1, 1);
}

void CMidiFileDialog::InitDialog() {
    CMidiSignatureDialog::InitDialog();
    m_ticksList->setEditText(QString::fromStdString(m_ticksPerQuarter));
    // A set outside 0 to 5 selects no row instead of a wrong name.
    m_nameSetList->setCurrentIndex(m_nameSet >= 0 && m_nameSet < kNameSetCount ? m_nameSet : -1);
}

void CMidiFileDialog::accept() {
    m_ticksPerQuarter = m_ticksList->currentText().toStdString();
    // With no row selected currentIndex is -1, which is stored as set 0.
    m_nameSet = std::max(m_nameSetList->currentIndex(), 0);
    CMidiSignatureDialog::accept();
}

int32_t CMidiFileDialog::GetTicksPerQuarter() const {
    // Leading blanks and tabs are skipped, so "  480" gives 480. No range is applied, so the
    // caller has to handle 0.
    const size_t start = m_ticksPerQuarter.find_first_not_of(" \t");
    return start == std::string::npos ? 0 : MidiLeadingInteger(m_ticksPerQuarter.substr(start)).value_or(0);
}
