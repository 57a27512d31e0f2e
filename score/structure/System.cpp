/*
 * Models one column of a score: a slot per staff that owns that staff's measure, with plain
 * pointers to the manager, the two barlines and the time signature, which neighbouring systems can
 * share. A slot may be empty, so the walks over the measures test for null, and a slot's index
 * ties a measure to its staff. Edits come in a form that hands an operation to a recording
 * transaction and a direct form that writes the value. Loading takes two steps: Read stores ids
 * and sizes the slots, then ResolveReference links the objects that carry those ids.
 */
#include "score/structure/System.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/model/BarlineChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpSystemFavSysParam.h"
#include "score/undo/OpSystemResize.h"
#include "score/undo/OpSystemSetMultiRest.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Reference rows of a system record.
enum ReferenceRow { RowMeasures = 0, RowPart = 1, RowBarlines = 2, RowTimeSignature = 3, RowCount = 4 };

} // namespace

CSystem::CSystem(int32_t id, int staffCount, CSystemManager* manager, int columnIndex)
    : CScoreObject(MakeTag("syst"), id), m_columnIndex(columnIndex), m_systemManager(manager) {
    // The slots start out null, one per staff, and a negative count gives none. Measures arrive
    // later through Populate, InitSingle, SetMeasure or the load.
    m_measures.resize(size_t(std::max(staffCount, 0)));
}

CMidiSystem* CSystem::GetMidiSystem() const {
    // Null when there is no counterpart or it is of another type, so callers test the result
    // before they touch the MIDI side.
    return dynamic_cast<CMidiSystem*>(GetCounterpart());
}

CSystem::~CSystem() {
    // The time signature and both barlines keep links back to this system, so each is told to let
    // go of it before the measures are destroyed.
    if (CTimeSignatureChunk* timeSignature = m_timeSignature)
        timeSignature->RemoveSystem(this, true);
    m_timeSignature = nullptr;
    DetachBarline(true, nullptr);
    DetachBarline(false, nullptr);
    // Emptied first so that nothing reaches a measure through this system while the measures die.
    std::vector<std::unique_ptr<CMeasure>> measures = std::move(m_measures);
    m_measures.clear();
    measures.clear();
}

// ---- Structure
// ------------------------------------------------------------------------------------------------

CPart* CSystem::GetPart() const {
    return m_systemManager ? m_systemManager->GetPart() : nullptr;
}

// Each step up the chain of part, score and settings passes a null on, so a system without a
// manager can be asked and answers null.
CScore* CSystem::GetScore() const {
    CPart* part = GetPart();
    return part ? part->GetScore() : nullptr;
}

IPropertiesOwner* CSystem::GetSettings() const {
    const CScore* score = GetScore();
    return score ? score->GetSettings() : nullptr;
}

int CSystem::GetIndex() const {
    return m_systemManager ? m_systemManager->IndexOfSystem(this) : CSystemManager::NotFound;
}

bool CSystem::IsFirst() const {
    return m_systemManager && m_systemManager->GetFirstSystem() == this;
}

CSystem* CSystem::GetNext() const {
    // The barline shared with the next column decides when there is one, even if it has no system
    // on its other side. The manager's list is only the fallback, and a system that is not in that
    // list has no neighbour.
    if (m_rightBarline)
        return m_rightBarline->GetRightSystem();
    const int index = GetIndex();
    if (!m_systemManager || index == CSystemManager::NotFound)
        return nullptr;
    return m_systemManager->GetSystem(index + 1);
}

CSystem* CSystem::GetPrev() const {
    if (m_leftBarline)
        return m_leftBarline->GetLeftSystem();
    const int index = GetIndex();
    if (!m_systemManager || index == CSystemManager::NotFound)
        return nullptr;
    return m_systemManager->GetSystem(index - 1);
}

// The number is kept on the left barline, not here, so a system without one reports 0.
int32_t CSystem::GetMeasureNumber() const {
    return m_leftBarline ? m_leftBarline->GetMeasureNumber() : 0;
}

// This test and the page break test read the same barline parameter, 2 here and 1 there, so they
// can never both hold.
bool CSystem::LeftBarlineKeepsLine() const {
    return m_leftBarline && m_leftBarline->GetParam(CBarlineChunk::ParamLayoutMark) == 2;
}

bool CSystem::LeftBarlineBreaksPage() const {
    return m_leftBarline && m_leftBarline->GetParam(CBarlineChunk::ParamLayoutMark) == 1;
}

// ---- Measures
// -------------------------------------------------------------------------------------------------

CMeasure* CSystem::GetMeasure(int i) const {
    // Null stands both for an index out of range and for an empty slot, so a caller cannot tell
    // the two apart by the result.
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    return m_measures[size_t(i)].get();
}

