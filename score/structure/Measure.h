#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "score/model/RecogRect.h"
#include "score/model/RemovedObjectList.h"
#include "score/model/ScoreObject.h"

class CBarlineChunk;
class CBeamChunkData;
class CChunk;
class CETextStyleMgr;
class ITextMeasurer;
class CChunkHitRectPool;
class CClefChunk;
class CDurationChunk;
class CDynaSymbolChunk;
class CKeySignatureChunk;
class CMeasureChunk;
class CMidiChunk;
class CMidiMeasure;
class CScorePainter;
class CNoteBaseChunk;
class CNoteChunk;
class COperationTransaction;
class CPasteAssociationsMap;
class CPart;
class CRestChunk;
class CStaff;
class CStemChunk;
class CSystem;
struct tagLineColumn;
struct tagRecogArc;
class CSystemManager;
class CTimeSignatureChunk;
class CVerticalEventChunk;
class CZudWriter;
class IPropertiesOwner;

// One cell of a part's grid: the stretch of one staff inside one system (bar column). The system owns the
// measure and the staff links to it; the measure links back to both. It owns the symbols that sit in it (its
// chunks) in a list sorted by horizontal position, links to the clef and key signature in force, and carries
// the format of that staff in that system: vertical distances, line spacing, number of staff lines and which
// of them are hidden.
//
// Grid links, kept by SetSystemAndStaff and the removal calls: the measure is the system's measure for the
// staff's row and the staff's measure for the system's column. The start and end clef links are registered
// with the clef, the key signature link with the key signature's list of measures, the start and end dynamics
// with the dynamics mark's lists.
//
// Methods are defined by topic: Measure.cpp (grid, format, flags, clef and key links, record),
// MeasureChunks.cpp (the chunk list, its searches and passes), MeasurePitchContext.cpp (the pitch context of
// its columns).
class CMeasure : public CScoreObject {
public:
    // Format parameters by index (GetParam, SetParam).
    enum Param {
        ParamDistanceAbove = 0, // space above the staff, page units
        ParamDistanceBelow = 1, // space below the staff, page units
        ParamLineSpacing = 2,   // distance between two staff lines, page units
        ParamLowerLevel = 3,    // a packed vertical position word
        ParamLineCount = 4,     // number of staff lines
        ParamLineBase = 5,      // staff position word of the bottom line
        ParamHiddenLines = 6,   // bit i set: line i (from the bottom) is not drawn
        ParamCount = 7
    };

    // Defaults of the format parameters.
    static constexpr int32_t kDefaultDistance = 2286;
    static constexpr int32_t kDefaultLineSpacing = 609;
    static constexpr int32_t kDefaultLowerLevel = 0x87ff900;
    static constexpr int32_t kDefaultLineCount = 5;
    static constexpr int32_t kDefaultLineBase = 0x8000;
    // Line counts a record may hold: one bit of the hidden-line mask per line.
    static constexpr int32_t kMaxLineCount = 32;
    // Stream versions from which the record carries parameter 3; the line base and count; the mask.
    static constexpr uint16_t kFirstVersionWithLowerLevel = 518;
    static constexpr uint16_t kFirstVersionWithLines = 576;
    static constexpr uint16_t kFirstVersionWithHiddenLines = 580;
    // Undo label of showing or hiding a measure.
    static constexpr uint32_t kLabelShowHideMeasure = 44000;

    // Tag 'meas', the given persistent id, the initial values of a new measure.
    explicit CMeasure(int32_t id);
    // Destroys the chunks, leaves its clefs and its key signature (a key signature left without measures
    // dies) and empties a staff slot that still holds the measure.
    ~CMeasure() override;

    // ---- Grid links -------------------------------------------------------------------------------------
    CSystem* GetSystem() const { return m_system; }
    CStaff* GetStaff() const { return m_staff; }
    // Places a new measure in the grid: the system takes it into its slot for the staff's row (the system
    // owns it from then on) and the staff into its slot for the system's column. The measure is hidden until
    // a caller shows it; it continues the key signature and the end clef of the measure before it in its row.
    // Without a system nothing is placed and the measure is destroyed; returns the placed measure or null.
    static CMeasure* SetSystemAndStaff(std::unique_ptr<CMeasure> measure, CSystem* system, CStaff* staff);
    // Stores the system link and the visible flag only (a system creating its own measures).
    void LinkToSystem(CSystem* system, bool visible);
    // Stores the staff link only.
    void SetStaffLink(CStaff* staff) {
        m_staff = staff;
        MarkPitchContextStale();
    }
    // Takes the measure out of the grid without undo: its system and staff slots are emptied, then
    // DetachFromGrid. The measure is destroyed; its address goes to removed when given.
    void RemoveFromGrid(RemovedObjectList* removed);
    // Empties the system slot that holds the measure, drops its clef and key signature links (a key
    // signature left without measures dies and goes to removed), appends the measure to removed and
    // destroys it. A measure that no system holds is unlinked but left to its owner.
    void DetachFromGrid(RemovedObjectList* removed);

    // Owners, or null.
    CPart* GetPart() const;
    CSystemManager* GetSystemManager() const;
    IPropertiesOwner* GetDocumentSettings() const;

    // ---- Navigation (null without a system, a neighbour, or when the measure is not in its system) -------
    // The measure of the same staff in the next / previous system.
    CMeasure* GetNext() const;
    CMeasure* GetPrev() const;
    // The measure of the next / previous staff in the same system; with shownOnly, measures whose staff is
    // not shown in this system are skipped.
    CMeasure* GetMeasureBelow(bool shownOnly) const;
    CMeasure* GetMeasureAbove(bool shownOnly) const;
    // Index among the staff's measures (without staff, among the system's); -1 when absent.
    int GetIndexInStaff() const;
    // The system's left (or right) barline, or null.
    CBarlineChunk* GetBarline(bool left) const;
    // The system's time signature, or null.
    CTimeSignatureChunk* GetTimeSignature() const;
    // The length of the measure in duration units (1/43008 quarter): the time signature's measure duration,
    // a whole note without one.
    int32_t GetDuration() const;

    // ---- Geometry (page units, read from the system; 0 without one) ------------------------------------
    int32_t GetWidth() const;
    int32_t GetLeadingWidth() const;
    int32_t GetContentWidth() const;
    int32_t GetStoredWidth() const;
    // One head-width step (9/8 of the line spacing) as a position fraction of the stored width.
    int32_t GetSpacingAsPosition() const;
    // The position fraction (0..0x8000 across the content) of an x offset from the measure column's left
    // edge, truncated; negative left of the content. 0 when the content width is not positive.
    int32_t XToPosition(int32_t x) const;
    // The minimum gap between chunk positions: 9/8 of the check spacing as a fraction of the content width;
    // 0 when the content width is not positive.
    int32_t GetMinimumGap() const;
    int32_t GetCheckSpacing() const { return m_checkSpacing; }
    void SetCheckSpacing(int32_t spacing) { m_checkSpacing = spacing; }
    // Line count minus the hidden lines among the lowest line-count bits of the mask.
    int32_t GetVisibleLineCount() const;

