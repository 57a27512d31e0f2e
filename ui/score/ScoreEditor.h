#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/SelectionRect.h"
#include "score/layout/ScorePainter.h"

class CBarlineChunk;
class CChunk;
class CChunkHitRect;
class CChunkPlacement;
class CDurationChunk;
class CExpressionChunk;
class CLongChunkData;
class CMeasure;
class CPaletteManager;
class CProgressDlg;
class CPasteManager;
class CMonoBitmap;
class CNoteChunk;
class CNoteInsertPreview;
class CRestChunk;
class CStemChunk;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CVerticalEventChunk;
class CPlayHighlight;
class CRelinkModel;
class COperationTransaction;
class CPart;
class CScore;
class CScoreObject;
class CScorePage;
class CScoreSelection;
class CSelectionRect;
class CStaff;
class CStaffLine;
class CSystemLine;
class CTextData;
class CTextEditor;
class IDrawContext;
class IScoreEditorView;
struct SSystemDlgInputs;
struct SSystemManagerPlan;
struct SUnifyScoreValues;
struct tagLayoutRect;

// A mouse position as the editor uses it: canvas pixels of the view's scrolled canvas (rulers excluded) and
// the logical position in page units (canvas × 100 / zoom, truncated toward zero).
struct SPointerRecord {
    int32_t canvasX = 0;
    int32_t canvasY = 0;
    int32_t logicalX = 0;
    int32_t logicalY = 0;
};

// One record of the drawing-object cache: the pictures of one part's page images at the editor's zoom, one
// entry per source page (null until drawn).
using SDrawingCacheRecord = std::vector<std::unique_ptr<CMonoBitmap>>;

// The editing controller of one score view. It keeps the current page, printed system, staff line and
// symbol under the pointer, owns the painter that draws the view, and turns the pointer's presses into
// hit tests and edits.
//
// Pointers into the layout are kept only while the score's layout generation equals the one the editor saw
// when it found them: every entry point starts with the generation check, which re-finds the current page,
// printed system and staff line by their indices after a relayout and always drops the hit record.
//
// Construction, zoom, coordinates and presses live in ScoreEditor.cpp; the layout state, drawing, hit tests
// and queries in ScoreEditorLayout.cpp.
class CScoreEditor {
public:
    CScoreEditor(CScore* score, COperationTransaction* transaction, IScoreEditorView* view);
    ~CScoreEditor();
    CScoreEditor(const CScoreEditor&) = delete;
    CScoreEditor& operator=(const CScoreEditor&) = delete;

    // ---- Zoom and coordinates
    // Stores the zoom (device pixels per 100 page units, as the view's) in the painter and forces a refresh.
    void SetZoom(double zoom);
    double GetZoom() const { return m_painter.GetZoom(); }
    void RefreshDrawingCache();
    const std::vector<SDrawingCacheRecord>& GetDrawingCache() const { return m_drawingCache; }
    // The pointer record of a canvas point; the view shows its logical position in the status bar.
    SPointerRecord MakePointerRecord(int32_t x, int32_t y);

    // ---- Presses, movement and releases (canvas coordinates; ScoreEditor.cpp and ScoreEditorDrag.cpp)
    // Button flags as the view passes them.
    static constexpr uint32_t kLeftButtonFlag = 0x0001;
    static constexpr uint32_t kRightButtonFlag = 0x0002;
    static constexpr uint32_t kShiftKeyFlag = 0x0004;
    static constexpr uint32_t kControlKeyFlag = 0x0008;
    // Drag states.
    enum DragState : int32_t {
        DragNone = 0,
        DragSymbolSelection = 2,
        DragMeasureSelection = 3,
        DragSpanningSymbol = 5,
        DragZoomRectangle = 6,
        DragZoomOut = 7,
        DragNudge = 8,
        DragVelocity = 9,
        DragTempo = 10
    };
    // Timers of the view that the editor runs.
    static constexpr int kAutoScrollTimer = 2;
    static constexpr int kCaretTimer = 3;
    static constexpr int kMeasureSelectionTimer = 4;
    static constexpr int kTabEntryTimer = 7;

