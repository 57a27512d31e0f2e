/*
 * Turns clicks and commands from the score editor into recorded changes of the score model. A
 * creating call typically resolves a logical x to a measure through FindMeasureAt, converts the
 * offset to a position inside it, adds an insert operation under a fresh id, then looks the new
 * object up by that id to set its further properties. The note and rest paths first create a
 * vertical event and then fill one of its voice slots. Undo groups nest, since the point-level
 * methods call the event-level ones, which call AddNotehead, so an exit after BeginGroup has to
 * pass through EndInsertGroup. The methods share m_transaction and m_staffLine, plus the palette,
 * whose modes decide on automatic beaming and spacing and whose checked tools shape new notes.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TextData.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpJumpSymbolIns.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OpMeasureChunkSetUncommonName.h"
#include "score/undo/OpSimpleMeasureChunkIns.h"
#include "score/undo/OpTempoMarkData.h"
#include "score/undo/OpVeGrace.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/AltEndRepDlg.h"
#include "ui/dialogs/ExpressionDlg.h"
#include "ui/dialogs/TempoDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

// The editor operations that create notes, rests, marks and other symbols at a point or on a symbol. Each
// opens one undo group with its label, changes the score through operations and undo-recording setters, and
// closes the group.

namespace {

// Undo labels.
constexpr uint32_t kLabelAddNotehead = 44007;
constexpr uint32_t kLabelInsertNoteAtPoint = 44009;
constexpr uint32_t kLabelInsertNote = 44010;
constexpr uint32_t kLabelInsertRestAtPoint = 44013;
constexpr uint32_t kLabelInsertRest = 44014;
constexpr uint32_t kLabelChangeArticulation = 44041;
constexpr uint32_t kLabelInsertAccidental = 44046;
constexpr uint32_t kLabelInsertJump = 44083;
constexpr uint32_t kLabelChangeDots = 44085;
constexpr uint32_t kLabelFlipStems = 44092;
constexpr uint32_t kLabelInsertTempoMark = 44096;
constexpr uint32_t kLabelInsertAltRepeat = 44122;
constexpr uint32_t kLabelInsertText = 44125;
constexpr uint32_t kLabelChangeNote = 44158;
constexpr uint32_t kLabelInsertFermata = 44162;
constexpr uint32_t kLabelInsertExpression = 44189;
constexpr uint32_t kLabelChangeExpression = 44190;
constexpr uint32_t kLabelInsertTremolo = 44192;
constexpr uint32_t kLabelInsertOssiaAbove = 44137;
constexpr uint32_t kLabelInsertOssiaBelow = 44138;

// Palette tools read here.
constexpr uint32_t kToolRightBeam = 16410;
constexpr uint32_t kToolMiddleBeam = 16411;
constexpr uint32_t kToolLeftBeam = 16412;

// Selector of a position on the current staff, and the step-5 code: positions below it lie on or below the
// middle line.
constexpr int32_t kThisStaff = 0x80000;
// Equals 0x88005: the selector 0x80000 combined with a step stored with a bias of 0x8000, here
// 0x8000 + 5. Compare it only with values that already have kThisStaff or-ed in; step 4 gives
// 0x88004 and counts as low, step 6 gives 0x88006 and counts as high.
constexpr int32_t kStepFiveCode = 557061;
// The staff selector bits of a fine position word, and the word of step -7 without them.
constexpr int32_t kWordSelectorBits = 0x2F000000;
// A fine position word holds the biased step shifted left by eight bits, with the fraction of a
// step in the low byte. Step -7 is therefore (0x8000 - 7) * 256 = 0x7ff900.
constexpr int32_t kStepMinusSevenWord = 0x7ff900;
// 22 steps of 256 units each, the distance from step -7 to step 15.
constexpr int32_t kTempoPointRange = 5632;

// One row of the mark tools: tools first..last give the tag with kinds from firstKind on and labels from
// firstLabel on (a label of 0 repeats the row's one label for every tool).
struct SMarkTool {
    uint32_t tool;
    // InsertMark hands tag and kind to the insert operation and the label to BeginGroup, so a row
    // settles both what is created and what the undo entry is called.
    uint32_t tag;
    int32_t kind;
    uint32_t label;
};

// Fills out and returns true for a mark tool; for another tool it returns false and leaves out as
// it was. Contiguous tool ranges are computed from the offset, while tools with irregular kinds or
// labels have their own case.
bool FindMarkTool(uint32_t tool, SMarkTool& out) {
    constexpr uint32_t dyns = MakeTag("dyns");
    constexpr uint32_t temp = MakeTag("temp");
    if (tool >= 16508 && tool <= 16515) {
        // Tool 16511 has index 3 and gives kind 6 with label 44021. Tool 16512 has index 4 and
        // gives kind 7 with label 44023, one past the skipped label.
        const int32_t index = int32_t(tool - 16508);
        // 'ppp', 'pp', 'p', 'mp' then 'mf', 'f', 'ff', 'fff': 44022 ('fp') sits between the two halves.
        out = {tool, dyns, 3 + index, uint32_t(index < 4 ? 44018 + index : 44019 + index)};
        return true;
    }
    switch (tool) {
    case 16554:
        out = {tool, dyns, 13, 44017};
        return true;
    case 16555:
        out = {tool, dyns, 14, 44027};
        return true;
    case 16558:
        out = {tool, dyns, 15, 44022};
        return true;
    case 16562:
        out = {tool, temp, 9, 44185};
        return true;
    case 16532:
        out = {tool, MakeTag("pedl"), 1, 44036};
        return true;
    case 16533:
        out = {tool, MakeTag("pedl"), 0, 44037};
        return true;
    case 16551:
        out = {tool, MakeTag("brth"), 0, 44038};
        return true;
    default:
        break;
    }
    // Kinds start at 1 here and the labels advance with the tool: 16518 gives kind 1 and label
    // 44028, 16525 gives kind 8 and label 44035.
    if (tool >= 16518 && tool <= 16525) {
        out = {tool, temp, int32_t(tool - 16518) + 1, 44028 + (tool - 16518)};
        return true;
    }
    // Kinds start at 0 in this range, so 16536 gives 0 and 16545 gives 9, and the ten tools share
    // one label.
    if (tool >= 16536 && tool <= 16545) {
        out = {tool, MakeTag("fing"), int32_t(tool - 16536), 44039};
        return true;
    }
    return false;
}

// The articulation code of an articulation tool; 0 for a tool that is none.
int32_t ArticulationCode(uint32_t tool) {
    switch (tool) {
    case 16434:
        return 1; // Staccato
    case 16435:
        return 2; // Tenuto
    case 16437:
        return 3; // Accent
    case 16438:
        return 4; // Soft Accent
    case 16443:
        return 5; // Tremolo, one stroke
    case 16444:
        return 6; // .. two
    case 16445:
        return 7; // .. three
    case 16446:
        return 8; // .. four
    case 16549:
        return 9; // Down Bow
    case 16550:
        return 10; // Up Bow
    case 16517:
        return 11; // Sforzando
    case 16516:
        return 12; // Sforzato
    case 16548:
        return 13; // Turn
    case 16441:
        return 14; // Mordent
    case 16442:
        return 15; // Inverted Mordent
    default:
        return 0;
    }
}

// Maps a jump tool to the kind that COpJumpSymbolIns receives. The order is not that of the tool
// numbers (16464 gives 2, 16463 gives 3), so it can't be replaced by a subtraction. An unlisted
// tool falls back to kind 1, the same as 16462.
int32_t JumpKind(uint32_t tool) {
    switch (tool) {
    case 16462:
        return 1;
    case 16464:
        return 2;
    case 16463:
        return 3;
    case 16465:
        return 4;
    case 16466:
        return 5;
    case 16467:
        return 6;
    case 16470:
        return 7;
    case 16471:
        return 8;
    case 16472:
        return 9;
    case 16559:
        return 11;
    case 16560:
        return 12;
    default:
        return 1;
    }
}

// The chord that follows the chord in its voice slot, across the measures of the staff; null at the end.
CStemChunk* NextChordInVoice(const CStemChunk& chord) {
    CVerticalEventChunk* event = chord.GetVerticalEvent();
    if (event == nullptr)
        return nullptr;
    // The slot index is the voice's identity across events: the search looks at the same index in
    // each later event.
    const int32_t slot = event->IndexOfVoiceChunk(&chord);
    for (CVerticalEventChunk* next = event->GetNextVe(false, true); next != nullptr;
         next = next->GetNextVe(false, true)) {
        // The first event with something in the slot ends the search, even if that is not a stem
        // chord. A rest there makes the cast fail and the result null, so the search does not
        // reach past a rest to a later chord.
        if (CDurationChunk* chunk = next->GetVoiceChunk(slot))
            return dynamic_cast<CStemChunk*>(chunk);
    }
    return nullptr;
}

} // namespace

// ---- Shared steps

void CScoreEditor::EndInsertGroup() {
    if (m_transaction != nullptr)
        m_transaction->End();
}

// Takes a null measure, so callers can pass on whatever GetMeasure returned. The rebuild happens
// only while the palette's AutoBeaming mode bit is set, and it is recorded in the current
// transaction.
void CScoreEditor::RebeamIfAuto(CMeasure* measure) {
    if (measure != nullptr && (GetPalette().GetToolMode() & CPaletteManager::AutoBeaming) != 0)
        measure->Rebeam(m_transaction);
}

// Unlike rebeaming, this passes no transaction: it only asks the measure for a respace, and only
// while the AutoSpacing mode bit is set.
void CScoreEditor::RespaceIfAuto(CMeasure* measure) {
    if (measure != nullptr && (GetPalette().GetToolMode() & CPaletteManager::AutoSpacing) != 0)
        measure->RequestRespace();
}

// Beams the chord according to the checked beam tool. The left and right tools hand over to each
// other: the first chord is beamed as a start and selects the right tool, the next one as an end
// and selects the left tool again, so successive notes form pairs. The middle tool stays selected,
// so a run of inner chords can be entered.
void CScoreEditor::ApplyBeamTools(CStemChunk* chord) {
    CPaletteManager& palette = GetPalette();
    if (palette.IsToolChecked(kToolLeftBeam)) {
        chord->BeamAsFirstWithUndo(m_transaction);
        palette.SelectTool(kToolRightBeam);
    } else if (palette.IsToolChecked(kToolRightBeam)) {
        chord->BeamAsLastWithUndo(m_transaction);
        palette.SelectTool(kToolLeftBeam);
    } else if (palette.IsToolChecked(kToolMiddleBeam)) {
        chord->BeamAsMiddleWithUndo(m_transaction);
    }
}

// ---- Notes and rests

CVerticalEventChunk* CScoreEditor::InsertVerticalAt(CMeasure& measure, int32_t xInMeasure) {
    // A hidden measure shows, a repeat-last measure and a multi-measure rest give way to the new event.
    const int32_t fraction = PositionFraction(measure, xInMeasure, true);
    if (!measure.IsVisible())
        measure.SetVisible(m_transaction, true);
    if (measure.IsRepeatLast())
        measure.MakeRepeatLast(m_transaction, false);
    measure.RemoveMultiRest(m_transaction);
    // The id is reserved first because the operation creates the event itself and returns no
    // pointer. Adding the operation carries it out at once, so the lookup by the same id can find
    // the event; a failed lookup or cast yields null, which the callers test.
    const auto id = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(std::make_unique<COpMeasureChunkIns>(&measure, MakeTag("vert"), id, fraction, 0));
    return dynamic_cast<CVerticalEventChunk*>(measure.FindChunkById(id));
}

int32_t CScoreEditor::InsertNoteAtPoint(int32_t logicalX, int32_t valueIndex, int32_t staffPosition,
                                        int32_t dots, bool direction, bool grace, bool hidden) {
    CheckLayoutGeneration();
    if (m_staffLine == nullptr)
        return -1;
    // The pointer stands on the head; the event sits at the head's left edge.
    const int32_t spacing = m_staffLine->GetLineSpacing();
    // A full-size head is taken as 9/8 of the line spacing and a grace head as half of that. With
    // a spacing of 16 the event moves left by 18, or by 9 for a grace note. The multiplication
    // comes before the integer division to keep precision.
    const int32_t shift = grace ? spacing * 9 / 16 : spacing * 9 / 8;
    BeginGroup(kLabelInsertNoteAtPoint);
    // The shift is applied before the measure lookup, so a click just right of a barline can
    // resolve to the measure before it. Without a measure the group closes with nothing inserted
    // and the result stays -1.
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX - shift, xInMeasure);
    int32_t slot = -1;
    if (measure != nullptr) {
        if (CVerticalEventChunk* event = InsertVerticalAt(*measure, xInMeasure)) {
            // The event must become a grace event before the note goes in, because
            // InsertNoteInVertical asks IsGrace to decide whether to halve the stem.
            if (grace)
                m_transaction->Add(std::make_unique<COpVeGrace>(event, true));
            slot = InsertNoteInVertical(event, valueIndex, staffPosition, dots, direction, hidden);
        }
    }
    EndInsertGroup();
    return slot;
}

// Adds a chord with one head to a free voice of an existing event and returns the voice slot, or
// -1 when there is no event, no transaction, no free voice or no chord. The first three are tested
// before the group is opened, so those exits need no EndInsertGroup.
int32_t CScoreEditor::InsertNoteInVertical(CVerticalEventChunk* vertical, int32_t valueIndex,
                                           int32_t staffPosition, int32_t dots, bool direction, bool hidden) {
    if (vertical == nullptr || m_transaction == nullptr)
        return -1;
    const int32_t slot = vertical->FindFreeVoice();
    if (slot < 0)
        return -1;
    // The inversion mode flips the request before the head's height is considered, so it reverses
    // the outcome for low and high heads alike.
    if ((GetPalette().GetToolMode() & CPaletteManager::StemDirectionInvert) != 0)
        direction = !direction;
    CMeasure* measure = vertical->GetMeasure();
    BeginGroup(kLabelInsertNote);
    auto* chord =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(m_transaction, vertical, slot, valueIndex));
    // The inner group is already open here and has to be closed before leaving, or the nesting
    // would stay unbalanced for the caller.
    if (chord == nullptr) {
        EndInsertGroup();
        return -1;
    }
    if (hidden)
        chord->SetHiddenWithUndo(m_transaction, true);
    AddNotehead(chord, staffPosition);
    if (dots > 0)
        chord->SetDotsWithUndo(m_transaction, dots, false);

    // The stem keeps its default direction (up) when the head lies low and no downward stem was asked for.
    const bool low = (staffPosition | kThisStaff) < kStepFiveCode;
    // Keep means the stem stays up. With direction false, a head on step 4 is low and keeps its
    // upward stem, while one on step 6 is turned. With direction true the two cases swap.
    const bool keep = low != direction;
    if (vertical->IsGrace()) {
        // Grace stems get half the length, with the sign carrying the direction: a raw length of
        // 200 becomes 100 when kept and -100 when turned. The absolute value is taken first so
        // that a raw length that is already negative can't reverse the result.
        const int32_t half = std::abs(chord->GetStemLengthRaw()) / 2;
        chord->SetStemLengthWithUndo(m_transaction, keep ? half : -half);
    } else if (!keep) {
        chord->ResetStemWithUndo(m_transaction, true);
    }
    // Layout voices come in two sets: slot + 4 for stems that stay up, the plain slot for turned
    // ones. Slot 1 thus becomes 5 or 1.
    chord->SetLayoutVoiceWithUndo(m_transaction, keep ? slot + 4 : slot);
    if (measure != nullptr)
        measure->ReorderVoices(m_transaction, false, false);
    // The explicit beam tools act first and automatic beaming second, so with AutoBeaming on the
    // measure's rebeam runs after the tool's choice.
    ApplyBeamTools(chord);
    RebeamIfAuto(measure);
    RespaceIfAuto(measure);
    EndInsertGroup();
    // The long chunks are refreshed after the group is closed, and the call takes no transaction.
    if (measure != nullptr && measure->GetStaff() != nullptr)
        measure->GetStaff()->RefreshLongChunks();
    return slot;
}

// Adds a head to an existing chord; InsertNoteInVertical uses it for the first head and
// ChangeChord for further ones. It opens its own group, so it can also be called alone. The
// position may come without the staff selector, which is or-ed in here.
void CScoreEditor::AddNotehead(CStemChunk* chord, int32_t staffPosition) {
    if (chord == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelAddNotehead);
    CNoteChunk* note = CNoteChunk::InsertNoteChunk(m_transaction, chord, staffPosition | kThisStaff);
    if (note != nullptr) {
        // A new outermost head changes the span of the chord that the beam has to clear, so the
        // beam is fitted again. A head between the existing ones leaves highest and lowest as they
        // were and needs no refit.
        if (chord->IsBeamed() && (note == chord->GetHighestNote() || note == chord->GetLowestNote()))
            chord->GetBeam()->FitToStems(m_transaction);
        // The note-head shape tools, in the order they are tested.
        static constexpr std::pair<uint32_t, int32_t> kShapes[] = {
            {16569, 1}, {16571, 3}, {16572, 4}, {16570, 2}, {16573, 5}};
        // The loop does not stop at the first checked tool, so if several are checked the one
        // latest in the table sets the final shape.
        for (const auto& [tool, shape] : kShapes) {
            if (GetPalette().IsToolChecked(tool))
                note->SetHeadShapeWithUndo(m_transaction, shape);
        }
    }
    RespaceIfAuto(chord->GetMeasure());
    EndInsertGroup();
}

// Applies the note tool to a chord that already exists. A flip request turns the stem and ignores
// the other arguments. Otherwise the click either changes the chord's value, dots and visibility
// or adds a head, but not both.
void CScoreEditor::ChangeChord(CStemChunk* chord, int32_t valueIndex, int32_t staffPosition, int32_t dots,
                               bool flip, bool hidden) {
    if (chord == nullptr || m_transaction == nullptr)
        return;
    CMeasure* measure = chord->GetMeasure();
    if (flip) {
        BeginGroup(kLabelFlipStems);
        chord->ResetStemWithUndo(m_transaction, true);
        EndInsertGroup();
        return;
    }
    // A head is added only when the value matches the chord's and the position is free. Clicking
    // with a quarter on a quarter chord at an empty step adds a head; clicking on an existing head
    // reapplies value and dots; clicking with a different value changes the chord and adds no
    // head, even at an empty step.
    const bool headThere = chord->FindNoteByPosition(staffPosition | kThisStaff) != nullptr;
    if (valueIndex != chord->GetNoteValue() || headThere) {
        BeginGroup(kLabelChangeNote);
        // Read before SetDurationValueWithUndo, since the stem handling below depends on what the
        // chord was.
        const int oldValue = chord->GetNoteValue();
        chord->SetDurationValueWithUndo(m_transaction, valueIndex);
        if (hidden != chord->IsHidden())
            chord->SetHiddenWithUndo(m_transaction, hidden);
        chord->SetDotsWithUndo(m_transaction, dots, false);
        const bool wasStemless = oldValue == CDurationChunk::kBreve || oldValue == CDurationChunk::kWhole;
        // Breves and whole notes have no stem, so a chord leaving those values needs a length
        // assigned. Whole to quarter gives the default length; breve to whole stays at 0.
        if (wasStemless) {
            const bool stemless =
                valueIndex == CDurationChunk::kBreve || valueIndex == CDurationChunk::kWhole;
            chord->SetStemLengthWithUndo(m_transaction, stemless ? 0 : CStemChunk::kDefaultStemLength);
        }
        // The old beam is dropped even if just the dots changed, as it was built for the former
        // durations. ApplyBeamTools and RebeamIfAuto, which run later, are what can beam the chord
        // again here.
        if (CBeamChunkData* beam = chord->GetBeam())
            beam->DeleteWithUndo(m_transaction);
        if (wasStemless) {
            const bool above = (staffPosition | kThisStaff) >= kStepFiveCode;
            if (!chord->IsStemDown() != above)
                chord->ResetStemWithUndo(m_transaction, true);
        }
        if (measure != nullptr)
            measure->ReorderVoices(m_transaction, false, false);
        ApplyBeamTools(chord);
    } else {
        BeginGroup(kLabelAddNotehead);
        AddNotehead(chord, staffPosition);
    }
    RebeamIfAuto(measure);
    RespaceIfAuto(measure);
    EndInsertGroup();
    if (measure != nullptr && measure->GetStaff() != nullptr)
        measure->GetStaff()->RefreshLongChunks();
}

// Inserts a rest in a new event at the clicked x. The x is used as it is, without the head shift
// that InsertNoteAtPoint applies. Returns the voice slot or -1.
int32_t CScoreEditor::InsertRestAtPoint(int32_t logicalX, int32_t valueIndex, int32_t staffPosition,
                                        int32_t dots, bool hidden, bool voiceFlag) {
    CheckLayoutGeneration();
    if (m_staffLine == nullptr || m_transaction == nullptr)
        return -1;
    BeginGroup(kLabelInsertRestAtPoint);
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX, xInMeasure);
    int32_t slot = -1;
    if (measure != nullptr) {
        if (CVerticalEventChunk* event = InsertVerticalAt(*measure, xInMeasure))
            slot = InsertRestInVertical(event, valueIndex, staffPosition, dots, hidden, voiceFlag);
    }
    EndInsertGroup();
    return slot;
}

// Adds a rest to an event and returns its slot, or -1 if it could not be placed. On an ordinary
// staff the first free voice is taken; on tablature the voice flag decides and a taken voice
// refuses the rest instead of moving it to the other one.
int32_t CScoreEditor::InsertRestInVertical(CVerticalEventChunk* vertical, int32_t valueIndex,
                                           int32_t staffPosition, int32_t dots, bool hidden, bool voiceFlag) {
    if (vertical == nullptr || m_transaction == nullptr)
        return -1;
    int32_t slot = vertical->FindFreeVoice();
    if (slot < 0)
        return -1;
    CMeasure* measure = vertical->GetMeasure();
    // The measure or its staff may be null; the event is then treated as belonging to an ordinary
    // staff.
    const bool tablature =
        measure != nullptr && measure->GetStaff() != nullptr && measure->GetStaff()->IsTablature();
    if (tablature) {
        // A tablature staff has two voices: the voice flag chooses the second.
        slot = voiceFlag ? 1 : 0;
        if (!vertical->IsVoiceFree(slot))
            return -1;
    }
    BeginGroup(kLabelInsertRest);
    CRestChunk* rest = CRestChunk::InsertRestChunk(m_transaction, vertical, slot, valueIndex);
    if (rest != nullptr) {
        if (dots > 0)
            rest->SetDotsWithUndo(m_transaction, dots, false);
        if (hidden)
            rest->SetHiddenWithUndo(m_transaction, true);
        // The count already includes the new rest, so more than one means another voice shares the
        // event. Only then is the clicked height used; a rest alone keeps the position it was
        // created with.
        if (vertical->CountVoices(false) > 1)
            rest->SetPositionWithUndo(m_transaction, staffPosition);
        // Tablature voices are fixed by the flag, so reordering and rebeaming are left out there;
        // respacing still applies.
        if (!tablature && measure != nullptr) {
            measure->ReorderVoices(m_transaction, false, false);
            RebeamIfAuto(measure);
        }
        RespaceIfAuto(measure);
    }
    EndInsertGroup();
    return rest != nullptr ? slot : -1;
}

// ---- Tablature

void CScoreEditor::AddTablatureNote(CTabulatureStemChunk* chord, int32_t staffPosition) {
    // Tablature counterpart of AddNotehead. If a note was created, entry on it starts through
    // BeginTabEntry while the group is still open.
    if (chord == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelAddNotehead);
    CTabulatureNoteChunk* note =
        CTabulatureNoteChunk::InsertTabulatureNoteAt(m_transaction, chord, staffPosition | kThisStaff);
    RespaceIfAuto(chord->GetMeasure());
    if (note != nullptr)
        BeginTabEntry(note, true);
    EndInsertGroup();
}

// Puts a tablature note into the voice chosen by the flag. Unlike InsertRestInVertical it does not
// refuse an occupied voice: a tablature chord there gains a note, and an ordinary chord is removed
// first.
void CScoreEditor::InsertTablatureInVertical(CVerticalEventChunk* vertical, int32_t valueIndex,
                                             int32_t staffPosition, int32_t dots, bool voiceFlag) {
    if (vertical == nullptr || m_transaction == nullptr)
        return;
    CMeasure* measure = vertical->GetMeasure();
    const int32_t slot = voiceFlag ? 1 : 0;
    BeginGroup(kLabelInsertNote);
    CDurationChunk* present = vertical->GetVoiceChunk(slot);
    // This test comes before the general stem test so that an existing tablature chord is extended
    // rather than deleted. The chord keeps its own value and dots; valueIndex and dots matter only
    // for a newly created one.
    if (auto* tablature = dynamic_cast<CTabulatureStemChunk*>(present)) {
        AddTablatureNote(tablature, staffPosition);
    } else {
        if (auto* chord = dynamic_cast<CStemChunk*>(present))
            DeleteChord(chord);
        auto* chord = dynamic_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertTabulatureStemChunk(m_transaction, vertical, slot, valueIndex));
        if (chord != nullptr) {
            AddTablatureNote(chord, staffPosition);
            if (dots > 0)
                chord->SetDotsWithUndo(m_transaction, dots, false);
        }
    }
    RebeamIfAuto(measure);
    RespaceIfAuto(measure);
    EndInsertGroup();
    if (measure != nullptr && measure->GetStaff() != nullptr)
        measure->GetStaff()->RefreshLongChunks();
}

// ---- Marks, tempo marks and tempo points

void CScoreEditor::InsertMark(int32_t logicalX, uint32_t tool, int32_t positionWord, bool hidden,
                              CChunkHitRect* hit) {
    // The tool is resolved before anything else, as the row supplies the group label. An unknown
    // tool leaves without opening a group.
    SMarkTool mark{};
    if (!FindMarkTool(tool, mark) || m_transaction == nullptr)
        return;
    CheckLayoutGeneration();
    BeginGroup(mark.label);
    CMeasure* measure = nullptr;
    int32_t position = 0;
    int32_t word = positionWord;
    // The hit counts only if its chunk is a simple positioned mark that belongs to a measure.
    // Anything else falls through to the pointer position. The tag is not compared, so a mark of
    // one sort can replace one of another.
    auto* replaced = hit != nullptr ? dynamic_cast<CMeasureSimplePosChunk*>(hit->GetChunk()) : nullptr;
    if (replaced != nullptr && replaced->GetMeasure() != nullptr) {
        // A mark clicked on gives way to the new one at its place and height.
        measure = replaced->GetMeasure();
        // Position and pitch are copied out before the deletion, because the replacement is built
        // from them and the old mark should not be read once it is deleted. In this branch
        // logicalX and positionWord have no effect.
        position = replaced->GetPosition();
        word = replaced->GetPitch();
        replaced->DeleteWithUndo(m_transaction, 0);
    } else {
        int32_t xInMeasure = 0;
        measure = FindMeasureAt(logicalX, xInMeasure);
        if (measure == nullptr) {
            EndInsertGroup();
            return;
        }
        position = measure->XToPosition(xInMeasure);
        if (!measure->IsVisible())
            measure->SetVisible(m_transaction, true);
    }
    const auto id = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(
        std::make_unique<COpSimpleMeasureChunkIns>(measure, mark.tag, mark.kind, id, position));
    // Tag and kind went in with the operation; visibility and height are separate recorded steps
    // on the created mark, within the same group.
    if (auto* symbol = dynamic_cast<CMeasureChunk*>(measure->FindChunkById(id))) {
        if (hidden)
            symbol->SetHiddenWithUndo(m_transaction, true);
        symbol->SetPitchWithUndo(m_transaction, word);
    }
    EndInsertGroup();
}

void CScoreEditor::InsertTempoMark(int32_t logicalX, bool hidden) {
    if (m_transaction == nullptr)
        return;
    // The dialog runs before the group is opened, so cancelling leaves no trace in the undo list.
    STempoDialogValues values;
    if (!RunTempoDialog(values))
        return;
    // Called after the dialog, not before it, so that the measure lookup follows a check made once
    // the dialog has closed.
    CheckLayoutGeneration();
    BeginGroup(kLabelInsertTempoMark);
    int32_t xInMeasure = 0;
    if (CMeasure* measure = FindMeasureAt(logicalX, xInMeasure)) {
        const int32_t position = measure->XToPosition(xInMeasure);
        const auto id = static_cast<int32_t>(NextObjectId());
        m_transaction->Add(
            std::make_unique<COpMeasureChunkIns>(measure, CTempoMarkChunk::kTag, id, position, 0));
        // The insert operation creates an empty tempo mark; beat value, dots and tempo follow as a
        // second operation.
        if (auto* mark = dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(id))) {
            m_transaction->Add(
                std::make_unique<COpTempoMarkData>(mark, values.beatValue, values.dots, values.bpm, true));
            if (hidden)
                mark->SetHiddenWithUndo(m_transaction, true);
        }
    }
    EndInsertGroup();
}

// Creates a hidden tempo mark whose tempo is read from the height of the click. It opens no group
// of its own and adds its operations directly to the transaction.
void CScoreEditor::InsertTempoPoint(int32_t logicalX, int32_t positionWord) {
    if (m_transaction == nullptr)
        return;
    // (step + 7) × 256 plus the step's fraction: steps -7..15 span 30..200 beats per minute.
    const int32_t c = (positionWord & ~kWordSelectorBits) - kStepMinusSevenWord;
    if (c < 0 || c > kTempoPointRange)
        return;
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX, xInMeasure);
    if (measure == nullptr)
        return;
    const int32_t position = measure->XToPosition(xInMeasure);
    // A point at position 0 is refused, as is one beyond 32767; nothing has been recorded by then.
    if (position < 1 || position > 32767)
        return;
    const auto id = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, CTempoMarkChunk::kTag, id, position, 0));
    if (auto* mark = dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(id))) {
        // About 33 units make one beat per minute: 0 gives 30, 2816 gives 85 + 30 = 115, and the
        // upper end 5632 gives 170 + 30 = 200. The beat is fixed at value 4 without dots.
        m_transaction->Add(std::make_unique<COpTempoMarkData>(mark, 4, 0, c / 33 + 30, false));
        mark->SetHiddenWithUndo(m_transaction, true);
    }
}

// ---- Chord and note changes

void CScoreEditor::SetArticulation(CStemChunk* chord, uint32_t tool, int32_t side) {
    if (chord == nullptr || m_transaction == nullptr)
        return;
    // A tool that maps to no articulation lets side itself serve as the code. The sign of side
    // still chooses the placement, negative meaning above.
    int32_t code = ArticulationCode(tool);
    if (code == 0)
        code = side;
    const bool above = side < 0;
    BeginGroup(kLabelChangeArticulation);
    // Clicking a selected chord applies the change to the selected chords of the whole part;
    // clicking an unselected one changes just that chord and leaves the selection alone. Without a
    // current part the single-chord path is used.
    if (chord->IsSelected() && m_part != nullptr) {
        m_part->ProcessSelectedVerticals(
            m_transaction, [&](CVerticalEventChunk& event, COperationTransaction* transaction) {
                event.ChangeArticulationOfSelectedWithUndo(transaction, code, above);
            });
    } else {
        chord->ChangeArticulationWithUndo(m_transaction, code, above);
    }
    EndInsertGroup();
}

void CScoreEditor::SetFermata(CDurationChunk* chord, bool below) {
    if (chord == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelInsertFermata);
    // A negative fermata is drawn above the chord, a positive one below it.
    chord->SetFermataWithUndo(m_transaction, below ? 1 : -1);
    EndInsertGroup();
}

void CScoreEditor::SetDots(CDurationChunk* chord, int32_t dots) {
    if (chord == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelChangeDots);
    chord->SetDotsWithUndo(m_transaction, dots, true);
    // Dots lengthen the chord, so both the beaming and the spacing of its measure may need to
    // follow.
    RebeamIfAuto(chord->GetMeasure());
    RespaceIfAuto(chord->GetMeasure());
    EndInsertGroup();
}

void CScoreEditor::SetAccidental(CNoteChunk* note, int32_t code) {
    if (note == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelInsertAccidental);
    // Only the low eight bits of the code are kept, so a value must lie within 0..255 to arrive
    // unchanged.
    note->SetAccidentalWithUndo(m_transaction, static_cast<uint8_t>(code));
    // The measure is reached through the stem. A note without one still gets its accidental, only
    // the respacing is left out.
    if (note->GetStem() != nullptr)
        RespaceIfAuto(note->GetStem()->GetMeasure());
    EndInsertGroup();
}

void CScoreEditor::InsertTremolo(CStemChunk* chord, int32_t strokes) {
    if (chord == nullptr || m_transaction == nullptr)
        return;
    // A chord that already carries a tremolo gets just a new stroke count; its partner and the
    // beams are left alone.
    if (CLongTremoloChunkData* tremolo = chord->GetTremolo()) {
        BeginGroup(kLabelInsertTremolo);
        tremolo->SetPropertyWithUndo(m_transaction, CLongTremoloChunkData::kStrokesIndex, strokes);
        EndInsertGroup();
        return;
    }
    // A long tremolo needs two chords, so without a following chord in the same voice nothing
    // happens. This is settled before the group is opened.
    CStemChunk* next = NextChordInVoice(*chord);
    if (next == nullptr)
        return;
    BeginGroup(kLabelInsertTremolo);
    // The beam is fetched anew for each chord inside the loop, because both may share one and
    // deleting it for the first chord can change the answer for the second.
    for (CStemChunk* each : {chord, next}) {
        if (CBeamChunkData* beam = each->GetBeam())
            beam->DeleteWithUndo(m_transaction);
    }
    if (CLongTremoloChunkData* tremolo = CreateTremolo(m_transaction, chord, next))
        tremolo->SetPropertyWithUndo(m_transaction, CLongTremoloChunkData::kStrokesIndex, strokes);
    if (CMeasure* measure = chord->GetMeasure()) {
        // The event times are recomputed before the respace is requested, so the request comes
        // when the times are already up to date.
        measure->ComputeEventTimes(false);
        RespaceIfAuto(measure);
    }
    EndInsertGroup();
}

// ---- Barlines and measures

void CScoreEditor::InsertJump(CBarlineChunk* barline, uint32_t tool, bool hidden) {
    if (barline == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelInsertJump);
    // The jump belongs to the barline, not to a measure, so the new symbol is looked up there by
    // its id.
    const auto id = static_cast<int32_t>(NextObjectId());
    m_transaction->Add(std::make_unique<COpJumpSymbolIns>(barline, id, JumpKind(tool)));
    if (CJumpChunk* jump = barline->FindJumpById(id); jump != nullptr && hidden)
        jump->SetHiddenWithUndo(m_transaction, true);
    EndInsertGroup();
}

void CScoreEditor::InsertAltRepeatEnd(CBarlineChunk* barline) {
    if (barline == nullptr || m_transaction == nullptr)
        return;
    BeginGroup(kLabelInsertAltRepeat);
    barline->SetEndingEndWithUndo(m_transaction, true);
    EndInsertGroup();
}

void CScoreEditor::InsertAltRepeatStart(CBarlineChunk* barline) {
    if (barline == nullptr || m_transaction == nullptr)
        return;
    // The dialog starts from the barline's present mask and edits it in place, so existing endings
    // can be changed as well as new ones set. Cancelling leaves before a group is opened.
    auto mask = static_cast<uint32_t>(barline->GetEndingMask());
    if (!RunAltEndingDialog(mask))
        return;
    BeginGroup(kLabelInsertAltRepeat);
    barline->SetEndingMaskWithUndo(m_transaction, static_cast<int32_t>(mask));
    EndInsertGroup();
}

void CScoreEditor::MarkRepeatLast(int32_t logicalX) {
    CheckLayoutGeneration();
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX, xInMeasure);
    // The index is that of the measure's column in the score. Column 0 is refused because no
    // measure precedes it that could be repeated.
    if (measure == nullptr || measure->GetSystem() == nullptr || measure->GetSystem()->GetIndex() == 0)
        return;
    measure->MakeRepeatLastMeasure(m_transaction);
}

void CScoreEditor::SetMultiRest(int32_t logicalX, int32_t count) {
    CheckLayoutGeneration();
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(logicalX, xInMeasure);
    if (measure == nullptr || measure->GetSystem() == nullptr)
        return;
    // The count goes to the system that holds the clicked measure, not to the measure alone.
    measure->GetSystem()->SetMultiRest(m_transaction, count);
}

// ---- Texts and expressions

void CScoreEditor::InsertText(int32_t logicalX, int32_t positionWord, const std::vector<std::string>& lines,
                              int32_t style) {
    if (m_transaction == nullptr)
        return;
    CheckLayoutGeneration();
    BeginGroup(kLabelInsertText);
    int32_t xInMeasure = 0;
    if (CMeasure* measure = FindMeasureAt(logicalX, xInMeasure)) {
        const int32_t fraction = PositionFraction(*measure, xInMeasure, false);
        if (!measure->IsVisible())
            measure->SetVisible(m_transaction, true);
        const auto id = static_cast<int32_t>(NextObjectId());
        m_transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, CTextChunk::kTag, id, fraction, 0));
        if (auto* text = dynamic_cast<CTextChunk*>(measure->FindChunkById(id))) {
            // The data is edited in a local copy and handed back as a whole through the recording
            // setter. Changing the chunk directly would bypass undo. Starting from the new chunk's
            // data keeps the settings that are not touched here.
            CTextData data = text->GetTextData();
            data.SetLines(lines);
            data.SetStyle(style);
            text->SetTextWithUndo(m_transaction, data);
            text->SetPitchWithUndo(m_transaction, positionWord);
        }
    }
    EndInsertGroup();
}

// Edits the given expression, or inserts a new one at logicalX when it is null. When editing,
// logicalX is not used.
void CScoreEditor::InsertOrEditExpression(int32_t logicalX, CExpressionChunk* expression) {
    if (m_transaction == nullptr)
        return;
    std::string text = expression != nullptr ? expression->GetText() : std::string();
    // Empty text counts as cancelling, so this call can neither create a blank expression nor
    // clear an existing one.
    if (!RunExpressionDialog(text) || text.empty())
        return;
    CheckLayoutGeneration();
    CMeasure* measure = nullptr;
    if (expression != nullptr) {
        BeginGroup(kLabelChangeExpression);
        measure = expression->GetMeasure();
    } else {
        int32_t xInMeasure = 0;
        measure = FindMeasureAt(logicalX, xInMeasure);
        // The lookup comes before BeginGroup, so a click outside the measures returns with no
        // group to close.
        if (measure == nullptr)
            return;
        BeginGroup(kLabelInsertExpression);
        const auto id = static_cast<int32_t>(NextObjectId());
        m_transaction->Add(std::make_unique<COpSimpleMeasureChunkIns>(measure, CExpressionChunk::kTag, 0, id,
                                                                      measure->XToPosition(xInMeasure)));
        expression = dynamic_cast<CExpressionChunk*>(measure->FindChunkById(id));
    }
    if (measure != nullptr && !measure->IsVisible())
        measure->SetVisible(m_transaction, true);
    if (expression != nullptr) {
        expression->SetUncommonNameWithUndo(m_transaction, text);
        // The width depends on the text, so it is updated after the new text is in place.
        expression->UpdateWidth();
    }
    EndInsertGroup();
}

// ---- Ties

void CScoreEditor::TieToNext(CNoteChunk* note, int32_t /*kind*/, int32_t flag) {
    if (note == nullptr)
        return;
    // The low 16 bits hold the step with its 0x8000 bias; the bits above them select the staff and
    // are masked off.
    const int32_t step = (note->GetPositionWord() & 0xffff) - 0x8000;
    // The default side depends on the middle line, step 4. With flag 0, step 4 passes true and
    // step 6 passes false; a nonzero flag reverses both.
    note->TieToNextWithUndo(m_transaction, false, (flag == 0) != (step > 4));
    EnsureLayoutCurrent();
}