    // ---- Format parameters ------------------------------------------------------------------------------
    // Format parameter 0..6; 0 for any other index.
    int32_t GetParam(int index) const;
    // Stores a format parameter without undo; other indices do nothing.
    void SetParamDirect(int index, int32_t value);
    // The undoable setter: records the change on the transaction when one is given and it keeps a history,
    // otherwise stores the value directly. False when the transaction refused the change.
    bool SetParam(COperationTransaction* transaction, int index, int32_t value);
    // SetParam for the distance above, the distance below and the line spacing, in that order.
    void SetDistances(COperationTransaction* transaction, int32_t above, int32_t below, int32_t lineSpacing);
    // SetParam for parameters 0, 1 and 2 with percent × old value / 100, truncated.
    void ScaleDistances(COperationTransaction* transaction, int32_t percent);
    // Copies the format to the target measure (both must be on staves): the distances and line spacing,
    // converted between regular and ossia staves, and parameter 3; unless distancesOnly also the line count
    // and base, and withFlags the visible and repeat-last flags.
    void CopyFormatTo(CMeasure* target, COperationTransaction* transaction, bool withFlags,
                      bool distancesOnly) const;
    // Without undo: 2 gives 3 lines with the middle one hidden, any other count that many lines and no hidden
    // line; the line base keeps the lines centred on the middle line of a 5-line staff.
    void SetLineCount(int32_t count);

    // ---- Flags ------------------------------------------------------------------------------------------
    bool IsVisible() const { return m_visible; }

    // The plain setter of the visible flag (no undo).
    void SetVisibleDirect(bool visible) { m_visible = visible; }
    // In the undo group "Show / hide measure": records hiding or showing the measure (directly without a
    // history).
    bool SetVisible(COperationTransaction* transaction, bool visible);
    bool IsRepeatLast() const { return m_repeatLast; }
    // Records the repeat-last flag (directly without a history).
    bool MakeRepeatLast(COperationTransaction* transaction, bool on);
    // Stores the repeat-last flag; the MIDI partner keeps a copy of it.
    void SetRepeatLast(bool on);
    // Set by the layout when the staff is shown in this system; not saved.
    bool IsStaffShown() const { return m_staffShown; }
    void SetStaffShown(bool shown) { m_staffShown = shown; }
    // The whole measure is part of the selection, and its transient highlight.
    virtual bool IsMeasureSelected() const { return m_measureSelected; }
    virtual void SelectMeasure() { m_measureSelected = true; }
    virtual void DeselectMeasure() { m_measureSelected = false; }
    virtual bool IsMeasureHighlighted() const { return m_measureHighlight; }
    virtual void HighlightMeasure() { m_measureHighlight = true; }
    virtual void ClearMeasureHighlight() { m_measureHighlight = false; }
    // The voices do not fill the measure's length (set by the length checks).
    bool HasDurationError() const { return m_durationError; }
    void SetDurationError(bool error) { m_durationError = error; }
    int32_t GetFilledDuration() const { return m_filledDuration; }
    void SetFilledDuration(int32_t duration) { m_filledDuration = duration; }

    // ---- Clef and key signature links --------------------------------------------------------------------
    // The clef in force at the start (this measure's own clef at position 0, or an earlier measure's end
    // clef) and at the end (the last clef chunk, else the start clef).
    CClefChunk* GetStartClef() const { return m_startClef; }
    CClefChunk* GetEndClef() const { return m_endClef; }
    // Unregister from the old clef's start / end list, store the new clef and register with it.
    void SetStartClef(CClefChunk* clef);
    void SetEndClef(CClefChunk* clef);
    // True when the start clef is a chunk of this measure.
    bool OwnsStartClef() const;
    CKeySignatureChunk* GetKeySignature() const { return m_keySignature; }
    // Changes the key signature link. A different key signature the measure had first lets it go when the
    // new one is not null; one left without measures that way dies.
    void SetKeySignatureLink(CKeySignatureChunk* keySignature);
    // Gives the measure the key with count accidentals of the kind, with undo: a measure that does not start
    // a key signature of its own first gets one. With keepFollowing the next measure of the row keeps the key
    // it had. Returns the measure's key signature.
    CKeySignatureChunk* SetKeySignature(COperationTransaction* transaction, int32_t count, uint8_t kind,
                                        bool keepFollowing);
    // Makes the clef at the start of the measure one of the kind, with undo: an own start clef changes its
    // kind; without a start clef, or with one inherited from an earlier measure, a clef of the measure's own
    // is inserted at position 0 (an earlier measure's clef is never changed). Returns that clef.
    CClefChunk* SetStartClefKind(COperationTransaction* transaction, int32_t kind);
    // Hands the key signature and the clef that start in this measure to the other measure, with undo (a
    // system passing what starts in it to the next system): a key signature this measure starts goes when the
    // other measure starts none of its own, the own clef at position 0 when the other has none there.
    void MoveStartSymbolsTo(COperationTransaction* transaction, CMeasure* other);
    // The full width of the start clef for the unit; 0 without one, and 0 when the document shows clefs in
    // the first system only (preference 8254 = 1) and the clef lies in an earlier measure.
    int32_t GetStartClefWidth(int32_t unit) const;
    // The key signature's width: with always its own width; otherwise, where this measure starts it, the
    // width with the cancelling naturals; else 0.
    int32_t GetKeySignatureWidth(int32_t unit, bool always) const;

