// The staff operations that run one measure operation on every measure of the row, in slot order.

#include <algorithm>

#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

// The measures of slots first..last that exist, clamped to the staff.
template <typename Action> void ForSlots(const CStaff& staff, int first, int last, Action action) {
    // The end is inclusive, so the last usable slot is the count minus one. On a staff of 5
    // measures, a call with -2 and 9 visits slots 0 to 4. An empty staff gives an end of -1, and a
    // first beyond last gives no step at all, so callers need no test for either.
    const int end = std::min(last, staff.GetMeasureCount() - 1);
    for (int slot = std::max(first, 0); slot <= end; ++slot) {
        // A slot may hold no measure. Testing here lets the actions take a reference and do
        // without a null check of their own.
        if (CMeasure* measure = staff.GetMeasure(slot))
            action(*measure);
    }
}

template <typename Action> void ForAll(const CStaff& staff, Action action) {
    ForSlots(staff, 0, staff.GetMeasureCount() - 1, action);
}

} // namespace

void CStaff::SplitSelectedVerticals(COperationTransaction* transaction) {
    ForAll(*this, [&](CMeasure& measure) {
        // A measure without selected verticals is left out entirely, so its voices are not
        // reordered either.
        if (measure.CountSelectedVerticals() == 0)
            return;
        measure.SplitSelectedVerticals(transaction);
        // Reordering comes after the split so that it works on the verticals as the split leaves
        // them. JoinSelectedVerticals keeps the same order.
        measure.ReorderOwnVoices(transaction);
    });
}

void CStaff::JoinSelectedVerticals(COperationTransaction* transaction) {
    ForAll(*this, [&](CMeasure& measure) {
        if (measure.CountSelectedVerticals() == 0)
            return;
        measure.JoinSelectedVerticals(transaction);
        measure.ReorderOwnVoices(transaction);
    });
}

void CStaff::HideAllMeasures(COperationTransaction* transaction) {
    // SetVisible is called here even on measures that are hidden already; HideMeasuresInRange
    // tests first.
    ForAll(*this, [&](CMeasure& measure) { measure.SetVisible(transaction, false); });
}

void CStaff::ShowAllMeasures(COperationTransaction* transaction) {
    ForAll(*this, [&](CMeasure& measure) { measure.SetVisible(transaction, true); });
}

void CStaff::ShowMeasuresInRange(COperationTransaction* transaction, int first, int last, bool alsoFormat) {
    ForSlots(*this, first, last, [&](CMeasure& measure) {
        // A measure that is visible already keeps its own distances and line spacing. The defaults
        // below reach only measures that this call brings into view, even when alsoFormat is set.
        if (measure.IsVisible())
            return;
        measure.SetVisible(transaction, true);
        if (alsoFormat) {
            measure.SetDistances(transaction, CMeasure::kDefaultDistance, CMeasure::kDefaultDistance,
                                 CMeasure::kDefaultLineSpacing);
            measure.SetParam(transaction, CMeasure::ParamLowerLevel, CMeasure::kDefaultLowerLevel);
        }
    });
}

void CStaff::HideMeasuresInRange(COperationTransaction* transaction, int first, int last) {
    ForSlots(*this, first, last, [&](CMeasure& measure) {
        if (measure.IsVisible())
            measure.SetVisible(transaction, false);
    });
}

void CStaff::DeleteVoiceInRange(COperationTransaction* transaction, const CMeasure* first,
                                const CMeasure* last, int voice) {
    if (voice < 0 || voice >= kVoiceCount)
        return;
    // A null bound opens the range on its side: with a null first and a last at index 3, the voice
    // goes from slots 0 to 3. Two null bounds cover the whole staff.
    const int from = first ? IndexOfMeasure(first) : 0;
    const int to = last ? IndexOfMeasure(last) : GetMeasureCount() - 1;
    // A negative index must stop the call here, because ForSlots would clamp a negative start to
    // slot 0 and delete the voice from the beginning of the staff.
    if (from < 0 || to < 0)
        return;
    ForSlots(*this, from, to, [&](CMeasure& measure) { measure.DeleteVoice(transaction, voice); });
}

void CStaff::SetTopDistanceAll(int32_t value) {
    // The direct setter takes no transaction, so this change is not recorded through one. The same
    // holds for the two setters that follow, while SetLineSpacingInRange goes through SetParam
    // with a transaction.
    ForAll(*this, [&](CMeasure& measure) { measure.SetParamDirect(CMeasure::ParamDistanceAbove, value); });
}

void CStaff::SetBottomDistanceAll(int32_t value) {
    ForAll(*this, [&](CMeasure& measure) { measure.SetParamDirect(CMeasure::ParamDistanceBelow, value); });
}

