// Converting a staff between standard, tablature and percussion notation, and rebuilding its clefs and key
// signatures.

#include <vector>

#include "platform/ProgressDlg.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagClef = MakeTag("clef");
// End position of the range deletions below, which start at position 0.
constexpr int32_t kWholeMeasure = 0x8000;

// A new persistent id: from the transaction, else from the document's counter (0 without either).
int32_t NewId(COperationTransaction* transaction, const CStaff& staff) {
    return transaction ? transaction->NewObjectId() : TakeNextObjectId(staff.GetIdCounter());
}

// A clef of the kind at position 0 of the measure, with undo.
CClefChunk* InsertStartClef(COperationTransaction* transaction, const CStaff& staff, CMeasure* measure,
                            int32_t kind) {
    // The insertion can yield null. The kind is then not set, and a caller that goes on to use the
    // clef must test the result.
    CClefChunk* clef = InsertClefChunk(transaction, measure, 0, NewId(transaction, staff));
    if (clef)
        clef->SetKindWithUndo(transaction, kind);
    return clef;
}

// Ties Begin and End to a scope, so an early return cannot leave an undo group open. A null
// transaction makes it do nothing. Copying is barred because each copy would call End again.
class CUndoGroup {
public:
    CUndoGroup(COperationTransaction* transaction, uint32_t label) : m_transaction(transaction) {
        if (m_transaction)
            m_transaction->Begin(label);
    }
    ~CUndoGroup() {
        if (m_transaction)
            m_transaction->End();
    }
    CUndoGroup(const CUndoGroup&) = delete;
    CUndoGroup& operator=(const CUndoGroup&) = delete;

private:
    COperationTransaction* m_transaction;
};

// The same pairing for a progress phase, with a null dialog allowed. Nested phases end in reverse
// order of their construction, so an inner phase must be declared after the outer one.
class CProgressPhase {
public:
    CProgressPhase(CProgressDlg* progress, int32_t steps) : m_progress(progress) {
        if (m_progress)
            m_progress->BeginPhase(steps);
    }
    ~CProgressPhase() {
        if (m_progress)
            m_progress->EndPhase();
    }
    void Step() {
        if (m_progress)
            m_progress->Step();
    }
    CProgressPhase(const CProgressPhase&) = delete;
    CProgressPhase& operator=(const CProgressPhase&) = delete;

private:
    CProgressDlg* m_progress;
};

} // namespace

void CStaff::ConvertTabToStandard(COperationTransaction* transaction, CProgressDlg* progress) {
    CProgressPhase outer(progress, 2);
    // Read before the loop resets the line counts and the clefs are deleted; the choice of the new
    // clef depends on the old state.
    const bool wasTablature = IsTablature();
    const CMeasure* first = GetMeasure(0);
    const int32_t firstLines =
        first ? first->GetParam(CMeasure::ParamLineCount) : CMeasure::kDefaultLineCount;
    {
        CUndoGroup group(transaction, kTextInsertClef);
        // The note pitches are refreshed while the old lines and clefs are still in place.
        RefreshVoiceChunks();
        for (CMeasure* measure : m_measures) {
            if (!measure)
                continue;
            const int32_t lines = measure->GetParam(CMeasure::ParamLineCount);
            if (lines > 2) {
                // Five lines keep the height of the old staff.
                const int64_t spacing =
                    int64_t(lines - 1) * measure->GetParam(CMeasure::ParamLineSpacing) / 4;
                measure->SetParam(transaction, CMeasure::ParamLineSpacing, int32_t(spacing));
            }
            measure->SetParam(transaction, CMeasure::ParamLineCount, CMeasure::kDefaultLineCount);
            measure->SetParam(transaction, CMeasure::ParamLineBase, CMeasure::kDefaultLineBase);
        }
        DeleteClefs(transaction);
        // A tablature of four strings becomes a bass staff, one of six a treble staff. A
        // percussion staff gets the treble clef whatever its line count.
        const int32_t kind =
            wasTablature && firstLines < 6 ? int32_t(CClefChunk::KindBass) : int32_t(CClefChunk::KindTreble);
        InsertStartClef(transaction, *this, GetMeasure(0), kind);

        outer.Step();
        CProgressPhase perMeasure(progress, GetMeasureCount());
        // Ties wait until every measure holds heads again: a tie may reach into the next measure.
        std::vector<CMeasure::SConvertedTie> ties;
        for (CMeasure* measure : m_measures) {
            if (measure)
                measure->ConvertChordsToStandard(transaction, &ties);
            // Null measures count as steps too, because the phase was opened with the full measure
            // count.
            perMeasure.Step();
        }
        CMeasure::TieConvertedHeads(transaction, ties);
    }
}

