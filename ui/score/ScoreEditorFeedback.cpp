// The editor's feedback while the pointer moves (the insertion preview and the stem-direction bits), the
// display of the velocity and tempo controllers, the tempo words' remembered speeds, and the one-click
// actions: picking a tool up from a symbol, toggling a symbol's hidden state, changing its voice and placing
// a program change.

#include <QApplication>
#include <algorithm>
#include <cmath>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/spanning/TupletChunk.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/midi/MidiEventEditing.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {
// The note-value tools 2/1 .. 1/128 and Cluster.
constexpr uint32_t kFirstValueTool = 16400;
constexpr uint32_t kLastValueTool = 16408;
constexpr uint32_t kClusterTool = 16409;
// Tools that picking up from a measure selects.
constexpr uint32_t kMultiRestTool = 16431;
constexpr uint32_t kRepeatLastTool = 16473;
constexpr uint32_t kTimeSignatureTool = 16497;
constexpr uint32_t kRhythmicGroupTool = 16503;
// The mode bits a symbol's filter sees for the hidden toggle (keeping "Hidden Symbols") and for the voice.
constexpr uint32_t kHiddenFilterMask = 0x131bf58;
constexpr uint32_t kVoiceFilterMask = CPaletteManager::ExclusiveModes;
// The staff position codes of this staff at or below step 4 (the middle line of five) lie below this.
constexpr int32_t kAboveMiddleCode = 557061;
constexpr int32_t kThisStaffSelector = 0x80000;
// The ghost snaps this far left of the record of the symbol under the pointer (page units).
constexpr int32_t kSnapOffset = 4;
// Undo labels.
constexpr uint32_t kChangeVoiceLabel = 44095;
// Program settings of the tempo words' speeds: Lento .. Prestissimo, then "a tempo".
constexpr int32_t kFirstTempoWordSetting = 1053;
constexpr int32_t kATempoSetting = 1067;
constexpr int32_t kATempoKind = 9;
constexpr int32_t kDefaultTempoWordBpm = 120;
// Controller display: the low four bits the mode, the high four the controller shown.
constexpr uint8_t kDisplayMask = 0x0f;
constexpr uint8_t kControllerMask = 0xf0;
constexpr uint8_t kVelocityShown = 0x10;
constexpr uint8_t kTempoShown = 0x20;
constexpr int32_t kInvisible = 0;
constexpr int32_t kFilledView = 2;
constexpr int32_t kLineView = 3;

int32_t CanvasFromLogical(int64_t logical, double zoom) {
    return ClampToInt32(
        static_cast<int64_t>(std::clamp(std::trunc(double(logical) * zoom / 100.0), -9.0e18, 9.0e18)));
}

int32_t LogicalFromCanvas(int32_t canvas, double zoom) {
    if (!(zoom > 0.0))
        return 0;
    return ClampToInt32(static_cast<int64_t>(std::clamp(std::trunc(canvas * 100.0 / zoom), -9.0e18, 9.0e18)));
}

// The palette command of a symbol as its hit area shows it (articulations above or below a chord, the
// accidental of a head), else the symbol's own.
uint32_t MainCommandOf(const CChunk& chunk, int32_t area) {
    if (const auto* chord = dynamic_cast<const CStemChunk*>(&chunk))
        return chord->GetPaletteCommandId(area);
    if (const auto* rest = dynamic_cast<const CRestChunk*>(&chunk))
        return rest->GetPaletteCommandId(area);
    if (const auto* note = dynamic_cast<const CNoteChunk*>(&chunk))
        return note->GetPaletteCommandId(area);
    return chunk.GetPaletteCommandId();
}
} // namespace

// ---- Pointer feedback