CStaff* CSystem::GetStaffAt(int i) const {
    CMeasure* measure = GetMeasure(i);
    return measure ? measure->GetStaff() : nullptr;
}

void CSystem::SetMeasure(int i, std::unique_ptr<CMeasure> measure) {
    if (i < 0)
        return;
    // Setting a slot past the end widens the system, and the slots in between stay empty. A null
    // measure is accepted and empties the slot.
    if (m_measures.size() <= size_t(i))
        m_measures.resize(size_t(i) + 1);
    // Runs while the old measure still stands in its slot, so it sees the arrangement that is
    // about to change.
    NotePitchContextStale();
    if (measure) {
        measure->m_system = this;
        measure->MarkPitchContextStale();
    }
    // The new measure is in place before the old one is destroyed, so code that reaches this
    // system during the destruction finds the slot already up to date.
    std::unique_ptr<CMeasure> old = std::exchange(m_measures[size_t(i)], std::move(measure));
    old.reset();
    MarkMeasuresBesideSlot(size_t(i));
}

std::unique_ptr<CMeasure> CSystem::TakeMeasure(int i) {
    if (i < 0 || size_t(i) >= m_measures.size())
        return nullptr;
    NotePitchContextStale();
    // Ownership passes to the caller. The slot stays behind as null rather than being erased,
    // because erasing it would shift the measures below onto other staves' indexes.
    std::unique_ptr<CMeasure> taken = std::move(m_measures[size_t(i)]);
    MarkMeasuresBesideSlot(size_t(i));
    return taken;
}

void CSystem::MarkMeasuresBesideSlot(size_t slot) {
    // A head naming the staff above or below reads that measure's context, or its own staff's where the
    // neighbouring slot is empty: the measures next to a slot that changed read another context now, also
    // when no visitor stood in the slot to be dropped.
    for (size_t beside : {slot - 1, slot + 1}) {
        // For slot 0 the subtraction wraps round to the largest size_t, which fails the size test
        // just as the slot after the last one does. No separate check for the first slot is
        // needed.
        if (beside < m_measures.size() && m_measures[beside])
            m_measures[beside]->MarkPitchContextStale();
    }
}

int CSystem::IndexOfMeasure(const CMeasure* measure) const {
    for (size_t i = 0; i < m_measures.size(); ++i) {
        // Without the null test a null argument would match the first empty slot and return its
        // index.
        if (measure && m_measures[i].get() == measure)
            return int(i);
    }
    return -1;
}

CMeasure* CSystem::FindMeasureById(int32_t id) const {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure && measure->GetId() == id)
            return measure.get();
    }
    return nullptr;
}

CMeasure* CSystem::GetMeasureAbove(const CMeasure* measure, bool shownOnly) const {
    const int index = IndexOfMeasure(measure);
    if (index < 0)
        return nullptr;
    // With shownOnly the walk passes over empty slots and hidden staves. Without it the direct
    // neighbour is returned at once, even if its slot is empty: with slots A, empty, B, the plain
    // call above B gives null, while the filtered one gives A if A's staff is shown.
    for (int i = index - 1; i >= 0; --i) {
        CMeasure* above = m_measures[size_t(i)].get();
        if (!shownOnly || (above && above->IsStaffShown()))
            return above;
    }
    return nullptr;
}

CMeasure* CSystem::GetMeasureBelow(const CMeasure* measure, bool shownOnly) const {
    const int index = IndexOfMeasure(measure);
    if (index < 0)
        return nullptr;
    for (size_t i = size_t(index) + 1; i < m_measures.size(); ++i) {
        CMeasure* below = m_measures[i].get();
        if (!shownOnly || (below && below->IsStaffShown()))
            return below;
    }
    return nullptr;
}

CMeasure* CSystem::GetRegularMeasure(int n) const {
    if (n < 0)
        return nullptr;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        // The countdown stands last in the condition, so only measures on a staff of ossia kind 0
        // use it up. With n = 1 and slots ossia, regular, regular, the first regular measure
        // lowers n to 0 and the second one is returned.
        if (measure && measure->GetStaff() && measure->GetStaff()->GetOssiaKind() == 0 && n-- == 0)
            return measure.get();
    }
    return nullptr;
}

int CSystem::CountVisibleRegularMeasures() const {
    return int(
        std::count_if(m_measures.begin(), m_measures.end(), [](const std::unique_ptr<CMeasure>& measure) {
            return measure && measure->IsVisible() && measure->GetStaff() &&
                   measure->GetStaff()->GetOssiaKind() == 0;
        }));
}

CMeasure* CSystem::GetFirstVisibleMeasure() const {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure && measure->IsVisible())
            return measure.get();
    }
    return nullptr;
}