    // ---- Layout hooks of a printed staff line (MeasureLayout.cpp)
    // Stores x as the measure's line x and lets its symbols build their hit records into items, at x from the
    // staff line's left edge with the staff line's spacing as unit: at a line start the start clef and the
    // key signature, the key signature also where this measure starts it, the time signature where its first
    // system is this measure's, then every chunk in list order, and at a line end the courtesy time and key
    // signatures of the next column. Hidden symbols are skipped unless showHidden.
    void PlaceInStaffLine(CChunkHitRectPool& pool, int32_t x, int32_t unit, std::vector<int32_t>& items,
                          bool lineStart, bool lineEnd, const tagLineColumn& column, bool showHidden);
    // The hit record of the system's left (left set) or right barline at x, from step -1 to step 9, flagged
    // 0x20 (a system item), plus 0x4 atStart and 0x8 with flag8; at a line start it reaches over the column's
    // lead. A repeat-start barline at a line start adds one record for its dots after the time signature
    // (flags 0x40 | 0x20). Nothing for a hidden barline unless showHidden.
    void AddBarlineHitRects(CChunkHitRectPool& pool, bool left, int32_t x, int32_t halfWidth,
                            std::vector<int32_t>& items, bool atStart, bool flag8,
                            const tagLineColumn& column, bool showHidden);
    // Every vertical and visiting event draws its voices' parts of this staff (the chords' ledger lines) on
    // the painter's current staff line, drawn with the staff lines.
    void DrawVoiceParts(CScorePainter& painter);
    // x of the measure on its printed staff line, as the last PlaceInStaffLine stored it.
    int32_t GetLineX() const { return m_lineX; }
    // The pitch-context pass: every vertical and visiting event gets the clef in force at its place (none
    // while the start clef is in force), then each builds its accidental tables from a running state that
    // starts with the key signature's accidentals, in list order. Visitors that no longer stand next to
    // their event's staff are left out. The measure's pitch context is current afterwards.
    void UpdatePitchContext();
    // Derived pitch state. Whatever changes what the pass reads (the chunk list or its order, a head's
    // position or accidental, a chord joining or leaving a column, the start clef, the key signature or its
    // accidentals, the measure's place in the grid) marks the measure; a new measure starts marked. The
    // score settles every marked measure when an edit ends (CScore::SettleDerivedState), and every read of
    // a column's context settles its own measure first, so nothing reads a stale context.
    void MarkPitchContextStale();
    bool IsPitchContextStale() const { return m_pitchContextStale; }
    // Runs the pass when the measure is marked (and its pass is not running already).
    void SettlePitchContext();
    // Takes out the visiting events that are out of place (CVisitingVe::IsInPlace: the staff next to their
    // event's is another one now, or the event let them go) or that no head needs any more
    // (CVisitingVe::IsNeeded), without undo; each event makes a new one where it belongs when asked. The
    // measures of both sides are marked. True when one went.
    bool DropMisplacedVisitors();

    // ---- Dynamics links and positioned-symbol passes (MeasureDynamics.cpp)
    // --------------------------------- The dynamics mark in force at the start (the previous measure's end
    // dynamics) and at the end (the last mark of the measure, else the start dynamics). Both links are
    // registered with the mark's lists.
    CDynaSymbolChunk* GetStartDynamics() const { return m_startDynamics; }
    CDynaSymbolChunk* GetEndDynamics() const { return m_endDynamics; }
    // Unregister from the old mark's start / end list, store the new mark and register with it.
    void SetStartDynamics(CDynaSymbolChunk* mark);
    void SetEndDynamics(CDynaSymbolChunk* mark);
    // Makes the mark the start dynamics and the last dynamics mark of the list (else the mark) the end
    // dynamics, then PropagateDynamics. Returns the end dynamics.
    CDynaSymbolChunk* SetStartDynamicsAndRelink(CDynaSymbolChunk* mark);
    // Walks the chunks from the start dynamics: every vertical event gets the mark in force, every dynamics
    // mark becomes the mark in force for what follows it.
    void PropagateDynamics();
    // Every dynamics mark of the kind takes the volume, with undo.
    void SetDynamicsVolume(COperationTransaction* transaction, int32_t volume, int32_t kind);
    // Every tempo word of the kind takes the beats per minute, with undo.
    void SetTempoSymbolTempo(COperationTransaction* transaction, int32_t tempo, int32_t kind);
    // Every pedal mark brings its visiting copies in the other staves of its barline group up to date.
    void UpdatePedals();

    // ---- Timing (MeasureTiming.cpp)
    // --------------------------------------------------------------------------- Times are in units of
    // 1/43008 quarter note, positions fractions 0..0x8000 of the content width. The length of the system's
    // time signature (a whole note without one); the same value as GetDuration.
    int32_t GetMeasureDuration() const;
    // time × 0x8000 / measure duration (0 when the duration is below 1) and back, in 64 bits, truncated.
    int32_t TimeToFraction(int32_t time) const;
    int32_t FractionToTime(int32_t fraction) const;
    // Gives every vertical event its onset from the durations in its voices, sets the filled duration (and
    // the system's actual length), places the grace events unless skipGrace and runs the duration check,
    // marking the whole column when the check asks for it. True when the measure or its column was marked.
    bool ComputeEventTimes(bool skipGrace);
    // The duration check: true when a voice has a gap or an overlap, or ends away from the measure's length
    // by more than 4 units. In a system whose length does not follow its time signature such an end sets
    // markColumn instead (the caller marks every measure of the column).
    bool CheckDurations(bool& markColumn) const;
    // The position of a time, interpolated between the onsets of the events around it (walking forward with
    // unsigned comparisons), and the same with signed comparisons and the mean of two events at one onset.
    int32_t GetPositionAtTime(int32_t time) const;
    int32_t InterpolatePosition(int32_t time) const;
    // The measure's time slices changed: its column asks to be spaced again when the open edit ends
    // (CSystem::RequestRespace; nothing outside an edit or without a system).
    void RequestRespace();
    // Moves every vertical event, with undo, to the position its onset has in the other measure.
    void AlignPositionsTo(COperationTransaction* transaction, const CMeasure* other);
    // Renumbers the voices of the vertical events so that each continues the voice of the same number
    // before it (with undo when the transaction keeps a history): the ordinary events in list order, then
    // the grace events from the last. Without flags the following measures of the staff are reordered too
    // and the grace events of the measures before them again (their reference is the event after them);
    // graceOnly reorders only this measure's grace events, noNeighbours only this measure. Nothing on a
    // tablature staff. The systems then recompute their event times.
    void ReorderVoices(COperationTransaction* transaction, bool graceOnly, bool noNeighbours);
    void ReorderOwnVoices(COperationTransaction* transaction) { ReorderVoices(transaction, false, true); }
    // The divisions per quarter note that express every voice duration of the measure exactly: the least
    // common multiple of the voice chunks' subdivisions (note value, dots and tuplets); at least 1.
    int32_t GetDivisions() const;

    // ---- Pasting (MeasurePaste.cpp)
    // --------------------------------------------------------------------------- Pastes this measure (a copy
    // read from the clipboard) into target at the position offset: offsets of whole measures move on along
    // the target's row first (nothing happens past its end); the flags, every chunk and, when the options
    // allow it (no options, option byte 4, or bytes 1 and 3), the key signature, the start clef and the
    // format follow; then the target's voices are reordered. The paste map learns the staff and this
    // measure's target. options may be null.
    void PasteInto(CMeasure* target, COperationTransaction* transaction, CPasteAssociationsMap& idMap,
                   const uint8_t* options, int32_t offset);