    bool OnLButtonDown(int32_t x, int32_t y, uint32_t flags);
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags);
    bool OnMouseMove(int32_t x, int32_t y, uint32_t flags);
    void OnLButtonUp(const SPointerRecord& pointer);
    void OnRButtonUp(int32_t x, int32_t y);
    bool OnMouseLeave();
    // A view timer the view does not handle itself (2 drag auto-scroll, 3 the text caret's blink, 4 the
    // update after a measure selection, 7 the end of a fret entry).
    void OnEditorTimer(int id);
    // The page-image point under a canvas point and the index of that page image in the current part's
    // source pages; -1 (and the point untouched) when no page image lies there.
    int32_t MapToPageImage(int32_t x, int32_t y, int32_t& imageX, int32_t& imageY);

    // ---- Rubber band and view feedback (ScoreEditorDrag.cpp)
    void SetRubberBandShown(bool shown);
    void DrawRubberBand();
    // Keeps the moving corner inside the client rectangle, moves it there and draws the band.
    void MoveRubberBand(int32_t clientX, int32_t clientY, const SPointerRecord& pointer, int32_t extra,
                        const tagLayoutRect& client);
    const CSelectionRect* GetRubberBand() const { return m_rubberBand.get(); }
    void RedrawView();
    void UpdateViews();

    // ---- Positions of a press (ScoreEditorPositions.cpp)
    // The staff-position code of a canvas y on the current staff line: 0x80000 | (0x8000 + step), step 0 the
    // bottom line; 0 without a current staff line.
    int32_t StaffPositionAt(int32_t canvasY);
    // The fine vertical position word of a canvas y (0x8000000 | code << 8, a step's fraction in the low
    // byte); 0 without a current staff line.
    int32_t VerticalPositionWordAt(int32_t canvasY);
    // The measure under a logical x on the current staff line and x's offset in it; null when none.
    CMeasure* FindMeasureAt(int32_t logicalX, int32_t& xInMeasure) const;
    // (x in measure - leading width) / content width * 32768, truncated; 0 or less becomes 1 when
    // atLeastOne is set.
    static int32_t PositionFraction(const CMeasure& measure, int32_t xInMeasure, bool atLeastOne = true);
    // The next object id of the score (the counter pre-incremented).
    uint32_t NextObjectId();

    // ---- Tool actions at a point (ScoreEditorTools.cpp)
    // The Insert-mode press; rightButton for the right-button variant.
    void InsertFromTool(const SPointerRecord& pointer, bool rightButton);
    void DeleteByGroup(const SPointerRecord& pointer);
    // True when a staff-name area was hit and its dialog ran.
    bool ShowProperties(const SPointerRecord& pointer);
    void ApplyTimeSignatureTool(int32_t logicalX, uint32_t tool, int32_t numerator, int32_t denominator,
                                bool hidden);
    void ApplyKeySignatureTool(int32_t logicalX, uint32_t tool, bool hidden);
    void ApplyClefTool(int32_t logicalX, uint32_t tool, bool hidden, CChunkHitRect* hit);
    void ApplyBarlineTool(int32_t logicalX, int32_t kind);
    void ChangeBarlineKind(CBarlineChunk* barline, int32_t kind, bool flag);
    void DeleteBarline(CChunkHitRect* hit);
    void InsertTablatureNote(int32_t logicalX, int32_t valueIndex, int32_t staffPosition, int32_t dots,
                             bool rightButton);
    void InsertTuplet(CScoreSelection& selection, uint32_t tool, int32_t numerator, int32_t denominator,
                      bool hidden);
    // The spanning symbol of the current tool over the selection, at the release of a state-5 drag.
    void InsertSpanningSymbol(uint32_t tool, bool hidden);

    // ---- Property dialogs, removals and changes of one symbol (ScoreEditorRemovals.cpp)
    // The property dialogs come with the score dialogs; today each opens nothing.
    void EditTempoMark();
    void EditArpeggio();
    void EditHairpin();
    void EditSlur();
    void EditCrescendoLine();
    void EditTrill();
    void EditTempoLine();
    void EditMultiRest(int32_t logicalX);
    void EditDynamicsMark();
    void EditTempoWord();
    void EditStem();
    void EditKeySignature();
    void EditTimeSignature();
    void EditTuplet();
    void EditBarline();
    // After a signature, barline or tuplet edit: the part's event times and layout follow (layoutFirst: laid
    // out once more before the event times).
    void FinishSignatureEdit(bool layoutFirst);
    void DeleteChord(CStemChunk* chord);
    void DeleteTablatureChord(CTabulatureStemChunk* chord);
    void DeleteRest(CRestChunk* rest);
    void DeleteNotehead(CNoteChunk* note);
    void DeleteChunk(CChunk* chunk);
    void ChangeValueAndDots(CDurationChunk* duration, int32_t valueIndex, int32_t dots);
    void ChangeRest(CRestChunk* rest, int32_t valueIndex, int32_t dots, bool hidden);
    void RemoveFermata(CDurationChunk* chord);
    void RemoveArticulation(CStemChunk* chord, uint32_t tool);
    void RemoveTremolo(CStemChunk* chord);
    void RemoveAltRepeat(CBarlineChunk* barline);
    void RemoveAltRepeatEnd(CBarlineChunk* barline);
    void RemoveRepeatLast(int32_t logicalX, int32_t staffPosition);
    void RemoveMultiRest(int32_t logicalX, int32_t staffPosition);
    void DeleteOssia(const SPointerRecord& pointer);

    // ---- Score-wide commands of the velocity and tempo controllers (ScoreEditorWide.cpp)
    // After a tuplet insertion: offers the same tuplet for similar beamed groups.
    void OfferAutoTuplets(const std::string& pattern, int32_t kind, int32_t count,
                          CLongChunkData* tupletData);
    void ResetVelocity();
    void ResetTempo();
    // command: 33140..33143 (20 % .. 80 %).
    void NormaliseVelocity(uint32_t command);
    // command: 33144..33147.
    void NormaliseTempo(uint32_t command);

    // ---- Insertion operations (ScoreEditorInsert.cpp, ScoreEditorInsertSpanning.cpp, ScoreEditorMarks.cpp)
    // The three creation operations of a spanning symbol, inside the caller's group; the new data object.
    CLongChunkData* CreateSpanningSymbol(uint32_t dataTag, uint32_t startTag, uint32_t endTag,
                                         CMeasure* startMeasure, int32_t startPosition, CMeasure* endMeasure,
                                         int32_t endPosition, int32_t kind);
    void InsertSlur(CScoreSelection& selection, bool hidden);
    void InsertHairpin(CScoreSelection& selection, uint32_t tool, bool hidden);
    void InsertCrescendoLine(CScoreSelection& selection, uint32_t tool, bool hidden);
    void InsertTempoLine(CScoreSelection& selection, uint32_t tool, bool hidden);
    void InsertOttava(CScoreSelection& selection, uint32_t tool, bool hidden);
    void InsertTrill(CScoreSelection& selection, bool hidden);
    void InsertArpeggio(CScoreSelection& selection);
    void InsertPedalLine(const CSelectionRect& band, uint32_t tool, bool hidden);
    void InsertPedalStep(CChunk* pedalLine, int32_t logicalX);
    // The voice slot used; -1 when nothing was inserted.
    int32_t InsertNoteAtPoint(int32_t logicalX, int32_t valueIndex, int32_t staffPosition, int32_t dots,
                              bool direction, bool grace, bool hidden);
    int32_t InsertNoteInVertical(CVerticalEventChunk* vertical, int32_t valueIndex, int32_t staffPosition,
                                 int32_t dots, bool direction, bool hidden);
    void AddNotehead(CStemChunk* chord, int32_t staffPosition);
    void ChangeChord(CStemChunk* chord, int32_t valueIndex, int32_t staffPosition, int32_t dots, bool flip,
                     bool hidden);
    int32_t InsertRestAtPoint(int32_t logicalX, int32_t valueIndex, int32_t staffPosition, int32_t dots,
                              bool hidden, bool voiceFlag);
    int32_t InsertRestInVertical(CVerticalEventChunk* vertical, int32_t valueIndex, int32_t staffPosition,
                                 int32_t dots, bool hidden, bool voiceFlag);
    void AddTablatureNote(CTabulatureStemChunk* chord, int32_t staffPosition);
    void InsertTablatureInVertical(CVerticalEventChunk* vertical, int32_t valueIndex, int32_t staffPosition,
                                   int32_t dots, bool voiceFlag);
    void InsertMark(int32_t logicalX, uint32_t tool, int32_t positionWord, bool hidden, CChunkHitRect* hit);
    void InsertTempoMark(int32_t logicalX, bool hidden);
    // A hidden tempo mark of the tempo graph at a fine position word (steps -7..15 give 30..200 bpm).
    void InsertTempoPoint(int32_t logicalX, int32_t positionWord);
    void SetArticulation(CStemChunk* chord, uint32_t tool, int32_t side);
    void SetFermata(CDurationChunk* chord, bool below);
    void SetDots(CDurationChunk* chord, int32_t dots);
    void SetAccidental(CNoteChunk* note, int32_t code);
    void InsertTremolo(CStemChunk* chord, int32_t strokes);
    void InsertJump(CBarlineChunk* barline, uint32_t tool, bool hidden);
    void InsertAltRepeatEnd(CBarlineChunk* barline);
    void InsertAltRepeatStart(CBarlineChunk* barline);
    void MarkRepeatLast(int32_t logicalX);
    void SetMultiRest(int32_t logicalX, int32_t count);
    void InsertText(int32_t logicalX, int32_t positionWord, const std::vector<std::string>& lines,
                    int32_t style = 0);
    void InsertOrEditExpression(int32_t logicalX, CExpressionChunk* expression);
    void TieToNext(CNoteChunk* note, int32_t kind, int32_t flag);
    void TieChordToNext(CStemChunk* chord, int32_t flag);
    void InsertOssia(int32_t canvasX, int32_t canvasY, bool above);

    // ---- Keyboard and in-place text entry (ScoreEditorKeys.cpp, ScoreEditorText.cpp)
    // Keys (Qt key codes with the modifiers the view passes) and characters (Unicode code points); true when
    // consumed.
    bool OnKeyDown(uint32_t key);
    bool OnChar(uint32_t character);
    // Scrolls so that a symbol comes into sight.
    void ScrollIntoView(CChunkHitRect* record);
    // Fret-number entry on a tablature note: state 1 for the first entry, else 2; timer 7 by setting 70.
    void BeginTabEntry(CTabulatureNoteChunk* note, bool first);
    void EndTabEntry();
    CTabulatureNoteChunk* GetTabEntryNote() const { return m_tabEntryNote; }
    // The in-place text editor: a new text at a point, an existing text symbol, a lyric line of an event.
    void OpenNewText(const SPointerRecord& pointer);
    // With the press that opened it, the caret goes to the character under the press.
    void OpenTextSymbol(CChunk* text, const SPointerRecord* press = nullptr);
    void OpenLyric(CVerticalEventChunk* vertical, int32_t line);
    // Stores the open editor's text (one undo step) and closes it; nothing without an open editor.
    void CommitText();
    // The same, laying the part out again only when asked; 0 when no editor was open, else the kind the
    // editor had (1 a new text, 2 a text symbol, 3 to 12 lyric lines 0 to 9).
    int32_t CommitText(bool layOutAgain);
    int32_t GetTextKind() const { return m_textKind; }
    // The event whose lyric line the open editor edits; null otherwise.
    CVerticalEventChunk* GetLyricEvent() const { return m_lyricEvent; }
    // Draws the open editor with its caret on the view's back buffer, or on a context the view paints with.
    void RedrawTextEditor();
    void DrawTextEditor(IDrawContext& dc);
    // The right press inside an open editor: the text-style dialog on the text's style (fixed for a lyric
    // line); the edited text takes the style chosen.
    void ShowStyleMenu(int32_t canvasX, int32_t canvasY);
    CTextEditor* GetTextEditor() const { return m_textEditor.get(); }
    bool HasOpenTextEditor() const { return m_textEditor != nullptr; }
    // Paste and Paste Replace while a text editor is open: the clipboard's text typed in at the caret.
    void PasteClipboardText();

    // ---- Feedback, controllers and tool pick-up (ScoreEditorFeedback.cpp)
    void UpdateInsertionPreview(int32_t x, int32_t y);
    void UpdateStemBits(int32_t y);
    CNoteInsertPreview& GetInsertionPreview() { return *m_insertPreview; }
    // Controller display: 0 Invisible, 1 Background, 2 Filled View, 3 Line View (low four bits of the
    // display flags); Velocity (0x10) or Tempo (0x20) in the high four.
    void SetControllerDisplay(int32_t display);
    int32_t GetControllerDisplay() const { return m_displayFlags & 0x0f; }
    void ShowVelocity();
    void ShowTempo();
    bool IsVelocityShown() const { return (m_displayFlags & 0xf0) == 0x10; }
    bool IsTempoShown() const { return (m_displayFlags & 0xf0) == 0x20; }
    bool IsControllerEditing() const { return m_velocityEditing || m_tempoEditing; }
    // Sets the velocity and tempo editing flags from the display flags.
    void UpdateControllerEditing();
    // Beats per minute remembered for a tempo word (kinds 1..8 and 9 'a tempo'); 120 for other kinds.
    int32_t GetTempoWordBpm(int32_t kind) const;
    void SetTempoWordBpm(int32_t kind, int32_t bpm);
    void PickUpTool(const SPointerRecord& pointer);
    void ToggleHidden();
    void ChangeVoice();
    void EditProgramChangeAt(int32_t logicalX);
    void RefreshTempoGraphs();
    // Velocities along a segment of the current staff line; true when the view must update.
    bool SetVelocitiesAlongLine(int32_t x0, int32_t position0, int32_t x1, int32_t position1);
    // The tempo graph of the current staff line from x0 to x1 (from the line's left edge) set to the value of
    // a position word; true when the view must update.
    bool SetTempoAlongLine(int32_t x0, int32_t x1, int32_t position);

    // ---- Selection (ScoreEditorSelection.cpp)
    CScoreSelection* GetSelection() const { return m_selection.get(); }
    CScoreSelection* GetSelectionInProgress() const { return m_selectionInProgress.get(); }
    // Rebuilds the current selection from the rubber band: with toolFilter the symbols that accept the tool
    // mode and tool, with measures the whole measures under it.
    void RebuildSelection(bool toolFilter, bool measures);
    // Rebuilds the selection from the selected flags of the current part's objects (before each repaint).
    void ReloadSelectionFromMarks();
    // A new selection of the staves first..last of the current part (-1: the first or the last); null when
    // it holds nothing. It becomes the current selection.
    CScoreSelection* SelectStaves(int32_t firstStaff, int32_t lastStaff, int32_t option);
    // Select All: every staff, measure and voice of the current part, applied.
    void SelectAllInPart();
    // The measure selection over the systems first..last for one staff (or all staves, -1), widened to whole
    // measures and applied; it becomes the current selection.
    CScoreSelection* SelectMeasureRange(int32_t firstSystem, int32_t lastSystem, int32_t staff);
    // A copy of the current selection (null when none), owned by the caller.
    std::unique_ptr<CScoreSelection> CopySelection() const;
    // With drop: the selection in progress and the current selection go, the part deselected and its
    // highlights cleared. Always: the rubber band goes and the drag state returns to 0.
    void ResetSelectionState(bool drop);
    // The highlight of one placed symbol or measure of a selection.
    void DrawSelectionEntry(CChunkHitRect* record, bool on);
    void HighlightMeasure(CMeasure* measure, bool on);
    // What the current part (or staff line) adds to a selection from its rectangle.
    bool SelectMeasuresInRect(CScoreSelection& selection);
    bool SelectSymbolsInRect(CScoreSelection& selection, uint32_t mode, uint32_t tool, uint32_t flags);
    bool SelectInStaffLine(CScoreSelection& selection, uint32_t mode, uint32_t tool);
    // The current page's device rectangle as the selection's rectangle.
    void SelectPageRect(CScoreSelection& selection);

    // ---- Copy, cut and paste (ScoreEditorPaste.cpp)
    void EditCopy();
    void EditCut();
    // A 24-bit picture of the canvas rectangle on the clipboard.
    bool CopySelectionPicture(const tagLayoutRect& rectangle);
    void PasteAtSymbol(CChunk* chunk, bool replace);
    void PasteAtPoint(int32_t logicalX, bool replace);

    // ---- Commands on the selection, the printed system and the score (ScoreEditorCommands.cpp)
    void BeamSelection();
    // False when nothing was flipped (the view then toggles the stem bits).
    bool FlipSelectedStems();
    void SplitVoices();
    void AlignVertically();
    void SwapStems();
    void ToggleHalfBeams();
    void DeleteSelectedArticulations();
    void DeleteSelectedObjects();
    void RestoreDefaultVoices();
    void InsertSystemBelow();
    void InsertSystemAbove();
    void RemoveSystem();
    void RemoveStaffLine();
    // The update tests of the staff commands. Remove: the current printed system shows more than one
    // regular staff. Insert: a part of fewer than two regular staves, or a place next to the current staff
    // where the neighbouring regular staff is not shown on the current printed system (above: for a
    // regular staff after the first; below: for the first regular staff or an ossia staff); CanInsertStaff
    // is the OR of the two. Ossia: the current staff line shows an ossia staff.
    bool CanRemoveStaff();
    bool CanInsertStaff();
    bool CanInsertStaffAbove();
    bool CanInsertStaffBelow();
    bool IsOssiaStaff();
    void ApplyAutoBeams();
    void ApplyAutoSpace();
    void AlignChordDiagrams();

    // ---- Layout state (ScoreEditorLayout.cpp)
    bool RefreshLayoutState();
    // Refreshes when the score's layout generation differs from the one seen.
    void CheckLayoutGeneration();
    // Lays the current part out again, then the generation check.
    void EnsureLayoutCurrent();
    // True when up to date, else the result of the refresh.
    bool IsLayoutCurrent();
    uint32_t GetLayoutGenerationSeen() const { return m_generationSeen; }

    // ---- Drawing
    void DrawScore(IDrawContext& dc, const tagLayoutRect& clip);
    void DrawOverlay(IDrawContext& dc, const tagLayoutRect& clip);
    void SetHitHighlight(CChunkHitRect* record, bool on, bool markActiveStaff);
    void RedrawCurrentHighlight();
    bool ShouldDrawStaffLine(const CStaffLine* staffLine);
    bool IsPageStructureMode() const;
    bool IsNudgeMode() const;
    bool IsHiddenSymbolsMode() const;
    bool IsPropertiesMode() const;

    // ---- Hit tests
    bool HitTestPage(const SPointerRecord& pointer);
    bool HitTestStaffLineAndSymbol(const SPointerRecord& pointer, bool nearestStaff, uint32_t passThrough);
    void MakeHitCurrent(CChunkHitRect* record);
    // The first hit record of a score object in the current layout; null for an object not laid out.
    CChunkHitRect* FindHitRecord(const CScoreObject* object) const;

    // ---- Scrolling (visible: the view's client rectangle in canvas pixels, null for none)
    // Makes the record's page, printed system and staff line current (nothing when sameOnly is set and the
    // record lies in another part), refreshes and scrolls to the printed system or to the staff line.
    void ScrollToHitRecord(CChunkHitRect* record, bool sameOnly, const tagLayoutRect* visible,
                           bool wholeSystem);
    // Scrolls so that the current printed system (or only the current staff line of a system taller than the
    // visible rectangle, unless wholeSystem) comes into sight; xOffset in page units from the staff's left.
    void ScrollToCurrentSystem(int32_t xOffset, const tagLayoutRect* visible, bool wholeSystem = true);
    // Playback's highlight of one score object: on scrolls it into sight; it draws highlighted (on) or plain.
    void ShowPlayHighlight(const CPlayHighlight& highlight, const tagLayoutRect& visible);

    // ---- Queries
    CScorePage* GetCurrentPage();
    CSystemLine* GetCurrentSystemLine();
    CStaffLine* GetCurrentStaffLine() const { return m_staffLine; }
    CChunkHitRect* GetCurrentHitRect() const { return m_hitRect; }
    CPart* GetCurrentPart() const { return m_part; }
    std::pair<int32_t, int32_t> GetCanvasExtent();
    std::pair<int32_t, int32_t> GetCurrentPageSize();
    std::string GetCurrentPageName();
    int32_t GetCurrentPartNumber();
    int32_t GetCurrentPageNumberIndex();
    int32_t GetPageCount();
    std::pair<int32_t, int32_t> GetCurrentPageCorner(bool device);
    int32_t GetPartCount() const;
    bool HasSeveralParts() const;
    bool IsLastPage();

    // ---- Page commands
    void NextPage();
    void PreviousPage();
    std::pair<int32_t, int32_t> GetCurrentPageOrigin() const;
    int32_t GetPageIndex() const { return m_pageIndex; }
    int32_t GetSystemIndex() const { return m_systemIndex; }
    int32_t GetStaffIndex() const { return m_staffIndex; }
    void SetIndices(int32_t page, int32_t system, int32_t staff);

    // ---- Flags and state read by drawing and the view
    CScorePainter& GetPainter() { return m_painter; }
    bool IsDialogOpen() const { return m_dialogOpen; }
    bool IsSpacingDialogOpen() const { return m_spacingDialogOpen; }
    // Raised by the view while a score-structure dialog runs (and the spacing flag while the Spacing dialog
    // runs); drawing reads them.
    void SetDialogOpen(bool open) { m_dialogOpen = open; }
    void SetSpacingDialogOpen(bool open) { m_spacingDialogOpen = open; }
    bool IsDrawingInProgress() const { return m_drawingInProgress; }
    void SetDrawingInProgress(bool on) { m_drawingInProgress = on; }
    bool IsVelocityEditing() const { return m_velocityEditing; }
    bool IsTempoEditing() const { return m_tempoEditing; }
    int32_t GetDragState() const { return m_dragState; }
    int32_t GetCurrentVoice() const { return m_currentVoice; }
    // The voice the Voice Color tool gives (1..4; 5 for all voices).
    void SetCurrentVoice(int32_t voice) { m_currentVoice = voice; }
    IScoreEditorView* GetView() const { return m_view; }
    CScore* GetScore() const { return m_score; }
    COperationTransaction* GetTransaction() const { return m_transaction; }
    const SPointerRecord& GetLastPointer() const { return m_lastPointer; }
    // Where the editor reads the tool mode (the program's palette manager unless a test sets its own).
    CPaletteManager& GetPalette() const;
    void SetPalette(CPaletteManager* palette) { m_palette = palette; }

    // ---- Rulers and navigation (ScoreEditorRulers.cpp, ScoreEditorNavigation.cpp)
    // Navigation through the score's pages (one list over all parts). The queries tell whether the move is
    // possible; each move does nothing at its end of the score, else ends with the layout state refreshed
    // and the view scrolled to the current printed system.
    bool HasNextPart();
    bool HasPreviousPart();
    bool HasNextPage();
    bool HasPreviousPage();
    bool HasNextSystem();
    bool HasPreviousSystem();
    void GoToNextPart();
    void GoToPreviousPart();
    void GoToNextPage();
    void GoToPreviousPage();
    void GoToNextSystem();
    void GoToPreviousSystem();
    // Go-to kinds: a part by number (its first page), a page by number, a measure by number in the current
    // part (the page and printed system holding it). Numbers count from 1; numbers outside the score go to
    // the nearest part, page or measure.
    enum EGoToKind : int32_t { GoToPart = 0, GoToPage = 1, GoToMeasure = 2 };
    void GoTo(int32_t kind, int32_t number);
    // The Go To dialog on the current position; on OK the view (or a new window's view) goes there.
    void GoToDialog();
    // Opens another window on the document for the Go To dialog's "new view" answer and gives that
    // window's editor; without an opener (or when it gives null) the box is disabled.
    void SetNewWindowOpener(std::function<CScoreEditor*()> opener) { m_newWindowOpener = std::move(opener); }
    // The recognised page image behind the current page: its file and its page in that file; false when
    // the page has none.
    bool GetImageInfo(std::string& path, int32_t& imagePage);
    // The view's rulers filled with the draggable markers of the current page and printed system.
    void FillRulers(class CRulerBar& vertical, class CRulerBar& horizontal);
    // A dropped ruler marker (id, position in page units along its ruler) applied as one undo group.
    void MoveRulerMarker(int32_t id, int32_t position);

    // ---- Vertical spacing of the current printed system (ScoreEditorSpacing.cpp), for the Spacing dialog.
    // Each edit records into the transaction's open group; the caller opens and closes it.
    struct SStaffDistances {
        int32_t above = 0;
        int32_t below = 0;
        int32_t lineSpacing = 0;
        bool operator==(const SStaffDistances&) const = default;
    };
    // The distances of each staff line of the current printed system, in page units.
    std::vector<SStaffDistances> GetStaffDistances();
    // Each staff line's distances in this printed system's measures (following: in every measure of its staff
    // from this system to the end), the system spacing of the system's columns (following: of every column
    // after them too) and the top offset of its first column; then the layout brought up to date with the
    // same printed system current, and the view repainted.
    void ApplySpacing(const std::vector<SStaffDistances>& distances, int32_t systemSpacing, int32_t topOffset,
                      bool following);
    // Every system of the current part takes the system spacing, and the staff of each staff line of the
    // current printed system the line's distances in all its measures; then as ApplySpacing.
    void ApplySpacingToWholePart(const std::vector<SStaffDistances>& distances, int32_t systemSpacing);
    // The layout brought up to date (keeping the current printed system) and the view repainted.
    void RefreshAfterSpacing();

    // ---- Score header, format and empty pages (ScoreEditorStructure.cpp)
    // The header dialog on the score's title and composer, the current part's name and first-page flags and
    // the fonts and colours of text styles 2 (title) and 3 (composer); OK records the changes in one group
    // 44103 "Change header" and lays the part out again.
    void EditScoreHeader();
    // ---- Text styles (ScoreEditorTextStyles.cpp)
    // The text-style dialog on the score with style 0 selected; OK is one undo step 44128, after which the
    // score measures its texts again. True on OK.
    bool EditTextStyles();
    // Runs the step as a progress dialog's worker with the document marked busy meanwhile.
    void RunBusyWorker(const std::function<void(class CProgressDlg&)>& step);
    // The Format Score dialog on the current part, its lengths in inches or centimetres by program setting
    // 48; OK applies it under a progress dialog with the document busy (ApplyFormatScore). "Open Page Setup"
    // closes it and opens the page set-up.
    void FormatScore();
    // The Format Score choices (lengths in the dialog's unit of unitsPerUnit page units), each ticked action
    // one of five progress steps, inside the caller's group 44166 "Format score". FormatScore runs it as the
    // progress dialog's worker; the group is opened and closed on the user-interface thread around it, so
    // that what closing a group tells the views happens there.
    void ApplyFormatScore(class CProgressDlg* progress, const struct SFormatScoreValues& values,
                          int32_t unitsPerUnit);
    // The add-empty-pages dialog on the current page's printed systems and the current printed system's
    // columns; OK appends that many printed lines of that many empty columns in one group 44165.
    void AddEmptyPages();

    // ---- Percussion map (ScoreEditorPercussion.cpp)
    // The first percussion staff of the current part, or null.
    class CStaff* FindPercussionStaff() const;
    // The percussion map dialog on the first percussion staff of the current part (nothing without one); OK
    // gives every percussion staff of the part the edited drum kits, run as a progress-dialog worker with the
    // document busy (ApplyPercussionMap).
    void PercussionMap();
    // Every percussion staff of the current part takes the drum kits, each in its own undo group 44151
    // "Staff properties"; one progress step per staff of the part.
    void ApplyPercussionMap(class CProgressDlg* progress, const class CDrumKitTable& table);
    // Runs the percussion map dialog on the table, showing the kit of the line count first, with the editor's
    // dialog-open flag raised; true on OK, with the edited table in place.
    bool RunPercussionMapDialog(class CDrumKitTable& table, int lineCount);

    // ---- Bracketing, unification and staff shifts (ScoreEditorUnify.cpp)
    // The Bracketing commands: 32951 None, 32952 Brace, 32953 Grand Staff over all staves of the current
    // part, applied as one undo step "Change bracketing" (none when nothing changes); other ids do nothing.
    void SetBracketing(uint32_t command);
    // Their check marks from the current staff line: None without brace and grand-staff bits, Brace with a
    // brace bit, Grand Staff with a grand-staff bit.
    bool IsBracketingChecked(uint32_t command);
    // "Redir Izoro": the dialog, then on OK the unification passes over the current part as one undo step
    // run as a progress-dialog worker with the document busy. Program setting 530 (launch after
    // recognition) is stored from the dialog's "do not launch" box after OK or Cancel.
    void UnifySignatures();
    // Moves every note head and rest of the current part by the staff steps, as one undo step.
    void ShiftStaves(int32_t amount);

    // ---- System Manager (ScoreEditorSystemManager.cpp)
    // The System Manager on the current printed system, in the Super mode when asked (the staff context's
    // "Insert..."), else in the Active mode; the editor's dialog-open flag is raised while it runs. Its
    // result: 1 after applying, 2 cancelled, 6 for a new document, whose plan goes to newDocumentPlan.
    // "Format Score" hands its command to postCommand.
    int SystemManager(bool superMode, SSystemManagerPlan* newDocumentPlan,
                      std::function<void(uint32_t)> postCommand = {});
    // The rows the dialog shows: every regular staff of every part, the current part's with their state in
    // the current printed system, and the instrument table's entries and program names.
    SSystemDlgInputs ReadSystemManagerInputs();
    // Carries out the plan on the current part and printed system in one undo group 44113 "System manager
    // changes", then lays the part out again.
    void ApplySystemManagerPlan(const SSystemManagerPlan& plan);
    // A staff above or below the current part's regular staff partRow (its own group 44112 "Create staff"),
    // modelled on the staff above the new row; false when nothing was inserted.
    bool InsertSystemManagerStaff(int partRow, bool below);
    // The current part's regular staff partRow with its ossia staves, in group 44004 "Delete staff"; false
    // when the part keeps it (its last regular staff).
    bool RemoveSystemManagerStaff(int partRow);
    // The plan on a new document's copy of the part, in one group 44113 of that document's transaction:
    // voices not kept lose their notes and the staves not ticked go ("Visibility"), names and voices are
    // set, and then every system gets spacing 914, every measure distances 2743 and line spacing 457; the
    // part's printed lines are kept.
    static void ApplySystemManagerToNewPart(CPart& part, const SSystemManagerPlan& plan,
                                            COperationTransaction* transaction);
    // Four spacing values (distance above, distance below, line spacing, line count) of every staff of the
    // current part (its first shown measure), and of every staff's line in the current printed system
    // (zeros for a staff without one), indexed by the staff's row.
    std::vector<std::array<int32_t, 4>> GetStaffSpacingTable();
    std::vector<std::array<int32_t, 4>> GetLineSpacingTable();

    // ---- Staff properties (ScoreEditorStaffProps.cpp)
    // The staff properties dialog on the staff line under the point (page and staff-line hit tests);
    // nothing without one. Option 1 presets the staff type "6-string Guitar TAB" and opens on that page.
    void StaffPropertiesAt(const SPointerRecord& pointer, int32_t option);
    // The dialog on the staff (staffLine: its line in a printed system, or null) with its name, type,
    // percussion map and tuning; OK applies the choices as a progress-dialog worker with the document busy,
    // as one undo step 44151 "Staff properties"; "Open Line/Staff Spacing" (2014) posts the view's command
    // 35025. Returns the dialog's result.
    int StaffProperties(CStaff* staff, CStaffLine* staffLine, int32_t option);
    // The worker step: the dialog's choices applied to the staff over the range its scope gives, in group
    // 44151, the part laid out again and its printed lines refreshed.
    void ApplyStaffProperties(CProgressDlg* progress, CStaff* staff, CStaffLine* staffLine,
                              const class CStaffPropDlgModel& choices);
    // The staff line of the current printed system whose name area (its band left of the staff) holds the
    // point; null when none.
    CStaffLine* FindStaffNameAt(const SPointerRecord& pointer);

    // ---- Relinking and merging printed systems (ScoreEditorRelink.cpp)
    // The Re-link dialog's rows for the current printed system: one per regular staff of the current part,
    // the rows of its non-ossia staff lines linked. Empty without a current part or printed system.
    void LoadRelinkModel(CRelinkModel& model);
    // Links the current printed system's regular staff lines, top to bottom, to the regular staves listed
    // (in part order) in one undo group "Relink parts": every column of the system, and with scope 8 the
    // following columns while they show as many regular staves. The part is laid out again. False, with
    // nothing changed, without a current printed system or when the count differs from its staff lines.
    bool RelinkCurrentSystem(const std::vector<int32_t>& staves, int32_t scope);
    // Merges the current printed system with the next (or previous) one in one undo group "Merge systems";
    // the merged system becomes current. Systems of different column counts show message 61471 and are left
    // alone; a merge that fails part-way is rolled back. False when nothing was merged.
    bool MergeCurrentSystem(bool withNext);

    // ---- Page set-up (ScoreEditorPageSetup.cpp)
    // The page set-up dialog on a copy of the current part's page set-up; OK and Apply apply it as one
    // undoable group "Page settings" to the current part, or to every part when the dialog asks. False only
    // after Apply (the caller then stays in print preview). The modeless form (print preview's) runs the same
    // dialog.
    bool PageSetup(bool modeless = false);
    // Printing's page set-up without the dialog: a part laid out on its recognised pages is centred on the
    // document paper ("Center on Page"), as one undoable group; any other part is left as it is.
    void ReapplyPageSetup();
    // The worker step: the set goes to the current part, or with allParts its page settings to every part.
    void ApplyPageSetup(class CProgressDlg& progress, const class CPageTemplateSet& set, bool allParts);
    // Group "Page settings": the worker step with the document busy, the recognised layout given up, the
    // whole score laid out again.
    void RunPageSetupStep(const class CPageTemplateSet& set, bool allParts);

    // ---- Parts (ScoreEditorParts.cpp)
    // The new-score dialog in new-part mode on the score; on OK the score inserts a part made from the
    // dialog's settings at the index (clamped to 0 .. part count), recorded as the score records it, and the
    // new part becomes current with its first page, system 0 and staff 0. False when cancelled or failed.
    bool InsertPart(int32_t index);
    // Removes the current part when the score has two or more; the part before it (or the new first part)
    // becomes current with its first page. False on a one-part score, when nothing changed.
    bool RemovePart();
    // Scrolls the view to the current printed system, within the view's visible rectangle.
    void ScrollToCurrentSystemInView();

    // ---- Automatic drum track (ScoreEditorDrumTrack.cpp)
    // The Automatic Drum Track dialog on a copy of the score's pattern list; on OK the list and the chosen
    // part replace the score's as one undo step "Change automatic drum track pattern" (44156), after which
    // the MIDI model keeps the drum track in that part. False when cancelled.
    bool OnAutomaticDrumTrack();

