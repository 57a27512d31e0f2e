// Part-wide passes of the grid that forward to every row or every column, and the clean-ups that recognition
// runs over a whole part.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "score/model/MeasureChunk.h"
#include "score/model/TempoChange.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Most methods here keep no state of their own: they walk the rows from GetStaves() or the columns
// by index and hand their arguments on to each staff or system. A few carry something along the
// walk. PropagateTimeSignatures and PropagateTempo take a value from left to right, so column
// order matters, and AlignChunksToLowestPitch needs one full pass to find a value before a second
// applies it. SplitOrJoinSelectedVerticals chooses between two other passes by a count taken over
// all columns. The column passes mostly use the result of GetSystem directly, so they expect a
// grid without empty slots.
constexpr uint32_t kTagTempoMark = MakeTag("temk");
constexpr uint32_t kTagTempoWord = MakeTag("temp");

} // namespace

void CSystemManager::RefreshAllLongChunks() {
    for (CStaff* staff : GetStaves())
        staff->RefreshLongChunks();
}

void CSystemManager::UpdateAllLongChunkExtents() {
    for (CStaff* staff : GetStaves())
        staff->UpdateLongChunkExtents();
}

void CSystemManager::RelinkAllClefs() {
    for (CStaff* staff : GetStaves())
        staff->RelinkClefs();
}

// On each staff the keys are linked before the clefs, the same order SwapMeasures follows after it
// exchanges two cells.
void CSystemManager::LinkAllKeySignaturesAndClefs() {
    for (CStaff* staff : GetStaves()) {
        staff->LinkKeySignatures();
        staff->RelinkClefs();
    }
}

int CSystemManager::UpdateAllPedals() {
    for (CStaff* staff : GetStaves())
        staff->UpdatePedals();
    // The result is the number of rows walked, whatever UpdatePedals did on them; it does not
    // count pedals.
    return GetStaffCount();
}

void CSystemManager::RemoveAllRedundantKeySignatures(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->RemoveRedundantKeySignatures(transaction);
}

void CSystemManager::SetTupletTexts(COperationTransaction* transaction, int32_t actual, int32_t normal,
                                    const std::string& text) {
    for (CStaff* staff : GetStaves())
        staff->SetTupletText(transaction, actual, normal, text);
}

int CSystemManager::CreateTupletsForBeams(COperationTransaction* transaction, const std::string& pattern,
                                          int32_t actual, int32_t normal, const std::string& text) {
    int made = 0;
    for (CStaff* staff : GetStaves())
        made += staff->CreateTupletsForBeams(transaction, pattern, actual, normal, text);
    return made;
}

void CSystemManager::SetArpeggioProperties(COperationTransaction* transaction, uint8_t value) {
    for (CStaff* staff : GetStaves())
        staff->SetArpeggioProperty(transaction, value);
}

void CSystemManager::ChangeTexts(COperationTransaction* transaction, int32_t style) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->ChangeTexts(transaction, style);
}

void CSystemManager::ChangeSelectedTexts(COperationTransaction* transaction, int32_t style) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->ChangeSelectedTexts(transaction, style);
}

void CSystemManager::CollectTexts(int32_t style, std::map<int32_t, CTextChunk*>& texts) const {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->CollectTexts(style, texts);
}

bool CSystemManager::RespaceAllSystems(COperationTransaction* transaction) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->Respace(transaction);
    return true;
}

// The result tells whether a column with a marked measure was found, not whether its spacing
// really changed.
bool CSystemManager::RespaceMarkedSystems(COperationTransaction* transaction) {
    bool any = false;
    for (int column = 0; column < GetSystemCount(); ++column) {
        CSystem* system = GetSystem(column);
        if (system->HasMarkedMeasure()) {
            system->Respace(transaction);
            any = true;
        }
    }
    return any;
}

void CSystemManager::PushAllPlaybackFlags() {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->PushPlaybackFlag();
}

// The action runs through the last column before the first staff is checked, so a long chunk that
// it leaves invalid anywhere in the part is removed in the same call. Only the removal receives
// the transaction; whatever the action changes must be recorded by the action itself if it is to
// be undone.
void CSystemManager::ApplyToChunksAndRemoveInvalid(COperationTransaction* transaction,
                                                   const TMeasureChunkAction& action) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->ApplyToMeasureChunks(action);
    for (CStaff* staff : GetStaves())
        staff->RemoveInvalidLongChunks(transaction);
}

