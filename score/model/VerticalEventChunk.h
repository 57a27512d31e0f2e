#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/VeBaseChunk.h"
#include "score/model/VeLyric.h"

class CArpeggioChunk;
class CDurationChunk;
class CNoteBaseChunk;
class CNoteChunk;
class CETextStyleMgr;
class ITextMeasurer;
class CDynaSymbolChunk;
class CTabulatureNoteChunk;
class CTempoChunkData;
class COperationTransaction;

// One time slice of a measure on one staff (tag 'vert'): the column in which the chords, rests and tablature
// chords that start together stand. It is a measure chunk at a position fraction of its measure and owns up
// to four voice chunks, one per voice slot 0..3; the slot index is the chunk's voice. It carries the column's
// onset in the measure and the lead-in taken by grace events before it (both written by the measure's timing
// pass), its grace flag and its lyric lines.
//
// Voice slots: a slot holds at most one duration chunk and a chunk stands in at most one slot. An event takes
// a chunk only into an empty slot (a chunk without voice into the first empty one) and refuses when none is
// left; exchanging two voices goes through PlaceVoiceChunk, renumbering all four through ReorderVoices.
//
// Record body, after the record header: the measure-chunk body (u32 measure id, i32 position), u8 grace, four
// u32 ids of the chunks in slots 0..3 (0 for an empty slot), u32 arpeggio id (0 for none), u8 lyric count and
// the lyric entries in line order. The voice chunks follow as records of their own.
class CVerticalEventChunk : public CVeBaseChunk {
public:
    static constexpr uint32_t kTag = MakeTag("vert");
    // The chunk as a vertical event, or null. Found by the tag, which only this class answers: the MIDI
    // model walks every chunk of every measure it builds.
    static CVerticalEventChunk* Cast(CChunk* chunk) {
        return chunk && chunk->GetTag() == kTag ? static_cast<CVerticalEventChunk*>(chunk) : nullptr;
    }
    static constexpr int kVoiceCount = 4;
    // The record stores the number of lyric lines in one byte.
    static constexpr int kMaxLyricLines = 255;
    // Row of the pending-reference table that holds the four voice ids and the arpeggio id.
    static constexpr int kVoiceIdRow = 2;
    static constexpr int kArpeggioSlot = 4;
    // Undo labels.
    static constexpr uint32_t kLabelDeleteVerticalEvent = 44044;
    static constexpr uint32_t kLabelSetLyric = 44129;

    explicit CVerticalEventChunk(int32_t id);
    // Destroys the voice chunks and the arpeggio.
    ~CVerticalEventChunk() override;

    // Inserts a new empty event into the measure at the position, with a new id from the transaction
    // (recorded when the transaction keeps a history). The event, or null when nothing was inserted.
    static CVerticalEventChunk* InsertVerticalEvent(COperationTransaction* transaction, CMeasure* measure,
                                                    int32_t position);