void CStaff::SetLineSpacingAll(int32_t value) {
    ForAll(*this, [&](CMeasure& measure) { measure.SetParamDirect(CMeasure::ParamLineSpacing, value); });
}

void CStaff::SetLineSpacingInRange(COperationTransaction* transaction, int32_t value, int first, int last) {
    ForSlots(*this, first, last,
             [&](CMeasure& measure) { measure.SetParam(transaction, CMeasure::ParamLineSpacing, value); });
}

void CStaff::SetLineFormatInRange(COperationTransaction* transaction, int first, int last, int32_t lineCount,
                                  int32_t lineBase, int32_t hiddenLines) {
    ForSlots(*this, first, last, [&](CMeasure& measure) {
        measure.SetParam(transaction, CMeasure::ParamLineCount, lineCount);
        measure.SetParam(transaction, CMeasure::ParamLineBase, lineBase);
        measure.SetParam(transaction, CMeasure::ParamHiddenLines, hiddenLines);
    });
}

void CStaff::CopyLeadingFormat(COperationTransaction* transaction) {
    int visible = 0;
    // Stops at the first slot that holds a visible measure; empty slots and hidden measures are
    // both passed over. If the staff has none, the index reaches the measure count and there is no
    // model to copy from.
    while (visible < GetMeasureCount() && !(GetMeasure(visible) && GetMeasure(visible)->IsVisible()))
        ++visible;
    if (visible == GetMeasureCount())
        return;
    const CMeasure* model = GetMeasure(visible);
    // A line spacing of -1 in the model ends the call before any distance is copied.
    if (model->GetParam(CMeasure::ParamLineSpacing) == -1)
        return;
    // Only the slots before the model are written. With slots 0 to 2 hidden and slot 3 visible, 0
    // to 2 take the three values of slot 3; with slot 0 visible the range is 0 to -1 and nothing
    // happens.
    ForSlots(*this, 0, visible - 1, [&](CMeasure& measure) {
        if (!measure.IsVisible())
            measure.SetDistances(transaction, model->GetParam(CMeasure::ParamDistanceAbove),
                                 model->GetParam(CMeasure::ParamDistanceBelow),
                                 model->GetParam(CMeasure::ParamLineSpacing));
    });
}

void CStaff::UpdatePitchContext() {
    ForAll(*this, [](CMeasure& measure) { measure.UpdatePitchContext(); });
}

bool CStaff::SpreadVelocities(COperationTransaction* transaction, double factor) {
    bool changed = false;
    // The measure's call stands to the left of the || on purpose. Written the other way round, the
    // first measure that reports a change would short-circuit the rest, and they would keep their
    // velocities.
    ForAll(*this,
           [&](CMeasure& measure) { changed = measure.SpreadVelocities(transaction, factor) || changed; });
    return changed;
}

bool CStaff::ResetVelocities(COperationTransaction* transaction) {
    bool changed = false;
    ForAll(*this, [&](CMeasure& measure) { changed = measure.ResetVelocities(transaction) || changed; });
    return changed;
}

bool CStaff::SpreadTempoMarks(COperationTransaction* transaction, double factor) {
    bool changed = false;
    ForAll(*this,
           [&](CMeasure& measure) { changed = measure.SpreadTempoMarks(transaction, factor) || changed; });
    return changed;
}

bool CStaff::DeleteTempoMarks(COperationTransaction* transaction) {
    bool deleted = false;
    ForAll(*this,
           [&](CMeasure& measure) { deleted = measure.DeleteHiddenTempoMarks(transaction) || deleted; });
    return deleted;
}

void CStaff::SetRestAndChordParam(COperationTransaction* transaction, int32_t index, int32_t value,
                                  bool chords, bool rests) {
    ForAll(*this, [&](CMeasure& measure) {
        measure.SetRestAndChordParam(transaction, index, value, chords, rests);
    });
}

int32_t CStaff::MinOverMeasures(uint32_t tag, bool selectedOnly) const {
    // Starts at the largest int32_t so that any pitch found replaces it: 60 and then 55 give 55. A
    // staff without measures returns 0x7fffffff, which callers must not take for a pitch.
    int32_t lowest = 0x7fffffff;
    ForAll(*this,
           [&](CMeasure& measure) { lowest = std::min(lowest, measure.GetLowestPitch(tag, selectedOnly)); });
    return lowest;
}

void CStaff::ForEachMeasureHit(COperationTransaction* transaction, uint32_t tag, bool selectedOnly,
                               int32_t pitch) {
    // Writes a pitch rather than searching for one: each measure gets the same pitch, with tag and
    // selectedOnly handed on to choose the chunks.
    ForAll(*this,
           [&](CMeasure& measure) { measure.SetPitchOfChunks(transaction, tag, selectedOnly, pitch); });
}