    // ---- Clef context and lyric lines (MeasureContext.cpp) ----------------------------------------------
    // Makes clef the start clef, then walks the clef chunks: each becomes the clef in force, one at position
    // 0 also the start clef; the last one is the end clef (the start clef without any). The pitch context
    // follows. Returns the end clef.
    CClefChunk* SetStartClefAndRelink(CClefChunk* clef);
    // Deletes, with undo, clef chunks at position 0 that repeat the kind of the clef in force before them.
    void RemoveRedundantClefs(COperationTransaction* transaction);
    // The first clef chunk at position 0, or null.
    CClefChunk* FindStartClefChunk() const;
    // The clef in force at the position (a clef exactly there counts); the start clef before any clef chunk.
    CClefChunk* GetClefAt(int32_t position) const;
    // The largest number of lyric lines of a vertical event; whether the line is empty in every event.
    int CountLyricLines() const;
    bool IsLyricLineEmpty(int line) const;
    // Measures the text symbols and the lyric syllables in the text styles, for layout.
    void MeasureTexts(ITextMeasurer& measurer, const CETextStyleMgr* styles);

    // ---- Passes over the chords, arpeggios and texts (MeasureChordPasses.cpp), each with undo
    // The arpeggio of every vertical event takes the roll length.
    void SetArpeggioProperty(COperationTransaction* transaction, int32_t value);
    // Every chord re-anchors or deletes the ties it lost (CStemChunk::RetieNotesWithUndo).
    void RepairTies(COperationTransaction* transaction);
    // Texts in the style fall back to style 0; selected texts take the style; texts whose style the map
    // names take the mapped one.
    void ResetTextStyle(COperationTransaction* transaction, int32_t style);
    void SetSelectedTextStyle(COperationTransaction* transaction, int32_t style);
    void RemapTextStyles(COperationTransaction* transaction, const std::map<int32_t, int32_t>& map);
    // Every event with a selected voice exchanges the layout voices of its two selected voice chunks.
    void SwapSelectedVoices(COperationTransaction* transaction);
    // In the undo group "Change articulation": every selected chord changes the articulation (the palette
    // code, placed above or below).
    void ChangeSelectedArticulation(COperationTransaction* transaction, int32_t code, bool above);
    // Removes lyric lines that are empty in every event; when no event keeps more than one line, each
    // event's only line becomes line 0.
    void CompactLyricLines();
    // table[pitch] := 1 for the MIDI pitch of every note of the measure's chords (a table of 128 entries).
    void MarkUsedPitches(uint8_t (&table)[128]) const;
    // Appends (note, MIDI pitch) for the chords of every vertical and every visiting event.
    void CollectNotePitches(std::vector<std::pair<CNoteChunk*, int32_t>>& list) const;
    // The measures of the staff that ties connect with this one: first moves to the measure of the earliest
    // system where a tie into the current first measure starts, as long as there is one; last likewise to
    // the latest system where a tie out of the current last measure ends. Ties within one system do not
    // move the range. Without ties both are this measure.
    void GetTieChainRange(CMeasure*& first, CMeasure*& last);
    // Every voice chunk refreshes the cached MIDI pitches of its notes.
    void RefreshNotePitches();

    // ---- Staff kind ---------------------------------------------------------------------------------------
    bool IsOnOssiaStaff() const;
    bool IsTablature() const;
    bool IsPercussion() const;
    int CountOssiaAbove() const;
    int CountOssiaBelow() const;
    // offset + the pitch of the tablature string: the start clef's tuning under a tablature clef, else the
    // default tuning for the line count; offset itself for strings that no tuning has.
    int32_t GetTabStringPitch(int32_t string, int32_t offset) const;

    // ---- Recognition rectangle --------------------------------------------------------------------------
    tagRecogRect GetRecognitionRect() const { return m_recogRect; }
    void SetRecognitionRectDirect(const tagRecogRect& rect) { m_recogRect = rect; }
    // Records the new rectangle (directly without a history).
    bool SetRecognitionRect(COperationTransaction* transaction, const tagRecogRect& rect);

    // ---- The chunk list (MeasureChunks.cpp) --------------------------------------------------------------
    // Chunks in ascending position; chunks with equal positions keep the order they were added in.
    int GetChunkCount() const { return int(m_chunks.size()); }
    CMeasureChunk* GetChunk(int i) const;
    // The chunks as they stand now: a walk over this copy may edit the measure, which re-sorts its own list.
    std::vector<CMeasureChunk*> CopyChunkList() const;
    // The vertical events of that copy, in list order.
    std::vector<CVerticalEventChunk*> CopyVerticalEvents() const;
    // Takes the chunk into the list (the measure owns it from then on), through the chunk's own attach so
    // that both sides agree, and keeps the list sorted. A chunk already in the list is not added again.
    bool AddChunk(CMeasureChunk* chunk);
    // Takes the chunk out of the list through the chunk's own detach. A removed clef relinks the staff's
    // clefs; the chunk goes to removed when given and is destroyed when destroy is set (the caller owns it
    // otherwise). False for a chunk the measure does not hold.
    bool RemoveChunk(CMeasureChunk* chunk, bool destroy, RemovedObjectList* removed);
    // Stable sort of the list by position.
    void SortChunks();
    // How many saved (not derived) chunks at the chunk's position stand before it in the list (the order a
    // file keeps for them); -1 for a chunk the measure does not hold. Undo uses it to put a restored or
    // moved-back chunk where it stood.
    int CountEarlierAtPosition(const CMeasureChunk* chunk) const;
    // Moves a held chunk among the chunks at its position so that earlier of the saved ones stand before it
    // (behind all of them when there are fewer); true when it moved. Nothing for a negative count or a chunk
    // the measure does not hold.
    bool PlaceAtPosition(CMeasureChunk* chunk, int earlier);
    // After the list order changed: the pitch context and the event times follow it, and the MIDI partner
    // plays them at once.
    void RefreshOrderDependents();
    // Detaches and destroys every chunk (front first), clears the repeat-last flag and, with clearVisible,
    // the visible flag.
    void DetachAllChunks(RemovedObjectList* removed, bool clearVisible);
    // Moves every chunk to the other measure's list.
    void MoveAllChunksTo(CMeasure* other);
    // Deletes every vertical event with undo (a measure that becomes part of a multi-measure rest).
    void DeleteAllVerticals(COperationTransaction* transaction);

