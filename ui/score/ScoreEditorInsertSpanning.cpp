/*
 * Turns a selection or a dragged band into spanning symbols and arpeggios, with the changes of one
 * command collected in one labelled undo group. The methods for slurs, hairpins, lines, ottavas
 * and trills pick a label, tag, kind and offset; InsertOverSelection then gathers the chords or
 * events, lets CreateSpanningSymbol add the data with its two markers, and sets voice, height and
 * visibility. Arpeggios are built staff by staff, and pedals straight from coordinates. Edits go
 * through m_transaction between BeginGroup and EndInsertGroup, with the layout checked before and
 * brought up to date after.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/SelectionRect.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/StaffLine.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ChunkListManager.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

// The spanning symbols the editor creates over a selection (slurs, hairpins, crescendo, tempo and octave
// lines, trills) and the arpeggios over selected note heads.

namespace {

// Undo labels.
constexpr uint32_t kLabelInsertLegato = 44054;
constexpr uint32_t kLabelInsertRitardando = 44056;
constexpr uint32_t kLabelInsertAccelerando = 44058;
constexpr uint32_t kLabelInsertDecelerando = 44060;
constexpr uint32_t kLabelInsertCrescendo = 44062;
constexpr uint32_t kLabelInsertDecrescendo = 44064;
constexpr uint32_t kLabelInsertOttavaAlta = 44072;
constexpr uint32_t kLabelInsertOttavaBassa = 44074;
constexpr uint32_t kLabelInsertTrill = 44076;
constexpr uint32_t kLabelInsertArpeggio = 44118;

// Bounds of a placed line's fine position word: step -6 when placed below the notes, step 14 above them.
constexpr int32_t kLowestBelow = 0x87ffa00;
// Both bounds are a position code shifted left by 8 bits, where code 0x88000 is step 0. So
// 0x8800e00 is step 14 and 0x87ffa00 is step -6, and one step equals 256 in an offset.
constexpr int32_t kHighestAbove = 0x8800e00;

// The marker tag of a data tag ('slu-' gives 'slu[' and 'slu]').
constexpr uint32_t MarkerTag(uint32_t dataTag, char suffix) {
    // Clears the low byte and puts the suffix there; the cast to uint8_t keeps a negative char
    // from spreading into the upper three bytes.
    return (dataTag & ~0xffu) | static_cast<uint8_t>(suffix);
}

// The selection's symbols: the objects it holds, else the chunks of its placed records.
ScoreObjectList SelectedObjects(const CScoreSelection& selection) {
    ScoreObjectList objects(selection.GetObjects().begin(), selection.GetObjects().end());
    // The placed records are a fallback and are never mixed with selected objects: one object in
    // the selection is enough to ignore them.
    if (objects.empty()) {
        for (CChunkHitRect* record : selection.GetPlacedChunks()) {
            if (record != nullptr && record->GetChunk() != nullptr)
                objects.push_back(record->GetChunk());
        }
    }
    return objects;
}

// Lowest and highest head positions (codes, selector included) of the chords.
void ChordRange(const std::vector<CStemChunk*>& chords, int32_t& lowest, int32_t& highest) {
    // The start values are sentinels. If no chord has a note, lowest stays 0x7fffffff, and the
    // caller tests for that before it uses either result.
    lowest = 0x7fffffff;
    highest = 0;
    for (const CStemChunk* chord : chords) {
        // A chord without notes has no head position to report, so it must not take part in the
        // range.
        if (chord->GetNoteCount() == 0)
            continue;
        lowest = std::min(lowest, chord->GetLowestPosition());
        highest = std::max(highest, chord->GetHighestPosition());
    }
}

} // namespace

// Adds three operations in a fixed order: the data, its start marker, its end marker. It opens no
// undo group itself, so the caller must have one open, and it returns null when a measure, the
// staff or the new data is not there.
CLongChunkData* CScoreEditor::CreateSpanningSymbol(uint32_t dataTag, uint32_t startTag, uint32_t endTag,
                                                   CMeasure* startMeasure, int32_t startPosition,
                                                   CMeasure* endMeasure, int32_t endPosition, int32_t kind) {
    if (m_transaction == nullptr || startMeasure == nullptr || endMeasure == nullptr)
        return nullptr;
    // The data is registered on the staff of the start measure; the end measure just receives the
    // end marker.
    CStaff* staff = startMeasure->GetStaff();
    if (staff == nullptr)
        return nullptr;
    const auto dataId = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(std::make_unique<COpLongChunkCreate>(staff, dataTag, dataId, kind));
    // The operation does not hand back what it made, so the data is found again by its id. This
    // relies on Add having carried out the creation already, and both markers need the pointer.
    CLongChunkData* data = staff->FindLongChunkData(dataId);
    if (data == nullptr)
        return nullptr;
    const auto startId = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(
        std::make_unique<COpLongChunkEndCreate>(data, startMeasure, startTag, startId, startPosition));
    const auto endId = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(std::make_unique<COpLongChunkEndCreate>(data, endMeasure, endTag, endId, endPosition));
    return data;
}

// Shared path of the symbols laid over a selection. With events set it works on whole vertical
// events, otherwise on chords, and it gives up before any change when fewer than minimum of them
// lie on the current staff. An offset of 0 leaves the height untouched.
CLongChunkData* CScoreEditor::InsertOverSelection(CScoreSelection& selection, uint32_t label,
                                                  uint32_t dataTag, int32_t kind, int minimum, bool events,
                                                  bool setVoice, int32_t offset, bool alwaysAbove,
                                                  bool hidden) {
    CheckLayoutGeneration();
    if (m_transaction == nullptr || m_staffLine == nullptr || selection.IsEmpty())
        return nullptr;
    const ScoreObjectList objects = SelectedObjects(selection);
    CStaff* staff = m_staffLine->GetStaff();

    // The chords (or events) on the current staff, in order, and the events that hold the first and last.
    std::vector<CStemChunk*> chords;
    CVerticalEventChunk* first = nullptr;
    CVerticalEventChunk* last = nullptr;
    if (events) {
        CVeListManager list;
        // The count is tested twice, since a selection across several staves can hold enough items
        // in total but too few on this staff. With a minimum of at least 1, GetFirst and GetLast
        // below have an item to return.
        if (list.Collect(objects) < minimum || list.KeepOnlyStaff(staff) < minimum)
            return nullptr;
        // Sorting has to come before GetFirst and GetLast, because these two decide where the
        // markers go.
        list.Sort();
        first = list.GetFirst();
        last = list.GetLast();
        for (int i = 0; i < list.GetCount(); ++i) {
            // An event can hold a chord in each voice slot, and all of them count for the height
            // of the line.
            for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                if (auto* chord = dynamic_cast<CStemChunk*>(list.GetAt(i)->GetVoiceChunk(slot)))
                    chords.push_back(chord);
            }
        }
    } else {
        CStemListManager list;
        if (list.Collect(objects) < minimum || list.KeepOnlyStaff(staff) < minimum)
            return nullptr;
        list.Sort();
        for (int i = 0; i < list.GetCount(); ++i) {
            if (auto* chord = dynamic_cast<CStemChunk*>(list.GetAt(i)))
                chords.push_back(chord);
        }
        first = list.GetFirst()->GetVerticalEvent();
        last = list.GetLast()->GetVerticalEvent();
    }
    if (first == nullptr || last == nullptr || first->GetMeasure() == nullptr ||
        last->GetMeasure() == nullptr)
        return nullptr;

    // The selection's own rubber band wins over the editor's. Its direction picks the side: a band
    // drawn upward puts the line below the notes, anything else, including no band, puts it above.
    const CSelectionRect* band =
        selection.GetRubberBand() != nullptr ? selection.GetRubberBand() : m_rubberBand.get();
    const bool upward = band != nullptr && band->IsUpward();
    // The group opens after the last early return, so each BeginGroup here is matched by
    // EndInsertGroup, also when no symbol could be created.
    BeginGroup(label);
    // The markers sit one position outside the covered events, so a single event is enclosed too:
    // an event at position 8 gets its markers at 7 and 9.
    CLongChunkData* data =
        CreateSpanningSymbol(dataTag, MarkerTag(dataTag, '['), MarkerTag(dataTag, ']'), first->GetMeasure(),
                             first->GetPosition() - 1, last->GetMeasure(), last->GetPosition() + 1, kind);
    if (data != nullptr) {
        // Any common voice below -1 is raised to -1 before it is stored.
        if (setVoice)
            data->SetVoiceWithUndo(m_transaction, std::max(selection.GetCommonVoice(), -1));
        if (offset != 0) {
            int32_t lowest = 0;
            int32_t highest = 0;
            ChordRange(chords, lowest, highest);
            if (!chords.empty() && lowest != 0x7fffffff) {
                int32_t word = 0;
                // Below the notes: the line keeps its offset from the lowest head but never rises
                // above step -6. A lowest head at step 0 with offset 768 gives step -3, which
                // becomes -6; at step -4 it gives -7, which stays.
                if (upward && !alwaysAbove)
                    word = std::min((lowest << 8) - offset, kLowestBelow);
                else
                    word = std::max((highest << 8) + offset, kHighestAbove);
                data->SetBasePitchWithUndo(m_transaction, word);
            }
        }
        if (hidden)
            data->SetHiddenWithUndo(m_transaction, true);
        if (auto* slur = dynamic_cast<CSlurChunkData*>(data))
            slur->PlaceAboveOrBelow(m_transaction, upward);
    }
    EndInsertGroup();
    // Slurs are left out of this refresh; the other symbols get it after the group is closed and
    // before the layout is brought up to date.
    if (data != nullptr && dataTag != CSlurChunkData::kTag && staff != nullptr)
        staff->RefreshLongChunks();
    EnsureLayoutCurrent();
    return data;
}

void CScoreEditor::InsertSlur(CScoreSelection& selection, bool hidden) {
    // The offset 0 skips the height calculation; a slur gets its side from PlaceAboveOrBelow
    // instead.
    InsertOverSelection(selection, kLabelInsertLegato, CSlurChunkData::kTag, 0, 2, false, true, 0, false,
                        hidden);
}

void CScoreEditor::InsertHairpin(CScoreSelection& selection, uint32_t tool, bool hidden) {
    // Any tool other than 16504 gives the decrescendo form, kind 2.
    const bool crescendo = tool == 16504;
    // The offset 1280 is five steps of 256; the crescendo line below uses 768, three steps.
    InsertOverSelection(selection, crescendo ? kLabelInsertCrescendo : kLabelInsertDecrescendo,
                        MakeTag("dyn-"), crescendo ? 1 : 2, 2, false, true, 1280, false, hidden);
}

void CScoreEditor::InsertCrescendoLine(CScoreSelection& selection, uint32_t tool, bool hidden) {
    const bool crescendo = tool == 16506;
    InsertOverSelection(selection, crescendo ? kLabelInsertCrescendo : kLabelInsertDecrescendo,
                        MakeTag("cre-"), crescendo ? 1 : 2, 2, false, true, 768, false, hidden);
}

void CScoreEditor::InsertTempoLine(CScoreSelection& selection, uint32_t tool, bool hidden) {
    // Ritardando with kind 9 is the default for any tool other than the two tested here.
    uint32_t label = kLabelInsertRitardando;
    int32_t kind = 9;
    if (tool == 16527) {
        label = kLabelInsertAccelerando;
        kind = 3;
    } else if (tool == 16552) {
        label = kLabelInsertDecelerando;
        kind = 4;
    }
    // Tempo lines work on vertical events rather than chords of one voice, so they need just one
    // event and no voice is set.
    InsertOverSelection(selection, label, MakeTag("acc-"), kind, 1, true, false, 768, false, hidden);
}

void CScoreEditor::InsertOttava(CScoreSelection& selection, uint32_t tool, bool hidden) {
    const bool alta = tool == 16546;
    // The same band choice as in InsertOverSelection, repeated because the offset depends on the
    // side: five steps below the notes, three above.
    const CSelectionRect* band =
        selection.GetRubberBand() != nullptr ? selection.GetRubberBand() : m_rubberBand.get();
    const bool below = band != nullptr && band->IsUpward();
    InsertOverSelection(selection, alta ? kLabelInsertOttavaAlta : kLabelInsertOttavaBassa, MakeTag("al8-"),
                        alta ? 5 : 6, 1, false, true, below ? 1280 : 768, false, hidden);
}

void CScoreEditor::InsertTrill(CScoreSelection& selection, bool hidden) {
    // The alwaysAbove flag makes a trill ignore the direction of the band when its height is set.
    InsertOverSelection(selection, kLabelInsertTrill, MakeTag("tri-"), 0, 1, false, true, 768, true, hidden);
}

// Creates at most one arpeggio per staff, going through the staves in order, and connects each to
// the one before it, so that a chord spread over neighbouring staves gets one joined sign.
void CScoreEditor::InsertArpeggio(CScoreSelection& selection) {
    CheckLayoutGeneration();
    if (m_transaction == nullptr || m_part == nullptr || selection.IsEmpty())
        return;
    const ScoreObjectList objects = SelectedObjects(selection);
    CSystemManager* grid = m_part->GetSystemManager();
    if (grid == nullptr)
        return;
    BeginGroup(kLabelInsertArpeggio);
    const CSelectionRect* band =
        selection.GetRubberBand() != nullptr ? selection.GetRubberBand() : m_rubberBand.get();
    // Without a band the value is 0, the same as for a band drawn upward.
    const int32_t downward = band != nullptr && !band->IsUpward() ? 1 : 0;
    CArpeggioChunk* previous = nullptr;
    CVerticalEventChunk* previousEvent = nullptr;
    bool started = false;
    // From here on the method leaves the loop with break instead of returning, so that the group
    // is closed below.
    for (int index = 0; index < grid->GetStaffCount(); ++index) {
        CStaff* staff = grid->GetStaff(index);
        CNoteChunkListManager notes;
        const bool any = notes.Collect(objects) > 0 && notes.KeepOnlyStaff(staff) > 0;
        if (!any) {
            // Staves before the first selected note are skipped, but a gap after it ends the run:
            // notes on staves 0, 1 and 3 give arpeggios on 0 and 1.
            if (started)
                break;
            continue;
        }
        started = true;
        notes.Sort();
        CVerticalEventChunk* event = notes.GetFirst()->GetStem() != nullptr
                                         ? notes.GetFirst()->GetStem()->GetVerticalEvent()
                                         : nullptr;
        // Just the notes of the first event stay in the list, so the range taken below belongs to
        // one chord even if the selection runs on to later ones.
        if (event == nullptr || notes.KeepOnlyVerticalEvent(event) == 0)
            break;
        // Arpeggios are joined at one common position. If the events cannot be aligned and do not
        // already share a position, the run ends with the staves done so far.
        if (previousEvent != nullptr && !previousEvent->AlignPositionWith(m_transaction, event) &&
            previousEvent->GetPosition() != event->GetPosition())
            break;
        CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(m_transaction, event, downward);
        if (arpeggio == nullptr)
            break;
        int32_t lowest = 0;
        int32_t highest = 0;
        notes.GetPositionRange(lowest, highest);
        // The highest position goes first here, the reverse of GetPositionRange.
        arpeggio->SetRangeWithUndo(m_transaction, highest, lowest);
        if (previous != nullptr)
            previous->ConnectWithUndo(m_transaction, arpeggio);
        previous = arpeggio;
        previousEvent = event;
    }
    EndInsertGroup();
    EnsureLayoutCurrent();
}

void CScoreEditor::InsertPedalLine(const CSelectionRect& band, uint32_t tool, bool hidden) {
    CheckLayoutGeneration();
    if (m_transaction == nullptr || m_staffLine == nullptr)
        return;
    // Horizontal places use document coordinates to find the measure, heights use device
    // coordinates to find the staff position.
    const SSelectionPoint start = band.GetStartPoint();
    const SSelectionPoint end = band.GetEndPoint();
    int32_t startX = 0;
    int32_t endX = 0;
    CMeasure* startMeasure = FindMeasureAt(start.docX, startX);
    CMeasure* endMeasure = FindMeasureAt(end.docX, endX);
    if (startMeasure == nullptr || endMeasure == nullptr)
        return;
    const int32_t startCode = StaffPositionAt(start.deviceY);
    const int32_t endCode = StaffPositionAt(end.deviceY);
    BeginGroup(CLongPedalChunkData::kLabelInsertPedal);
    CLongPedalChunkData* pedal = CreateLongPedal(
        m_transaction, tool == 16535 ? CLongPedalChunkData::kKindSloped : CLongPedalChunkData::kKindBracket,
        startMeasure, PositionFraction(*startMeasure, startX), endMeasure,
        PositionFraction(*endMeasure, endX));
    if (pedal != nullptr) {
        if (hidden)
            pedal->SetHiddenWithUndo(m_transaction, true);
        // The smaller code becomes the base and the distance the main property, so the result is
        // the same whichever end of the band is lower: codes that differ by 6 give a main property
        // of 6.
        pedal->SetBasePitchWithUndo(m_transaction, std::min(startCode, endCode));
        pedal->SetMainPropertyWithUndo(m_transaction, std::abs(startCode - endCode));
    }
    EndInsertGroup();
    if (CStaff* staff = startMeasure->GetStaff())
        staff->RefreshLongChunks();
    EnsureLayoutCurrent();
}

void CScoreEditor::InsertPedalStep(CChunk* pedalLine, int32_t logicalX) {
    CheckLayoutGeneration();
    // Accepts either a placed piece of a pedal line, whose data is then used, or the pedal data
    // itself; any other chunk is ignored.
    auto* piece = dynamic_cast<CLongChunk*>(pedalLine);
    auto* pedal = piece != nullptr ? dynamic_cast<CLongPedalChunkData*>(piece->GetData()) : nullptr;
    if (pedal == nullptr)
        pedal = dynamic_cast<CLongPedalChunkData*>(pedalLine);
    if (m_transaction == nullptr || pedal == nullptr)
        return;
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX, xInMeasure);
    if (measure == nullptr)
        return;
    BeginGroup(CLongPedalChunkData::kLabelInsertPedal);
    CreateStepWithUndo(m_transaction, measure, PositionFraction(*measure, xInMeasure), pedal);
    EndInsertGroup();
    EnsureLayoutCurrent();
}
