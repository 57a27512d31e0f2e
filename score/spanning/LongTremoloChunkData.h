#pragma once

#include <cstdint>
#include <memory>

#include "score/spanning/LongChunkData.h"

class CMidiNote;
class CStemChunk;

// A two-chord tremolo (tag 'tre-'): two chords played in rapid alternation, joined by one to four strokes. A
// spanning symbol without markers, anchored on its two chords, each of which links back to it; while a
// chord belongs to a tremolo it lasts half its written value. Its pieces (CLongTremoloChunk, 'tre~') run
// from the first chord's measure to the second chord's and draw the strokes.
//
// Record body: the common part of every spanning symbol (staff id, both marker ids 0, hidden), u32 first
// chord id, u32 second chord id, u8 strokes. 22 bytes. A tremolo that lacks a chord writes 0 for it.
//
// Pending references: row 0 the staff id, row 1 the two (empty) marker ids, row 2 the two chord ids.
class CLongTremoloChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("tre-");
    static constexpr uint32_t kPieceTag = MakeTag("tre~");
    static constexpr int kChordRow = kChunkRow;
    // The property index of the strokes.
    static constexpr int32_t kStrokesIndex = 2;
    static constexpr int32_t kMinStrokes = 1;
    static constexpr int32_t kMaxStrokes = 4;
    // With stems down the first stroke lies this far above the first height; the strokes lie this far apart.
    static constexpr int32_t kStemDownOffset = 187;
    static constexpr int32_t kStrokeSpacing = 375;
    // Undo labels of the editor's tremolo tools: "Insert tremolo" and "Delete tremolo".
    static constexpr uint32_t kLabelInsertTremolo = 44192;
    static constexpr uint32_t kLabelDeleteTremolo = 44193;

    explicit CLongTremoloChunkData(int32_t id);
    // Lets go of the second and then the first chord, then the pieces are deleted.
    ~CLongTremoloChunkData() override;

    // ---- Chords
    CStemChunk* GetFirstChord() const { return m_first; }
    CStemChunk* GetSecondChord() const { return m_second; }
    // The associate step: the chord fills the first slot when it is empty, else the second, and links back
    // to the tremolo; the MIDI note of its top head joins the playback group. False for a chord already in
    // another tremolo, one already held, or with both slots taken.
    bool AddChord(CStemChunk* chord);
    // The deassociate step (also when the chord dies): the slot holding the chord is cleared and so is the
    // chord's link; the MIDI notes of its heads leave the playback group.
    void RemoveChord(CStemChunk* chord);
    // The group's members become the MIDI notes of the two chords' top heads (none without both chords).
    void UpdatePlayback() override;
    // The other chord of the pair: the second for the first, else the first.
    CStemChunk* GetPartner(const CStemChunk* chord) const;
    // The stem direction of the first chord, else of the second; false without chords.
    bool IsStemDown() const;

    // ---- Values
    int32_t GetStrokes() const { return m_strokes; }
    // Index 2 is the strokes (kept within 1..4; the playback group queues its measures and the staff's MIDI
    // track applies its changes); the others as for every spanning symbol.
    int32_t GetProperty(int32_t index) const override;
    void SetProperty(int32_t index, int32_t value) override;
    // The first chord's voice, else the second's, else -1.
    int32_t GetVoice() const override;
    // Hidden when a chord is missing or either chord is hidden; the tremolo's own flag is not consulted.
    bool IsHidden() const override;
    // In the selection when both chords are.
    bool IsInSelection() const override;
    bool IsComplete() const override { return m_first && m_second; }
    // Packed vertical positions at the two chords' stem ends, and the sum of the pieces' lengths (at least
    // 1); set by UpdatePieceExtents.
    int32_t GetFirstHeight() const { return m_firstHeight; }
    int32_t GetSecondHeight() const { return m_secondHeight; }
    int32_t GetTotalLength() const { return m_totalLength; }

    // ---- Pieces
    // One piece per measure from the first chord's measure to the second's; without both chords in
    // measures every piece goes. Then the extents.
    void RebuildPieces() override;
    // Every piece over its measure's width, the first from the first chord's x and the last to the second
    // chord's x, the running lengths and the total length; the heights at the stem ends.
    void UpdatePieceExtents() override;

    // ---- Editing
    void AttachEnd(CLongChunkEnd* /*marker*/) override {}
    void DetachEnd(CLongChunkEnd* /*marker*/) override {}
    // Inside the caller's group: the strokes are set to 1 with undo (so that undo gives them back; its own
    // hidden flag likewise is cleared first), the
    // second and then the first chord are let go, and the tremolo is deleted.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // A tremolo that lacks a chord after a load leaves its staff and is destroyed (no undo); true then.
    bool RemoveIfEmpty(COperationTransaction* transaction) override;
    // Nothing without both chords. In different staves the tremolo deletes itself; in one staff other than
    // its own it moves there (COpLongChunkChangeStaff).
    void MoveToEndsStaff(COperationTransaction* transaction) override;
    // A new tremolo in the target staff with the source's strokes; the copies of the first and then the
    // second chord, where the paste map holds them, are associated in that order.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;

    // ---- Record
    int32_t GetPendingChordId(bool first) const;
    // Takes the chord into the slot its id names when the chord's record names this tremolo too and the
    // slot is free. Called by both sides as each resolves the other.
    void ResolveChord(CStemChunk* chord);
    void PrepareReferences() override;
    void Read(CZudReader& reader) override;
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    // Sets the chord's link and recomputes its measure's event times (its duration changed).
    static void LinkChord(CStemChunk* chord, CLongTremoloChunkData* tremolo);
    // The MIDI note of the chord's highest head, or null.
    static CMidiNote* TopMidiNote(const CStemChunk* chord);

    CStemChunk* m_first = nullptr;
    CStemChunk* m_second = nullptr;
    int32_t m_strokes = kMinStrokes;
    int32_t m_totalLength = 1;
    int32_t m_firstHeight = 0;
    int32_t m_secondHeight = 0;
};

// Creates a tremolo of the two chords in the first chord's staff and associates the first and then the
// second chord. With a history the creation and the associations are recorded (the caller opens the group,
// the editor's "Insert tremolo"); without one everything is made at once, the id from the transaction or,
// without a transaction, from the staff's counter. The new tremolo, or null when a chord is missing, has no
// staff, or already belongs to a tremolo.
CLongTremoloChunkData* CreateTremolo(COperationTransaction* transaction, CStemChunk* first,
                                     CStemChunk* second);
