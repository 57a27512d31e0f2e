// The removals and changes of one symbol that Delete-by-group mode and the insert tools call. Each removal or
// change is one undo group on the editor's transaction; nested groups of the chunks' own setters fold into
// it.
#include <cstdlib>

#include "score/layout/StaffLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpStemArticulationChg.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kLabelDeleteNotehead = 44008;
constexpr uint32_t kLabelDeleteNote = 44011;
constexpr uint32_t kLabelDeleteRest = 44015;
constexpr uint32_t kLabelDeleteArticulation = 44042;
constexpr uint32_t kLabelDeleteRepeatLast = 44087;
constexpr uint32_t kLabelDeleteMultiRest = 44089;
constexpr uint32_t kLabelRemoveAltRepeat = 44123;
constexpr uint32_t kLabelDeleteOssia = 44139;
constexpr uint32_t kLabelChangeNote = 44158;
constexpr uint32_t kLabelChangeRest = 44159;
constexpr uint32_t kLabelDeleteFermata = 44161;
constexpr uint32_t kLabelDeleteSelectedArticulations = 44199;
constexpr uint32_t kLabelDeleteTremolo = 44193;

// The step of a staff-position code (0x80000 | (0x8000 + step)).
int32_t StepOf(int32_t staffPosition) {
    // For 0x88003 the mask leaves 0x8003 and the result is 3; for 0x87fff it is -1, so steps below
    // the origin come out negative.
    return (staffPosition & 0xffff) - 0x8000;
}

} // namespace

// ---- Removals

namespace {

// Deletes a chord or rest in the caller's group; its event goes with it when it held no other voice. The
// measure then tidies its voices and beams (reorder and rebeam only for staff notation).
void DeleteDurationSymbol(CDurationChunk* symbol, COperationTransaction* transaction, bool standardStaff,
                          bool autoBeaming) {
    // The event and the measure are fetched while the symbol is still in place, since both are
    // needed after its deletion.
    CVerticalEventChunk* event = symbol->GetVerticalEvent();
    CMeasure* measure = symbol->GetMeasure();
    symbol->DeleteWithUndo(transaction, 0);
    if (event != nullptr && event->CountVoices(false) == 0)
        event->DeleteWithUndo(transaction, 0);
    if (measure == nullptr)
        return;
    if (standardStaff) {
        // Voices are put in order before the beams are handled, so the beaming works on the voices
        // as they stand without the deleted symbol.
        measure->ReorderOwnVoices(transaction);
        // A beam left with one chord is no beam; with Auto-Beaming the voices beam again.
        if (autoBeaming)
            measure->Rebeam(transaction);
        else
            measure->RemoveBrokenBeams(transaction);
    }
    // Asked for on both paths: tablature skips the voice and beam work but its measure still has
    // to close the gap.
    measure->RequestRespace();
}

} // namespace

void CScoreEditor::DeleteChord(CStemChunk* chord) {
    if (chord == nullptr)
        return;
    CGroupScope group(m_transaction, kLabelDeleteNote);
    // Auto-Beaming is one bit of the palette's tool mode, read at the moment of the deletion.
    DeleteDurationSymbol(chord, m_transaction, true,
                         (GetPalette().GetToolMode() & CPaletteManager::AutoBeaming) != 0);
}

void CScoreEditor::DeleteTablatureChord(CTabulatureStemChunk* chord) {
    if (chord == nullptr)
        return;
    CGroupScope group(m_transaction, kLabelDeleteNote);
    // The first false skips reordering and beams altogether, so the second one has no effect here.
    DeleteDurationSymbol(chord, m_transaction, false, false);
}

void CScoreEditor::DeleteRest(CRestChunk* rest) {
    if (rest == nullptr)
        return;
    CGroupScope group(m_transaction, kLabelDeleteRest);
    DeleteDurationSymbol(rest, m_transaction, true,
                         (GetPalette().GetToolMode() & CPaletteManager::AutoBeaming) != 0);
}