void CScoreEditor::UpdateInsertionPreview(int32_t x, int32_t y) {
    CheckLayoutGeneration();
    CNoteInsertPreview& preview = *m_insertPreview;
    const bool wasEnabled = preview.IsEnabled();
    // The staff line the ghost now on the view was drawn on: it is erased there.
    CStaffLine* shownOn = m_staffLine;
    preview.SetEnabled(false);
    bool enabled = false;
    SPointerRecord point;
    const CPaletteManager& palette = GetPalette();
    const uint32_t mode = palette.GetToolMode();
    const bool clusterChecked = palette.IsToolChecked(kClusterTool);
    bool valueTool = false;
    for (uint32_t tool = kFirstValueTool; tool <= kLastValueTool && !valueTool; ++tool)
        valueTool = (palette.GetToolState(tool) & CPaletteManager::ToolSelected) != 0;
    if ((mode & CPaletteManager::ModeInsert) != 0 && !m_velocityEditing && !m_tempoEditing &&
        (valueTool || clusterChecked) && m_staffLine != nullptr) {
        enabled = x >= 0 && y >= 0;
        const double zoom = GetZoom();
        point = SPointerRecord{x, y, LogicalFromCanvas(x, zoom), LogicalFromCanvas(y, zoom)};
        m_painter.SetCurrentStaffLine(m_staffLine);
        if (m_hitRect != nullptr && m_hitRect->GetChunk() != nullptr) {
            // Over a symbol the ghost stands just left of its record.
            const int64_t snapped = int64_t{m_staffLine->GetLeftX()} + m_hitRect->GetX1() - kSnapOffset;
            point.logicalX = ClampToInt32(snapped);
            point.canvasX = CanvasFromLogical(snapped, zoom);
        } else if (clusterChecked) {
            // A cluster note goes onto a chord only.
            enabled = false;
        }
        const tagLayoutRect staffRect =
            m_painter.GetCurrentStaffLine() == m_staffLine
                ? m_painter.GetCurrentStaffRect()
                : tagLayoutRect{m_staffLine->GetLeftX(), 0, m_staffLine->GetLeftX(), 0};
        if (point.logicalX < staffRect.left || point.logicalX > staffRect.right)
            enabled = false;
    }
    if (!enabled) {
        // The ghost goes from the view with the preview, and the first point is no longer drawn there.
        if (wasEnabled && shownOn != nullptr && m_view != nullptr) {
            if (IDrawContext* dc = m_view->GetDirectDC()) {
                preview.SetEnabled(true);
                preview.ShowFirst(dc, shownOn->GetLeftX(), shownOn, shownOn->IsTablature());
                preview.SetEnabled(false);
                m_view->ReleaseDirectDC(dc);
            }
        }
        preview.SetFirstSkip(1);
        return;
    }
    preview.SetEnabled(true);
    preview.SetSecondPoint(point.logicalX, point.canvasY);
    if (m_view != nullptr) {
        if (IDrawContext* dc = m_view->GetDirectDC()) {
            // The first point's ghost is erased and the second's drawn: exclusive or toggles both.
            preview.ShowBoth(dc, m_staffLine->GetLeftX(), m_staffLine, m_staffLine->IsTablature());
            m_view->ReleaseDirectDC(dc);
        }
    }
    preview.SetFirstPoint(point.logicalX, point.canvasY);
}

void CScoreEditor::UpdateStemBits(int32_t y) {
    CPaletteManager& palette = GetPalette();
    if ((palette.GetToolMode() & (CPaletteManager::ModeHand | CPaletteManager::ModeZoom)) != 0)
        return;
    CheckLayoutGeneration();
    if (m_staffLine == nullptr)
        return;
    m_painter.SetCurrentStaffLine(m_staffLine);
    if (m_painter.GetCurrentStaffLine() != m_staffLine || m_painter.GetCurrentStaffRecord() == nullptr)
        return;
    const int32_t code = m_painter.YToStaffPosNear(y, false, kThisStaffSelector);
    const uint32_t before = palette.GetToolMode();
    // Bit 0x2 follows the pointer's height: set at or below the middle line, clear above it; bit 0x1
    // inverts the choice.
    const bool inverted = (before & CPaletteManager::StemDirectionInvert) != 0;
    const bool low = code < kAboveMiddleCode;
    const uint32_t after = palette.SetModeFlags(CPaletteManager::StemDirectionDown,
                                                inverted != low ? CPaletteManager::StemDirectionDown : 0u);
    if (after != before && m_view != nullptr)
        m_view->RefreshCursor();
}

// ---- Controller display

void CScoreEditor::SetControllerDisplay(int32_t display) {
    const auto parks = [](int32_t mode) { return mode == kFilledView || mode == kLineView; };
    const bool wasParked = parks(GetControllerDisplay());
    m_displayFlags = static_cast<uint8_t>((m_displayFlags & kControllerMask) | (display & kDisplayMask));
    CPaletteManager& palette = GetPalette();
    if (parks(display)) {
        // The graphs take the pointer: the tools are parked until the display goes back. Only the tools in
        // use are saved; a second parking display keeps them.
        if (!wasParked)
            palette.SaveToolState();
        palette.SetModeFlags(CPaletteManager::ExclusiveModes, 0);
        palette.ClearSelections(true);
    } else if (wasParked) {
        palette.RestoreToolState();
    }
    UpdateControllerEditing();
    if (m_view != nullptr)
        m_view->RefreshCursor();
}

void CScoreEditor::ShowVelocity() {
    m_displayFlags = static_cast<uint8_t>((m_displayFlags & kDisplayMask) | kVelocityShown);
    UpdateControllerEditing();
}

void CScoreEditor::ShowTempo() {
    m_displayFlags = static_cast<uint8_t>((m_displayFlags & kDisplayMask) | kTempoShown);
    UpdateControllerEditing();
}

