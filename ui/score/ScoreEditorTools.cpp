// The tool actions at a point: what a press in Insert, Delete-by-group and Properties mode does with the
// current palette tool, and the insertions that belong to the editor itself (signatures, clefs, barlines,
// tablature notes and tuplets).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/MessageBox.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

// Undo labels.
constexpr uint32_t kLabelInsertBarline = 44012;
constexpr uint32_t kLabelDeleteNote = 44011;
constexpr uint32_t kLabelDeleteRest = 44015;
constexpr uint32_t kLabelDeleteNotehead = 44008;
constexpr uint32_t kLabelInsertAccidental = 44046;
constexpr uint32_t kLabelDeleteBarline = 44049;
constexpr uint32_t kLabelChangeTimeSignature = 44068;
constexpr uint32_t kLabelChangeKeySignature = 44069;
constexpr uint32_t kLabelInsertClef = 44070;
constexpr uint32_t kLabelChangeTrillAccidental = 44078;
constexpr uint32_t kLabelInsertGlissando = 44079;
constexpr uint32_t kLabelDeleteGlissando = 44080;
constexpr uint32_t kLabelInsertTuplet = 44081;
constexpr uint32_t kLabelChangeDots = 44085;
// "Delete tie", the label of a tie's own deletion group (CTieChunkData::kLabelDeleteTie).
constexpr uint32_t kLabelDeleteTie = 44052;
constexpr uint32_t kLabelChangeBarline = 44117;
constexpr uint32_t kLabelInsertNote = 44009;
// "Removing a barline at the end of a system will cause notes to scroll to next system ..."
constexpr uint32_t kMessageDeleteSystemEnd = 54055;

// Hit-record flags of a barline: it starts (0x4) or ends (0x8) a printed line; a clef drawn as a courtesy
// change (0x80).
constexpr int32_t kFlagLineStart = 0x4;
constexpr int32_t kFlagLineEnd = 0x8;
constexpr int32_t kFlagCourtesyClef = 0x80;
// The part of a symbol that was hit. DeleteByGroup hands these two bits to DeleteWithUndo when no
// tool is selected, to delete that part instead of the whole symbol.
constexpr int32_t kFlagAreaAbove = 0x200;
constexpr int32_t kFlagAreaBelow = 0x400;

// Tools.
constexpr uint32_t kFirstNote = 16400, kLastNote = 16408;
constexpr uint32_t kCluster = 16409;
constexpr uint32_t kGraceNote = 16413;
constexpr uint32_t kTie = 16414, kMultipleTie = 16415;
// The five ids must stay consecutive, because InsertFromTool and DeleteByGroup test them as the
// range kSharp to kNatural. The parenthesis tool lies just outside it, as it only modifies an
// accidental.
constexpr uint32_t kSharp = 16416, kDoubleSharp = 16417, kFlat = 16418, kDoubleFlat = 16419, kNatural = 16420;
constexpr uint32_t kParenthesis = 16421;
constexpr uint32_t kFirstRest = 16422, kLastRest = 16430;
constexpr uint32_t kMultiRest = 16431;
constexpr uint32_t kDot = 16432, kDoubleDot = 16433;
constexpr uint32_t kLegato = 16436;
constexpr uint32_t kFermata = 16439;
constexpr uint32_t kTrill = 16440;
constexpr uint32_t kFirstClef = 16447, kLastClef = 16455;
constexpr uint32_t kFirstBarline = 16456, kLastBarline = 16461;
constexpr uint32_t kAltRepeatStart = 16468, kAltRepeatEnd = 16469;
constexpr uint32_t kRepeatLast = 16473;
constexpr uint32_t kFirstTime = 16474, kLastTime = 16481;
constexpr uint32_t kFirstKey = 16482, kLastKey = 16496;
constexpr uint32_t kCustomTime = 16497;
constexpr uint32_t kFirstTuplet = 16498, kLastTuplet = 16503;
constexpr uint32_t kFirstCrescendo = 16504, kLastCrescendo = 16507;
constexpr uint32_t kRitenuto = 16526, kAccelerando = 16527, kMetronome = 16528;
constexpr uint32_t kText = 16529, kLyric = 16530, kGuitarChord = 16531;
constexpr uint32_t kPedal = 16534, kPedalLine = 16535;
constexpr uint32_t kOttavaAlto = 16546, kOttavaBasso = 16547;
constexpr uint32_t kDecel = 16552;
constexpr uint32_t kArpeggio = 16556, kGlissando = 16557;
constexpr uint32_t kSeptuplet = 16561;
constexpr uint32_t kExpression = 16563;
constexpr uint32_t kFirstTremolo = 16564, kLastTremolo = 16567;

// The step of a staff-position code (0x80000 | (0x8000 + step)) and a line code of the staff line
// (0x8000 + step).
int32_t StepOf(int32_t code) {
    // The low 16 bits hold the step with 0x8000 added, so steps below zero survive: 0x88005 gives
    // 5 and 0x87ffd gives -3.
    return (code & 0xffff) - 0x8000;
}

bool InRange(uint32_t tool, uint32_t from, uint32_t to) {
    return tool >= from && tool <= to;
}

bool IsArticulationTool(uint32_t tool) {
    // The gaps are deliberate in effect: 16436, 16439 and 16440 are legato, fermata and trill,
    // which have their own handling.
    return InRange(tool, 16434, 16435) || InRange(tool, 16437, 16438) || InRange(tool, 16441, 16446) ||
           InRange(tool, 16516, 16517) || InRange(tool, 16548, 16550);
}

// The tools whose symbols Delete-by-group removes as whole chunks: dynamics, tempo, pedal, breath,
// rehearsal, legato, crescendo, ottava, jump, signature, clef, tuplet, trill, arpeggio, text and tempo marks.
bool IsWholeChunkTool(uint32_t tool) {
    // Guitar chord (16531) and glissando (16557) fall between these ranges, since DeleteByGroup
    // has a branch of its own for each.
    return InRange(tool, 16504, 16528) || InRange(tool, 16532, 16547) || InRange(tool, 16551, 16556) ||
           InRange(tool, 16558, 16562) || tool == kLegato || tool == kTrill || InRange(tool, 16447, 16455) ||
           InRange(tool, 16462, 16467) || InRange(tool, 16470, 16472) || InRange(tool, 16474, 16503) ||
           tool == kText || tool == kLyric || tool == kExpression;
}

// The spanning-symbol tools that a left press starts as a drag (state 5).
bool IsSpanningTool(uint32_t tool, bool hitSymbol) {
    // The pedal tool starts a drag only on an empty place. On a symbol the press is left to the
    // pedal-step action of InsertFromTool.
    return tool == kLegato || tool == kArpeggio || InRange(tool, kFirstCrescendo, kLastCrescendo) ||
           tool == kRitenuto || tool == kAccelerando || tool == kDecel || tool == kOttavaAlto ||
           tool == kOttavaBasso || tool == kTrill || InRange(tool, kFirstTuplet, kLastTuplet) ||
           tool == kSeptuplet || tool == kPedalLine || (tool == kPedal && !hitSymbol);
}

// The mark tools that InsertMark places: dynamics, tempo words, pedal marks, breath, rehearsal marks and
// a tempo.
bool IsMarkTool(uint32_t tool) {
    return InRange(tool, 16508, 16515) || tool == 16558 || tool == 16554 || tool == 16555 ||
           InRange(tool, 16518, 16525) || tool == 16532 || tool == 16533 || tool == 16551 ||
           InRange(tool, 16536, 16545) || tool == 16562;
}