// Works only on a head whose stem is a CStemChunk; a note on any other stem is left alone.
// Deleting the last head takes the chord with it, through DeleteChord, whose group nests in this
// one so that a single undo restores both.
void CScoreEditor::DeleteNotehead(CNoteChunk* note) {
    auto* chord = note != nullptr ? dynamic_cast<CStemChunk*>(note->GetStem()) : nullptr;
    if (chord == nullptr)
        return;
    CGroupScope group(m_transaction, kLabelDeleteNotehead);
    // Kept in a local because the chord may be gone by the time the measure is asked to respace.
    CMeasure* measure = chord->GetMeasure();
    note->DeleteWithUndo(m_transaction, 0);
    // A chord without heads is no chord.
    if (chord->GetNoteCount() == 0)
        DeleteChord(chord);
    // Needed when the chord survives with fewer heads; after DeleteChord it merely repeats the
    // request.
    if (measure != nullptr)
        measure->RequestRespace();
}

// Opens no group scope of its own, unlike its neighbours, and leaves the beams and spacing of the
// measure to the chunk's own deletion or to the caller.
void CScoreEditor::DeleteChunk(CChunk* chunk) {
    if (chunk != nullptr)
        chunk->DeleteWithUndo(m_transaction, 0);
}

void CScoreEditor::ChangeValueAndDots(CDurationChunk* duration, int32_t valueIndex, int32_t dots) {
    // Returns only when value and dots both match. If just one differs, both setters below run.
    if (duration == nullptr || (duration->GetNoteValue() == valueIndex && duration->GetDots() == dots))
        return;
    CMeasure* measure = duration->GetMeasure();
    {
        // The inner block ends the group before the long chunks are refreshed; that refresh takes
        // no transaction, so it isn't part of the recorded change.
        CGroupScope group(m_transaction, kLabelChangeNote);
        duration->SetDurationValueWithUndo(m_transaction, valueIndex);
        duration->SetDotsWithUndo(m_transaction, dots, false);
        if (measure != nullptr) {
            // Beams depend on the note values, so they are rebuilt only after both value and dots
            // are set, and only with Auto-Beaming on; otherwise the existing beams stay as they
            // are.
            if ((GetPalette().GetToolMode() & CPaletteManager::AutoBeaming) != 0)
                measure->Rebeam(m_transaction);
            measure->RequestRespace();
        }
    }
    // Slurs, tuplets and the like follow their chords' new extents.
    if (measure != nullptr && measure->GetStaff() != nullptr)
        measure->GetStaff()->RefreshLongChunks();
}

// Each property is compared on its own, so only those that differ reach the undo record. The
// reordering, rebeaming and respacing of the measure follow even when none of them changed.
void CScoreEditor::ChangeRest(CRestChunk* rest, int32_t valueIndex, int32_t dots, bool hidden) {
    if (rest == nullptr)
        return;
    CMeasure* measure = rest->GetMeasure();
    CGroupScope group(m_transaction, kLabelChangeRest);
    if (rest->GetNoteValue() != valueIndex)
        rest->SetDurationValueWithUndo(m_transaction, valueIndex);
    if (rest->GetDots() != dots)
        rest->SetDotsWithUndo(m_transaction, dots, false);
    if (rest->IsHidden() != hidden)
        rest->SetHiddenWithUndo(m_transaction, hidden);
    if (measure != nullptr) {
        // Runs before Rebeam, so that the beams are built on voices already in order.
        measure->ReorderOwnVoices(m_transaction);
        if ((GetPalette().GetToolMode() & CPaletteManager::AutoBeaming) != 0)
            measure->Rebeam(m_transaction);
        measure->RequestRespace();
    }
}

void CScoreEditor::RemoveFermata(CDurationChunk* chord) {
    // A fermata value of 0 means none, so a chord without one gets no undo group.
    if (chord == nullptr || chord->GetFermata() == 0)
        return;
    CGroupScope group(m_transaction, kLabelDeleteFermata);
    chord->SetFermataWithUndo(m_transaction, 0);
}