    // ---- Finishing a recognised measure (MeasureRecognition.cpp)
    // Default of the document setting "Join Offset Voices" (0..4 join events whose heads lie up to 0, 1/8,
    // 1/4, 1/2 or 3/4 of a head width apart, larger values a whole head width, negative values nothing).
    static constexpr int32_t kDefaultJoinOffsetVoices = 1;
    // The mean recognised width of the note heads of the ordinary (not grace) chords; the line spacing when
    // there is none.
    double GetAverageHeadWidth() const;
    // On staves of at most 5 lines: walking the ordinary vertical events, an event whose voices start no more
    // than threshold (recognition pixels) right of the current event's voices, and whose voices fit beside
    // them, hands its voice chunks (without undo) and its lyrics to the current event; events emptied that
    // way leave the measure.
    void MergeCloseVerticals(int32_t threshold, COperationTransaction* transaction);
    // After recognition: every chunk updates its children, events that recognition split are joined as
    // joinOffsetVoices asks (see kDefaultJoinOffsetVoices), lyric lines are compacted and the event times
    // computed; the answer of that timing pass.
    bool FinishRecognizedMeasure(COperationTransaction* transaction,
                                 int32_t joinOffsetVoices = kDefaultJoinOffsetVoices);

    // ---- The note under a recognised arc's end (MeasureArcs.cpp)
    // Answered in distance when no head qualifies.
    static constexpr int64_t kNoArcEndDistance = 0x7fffffff;
    // The note head nearest the arc's start (atStart) or end point among the chords of this measure's
    // vertical events (CNoteChunk::MatchArcEnd decides which heads qualify and their weighted squared
    // distance), or null; distance receives its distance. With withNeighbours the next and then the
    // previous measure of the row are searched first, and a later candidate wins only with a smaller
    // distance. Rivals are other arcs whose same end may claim the head: when exactly one of them finds the
    // same head, the two arcs share out two different heads of its chord, the pair with the smallest sum of
    // distances.
    CNoteChunk* FindArcEndNote(const tagRecogArc& arc, bool atStart, bool withNeighbours, int64_t& distance,
                               const std::vector<tagRecogArc>* rivals = nullptr) const;

    // ---- Beams (MeasureBeams.cpp)
    // One new beam in the staff over the chords (two at least), fitted to their stems; null otherwise.
    CBeamChunkData* BeamChords(COperationTransaction* transaction,
                               const std::vector<CDurationChunk*>& chords);
    // Beams runs of the chords: a quarter or longer value ends the run and stays unbeamed; chords already
    // beamed are passed over.
    void BeamGroups(COperationTransaction* transaction, const std::vector<CDurationChunk*>& chords);
    // Splits the chords (two at least) into the beat groups of the system's meter by onset, and beams each
    // group with BeamGroups.
    void BeamByBeat(COperationTransaction* transaction, const std::vector<CDurationChunk*>& chords);
    // BeamByBeat over each voice's chords of the ordinary (not grace) vertical events.
    void BeamAllVoices(COperationTransaction* transaction);
    // Deletes with undo the beams of the measure's beam pieces that join at most one chord (grace beams
    // stay).
    void RemoveBrokenBeams(COperationTransaction* transaction);
    // RemoveBrokenBeams, then BeamAllVoices.
    void Rebeam(COperationTransaction* transaction);
    // After a note value changed: the pitch context and event times follow the content
    // (RefreshOrderDependents), then the voices beam again (Rebeam).
    void Refresh(COperationTransaction* transaction);
    // For every beam that starts in the other measure, the chords of this measure in the same voice between
    // the onsets of its first and last chord are beamed with BeamGroups.
    void CopyBeamsFrom(COperationTransaction* transaction, const CMeasure& other);

    // ---- Notation kind of the chords (MeasureConversions.cpp)
    // A head made from a fret number that was tied to the next note of its pitch, with the tie's side and
    // visibility: the tie is made again once that note is a head too.
    struct SConvertedTie {
        CNoteChunk* head = nullptr;
        bool below = true;
        bool hidden = false;
    };
    // After the staff became a standard / tablature staff: every chord becomes a chord of the other kind with
    // the same note value, dots and voice, its notes keeping their pitches; the articulation record and the
    // ties travel with them (a tablature chord and its fret numbers keep them for the way back). To standard,
    // the heads of tied fret numbers are tied at the end of the pass; a tie into a later measure needs that
    // measure converted first, so the staff hands in a list, collects them all and ties them afterwards with
    // TieConvertedHeads.
    void ConvertChordsToStandard(COperationTransaction* transaction,
                                 std::vector<SConvertedTie>* pendingTies = nullptr);
    void ConvertChordsToTablature(COperationTransaction* transaction);
    // Ties every head to the head FindNoteToTieTo finds for it, with the side and visibility given, with
    // undo; a head that finds none stays untied.
    static void TieConvertedHeads(COperationTransaction* transaction, const std::vector<SConvertedTie>& ties);

    // ---- Editing the measure as a whole (MeasureEdits.cpp)
    // -------------------------------------------------------- Undo labels of the edits that open a group.
    static constexpr uint32_t kTextInsertRepeatLast = 44086;
    // The MIDI measure that plays this measure (the MIDI partner), or null.
    CMidiMeasure* GetMidiMeasure() const;
    // Deletes the measure with undo: the key signature it starts and a clef it changes to are handed on to
    // the next measure of the row, so the key and clef in force after it stay the same; its rectangle and
    // format parameters are recorded so that undo gives them back; it is emptied and hidden, then leaves its
    // cell. Without a history it leaves the grid at once. False when a step fails.
    bool DeleteWithUndo(COperationTransaction* transaction);
    // Deletes every chunk with undo, the last first, so that undo gives chunks at one position back in their
    // order; clears the repeat-last flag, clears the MIDI measure and, with hide, hides the measure. False
    // when a chunk could not be deleted.
    bool ClearContents(COperationTransaction* transaction, bool hide);
    // ---- Services of writing notation into the measure (BeamVoice in MeasureBeams.cpp, the selection and
    // the attachments in MeasurePasses.cpp)
    // The measure notation's names of the insertions above: a note head of the MIDI key in a chord of the
    // length (1/512 of a whole note, decoded as valueBits), its tablature counterpart, a rest, and the whole
    // rest in voice 0 at the measure's centre. Null when the voice slot is taken.
    CNoteChunk* AddNote(COperationTransaction* transaction, int32_t key, double fraction, uint32_t length,
                        int voice) {
        return InsertNoteAt(transaction, key, fraction, length, voice);
    }
    CNoteBaseChunk* AddTabNote(COperationTransaction* transaction, int32_t key, double fraction,
                               uint32_t length, int voice) {
        return InsertTabNoteAt(transaction, key, fraction, length, voice);
    }
    CRestChunk* AddRest(COperationTransaction* transaction, double fraction, uint32_t length, int voice) {
        return InsertRestAt(transaction, fraction, length, voice);
    }
    CRestChunk* AddMeasureRest(COperationTransaction* transaction) { return InsertDefaultRest(transaction); }
    // The vertical event with exactly the onset, and the one at the onset ceil(duration × fraction); null
    // when none.
    CVerticalEventChunk* FindVerticalEvent(int32_t onset, bool fromEnd) const {
        return FindVerticalAtTime(onset, fromEnd);
    }
    CVerticalEventChunk* FindVerticalEventAt(double fraction, bool fromEnd) const {
        return FindVerticalAtFraction(fraction, fromEnd);
    }
    // Automatic beaming of one voice (0..3): its chords of the ordinary events, grouped by beat groups of the
    // meter (BeamByBeat).
    void BeamVoice(COperationTransaction* transaction, int voice);
    // The voice chunks of voices 0..3 of every vertical event and the key signature become the measure's
    // selection; every other chunk (spanning-symbol markers included) leaves it.
    void SelectVoiceEvents();
    // Every vertical event takes over, with undo, what belongs to its time slice in the other measure: the
    // lyric lines of the other measure's vertical event with the same onset (an event without a partner
    // there keeps its own).
    void TakeOverAttachmentsFrom(COperationTransaction* transaction, const CMeasure& other);