bool IsJumpTool(uint32_t tool) {
    return tool == 16559 || tool == 16560 || InRange(tool, 16462, 16467) || InRange(tool, 16470, 16472);
}

// The pedal line of a hit piece, or null.
CChunk* PedalLineOf(CChunk* chunk) {
    auto* piece = dynamic_cast<CLongChunk*>(chunk);
    return piece != nullptr && piece->GetTag() == CLongPedalChunkData::kPieceTag ? chunk : nullptr;
}

} // namespace

// ---- The Insert-mode press

void CScoreEditor::InsertFromTool(const SPointerRecord& pointer, bool rightButton) {
    // The numbered steps run in order and do not exclude each other, as several tools can be
    // checked at once. A step that has used up the hit symbol therefore clears the local pointers
    // the later steps test. Only opening an existing text or a lyric ends the press early.
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    if (m_staffLine == nullptr || m_part == nullptr || pointer.canvasX < 0 || pointer.canvasY < 0 ||
        pointer.logicalX < 0)
        return;
    const auto [extentX, extentY] = GetCanvasExtent();
    // An extent of 0 or less switches the test off for that axis; otherwise valid points run from
    // 0 to the extent minus 1.
    if ((extentX > 0 && pointer.canvasX >= extentX) || (extentY > 0 && pointer.canvasY >= extentY))
        return;
    CPaletteManager& palette = GetPalette();
    // A press outside every staff keeps the staff line of an earlier press as the current one: it inserts
    // nothing unless the staff is locked.
    if (!palette.IsStaffLocked() &&
        (m_systemLine == nullptr ||
         m_systemLine->FindStaffLineAt(m_painter, pointer.logicalX, pointer.logicalY, false) != m_staffLine))
        return;
    const uint32_t mode = palette.GetToolMode();
    const uint32_t tool = palette.GetCurrentTool();
    const bool hidden = (mode & CPaletteManager::HiddenSymbols) != 0;
    // Without a selected tool only the Hidden Symbols mode acts; a press that changes nothing keeps the
    // layout (and its staff lines) as it is.
    if (palette.FirstSelected(CPaletteManager::kFirstTool, CPaletteManager::kLastTool) == 0 && !hidden)
        return;
    const bool leftButton = !rightButton;
    const int32_t x = pointer.logicalX;
    const int32_t positionWord = VerticalPositionWordAt(pointer.canvasY);
    const int32_t staffPosition = StaffPositionAt(pointer.canvasY);
    // The pointer and the staff's top and bottom lines are reduced to the same step scale, so that
    // they can be compared directly.
    const int32_t step = StepOf(staffPosition);
    const int32_t topStep = StepOf(m_staffLine->GetTopLine());
    const int32_t bottomStep = StepOf(m_staffLine->GetBottomLine());
    const bool tablature = m_staffLine->IsTablature();

    CChunkHitRect* hit = m_hitRect;
    CChunk* hitChunk = hit != nullptr ? hit->GetChunk() : nullptr;
    const bool accepts =
        hitChunk != nullptr && hit->MatchesFilter(mode & CPaletteManager::ExclusiveModes, tool, 0);
    // These pointers are all null when the filter refuses the hit record, but hitChunk stays set.
    // A refused symbol therefore still counts as "something is here" for steps that test hitChunk,
    // such as inserting a barline.
    auto* hitEvent = accepts ? dynamic_cast<CVerticalEventChunk*>(hitChunk) : nullptr;
    auto* hitChord = accepts ? dynamic_cast<CStemChunk*>(hitChunk) : nullptr;
    auto* hitTabChord = accepts ? dynamic_cast<CTabulatureStemChunk*>(hitChunk) : nullptr;
    auto* hitTabNote = accepts ? dynamic_cast<CTabulatureNoteChunk*>(hitChunk) : nullptr;
    auto* hitNote = accepts ? dynamic_cast<CNoteChunk*>(hitChunk) : nullptr;
    auto* hitRest = accepts ? dynamic_cast<CRestChunk*>(hitChunk) : nullptr;
    auto* hitBarline = accepts ? dynamic_cast<CBarlineChunk*>(hitChunk) : nullptr;
    // The side of the symbol the pointer is on.
    const bool pointerAbove = hit != nullptr && hit->IsCentreBelow(positionWord);
    // The double dot wins when both dot tools are checked.
    const int32_t dots = palette.IsToolChecked(kDoubleDot) ? 2 : palette.IsToolChecked(kDot) ? 1 : 0;
    const bool stemDown = (mode & CPaletteManager::StemDirectionDown) != 0;

    // 1. Barlines.
    if (const uint32_t barlineTool = palette.FirstSelected(kFirstBarline, kLastBarline)) {
        // Tools 16456 to 16461 become kinds 1 to 6, so 16458 is kind 3.
        const int32_t kind = int32_t(barlineTool - kFirstBarline) + 1;
        // A hit barline changes its kind and an empty place is split by a new barline. On any
        // other symbol the barline tool does nothing.
        if (hitBarline != nullptr)
            ChangeBarlineKind(hitBarline, kind, (hit->GetFlags() & kFlagLineEnd) != 0);
        else if (hitChunk == nullptr)
            ApplyBarlineTool(x, kind);
        // Both calls above lay the part out again, so the hit is dropped here, and the endings and
        // jumps below do not act on the same barline.
        hitChunk = nullptr;
        hit = nullptr;
        hitBarline = nullptr;
    }
    // 2. Alternative endings; the two tools take turns.
    if (hitBarline != nullptr) {
        // The else matters: the first branch selects the other tool, so two separate tests would
        // place the start and the end at the same barline with one press.
        if (palette.IsToolChecked(kAltRepeatStart)) {
            InsertAltRepeatStart(hitBarline);
            palette.SelectTool(kAltRepeatEnd);
        } else if (palette.IsToolChecked(kAltRepeatEnd)) {
            InsertAltRepeatEnd(hitBarline);
            palette.SelectTool(kAltRepeatStart);
        }
    }
    // 3. Note values.
    const uint32_t noteTool = palette.FirstSelected(kFirstNote, kLastNote);
    if (noteTool != 0) {
        // Tools 16400 to 16408 become value indexes 1 to 9.
        const int32_t valueIndex = int32_t(noteTool - (kFirstNote - 1));
        int32_t position = staffPosition;
        int32_t positionStep = step;
        // An enabled preview decides the height, so the note lands where the preview last stood
        // and not at the raw pointer position.
        if (m_insertPreview != nullptr && m_insertPreview->IsEnabled()) {
            position = m_insertPreview->GetLastPosition();
            positionStep = StepOf(position);
        }
        // Notes may lie up to 11 steps outside the staff for ledger lines: with the bottom line at
        // step 0 and the top at 8, steps -11 to 19 are accepted. Tablature takes only positions on
        // its own lines.
        const int32_t margin = tablature ? 0 : 11;
        if (positionStep <= topStep + margin && positionStep >= bottomStep - margin) {
            // The order decides: an accepted event gets the note, and an accepted chord is
            // changed. An accepted hit of another type, such as a note head or a rest, falls
            // through to the last two cases, which insert at the pointer's x.
            if (hitEvent != nullptr && !tablature) {
                InsertNoteInVertical(hitEvent, valueIndex, position, dots, stemDown, hidden);
            } else if (hitEvent != nullptr) {
                InsertTablatureInVertical(hitEvent, valueIndex, position, dots, leftButton);
            } else if (hitChord != nullptr) {
                ChangeChord(hitChord, valueIndex, position, dots, false, hidden);
            } else if (hitTabChord != nullptr) {
                ChangeValueAndDots(hitTabChord, valueIndex, dots);
            } else if (hitTabNote != nullptr) {
                BeginTabEntry(hitTabNote, true);
            } else if (tablature) {
                // Takes rightButton where InsertTablatureInVertical takes leftButton;
                // InsertTablatureNote turns the flag round before it passes it on.
                InsertTablatureNote(x, valueIndex, position, dots, rightButton);
            } else {
                InsertNoteAtPoint(x, valueIndex, position, dots, stemDown, palette.IsToolChecked(kGraceNote),
                                  hidden);
            }
            if (accepts)
                ClearHighlights(m_part);
        }
    }
    // 4. A tablature chord takes the value and dots again.
    if (noteTool != 0 && hitTabChord != nullptr)
        ChangeValueAndDots(hitTabChord, int32_t(noteTool - (kFirstNote - 1)), dots);
    // 5. Rest values.
    const uint32_t restTool = palette.FirstSelected(kFirstRest, kLastRest);
    // Unlike notes, rests use the pointer's own step, not the preview's, and allow the margin of
    // 11 steps on tablature too.
    if (restTool != 0 && step <= topStep + 11 && step >= bottomStep - 11) {
        const int32_t valueIndex = int32_t(restTool - (kFirstRest - 1));
        // A symbol that the filter accepts but that is neither an event nor a rest gets no new
        // rest; a refused symbol does not stand in the way.
        if (hitEvent != nullptr)
            InsertRestInVertical(hitEvent, valueIndex, staffPosition, dots, hidden, leftButton);
        else if (hitRest != nullptr)
            ChangeRest(hitRest, valueIndex, dots, hidden);
        else if (hitChunk == nullptr || !accepts)
            InsertRestAtPoint(x, valueIndex, staffPosition, dots, hidden, leftButton);
    }
    // 6. Cluster: one more head on the chord.
    if (palette.IsToolChecked(kCluster) && hitChord != nullptr)
        AddNotehead(hitChord, staffPosition);
    // 7. Articulations.
    if (hitChord != nullptr && IsArticulationTool(tool))
        SetArticulation(hitChord, tool, pointerAbove ? -1 : 1);
    // 8. Tremolo strokes.
    if (const uint32_t tremoloTool = palette.FirstSelected(kFirstTremolo, kLastTremolo);
        tremoloTool != 0 && hitChord != nullptr)
        InsertTremolo(hitChord, int32_t(tremoloTool - (kFirstTremolo - 1)));
    // 9. Fermata.
    if (palette.IsToolChecked(kFermata) && accepts) {
        if (auto* duration = dynamic_cast<CDurationChunk*>(hitChunk))
            SetFermata(duration, !pointerAbove);
    }
    // 10. Dots on their own change the count.
    if (noteTool == 0 && restTool == 0 && accepts) {
        // Runs only without a note or rest tool, because steps 3 and 5 already passed the dots on
        // with their value.
        if (auto* duration = dynamic_cast<CDurationChunk*>(hitChunk)) {
            if (palette.IsToolChecked(kDot))
                SetDots(duration, 1);
            else if (palette.IsToolChecked(kDoubleDot))
                SetDots(duration, 2);
        }
    }
    // 11. Accidentals on a note head.
    if (const uint32_t accidental = palette.FirstSelected(kSharp, kNatural);
        accidental != 0 && hitNote != nullptr) {
        // The codes leave the value 4 free for the parentheses: a sharp is 128 and a sharp in
        // parentheses 132, a natural 8 and 12. The code 0 is kept for taking the accidental away,
        // as DeleteByGroup does.
        int32_t code = 0;
        switch (accidental) {
        case kSharp:
            code = 128;
            break;
        case kDoubleSharp:
            code = 192;
            break;
        case kFlat:
            code = 32;
            break;
        case kDoubleFlat:
            code = 48;
            break;
        default:
            code = 8;
            break;
        }
        if (palette.IsToolChecked(kParenthesis))
            code += 4;
        SetAccidental(hitNote, code);
    }
    // 12. The accidental of a trill.
    if (auto* trill = accepts ? dynamic_cast<CTrillChunk*>(hitChunk) : nullptr;
        trill != nullptr && (tool == kSharp || tool == kFlat || tool == kNatural)) {
        CGroupScope group(m_transaction, kLabelChangeTrillAccidental);
        // The last argument false applies the tool; DeleteByGroup passes true to take the
        // accidental off.
        trill->ApplyAccidentalTool(m_transaction, tool, false);
    }
    // 13. A guitar chord is not placed by a press.
    // 14. Expressions.
    if (tool == kExpression)
        InsertOrEditExpression(x, accepts ? dynamic_cast<CExpressionChunk*>(hitChunk) : nullptr);
    // 15. Texts: the left button only, not on an ossia staff.
    if (tool == kText && leftButton && !m_staffLine->IsOssiaStaff()) {
        // Returns without the relayout of step 29: the editor has only been opened, and the
        // symbol's text does not change until CommitText.
        if (accepts) {
            OpenTextSymbol(hitChunk);
            return;
        }
        OpenNewText(pointer);
    }
    // 16. Lyrics on line 0 of the hit event.
    if (tool == kLyric && accepts) {
        auto* event = hitEvent;
        // Lyrics belong to the vertical event, so a press on a chord or rest is led to the event
        // that holds it.
        if (event == nullptr) {
            if (auto* duration = dynamic_cast<CDurationChunk*>(hitChunk))
                event = duration->GetVerticalEvent();
        }
        if (event != nullptr) {
            OpenLyric(event, 0);
            return;
        }
    }
    // 17. Dynamics, tempo words, pedal marks, breath, rehearsal marks and a tempo.
    if (IsMarkTool(tool)) {
        InsertMark(x, tool, positionWord, hidden, m_hitRect);
        // The mark has used up the hit, so the steps below that test these two pointers skip it.
        hit = nullptr;
        hitChunk = nullptr;
    }
    // 18. Metronome mark.
    if (tool == kMetronome)
        InsertTempoMark(x, hidden);
    // 19. Clefs.
    if (const uint32_t clefTool = palette.FirstSelected(kFirstClef, kLastClef))
        ApplyClefTool(x, clefTool, hidden, hit);
    // 20. Spanning symbols start a drag; the symbol is made at the release.
    if (leftButton && IsSpanningTool(tool, hitChunk != nullptr)) {
        // Set on both sides of ResetSelectionState, so that the state is in force during the reset
        // and is sure to hold after it.
        m_dragState = DragSpanningSymbol;
        ResetSelectionState(true);
        m_dragState = DragSpanningSymbol;
        AnchorRubberBand(pointer);
    }
    // 21. A pedal step on the hit pedal line.
    if (tool == kPedal && hitChunk != nullptr) {
        // Adds a step only if the hit symbol is a piece of a pedal line; on other symbols the
        // pedal tool does nothing here.
        if (CChunk* pedalLine = PedalLineOf(hitChunk))
            InsertPedalStep(pedalLine, x);
    }
    // 22. Ties and glissandi.
    if (accepts) {
        if (tool == kTie && hitNote != nullptr) {
            hit->Unhighlight();
            TieToNext(hitNote, 0, (mode & CPaletteManager::StemDirectionInvert) != 0 ? 1 : 0);
        } else if (tool == kMultipleTie && hitChord != nullptr) {
            hit->Unhighlight();
            TieChordToNext(hitChord, (mode & CPaletteManager::StemDirectionInvert) != 0 ? 1 : 0);
        } else if (tool == kGlissando && hitNote != nullptr) {
            hit->Unhighlight();
            CGroupScope group(m_transaction, kLabelInsertGlissando);
            hitNote->CreateGlissandoWithUndo(m_transaction);
        }
    }
    // 23. Time signatures.
    if (const uint32_t timeTool = palette.FirstSelected(kFirstTime, kLastTime)) {
        // The two zeros are placeholders: ApplyTimeSignatureTool looks the meter up by the tool.
        // Only the custom tool brings its own numbers.
        ApplyTimeSignatureTool(x, timeTool, 0, 0, hidden);
    } else if (palette.IsToolChecked(kCustomTime)) {
        ApplyTimeSignatureTool(x, kCustomTime, palette.GetCustomValue(CPaletteManager::TimeNumerator),
                               palette.GetCustomValue(CPaletteManager::TimeDenominator), hidden);
    }
    // 24. Key signatures.
    if (const uint32_t keyTool = palette.FirstSelected(kFirstKey, kLastKey))
        ApplyKeySignatureTool(x, keyTool, hidden);
    // 25. Jumps at the hit barline.
    if (hitBarline != nullptr && IsJumpTool(tool))
        InsertJump(hitBarline, tool, hidden);
    // 26, 27. Repeat-last-measure and multi-measure rest, for a press on the staff.
    if (step >= bottomStep && step <= topStep) {
        // The test above has no margin, unlike the one for notes: a press on a ledger-line
        // position marks no repeat and sets no rest.
        if (palette.IsToolChecked(kRepeatLast))
            MarkRepeatLast(x);
        if (palette.IsToolChecked(kMultiRest))
            SetMultiRest(x, palette.GetCustomValue(CPaletteManager::MultiRestCount));
    }
    // 28. No tool: the press shows or hides the hit symbol.
    if (tool == 0 && (mode & CPaletteManager::HiddenSymbols) != 0 && palette.GetCurrentTool() == 0)
        ToggleHidden();
    // 29. Without a band of a drag the part shows the change.
    if (m_rubberBand == nullptr) {
        // A drag started in step 20 has a rubber band and has made no symbol yet, so there is
        // nothing to lay out until its release.
        m_part->Relayout();
        RefreshLayoutState();
    }
}

