// A staff's names, instrument entry and voice programs with undo, and its track-name event.

#include <memory>

#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "score/instruments/InstrumentTable.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/undo/OpStaffNameAbbr.h"
#include "score/undo/OpStaffTemplate.h"
#include "score/undo/OpStaffVoiceInstr.h"
#include "score/undo/OperationTransaction.h"

CInstrumentTable* CStaff::GetInstrumentTable() const {
    const CPart* part = GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    return score ? &score->GetInstrumentTable() : nullptr;
}

void CStaff::SetTemplateValue(int32_t index) {
    const CInstrumentTable* table = GetInstrumentTable();
    if (table && index >= 0 && index < table->GetCount())
        m_instrumentIndex = index;
}

void CStaff::SetNames(COperationTransaction* transaction, const std::string& name,
                      const std::string& abbreviation) {
    std::string ownName = name;
    std::string ownAbbreviation = abbreviation;
    if (const CInstrumentTable* table = GetInstrumentTable();
        table && table->IsValidIndex(m_instrumentIndex)) {
        if (ownName == table->GetName(m_instrumentIndex))
            ownName.clear();
        if (ownAbbreviation == table->GetAbbreviation(m_instrumentIndex))
            ownAbbreviation.clear();
    }
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStaffNameAbbr>(this, ownName, ownAbbreviation));
    else
        SetStaffNameAbbr(this, ownName, ownAbbreviation);
    SyncTrackNameEvent(transaction);
}

void CStaff::SetTemplate(COperationTransaction* transaction, int32_t index) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStaffTemplate>(this, index));
    else
        SetTemplateValue(index);
    SyncTrackNameEvent(transaction);
}

void CStaff::ChangeVoiceProgram(COperationTransaction* transaction, int voice, uint8_t program) {
    if (voice < 0 || voice >= kVoiceCount)
        return;
    uint8_t stored = program;
    if (const CInstrumentTable* table = GetInstrumentTable();
        table && table->IsValidIndex(m_instrumentIndex) && table->GetProgram(m_instrumentIndex) == program)
        stored = 255;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStaffVoiceInstr>(this, voice, stored));
    else
        SetVoiceProgramValue(voice, stored);
}

CMidiTrack* CStaff::GetMidiTrack() const {
    return dynamic_cast<CMidiTrack*>(GetCounterpart());
}

CMeasureChunk* CStaff::FindTrackNameEvent() const {
    // Measures hold no MIDI meta-event chunks with a readable meta type yet, so there is no track-name event
    // to find.
    return nullptr;
}

void CStaff::SyncTrackNameEvent(COperationTransaction* /*transaction*/) {
    // Does nothing today: the MIDI meta-event chunk that carries the track name is not part of the model yet.
}
