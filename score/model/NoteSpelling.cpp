#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "midi/model/MidiNote.h"
#include "midi/model/NotationTables.h"
#include "score/model/AccidentalTable.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingVe.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

// Re-spelling a note head for a new MIDI pitch. The head, and every head tied to it, is written anew in the
// key of its measure; the other heads of the measure keep the pitches they sound, so a head whose pitch the
// new accidentals would change is written anew as well.

namespace {

// The lowest and highest own-staff position words a percussion head may take (steps -8..16).
constexpr int32_t kLowestDrumWord = 0x87FF8;
constexpr int32_t kHighestDrumWord = 0x88010;

// The heads of the measure's chords in list order (events, then voice slots, then heads from the lowest).
std::vector<CNoteChunk*> CollectHeads(const CMeasure& measure) {
    std::vector<CNoteChunk*> heads;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event)
            continue;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot));
            for (int n = 0; chord && n < chord->GetNoteCount(); ++n)
                heads.push_back(chord->GetNoteAt(n));
        }
    }
    return heads;
}

// The head and every head its ties reach, in both directions.
std::set<const CNoteChunk*> TieChainOf(const CNoteChunk& head) {
    std::set<const CNoteChunk*> chain{&head};
    for (const CNoteChunk* next = head.GetTiedToHead(); next && chain.insert(next).second;
         next = next->GetTiedToHead()) {
    }
    for (const CNoteChunk* previous = head.GetTiedFromHead(); previous && chain.insert(previous).second;
         previous = previous->GetTiedFromHead()) {
    }
    return chain;
}

// The accidental flags to write for a spelling, given the alteration already in force on its step.
uint8_t FlagsToShow(int32_t spelled, int32_t inForce) {
    const auto flags = uint8_t(spelled);
    if (inForce == 0)
        return flags;
    if (inForce == 1 && flags == CNoteChunk::kSharp)
        return CNoteChunk::kAccidentalNone;
    if (inForce == -1 && flags == CNoteChunk::kFlat)
        return CNoteChunk::kAccidentalNone;
    return flags == CNoteChunk::kAccidentalNone ? CNoteChunk::kNatural : flags;
}

} // namespace

void CNoteChunk::Respell(int32_t pitch, COperationTransaction* transaction) {
    CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    const int32_t selector = StaffSelectorOf(m_position);
    const CClefChunk* clef = event ? event->GetClefFor(selector) : &CClefChunk::GetDefaultClef();
    if (clef->IsTablature())
        return;
    if (clef->IsPercussion()) {
        const CStaff* staff = measure ? measure->GetStaff() : nullptr;
        if (!staff)
            return;
        for (int32_t word = kLowestDrumWord; word <= kHighestDrumWord; ++word) {
            if (staff->GetDrumKits().GetDrumNote(measure->GetVisibleLineCount(), word) == pitch) {
                SetPositionWithUndo(transaction, word, false);
                return;
            }
        }
        return;
    }
    const int32_t written = pitch - 12 * (m_stem ? m_stem->GetOctaveShift() : 0);
    const CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
    int32_t octave = 0;
    int32_t step = 0;
    int32_t spelled = 0;
    if (!SpellMidiKey(written, key ? key->GetKind() : 0, key ? key->GetCount() : 0, octave, step, spelled))
        return;
    const int32_t word = (clef->GetPositionOfStep(step, octave) & ~kStaffSelectorMask) | selector;
    // The alteration that the key and the accidentals written earlier in the measure put on the new step.
    const CVeBaseChunk* context = event;
    if (event && selector != kStaffSelectorOwn) {
        if (CVisitingVe* visitor = event->GetVisitingVe(selector))
            context = visitor;
    }
    const int32_t inForce =
        context ? ::GetAccidentalInForce(context->GetAccidentalsBefore(), clef->GetDiatonicIndex(word)) : 0;
    if (word != m_position)
        SetPositionWithUndo(transaction, word, false);
    const uint8_t flags = FlagsToShow(spelled, inForce);
    if (flags != m_accidental)
        SetAccidentalWithUndo(transaction, flags);
}

void CNoteChunk::SetMidiPitch(int32_t pitch, COperationTransaction* transaction) {
    if (pitch < 0 || pitch > 127)
        return;
    CMeasure* measure = m_stem ? m_stem->GetMeasure() : nullptr;
    if (!measure) {
        Respell(pitch, transaction);
        return;
    }
    // Every head keeps the pitch it sounds now, except this head's tie chain, which takes the new one.
    const std::set<const CNoteChunk*> chain = TieChainOf(*this);
    std::vector<std::pair<CNoteChunk*, int32_t>> targets;
    for (CNoteChunk* head : CollectHeads(*measure))
        targets.emplace_back(head, chain.count(head) ? pitch : head->GetMidiPitch(false));
    for (const CNoteChunk* head : chain) {
        if (head->m_stem && head->m_stem->GetMeasure() != measure)
            targets.emplace_back(const_cast<CNoteChunk*>(head), pitch);
    }
    // In measure order: re-spelling a head changes the accidentals in force for the later ones (its measure's
    // pitch context is marked and settles when they read their pitches), which the same pass then corrects.
    for (auto& [head, target] : targets) {
        if (head->GetMidiPitch(true) != target)
            head->Respell(target, transaction);
    }
    if (CMidiNote* note = GetMidiNote())
        note->SetKey(pitch);
}
