#pragma once

#include <cstdint>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/RemovedObjectList.h"

class CMeasure;

// One key signature of a staff: a number of sharps or flats that holds for a run of consecutive measures. It
// has no position inside a measure; the measures that use it point to it and it lists them in system order.
// The first measure of the list is where the key starts and owns it: a key signature whose list becomes
// empty through RemoveMeasure (when asked) or through the death of its last measure destroys itself.
// Consecutive key signatures of a staff are chained (previous / next) by the staff.
class CKeySignatureChunk : public CChunk {
public:
    static constexpr uint8_t kSharps = 0x80;
    static constexpr uint8_t kFlats = 0x20;

    // Tag 'kysg', no measures, no accidentals.
    explicit CKeySignatureChunk(int32_t id);
    // Clears the chain links that point here and every listed measure's key signature link.
    ~CKeySignatureChunk() override;

    int32_t GetCount() const { return m_count; }
    uint8_t GetKind() const { return m_kind; }
    // 1: a key change at the start of a staff line is also shown at the end of the line before.
    uint8_t GetMode() const { return m_mode; }
    // Stores the three values (count clamped to 0..7, mode stored as 0 or 1).
    void SetKey(int32_t count, uint8_t kind, uint8_t mode);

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
    void AddMeasureRef(CMeasure* measure);
    // Clears the measure's link and takes it out of the list. With deleteWhenEmpty, a key signature left
    // without measures appends its address to removed (when given) and destroys itself; the caller must not
    // use it afterwards.
    void RemoveMeasure(CMeasure* measure, bool deleteWhenEmpty, RemovedObjectList* removed);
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

private:
    std::vector<CMeasure*> m_measures;
    uint8_t m_kind = 0;
    int32_t m_count = 0;
    uint8_t m_mode = 0;
    CKeySignatureChunk* m_next = nullptr;
    CKeySignatureChunk* m_previous = nullptr;
};