// Returns false only for a line count out of range, before any undo group or progress phase is
// opened. A non-null pitches array must hold count values. With convertExisting false, a staff
// that is already tablature skips the way through standard notation and only has its lines, clef
// and chords redone.
bool CStaff::ConvertToTablature(COperationTransaction* transaction, int32_t count, const int32_t* pitches,
                                bool convertExisting, CProgressDlg* progress) {
    // The line spacing divides by count - 1, and a measure holds at most 32 lines.
    if (count < 2 || count > CMeasure::kMaxLineCount)
        return false;
    CProgressPhase outer(progress, 2);
    CUndoGroup group(transaction, kTextInsertClef);
    // This conversion opens its own undo group inside the one above, so both stages belong to one
    // outer group.
    if (IsPercussion() || (IsTablature() && convertExisting))
        ConvertTabToStandard(transaction, progress);

    RefreshVoiceChunks();
    for (CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        const int64_t lines = measure->GetParam(CMeasure::ParamLineCount);
        const int64_t spacing =
            int64_t(measure->GetParam(CMeasure::ParamLineSpacing)) * (lines - 1) / (count - 1);
        measure->SetParam(transaction, CMeasure::ParamLineSpacing, int32_t(spacing));
        measure->SetParam(transaction, CMeasure::ParamLineCount, count);
        // The base drops by one for each added line: 32769 for four lines, 32767 for six.
        measure->SetParam(transaction, CMeasure::ParamLineBase, 32773 - count);
    }
    DeleteClefs(transaction);
    DeleteKeySignatures(transaction);
    CClefChunk* clef = InsertStartClef(transaction, *this, GetMeasure(0), CClefChunk::KindTablature);
    // With six strings pitches[0] goes to string 5 and pitches[5] to string 0. The tuning is set
    // before the chords are converted below.
    if (clef && pitches) {
        // The first pitch tunes the highest string.
        for (int32_t i = 0; i < count; ++i)
            clef->SetTabStringPitchWithUndo(transaction, count - 1 - i, pitches[i]);
    }

    outer.Step();
    {
        CProgressPhase perMeasure(progress, GetMeasureCount());
        for (CMeasure* measure : m_measures) {
            if (measure)
                measure->ConvertChordsToTablature(transaction);
            perMeasure.Step();
        }
    }
    outer.Step();

    SetNames(transaction, std::string(), std::string());
    for (int voice = 0; voice < kVoiceCount; ++voice)
        ChangeVoiceProgram(transaction, voice, 255);
    // Only a count of six selects the six-string entry; four or seven strings, for example, take
    // the other one.
    SetTemplate(transaction, count == 6 ? kEntrySixStringTab : kEntryOtherTab);
    // These passes run once every measure has its new chords, and the spanning symbols are
    // refreshed before their extents are updated.
    RefreshLongChunks();
    UpdateLongChunkExtents();
    ComputeEventTimes();
    return true;
}

// A tablature staff goes through standard notation first. For other staves only clefs and key
// signatures are replaced, and line counts and chords stay as they are.
void CStaff::MakePercussion(COperationTransaction* transaction, CProgressDlg* progress) {
    if (IsPercussion())
        return;
    CProgressPhase outer(progress, 2);
    {
        CUndoGroup group(transaction, kTextInsertClef);
        if (IsTablature())
            ConvertTabToStandard(transaction, progress);
        outer.Step();
        DeleteClefs(transaction);
        DeleteKeySignatures(transaction);
        InsertStartClef(transaction, *this, GetMeasure(0), CClefChunk::KindPercussion);
    }
    outer.Step();
}

void CStaff::DeleteClefs(COperationTransaction* transaction) {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->DeleteChunksInRange(transaction, kTagClef, 0, kWholeMeasure, false, false);
    }
}

// Differs from DeleteClefs only in the first flag passed to DeleteChunksInRange; ResetClefs
// chooses between the two.
void CStaff::DeleteClefsIncluding(COperationTransaction* transaction) {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->DeleteChunksInRange(transaction, kTagClef, 0, kWholeMeasure, true, false);
    }
}

void CStaff::DeleteKeySignatures(COperationTransaction* transaction) {
    for (CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        CKeySignatureChunk* key = measure->GetKeySignature();
        // A measure can report a signature that began in an earlier one, so only the measure where
        // it starts deletes it.
        if (key && key->IsFirstMeasure(measure))
            key->DeleteWithUndo(transaction, 0);
    }
}

// Reduces the staff to one signature, copied from the first visible measure. If that measure has
// two sharps and a later one four, the whole staff ends up with two. Without a visible measure or
// a signature there, the new one has a count of zero.
void CStaff::ResetKeySignatures(COperationTransaction* transaction) {
    int32_t count = 0;
    uint8_t kind = CKeySignatureChunk::kSharps;
    if (const CMeasure* visible = GetFirstVisibleMeasure()) {
        if (const CKeySignatureChunk* key = visible->GetKeySignature()) {
            count = key->GetCount();
            kind = key->GetKind();
        }
    }
    // Count and kind were copied above because this call may delete the signature they came from.
    DeleteKeySignatures(transaction);
    CMeasure* first = GetMeasure(0);
    if (!first)
        return;
    if (CKeySignatureChunk* key = InsertKeySignature(transaction, NewId(transaction, *this), first))
        key->ChangeWithUndo(transaction, count, kind, 1);
    LinkKeySignatures();
}