// Either staff may be null and is then skipped, so one of the two can be panned alone.
void CSystemManager::PanTwoStaves(COperationTransaction* transaction, CStaff* upper, CStaff* lower) {
    if (upper)
        upper->SetPanAllVoices(transaction, 114);
    if (lower)
        lower->SetPanAllVoices(transaction, 14);
}

// The table has one line per row and one entry per voice, the shape GetVoiceUsage fills with 1 for
// a used voice and 0 for an unused one. The rows are matched by index, so a table taken before
// rows were inserted or removed would apply to the wrong staves.
void CSystemManager::ApplyToFreeVoices(const TMeasureAction& action,
                                       const std::vector<std::array<uint32_t, 4>>& table) {
    // The shorter of the two sizes limits the walk: with three staves and a table of two lines the
    // third staff is left alone.
    const int rows = std::min(GetStaffCount(), int(table.size()));
    for (int row = 0; row < rows; ++row) {
        CStaff* staff = GetStaff(row);
        for (int32_t voice = 0; staff && voice < 4; ++voice) {
            // A line of 1, 0, 0, 1 runs the action for voices 1 and 2 only.
            if (table[size_t(row)][size_t(voice)] == 0)
                staff->ApplyToVerticalsInRange(action, nullptr, nullptr, voice);
        }
    }
}

void CSystemManager::ComputeAllEventTimes() {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->ComputeEventTimes(false);
}

// The result is the number of columns visited, not the number of objects that were selected.
int CSystemManager::DeselectAll() {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->DeselectAll();
    return GetSystemCount();
}

void CSystemManager::OffsetRecognitionPages(int32_t offset) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->ShiftRecognitionPages(offset);
}

void CSystemManager::UpdateAllMeasureChunks(COperationTransaction* transaction, int32_t joinOffsetVoices) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->UpdateMeasureChunks(transaction, joinOffsetVoices);
}

// Only the measures of the first column are visited, and of these only the ones whose staff is
// shown. A part without columns is left as it is.
void CSystemManager::ReorderAllVoices(COperationTransaction* transaction) {
    CSystem* first = GetFirstSystem();
    if (!first)
        return;
    int slot = 0;
    // Stops at the first shown measure, or at the end when none is shown, and then the loop below
    // has nothing to do.
    while (slot < first->GetMeasureCount() &&
           (!first->GetMeasure(slot) || !first->GetMeasure(slot)->IsStaffShown()))
        ++slot;
    for (; slot < first->GetMeasureCount(); ++slot) {
        CMeasure* measure = first->GetMeasure(slot);
        if (measure && measure->IsStaffShown())
            measure->ReorderVoices(transaction, false, false);
    }
}

// Gives each column without a time signature the nearest one to its left. If columns 0 and 3 have
// one, columns 1 and 2 join that of column 0, and column 4 and later ones join that of column 3.
// Columns before the first signature stay without one.
void CSystemManager::PropagateTimeSignatures() {
    CTimeSignatureChunk* last = nullptr;
    for (int column = 0; column < GetSystemCount(); ++column) {
        CSystem* system = GetSystem(column);
        // This asks for the signature in force, not for ownership, so a column that already shares
        // one also passes it on.
        if (CTimeSignatureChunk* own = system->GetTimeSignature())
            last = own;
        else if (last)
            last->AddSystem(system, true);
    }
}

void CSystemManager::RemoveEmptyOssiaStaves(COperationTransaction* transaction) {
    // A copy: deleting a staff changes the rows.
    const std::vector<CStaff*> staves = GetStaves();
    for (CStaff* staff : staves) {
        // The index test must come first: deleting one staff may have taken another staff of the
        // copy out of the grid, and its pointer must not be followed then.
        if (IndexOfStaff(staff) == NotFound || staff->GetOssiaKind() == 0)
            continue;
        // The update does double duty: it refreshes the ossia's visibility, and a false result
        // decides that the staff goes.
        if (!staff->UpdateOssiaVisibility(transaction))
            staff->Delete(transaction);
    }
}