// ---- The Delete-by-group press

void CScoreEditor::DeleteByGroup(const SPointerRecord& pointer) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    if (m_staffLine == nullptr || m_part == nullptr)
        return;
    CPaletteManager& palette = GetPalette();
    const uint32_t mode = palette.GetToolMode();
    const uint32_t tool = palette.GetCurrentTool();
    CChunkHitRect* hit = m_hitRect;
    CChunk* chunk = hit != nullptr ? hit->GetChunk() : nullptr;
    // A hit that the filter refuses deletes nothing: chunk stays set, so the search for measure
    // repeats and multi-measure rests at the end is skipped as well.
    const bool accepts =
        chunk != nullptr && hit->MatchesFilter(mode & CPaletteManager::ExclusiveModes, tool, 0);
    const bool noteTool = InRange(tool, kFirstNote, kLastNote);
    const bool restTool = InRange(tool, kFirstRest, kLastRest);
    const bool accidentalTool = InRange(tool, kSharp, kNatural);
    // Set only by the whole-chunk branch; the call of EnsureLayoutCurrent at the end follows in
    // every case.
    bool relayout = false;
    if (accepts) {
        auto* note = dynamic_cast<CNoteChunk*>(chunk);
        auto* chord = dynamic_cast<CStemChunk*>(chunk);
        auto* rest = dynamic_cast<CRestChunk*>(chunk);
        auto* tabChord = dynamic_cast<CTabulatureStemChunk*>(chunk);
        auto* tabNote = dynamic_cast<CTabulatureNoteChunk*>(chunk);
        auto* trill = dynamic_cast<CTrillChunk*>(chunk);
        auto* barline = dynamic_cast<CBarlineChunk*>(chunk);
        const int32_t areaFlags = hit->GetFlags() & (kFlagAreaAbove | kFlagAreaBelow);
        // Stays true for branches that may remove the hit symbol itself, so that its record is not
        // used afterwards. Branches that only strip something off the symbol, such as an
        // accidental or a tie, set it to false and keep the hit current.
        bool forget = true;
        if (accidentalTool && note != nullptr) {
            CGroupScope group(m_transaction, kLabelInsertAccidental);
            note->SetAccidentalWithUndo(m_transaction, 0);
            forget = false;
        } else if (accidentalTool && trill != nullptr) {
            CGroupScope group(m_transaction, kLabelChangeTrillAccidental);
            trill->ApplyAccidentalTool(m_transaction, tool, true);
            forget = false;
        } else if ((noteTool || tool == 0) && chord != nullptr) {
            // Only without a tool does the pressed area limit what is deleted. With a note tool
            // the whole chord goes, wherever it was hit.
            if (areaFlags != 0 && tool == 0) {
                CGroupScope group(m_transaction, kLabelDeleteNote);
                chord->DeleteWithUndo(m_transaction, areaFlags);
            } else {
                DeleteChord(chord);
            }
        } else if ((noteTool || tool == 0) && tabChord != nullptr) {
            DeleteTablatureChord(tabChord);
        } else if ((noteTool || tool == 0 || tool == kCluster) && tabNote != nullptr) {
            // Here the cluster tool works like a note tool, since deleting one tablature note
            // already is deleting a single head.
            DeleteChunk(tabNote);
        } else if ((restTool || tool == 0) && rest != nullptr) {
            if (areaFlags != 0 && tool == 0) {
                CGroupScope group(m_transaction, kLabelDeleteRest);
                rest->DeleteWithUndo(m_transaction, areaFlags);
            } else {
                DeleteRest(rest);
            }
        } else if (tool == kCluster && note != nullptr) {
            DeleteNotehead(note);
        } else if (IsArticulationTool(tool) && chord != nullptr) {
            RemoveArticulation(chord, tool);
            forget = false;
        } else if (InRange(tool, kFirstTremolo, kLastTremolo) && chord != nullptr) {
            RemoveTremolo(chord);
            forget = false;
        } else if (tool == kFermata && dynamic_cast<CDurationChunk*>(chunk) != nullptr) {
            RemoveFermata(dynamic_cast<CDurationChunk*>(chunk));
            forget = false;
        } else if ((tool == kDot || tool == kDoubleDot) && dynamic_cast<CDurationChunk*>(chunk) != nullptr) {
            auto* duration = dynamic_cast<CDurationChunk*>(chunk);
            // The number of dots to take off, never more than there are: a symbol with one dot
            // under the double-dot tool loses 1, passed on as -1. A symbol without dots gives 0
            // and leaves no empty undo step.
            const int32_t fewer = std::min(duration->GetDots(), tool == kDot ? 1 : 2);
            if (fewer > 0) {
                CGroupScope group(m_transaction, kLabelChangeDots);
                duration->SetDotsWithUndo(m_transaction, -fewer, true);
            }
            forget = false;
        } else if (dynamic_cast<CGuitarChordChunk*>(chunk) != nullptr) {
            // No tool is tested, because the filter has already accepted the guitar chord;
            // whatever tool got this far deletes it.
            DeleteChunk(chunk);
        } else if ((InRange(tool, kFirstBarline, kLastBarline) || tool == 0) && barline != nullptr) {
            // Receives the record and not just the barline, because the record's flags tell
            // whether the barline stands at the start or end of a printed line.
            DeleteBarline(hit);
        } else if ((tool == kAltRepeatStart || tool == kAltRepeatEnd) && barline != nullptr) {
            // A barline with an ending mask starts an alternative ending, so the start is removed;
            // without one it is treated as the end. Either of the two tools therefore works on
            // both kinds of barline.
            if (barline->GetEndingMask() != 0)
                RemoveAltRepeat(barline);
            else
                RemoveAltRepeatEnd(barline);
        } else if (tool == kTie && note != nullptr) {
            hit->Unhighlight();
            CGroupScope group(m_transaction, kLabelDeleteTie);
            // Removes the tie that leaves this note; a tie arriving from an earlier note has to be
            // deleted at that note.
            note->DeleteOutgoingTieWithUndo(m_transaction);
            forget = false;
        } else if (tool == kGlissando && note != nullptr) {
            CGroupScope group(m_transaction, kLabelDeleteGlissando);
            note->DeleteOutgoingGlissandoWithUndo(m_transaction);
            forget = false;
        } else if (tool == kMultipleTie && chord != nullptr) {
            hit->Unhighlight();
            chord->UntieAllNotesWithUndo(m_transaction);
            forget = false;
        } else if (IsWholeChunkTool(tool) || tool == 0) {
            // Must stay last among the deletions: without a tool it takes any symbol, and would
            // otherwise bypass the special handling of chords, rests and barlines above.
            DeleteChunk(chunk);
            relayout = true;
        } else {
            forget = false;
        }
        if (forget) {
            // The record may describe a symbol that no longer exists, so neither the member nor
            // the local pointer may be followed from here on.
            m_hitRect = nullptr;
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        // Reached on an empty place and also after a branch that forgot its symbol. Measure
        // repeats and multi-measure rests are not hit as symbols here, so they are looked up by
        // the pointer's position; without a tool both removals are tried.
        const int32_t staffPosition = StaffPositionAt(pointer.canvasY);
        if (tool == kRepeatLast || tool == 0)
            RemoveRepeatLast(pointer.logicalX, staffPosition);
        if (tool == kMultiRest || tool == 0)
            RemoveMultiRest(pointer.logicalX, staffPosition);
    }
    if (relayout)
        m_part->Relayout();
    EnsureLayoutCurrent();
}