    // ---- Spanning-symbol markers leaving the measure (MeasureMarkers.cpp)
    // Moves a start or end marker out of the measure's content, with undo: next to the first (last) vertical
    // event when the measure has one and the partner end lies beyond it, else into the next (previous)
    // measure of the row when the partner lies in another measure; otherwise the whole symbol is deleted
    // (its pieces, data object and both markers named in keep first, when given). Other chunks are left
    // alone.
    void MoveMarkerOut(COperationTransaction* transaction, CMeasureChunk* marker,
                       std::vector<CScoreObject*>* keep);
    // Every marker before the first (after the last) vertical event that keep does not name is moved out.
    void MoveLeadingMarkers(COperationTransaction* transaction, std::vector<CScoreObject*>* keep);
    void MoveTrailingMarkers(COperationTransaction* transaction, std::vector<CScoreObject*>* keep);
    // In the group "Insert 'Repeat last measure' symbol": empties the measure, shows it and sets its flag.
    void MakeRepeatLastMeasure(COperationTransaction* transaction);
    // Ends the system's multi-measure rest, when it has one.
    void RemoveMultiRest(COperationTransaction* transaction);
    // Moves the chunks right of x (page units from the start of the column) into newMeasure and spreads both
    // parts over their whole measures; the recognition rectangle is split at x. Nothing (false) for a column
    // without content width.
    bool SplitAt(int32_t x, CMeasure* newMeasure, COperationTransaction* transaction);
    // Maps every chunk's position p to from + p × (to − from) / 0x8000 (spanning-symbol markers stay).
    void RescalePositions(int32_t from, int32_t to, COperationTransaction* transaction);
    // Takes the chunks of the other measure, which follows this one. Unless keepPositions, both parts are
    // placed side by side in proportion to their columns' stored widths. The repeat-last flag stays only when
    // both had it; the rectangles join when both lie on one page, else the rectangle becomes empty.
    void Absorb(CMeasure* other, COperationTransaction* transaction, bool keepPositions);
    // Deletes with undo the chunks of the tag (any for 0) whose position lies in from..to (both included);
    // with atZeroOnly only those at position 0. Spanning-symbol markers and free pieces of spanning symbols
    // are deleted only with force.
    void DeleteChunksInRange(COperationTransaction* transaction, uint32_t tag, int32_t from, int32_t to,
                             bool force, bool atZeroOnly);
    void DeleteChunksOfTag(COperationTransaction* transaction, uint32_t tag, bool force);
    // Deletes the tempo marks that are not shown; true when one was deleted.
    bool DeleteHiddenTempoMarks(COperationTransaction* transaction);
    // Deletes every chunk whose tag is not listed, then clears the repeat-last flag.
    void KeepOnlyTags(COperationTransaction* transaction, const std::vector<uint32_t>& tags);
    // A measure selected as a whole is emptied and hidden; else the selected time signature, the selected
    // voice chunks and arpeggios (an event left without voices goes too) and every other selected chunk are
    // deleted.
    void DeleteSelected(COperationTransaction* transaction);
    // Deletes the chunk of the voice from every vertical event; an event left empty is deleted too.
    void DeleteVoice(COperationTransaction* transaction, int voice);
    // Deletes with undo every vertical event without voice chunks.
    void DeleteEmptyVerticals(COperationTransaction* transaction);
    // Every vertical event without voice chunks leaves the measure and is destroyed, without undo; their
    // addresses go to the list when one is given.
    void DropEmptyVerticals(RemovedObjectList* removed = nullptr);
    // Every vertical event deletes its voice chunks with undo.
    void DeleteAllVoiceChunks(COperationTransaction* transaction);
    // Every vertical event deletes its voice chunks without content; then every chunk without content is
    // deleted.
    void DeleteEmptyChunks(COperationTransaction* transaction);
    // Moves the texts, tempo marks and tempo words to the other measure.
    void MoveTextsTo(COperationTransaction* transaction, CMeasure* other);
    // Sets the clef of the kind over from..to (from −1: the start; to −1 or 0x8000: the end) and puts the
    // clef that was in force after the range back behind it. The clef inserted at from, or null when the
    // kind was in force there already.
    CClefChunk* SetClefRange(COperationTransaction* transaction, int32_t kind, int32_t from, int32_t to);
    // Without undo: a clef with the id and the clef's kind at position 0 becomes the start clef.
    CClefChunk* InsertClefCopyAtStart(const CClefChunk* clef, int32_t id);
    // A rest of the value (valueBits: the highest of bits 10..2 the note value, the set bits directly below
    // it the dots; a quarter without them) in the voice at the time fraction × the measure's duration; a
    // vertical event is inserted there when none has that onset. Null when the voice is taken there.
    CRestChunk* InsertRestAt(COperationTransaction* transaction, double fraction, uint32_t valueBits,
                             int voice);
    // A note head of the MIDI pitch in a chord of the value (valueBits as for rests) in the voice at the time
    // fraction × the measure's duration: the head joins the chord already there when it has the same note
    // value and dots, else a chord is inserted, in a new vertical event when none has that onset. Null, with
    // nothing recorded, when the voice holds anything else there.
    CNoteChunk* InsertNoteAt(COperationTransaction* transaction, int32_t pitch, double fraction,
                             uint32_t valueBits, int voice);
    // The same on a tablature staff, with a fret number whose parameter is value.
    CNoteBaseChunk* InsertTabNoteAt(COperationTransaction* transaction, int32_t value, double fraction,
                                    uint32_t valueBits, int voice);
    // Walking the vertical events: an event with a selected voice and a free slot takes the selected voices
    // of the next event when that has any (MoveSelectedVoicesToWithUndo); an event left empty is deleted.
    void JoinSelectedVerticals(COperationTransaction* transaction);
    // Every vertical event with a selected voice and more than one voice spreads its selected voices over new
    // events (SplitSelectedVoicesWithUndo); an event left empty is deleted.
    void SplitSelectedVerticals(COperationTransaction* transaction);
    // A whole rest in voice 0 in the middle of the measure.
    CRestChunk* InsertDefaultRest(COperationTransaction* transaction);
    // The note-value code and dots that valueBits ask for.
    static void DecodeValueBits(uint32_t valueBits, int& noteValue, int& dots);
    // With 0 < factor < 1: moves each vertical event's average velocity towards the middle of the lowest and
    // highest by the factor (rounded, within 0..127). True when one changed.
    bool SpreadVelocities(COperationTransaction* transaction, double factor);
    // Every vertical event whose average velocity is not 85 gets 85; true when one changed.
    bool ResetVelocities(COperationTransaction* transaction);
    // As SpreadVelocities over the tempo marks' beats per minute, within 30..200.
    bool SpreadTempoMarks(COperationTransaction* transaction, double factor);