CMeasure* CSystem::GetLastVisibleMeasure() const {
    for (auto it = m_measures.rbegin(); it != m_measures.rend(); ++it) {
        if (*it && (*it)->IsVisible())
            return it->get();
    }
    return nullptr;
}

bool CSystem::HasVisibleMeasureFrom(int i) const {
    // A negative start counts as 0, and a start past the end finds nothing.
    for (size_t slot = size_t(std::max(i, 0)); slot < m_measures.size(); ++slot) {
        if (m_measures[slot] && m_measures[slot]->IsVisible())
            return true;
    }
    return false;
}

bool CSystem::AllMeasuresHidden() const {
    // A system without measures also counts as all hidden.
    return !HasVisibleMeasureFrom(0);
}

bool CSystem::HasMarkedMeasure() const {
    return std::any_of(m_measures.begin(), m_measures.end(), [](const std::unique_ptr<CMeasure>& measure) {
        return measure && measure->IsMeasureSelected();
    });
}

bool CSystem::HasMeasureWithLengthError(int n) const {
    // Here n is a number of leading slots, not an index. It is held between 0 and the slot count,
    // so a negative n checks nothing and a large one checks every slot.
    const size_t end = std::min(m_measures.size(), size_t(std::max(n, 0)));
    for (size_t i = 0; i < end; ++i) {
        if (m_measures[i] && m_measures[i]->HasDurationError())
            return true;
    }
    return false;
}

void CSystem::MarkAllLengthErrors() {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->SetDurationError(true);
    }
}

bool CSystem::IsEmpty() const {
    // Only the system where a time signature begins counts it as content. Later columns under the
    // same signature can still be empty, as can slots without a measure.
    if (OwnsTimeSignature())
        return false;
    return std::all_of(m_measures.begin(), m_measures.end(), [](const std::unique_ptr<CMeasure>& measure) {
        return !measure || measure->IsEmpty();
    });
}

bool CSystem::IsEmptyToEnd() const {
    // The walk follows links; it is capped by the number of columns so that a broken chain cannot loop.
    int steps = m_systemManager ? m_systemManager->GetSystemCount() + 1 : 1;
    // With three columns the cap is four visits, enough for the whole chain. Without a manager it
    // is one, so only this system is tested.
    for (const CSystem* system = this; system && steps-- > 0; system = system->GetNext()) {
        if (!system->IsEmpty())
            return false;
    }
    return true;
}

bool CSystem::IsEmptyToStart() const {
    int steps = m_systemManager ? m_systemManager->GetSystemCount() + 1 : 1;
    // Walks the other way under the same cap, so a ring of left links ends as well.
    for (const CSystem* system = this; system && steps-- > 0; system = system->GetPrev()) {
        if (!system->IsEmpty())
            return false;
    }
    return true;
}

int CSystem::CountVerticals() const {
    int count = 0;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            count += measure->CountVerticals();
    }
    return count;
}

// ---- Widths and properties
// ------------------------------------------------------------------------------------

void CSystem::SetWidthValue(int32_t width) {
    // A width below 1 is raised to 1. Both widths are set, so a new stored width discards an
    // earlier scaling.
    m_storedWidth = std::max(width, int32_t(1));
    m_laidOutWidth = m_storedWidth;
}

void CSystem::ScaleLaidOutWidth(double factor) {
    // The factor applies to the stored width, never to the last scaled one, so repeated calls do
    // not add up: with 200 stored, a factor of 1.5 gives 300, and a following 0.5 gives 100, not
    // 150. The clamp comes before the cast because converting a double outside the int32_t range
    // is undefined.
    const double width = double(m_storedWidth) * factor;
    m_laidOutWidth = int32_t(std::clamp(width, double(INT32_MIN), double(INT32_MAX)));
}

bool CSystem::Resize(COperationTransaction* transaction, int32_t width) {
    // While recording, the width is not written here: it goes into an operation, and the result is
    // whatever the transaction says about accepting it. Otherwise the value is written at once and
    // the result is true.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpSystemResize>(this, width));
    SetWidthValue(width);
    return true;
}

int32_t CSystem::GetProperty(int index) const {
    switch (index) {
    case PropertySpacing:
        return m_spacing;
    case PropertyLeftIndent:
        return m_leftIndent;
    case PropertyRightIndent:
        return m_rightIndent;
    case PropertyNamePosition:
        return m_namePosition;
    case PropertyTopOffset:
        return m_topOffset;
    case PropertyFollowsMeter:
        return m_followsMeter ? 1 : 0;
    // An unknown index reads as 0, and SetPropertyValue ignores one, so neither fails on it.
    default:
        return 0;
    }
}