// ---- The Properties-mode press

bool CScoreEditor::ShowProperties(const SPointerRecord& pointer) {
    // Returns true only for a press on a staff name. Every other path returns false, even when a
    // dialog has been run.
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return false;
    CheckLayoutGeneration();
    if (m_hitRect == nullptr) {
        // A press on a staff name opens the staff's properties.
        if (CStaffLine* named = FindStaffNameAt(pointer); named != nullptr && named->GetStaff() != nullptr) {
            StaffProperties(named->GetStaff(), named, 0);
            return true;
        }
    }
    CPaletteManager& palette = GetPalette();
    const uint32_t mode = palette.GetToolMode();
    CChunkHitRect* hit = m_hitRect;
    CChunk* chunk = hit != nullptr ? hit->GetChunk() : nullptr;
    if (chunk != nullptr) {
        if (!hit->MatchesFilter(mode & CPaletteManager::ExclusiveModes, palette.GetCurrentTool(), 0))
            return false;
        // Most dialogs take no argument and so depend on the editor's current hit. The cases that
        // return at once skip the respacing at the end; an expression, an unlisted tag and a press
        // on an empty place go on to it.
        switch (chunk->GetTag()) {
        case MakeTag("acc~"):
            EditTempoLine();
            return false;
        case MakeTag("arpg"):
            EditArpeggio();
            return false;
        case MakeTag("brln"):
            EditBarline();
            return false;
        case MakeTag("cre~"):
            EditCrescendoLine();
            return false;
        case MakeTag("dyns"):
            EditDynamicsMark();
            return false;
        case MakeTag("dyn~"):
            EditHairpin();
            return false;
        case MakeTag("kysg"):
            EditKeySignature();
            return false;
        case MakeTag("note"):
        case MakeTag("rest"):
            EditStem();
            return false;
        case MakeTag("slu~"):
            EditSlur();
            return false;
        case MakeTag("temk"):
            EditTempoMark();
            return false;
        case MakeTag("temp"):
            EditTempoWord();
            return false;
        case MakeTag("tmsg"):
            EditTimeSignature();
            return false;
        case MakeTag("tri~"):
            EditTrill();
            return false;
        case MakeTag("tup~"):
            EditTuplet();
            return false;
        case MakeTag("expr"):
            InsertOrEditExpression(pointer.logicalX, dynamic_cast<CExpressionChunk*>(chunk));
            break;
        default:
            break;
        }
    } else if (m_staffLine != nullptr) {
        // No symbol was hit, so a multi-measure rest is recognised by its system's count. The
        // press may miss the staff by one step: with lines from step 0 to 8, steps -1 to 9 count.
        int32_t offset = 0;
        CMeasure* measure = FindMeasureAt(pointer.logicalX, offset);
        const int32_t step = StepOf(StaffPositionAt(pointer.canvasY));
        if (measure != nullptr && measure->GetSystem() != nullptr &&
            measure->GetSystem()->GetMultiRestCount() > 0 &&
            step >= StepOf(m_staffLine->GetBottomLine()) - 1 && step <= StepOf(m_staffLine->GetTopLine()) + 1)
            EditMultiRest(pointer.logicalX);
    }
    if (m_systemLine != nullptr && m_tempoEditing)
        m_systemLine->Respace();
    return false;
}

