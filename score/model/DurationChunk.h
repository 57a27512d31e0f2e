#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/MeasureChunk.h"
#include "score/model/RecogRect.h"

class CBeamChunk;
class CBeamChunkData;
class CChunkHitRectPool;
class CMeasure;
class CMidiArticulationGroup;
class CMidiNoteGroup;
class CNoteBaseChunk;
class CStemArticulations;
class COperationTransaction;
class CTupletChunkData;
class CVerticalEventChunk;

// Base of every symbol with a note value that stands in a voice slot of a vertical event: chords ('stem'),
// rests ('rest') and tablature chords ('tstm'). It owns the note value and its arithmetic, the dots, the
// voice bookkeeping, the fermata, the parameters by index with their undoable twins, the recognition
// rectangle and the common part of the record body.
//
// Durations are in units of 1/43008 of a quarter note: a whole note is 172032. A chunk belongs to the
// vertical event whose slot holds it (its owner); the event owns it. Detached chunks (no owner, voice -1)
// belong to whoever holds them.
//
// Common record body, after the record header: u32 owner event id, i8 voice, i8 permanent voice, u16
// note-value code, u8 dots, u8 layout voice, i8 fermata, u8 fermata percentage, u8 hidden, then the
// recognition rectangle (i16 page; unless it is -1, left, right, top, bottom). 15 bytes without a rectangle,
// 31 with one. The classes append their own fields.
class CDurationChunk : public CChunk {
public:
    // Note-value codes: 1 breve, 2 whole, 3 half, 4 quarter, 5 eighth ... 9 hundred-twenty-eighth.
    static constexpr int kBreve = 1;
    static constexpr int kWhole = 2;
    static constexpr int kHalf = 3;
    static constexpr int kQuarter = 4;
    static constexpr int kEighth = 5;
    static constexpr int kMinNoteValue = 1;
    static constexpr int kMaxNoteValue = 9;
    static constexpr int kMaxDots = 6;
    // Duration of a breve; code c lasts kBreveDuration >> (c - 1) before dots and tuplets.
    static constexpr int32_t kBreveDuration = 0x54000;
    static constexpr int32_t kQuarterDuration = 43008;
    // Fermata percentage of a new chunk (the registered default of the program's fermata setting).
    static constexpr int32_t kDefaultFermataPercentage = 50;
    // Program setting: note velocities also sent as modulation-wheel messages (off by default).
    static constexpr int32_t kSettingVelocityAsModulation = 1825;
    // Undo labels of the twins that open their own group.
    static constexpr uint32_t kLabelChangeDots = 44085;
    static constexpr uint32_t kLabelChangeVisibility = 44115;

    CDurationChunk* AsDuration() override { return this; }

    // Parameters by index (GetParam, SetParam). Chords add their own from 5 on.
    enum Param {
        ParamDots = 0,
        ParamLayoutVoice = 1,
        ParamNoteValue = 2,
        ParamFermata = 3,          // -1 above, 0 none, 1 below
        ParamFermataPercentage = 4 // tempo percentage of the fermata's playback
    };

    // Duration arithmetic. Stored codes and dot counts stay as read; for arithmetic and table lookups the
    // code is clamped to 1..9 and the dots to 0..6.
    static int ClampNoteValue(int code);
    static int ClampDots(int dots);
    // The duration of a code with dots: every dot adds half of what the previous one added, exactly for all
    // codes and up to six dots (a dotted value lasts base × (2 − 2^−dots)).
    static int32_t GetNominalDuration(int code, int dots);
    // A duration scaled by a tuplet of `actual` notes in the time of `normal`: × normal / actual, truncated.
    // A count of 0 or below means no scaling. Computed in 64 bits and clamped to 32.
    static int32_t ApplyTupletRatio(int32_t duration, int32_t actual, int32_t normal);

    CDurationChunk(uint32_t tag, int32_t id, int noteValue, int dots);
    ~CDurationChunk() override;