void CSystem::SetPropertyValue(int index, int32_t value) {
    switch (index) {
    case PropertySpacing:
        m_spacing = value;
        break;
    case PropertyLeftIndent:
        m_leftIndent = value;
        break;
    case PropertyRightIndent:
        m_rightIndent = value;
        break;
    case PropertyNamePosition:
        m_namePosition = value;
        break;
    case PropertyTopOffset:
        m_topOffset = value;
        break;
    case PropertyFollowsMeter:
        // Any nonzero value switches the flag on, and GetProperty then reports 1. This is the one
        // property whose change is also pushed to playback.
        m_followsMeter = value != 0;
        PushPlaybackFlag();
        break;
    default:
        break;
    }
}

bool CSystem::SetProperty(COperationTransaction* transaction, int index, int32_t value) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpSystemFavSysParam>(this, index, value));
    SetPropertyValue(index, value);
    return true;
}

bool CSystem::GetPlaybackFlag() const {
    const IPropertiesOwner* settings = GetSettings();
    // The preference overrides the flag of every system that reaches these settings. A system
    // without settings falls back to its own flag.
    if (settings && settings->GetPreferenceInt(kPreferencePlayAsWritten) == 1)
        return false;
    return m_followsMeter;
}

int32_t CSystem::TimeSignatureSpace(int32_t w) const {
    if (!OwnsTimeSignature())
        return 0;
    // Doubled in 64 bits, then clamped: a w of 1500000000 gives 3000000000, which does not fit
    // int32_t and becomes 2147483647.
    return int32_t(std::clamp<int64_t>(int64_t(w) * 2, INT32_MIN, INT32_MAX));
}

void CSystem::ComputeActualLength() {
    // The column is as long as its fullest measure, and 0 when it has none.
    int32_t longest = 0;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            longest = std::max(longest, measure->GetFilledDuration());
    }
    m_actualLength = longest;
}

bool CSystem::ComputeEventTimes(bool skipGrace) {
    bool marked = false;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        // The call stands first in the loop body's test and the loop has no early exit, so each
        // measure gets its times even after one has reported a mark.
        if (measure && measure->ComputeEventTimes(skipGrace))
            marked = true;
    }
    // One apply re-derives every MIDI measure the pass queued, with the conductor's last.
    if (CMidiSystem* partner = GetMidiSystem()) {
        if (CMidiPart* part = partner->GetPart())
            part->ApplyChanges(true);
    }
    return marked;
}

// ---- Multi-measure rest
// ---------------------------------------------------------------------------------------

bool CSystem::SetMultiRest(COperationTransaction* transaction, int32_t count) {
    if (transaction)
        transaction->Begin(kLabelMultiRest);
    // A nonzero count first clears the content of each measure, within the same Begin and End pair
    // as the count itself. A count of 0 leaves the content alone.
    if (count != 0) {
        for (const std::unique_ptr<CMeasure>& measure : m_measures) {
            if (measure)
                measure->DeleteAllVerticals(transaction);
        }
    }
    bool done = true;
    // The count follows the deletions. When an operation is recorded, its acceptance becomes the
    // result, and End is reached either way, so the pair stays balanced.
    if (IsRecording(transaction))
        done = transaction->Add(std::make_unique<COpSystemSetMultiRest>(this, count));
    else
        SetMultiRestCount(count);
    if (transaction)
        transaction->End();
    return done;
}

void CSystem::SetMultiRestCount(int32_t count) {
    // Stored before the renumbering and the MIDI update, which both need the new count. A negative
    // count becomes 0, an ordinary bar.
    m_multiRestCount = std::max(count, int32_t(0));
    if (m_systemManager)
        m_systemManager->RenumberMeasures();
    // The MIDI system spans as many bars as the rest; the systems after it move, and its measures are
    // re-derived over the new length.
    if (CMidiSystem* partner = GetMidiSystem()) {
        partner->SetMeasureCount(m_multiRestCount);
        partner->RecomputeAllMeasures();
        // The changes are applied last, after the length is set and the measures are recomputed,
        // so one pass covers both.
        if (CMidiPart* part = partner->GetPart())
            part->ApplyChanges(true);
    }
}

// ---- Time signature
// -------------------------------------------------------------------------------------------

bool CSystem::OwnsTimeSignature() const {
    // Several systems can point to one time signature, but only the first of them owns it. Saving,
    // counting and collecting go through this test so that a shared signature is handled once.
    return m_timeSignature && m_timeSignature->IsFirstMeasure(this);
}