// ---- Signatures, clefs and barlines

void CScoreEditor::ApplyTimeSignatureTool(int32_t logicalX, uint32_t tool, int32_t numerator,
                                          int32_t denominator, bool hidden) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    struct Meter {
        uint32_t tool;
        int32_t numerator, denominator;
    };
    // A denominator of 0 is a valid entry of this table, which is why the check below refuses only
    // negative denominators, while the numerator must be at least 1.
    static constexpr Meter kMeters[] = {{16474, 4, 0}, {16475, 2, 0}, {16476, 2, 2}, {16477, 2, 4},
                                        {16478, 3, 4}, {16479, 4, 4}, {16480, 3, 8}, {16481, 6, 8}};
    // The custom tool matches no row, so the caller's numerator and denominator pass through
    // unchanged.
    for (const Meter& meter : kMeters) {
        if (meter.tool == tool) {
            numerator = meter.numerator;
            denominator = meter.denominator;
        }
    }
    int32_t offset = 0;
    CMeasure* measure = FindMeasureAt(logicalX, offset);
    CSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    if (system == nullptr || numerator <= 0 || denominator < 0)
        return;
    {
        CGroupScope group(m_transaction, kLabelChangeTimeSignature);
        CTimeSignatureChunk* signature = system->GetTimeSignature();
        // The signature in force may have started in an earlier system. Changing that one would
        // alter the measures before this point, so a new signature is inserted unless this system
        // is where it begins.
        if (signature == nullptr || signature->GetFirstMeasure() != system)
            signature = InsertTimeSignature(m_transaction, system, int32_t(NextObjectId()));
        if (signature != nullptr) {
            // Only the meter changes; the display style the signature already has is handed back
            // to it.
            signature->ChangeWithUndo(m_transaction, numerator, denominator, signature->GetDisplayStyle());
            if (signature->IsHidden() != hidden)
                signature->HideWithUndo(m_transaction, hidden);
        }
        if (m_part->GetSystemManager() != nullptr)
            m_part->GetSystemManager()->PropagateTimeSignatures();
    }
    // The layout follows once the undo group is closed. The other signature, clef, barline,
    // tablature and tuplet actions keep the same order: change inside the group, then lay out,
    // then refresh.
    m_part->Relayout();
    RefreshLayoutState();
}