    // Voice slots.
    CDurationChunk* GetVoiceChunk(int32_t slot) const;
    // The slot that holds the chunk, or -1.
    int32_t IndexOfVoiceChunk(const CDurationChunk* chunk) const;
    // Takes the chunk into the slot named by voice: 0..3 that slot, anything else the first empty slot, whose
    // index is then written back into voice. A chunk whose owner is not this event is handed to its
    // AttachToVerticalEvent, which calls back. False, and nothing changes, when the slot is taken or no slot
    // is free. On success the event owns the chunk.
    bool TakeVoiceChunk(CDurationChunk* chunk, int32_t& voice);
    // Empties the slot that holds the chunk and hands the chunk to the caller; null when no slot holds it.
    std::unique_ptr<CDurationChunk> RemoveVoiceChunk(const CDurationChunk* chunk);
    // Puts the chunk, now in slot w, into slot v; the chunk that occupied slot v (if any) goes to slot w.
    // Both get their new voice index. False when v or w is not a slot or slot w does not hold the chunk.
    bool PlaceVoiceChunk(CDurationChunk* chunk, int32_t v, int32_t w);
    // New slot i receives the chunk of old slot order[i]; every chunk gets its new voice index. False, and
    // nothing changes, when order is not a permutation of 0..3.
    bool ReorderVoices(const std::array<int32_t, kVoiceCount>& order);
    // Renumbers the voices so that each continues the voice of the same number before it (the order the
    // voice analysis proposes). A change is recorded into the open group of a transaction with a history,
    // and applied at once otherwise. After a change, with fixSymbols, a tuplet of one voice that starts at a
    // chunk takes the chunk's new voice; in every case the chords of a beam take the voice of a chord whose
    // voice the beam does not have. True when the voices changed.
    bool ReorderVoicesWithUndo(COperationTransaction* transaction, bool fixSymbols);
    // The first empty slot, -1 when all four are used.
    int32_t FindFreeVoice() const;
    // False for a slot outside 0..3, else whether it is empty.
    bool IsVoiceFree(int32_t voice) const;
    bool HasVoices() const;
    // Lays out the chords and rests of the voices against each other: their column shifts and the
    // accidental columns of their heads. Runs whenever the voices or their heads change.
    void ArrangeVoices();
    // Occupied slots; with chordsOnly only those holding chords ('stem').
    int CountVoices(bool chordsOnly) const;
    // The chunk of the first occupied slot after the slot of the given chunk (from the start for null).
    CDurationChunk* GetNextVoiceChunk(const CDurationChunk* chunk) const;
    // For readers of older files: names the chunk (slots 0..3) or the arpeggio (slot 4) by id, to be resolved
    // like the ids of a read record.
    void SetPendingVoiceId(int32_t id, int32_t slot);
    // The duration of the chunk in the slot (0 for an empty slot or a slot outside 0..3), and the longest.
    int32_t GetVoiceDuration(int32_t voice, bool raw) const;
    int32_t GetLongestDuration(bool raw) const;
    // The recognition rectangle of the column over its voices (empty slots skipped): the smallest left and
    // top and the largest right and bottom of the voice chunks; 0x7fffffff (left, top) and 0 (right, bottom)
    // for an event without voices.
    int32_t GetLeft() const;
    int32_t GetTop() const;
    int32_t GetRight() const;
    int32_t GetBottom() const;
    // Moves the voice chunks into the target event with undo, slot by slot, while the target has a free slot.
    // A chunk whose layout voice equals that of a target chunk first takes that layout voice + 4 (the target
    // chunk takes it instead when its stem is up and the moving chunk's is down). A tablature chord meeting a
    // tablature chord in the same slot of the target hands it its fret numbers instead (MergeChordInto).
    void MergeVoicesIntoWithUndo(COperationTransaction* transaction, CVerticalEventChunk* target);
    // Joining selected events: each selected voice chunk, slot by slot while the target has a free slot, is
    // deselected, takes its layout voice + 4 and moves into the target with undo; a chunk whose beam joins a
    // chord of the target keeps its place.
    void MoveSelectedVoicesToWithUndo(COperationTransaction* transaction, CVerticalEventChunk* target);
    // Spreads the selected voice chunks over new events between this event and its neighbours in the
    // measure, a third of the way towards each, in layout-voice order; the unselected ones stay. With undo.
    void SplitSelectedVoicesWithUndo(COperationTransaction* transaction);
    // The occupied slots in ascending order of their chunks' layout voices (slot order on equal ones); the
    // number of occupied slots.
    int SortVoicesByLayoutVoice(int32_t (&order)[kVoiceCount]) const;
    // After events were joined: the chunks get layout voices 10 to 13 by the left edge of their recognition
    // rectangles (the leftmost first; the lower slot first on equal edges), stored directly.
    void AssignLayoutVoicesByX();
    // The first two selected voice chunks exchange their layout voices with undo; with equal ones, the first
    // takes layout voice + 4 when the second's column shift is at least its own, else the second does. Then
    // the voices are arranged again. Nothing with fewer than two selected.
    void SwapSelectedLayoutVoicesWithUndo(COperationTransaction* transaction);
    // The measure recomputes its pitch context, then the measures of the visiting events above and below.
    void RefreshPitches();
    // The tablature fingering places the event's fret numbers on strings again (with undo), then
    // RefreshPitches.
    void ReassignTablatureWithUndo(COperationTransaction* transaction);
    // After a voice change: the chunk in slot voice is pinned to it with undo, and every other chunk pinned
    // to a voice other than its slot loses its pin with undo.
    void SyncPermanentVoicesWithUndo(COperationTransaction* transaction, int32_t voice);