CTimeSignatureChunk* CSystem::SetTimeSignature(COperationTransaction* transaction, int32_t numerator,
                                               int32_t denominator) {
    // Asking for the ratio already in force changes nothing and records nothing, even when the
    // signature belongs to an earlier system. The caller may therefore get back a signature that
    // does not begin here.
    if (m_timeSignature && m_timeSignature->GetNumerator() == numerator &&
        m_timeSignature->GetDenominator() == denominator)
        return m_timeSignature;
    // Changing a shared signature would alter the earlier columns too, so a system that does not
    // own one gets its own first. Under a 4/4 that began earlier, a request for 3/4 inserts a new
    // signature here.
    if (!OwnsTimeSignature()) {
        const CScore* score = GetScore();
        const int32_t id = transaction ? transaction->NewObjectId()
                                       : TakeNextObjectId(score ? score->GetIdCounter() : nullptr);
        InsertTimeSignature(transaction, this, id);
    }
    // The member is read again because the insertion is what should have set it. If it is still
    // null there is nothing to change.
    if (!m_timeSignature)
        return nullptr;
    m_timeSignature->ChangeWithUndo(transaction, numerator, denominator, 1);
    return m_timeSignature;
}

void CSystem::AttachTimeSignature(CTimeSignatureChunk* timeSignature) {
    CTimeSignatureChunk* old = m_timeSignature;
    // The new pointer is stored before the old signature is told to drop this system, so the
    // removal already finds the replacement in place. A null argument only clears the link and
    // does not notify the old signature.
    m_timeSignature = timeSignature;
    if (old && timeSignature && old != timeSignature)
        old->RemoveSystem(this, true);
}

void CSystem::NormalizeTimeSignature(COperationTransaction* transaction) {
    if (!OwnsTimeSignature())
        return;
    const int32_t numerator = m_timeSignature->GetNumerator();
    const int32_t denominator = m_timeSignature->GetDenominator();
    // A denominator of 0 takes the numerator's value, so 4/0 becomes 4/4. Any other ratio is
    // passed on unchanged.
    m_timeSignature->ChangeWithUndo(transaction, numerator, denominator != 0 ? denominator : numerator, 1);
}

// ---- Barlines
// -------------------------------------------------------------------------------------------------

void CSystem::SetBarline(bool left, CBarlineChunk* barline, RemovedObjectList* removed) {
    CBarlineChunk*& slot = left ? m_leftBarline : m_rightBarline;
    // Setting the same barline again must stop here, or it would be released from this system and
    // then stored as if still linked.
    if (slot == barline)
        return;
    // The slot is emptied before the release, so a release that calls back into this system does
    // not meet the old pointer.
    CBarlineChunk* old = std::exchange(slot, nullptr);
    if (old)
        old->ReleaseFromSystem(this, removed);
    (left ? m_leftBarline : m_rightBarline) = barline;
}

void CSystem::DetachBarline(bool left, RemovedObjectList* removed) {
    CBarlineChunk* old = std::exchange(left ? m_leftBarline : m_rightBarline, nullptr);
    if (old)
        old->ReleaseFromSystem(this, removed);
}

// Drops the pointers without calling ReleaseFromSystem, unlike DetachBarline. Both sides are
// checked, as one barline could stand in either.
void CSystem::ForgetBarline(const CBarlineChunk* barline) {
    if (!barline)
        return;
    if (m_leftBarline == barline)
        m_leftBarline = nullptr;
    if (m_rightBarline == barline)
        m_rightBarline = nullptr;
}

// ---- Filling
// --------------------------------------------------------------------------------------------------

void CSystem::Populate(CSystemManager* manager, const std::vector<CStaff*>& staves, int columnIndex,
                       int32_t width) {
    m_systemManager = manager;
    SetWidthValue(width);
    m_columnIndex = columnIndex;
    // Slots left empty by the constructor are replaced by the new measures.
    m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), nullptr), m_measures.end());
    ObjectIdCounter* counter = manager ? manager->GetIdCounter() : nullptr;
    // Each entry of the list yields a slot, also a null staff, so the new slots keep the order of
    // the list.
    for (CStaff* staff : staves) {
        auto measure = std::make_unique<CMeasure>(TakeNextObjectId(counter));
        // The measure is linked to the system before the staff receives it. The staff gets a plain
        // pointer, and ownership goes to the slot at the end.
        measure->LinkToSystem(this, true);
        if (staff)
            staff->InsertMeasureAt(columnIndex, measure.get());
        m_measures.push_back(std::move(measure));
    }
}

void CSystem::InitSingle(CSystemManager* manager, const std::vector<CStaff*>& staves, int32_t measureId,
                         int32_t width) {
    m_systemManager = manager;
    SetWidthValue(width);
    m_columnIndex = 0;
    // Unlike Populate, this drops any measures already held, takes the measure's id from the
    // caller and fills one slot at column 0 for the first staff only.
    m_measures.clear();
    auto measure = std::make_unique<CMeasure>(measureId);
    measure->LinkToSystem(this, true);
    if (!staves.empty() && staves.front())
        staves.front()->InsertMeasureAt(0, measure.get());
    m_measures.push_back(std::move(measure));
}