void CScoreEditor::ApplyKeySignatureTool(int32_t logicalX, uint32_t tool, bool hidden) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    // Tablature and percussion staves take no key signature, so the tool is ignored there.
    if (m_staffLine == nullptr || m_staffLine->IsTablature() ||
        (m_staffLine->GetStaff() != nullptr && m_staffLine->GetStaff()->IsPercussion()))
        return;
    int32_t offset = 0;
    CMeasure* measure = FindMeasureAt(logicalX, offset);
    if (measure == nullptr || !InRange(tool, kFirstKey, kLastKey))
        return;
    // Tool 16482 matches neither range and leaves 0 and 0, a key without accidentals. Tools 16483
    // to 16489 give 1 to 7 with kind 128, and 16490 to 16496 give 1 to 7 with kind 32, the numbers
    // InsertFromTool uses for a sharp and a flat: 16491 is two flats.
    int32_t count = 0;
    uint8_t kind = 0;
    if (InRange(tool, 16483, 16489)) {
        count = int32_t(tool - 16482);
        kind = 128;
    } else if (InRange(tool, 16490, 16496)) {
        count = int32_t(tool - 16489);
        kind = 32;
    }
    {
        CGroupScope group(m_transaction, kLabelChangeKeySignature);
        CKeySignatureChunk* key = measure->GetKeySignature();
        // As with the meter, a key inherited from an earlier measure is left alone and a new one
        // is inserted at this measure.
        if (key == nullptr || key->GetFirstMeasure() != measure)
            key = InsertKeySignature(m_transaction, int32_t(NextObjectId()), measure);
        if (key != nullptr) {
            if (key->IsHidden() != hidden)
                key->HideWithUndo(m_transaction, hidden);
            // The mode is read back from the key, so only the count and kind of the accidentals
            // change.
            key->ChangeWithUndo(m_transaction, count, kind, key->GetMode());
        }
    }
    if (CStaff* staff = measure->GetStaff())
        staff->LinkKeySignatures();
    m_part->Relayout();
    RefreshLayoutState();
}

void CScoreEditor::ApplyClefTool(int32_t logicalX, uint32_t tool, bool hidden, CChunkHitRect* hit) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    if (m_staffLine == nullptr || !InRange(tool, kFirstClef, kLastClef))
        return;
    const bool percussion = m_staffLine->GetStaff() != nullptr && m_staffLine->GetStaff()->IsPercussion();
    CClefChunk* clef = hit != nullptr ? dynamic_cast<CClefChunk*>(hit->GetChunk()) : nullptr;
    // A courtesy clef only announces a change, so the press falls back to the measure under the
    // pointer. On a percussion staff the clef is kept, since no measure is searched there.
    if (clef != nullptr && !percussion && (hit->GetFlags() & kFlagCourtesyClef) != 0)
        clef = nullptr;
    // On a percussion staff the tool can change a clef that was hit but never inserts one.
    if (clef == nullptr && percussion)
        return;
    int32_t offset = 0;
    CMeasure* measure = clef == nullptr ? FindMeasureAt(logicalX, offset) : nullptr;
    if (clef == nullptr && measure == nullptr)
        return;
    {
        CGroupScope group(m_transaction, kLabelInsertClef);
        if (clef == nullptr) {
            // The choice goes from near to far: the clef in force at the point if it stands in
            // this measure, then the measure's start clef, and only then a new clef at position 0.
            // A clef inherited from an earlier measure is not touched.
            clef = measure->GetClefAt(PositionFraction(*measure, offset));
            if (clef == nullptr || clef->GetMeasure() != measure)
                clef = measure->FindStartClefChunk();
            if (clef == nullptr)
                clef = InsertClefChunk(m_transaction, measure, 0, int32_t(NextObjectId()));
        }
        if (clef != nullptr) {
            if (clef->IsHidden() != hidden)
                clef->SetHiddenWithUndo(m_transaction, hidden);
            // Tools 16447 to 16455 become clef kinds 1 to 9.
            clef->SetKindWithUndo(m_transaction, int32_t(tool - (kFirstClef - 1)));
        }
    }
    m_part->Relayout();
    RefreshLayoutState();
}

void CScoreEditor::ApplyBarlineTool(int32_t logicalX, int32_t kind) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    int32_t offset = 0;
    CMeasure* measure = FindMeasureAt(logicalX, offset);
    CSystem* system = measure != nullptr ? measure->GetSystem() : nullptr;
    if (system == nullptr || kind < 1 || kind > 6)
        return;
    const uint32_t mode = GetPalette().GetToolMode();
    {
        CGroupScope group(m_transaction, kLabelInsertBarline);
        // The column widths are recorded before the split changes the columns, inside the same
        // group, so that undo has them.
        if (m_systemLine != nullptr)
            m_systemLine->StoreColumnWidths(m_transaction);
        // Splits the system at the offset; a null result means nothing was split, and then no
        // barline is changed.
        CSystem* added = system->SplitAt(offset, m_transaction);
        if (added != nullptr && system->GetRightBarline() != nullptr) {
            // After the split, the right barline of the first half is the new one between the two
            // halves, so it takes the chosen kind.
            system->GetRightBarline()->SetParamWithUndo(m_transaction, CBarlineChunk::ParamType, kind);
            // Both halves are handled in every staff, because the split divides the notes and
            // widths of the old measure between them.
            for (CSystem* side : {system, added}) {
                for (int row = 0; row < side->GetMeasureCount(); ++row) {
                    CMeasure* each = side->GetMeasure(row);
                    if (each == nullptr)
                        continue;
                    if ((mode & CPaletteManager::AutoBeaming) != 0)
                        each->Rebeam(m_transaction);
                    if ((mode & CPaletteManager::AutoSpacing) != 0)
                        each->RequestRespace();
                }
            }
        }
        // The numbers of the measures after the split have moved up by one, so they are counted
        // again.
        if (m_part->GetSystemManager() != nullptr)
            m_part->GetSystemManager()->RenumberMeasures();
    }
    m_part->Relayout();
    RefreshLayoutState();
}

void CScoreEditor::ChangeBarlineKind(CBarlineChunk* barline, int32_t kind, bool flag) {
    if (barline == nullptr || (m_view != nullptr && m_view->IsInPrintPreview()))
        return;
    // A line-end barline that starts a repeat keeps its repeat: the plain kinds become its repeat forms.
    const int32_t present = barline->GetType();
    // On a barline of type 4, 7 or 8, the tools 1, 2 and 3 become 4, 7 and 8. Other kinds are
    // taken as they are and do replace the repeat.
    if (flag && (present == 4 || present == 7 || present == 8)) {
        if (kind == 1)
            kind = 4;
        else if (kind == 2)
            kind = 7;
        else if (kind == 3)
            kind = 8;
    }
    // Tested after the mapping: kind 2 on a line-end barline of type 7 becomes 7, equals what is
    // there, and so leaves no undo step.
    if (kind == present)
        return;
    {
        CGroupScope group(m_transaction, kLabelChangeBarline);
        barline->SetParamWithUndo(m_transaction, CBarlineChunk::ParamType, kind);
    }
    if (m_part != nullptr)
        m_part->Relayout();
    RefreshLayoutState();
}

