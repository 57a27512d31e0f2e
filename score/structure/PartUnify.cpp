// The unification passes of "Redir Izoro" and the shift of every staff: part-wide clean-ups of what
// recognition reads differently from system to system (line-start keys and clefs, time signature styles,
// spacing) and of a whole part read one staff step too high or too low.
#include <algorithm>
#include <utility>
#include <vector>

#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// A key as the passes compare it: the accidental count and kind, (0, 0) for no key or no accidentals.
struct SKey {
    int32_t count = 0;
    uint8_t kind = 0;
    bool operator==(const SKey& other) const { return count == other.count && kind == other.kind; }
};

SKey KeyInForce(const CMeasure* measure) {
    const CKeySignatureChunk* key = measure ? measure->GetKeySignature() : nullptr;
    if (!key || key->GetEffectiveCount() == 0)
        return {};
    return {key->GetEffectiveCount(), key->GetKind()};
}

bool CarriesKey(const CStaff* staff) {
    return staff && !staff->IsPercussion() && !staff->IsTablature();
}

// The clef chunks of a measure in their list order (the list is sorted by position).
std::vector<CClefChunk*> ClefsOf(const CMeasure& measure) {
    std::vector<CClefChunk*> clefs;
    for (int i = 0; i < measure.GetChunkCount(); ++i)
        if (auto* clef = dynamic_cast<CClefChunk*>(measure.GetChunk(i)))
            clefs.push_back(clef);
    return clefs;
}

} // namespace

int32_t CScore::GetLargestStaffCount() const {
    int32_t largest = 0;
    for (int i = 0; i < GetPartCount(); ++i)
        if (const CPart* part = GetPart(i); part && part->GetSystemManager())
            largest = std::max(largest, int32_t(part->GetSystemManager()->GetStaffCount()));
    return largest;
}

void CPart::UnifyKeySignatures(COperationTransaction* transaction, int32_t basis) {
    CSystemManager* grid = GetSystemManager();
    if (!grid || grid->GetStaffCount() == 0)
        return;
    const std::vector<CStaff*> staves = grid->GetStaves();
    // The reference staff of the topmost basis: the first staff that carries keys.
    const auto top = std::find_if(staves.begin(), staves.end(), CarriesKey);
    if (top == staves.end())
        return;
    for (CStaff* staff : staves) {
        if (!CarriesKey(staff) || staff->GetMeasureCount() == 0)
            continue;
        if (basis == kKeyBasisTopmostStaff && staff == *top)
            continue;
        const SKey first = KeyInForce(staff->GetMeasure(0));
        // Measures are walked in order: a key set in one column is in force in the following ones, so only
        // the columns where the key differs get a key signature of their own.
        for (int column = 0; column < staff->GetMeasureCount(); ++column) {
            CMeasure* measure = staff->GetMeasure(column);
            if (!measure)
                continue;
            const SKey wanted =
                basis == kKeyBasisTopmostStaff ? KeyInForce((*top)->GetMeasure(column)) : first;
            if (KeyInForce(measure) == wanted)
                continue;
            measure->SetKeySignature(transaction, wanted.count, wanted.kind, false);
        }
    }
    for (CStaff* staff : staves)
        if (CarriesKey(staff))
            staff->RemoveRedundantKeySignatures(transaction);
}

void CPart::UnifyTimeSignatures(COperationTransaction* transaction) {
    CSystemManager* grid = GetSystemManager();
    const CTimeSignatureChunk* first = nullptr;
    for (int column = 0; grid && column < grid->GetSystemCount(); ++column) {
        CSystem* system = grid->GetSystem(column);
        if (!system || !system->OwnsTimeSignature())
            continue;
        CTimeSignatureChunk* own = system->GetTimeSignature();
        if (!first) {
            first = own;
            continue;
        }
        if (own->GetDisplayStyle() != first->GetDisplayStyle())
            own->ChangeWithUndo(transaction, own->GetNumerator(), own->GetDenominator(),
                                first->GetDisplayStyle());
    }
}

void CPart::UnifyClefs(COperationTransaction* transaction, bool parseForChanges) {
    CSystemManager* grid = GetSystemManager();
    if (!grid)
        return;
    for (CStaff* staff : grid->GetStaves()) {
        if (staff->GetMeasureCount() == 0 || !staff->GetMeasure(0))
            continue;
        const CClefChunk* firstClef = staff->GetMeasure(0)->GetStartClef();
        if (!firstClef)
            continue;
        int32_t inForce = firstClef->GetKind();
        for (int column = 0; column < staff->GetMeasureCount(); ++column) {
            CMeasure* measure = staff->GetMeasure(column);
            if (!measure)
                continue;
            for (CClefChunk* clef : ClefsOf(*measure)) {
                if (clef->GetPosition() == 0) {
                    // The staff's very first clef sets the kind; the others follow it.
                    if (column > 0 && clef->GetKind() != inForce)
                        clef->SetKindWithUndo(transaction, inForce);
                } else if (parseForChanges) {
                    inForce = clef->GetKind();
                }
            }
        }
        staff->RelinkClefs();
        staff->RemoveRedundantClefs(transaction);
    }
}

void CPart::UnifySpacing(COperationTransaction* transaction, int modelColumn) {
    CSystemManager* grid = GetSystemManager();
    if (!grid || modelColumn < 0 || modelColumn >= grid->GetSystemCount())
        return;
    ApplySystemFormat(transaction, grid->GetSystem(modelColumn));
}

void CPart::ShiftAllStaves(COperationTransaction* transaction, int32_t steps) {
    CSystemManager* grid = GetSystemManager();
    if (!grid || steps == 0)
        return;
    // Every head with the word it has now, taken before anything moves: each moves once, alone, so a tie
    // does not carry the move on to a head that moves by itself too.
    std::vector<std::pair<CNoteChunk*, int32_t>> heads;
    std::vector<CRestChunk*> rests;
    for (CStaff* staff : grid->GetStaves()) {
        for (int column = 0; column < staff->GetMeasureCount(); ++column) {
            const CMeasure* measure = staff->GetMeasure(column);
            for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                for (int32_t slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                    CDurationChunk* voice = event->GetVoiceChunk(slot);
                    if (auto* chord = dynamic_cast<CStemChunk*>(voice)) {
                        for (int n = 0; n < chord->GetNoteCount(); ++n)
                            if (CNoteChunk* head = chord->GetNoteAt(n))
                                heads.emplace_back(head, head->GetPositionWord());
                    } else if (auto* rest = dynamic_cast<CRestChunk*>(voice)) {
                        rests.push_back(rest);
                    }
                }
            }
        }
    }
    for (const auto& [head, word] : heads)
        head->SetPositionWithUndo(transaction, word + steps, true);
    for (CRestChunk* rest : rests)
        rest->ShiftPitchWithUndo(transaction, steps);
}