void CScoreEditor::UpdateControllerEditing() {
    const bool visible = GetControllerDisplay() != kInvisible;
    m_velocityEditing = visible && IsVelocityShown();
    m_tempoEditing = visible && IsTempoShown();
}

int32_t CScoreEditor::GetTempoWordBpm(int32_t kind) const {
    const IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    int32_t id = 0;
    if (kind >= 1 && kind <= 8)
        id = kFirstTempoWordSetting + kind - 1;
    else if (kind == kATempoKind)
        id = kATempoSetting;
    if (id == 0 || settings == nullptr)
        return kDefaultTempoWordBpm;
    // A setting that holds no speed (not registered, or stored as 0) reads as the default.
    const int32_t bpm = settings->GetSettingInt(id) & 0xFFFF;
    return bpm != 0 ? bpm : kDefaultTempoWordBpm;
}

void CScoreEditor::SetTempoWordBpm(int32_t kind, int32_t bpm) {
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    if (settings == nullptr)
        return;
    if (kind >= 1 && kind <= 8)
        settings->SetSettingInt(kFirstTempoWordSetting + kind - 1, bpm & 0xFFFF);
    else if (kind == kATempoKind)
        settings->SetSettingInt(kATempoSetting, bpm & 0xFFFF);
}

// ---- One-click actions

void CScoreEditor::PickUpTool(const SPointerRecord& pointer) {
    CheckLayoutGeneration();
    CPaletteManager& palette = GetPalette();
    // While picking, choosing a tool opens none of the custom-value dialogs.
    palette.SetModeFlags(CPaletteManager::Restoring, CPaletteManager::Restoring);
    if (m_hitRect != nullptr && m_hitRect->GetChunk() != nullptr) {
        CChunk* chunk = m_hitRect->GetChunk();
        const int32_t area = m_hitRect->GetFlags();
        palette.ClearSelections(true);
        const uint32_t command = MainCommandOf(*chunk, area);
        if (command == kTimeSignatureTool) {
            if (const auto* time = dynamic_cast<const CTimeSignatureChunk*>(chunk)) {
                palette.SetCustomValue(CPaletteManager::TimeNumerator, uint16_t(time->GetNumerator()));
                palette.SetCustomValue(CPaletteManager::TimeDenominator, uint16_t(time->GetDenominator()));
            }
        } else if (command == kRhythmicGroupTool) {
            if (const auto* piece = dynamic_cast<const CTupletChunk*>(chunk)) {
                if (const CTupletChunkData* tuplet = piece->GetTuplet()) {
                    palette.SetCustomValue(CPaletteManager::GroupDivisions, uint16_t(tuplet->GetActual()));
                    palette.SetCustomValue(CPaletteManager::GroupValue, uint16_t(tuplet->GetNormal()));
                }
            }
        }
        if (m_view != nullptr) {
            if (command != 0)
                m_view->SendCommand(command);
            for (uint32_t extra : {chunk->GetSecondCommandId(area), chunk->GetGraceCommandId(area),
                                   chunk->GetDotsCommandId(area), chunk->GetHeadCommandId(area)}) {
                if (extra != 0)
                    m_view->PostCommand(extra);
            }
        }
    } else {
        int32_t xInMeasure = 0;
        if (CMeasure* measure = FindMeasureAt(pointer.logicalX, xInMeasure)) {
            const CSystem* column = measure->GetSystem();
            if (measure->IsRepeatLast()) {
                palette.ClearSelections(true);
                if (m_view != nullptr)
                    m_view->PostCommand(kRepeatLastTool);
            } else if (column != nullptr && column->GetMultiRestCount() > 0) {
                palette.ClearSelections(true);
                palette.SetCustomValue(CPaletteManager::MultiRestCount,
                                       uint16_t(column->GetMultiRestCount()));
                if (m_view != nullptr)
                    m_view->SendCommand(kMultiRestTool);
            }
        }
    }
    palette.SetModeFlags(CPaletteManager::Restoring, 0);
}