void CScoreEditor::DeleteBarline(CChunkHitRect* hit) {
    auto* barline = hit != nullptr ? dynamic_cast<CBarlineChunk*>(hit->GetChunk()) : nullptr;
    if (barline == nullptr || (m_view != nullptr && m_view->IsInPrintPreview()))
        return;
    // Copied before anything changes, because the flags are needed until the join, after the score
    // has been altered.
    const int32_t flags = hit->GetFlags();
    // The question is asked only for a barline at the start or end of a printed line. Any answer
    // but OK leaves before an undo group is opened.
    if ((flags & (kFlagLineStart | kFlagLineEnd)) != 0 &&
        MessageBoxId(kMessageDeleteSystemEnd, 0, MessageBoxStyle::OkCancel) != MessageBoxResult::Ok)
        return;
    // Deleting a barline means joining the systems on its two sides, so one at the outer edge,
    // with a neighbour on one side only, cannot be deleted.
    CSystem* left = barline->GetLeftSystem();
    CSystem* right = barline->GetRightSystem();
    if (left == nullptr || right == nullptr)
        return;
    {
        CGroupScope group(m_transaction, kLabelDeleteBarline);
        if (m_systemLine != nullptr)
            m_systemLine->StoreColumnWidths(m_transaction);
        // A line-end barline whose system holds only signatures takes them along, so that the join does not
        // leave a signature change in the middle of a system; the following system's meter is put back.
        int32_t numerator = 0, denominator = 0;
        bool timeRemoved = false;
        // The check covers every staff of the left system; a single "vert" chunk is enough to
        // leave all signatures in place.
        if ((flags & kFlagLineEnd) != 0) {
            bool anyEvent = false;
            for (int row = 0; row < left->GetMeasureCount() && !anyEvent; ++row) {
                const CMeasure* measure = left->GetMeasure(row);
                for (int i = 0; measure != nullptr && i < measure->GetChunkCount() && !anyEvent; ++i)
                    anyEvent = measure->GetChunk(i)->GetTag() == MakeTag("vert");
            }
            if (!anyEvent) {
                for (CSystem* side : {left, right}) {
                    for (int row = 0; row < side->GetMeasureCount(); ++row) {
                        CMeasure* measure = side->GetMeasure(row);
                        CKeySignatureChunk* key = measure != nullptr ? measure->GetKeySignature() : nullptr;
                        // A signature that began earlier is only in force here and is not deleted;
                        // the same test guards the time signature below.
                        if (key != nullptr && key->GetFirstMeasure() == measure)
                            key->DeleteWithUndo(m_transaction, 0);
                    }
                    CTimeSignatureChunk* time = side->GetTimeSignature();
                    if (time != nullptr && time->GetFirstMeasure() == side) {
                        // Only the right system's meter is remembered, and it has to be read
                        // before the signature is deleted.
                        if (side == right) {
                            numerator = time->GetNumerator();
                            denominator = time->GetDenominator();
                        }
                        // The deletion stands before the || on purpose: the other way round, a
                        // first success would skip deleting the second signature.
                        timeRemoved = time->DeleteWithUndo(m_transaction, 0) || timeRemoved;
                    }
                }
            }
        }
        // From here on the left system stands for the joined one, and the right system must not be
        // used again.
        barline->DeleteByJoiningSystems(m_transaction, (flags & kFlagLineEnd) != 0);
        // If the left system began in 3/4 and the right in 4/4, both signatures are gone and the
        // joined system gets 4/4. If only the left had one, the numerator is still 0 and nothing
        // is put back.
        if (timeRemoved && numerator > 0) {
            if (CTimeSignatureChunk* time = InsertTimeSignature(m_transaction, left, int32_t(NextObjectId())))
                time->ChangeWithUndo(m_transaction, numerator, denominator, time->GetDisplayStyle());
        }
        if (m_part->GetSystemManager() != nullptr)
            m_part->GetSystemManager()->RenumberMeasures();
    }
    m_part->Relayout();
    RefreshLayoutState();
}

// ---- Tablature notes and tuplets

void CScoreEditor::InsertTablatureNote(int32_t logicalX, int32_t valueIndex, int32_t staffPosition,
                                       int32_t dots, bool rightButton) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    if (m_staffLine == nullptr)
        return;
    int32_t offset = 0;
    // Searches a little left of the press, by nine eighths of the line spacing: with a spacing of
    // 80 the shift is 90, so a press at 500 looks at 410. The offset, and so the note's position,
    // follows from the shifted point.
    CMeasure* measure = FindMeasureAt(logicalX - m_staffLine->GetLineSpacing() * 9 / 8, offset);
    if (measure == nullptr)
        return;
    const int32_t fraction = PositionFraction(*measure, offset);
    {
        CGroupScope group(m_transaction, kLabelInsertNote);
        // A note put into a hidden measure or one marked as a repeat could not be seen as such, so
        // both states are lifted first. This shares the note's undo group, so one undo brings the
        // state back too.
        if (!measure->IsVisible())
            measure->SetVisible(m_transaction, true);
        if (measure->IsRepeatLast())
            measure->MakeRepeatLast(m_transaction, false);
        // The id is drawn beforehand because both ways of creating the event need it, and it is
        // how the new event is found again below.
        const int32_t id = int32_t(NextObjectId());
        // While recording, the event must be made by an operation so that it can be undone;
        // otherwise it is created directly. The lookup that follows relies on the event being in
        // the measure after either way.
        if (IsRecording(m_transaction))
            m_transaction->Add(
                std::make_unique<COpMeasureChunkIns>(measure, MakeTag("vert"), id, fraction, 0));
        else
            CreateMeasureChunk(MakeTag("vert"), id, measure, fraction, 0);
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure->FindChunkById(id));
        if (event != nullptr)
            InsertTablatureInVertical(event, valueIndex, staffPosition, dots, !rightButton);
    }
    m_part->Relayout();
    RefreshLayoutState();
}