    // ---- Arpeggio
    // The arpeggio drawn in front of the column, owned by the event; null when none.
    CArpeggioChunk* GetArpeggio() const { return m_arpeggio.get(); }
    // Takes ownership of the arpeggio (CArpeggioChunk::AttachToVe calls it) and refreshes playback; null
    // gives the current one up without destroying it (CArpeggioChunk::DetachFromVe, which hands it on).
    void SetArpeggio(CArpeggioChunk* arpeggio);
    // Refreshes the playback arpeggio after the chords' notes changed; nothing without an arpeggio.
    void RefreshArpeggio();
    // The position check against the neighbouring events and clefs alone (CheckPosition without the
    // arpeggio chain), which the chain runs for each of its events.
    bool CheckOwnPosition(int32_t position, int32_t& adjusted) const;
    // Moves the event alone with undo (its visiting events follow), which the chain runs for each event.
    void MoveOwnPositionWithUndo(COperationTransaction* transaction, int32_t position);

    // The next (previous) vertical event: in the own measure only, or along the staff across measures; with
    // skipGrace grace events are passed over. Null when none or without measure.
    CVerticalEventChunk* GetNextVe(bool inMeasure, bool skipGrace) const;
    CVerticalEventChunk* GetPreviousVe(bool inMeasure, bool skipGrace) const;

    // The sounding velocities of the note heads of all voices, added up and divided by their number; 0
    // without heads. Fret numbers of tablature chords have no heads of their own yet and are not counted.
    int32_t GetAverageVelocity() const;
    // Every note head of every voice sounds at the velocity, with undo.
    void SetVelocityWithUndo(COperationTransaction* transaction, int32_t velocity);
    // The start (end) markers of the symbols that start (end) at the event, with undo: every voice chunk's
    // AdjustTupletStarts (Ends), then the tempo-change lines whose first (last) event this is, by the same
    // rule, their keep rule being keep or a line of fewer than two events.
    void MoveStartMarkersWithUndo(COperationTransaction* transaction, int32_t position, bool force,
                                  bool keep);
    void MoveEndMarkersWithUndo(COperationTransaction* transaction, int32_t position, bool force, bool keep);
    // Brings the spanning-symbol markers anchored at the event to its position: the start markers just
    // before it, the end markers just after it.
    void MoveMarkersToEventWithUndo(COperationTransaction* transaction);

    // Time of the event from the start of its measure (a grace event holds -1 until the timing pass places
    // it), and the time the grace events before it take from it.
    int32_t GetOnset() const { return m_onset; }
    void SetOnset(int32_t onset) { m_onset = onset; }
    // The time an insertion asked the event to start at (-1 for none). The measure's timing pass never starts
    // the event earlier, so a voice may leave a gap before it and later insertions at that time find it
    // again. It lives with the edit session only: the file keeps no onsets, and a loaded score is timed
    // afresh.
    int32_t GetAskedOnset() const { return m_askedOnset; }
    // Stores the asked time, starts the event there and retimes the measure from it (-1 forgets it).
    void SetAskedOnset(int32_t onset);
    // COpVeOnset with a transaction that keeps a history, else SetAskedOnset.
    void SetOnsetWithUndo(COperationTransaction* transaction, int32_t onset);
    int32_t GetGraceLeadIn() const { return m_graceLeadIn; }
    void SetGraceLeadIn(int32_t leadIn) { m_graceLeadIn = leadIn; }

