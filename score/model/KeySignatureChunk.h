#pragma once

#include <cstdint>
#include <vector>

#include "score/model/AccidentalTable.h"
#include "score/model/Chunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/RemovedObjectList.h"

class CChunkHitRectPool;
class CMeasure;
class COperationTransaction;
class CZudReader;
class CZudWriter;

// One key signature of a staff: a number of sharps or flats that holds for a run of consecutive measures. It
// has no position inside a measure; the measures that use it point to it and it lists them in system order.
// The first measure of the list is where the key starts and owns it: a key signature whose list becomes
// empty through RemoveMeasure (when asked) or through the death of its last measure destroys itself.
// Consecutive key signatures of a staff are chained (previous / next) by the staff, so that a key change
// knows the key it replaces: its width and its cancelling naturals follow from that.
//
// The count is kept as stored (a file may hold more than 7); every computation reads at most 7 accidentals
// (GetEffectiveCount).
class CKeySignatureChunk : public CChunk {
public:
    static constexpr uint32_t kTag = MakeTag("kysg");
    // Accidental kinds.
    static constexpr uint8_t kSharps = 0x80;
    static constexpr uint8_t kFlats = 0x20;
    // No key has more accidentals than this.
    static constexpr int32_t kMaxCount = 7;
    // Diatonic steps (C = 0) of the accidentals in writing order: F C G D A E B and B E A D G C F.
    static constexpr int32_t kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
    static constexpr int32_t kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};

    // Tag 'kysg', no measures, no accidentals, the change not shown at the line end.
    explicit CKeySignatureChunk(int32_t id);
    // Clears the chain links that point here and every listed measure's key signature link.
    ~CKeySignatureChunk() override;

    // The count as stored (and saved).
    int32_t GetCount() const { return m_count; }
    // The count every computation uses: the stored one, at most 7.
    int32_t GetEffectiveCount() const { return m_count > kMaxCount ? kMaxCount : m_count; }
    uint8_t GetKind() const { return m_kind; }
    bool IsFlats() const { return m_kind == kFlats; }
    // 1: a key change at the start of a staff line is also shown at the end of the line before.
    uint8_t GetMode() const { return m_mode; }
    // The key for playback: +count for sharps, −count for flats, 0 for any other kind.
    int32_t GetSignedKey() const;
    // Stores the three values as the bytes the record holds (count clamped to 0..255, mode as 0 or 1). The
    // change operation executes through it.
    void SetKey(int32_t count, uint8_t kind, uint8_t mode);
    // Records the change of all three values (directly without a history).
    bool ChangeWithUndo(COperationTransaction* transaction, int32_t count, uint8_t kind, uint8_t mode);
    // Inside the undo group "Change chunk visibility", records hiding or showing the key signature (directly
    // without a history).
    bool HideWithUndo(COperationTransaction* transaction, bool hidden);

    // The measures in system order.
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    CMeasure* GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures.front(); }
    bool IsFirstMeasure(const CMeasure* measure) const {
        return !m_measures.empty() && m_measures.front() == measure;
    }
    // The measure takes this key signature (leaving one it had before), is appended and the list is sorted
    // by system index. A measure already listed is only re-sorted.
    void AddMeasure(CMeasure* measure);
    // Appends the measure without linking or sorting (loading; Update sorts).
    void AddMeasureUnsorted(CMeasure* measure);
    // Clears the measure's link and takes it out of the list. With deleteWhenEmpty, a key signature left
    // without measures appends its address to removed (when given) and destroys itself; the caller must not
    // use it afterwards.
    void RemoveMeasure(CMeasure* measure, bool deleteWhenEmpty, RemovedObjectList* removed);
    // Every measure but the first lets the key go: the first measure is about to move to another cell and
    // takes the key along, and the measures that followed it are left to the key their row carries.
    void ReleaseFollowingMeasures();
    // Re-sorts the measure list by system index.
    void Update() override;

    // The staff's chain of key signatures.
    CKeySignatureChunk* GetPrevious() const { return m_previous; }
    CKeySignatureChunk* GetNext() const { return m_next; }
    void SetPrevious(CKeySignatureChunk* previous) { m_previous = previous; }
    void SetNext(CKeySignatureChunk* next) { m_next = next; }

    // Naturals that cancel the previous key: none without previous; for a previous of the same kind the
    // accidentals it has more, for one of the other kind all of its accidentals.
    int32_t GetNaturalCount() const;
    // Width for the accidental width unit: unit × (naturals + count) + unit / 2, the naturals only when
    // relative; 0 when relative and the previous key is the same.
    int32_t GetWidth(int32_t unit, bool relative) const;
    // Staff position words under a clef kind (kinds outside 1..11 read as 1): of the naturals that cancel the
    // previous key (the cancelled accidentals of a previous key of the same kind, else the previous key's
    // from the first), and of the own accidentals, in writing order. Empty for the percussion and tablature
    // clefs, which show no key.
    std::vector<uint16_t> GetNaturalPositions(int32_t clefKind) const;
    std::vector<uint16_t> GetAccidentalPositions(int32_t clefKind) const;

    // Enters the key into an accidental-in-force table: +1 (sharps) or −1 (any other kind) for the first
    // count steps of the writing order, in all eleven octaves.
    void ApplyToAccidentalTable(AccidentalTable& table) const;

    // Layout: one hit record as wide as GetWidth(unit, relative) with relative unless flags bit 0x1 (the
    // start of a staff line) is set, from step 9 down to step -1 at x; nothing when that width is 0 (a key
    // change that changes nothing). The record carries the flags and, as its value, the kind of the clef in
    // force there, which decides where the accidentals stand.
    virtual void BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t unit,
                               std::vector<int32_t>& hitRects, int32_t flags, int32_t clefKind);
    // Whether the key signature is selected (a measure asks it with the tag it looks for).
    virtual bool HasSelection(uint32_t tag) const;
    // Gives the target measure this key, with undo: the key signature that starts there is reused, else one
    // is inserted with a new id. The paste map records it under the own id.
    virtual void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap);

    // Chunk behaviour.
    uint32_t GetPaletteCommandId() const override;
    // From the record's left x: the naturals that cancel the previous key (not at the start of a staff line,
    // flags bit 0x1), then the own accidentals, at their places under the clef the record carries. Nothing
    // under the percussion and tablature clefs.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // Inside the undo group "Change key signature": with a history records the key and the visibility (so
    // that undo restores them) and the deletion; without one the key signature is removed at once. The object
    // is destroyed either way. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Record body, four bytes: kind, count, mode, hidden flag (any non-zero byte reads as set).
    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    std::vector<CMeasure*> m_measures;
    uint8_t m_kind = 0;
    uint8_t m_count = 0;
    uint8_t m_mode = 0;
    CKeySignatureChunk* m_next = nullptr;
    CKeySignatureChunk* m_previous = nullptr;
};

// Inserts a key signature with the id that starts at the measure: recorded when the transaction keeps a
// history, else made at once. Returns the measure's key signature. Callers set the key with ChangeWithUndo.
CKeySignatureChunk* InsertKeySignature(COperationTransaction* transaction, int32_t id, CMeasure* measure);
