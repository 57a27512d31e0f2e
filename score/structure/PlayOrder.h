#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CBarlineChunk;
class CMidiSystem;
class CPart;
class CSystem;
class CSystemManager;

// One step of a part's play order: a column and how many times it was already played before this step.
struct tagPlayOrderEntry {
    int32_t columnIndex = 0;
    CSystem* system = nullptr;
    int32_t pass = 0;
};

// The columns of a part in the order they sound, through repeats, endings and jumps. The entries hold plain
// pointers to the columns: the order is rebuilt whenever the part's structure changes.
class CPlayOrder {
public:
    static constexpr size_t kInitialRoom = 100;

    CPlayOrder() { m_entries.reserve(kInitialRoom); }

    // Empties the order, keeping room for the initial number of entries.
    void Clear();
    void Append(int32_t columnIndex, CSystem* system, int32_t pass);

    int GetCount() const { return int(m_entries.size()); }
    // Entry i; i must be valid.
    const tagPlayOrderEntry& GetAt(int i) const { return m_entries[size_t(i)]; }
    bool IsEmpty() const { return m_entries.empty(); }

    // The first entry that plays the column, or -1.
    int FindSystem(const CSystem* system) const;
    // FindSystem of the column; for a column that is never played, the nearest played column found by
    // stepping alternately to the next column (when searchForward) and the previous one (when
    // searchBackward), the next one first in each step. -1 when both directions run out.
    int FindNearestSystem(const CSystem* system, bool searchForward, bool searchBackward) const;

    // The ticks before entry n: the MIDI lengths of entries 0 .. n-1 added up (entries without a column or a
    // MIDI system count 0); 0 for n < 1.
    int64_t TickFromIndex(int n) const;
    // The entry that plays at the tick (a tick equal to an entry's start belongs to that entry); the last
    // entry for a tick past the end, -1 for an empty order.
    int IndexFromTick(int64_t tick) const;
    // The MIDI system of entry i's column, or null (i out of range, no column or no MIDI system).
    CMidiSystem* GetMidiSystemAt(int i) const;
    // The ticks of the whole order; 0 when empty.
    int64_t GetTotalTicks() const;

private:
    // The MIDI length of entry i, 0 without a MIDI system.
    int64_t LengthAt(int i) const;

    std::vector<tagPlayOrderEntry> m_entries;
};

// Unfolds one part's repeats, volta endings and jumps into its play order. A builder serves one Build.
//
// Every jump kind is followed at most once per build and every walk moves forward, so a build always ends;
// the number of passes of a repeated section is clamped to 1..32 (the pass masks are 32-bit), which bounds
// the entries whatever the barlines read from a file say. A jump whose target mark is missing is marked done
// and not taken: the walk goes on after its column, so the rest of the part still plays.
class CPlayOrderBuilder {
public:
    // Jump kinds, as the jump symbols carry them.
    static constexpr int kJumpKinds = 13;
    // Returned by a step after which every walk of the build ends.
    static constexpr int32_t kEndAll = 0x7fffffff;
    static constexpr int32_t kMaxPasses = 32;

    explicit CPlayOrderBuilder(CPart* part);

    // Fills the play order (cleared first) with the part's columns in playing order.
    void Build(CPlayOrder& playOrder);

    // Appends the columns from..to, unfolding the repeats and following the jumps it meets.
    void Walk(CPlayOrder& playOrder, int32_t from, int32_t to);
    // Plays the repeated section that starts at column start (not beyond column end); returns the column
    // after which the caller goes on (kEndAll: every walk ends).
    int32_t ExpandRepeat(CPlayOrder& playOrder, int32_t start, int32_t end);
    // The first column whose left barline carries a mark of the kind; the column count when only the last
    // column's right barline carries it; -1 when none does.
    int32_t FindMark(int32_t kind) const;

    // The jumps. Each is taken at most once: the first call marks its kind done, also when its target is
    // missing. The answers say whether the jump was taken (the walk that met it then ends) or give the
    // column the replay ended at (-1 when nothing was replayed).
    bool DaCapoAlSegno(CPlayOrder& playOrder);
    int32_t DaCapoAlCoda(CPlayOrder& playOrder);
    int32_t DalSegnoAlCoda(CPlayOrder& playOrder);
    bool DaCapoAlFine(CPlayOrder& playOrder);
    bool DalSegnoAlFine(CPlayOrder& playOrder);
    bool DalSegno(CPlayOrder& playOrder);
    bool ToCoda(CPlayOrder& playOrder);

private:
    CSystem* Column(int32_t index) const;
    const CBarlineChunk* LeftBarline(int32_t index) const;
    const CBarlineChunk* RightBarline(int32_t index) const;
    static bool HasMark(const CBarlineChunk* barline, int32_t kind);
    // The first column whose right barline carries the mark, or -1.
    int32_t FindMarkOnRight(int32_t kind) const;
    // Appends the column with its play count and counts it.
    void AppendColumn(CPlayOrder& playOrder, int32_t index);
    // A D.C. al Coda or D.S. al Coda mark stands in the part and has not been taken yet.
    bool AlCodaPending() const;
    // The first right barline with an ending or a closing repeat comes before any opening repeat.
    bool StartsInsideRepeat() const;

    CPart* m_part;
    CSystemManager* m_manager = nullptr;
    int32_t m_columnCount = 0;
    std::vector<int32_t> m_playCounts;
    std::array<bool, kJumpKinds> m_done{};
    std::array<bool, kJumpKinds> m_present{};
    bool m_alCoda = false;
    bool m_alFine = false;
    bool m_daCapoReplay = false;
    bool m_jumpsInRepeats = false;
};