    // The owner: the vertical event whose voice slot holds the chunk; null while detached.
    CVerticalEventChunk* GetVerticalEvent() const { return m_owner; }
    // The owner's measure, null without owner.
    CMeasure* GetMeasure() const;
    // The owner's position fraction in its measure; 0 without owner.
    int32_t GetPosition() const;
    // The owner's onset in its measure, and that onset less the time the grace events before it take; 0
    // without owner.
    int32_t GetOnset() const;
    int32_t GetLeadInOnset() const;

    // Has the event take the chunk into the slot of its voice index (the first free slot when the index is
    // -1). True at once when the event already is the owner. On success the event owns the chunk; on refusal
    // (slot taken, no slot free) the chunk stays detached with its holder. A chunk held by another event is
    // refused: it must leave that event first, so no two events ever hold it.
    bool AttachToVerticalEvent(CVerticalEventChunk* event);
    // Takes the chunk out of its owner's slot: owner null, voice -1. The caller receives the ownership;
    // dropping the result destroys the chunk. Null when the chunk had no owner.
    std::unique_ptr<CDurationChunk> DetachFromVerticalEvent();
    // Moves the chunk, with undo, into the first free voice slot of another event. False (nothing recorded)
    // when the target has no free slot or the move did not happen.
    bool MoveToVerticalEventWithUndo(COperationTransaction* transaction, CVerticalEventChunk* target);