namespace {

// The articulation slot of a palette tool; -1 for a tool that names none.
int ArticulationSlotOf(uint32_t tool) {
    // Several tools can share one slot: 16443 to 16446 all give TremoloStrokes, 16549 and 16550
    // give Bow, 16516 and 16517 give Sforzato. Removal therefore clears whatever the slot holds,
    // not just the variant that the tool would insert.
    switch (tool) {
    case 16434:
        return CStemArticulations::Staccato;
    case 16437:
        return CStemArticulations::Accent;
    case 16438:
        return CStemArticulations::SoftAccent;
    case 16548:
        return CStemArticulations::Turn;
    case 16435:
        return CStemArticulations::Tenuto;
    case 16441:
        return CStemArticulations::Mordent;
    case 16442:
        return CStemArticulations::InvertedMordent;
    case 16443:
    case 16444:
    case 16445:
    case 16446:
        return CStemArticulations::TremoloStrokes;
    case 16549:
    case 16550:
        return CStemArticulations::Bow;
    case 16516:
    case 16517:
        return CStemArticulations::Sforzato;
    default:
        return -1;
    }
}

} // namespace

// The tool must name a slot even when the chord is selected, although the selection path then
// ignores which slot it was and hands the work to the part. An unselected chord loses just the one
// slot.
void CScoreEditor::RemoveArticulation(CStemChunk* chord, uint32_t tool) {
    const int slot = ArticulationSlotOf(tool);
    if (chord == nullptr || slot < 0)
        return;
    // A selected chord stands for the whole selection.
    if (chord->IsSelected() && m_part != nullptr) {
        CGroupScope group(m_transaction, kLabelDeleteSelectedArticulations);
        m_part->DeleteSelectedArticulations(m_transaction);
        return;
    }
    // The whole set is copied, one slot is cleared, and the set is written back in a single
    // undoable change, so the other slots keep their values.
    CStemArticulations articulations = chord->GetArticulations();
    if (articulations.Get(slot) == 0)
        return;
    articulations.Set(slot, 0);
    CGroupScope group(m_transaction, kLabelDeleteArticulation);
    chord->SetArticulationsWithUndo(m_transaction, articulations);
}

void CScoreEditor::RemoveTremolo(CStemChunk* chord) {
    if (chord == nullptr || chord->GetTremolo() == nullptr)
        return;
    CMeasure* measure = chord->GetMeasure();
    CGroupScope group(m_transaction, kLabelDeleteTremolo);
    // The tremolo is deleted through its own data rather than through the chord, which stays. The
    // measure was read beforehand for the respacing that follows.
    chord->GetTremolo()->DeleteWithUndo(m_transaction);
    if (measure != nullptr)
        measure->RequestRespace();
}

// Starts from the barline that carries the ending mask and clears both marks of the ending in one
// group. An end that wasn't found, or that carries no end flag, is passed over and the mask is
// still removed.
void CScoreEditor::RemoveAltRepeat(CBarlineChunk* barline) {
    if (barline == nullptr || barline->GetEndingMask() == 0)
        return;
    CGroupScope group(m_transaction, kLabelRemoveAltRepeat);
    // The end is found while the start still has its mask.
    CBarlineChunk* end = barline->FindEndingEnd();
    barline->SetEndingMaskWithUndo(m_transaction, 0);
    if (end != nullptr && end->GetEndingEnd())
        end->SetEndingEndWithUndo(m_transaction, false);
}

// Clears only the end flag on this barline; the mask at the start of the ending is not touched.
void CScoreEditor::RemoveAltRepeatEnd(CBarlineChunk* barline) {
    if (barline == nullptr || !barline->GetEndingEnd())
        return;
    CGroupScope group(m_transaction, kLabelRemoveAltRepeat);
    barline->SetEndingEndWithUndo(m_transaction, false);
}

namespace {

// The measure under x whose staff holds the staff position: from one step below the first line to
// 2 x lines - 1 steps above it.
CMeasure* MeasureOnStaffAt(const CScoreEditor& editor, int32_t logicalX, int32_t staffPosition) {
    const CStaffLine* staffLine = editor.GetCurrentStaffLine();
    if (staffLine == nullptr)
        return nullptr;
    int32_t offset = 0;
    CMeasure* measure = editor.FindMeasureAt(logicalX, offset);
    if (measure == nullptr)
        return nullptr;
    // Lines lie two steps apart. With the bottom line at 0x8000 and the top line at 0x8008 this
    // gives 8 / 2 + 1 = 5 lines, so steps -1 to 9 are accepted: one step beyond the outer line on
    // either side.
    const int32_t lines = (staffLine->GetTopLine() - staffLine->GetBottomLine()) / 2 + 1;
    // Makes the step relative to the bottom line. For position 0x88006 and a bottom line at 0x8002
    // it is 6 - 2 = 4.
    const int32_t step = StepOf(staffPosition) - (staffLine->GetBottomLine() - 0x8000);
    if (step < -1 || step > 2 * lines - 1)
        return nullptr;
    return measure;
}

} // namespace