// Leaves one start clef of the kind found in the first visible measure, or treble if none is
// found. The kind is copied first, since the deletion may remove that clef.
void CStaff::ResetClefs(COperationTransaction* transaction, bool includeFlag) {
    int32_t kind = CClefChunk::KindTreble;
    if (const CMeasure* visible = GetFirstVisibleMeasure()) {
        if (const CClefChunk* clef = visible->GetStartClef())
            kind = clef->GetKind();
    }
    if (includeFlag)
        DeleteClefsIncluding(transaction);
    else
        DeleteClefs(transaction);
    InsertStartClef(transaction, *this, GetMeasure(0), kind);
}

void CStaff::RemoveRedundantKeySignatures(COperationTransaction* transaction) {
    bool haveKept = false;
    int32_t keptCount = 0;
    uint8_t keptKind = 0;
    for (CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        CKeySignatureChunk* key = measure->GetKeySignature();
        if (!key || !key->IsFirstMeasure(measure))
            continue;
        // Compared with the last signature kept, not with the first. For two sharps, two sharps,
        // none, two sharps, only the second is deleted. The mode is not compared, so signatures
        // that differ in mode alone count as equal.
        if (haveKept && key->GetKind() == keptKind && key->GetCount() == keptCount) {
            key->DeleteWithUndo(transaction, 0);
            continue;
        }
        haveKept = true;
        keptCount = key->GetCount();
        keptKind = key->GetKind();
    }
    LinkKeySignatures();
}

void CStaff::RemoveRedundantClefs(COperationTransaction* transaction) {
    // Automatic relinking is off during the loop, so the clefs are relinked in one pass at the
    // end. The flag is restored only if it was on before, while the final relink runs either way.
    const bool wasAuto = m_autoRelink;
    DisableAutoRelink();
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->RemoveRedundantClefs(transaction);
    }
    if (wasAuto)
        EnableAutoRelink();
    RelinkClefs();
}

void CStaff::RefreshVoiceChunks() {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->RefreshNotePitches();
    }
}

void CStaff::UpdateLongChunkExtents() {
    for (size_t i = 0; i < m_longChunks.size(); ++i)
        m_longChunks[i]->UpdatePieceExtents();
}

void CStaff::ComputeEventTimes() {
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->ComputeEventTimes(false);
    }
}

// Fills a missing start clef or key signature in the first measure from the measures after it.
// Each search passes over hidden measures and ends with the first visible one, which is still
// examined: with slots 1 and 2 hidden and 3 visible, slot 4 is never reached. Unlike the other
// edits here, it does nothing without a transaction.
void CStaff::MoveStartSymbolsToFirstMeasure(COperationTransaction* transaction) {
    CMeasure* first = GetMeasure(0);
    if (!transaction || !first || !first->IsVisible())
        return;
    transaction->Begin(0);
    if (!first->FindStartClefChunk()) {
        for (int slot = 1; slot < GetMeasureCount(); ++slot) {
            CMeasure* measure = GetMeasure(slot);
            if (!measure)
                break;
            if (CClefChunk* clef = measure->FindStartClefChunk()) {
                // A hidden clef stays where it is but still ends the search, so no later clef is
                // taken in its place.
                if (!clef->IsHidden())
                    clef->MoveToMeasureWithUndo(transaction, first, 0);
                break;
            }
            if (measure->IsVisible())
                break;
        }
    }
    if (!first->GetKeySignature()) {
        for (int slot = 1; slot < GetMeasureCount(); ++slot) {
            CMeasure* measure = GetMeasure(slot);
            if (!measure)
                break;
            CKeySignatureChunk* key = measure->GetKeySignature();
            if (key && key->IsFirstMeasure(measure)) {
                // The clef is moved as an object, but the key signature is recreated in the first
                // measure and the old one deleted. Its values are copied before the insertion and
                // do not depend on the old signature afterwards.
                const int32_t count = key->GetCount();
                const uint8_t kind = key->GetKind();
                const uint8_t mode = key->GetMode();
                if (CKeySignatureChunk* moved =
                        InsertKeySignature(transaction, transaction->NewObjectId(), first))
                    moved->ChangeWithUndo(transaction, count, kind, mode);
                key->DeleteWithUndo(transaction, 0);
                break;
            }
            if (measure->IsVisible())
                break;
        }
    }
    // Both relinks run after the moves and before the undo group is closed.
    RelinkClefs();
    LinkKeySignatures();
    transaction->End();
}