    // Collecting and counting.
    void CollectWithChunks(std::vector<CScoreObject*>& list) const;
    void CollectVerticals(std::vector<CMeasureChunk*>& list) const;
    // Increments map[tag] for every chunk, and map['kysg'] when the measure starts its key signature.
    void CountChunkTags(std::map<uint32_t, int>& counts) const;
    int CountVerticals() const;

    // Searches, in list order unless stated; null when nothing matches. Tag 0 matches any tag.
    // The first chunk of the tag after the given one (from the start when null); null when after is not in
    // the list.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* after, uint32_t tag) const;
    // The same backwards from the given chunk (from the end when null).
    CMeasureChunk* FindPrevChunk(const CMeasureChunk* before, uint32_t tag) const;
    CMeasureChunk* FindFirstChunk(uint32_t tag) const { return FindNextChunk(nullptr, tag); }
    CMeasureChunk* FindLastChunk(uint32_t tag) const { return FindPrevChunk(nullptr, tag); }
    CMeasureChunk* FindFirstSelectedChunk(uint32_t tag) const;
    CMeasureChunk* FindFirstNonClefChunk(uint32_t tag) const;
    // The key signature when its id matches, else the first chunk with that persistent id.
    CChunk* FindChunkById(int32_t id) const;
    // The vertical event nearest to the position; direction < 0 only at or before it, > 0 only at or after
    // it; the first wins ties and the walk stops where the distance grows again.
    CMeasureChunk* FindNearestVerticalEvent(int32_t position, int direction) const;
    // The next / previous vertical event that is not a grace event, after / before the given chunk (from the
    // start / end when null).
    CVerticalEventChunk* FindNextMainVertical(const CMeasureChunk* after) const;
    CVerticalEventChunk* FindPrevMainVertical(const CMeasureChunk* before) const;
    // The next occupied voice chunk after a voice chunk in its own event, else the first one of the following
    // events (from the first event when null).
    CDurationChunk* GetNextVoiceChunk(const CDurationChunk* after) const;
    // The chunk of the voice (0..3) in the next / previous event that holds that voice, after / before the
    // event of the given voice chunk (from the start / end when null); null for a voice above 3.
    CDurationChunk* FindNextVoiceChunk(const CDurationChunk* after, int voice) const;
    CDurationChunk* FindPrevVoiceChunk(const CDurationChunk* before, int voice) const;
    // The voice chunks of the voice in the last event before the chunk's event and in the first one after it.
    void FindVoiceNeighbours(const CDurationChunk* chunk, int voice, CDurationChunk*& previous,
                             CDurationChunk*& next) const;
    // The first event, searching forward or from the end, at the position (with mainOnly not a grace event),
    // with the onset, or with the onset at a fraction 0..1 of the measure's duration (rounded up).
    CVerticalEventChunk* FindVerticalAtPosition(int32_t position, bool mainOnly, bool fromEnd) const;
    CVerticalEventChunk* FindVerticalAtTime(int32_t time, bool fromEnd) const;
    CVerticalEventChunk* FindVerticalAtFraction(double fraction, bool fromEnd) const;

    // Queries.
    bool HasChunkWithTag(uint32_t tag) const;
    // Any chunk of the tag (any tag when 0) that reports a selection, or a key signature that does.
    bool HasSelectedChunk(uint32_t tag) const;
    // True when every chunk is a clef, a MIDI meta event, a spanning-symbol marker or a spanning-symbol
    // piece.
    bool IsEmpty() const;
    // Any vertical event holds a chunk in the voice (false for a voice outside 0..3); the voices used, and
    // how many.
    bool UsesVoice(int voice) const;
    void GetUsedVoices(bool (&used)[4]) const;
    int CountUsedVoices() const;
    // Vertical events with a selected voice chunk.
    int CountSelectedVerticals() const;
    // The rest when the measure's only vertical event holds exactly one voice chunk, a whole rest; else null.
    CDurationChunk* IsSingleWholeRest() const;

    // Passes.
    // Every chunk and the key signature are deselected, then the measure itself.
    void DeselectAll();
    // Every chunk and the key signature lose their highlight, then the measure.
    void ClearAllHighlights();
    // The smallest pitch word among the chunks of the tag (selected ones only when asked); 0x7fffffff when
    // none. SetPitchOfChunks gives the same chunks the pitch word, with undo.
    int32_t GetLowestPitch(uint32_t tag, bool selectedOnly) const;
    void SetPitchOfChunks(COperationTransaction* transaction, uint32_t tag, bool selectedOnly, int32_t pitch);
    // Sets the parameter, with undo, on the voice chunks of every vertical event: on the chords when chords
    // is set, on the rests when rests is set.
    void SetRestAndChordParam(COperationTransaction* transaction, int32_t index, int32_t value, bool chords,
                              bool rests);
    // Every selected chord of the vertical events with a selection toggles its parameter 5 (the side its
    // partial beams point to), with undo.
    void ToggleSelectedChordFlag(COperationTransaction* transaction);
    // The selected chords and rests of the vertical events move by steps, with undo; chords also move their
    // heads by staves (-1 the staff above, +1 the staff below), rests stay on their staff.
    void ShiftSelectedPitches(COperationTransaction* transaction, int32_t steps, int32_t staves);
    // The editor's lyric-verse commands, passed on to the vertical events. No vertical event answers them
    // yet: every measure accepts the test and the two commands change nothing.
    bool CanApplyVerseCommand(int32_t value) const;
    void ApplyVerseCommand(COperationTransaction* transaction, int32_t value);
    void ApplyVerseCommand2(COperationTransaction* transaction, int32_t value);
    // In every vertical event, with undo: the lyric lines after the line move up by one and the last line
    // goes (DeleteLyricLine), or move down by one and the line becomes empty (InsertLyricLine).
    void DeleteLyricLine(COperationTransaction* transaction, int line);
    void InsertLyricLine(COperationTransaction* transaction, int line);
    // Head shapes, with undo: in every chord, each head at the staff position of the model head (every head
    // without a model) takes the shape (SetHeadShapes); every head of the selected chords of the vertical
    // events with a selection takes it (SetSelectedHeadShapes).
    void SetHeadShapes(COperationTransaction* transaction, const CNoteChunk* model, int32_t shape);
    void SetSelectedHeadShapes(COperationTransaction* transaction, int32_t shape);