void CScoreEditor::InsertTuplet(CScoreSelection& selection, uint32_t tool, int32_t numerator,
                                int32_t denominator, bool hidden) {
    if (m_view != nullptr && m_view->IsInPrintPreview())
        return;
    CheckLayoutGeneration();
    if (m_staffLine == nullptr || m_part == nullptr)
        return;
    struct Ratio {
        uint32_t tool;
        int32_t notes, inTimeOf;
    };
    // Read as notes in the time of others: 16499 is 3 in the time of 2, 16561 is 7 in the time of
    // 4.
    static constexpr Ratio kRatios[] = {{16498, 2, 3}, {16499, 3, 2}, {16500, 4, 3},
                                        {16501, 5, 4}, {16502, 6, 4}, {16561, 7, 4}};
    // Custom values of 0 or less become 1, so the ratio never holds a zero.
    int32_t notes = std::max(numerator, 1);
    int32_t inTimeOf = std::max(denominator, 1);
    std::string text;
    bool known = false;
    for (const Ratio& ratio : kRatios) {
        if (ratio.tool == tool) {
            notes = ratio.notes;
            inTimeOf = ratio.inTimeOf;
            text = std::to_string(notes);
            known = true;
        }
    }
    // Of the tools not in the table only 16503 is accepted, which uses the caller's numbers. Its
    // label shows both, such as "5:4", while a listed ratio shows only its notes, such as "5".
    if (!known) {
        if (tool != kLastTuplet)
            return;
        text = std::to_string(notes) + ":" + std::to_string(inTimeOf);
    }
    // The first and last duration symbols of the selection on the current staff, in score order.
    CDurationChunk* first = nullptr;
    CDurationChunk* last = nullptr;
    // Compares the system first and the position second, since positions count from the start of
    // each measure. It follows the measure and the event unchecked, so the loop below must sort
    // out symbols lacking either before calling it.
    const auto before = [](const CDurationChunk* a, const CDurationChunk* b) {
        const CSystem* sa = a->GetMeasure()->GetSystem();
        const CSystem* sb = b->GetMeasure()->GetSystem();
        const int ia = sa != nullptr ? sa->GetIndex() : 0;
        const int ib = sb != nullptr ? sb->GetIndex() : 0;
        if (ia != ib)
            return ia < ib;
        return a->GetVerticalEvent()->GetPosition() < b->GetVerticalEvent()->GetPosition();
    };
    // One pass finds both ends, whatever order the selection lists its objects in. Two symbols at
    // the same position leave the one found first in place.
    for (CScoreObject* object : selection.GetObjects()) {
        auto* duration = dynamic_cast<CDurationChunk*>(object);
        if (duration == nullptr || duration->GetMeasure() == nullptr ||
            duration->GetVerticalEvent() == nullptr ||
            duration->GetMeasure()->GetStaff() != m_staffLine->GetStaff())
            continue;
        if (first == nullptr || before(duration, first))
            first = duration;
        if (last == nullptr || before(last, duration))
            last = duration;
    }
    // The two ends are set together, so testing first also covers last. A tuplet may not cross a
    // barline: both ends must lie in the same measure.
    if (first == nullptr || first->GetMeasure() != last->GetMeasure())
        return;
    CMeasure* measure = first->GetMeasure();
    const int32_t voice = selection.GetCommonVoice();
    const bool tablature = m_staffLine->IsTablature();
    // The bracket goes below when the band was dragged downward.
    const bool below = selection.GetBottom() > selection.GetTop();
    const uint32_t mode = GetPalette().GetToolMode();
    CTupletChunkData* tuplet = nullptr;
    {
        CGroupScope group(m_transaction, kLabelInsertTuplet);
        // Widened by one position on each side so that the events at both ends fall inside: events
        // at 0 and 480 give the range -1 to 481.
        tuplet = CreateTuplet(m_transaction, measure, first->GetVerticalEvent()->GetPosition() - 1, measure,
                              last->GetVerticalEvent()->GetPosition() + 1);
        if (tuplet != nullptr) {
            // A negative voice means the selection has no single voice in common, and the tuplet
            // then keeps the one it was created with.
            if (voice >= 0)
                tuplet->SetVoiceWithUndo(m_transaction, voice);
            if (hidden)
                tuplet->SetHiddenWithUndo(m_transaction, true);
            int32_t height = 0;
            if (tablature) {
                const int32_t firstLine = StepOf(m_staffLine->GetBottomLine());
                // Neighbouring lines are two steps apart: top and bottom codes 10 apart give 10 /
                // 2 + 1 = 6 lines.
                const int32_t lines = (m_staffLine->GetTopLine() - m_staffLine->GetBottomLine()) / 2 + 1;
                // On tablature the voice picks the side, not the drag. With the first line at step
                // 0 and 6 lines, voice 0 puts the bracket above at 0 + 12 + 5 = 17; any other
                // value, including -1, puts it below at -7.
                const int32_t tabStep = voice != 0 ? firstLine - 7 : firstLine + 2 * lines + 5;
                // Heights count 256 to a step from the middle line, which is step 4: step 17 lies
                // 13 * 256 = 3328 above it.
                height = CTupletChunkData::kMiddleLine + (tabStep - 4) * 256;
            } else {
                // The highest and lowest steps of the tuplet's symbols (a rest counts as the middle line).
                int32_t lowest = 4, highest = 4;
                // The first note head replaces the starting value 4 instead of being compared with
                // it. The middle line therefore counts only when the tuplet holds no note head at
                // all.
                bool any = false;
                for (CDurationChunk* chunk : tuplet->GetChunks()) {
                    auto* chord = dynamic_cast<CStemChunk*>(chunk);
                    for (int i = 0; chord != nullptr && i < chord->GetNoteCount(); ++i) {
                        const int32_t noteStep = StepOf(chord->GetNoteAt(i)->GetPositionWord());
                        lowest = any ? std::min(lowest, noteStep) : noteStep;
                        highest = any ? std::max(highest, noteStep) : noteStep;
                        any = true;
                    }
                }
                // Keeps three steps from the outermost head, but at least a fixed distance from
                // the staff. Above, a highest step of 9 gives 12 and is raised to 14, while 13
                // gives 16. Below, a lowest step of 0 gives -3 and is lowered to -6.
                const int32_t bracketStep = below ? std::min(lowest - 3, -6) : std::max(highest + 3, 14);
                height = CTupletChunkData::kMiddleLine + (bracketStep - 4) * 256;
            }
            // Both ends get the same height, so the bracket starts out level.
            tuplet->SetBracketHeightWithUndo(m_transaction, 0, height);
            tuplet->SetBracketHeightWithUndo(m_transaction, 1, height);
            tuplet->SetRatioWithUndo(m_transaction, notes, inTimeOf, text);
            if ((mode & CPaletteManager::AutoBeaming) != 0)
                measure->Rebeam(m_transaction);
            if ((mode & CPaletteManager::AutoSpacing) != 0)
                measure->RequestRespace();
        }
    }
    m_part->Relayout();
    RefreshLayoutState();
    // The offer of further tuplets needs a complete one of 2 to 15 notes; others are inserted but
    // not remembered.
    if (tuplet == nullptr || notes < 2 || notes > 15 || !tuplet->IsComplete())
        return;
    // A second tuplet like the last one offers the same tuplet over similar groups of the score.
    if (m_tupletText == text && m_tupletValues[0] == int32_t(tool) && m_tupletValues[1] == notes &&
        m_tupletValues[2] == inTimeOf) {
        // The remembered tuplet is left as it is, so another one like it brings the offer again.
        ResetSelectionState(true);
        OfferAutoTuplets(tuplet->GetRhythmPattern(), notes, notes, tuplet);
    } else {
        // A tuplet that differs in label, tool or ratio is only remembered; the offer comes when
        // the next one matches it.
        m_tupletText = text;
        m_tupletValues[0] = int32_t(tool);
        m_tupletValues[1] = notes;
        m_tupletValues[2] = inTimeOf;
    }
}

void CScoreEditor::InsertSpanningSymbol(uint32_t tool, bool hidden) {
    // Works on the selection the drag has gathered; without one there is nothing to span.
    if (m_selection == nullptr)
        return;
    CScoreSelection& selection = *m_selection;
    if (tool == kLegato) {
        InsertSlur(selection, hidden);
    } else if (InRange(tool, 16504, 16505)) {
        // The crescendo tools split here: 16504 and 16505 make hairpins, 16506 and 16507 crescendo
        // lines.
        InsertHairpin(selection, tool, hidden);
    } else if (InRange(tool, 16506, 16507)) {
        InsertCrescendoLine(selection, tool, hidden);
    } else if (tool == kRitenuto || tool == kAccelerando || tool == kDecel) {
        InsertTempoLine(selection, tool, hidden);
    } else if (tool == kOttavaAlto || tool == kOttavaBasso) {
        InsertOttava(selection, tool, hidden);
    } else if (tool == kTrill) {
        InsertTrill(selection, hidden);
    } else if (tool == kArpeggio) {
        InsertArpeggio(selection);
    } else if (tool == kPedal || tool == kPedalLine) {
        // The pedal line is measured from the rubber band itself, not from the selected symbols,
        // so it can only be made while the band still exists.
        if (m_rubberBand != nullptr)
            InsertPedalLine(*m_rubberBand, tool, hidden);
    } else if (InRange(tool, kFirstTuplet, kLastTuplet) || tool == kSeptuplet) {
        const CPaletteManager& palette = GetPalette();
        // The palette's custom numbers are passed for every tuplet tool, but InsertTuplet uses
        // them only for 16503; for the others its own table replaces them.
        InsertTuplet(selection, tool, palette.GetCustomValue(CPaletteManager::GroupDivisions),
                     palette.GetCustomValue(CPaletteManager::GroupValue), hidden);
    }
}