    // Grace events hold grace notes.
    // The dynamics mark that governs the event (set by the measure's dynamics pass); null when none does.
    CDynaSymbolChunk* GetDynamics() const { return m_dynamics; }
    // Leaves the back list of the previous mark, stores the mark (null allowed) and enters its back list.
    void SetDynamics(CDynaSymbolChunk* mark);
    bool IsGrace() const { return m_grace != 0; }
    void SetGrace(bool grace) { m_grace = grace ? 1 : 0; }
    // Stores the flag as an edit does: a grace event takes no time of its own, so when the flag changes the
    // event times of the measure's column are computed again.
    void ChangeGrace(bool grace);
    // Records the grace flag (directly without a history); what the transaction answers.
    bool SetGraceWithUndo(COperationTransaction* transaction, bool grace);

    // Lyric lines, line 0 first.
    int GetLyricCount() const { return int(m_lyrics.size()); }
    // A copy of the entry of the line; an empty entry past the end.
    CVeLyric GetLyric(int line) const;
    int GetLyricWidth(int line) const;
    int CountNonEmptyLyrics() const;
    // Stores the entry on the line. An empty entry past the end changes nothing; otherwise the list grows to
    // the line with empty entries. Storing an empty entry drops the trailing empty lines. False for a line
    // outside 0..254 (the record cannot hold more lines).
    bool SetLyric(const CVeLyric& entry, int line);
    // Records storing the entry, inside the undo group "Set lyric" (directly without a history).
    bool SetLyricWithUndo(COperationTransaction* transaction, int line, const CVeLyric& entry);
    // Cuts the list after its last non-empty entry when it ends in an empty one.
    void CompactLyrics();
    // SetLyricWithUndo with the entry made of the text and the separator on the line.
    bool SetLyricTextWithUndo(COperationTransaction* transaction, int line, const std::string& text,
                              int separator);
    // With undo: the lines after the line move up by one (each entry renumbered) and the last one empties.
    // Nothing for a line at or past the end.
    void DeleteLyricLineWithUndo(COperationTransaction* transaction, int line);
    // With undo: the line and those after it move down by one (renumbered) and the line becomes empty.
    void InsertLyricLineWithUndo(COperationTransaction* transaction, int line);
    // When the event has a syllable, a lyric record (flag 0x10) at x for the staff line's lyric list.
    void AddLyricHitRect(CChunkHitRectPool& pool, int32_t x, std::vector<int32_t>& hitRects);
    // Every entry measures its width in the text styles, for layout.
    void MeasureLyricWidths(ITextMeasurer& measurer, const CETextStyleMgr* styles);
    // Draws the syllables of every lyric line but the edited one for the event's lyric record on the
    // painter's current staff line: each centred on the event, hyphens halfway to the next syllable, and
    // extenders from the previous syllable for "_" and to the next one (or towards the line's end) after a
    // '_' separator. previous and next are the neighbouring lyric records of the staff line.
    void DrawLyric(CScorePainter& painter, const CChunkHitRect* item, const CChunkHitRect* previous,
                   const CChunkHitRect* next) override;
    // The lyric line the text editor has open on the event (not drawn while edited), -1 when none.
    int32_t GetEditedLyricLine() const { return m_editedLyricLine; }
    void SetEditedLyricLine(int32_t line) { m_editedLyricLine = line; }

    // Selection: the event is in the selection when one of its voice chunks is.
    void Deselect() override;
    void SetInSelection(bool inSelection) override;
    bool UpdateInSelection() override;
    bool HasSelection(uint32_t tag) const override;
    bool IsSelectedForEdit() const override { return HasSelection(0); }
    void ClearHighlightDeep() override;