void CSystem::FillMissingMeasures() {
    if (!m_systemManager)
        return;
    const int staffCount = m_systemManager->GetStaffCount();
    // Both counts bound the walk, so slots beyond the last staff are left as they are and staves
    // beyond the last slot get no measure.
    for (int i = 0; i < staffCount && size_t(i) < m_measures.size(); ++i) {
        if (m_measures[size_t(i)])
            continue;
        auto measure = std::make_unique<CMeasure>(TakeNextObjectId(m_systemManager->GetIdCounter()));
        CMeasure::SetSystemAndStaff(std::move(measure), this, m_systemManager->GetStaff(i));
    }
}

void CSystem::ReorderMeasures(const std::vector<CStaff*>& staves) {
    // The measures get other neighbours: visitors may stand next to the wrong staff now.
    NotePitchContextStale();
    // The neighbours must be noted before the vector is moved away, because the new order is
    // compared with them below.
    const std::vector<SlotNeighbours> before = NeighboursOfSlots();
    std::vector<std::unique_ptr<CMeasure>> old = std::move(m_measures);
    m_measures.clear();
    m_measures.resize(staves.size());
    for (std::unique_ptr<CMeasure>& measure : old) {
        if (!measure || !measure->GetStaff())
            continue;
        auto row = std::find(staves.begin(), staves.end(), measure->GetStaff());
        if (row == staves.end())
            continue;
        // The slot index is the staff's place in the new list, and the first measure found for a
        // staff wins. Slots A, B, C sorted to the staves of C and A become C, A, while B stays in
        // the old vector. A staff without a measure gets an empty slot.
        std::unique_ptr<CMeasure>& slot = m_measures[size_t(row - staves.begin())];
        if (!slot)
            slot = std::move(measure);
    }
    // A measure with other slot neighbours reads another context through its cross-staff heads, also when
    // no visitor stood next to it to be dropped.
    for (const SlotNeighbours& now : NeighboursOfSlots()) {
        // In that example A had nothing above and B below, and now has C above and nothing below,
        // so its entry is not found and it is marked. The old vector still holds the leftovers, so
        // the noted pointers remain valid during the comparison.
        if (std::find(before.begin(), before.end(), now) == before.end())
            now.measure->MarkPitchContextStale();
    }
    // What is left in the old vector belongs to no staff of the grid any more (or doubles another measure of
    // its staff) and dies here, after the new vector is complete.
    old.clear();
}

std::vector<CSystem::SlotNeighbours> CSystem::NeighboursOfSlots() const {
    std::vector<SlotNeighbours> list;
    // An empty slot gets no entry of its own, but it shows up as a null neighbour in the entries
    // beside it.
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i])
            list.push_back({m_measures[i].get(), i > 0 ? m_measures[i - 1].get() : nullptr,
                            i + 1 < m_measures.size() ? m_measures[i + 1].get() : nullptr});
    }
    return list;
}

// ---- Passes
// ---------------------------------------------------------------------------------------------------

void CSystem::DeselectAll() {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->DeselectAll();
    }
    // Reaches the signature from any system that shares it, not just from its owner.
    if (m_timeSignature)
        m_timeSignature->Deselect();
}

void CSystem::ShiftRecognitionPages(int32_t delta) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        tagRecogRect rect = measure->GetRecognitionRect();
        // A page of -1 is left alone by any shift. The sum is made in 64 bits and held at -1 or
        // above, so page 2 shifted by -5 ends at -1 and later shifts pass it by.
        if (rect.page == -1)
            continue;
        rect.page = int32_t(std::clamp<int64_t>(int64_t(rect.page) + delta, -1, INT32_MAX));
        measure->SetRecognitionRectDirect(rect);
    }
}

void CSystem::MarkVisibleStaves(std::vector<bool>& bits) const {
    // The list only grows, and bits already set stay set, so calls on several systems add up to
    // the staves visible in at least one of them.
    if (bits.size() < m_measures.size())
        bits.resize(m_measures.size(), false);
    for (size_t i = 0; i < m_measures.size(); ++i)
        bits[i] = bits[i] || (m_measures[i] && m_measures[i]->IsVisible());
}

void CSystem::CountChunkTags(std::map<uint32_t, int>& counts) const {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure && measure->IsVisible())
            measure->CountChunkTags(counts);
    }
    // Counts are added to what the map already holds. A signature that spans several systems is
    // counted once, by its owner, whereas measures count only while visible.
    if (OwnsTimeSignature())
        ++counts[MakeTag("tmsg")];
}