bool CSystemManager::HasPercussionStaff() const {
    for (const CStaff* staff : GetStaves()) {
        if (staff->IsPercussion())
            return true;
    }
    return false;
}

int CSystemManager::CountSelectedVerticals() const {
    int count = 0;
    for (int column = 0; column < GetSystemCount(); ++column)
        count += GetSystem(column)->CountSelectedVerticals();
    return count;
}

void CSystemManager::SplitSelectedVerticals(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->SplitSelectedVerticals(transaction);
}

void CSystemManager::JoinSelectedVerticals(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->JoinSelectedVerticals(transaction);
}

// With nothing selected neither pass runs. The count covers the whole part while joining works
// staff by staff, so two events selected on two different staves still take the join branch.
void CSystemManager::SplitOrJoinSelectedVerticals(COperationTransaction* transaction) {
    const int selected = CountSelectedVerticals();
    if (selected == 1)
        SplitSelectedVerticals(transaction);
    else if (selected >= 2)
        JoinSelectedVerticals(transaction);
}

// Leaves the first column as the only owner of a time signature. The transaction is required, not
// optional, because the id of an inserted signature comes from it.
void CSystemManager::ResetTimeSignatures(COperationTransaction* transaction) {
    CSystem* first = GetSystemCount() > 0 ? GetSystem(0) : nullptr;
    if (!first || !transaction)
        return;
    if (!first->OwnsTimeSignature()) {
        InsertTimeSignature(transaction, first, transaction->NewObjectId());
        // A whole-note measure until the user sets a meter, shown as numbers.
        if (CTimeSignatureChunk* meter = first->GetTimeSignature())
            meter->ChangeWithUndo(transaction, 4, 0, 1);
    }
    // Starts at column 1 so that the first signature survives. Only owners are asked to delete: a
    // column that merely shares the first signature would otherwise delete that one.
    for (int column = 1; column < GetSystemCount(); ++column) {
        CSystem* system = GetSystem(column);
        if (system && system->OwnsTimeSignature())
            system->GetTimeSignature()->DeleteWithUndo(transaction, 0);
    }
}

void CSystemManager::ResetAllKeySignatures(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->ResetKeySignatures(transaction);
}

void CSystemManager::ResetAllClefs(COperationTransaction* transaction, bool includeFlag) {
    for (CStaff* staff : GetStaves())
        staff->ResetClefs(transaction, includeFlag);
}

// The call stands to the left of || so that it runs for each staff. With the operands exchanged,
// the first staff that changed would keep the later ones from being processed.
bool CSystemManager::SpreadVelocities(COperationTransaction* transaction, double factor) {
    bool changed = false;
    for (CStaff* staff : GetStaves())
        changed = staff->SpreadVelocities(transaction, factor) || changed;
    return changed;
}

bool CSystemManager::ResetVelocities(COperationTransaction* transaction) {
    bool changed = false;
    for (CStaff* staff : GetStaves())
        changed = staff->ResetVelocities(transaction) || changed;
    return changed;
}

// The order of the operands matters here as in SpreadVelocities: no staff may be skipped once one
// has changed.
bool CSystemManager::SpreadTempoMarks(COperationTransaction* transaction, double factor) {
    bool changed = false;
    for (CStaff* staff : GetStaves())
        changed = staff->SpreadTempoMarks(transaction, factor) || changed;
    return changed;
}

void CSystemManager::CopyLeadingFormats(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->CopyLeadingFormat(transaction);
}

void CSystemManager::SetRestAndChordParams(COperationTransaction* transaction, int32_t index, int32_t value,
                                           bool chords, bool rests) {
    for (CStaff* staff : GetStaves())
        staff->SetRestAndChordParam(transaction, index, value, chords, rests);
}

// Works from the top down on neighbouring ossia rows, so in a run of three the contents of the
// first go to the second and from there on to the third. The emptied rows stay in the grid.
void CSystemManager::MoveOssiaContents() {
    for (int row = 0; row + 1 < GetStaffCount(); ++row) {
        CStaff* upper = GetStaff(row);
        CStaff* lower = GetStaff(row + 1);
        if (upper->GetOssiaKind() != 0 && lower->GetOssiaKind() != 0)
            upper->MoveContentsTo(lower);
    }
}