private:
    // The part of the canvas in sight: the view's client rectangle moved by its scroll (needs a view).
    tagLayoutRect GetVisibleCanvas() const;
    bool IsImagePane() const;
    // Closes every open level of the transaction (every release does).
    void CloseOpenGroups();
    // Un-highlights and deletes the selection being built during a drag.
    void DropSelectionInProgress();
    // Starts or stops timer 2 from the pointer's place against the client rectangle.
    void AutoScroll(const SPointerRecord& pointer);
    // Inverts the band's frame off the window.
    void HideRubberBand();
    // Creates the rubber band when there is none and anchors it at the pointer.
    void AnchorRubberBand(const SPointerRecord& pointer);
    // Deletes the rubber band; the selections keep its corners.
    void DeleteRubberBand();
    // The nudge press: the placement under the pointer on the current staff line starts drag state 8.
    void StartNudge(const SPointerRecord& pointer);
    CChunkPlacement* FindPlacementAt(const SPointerRecord& pointer);
    // Opens a group with a string-table label on the transaction (none without a transaction).
    void BeginGroup(uint32_t label);
    // The nudge's release: the part laid out again, its voices renumbered and the group closed.
    void FinishNudge();
    // Clears the highlight of every symbol of the part.
    static void ClearHighlights(CPart* part);
    // The frame of the commands on the current part's selection: nothing without a current part; else the
    // edit in one undo group with the label, the part laid out layoutPasses times and the selection dropped.
    void EditPartSelection(uint32_t label, const std::function<void()>& edit, int layoutPasses = 1);
    // A column shaped like the current printed system's first column inserted before it (above), or like its
    // last column after it.
    void InsertSystemNextTo(bool above);
    bool CanInsertStaffNextTo(bool above);
    // No paste while there is no view, in print preview, while the document is busy or the sequence plays.
    bool IsPasteBlocked() const;
    // Pastes the clipboard into the measure from the position in one paste group (a transaction is
    // needed); true when something was pasted.
    bool PasteInGroup(CPasteManager& manager, CMeasure& measure, int32_t position, bool replace);
    // After a paste that changed the score: the current part laid out again and the views updated.
    void ShowPaste(bool pasted);

    CScore* m_score;
    COperationTransaction* m_transaction;
    IScoreEditorView* m_view;
    CPart* m_part = nullptr;
    CScorePage* m_page = nullptr;
    CSystemLine* m_systemLine = nullptr;
    CStaffLine* m_staffLine = nullptr;
    CChunkHitRect* m_hitRect = nullptr;
    int32_t m_nudgeOrigin[3] = {0, 0, 0};
    CTabulatureNoteChunk* m_tabEntryNote = nullptr;
    // The open in-place text editor, if any.
    std::unique_ptr<CTextEditor> m_textEditor;
    std::unique_ptr<CNoteInsertPreview> m_insertPreview;
    int32_t m_textKind = 0;
    std::vector<SDrawingCacheRecord> m_drawingCache;
    CScorePainter m_painter;
    int32_t m_currentPartNumber = 0;
    int32_t m_pageIndex = 0;
    int32_t m_systemIndex = 0;
    int32_t m_staffIndex = 0;
    int32_t m_currentVoice = 1;
    uint32_t m_generationSeen = 0;
    // Set while a dialog of the view's commands is open, and while the staff-spacing dialog is open.
    bool m_dialogOpen = false;
    bool m_spacingDialogOpen = false;
    bool m_drawingInProgress = false;
    uint8_t m_displayFlags = 0;
    int32_t m_dragState = 0;
    std::unique_ptr<CScoreSelection> m_selection;
    std::unique_ptr<CScoreSelection> m_selectionInProgress;
    std::unique_ptr<CSelectionRect> m_rubberBand;
    std::string m_tupletText;
    int32_t m_tupletValues[3] = {0, 0, 0};
    bool m_velocityEditing = false;
    bool m_tempoEditing = false;
    SPointerRecord m_lastPointer;
    CPaletteManager* m_palette = nullptr;
    // The band's frame as it stands on the window (canvas pixels), while one does.
    SBandRect m_bandFrame;
    bool m_bandOnScreen = false;

    // ---- Private state of the tool actions (ScoreEditorTools.cpp)

    // ---- Private state of the insertion operations (ScoreEditorInsert*.cpp)
    // Closes one level of the transaction's open group.
    void EndInsertGroup();
    // A new vertical event at xInMeasure in the measure, inside the open group (the measure shown and freed
    // of repeat-last and multi-measure rest first); null when the measure does not hold it.
    CVerticalEventChunk* InsertVerticalAt(CMeasure& measure, int32_t xInMeasure);
    // The measure re-beams (Auto-Beaming) or its column is spaced again (Auto-Spacing) when the palette's
    // mode word holds the bit.
    void RebeamIfAuto(CMeasure* measure);
    void RespaceIfAuto(CMeasure* measure);
    // Left, Middle and Right Beam: the new chord starts, continues or ends a beam; Left and Right hand over.
    void ApplyBeamTools(CStemChunk* chord);
    // The spanning symbol of the tags over the chords (or, with events, the vertical events) of the
    // selection on the current staff, placed offset below the lowest head (band dragged upward) or above the
    // highest; offset 0 leaves the height alone (slurs place themselves), alwaysAbove ignores the band. Null
    // when too few symbols were selected.
    CLongChunkData* InsertOverSelection(CScoreSelection& selection, uint32_t label, uint32_t dataTag,
                                        int32_t kind, int minimum, bool events, bool setVoice, int32_t offset,
                                        bool alwaysAbove, bool hidden);

    // ---- Private state of keyboard and text entry (ScoreEditorKeys.cpp, ScoreEditorText.cpp)
    // Opens an editor with the text at a canvas point as the text kind given.
    void OpenTextEditorAt(int32_t x, int32_t y, const CTextData& text, int32_t kind);
    // Lyric navigation: the editor on a line of another event, made current and scrolled into sight; the
    // pages are laid out again first when the event has no placement yet. False when it still has none.
    bool OpenLyricOnEvent(CVerticalEventChunk* event, int32_t line, bool caretAtEnd);
    void RespaceCurrentSystemLine();
    // The placement of an event: its own hit record (its lyrics), else that of its first placed voice chunk.
    CChunkHitRect* FindEventRecord(CVerticalEventChunk* event) const;
    bool OnLyricKey(uint32_t key, bool shift, int32_t line);
    void OnLyricSeparator(uint32_t character, int32_t line);
    // Forgets the fret-entry note when the score no longer holds it (an undo took it away).
    void DropDeadTabEntry();
    // The text editor's measurer: the view's drawing context while one is taken.
    IDrawContext* TakeDirectDC();
    void GiveBackDirectDC(IDrawContext* dc);
    // The text symbol the open editor edits (kind 2) and the event of an open lyric line (kinds 3 to 12).
    CChunk* m_textSymbol = nullptr;
    CVerticalEventChunk* m_lyricEvent = nullptr;

    // ---- Private state of the feedback (ScoreEditorFeedback.cpp)
    // Finds or inserts the program change at the tick on the track and opens its event dialog.
    void OpenProgramChange(class CMidiTrack* track, int32_t tick);
    // ---- Private state of the rulers and navigation
    // Makes page pageIndex (of the score's list) and its printed system current, refreshes the layout state
    // and scrolls the view to the system.
    void ShowNavigationTarget(int32_t pageIndex, int32_t systemIndex);
    std::function<CScoreEditor*()> m_newWindowOpener;
    // ---- Private state of the score header, format and empty pages
    // The Format Score dialog's starting values, from the current part, page and printed system.
    struct SFormatScoreValues MakeFormatScoreValues(int32_t unitsPerUnit);
    // ---- Private state of bracketing, unification and staff shifts
    // The passes the dialog chose, over the current part, in one undo group; the progress dialog's worker
    // runs it.
    void RunUnificationPasses(const SUnifyScoreValues& values, int modelColumn, CProgressDlg* progress);
    // ---- Private state of the page set-up
    // ---- Private state of the part commands
    // Makes the part current with its first page, system 0 and staff 0, and refreshes the layout state.
    void MakePartCurrent(CPart* part);
};