void CScoreEditor::TieChordToNext(CStemChunk* chord, int32_t flag) {
    if (chord == nullptr)
        return;
    // The flag is passed on for the whole chord without looking at the height of single notes,
    // unlike in TieToNext.
    chord->TieAllNotesWithUndo(m_transaction, flag != 0);
    EnsureLayoutCurrent();
}

// ---- Ossia staves

void CScoreEditor::InsertOssia(int32_t canvasX, int32_t canvasY, bool above) {
    if (m_transaction == nullptr)
        return;
    const SPointerRecord pointer = MakePointerRecord(canvasX, canvasY);
    // The order matters: the page is tested first, the staff line and symbol second, and
    // m_staffLine is read only after both. A failure at any stage leaves before the score is
    // changed.
    if (!HitTestPage(pointer) || !HitTestStaffLineAndSymbol(pointer, false, 0) || m_staffLine == nullptr)
        return;
    int32_t xInMeasure = 0;
    CMeasure* measure = FindMeasureAt(pointer.logicalX, xInMeasure);
    CSystemLine* systemLine = GetCurrentSystemLine();
    if (measure == nullptr || measure->GetSystem() == nullptr || systemLine == nullptr)
        return;
    BeginGroup(above ? kLabelInsertOssiaAbove : kLabelInsertOssiaBelow);
    CStaff* own = m_staffLine->GetStaff();
    // Next to an existing ossia staff the new one takes over that staff's kind. Next to an
    // ordinary staff the number follows the requested side: 1 above, 2 below.
    const int32_t number =
        m_staffLine->IsOssiaStaff() && own != nullptr ? own->GetOssiaKind() : (above ? 1 : 2);
    CStaff* ossia = systemLine->InsertStaff(m_transaction, m_staffLine, !above, number,
                                            pointer.logicalX - m_staffLine->GetLeftX());
    // A lookup outside the staff's measure list finds nothing.
    const int column = measure->GetSystem()->GetIndex();
    // The clicked measure's column picks the matching measure in the new staff. If no staff was
    // created or the column is out of range, target is null and just the group is closed.
    CMeasure* target = ossia != nullptr && column >= 0 && column < ossia->GetMeasureCount()
                           ? ossia->GetMeasure(column)
                           : nullptr;
    if (target != nullptr) {
        // The ossia starts and ends in the same measure, from position 0 to its end, so it covers
        // exactly the clicked column. A hidden target measure is then shown so the ossia can be
        // seen.
        CreateOssia(m_transaction, target, 0, target, CMeasureChunk::kPositionEnd);
        if (!target->IsVisible())
            target->SetVisible(m_transaction, true);
    }
    EndInsertGroup();
    EnsureLayoutCurrent();
}