void CSystem::ShowRegularMeasures(COperationTransaction* transaction) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure && !measure->IsOnOssiaStaff())
            measure->SetVisible(transaction, true);
    }
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CSystem::Save(CZudWriter& writer, bool selectionOnly) {
    writer.BeginRecord(GetTag(), GetId());
    const CPart* part = GetPart();
    // A missing part, barline or time signature is written as id 0. The fields must keep this
    // order, since Read takes them one after another.
    writer.WriteU32(part ? uint32_t(part->GetId()) : 0u);
    writer.WriteU32(m_leftBarline ? uint32_t(m_leftBarline->GetId()) : 0u);
    writer.WriteU32(m_rightBarline ? uint32_t(m_rightBarline->GetId()) : 0u);
    writer.WriteU32(m_timeSignature ? uint32_t(m_timeSignature->GetId()) : 0u);
    writer.WriteU32(uint32_t(m_multiRestCount));
    // An id list the 16-bit count cannot hold fails the stream rather than wrap.
    std::vector<int32_t> ids;
    // An empty slot is written as 0, so the others keep their positions when the list is read
    // back.
    for (const std::unique_ptr<CMeasure>& measure : m_measures)
        ids.push_back(measure ? measure->GetId() : 0);
    writer.WriteIntVector(ids);
    // The stored width is saved, not the laid out one, so a scaling of the layout does not reach
    // the record.
    writer.WriteU32(uint32_t(m_storedWidth));
    // Only the low 16 bits are written. Read turns them back through int16_t, so a negative
    // spacing survives: -1 goes out as 65535 and returns as -1.
    writer.WriteU16(uint16_t(m_spacing));
    writer.WriteI32(m_leftIndent);
    writer.WriteI32(m_rightIndent);
    writer.WriteI32(m_namePosition);
    writer.WriteI32(m_topOffset);
    writer.WriteU8(m_followsMeter ? 1 : 0);
    writer.EndRecord();

    // The measures follow as records of their own after this one is closed. The shared time
    // signature is written by its owner alone, and for a selection only if it is selected.
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->Save(writer, selectionOnly);
    }
    if (OwnsTimeSignature() && (!selectionOnly || m_timeSignature->IsInSelection()))
        m_timeSignature->Save(writer, selectionOnly);
}

void CSystem::PrepareReferences() {
    std::vector<PendingRow>& rows = PendingReferences();
    // Only what is missing is filled in, so ids already set are kept. Afterwards the part, barline
    // and time signature rows can be indexed without further checks.
    rows.resize(RowCount);
    if (rows[RowPart].empty())
        rows[RowPart].assign(1, 0);
    if (rows[RowBarlines].size() < 2)
        rows[RowBarlines].resize(2, 0);
    if (rows[RowTimeSignature].empty())
        rows[RowTimeSignature].assign(1, 0);
}

void CSystem::SetPartIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowPart][0] = id;
}

void CSystem::AddMeasureIdRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    // The id list and the slots grow together, because ResolveReference uses an id's position in
    // the list as the slot index.
    PendingReferences()[RowMeasures].push_back(id);
    m_measures.emplace_back();
}

void CSystem::SetLeftBarlineRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowBarlines][0] = id;
}

void CSystem::SetRightBarlineRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowBarlines][1] = id;
}

void CSystem::SetTimeSignatureRef(int32_t id) {
    if (PendingReferences().size() < RowCount)
        PrepareReferences();
    PendingReferences()[RowTimeSignature][0] = id;
}

bool CSystem::HasTimeSignatureRef() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    // An id of 0 means no time signature, as Save writes it.
    return rows.size() >= RowCount && !rows[RowTimeSignature].empty() && rows[RowTimeSignature][0] != 0;
}

void CSystem::Read(CZudReader& reader) {
    // Ids from an earlier read are dropped before the rows are set up again, so they cannot mix
    // with the new record.
    PendingReferences().clear();
    PrepareReferences();
    std::vector<PendingRow>& rows = PendingReferences();
    reader.ReadBE(rows[RowPart][0], 4);
    reader.ReadBE(rows[RowBarlines][0], 4);
    reader.ReadBE(rows[RowBarlines][1], 4);
    reader.ReadBE(rows[RowTimeSignature][0], 4);
    // A count of bars: a negative one reads as an ordinary bar.
    if (reader.FieldFits(4))
        m_multiRestCount = std::max(reader.ReadI32(), int32_t(0));
    // A field that does not fit in the record is skipped, and the member keeps the value it had.
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[RowMeasures]);
    m_measures.clear();
    // One empty slot per id, zeros included. ResolveReference fills them later.
    m_measures.resize(rows[RowMeasures].size());
    if (reader.FieldFits(4))
        SetWidthValue(reader.ReadI32());
    if (reader.FieldFits(2))
        m_spacing = int16_t(reader.ReadU16());
    reader.ReadField(m_leftIndent);
    reader.ReadField(m_rightIndent);
    reader.ReadField(m_namePosition);
    reader.ReadField(m_topOffset);
    reader.ReadField(m_followsMeter);
}