// Copies the spacing property and the per-row measure parameters of one column to the others. Rows
// are matched by index, and a row hidden in the model leaves the target's values untouched.
void CSystemManager::ApplySystemFormat(COperationTransaction* transaction, const CSystem* model) {
    if (!model)
        return;
    for (int column = 0; column < GetSystemCount(); ++column) {
        CSystem* system = GetSystem(column);
        if (system == model)
            continue;
        system->SetProperty(transaction, CSystem::PropertySpacing,
                            model->GetProperty(CSystem::PropertySpacing));
        for (int row = 0; row < model->GetMeasureCount(); ++row) {
            const CMeasure* source = model->GetMeasure(row);
            CMeasure* target = system->GetMeasure(row);
            if (!source || !target || !source->IsStaffShown())
                continue;
            // The copy takes each parameter numbered between these two, so a new one placed
            // between them in the enumeration is copied as well.
            for (int param = CMeasure::ParamDistanceAbove; param <= CMeasure::ParamLowerLevel; ++param)
                target->SetParam(transaction, param, source->GetParam(param));
        }
    }
}

// Each column hands its closing tempo to the next: that of its latest tempo chunk, or its own
// tempo when it has none. If column 0 stands at 120 and only column 1 holds a mark of 90, column 1
// is set to 120 and column 2 to 90. The tempo of column 0 is never written, as it is the starting
// value.
int CSystemManager::PropagateTempo() {
    for (int column = 0; column + 1 < GetSystemCount(); ++column) {
        const CSystem* system = GetSystem(column);
        const ITempoChange* chosen = nullptr;
        // Starting at -1 lets a chunk at time position 0 count.
        int32_t latest = -1;
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
                const CMeasureChunk* chunk = measure->GetChunk(i);
                if (chunk->GetTag() != kTagTempoMark && chunk->GetTag() != kTagTempoWord)
                    continue;
                const auto* tempo = dynamic_cast<const ITempoChange*>(chunk);
                // The strict comparison keeps the first chunk found when two share a position, so
                // the upper row wins.
                if (tempo && chunk->GetTimePosition() > latest) {
                    latest = chunk->GetTimePosition();
                    chosen = tempo;
                }
            }
        }
        GetSystem(column + 1)->SetTempo(chosen ? chosen->GetTempo() : system->GetTempo());
    }
    return GetSystemCount();
}

// The table gives the new entry at the index of the old one: with 0, 5, 2 a staff on entry 1 moves
// to 5, and the others stay. Entries that are negative or past the end of the table are left
// alone. Each staff is looked up once, so a chain such as 1 to 2 and 2 to 3 moves it a single
// step.
void CSystemManager::RemapInstrumentTemplates(COperationTransaction* transaction,
                                              const std::vector<int32_t>& table) {
    for (CStaff* staff : GetStaves()) {
        const int32_t entry = staff->GetInstrumentIndex();
        if (entry >= 0 && size_t(entry) < table.size() && table[size_t(entry)] != entry)
            staff->SetTemplate(transaction, table[size_t(entry)]);
    }
}

// All staves must report their minimum before the first is changed, since they share one value:
// minima of 55 and 48 send 48 to both.
bool CSystemManager::AlignChunksToLowestPitch(COperationTransaction* transaction, uint32_t tag,
                                              bool selectedOnly) {
    int32_t lowest = 0x7fffffff;
    for (const CStaff* staff : GetStaves())
        lowest = std::min(lowest, staff->MinOverMeasures(tag, selectedOnly));
    // The starting value still standing means that no staff had a matching chunk, and nothing is
    // changed.
    if (lowest == 0x7fffffff)
        return false;
    for (CStaff* staff : GetStaves())
        staff->ForEachMeasureHit(transaction, tag, selectedOnly, lowest);
    return true;
}

// Unlike ApplySystemFormat, this leaves no column out and takes the value from the caller instead
// of a model column.
void CSystemManager::SetAllSystemProperty0(COperationTransaction* transaction, int32_t value) {
    for (int column = 0; column < GetSystemCount(); ++column)
        GetSystem(column)->SetProperty(transaction, CSystem::PropertySpacing, value);
}