    // Voices. The voice index is the slot 0..3 that holds the chunk (-1 while detached); the permanent voice
    // is the voice the user pinned it to (-1 none); the layout voice colours and lays it out (0 = not set
    // yet).
    int32_t GetVoice() const override { return m_voiceIndex; }
    // Stores the index; a layout voice still 0 becomes index + 1.
    virtual void SetVoiceIndex(int32_t voice);
    virtual int32_t GetPermanentVoice() const { return m_permanentVoice; }
    virtual void SetPermanentVoice(int32_t voice) { m_permanentVoice = voice; }
    // Records the new permanent voice (directly without a history); nothing when it is the current one.
    // True when it changed.
    virtual bool SetPermanentVoiceWithUndo(COperationTransaction* transaction, int32_t voice);
    // Clears the permanent voice with undo; returns the voice it had, -1 (recording nothing) when none.
    virtual int32_t ClearPermanentVoiceWithUndo(COperationTransaction* transaction);
    // Moves the chunk to another voice slot of its event (exchanging with the chunk there), pins it to that
    // voice and clears the pins of the event's other chunks that no longer match their slots.
    void SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) override;
    uint8_t GetLayoutVoice() const { return m_layoutVoice; }

    // Note value and dots as stored.
    int GetNoteValue() const { return m_noteValue; }
    int GetDots() const { return m_dots; }
    // Stores the dots and keeps a two-chord-tremolo partner in step.
    void SetDots(int dots);
    // Stores the code, then walks to the tremolo partner and on while the partner's code differs; returns the
    // last chunk reached (this one without partner).
    CDurationChunk* SetDurationValue(int code);

    // Fermata: 0 none, negative above, positive below. Removing the fermata (0) removes its playback group:
    // the group queues its measures once more and is deleted, and the MIDI measure applies its changes. A
    // fermata set on a chunk whose measure has a MIDI measure gets its group (RefreshFermataPartner).
    int GetFermata() const { return m_fermata; }
    void SetFermata(int value);
    int GetFermataPercentage() const { return m_fermataPercentage; }
    // Stores the percentage; a fermata group re-applies itself and the MIDI measure applies its changes.
    void SetFermataPercentage(int percentage);

    // ---- Playback partners
    // The performance groups of the fermata and of the velocity-as-modulation rendering; the chunk owns them.
    CMidiNoteGroup* GetFermataPartner() const { return m_fermataPartner.get(); }
    CMidiNoteGroup* GetVelocityPartner() const { return m_velocityPartner.get(); }
    // Take the group (nothing when it is the current one); a former group is deleted. A fermata group joins
    // the chunk.
    void SetFermataPartner(std::unique_ptr<CMidiNoteGroup> partner);
    void SetVelocityPartner(std::unique_ptr<CMidiNoteGroup> partner);
    // An existing velocity group queues its measures once more and is deleted.
    void RemoveVelocityPartner();
    // Only for chunks that hold notes: while program setting 1825 (velocity as modulation) is off the
    // velocity group is removed; while it is on the group is created when missing and re-applies itself.
    void RefreshVelocityPartner();
    // Keeps the fermata group in step with the chunk: none without a fermata; with one, a group is created
    // once the owner's measure has a MIDI measure, and an existing group re-applies itself (its notes, its
    // measures and its tempo events follow the chunk's place and times).
    void RefreshFermataPartner();
    // Queues the MIDI measure of the owner's measure for re-derivation; nothing without one.
    void MarkPlaybackMeasureChanged();
    // The chord's articulation groups (accents, staccato, tenuto, ornaments of its articulation record),
    // owned by the chunk in the order added. Adding makes the group take the chunk (CMidiArticulationGroup::
    // SetChunk); taking hands it back to the caller without touching it.
    int GetArticulationGroupCount() const { return int(m_articulationGroups.size()); }
    CMidiArticulationGroup* GetArticulationGroup(int i) const;
    CMidiArticulationGroup* AddArticulationGroup(std::unique_ptr<CMidiArticulationGroup> group);
    std::unique_ptr<CMidiArticulationGroup> TakeArticulationGroup(CMidiArticulationGroup* group);
    // Deletes every articulation group, each queueing its measures first.
    void ClearArticulationGroups();
    // Recreates the articulation groups from a chord's articulation record and applies the chunk's MIDI
    // measure (chords call it whenever their record changes).
    void RecreateArticulationGroups(const CStemArticulations& record);

    // The sounding duration: nominal value with dots, tuplets and the two-chord-tremolo halving; a grace
    // chunk lasts a third of that. Unless raw, the owner's grace lead-in and the chunk's time deduction are
    // subtracted (never from a grace chunk). Without owner no lead-in is subtracted.
    int32_t GetDuration(bool raw) const;
    // The same value in another unit per quarter (no grace or deduction step).
    int32_t GetDurationScaled(int32_t unitPerQuarter) const;
    // The number of equal parts per quarter that the duration needs to be written exactly.
    int32_t GetSubdivision() const;
    // The time modification of a chunk in tuplets or a two-chord tremolo: actual and normal counts, kind 2.
    // False, leaving the outputs alone, for a chunk in neither.
    bool GetTupletRatio(int32_t& actual, int32_t& normal, int32_t& kind) const;

    // Tuplets that contain the chunk, in the order they took it (innermost first as the walk adds them). Both
    // sides always agree: AddTuplet also lists the chunk in the tuplet, RemoveTuplet takes it out there.
    // AddTuplet is false for a null tuplet or one already listed; RemoveTuplet false for one not listed.
    bool AddTuplet(CTupletChunkData* tuplet);
    bool RemoveTuplet(CTupletChunkData* tuplet);
    // The i-th tuplet of the list, null past the end.
    CTupletChunkData* GetTupletAt(int i) const;
    int GetTupletCount() const { return int(m_tuplets.size()); }
    // After the owner event moved: the end (start) markers of the tuplets whose last (first) chunk belongs to
    // the owner go with undo to the owner's measure at the position. Without force a marker in another
    // measure stays; otherwise it moves when it lies in another measure, before the position (ends) or after
    // it (starts), or when the keep rule fails: keep for ends; for starts keep, or a tuplet of at most one
    // chunk. Ends thus only move later and starts only earlier while the rule holds. Chords add the symbols
    // attached to them.
    virtual void AdjustTupletEnds(COperationTransaction* transaction, int32_t position, bool force,
                                  bool keep);
    virtual void AdjustTupletStarts(COperationTransaction* transaction, int32_t position, bool force,
                                    bool keep);

    // The beam the chunk belongs to. Both sides always agree: the beam lists the chunk exactly when the
    // chunk's link names the beam. SetBeam stores the link and lets the beam list the chunk (a beam given up
    // forgets the chunk first); false when the link is unchanged. Rests are never beamed.
    virtual bool SetBeam(CBeamChunkData* beam);
    bool IsBeamed() const { return m_beam != nullptr; }
    CBeamChunkData* GetBeam() const { return m_beam; }
    // The chunk is its beam's first chord.
    bool IsBeamStart() const;
    // The beam piece that holds the chunk in its measure; set and cleared only by the piece.
    CBeamChunk* GetBeamPiece() const { return m_beamPiece; }
    void SetBeamPiece(CBeamChunk* piece) { m_beamPiece = piece; }
    // The number of beam lines that leave the chunk toward the previous (left) and the next (right) chord of
    // its beam. Each neighbour shares min(own, its own) lines, where a count is note-value code - 4; a chunk
    // with more lines than both neighbours sends its extra lines to its half-beam side unless noPartial is
    // set. A side without neighbour gets 0; an unbeamed chunk 0 and 0.
    void GetPartialBeamCounts(int32_t& left, int32_t& right, bool noPartial) const;

    // Vertical extent in 1/256 staff step (packed positions): the highest and lowest point of the symbol.
    // The kinds that have an extent answer it; here 0 and 0x7fffffff, which name no extent.
    virtual int32_t GetUpperBound() const { return 0; }
    virtual int32_t GetLowerBound() const { return 0x7fffffff; }

    // Time that grace notes after the chunk take from its end (set by the measure's grace timing).
    int32_t GetTimeDeduction() const { return m_timeDeduction; }
    void SetTimeDeduction(int32_t deduction) { m_timeDeduction = deduction; }
    // Side that receives a beamed chord's partial beams: 1 toward the next chord, 0 toward the previous one.
    int32_t GetHalfBeamSide() const { return m_halfBeamSide; }
    void SetHalfBeamSide(int32_t side) { m_halfBeamSide = side; }
    // Horizontal displacement within the event in quarters of the displaced-head width; set by the layout.
    int32_t GetColumnShift() const { return m_columnShift; }
    void SetColumnShift(int32_t shift) { m_columnShift = shift; }

    const tagRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect = rect; }
    // The recognition rectangle's edges (chords answer from their note heads).
    virtual int32_t GetLeft() const { return m_recogRect.left; }
    virtual int32_t GetRight() const { return m_recogRect.right; }
    virtual int32_t GetTop() const { return m_recogRect.top; }
    virtual int32_t GetBottom() const { return m_recogRect.bottom; }

    // Parameters by index (see Param); GetParam answers 0 for other indices and SetParam ignores them.
    virtual int32_t GetParam(int32_t index) const;
    virtual void SetParam(int32_t index, int32_t value);
    // Records a parameter change (directly without a history).
    void SetParamWithUndo(COperationTransaction* transaction, int32_t index, int32_t value);
    void SetFermataWithUndo(COperationTransaction* transaction, int32_t value);
    void SetDurationValueWithUndo(COperationTransaction* transaction, int32_t code);
    // Sets the dots (added to the current count when relative), kept within 0..6; with a history inside the
    // undo group "Change number of dots".
    void SetDotsWithUndo(COperationTransaction* transaction, int32_t dots, bool relative);
    void SetLayoutVoiceWithUndo(COperationTransaction* transaction, int32_t voice);
    // Inside the undo group "Change chunk visibility" (directly without a history).
    virtual void SetHiddenWithUndo(COperationTransaction* transaction, bool hidden);

    // True for the kinds that hold note heads (chords), false for rests.
    virtual bool CanHoldNotes() const = 0;
    // Chords answer their event's grace flag; the others are never grace notes.
    virtual bool IsGrace() const { return false; }
    // The chunk is one of the two chords of a two-chord tremolo, and its partner there; none here.
    virtual bool IsInTremolo() const { return false; }
    virtual CDurationChunk* GetTremoloPartner() const { return nullptr; }
    // Clears the highlight of the chunk and of its note heads.
    virtual void ClearHighlightDeep() { ClearHighlight(); }
    // Whether the chunk's stem points down; chords answer from their stem, everything else is "up".
    virtual bool IsStemDown() const { return false; }
    // Pastes a copy of the chunk into the voice slot of the target event, with undo, and enters the copy
    // under the own id in the paste map. Nothing here: the kinds that can be pasted create their copies.
    virtual void PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                           PasteMap& pasteMap, int32_t flags);
    // Creates the chunk's hit areas on a staff line (head width, and the x offset of the measure on the line)
    // and appends their indices to the list; the chunk's main area grows the parent area (the vertical
    // event's, named by its index in the pool). Nothing here: chords, tablature chords and rests lay
    // themselves out.
    virtual void LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth,
                                    int32_t xOffset, std::vector<int32_t>& hitRects);
    // Draws the parts of the chunk that belong to one staff of the painter's current staff line (-1 the staff
    // above, 0 the own staff, +1 the staff below), drawn with the staff lines: nothing here, chords draw
    // their ledger lines.
    virtual void DrawAttachments(CScorePainter& painter, int32_t staff);
    // Re-lays out after the owner moved; refreshes the note heads after loading; refreshes their pitches.
    // Nothing here.
    virtual void UpdateBeamAndLayout() {}
    virtual void UpdateNotes() {}
    virtual void RefreshNotePitches() {}
    // Hands every note head to the collector, lowest first: chords their heads, tablature chords their fret
    // numbers, rests nothing.
    void AddNotesTo(std::vector<CNoteBaseChunk*>& notes) const;

    // Highlighted when its own flag is set or its owner is highlighted.
    bool IsHighlighted() const override;

    // A chunk re-created from a clipboard stream names its owner like a loaded one: the pending rows are
    // prepared when missing and the owner's id goes into row 0.
    void SetPendingOwnerId(int32_t id);
    // The owner id named by the record (row 0), 0 when none.
    int32_t GetPendingOwnerId() const;

    // Reads the common body; the owner id waits in row 0 of the pending references. A voice byte outside
    // -1..3 reads as -1 (the event then gives the chunk its first free slot), a permanent voice outside
    // -1..3 as none.
    void Read(CZudReader& reader) override;
    // Accepts the vertical event the record names, when that event holds the chunk in a slot (the event's
    // own resolution places its chunks).
    void ResolveReference(CScoreObject* object) override;
    // Writes the common body; the owner id is 0 without owner.
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