void CScoreEditor::RemoveRepeatLast(int32_t logicalX, int32_t staffPosition) {
    CMeasure* measure = MeasureOnStaffAt(*this, logicalX, staffPosition);
    // A measure that isn't a repeat is left before the group opens, so a stray click records
    // nothing.
    if (measure == nullptr || !measure->IsRepeatLast())
        return;
    CGroupScope group(m_transaction, kLabelDeleteRepeatLast);
    measure->MakeRepeatLast(m_transaction, false);
}

void CScoreEditor::RemoveMultiRest(int32_t logicalX, int32_t staffPosition) {
    CMeasure* measure = MeasureOnStaffAt(*this, logicalX, staffPosition);
    if (measure == nullptr || measure->GetSystem() == nullptr ||
        measure->GetSystem()->GetMultiRestCount() == 0)
        return;
    CGroupScope group(m_transaction, kLabelDeleteMultiRest);
    // The count belongs to the measure's CSystem, not to the measure itself, so the change isn't
    // confined to the staff that was clicked. A count of 0 means no multi-rest.
    measure->GetSystem()->SetMultiRest(m_transaction, 0);
}

namespace {

// The ossia whose piece stands in the measure, or null.
COssiaChunkData* OssiaInMeasure(const CMeasure& measure) {
    // Returns the first match in chunk order. A chunk must be a long chunk, carry the ossia piece
    // tag and have ossia data behind it; one that fails a test is skipped and the search goes on.
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* piece = dynamic_cast<CLongChunk*>(measure.GetChunk(i));
        if (piece != nullptr && piece->GetTag() == COssiaChunkData::kPieceTag)
            if (auto* ossia = dynamic_cast<COssiaChunkData*>(piece->GetData()))
                return ossia;
    }
    return nullptr;
}

} // namespace

void CScoreEditor::DeleteOssia(const SPointerRecord& pointer) {
    // The hit tests for this pointer come first because everything below works from m_staffLine.
    // The page is tested before the staff line and symbol on it.
    HitTestPage(pointer);
    HitTestStaffLineAndSymbol(pointer, false, 0);
    // Only a press on the ossia's own staff counts; one on a regular staff ends here, even over a
    // measure that has an ossia.
    if (m_staffLine == nullptr || !m_staffLine->IsOssiaStaff())
        return;
    CStaff* staff = m_staffLine->GetStaff();
    int32_t offset = 0;
    CMeasure* measure = FindMeasureAt(pointer.logicalX, offset);
    COssiaChunkData* ossia = measure != nullptr ? OssiaInMeasure(*measure) : nullptr;
    if (staff == nullptr || ossia == nullptr)
        return;
    {
        // The ossia and, if it was the last one, its staff are deleted in the same group, so one
        // undo brings both back.
        CGroupScope group(m_transaction, kLabelDeleteOssia);
        ossia->DeleteWithUndo(m_transaction);
        // An ossia staff without ossias has nothing left to show.
        bool anyLeft = false;
        // Looks through the staff after the deletion, so the removed ossia no longer counts. It
        // stops at the first measure that still has one and skips null measures.
        for (int i = 0; i < staff->GetMeasureCount() && !anyLeft; ++i)
            anyLeft = staff->GetMeasure(i) != nullptr && OssiaInMeasure(*staff->GetMeasure(i)) != nullptr;
        if (!anyLeft)
            staff->Delete(m_transaction);
    }
    // Runs once the group has closed, because the staff line that was hit may have gone with its
    // staff.
    EnsureLayoutCurrent();
}