void CScoreEditor::ToggleHidden() {
    CheckLayoutGeneration();
    if (IsPageStructureMode() || m_hitRect == nullptr || m_hitRect->GetChunk() == nullptr)
        return;
    const CPaletteManager& palette = GetPalette();
    if (!m_hitRect->MatchesFilter(palette.GetToolMode() & kHiddenFilterMask, palette.GetCurrentTool(), 0))
        return;
    CChunk* chunk = m_hitRect->GetChunk();
    const uint32_t tag = chunk->GetTag();
    if (tag == CNoteChunk::kTag) {
        // A head is hidden and shown with its chord.
        if (CDurationChunk* chord = static_cast<CNoteChunk*>(chunk)->GetStem())
            chord->SetHiddenWithUndo(m_transaction, !chord->IsHidden());
        return;
    }
    if (tag == CStemChunk::kTag || tag == CRestChunk::kTag) {
        if (auto* duration = dynamic_cast<CDurationChunk*>(chunk))
            duration->SetHiddenWithUndo(m_transaction, !duration->IsHidden());
        return;
    }
    if (tag == CTimeSignatureChunk::kTag) {
        if (auto* time = dynamic_cast<CTimeSignatureChunk*>(chunk))
            time->HideWithUndo(m_transaction, !time->IsHidden());
        return;
    }
    if (tag == CKeySignatureChunk::kTag) {
        if (auto* key = dynamic_cast<CKeySignatureChunk*>(chunk))
            key->HideWithUndo(m_transaction, !key->IsHidden());
        return;
    }
    static constexpr uint32_t kMarks[] = {MakeTag("acc~"), MakeTag("al8~"), MakeTag("clef"), MakeTag("cre~"),
                                          MakeTag("dyns"), MakeTag("dyn~"), MakeTag("guch"), MakeTag("pedl"),
                                          MakeTag("slu~"), MakeTag("temp"), MakeTag("tri~"), MakeTag("tup~")};
    if (std::find(std::begin(kMarks), std::end(kMarks), tag) == std::end(kMarks))
        return;
    if (auto* mark = dynamic_cast<CMeasureChunk*>(chunk))
        mark->SetHiddenWithUndo(m_transaction, !mark->IsHidden());
}

void CScoreEditor::ChangeVoice() {
    CheckLayoutGeneration();
    if (IsPageStructureMode() || m_hitRect == nullptr || m_hitRect->GetChunk() == nullptr)
        return;
    const CPaletteManager& palette = GetPalette();
    if (!m_hitRect->MatchesFilter(palette.GetToolMode() & kVoiceFilterMask, palette.GetCurrentTool(), 0))
        return;
    CChunk* chunk = m_hitRect->GetChunk();
    BeginGroup(kChangeVoiceLabel);
    chunk->SetVoiceWithUndo(m_transaction, m_currentVoice - 1);
    if (chunk->GetTag() == CStemChunk::kTag || chunk->GetTag() == CRestChunk::kTag) {
        if (CMeasure* measure = static_cast<CDurationChunk*>(chunk)->GetMeasure())
            measure->ReorderVoices(m_transaction, false, false);
    }
    if (m_transaction != nullptr && m_transaction->GetDepth() > 0)
        m_transaction->End();
    if (m_part != nullptr)
        m_part->Update();
    EnsureLayoutCurrent();
}

void CScoreEditor::EditProgramChangeAt(int32_t logicalX) {
    if (m_staffLine == nullptr || m_view == nullptr || m_score == nullptr)
        return;
    CMidi* midi = m_score->GetMidi();
    const CStaff* staff = m_staffLine->GetStaff();
    if (midi == nullptr || staff == nullptr || staff->GetIndex() < 0)
        return;
    // The track of the staff: its place among the tracks that are not conductor tracks, in part order.
    const int staffIndex = staff->GetIndex();
    CMidiTrack* track = nullptr;
    int position = 0;
    int guard = 0;
    for (CMidiTrack* t = midi->GetNextTrack(nullptr); t != nullptr && guard < 100000;
         t = midi->GetNextTrack(t), ++guard) {
        if (t->IsConductor())
            continue;
        if (position++ == staffIndex) {
            track = t;
            break;
        }
    }
    if (track == nullptr)
        return;
    int32_t tick = 0;
    int32_t xInMeasure = 0;
    if (CMeasure* measure = FindMeasureAt(logicalX, xInMeasure)) {
        if (CMidiMeasure* midiMeasure = measure->GetMidiMeasure()) {
            const CMidiSystem* system = midiMeasure->GetSystem();
            if (system == nullptr)
                return;
            const int64_t width = std::max<int64_t>(1, measure->GetWidth());
            tick = ClampToInt32(int64_t{system->GetStartTick()} +
                                static_cast<int64_t>(double(xInMeasure) / double(width) *
                                                     double(system->GetMeasureLength())));
        }
    }
    OpenProgramChange(track, tick);
}

void CScoreEditor::OpenProgramChange(CMidiTrack* track, int32_t tick) {
    // The program change of the current voice at the tick, found or inserted, in the event dialog; the
    // program's active window is its parent.
    CMidi* midi = m_score != nullptr ? m_score->GetMidi() : nullptr;
    EditProgramChange(midi, track, std::max(m_currentVoice - 1, 0), tick, QApplication::activeWindow());
    EnsureLayoutCurrent();
}

void CScoreEditor::RefreshTempoGraphs() {
    CheckLayoutGeneration();
    if (m_page == nullptr)
        return;
    for (int i = 0; i < m_page->GetLineCount(); ++i) {
        if (CSystemLine* line = m_page->GetLine(i))
            line->RecomputeTempoGraph();
    }
}