    // Overrides of the chunk bases.
    bool HasContent() const override { return HasVoices(); }
    CChunk* FindChildById(int32_t id) override;
    // Detaches and destroys an event without voices; false when a slot is occupied.
    bool RemoveIfEmpty(COperationTransaction* transaction) override;
    // The voice chunks, then the event.
    void CollectObjects(std::vector<CScoreObject*>& list) override;
    // Deletes the voices, then the event, in the undo group "Delete vertical event". With a history the grace
    // flag and the lyric lines are recorded first, so undoing the deletion gives the re-created event both
    // back. Always true; the event is gone afterwards when it had a measure.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // A vertical event keeps a gap of 5/4 of the measure's head span from the neighbouring events and clefs
    // of its measure, and never stands at 0: false with the nearest acceptable position otherwise. With an
    // arpeggio every event of its chain must accept the position too, else the event stays.
    bool CheckPosition(int32_t position, int32_t& adjusted) const override;
    // Stores the position, then lets every voice chunk and the visitors on the neighbouring staves follow.
    void SetMeasurePosition(int32_t position) override;
    // Moves the event with undo: the markers of the symbols that start and end at it go just before and
    // after the new position; its visiting events on the neighbouring staves follow, and with an arpeggio
    // the events of the whole arpeggio chain.
    void SetPositionWithUndo(COperationTransaction* transaction, int32_t position) override;
    // Attaches as a measure chunk, then the measure recomputes its pitch context.
    bool AttachToMeasure(CMeasure* measure) override;
    // The voice chunks go to the removed list with the event; the visiting events leave their measures.
    bool DetachFromMeasure(CMeasure* measure, bool destroy, RemovedObjectList* removedList) override;
    void UpdateChildren() override;
    // The pitch-context pass over the event's chords, for the heads on the staff the selector names: their
    // written accidentals enter the state, then they refresh their pitches (the own staff's pass also
    // refreshes the heads that name a neighbouring staff the measure does not have). CollectNotePitches gives
    // every chord's (head, MIDI pitch) pairs.
    void RecordWrittenAccidentals(AccidentalTable& state, int32_t selector) override;
    void RefreshNotePitchesOnStaff(int32_t selector) override;
    void CollectNotePitches(NotePitchList& list) override;
    // The event's onset.
    int32_t GetTimePosition() const override { return m_onset; }
    // Pastes a copy at the own position plus the offset (moving on to the following measures of the staff by
    // whole measures): the grace flag, the voices and the lyric lines with undo. A copy that lands within a
    // head span of an event of the same kind merges its voices into that event and goes again when it is
    // left empty; the paste map then has no entry for this event. Nothing is pasted between a tablature and
    // another staff, or past the staff's last measure.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    // The event's hit record on a staff line: from its x (the measure's x offset on the line plus the x of
    // its position) across the staff; then the voices that are not hidden lay out their own records, which
    // grow the event's; the event's is then widened by 1 on every side, made at least one column wide (9/8
    // of the head width, half that for a grace event) and appended after theirs.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t headWidth,
                       std::vector<int32_t>& hitRects) override;
    // Two linked drag handles at the hit record's x, above and below the staff, that move the event
    // horizontally.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Every voice chunk draws its parts of the staff (-1 above, 0 own, +1 below): the chords' ledger lines.
    void DrawVoiceParts(CScorePainter& painter, int32_t staff) override;
    // Palette filter: in the insert mode the tempo-line, lyric, note and rest tools where they fit.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

    // Record.
    void Read(CZudReader& reader) override;
    // A chord, rest or tablature chord goes into the first free slot whose stored id is its own, when its own
    // record names this event and no event holds it yet; every other object goes to the measure chunk.
    void ResolveReference(CScoreObject* object) override;
    // The measure chunk's rows, then five entries in row 2 (the four voices and the arpeggio).
    void PrepareReferences() override;
    // With selectionOnly a slot whose chunk is not in the selection is written as 0.
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    // The voice chunks' records, then the arpeggio's (with selectionOnly those in the selection).
    void SaveExtraRecords(CZudWriter& writer, bool selectionOnly) override;

    // ---- Gradual tempo changes
    // The tempo-change lines that act on the event. AddTempoChange lists the line and lets the line list the
    // event; RemoveTempoChange takes every occurrence out on both sides. A dying event leaves every line.
    void AddTempoChange(CTempoChunkData* data);
    void RemoveTempoChange(CTempoChunkData* data);
    const std::vector<CTempoChunkData*>& GetTempoChanges() const { return m_tempoChanges; }

    // ---- Voice operations
    // Whether the other event's voices can join this one's: together at most four voice chunks, and no
    // chunk of one shares a beam with a chunk of the other.
    bool CanMergeWith(const CVerticalEventChunk& other) const;
    // Every voice chunk deletes itself with undo.
    void DeleteAllVoicesWithUndo(COperationTransaction* transaction);
    // Every voice chunk without content (a chord without heads) deletes itself with undo.
    void DeleteEmptyChordsWithUndo(COperationTransaction* transaction);
    // Every selected voice chunk deletes itself with undo, then the arpeggio when it is selected. The first
    // slot still occupied afterwards; when none is, the event deletes itself with undo and the answer is -1.
    int32_t DeleteSelectedWithUndo(COperationTransaction* transaction);
    // The voice chunks of the first count slots named in voices go into the selection (the event with them);
    // with clearOthers the other voice chunks leave it. The event is in the selection only when one of the
    // named slots is occupied.
    void SelectVoices(const int32_t* voices, int count, bool clearOthers);
    // The fret numbers of every tablature chord of the event, appended slot by slot.
    void CollectTablatureNotes(std::vector<CTabulatureNoteChunk*>& list) const;

    // ---- Edits and queries over the (selected) voices, slot by slot (VerticalEventVoices.cpp)
    // The targets are gathered before the first edit, so that an edit that rearranges the voices does not
    // disturb the walk. "Chords" are the voice chunks tagged 'stem'.
    // Every selected voice chunk moves by steps staff steps with undo; chords also move their heads by staves
    // (positive: down the system), rests stay on their staff.
    void ShiftSelectedWithUndo(COperationTransaction* transaction, int32_t steps, int32_t staves);
    // Every selected chord turns the side its partial beams point to, with undo. A selected tablature chord,
    // which can be beamed too, turns it likewise.
    void ToggleHalfBeamSideOfSelectedWithUndo(COperationTransaction* transaction);
    // Every selected chord changes the articulation of the palette code, placed above or below, with undo.
    void ChangeArticulationOfSelectedWithUndo(COperationTransaction* transaction, int32_t code, bool above);
    // Every selected chord gets the default articulation record and loses its slurs, with undo.
    void ResetArticulationsOfSelectedWithUndo(COperationTransaction* transaction);
    // Every head of every selected chord takes the head shape, with undo.
    void SetHeadShapeOfSelectedWithUndo(COperationTransaction* transaction, int32_t shape);
    // The editor's selection is rebuilt from the score objects the model lists: every voice chunk, or every
    // selected one, is appended to that list.
    void AddVoicesToSelection(std::vector<CScoreObject*>& selection) const;
    void AddSelectedVoicesToSelection(std::vector<CScoreObject*>& selection) const;
    // The notes of one distinct MIDI pitch among the event's note heads.
    struct PitchGroup {
        int32_t pitch = 0;
        std::vector<CNoteBaseChunk*> notes;
    };
    // The note set of the event: every voice chunk hands its heads over (slot by slot, each chord lowest
    // first), then the heads are grouped by MIDI pitch, the groups lowest pitch first and the heads of one
    // group in the order they were handed over. Appended to set.
    void CollectNoteSet(std::vector<PitchGroup>& set) const;
    // The note heads of the chords of all voices (fret numbers of tablature chords are no heads, as for
    // GetAverageVelocity).
    int CountNotes() const;
    // Some voice chunk is a tablature chord.
    bool HasTablatureChord() const;

private:
    // Recomputes the event times of the measure's system (of the measure alone without a system).
    void RecomputeEventTimes();
    // The playback measure applies its queued changes (queued first with markChanged).
    void RefreshPlayback(bool markChanged);
    std::array<std::unique_ptr<CDurationChunk>, kVoiceCount> m_voices;
    std::unique_ptr<CArpeggioChunk> m_arpeggio;
    int32_t m_onset = 0;
    int32_t m_askedOnset = -1;
    int32_t m_graceLeadIn = 0;
    uint8_t m_grace = 0;
    int32_t m_editedLyricLine = -1;
    std::vector<CVeLyric> m_lyrics;
    CDynaSymbolChunk* m_dynamics = nullptr;
    std::vector<CTempoChunkData*> m_tempoChanges;
};