    // ---- Selection, MIDI-event searches and per-event passes (MeasurePasses.cpp)
    // The editor's selection is rebuilt from the score objects the model lists (a measure in the list stands
    // for a measure selected as a whole). AddAllToSelection appends the system's time signature, the voice
    // chunks of every vertical event, every other chunk, then the measure itself. AddSelectedToSelection
    // does that for a measure selected as a whole; otherwise it appends the time signature when it is
    // selected, every selected chunk, and the selected voice chunks of every vertical event that is not
    // selected itself.
    void AddAllToSelection(std::vector<CScoreObject*>& selection);
    void AddSelectedToSelection(std::vector<CScoreObject*>& selection);
    // The vertical events select the voice chunks of the listed voices (with deselectOthers the others leave
    // the selection). Unless eventsOnly, the markers of one-voice spanning symbols (8va lines, crescendo
    // lines, dynamics lines, slurs, tuplets) follow their symbol's voice and every other chunk enters the
    // selection; then the key signature enters it.
    void SelectVoiceSymbols(const int32_t* voices, int count, bool deselectOthers, bool eventsOnly);
    // The next MIDI-event chunk of the tag after the given one (from the start when null) whose event key
    // (the record's first parameter) is key, any key for -1; null when none.
    CMidiChunk* FindMidiChunk(const CMeasureChunk* after, uint32_t tag, int32_t key) const;
    CMidiChunk* FindFirstMidiChunk(uint32_t tag, int32_t key) const {
        return FindMidiChunk(nullptr, tag, key);
    }
    // One record per vertical event, in list order, holding the note heads of its four voices.
    void CollectEventNotes(std::vector<std::vector<CNoteBaseChunk*>>& list) const;
    // Every vertical event lays out its voices against each other again (CVerticalEventChunk::ArrangeVoices).
    void UpdateVerticalLayouts();
    // The chords in voices 1 and 3 of every vertical event turn their stems over, with undo.
    void FlipOddVoiceStems(COperationTransaction* transaction);
    // Destroys every chunk of the list, front first, each taken out of the list before it dies; the list is
    // left empty.
    static void DeleteChunkList(std::vector<std::unique_ptr<CMeasureChunk>>& list);

    // ---- Record -------------------------------------------------------------------------------------------
    // The 'meas' record, then the records of its chunks and of the key signature it starts. With
    // selectionOnly (copying) only the selected chunks other than MIDI meta events, preceded by the own start
    // clef, and the key signature only when it is selected.
    void Save(CZudWriter& writer, bool selectionOnly);
    // Four rows: 0 system id, 1 staff id, 2 chunk ids, 3 key signature id.
    void PrepareReferences();
    // Reference setters of the older-file reader.
    void SetGridIdRefs(int32_t staffId, int32_t systemId);
    void AddChunkIdRef(int32_t id);
    void SetKeySignatureIdRef(int32_t id);

    // ---- Score object behaviour ---------------------------------------------------------------------------
    // Stores the flag and passes it to every chunk (MIDI meta events always get false) and the key signature.
    void SetInSelection(bool inSelection) override;
    // The measure-selected flag decides; unselected measures are in the selection when a chunk is.
    bool UpdateInSelection() override;
    // Reads the 'meas' record body; out-of-range line counts and masks read as their defaults.
    void Read(CZudReader& reader) override;
    // Takes its system, staff, key signature and chunks after loading.
    void ResolveReference(CScoreObject* object) override;
    // A listed chunk whose record the stream does not hold is left out (files of earlier builds list the
    // visiting steps of pedal lines without writing them); the log says so, and the other chunks load.
    void ReferenceMissing(int row, int32_t id) override;
    // Sorts the chunk list by position (stable).
    void Update() override;
    // Every chunk collects itself, then the key signature when the measure starts it, then the measure.
    void CollectObjects(std::vector<CScoreObject*>& list) override;

private:
    // Reorders the voices of this measure's events only (see ReorderVoices).
    void ReorderEventVoices(COperationTransaction* transaction, bool graceOnly);
    // Event times of the whole system column (this measure alone without a system).
    void ComputeSystemEventTimes();

    // A system sets the link when it takes the measure into one of its slots.
    friend class CSystem;

    // Drops the clef and key links, appends the measure to removed and lets the owner destroy it.
    void UnlinkForRemoval(RemovedObjectList* removed);
    // The list index of the chunk, or -1.
    int IndexOfChunk(const CMeasureChunk* chunk) const;
    // The markers among the chunks with these ids, found again one by one, that keep does not name are moved
    // out of the measure.
    void MoveMarkersOut(COperationTransaction* transaction, const std::vector<int32_t>& ids,
                        std::vector<CScoreObject*>* keep);

    CSystem* m_system = nullptr;
    CStaff* m_staff = nullptr;
    CClefChunk* m_startClef = nullptr;
    CClefChunk* m_endClef = nullptr;
    CKeySignatureChunk* m_keySignature = nullptr;
    CDynaSymbolChunk* m_startDynamics = nullptr;
    CDynaSymbolChunk* m_endDynamics = nullptr;
    int32_t m_distanceAbove = kDefaultDistance;
    int32_t m_distanceBelow = kDefaultDistance;
    int32_t m_lineSpacing = kDefaultLineSpacing;
    int32_t m_checkSpacing = kDefaultLineSpacing;
    int32_t m_lowerLevel = kDefaultLowerLevel;
    int32_t m_lineCount = kDefaultLineCount;
    int32_t m_lineBase = kDefaultLineBase;
    uint32_t m_hiddenLineMask = 0;
    bool m_visible = true;
    bool m_staffShown = true;
    bool m_repeatLast = false;
    bool m_measureSelected = false;
    bool m_measureHighlight = false;
    std::vector<std::unique_ptr<CMeasureChunk>> m_chunks;
    int32_t m_lineX = 0;
    int32_t m_filledDuration = 0;
    bool m_durationError = false;
    tagRecogRect m_recogRect;
    bool m_pitchContextStale = true;
    bool m_pitchPassRunning = false;
};