void CSystem::ResolveReference(CScoreObject* object) {
    // An object with id 0 must not go on: 0 stands for no reference in the rows, so it would match
    // an empty slot or a missing barline.
    if (!object || object->GetId() == 0)
        return;
    const std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() < RowCount)
        return;
    const int32_t id = object->GetId();
    const uint32_t tag = object->GetTag();
    if (tag == MakeTag("brln")) {
        auto* barline = dynamic_cast<CBarlineChunk*>(object);
        if (!barline)
            return;
        // Barlines are held by both their systems; the first to take one claims it for the load. A side is
        // linked only when the barline's record names this system on the matching side, and then on both
        // sides at once.
        const auto& barlineRows = barline->PendingReferences();
        // The barline's row lists its left system first and its right system second. The sides
        // cross over: a barline that has this system on its left is this system's right barline.
        const bool namesUsAsLeft =
            !barlineRows.empty() && !barlineRows[0].empty() && barlineRows[0][0] == GetId();
        const bool namesUsAsRight =
            !barlineRows.empty() && barlineRows[0].size() > 1 && barlineRows[0][1] == GetId();
        if (id == rows[RowBarlines][0] && !m_leftBarline && namesUsAsRight) {
            barline->Claim();
            barline->AttachToSystem(this, CBarlineChunk::SideLeft);
        }
        if (id == rows[RowBarlines][1] && !m_rightBarline && namesUsAsLeft) {
            barline->Claim();
            barline->AttachToSystem(this, CBarlineChunk::SideRight);
        }
    } else if (tag == MakeTag("meas")) {
        auto* measure = dynamic_cast<CMeasure*>(object);
        const PendingRow& ids = rows[RowMeasures];
        // The position of the id in the list gives the slot. An id listed twice resolves to its
        // first position only.
        auto found = std::find(ids.begin(), ids.end(), id);
        if (!measure || found == ids.end())
            return;
        // Taken only when the measure's record names this system too.
        const auto& measureRows = measure->PendingReferences();
        if (!measureRows.empty() && !measureRows[0].empty() && measureRows[0][0] != GetId())
            return;
        const size_t slot = size_t(found - ids.begin());
        // Claim comes last in the chain, so a measure is claimed only once its slot is known to be
        // free and it does not already stand in this system. From then on the slot owns it.
        if (slot >= m_measures.size() || m_measures[slot] || IndexOfMeasure(measure) >= 0 ||
            !measure->Claim())
            return;
        measure->m_system = this;
        measure->MarkPitchContextStale();
        m_measures[slot].reset(measure);
    } else if (tag == MakeTag("part")) {
        auto* part = dynamic_cast<CPart*>(object);
        // The part itself is not stored. Its system manager is, and GetPart finds the part through
        // it.
        if (part && id == rows[RowPart][0])
            m_systemManager = part->GetSystemManager();
    } else if (tag == MakeTag("tmsg")) {
        auto* timeSignature = dynamic_cast<CTimeSignatureChunk*>(object);
        if (timeSignature && id == rows[RowTimeSignature][0] && m_timeSignature != timeSignature) {
            // The first system of a time signature owns it; the first claim wins.
            timeSignature->Claim();
            timeSignature->AddSystem(this, false);
        }
    }
}

// ---- Score object behaviour
// -----------------------------------------------------------------------------------

void CSystem::SetInSelection(bool inSelection) {
    CScoreObject::SetInSelection(inSelection);
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->SetInSelection(inSelection);
    }
    if (m_timeSignature)
        m_timeSignature->SetInSelection(inSelection);
}

bool CSystem::UpdateInSelection() {
    bool inSelection = false;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        // The update is called first and the loop never stops early, so each measure refreshes its
        // own state even after one was found selected.
        if (measure && measure->UpdateInSelection())
            inSelection = true;
    }
    if (m_timeSignature && m_timeSignature->UpdateInSelection())
        inSelection = true;
    // Calls the base version on purpose of scope: the override in this class would push the
    // combined result down and mark every measure as selected because one was.
    CScoreObject::SetInSelection(inSelection);
    return inSelection;
}

void CSystem::CollectObjects(std::vector<CScoreObject*>& list) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->CollectObjects(list);
    }
    // A shared signature is listed by its owner only, so collecting several systems does not list
    // it twice. The system itself comes after its content.
    if (OwnsTimeSignature())
        m_timeSignature->CollectObjects(list);
    list.push_back(this);
}
