// A staff's names, instrument entry and voice programs with undo, and its track-name event.

#include <memory>

#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "score/instruments/InstrumentSets.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/DocumentContext.h"
#include "score/model/MidiChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/undo/OpStaffNameAbbr.h"
#include "score/undo/OpStaffTemplate.h"
#include "score/undo/OpStaffVoiceInstr.h"
#include "score/undo/OperationTransaction.h"

// Reached through the part and its score, so a staff outside a part, or in a part without a score,
// has no table. Callers have to handle null.
CInstrumentTable* CStaff::GetInstrumentTable() const {
    const CPart* part = GetPart();
    CScore* score = part ? part->GetScore() : nullptr;
    return score ? &score->GetInstrumentTable() : nullptr;
}

void CStaff::SetTemplateValue(int32_t index) {
    // An index outside the table, or a missing table, leaves the old entry in place. A table of 10
    // entries accepts 0 to 9, and -1 does not clear the entry.
    const CInstrumentTable* table = GetInstrumentTable();
    if (table && index >= 0 && index < table->GetCount())
        m_instrumentIndex = index;
}

void CStaff::SetNames(COperationTransaction* transaction, const std::string& name,
                      const std::string& abbreviation) {
    std::string ownName = name;
    std::string ownAbbreviation = abbreviation;
    // A name equal to that of the staff's instrument entry is stored as empty, and the
    // abbreviation is judged separately. With an entry "Flute" / "Fl.", the pair "Flute" / "Fl. 1"
    // is stored as "" / "Fl. 1". The comparison uses the current entry, so a caller that changes
    // both must call SetTemplate first, as PasteStaff does.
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
    // Has to follow the change, because the event's text is taken from GetName at that moment.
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
    // A program that matches the instrument entry is stored as 255 instead of its number. If the
    // entry has program 40, then 40 is stored as 255 and 41 as 41.
    uint8_t stored = program;
    if (const CInstrumentTable* table = GetInstrumentTable();
        table && table->IsValidIndex(m_instrumentIndex) && table->GetProgram(m_instrumentIndex) == program)
        stored = 255;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStaffVoiceInstr>(this, voice, stored));
    else
        SetVoiceProgramValue(voice, stored);
}

std::string CStaff::GetVoiceInstrumentName(int voice) const {
    if (voice < 0 || voice >= kVoiceCount)
        return {};
    const CInstrumentTable* table = GetInstrumentTable();
    const CMidiInstrument* instrument = GetVoiceInstrumentSlot(voice);
    // Without a table a name can still be found if the voice's instrument has a program of its
    // own; instrument set 0 is then used for the lookup.
    if (!table && !(instrument && instrument->HasOwnProgram()))
        return {};
    return GetInstrumentName(GetVoiceProgram(voice), table ? table->GetInstrumentSet() : 0);
}

CMidiTrack* CStaff::GetMidiTrack() const {
    // Gives null when the counterpart is missing or is not a MIDI track.
    return dynamic_cast<CMidiTrack*>(GetCounterpart());
}

// Searches by slot and then by list order, so the earliest track-name event wins if there are
// several.
CMeasureChunk* CStaff::FindTrackNameEvent() const {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        const CMeasure* measure = GetMeasure(i);
        for (int j = 0; measure && j < measure->GetChunkCount(); ++j) {
            auto* meta = dynamic_cast<CMetaEvChunk*>(measure->GetChunk(j));
            if (meta && meta->GetMetaType() == CMetaEvChunk::kMetaTrackName)
                return meta;
        }
    }
    return nullptr;
}

void CStaff::SyncTrackNameEvent(COperationTransaction* transaction) {
    auto* event = dynamic_cast<CMetaEvChunk*>(FindTrackNameEvent());
    // An ossia staff plays through its main staff and names no track.
    if (m_ossiaKind != 0) {
        if (!event)
            return;
        if (IsRecording(transaction)) {
            event->DeleteWithUndo(transaction, 0);
        } else if (CMeasure* measure = event->GetMeasure()) {
            measure->RemoveChunk(event, true, nullptr);
        }
        return;
    }
    const std::string name = GetName();
    if (event) {
        // Without a recording transaction the text is set at once; either way the MIDI partner follows.
        if (event->GetText() != name)
            event->SetTextWithUndo(transaction, name);
        return;
    }
    // A new event needs a measure to live in. With slot 0 empty none is made, and a later call can
    // still create it.
    CMeasure* first = GetMeasure(0);
    if (!first)
        return;
    // The transaction is asked for an id even when it is not recording. The staff's own counter
    // serves when there is no transaction or it yields 0.
    int32_t id = transaction ? transaction->NewObjectId() : 0;
    if (id == 0)
        id = TakeNextObjectId(GetIdCounter());
    // Id 0 names no object: without a counter no event is made.
    if (id == 0)
        return;
    InsertMetaTextChunk(IsRecording(transaction) ? transaction : nullptr, first, id,
                        CMetaEvChunk::kMetaTrackName, 0, name);
}
