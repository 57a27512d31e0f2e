#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CBeamChunk;
class CDurationChunk;
class CStemChunk;

// A beam (tag 'bea-'): joins the stems of two or more chords ('stem', or tablature chords 'tstm'). It has no
// markers: it is anchored on its chords, kept in its staff's list of spanning symbols, and drawn by one piece
// CBeamChunk ('bea~') per measure from the first chord's measure to the last chord's.
//
// The beam is a straight line from its begin height at the first chord to its end height at the last chord,
// and it imposes on every chord the stem end that reaches that line. Heights are packed vertical positions
// (staff position word shifted left by 8, 256 units a staff step); both always carry the same staff-selector
// bits (those under 0x2F000000).
//
// Each chord keeps the beam as its beam link and the piece of its measure as its beam-piece link. Both sides
// always agree: the chord list changes only through AddStem and RemoveStem, which set and clear the chord's
// link, and the chord's SetBeam calls them.
//
// Record body after the common 13 bytes (start and end marker ids 0): u16 chord count n, n × u32 chord ids in
// list order, i32 begin height, i32 end height. 23 + 4n bytes. The chord ids wait in the third pending row;
// the chords name the beam in their own records, and only a chord whose record names this beam joins it.
class CBeamChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("bea-");
    static constexpr uint32_t kPieceTag = MakeTag("bea~");
    // Both heights of a new beam: own staff, staff step 16.
    static constexpr int32_t kDefaultHeight = 0x08801000;
    // The staff-selector bits of a packed height, and the selectors of the staff above, own staff and the
    // staff below.
    static constexpr int32_t kSelectorMask = 0x2F000000;
    static constexpr int32_t kSelectorAbove = 0x20000000;
    static constexpr int32_t kSelectorOwn = 0x08000000;
    static constexpr int32_t kSelectorBelow = 0x01000000;
    // The beam stays at least five staff steps away from every note head it crosses.
    static constexpr int32_t kNoteClearance = 5;

    explicit CBeamChunkData(int32_t id);
    // Releases its chords (clearing their beam and beam-piece links) and deletes its pieces.
    ~CBeamChunkData() override;

    // ---- Chords
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    int GetStemCount() const { return int(m_stems.size()); }
    CDurationChunk* GetFirstStem() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CDurationChunk* GetLastStem() const { return m_stems.empty() ? nullptr : m_stems.back(); }
    // The chord after / before the given one; null at the ends and for a chord not in the beam.
    CDurationChunk* GetNextStem(const CDurationChunk* chord) const;
    CDurationChunk* GetPreviousStem(const CDurationChunk* chord) const;
    bool IsLastStem(const CDurationChunk* chord) const;
    int GetAssociatedCount() const override { return GetStemCount(); }
    bool IsFirstListed(const CDurationChunk* chord) const override {
        return chord && GetFirstStem() == chord;
    }
    bool IsLastListed(const CDurationChunk* chord) const override { return IsLastStem(chord); }
    // List-position tests that need at least two chords.
    bool IsSecondStem(const CDurationChunk* chord) const;
    bool IsPenultimateStem(const CDurationChunk* chord) const;
    // The associate step: the chord takes the beam link, is appended when it is not listed yet, and the
    // pieces are rebuilt. Only chords ('stem') and tablature chords ('tstm') are taken; false for anything
    // else.
    bool AddStem(CDurationChunk* chord);
    // The deassociate step: the chord's beam link is cleared, the chord leaves the list, the pieces are
    // rebuilt.
    void RemoveStem(CDurationChunk* chord);
    // Called by a dying chord: it leaves the list without a rebuild.
    void ForgetStem(const CDurationChunk* chord);
    // While a stream is resolved: takes a chord named in the third row whose own record names this beam (a
    // tablature chord cannot name it), when no beam has it yet, at its place in the stored order, without a
    // rebuild. True when the chord is this beam's afterwards.
    bool ClaimLoadedStem(CDurationChunk* chord);
    // The x of a chord's stem in its measure (the event's x for a tablature chord).
    static int32_t GetStemX(const CDurationChunk* chord);
    // Records COpLongChunkDeassociate with a transaction that keeps a history, else releases at once.
    void DeassociateWithUndo(COperationTransaction* transaction, CDurationChunk* chord);
    // Every chord moves to the voice (or is pinned to it) with undo.
    void SetStemsVoiceWithUndo(COperationTransaction* transaction, int32_t voice);
    void SetStemsPermanentVoiceWithUndo(COperationTransaction* transaction, int32_t voice);

    // ---- Heights
    int32_t GetBeginHeight() const { return m_beginHeight; }
    int32_t GetEndHeight() const { return m_endHeight; }
    // Store the height; when its selector bits differ from the other end's, the other end takes them (its
    // other bits kept).
    void SetBeginHeight(int32_t height);
    void SetEndHeight(int32_t height);
    // COpBeamPitchEx with a transaction that keeps a history, else the plain setter.
    void SetBeginHeightWithUndo(COperationTransaction* transaction, int32_t height);
    void SetEndHeightWithUndo(COperationTransaction* transaction, int32_t height);
    int32_t GetTotalLength() const { return m_totalLength; }
    int32_t GetFirstStemEnd() const { return m_firstStemEnd; }
    int32_t GetEndDifference() const { return m_endDifference; }

    // ---- Questions
    bool IsFirstStemDown() const;
    bool IsGraceBeam() const;
    bool IsOnTablature() const;
    // The first and last chord lie in different measures.
    bool SpansMeasures() const;

    // ---- Edits
    // Fits both heights to the chords: the line runs from the first chord's stem end to the last chord's
    // (the last chord turned over first when it points the other way), at least five staff steps clear of
    // every head. Nothing when an end chord is missing or is a tablature chord.
    void FitToStems(COperationTransaction* transaction);
    // Mirrors both heights about the middle of their end chords; when both end chords point up, every chord
    // with an up stem turns down. Then the stem ends follow the new line.
    void FlipWithUndo(COperationTransaction* transaction);
    // Moves the chords after (before) the given chord into a new beam in the chord's staff and fits both
    // beams. Nothing when the chord is already the last (first) or not in the beam.
    void SplitAfter(COperationTransaction* transaction, CDurationChunk* chord);
    void SplitBefore(COperationTransaction* transaction, CDurationChunk* chord);
    // Takes over every chord of the other beam, which is then deleted. Nothing for this beam itself.
    void MergeFrom(COperationTransaction* transaction, CBeamChunkData* other);

    // ---- Pieces
    // Every piece releases its chords; then each chord goes to the piece of its measure, chords and pieces
    // walked together in order.
    void DistributeStems();
    // Imposes on every chord ('stem') the stem end on the beam line.
    void ApplyStemEnds();
    // Every piece recomputes its segment records.
    void ComputeSegments();
    // The last chord of the nearest earlier piece with chords / the first chord of the nearest later one.
    CDurationChunk* GetLastStemBefore(const CBeamChunk* piece) const;
    CDurationChunk* GetFirstStemAfter(const CBeamChunk* piece) const;
    bool IsFirstPiece(const CBeamChunk* piece) const;
    bool IsLastPiece(const CBeamChunk* piece) const;

    // ---- Overrides
    // In the selection when at least two of its chords are.
    bool IsInSelection() const override;
    void Read(CZudReader& reader) override;
    // A chord ('stem' or 'tstm') named in the third row, whose own record names this beam (a tablature chord
    // cannot name it) and that no beam has taken yet, joins the list in stored order; everything else goes
    // to the common resolution.
    void ResolveReference(CScoreObject* object) override;
    // Sorts the chords (more than one) by system index, then by the position of their vertical events.
    void Update() override;
    bool IsHidden() const override;
    // Pieces from the first chord's measure to the last chord's, reused where they stand; then the chords are
    // distributed over them and the extents, stem ends and segments computed.
    void RebuildPieces() override;
    void UpdatePieceExtents() override;
    bool IsComplete() const override { return !m_stems.empty() || !GetPieceList().empty(); }
    bool IsValid() const override { return m_stems.size() > 1; }
    int32_t GetVoice() const override;
    // With a history the heights are first recorded, then every chord is released with undo and the beam
    // deleted; without one all at once. No undo group of its own.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    void WriteBody(CZudWriter& writer) override;
    // A new beam in the target staff, joined by the pasted copies of the chords; its heights follow the
    // source's, moved by the first chord's shift, or are fitted when the source's first chord was on a
    // tablature. The offset is not used: the chords carry the position.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;
    // After staves were re-linked, brings the beam to the staff its chords lie in (COpLongChunkChangeStaff);
    // a beam whose chords lie in different staves is deleted. Nothing without chords or a transaction.
    void MoveToEndsStaff(COperationTransaction* transaction) override;
    // A beam keeps no markers.
    void AttachEnd(CLongChunkEnd* /*marker*/) override {}
    void DetachEnd(CLongChunkEnd* /*marker*/) override {}

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    // Stable sort by (system index, event position); chords without event count as -1, -1.
    void SortStems();
    // Moves the chords from the end (after) or the front of the list into a new beam until the chord is
    // reached.
    void Split(COperationTransaction* transaction, CDurationChunk* chord, bool after);
    // Inserts a loaded chord at its place in the stored order.
    void InsertLoadedStem(CDurationChunk* chord);

    std::vector<CDurationChunk*> m_stems;
    int32_t m_totalLength = -1;
    int32_t m_endDifference = 0;
    int32_t m_firstStemEnd = 0;
    int32_t m_beginHeight = kDefaultHeight;
    int32_t m_endHeight = kDefaultHeight;
};

// A new empty beam in the staff. With a transaction the id is the transaction's next object id and the
// creation is recorded when the transaction keeps a history; without one the id comes from the staff's
// counter. Null when the staff is missing or the beam could not be made.
CBeamChunkData* CreateBeamChunkData(COperationTransaction* transaction, CStaff* staff);