protected:
    // The first part of a deletion with undo, shared by chords and rests: the common properties go back to
    // their defaults with undo (dots, layout voice, fermata, fermata percentage, hidden, permanent voice), so
    // that undoing the deletion, which re-creates a bare chunk, restores them.
    void RecordDefaultPropertiesWithUndo(COperationTransaction* transaction);

private:
    friend class CVerticalEventChunk;
    // A loading beam sets the link of a chord that named it without rebuilding its pieces.
    friend class CBeamChunkData;

    CVerticalEventChunk* m_owner = nullptr;
    int m_noteValue;
    int32_t m_halfBeamSide = 1;
    int32_t m_voiceIndex = -1;
    int32_t m_permanentVoice = -1;
    int32_t m_timeDeduction = 0;
    int m_dots;
    int32_t m_columnShift = 0;
    uint8_t m_layoutVoice = 0;
    int8_t m_fermata = 0;
    uint8_t m_fermataPercentage = kDefaultFermataPercentage;
    tagRecogRect m_recogRect;
    std::unique_ptr<CMidiNoteGroup> m_fermataPartner;
    std::unique_ptr<CMidiNoteGroup> m_velocityPartner;
    std::vector<std::unique_ptr<CMidiArticulationGroup>> m_articulationGroups;
    std::vector<CTupletChunkData*> m_tuplets;
    CBeamChunkData* m_beam = nullptr;
    CBeamChunk* m_beamPiece = nullptr;
};
