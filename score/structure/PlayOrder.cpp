/*
 * Turns the written columns of a part into the order in which they sound, and converts between
 * places in that order and ticks. Build resets the builder, notes which jumps the part holds and
 * starts Walk over the whole grid. Walk appends columns from left to right, hands repeated
 * sections to ExpandRepeat and follows jumps through methods that call Walk again. The m_done
 * flags let a jump be taken once, which keeps this recursion finite; m_alCoda, m_alFine and
 * m_daCapoReplay tell inner walks where a replay has to stop. CPlayOrder holds the resulting
 * entries, in which a column may occur several times.
 */
#include "score/structure/PlayOrder.h"

#include <algorithm>
#include <bit>

#include "midi/model/MidiSystem.h"
#include "score/model/BarlineChunk.h"
#include "score/model/JumpChunk.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// The mask of a column under no ending: it takes part in whatever passes the section has.
constexpr uint32_t kAllPasses = 0xFFFFFFFFu;

// A left shift of a pass mask; shifts of 32 or more leave no bit.
uint32_t ShiftMask(uint32_t mask, int32_t shift) {
    // C++ leaves a 32-bit shift by 32 or more undefined, hence the separate case.
    return shift >= 32 ? 0u : mask << shift;
}

// The number of passes a mask asks for: its highest set bit + 1 (0 for an empty mask).
int32_t PassesOf(uint32_t mask) {
    // For example, 0b101 (first and third pass) gives 3.
    return int32_t(std::bit_width(mask));
}

// Bits outside 0 to 31 read as not set, which also avoids an undefined shift.
bool HasBit(uint32_t mask, int32_t bit) {
    return bit >= 0 && bit < 32 && ((mask >> bit) & 1u) != 0;
}

// A missing barline counts as a single one and closes nothing.
bool ClosesRepeat(const CBarlineChunk* barline) {
    const int32_t type = barline ? barline->GetType() : CBarlineChunk::TypeSingle;
    return type == CBarlineChunk::TypeRepeatEnd || type == CBarlineChunk::TypeRepeatBoth;
}

bool OpensRepeat(const CBarlineChunk* barline) {
    return barline && barline->StartsRepeat();
}

// Opens a repeat without closing one: kinds 4, 7 and 8.
bool OnlyOpensRepeat(const CBarlineChunk* barline) {
    return OpensRepeat(barline) && !ClosesRepeat(barline);
}

// 0 means that no ending starts at this barline, or that there is no barline.
uint32_t EndingMaskOf(const CBarlineChunk* barline) {
    return barline ? uint32_t(barline->GetEndingMask()) : 0u;
}

bool EndingStops(const CBarlineChunk* barline) {
    return barline && barline->GetEndingEnd();
}

// The repeat count a section is unfolded with: the stored count clamped to 1..32.
int32_t PassCountOf(const CBarlineChunk* barline) {
    // Without a barline the count is 2, so a section that begins at a bare start of the piece is
    // played twice. The upper limit matches the width of the 32-bit pass masks.
    const int32_t count = barline ? barline->GetParam(CBarlineChunk::ParamRepeatCount) : 2;
    return std::clamp(count, 1, CPlayOrderBuilder::kMaxPasses);
}

// The pass masks of one column of a repeated section: the passes it plays in (M), the passes of a nested
// repeat it belongs to (N) and that repeat's count (C).
struct PassRecord {
    uint32_t mask = kAllPasses;
    uint32_t nestedMask = 0;
    int32_t nestedCount = 0;
};

} // namespace

// ---- CPlayOrder
// ---------------------------------------------------------------------------------------------

void CPlayOrder::Clear() {
    // clear alone keeps the old capacity. The shrink request lets a long earlier order give its
    // memory back before the usual room is reserved.
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_entries.reserve(kInitialRoom);
}

// The pass is zero-based: AppendColumn passes how often the column has been played before.
void CPlayOrder::Append(int32_t columnIndex, CSystem* system, int32_t pass) {
    m_entries.push_back(tagPlayOrderEntry{columnIndex, system, pass});
}

// Returns the first entry of the column; later passes of the same column are not reachable this
// way. A null system gives -1.
int CPlayOrder::FindSystem(const CSystem* system) const {
    if (!system)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].system == system)
            return int(i);
    }
    return -1;
}

// Finds the column itself or, if it is not played, the closest played neighbour in the allowed
// directions. This serves columns that the order skips, such as those jumped over on the way to a
// Coda.
int CPlayOrder::FindNearestSystem(const CSystem* system, bool searchForward, bool searchBackward) const {
    const int found = FindSystem(system);
    if (found >= 0 || !system)
        return found;
    // The neighbour links are walked at most as many steps as the grid has columns.
    const CSystemManager* manager = system->GetSystemManager();
    const int steps = manager ? manager->GetSystemCount() : 0;
    const CSystem* forward = system;
    const CSystem* backward = system;
    for (int step = 0; step < steps; ++step) {
        // A direction that is switched off or has run out of neighbours becomes null and stays
        // null. The search ends early once both are null.
        forward = searchForward && forward ? forward->GetNext() : nullptr;
        backward = searchBackward && backward ? backward->GetPrev() : nullptr;
        if (!forward && !backward)
            return -1;
        // Forward is tried first at each distance, so of two played neighbours equally far away
        // the later column wins.
        if (forward) {
            const int index = FindSystem(forward);
            if (index >= 0)
                return index;
        }
        if (backward) {
            const int index = FindSystem(backward);
            if (index >= 0)
                return index;
        }
    }
    return -1;
}

CMidiSystem* CPlayOrder::GetMidiSystemAt(int i) const {
    if (i < 0 || i >= GetCount())
        return nullptr;
    const CSystem* system = m_entries[size_t(i)].system;
    return system ? system->GetMidiSystem() : nullptr;
}

// An entry without a MIDI counterpart takes no time, so the tick sums pass over it.
int64_t CPlayOrder::LengthAt(int i) const {
    const CMidiSystem* midiSystem = GetMidiSystemAt(i);
    return midiSystem ? midiSystem->GetLength() : 0;
}

// Gives the start tick of entry n by adding the lengths before it. With lengths 960, 960 and 480,
// n = 2 gives 1920. An n beyond the count gives the total length, a negative one 0.
int64_t CPlayOrder::TickFromIndex(int n) const {
    int64_t tick = 0;
    const int last = std::min(n, GetCount());
    for (int i = 0; i < last; ++i)
        tick += LengthAt(i);
    return tick;
}

// Looks for the first entry that starts after the tick and returns the one before it. With lengths
// 960, 960 and 480, tick 960 is not below start 960 but is below 1920, so the result is 1. A
// negative tick gives 0, a tick past the end the last entry, and an empty order -1.
int CPlayOrder::IndexFromTick(int64_t tick) const {
    int64_t start = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (tick < start)
            return std::max(i - 1, 0);
        start += LengthAt(i);
    }
    return GetCount() - 1;
}

int64_t CPlayOrder::GetTotalTicks() const {
    if (IsEmpty())
        return 0;
    return TickFromIndex(GetCount() - 1) + LengthAt(GetCount() - 1);
}

// ---- CPlayOrderBuilder
// --------------------------------------------------------------------------------------

CPlayOrderBuilder::CPlayOrderBuilder(CPart* part) : m_part(part) {}

// Null for any index outside the grid. The barline helpers and HasMark pass that null on, so
// callers may ask about a column that does not exist.
CSystem* CPlayOrderBuilder::Column(int32_t index) const {
    return m_manager && index >= 0 && index < m_columnCount ? m_manager->GetSystem(index) : nullptr;
}

const CBarlineChunk* CPlayOrderBuilder::LeftBarline(int32_t index) const {
    const CSystem* system = Column(index);
    return system ? system->GetLeftBarline() : nullptr;
}

const CBarlineChunk* CPlayOrderBuilder::RightBarline(int32_t index) const {
    const CSystem* system = Column(index);
    return system ? system->GetRightBarline() : nullptr;
}

bool CPlayOrderBuilder::HasMark(const CBarlineChunk* barline, int32_t kind) {
    return barline && barline->HasJumpOfKind(kind);
}

// Returns the column that begins at the mark, which is where a walk starts. A mark on the final
// barline gives m_columnCount, one past the last column; a walk from there plays nothing.
int32_t CPlayOrderBuilder::FindMark(int32_t kind) const {
    for (int32_t i = 0; i < m_columnCount; ++i) {
        if (HasMark(LeftBarline(i), kind))
            return i;
    }
    if (m_columnCount > 0 && HasMark(RightBarline(m_columnCount - 1), kind))
        return m_columnCount;
    return -1;
}

// Returns the column that ends at the mark, which is where a replay stops. A mark that column 4
// has on its right and column 5 on its left gives 4 here and 5 from FindMark.
int32_t CPlayOrderBuilder::FindMarkOnRight(int32_t kind) const {
    for (int32_t i = 0; i < m_columnCount; ++i) {
        if (HasMark(RightBarline(i), kind))
            return i;
    }
    return -1;
}

// The count is raised after the append, so the first playing is pass 0. Walk reads the raised
// count: more than 1 means that the column has just been played again.
void CPlayOrderBuilder::AppendColumn(CPlayOrder& playOrder, int32_t index) {
    playOrder.Append(index, Column(index), m_playCounts[size_t(index)]);
    ++m_playCounts[size_t(index)];
}

// True while the part holds an al-Coda jump that has not been taken yet. A To Coda mark met before
// that is ignored; during the replay the jump already counts as done, so the mark takes effect.
bool CPlayOrderBuilder::AlCodaPending() const {
    return (m_present[CJumpChunk::KindDaCapoAlCoda] && !m_done[CJumpChunk::KindDaCapoAlCoda]) ||
           (m_present[CJumpChunk::KindDalSegnoAlCoda] && !m_done[CJumpChunk::KindDalSegnoAlCoda]);
}

// Decides whether column 0 belongs to a repeat with no opening barline. The first right barline
// that matters settles it: an ending or a closing repeat means yes, a pure opening repeat means
// no.
bool CPlayOrderBuilder::StartsInsideRepeat() const {
    for (int32_t i = 0; i < m_columnCount; ++i) {
        const CBarlineChunk* right = RightBarline(i);
        if (EndingMaskOf(right) != 0 || ClosesRepeat(right))
            return true;
        if (OnlyOpensRepeat(right))
            return false;
    }
    return false;
}

// Clears the state of an earlier build first, so one builder can be used again. Without a part or
// a manager the order stays empty.
void CPlayOrderBuilder::Build(CPlayOrder& playOrder) {
    playOrder.Clear();
    m_done.fill(false);
    m_present.fill(false);
    m_alCoda = m_alFine = m_daCapoReplay = m_jumpsInRepeats = false;
    m_manager = m_part ? m_part->GetSystemManager() : nullptr;
    m_columnCount = m_manager ? m_manager->GetSystemCount() : 0;

    // Does a jump that replays (D.C./D.S. al Coda, al Fine, al Segno) stand inside a repeated section? Then
    // the walk obeys the jumps of a repeated column on its second pass only.
    bool inside = false;
    for (int32_t i = m_columnCount - 1; i >= 0 && !m_jumpsInRepeats; --i) {
        // The scan runs from right to left, so a closing barline enters a section and an opening
        // one leaves it. The closing test comes second, so a barline that does both still puts the
        // columns before it inside a section.
        const CBarlineChunk* left = LeftBarline(i);
        if (OpensRepeat(left))
            inside = false;
        if (ClosesRepeat(left))
            inside = true;
        // Marks on a purely opening barline belong to the music before the section and do not
        // count.
        if (OnlyOpensRepeat(left))
            continue;
        if (!ClosesRepeat(left) && !inside)
            continue;
        for (int32_t kind :
             {CJumpChunk::KindDaCapoAlCoda, CJumpChunk::KindDalSegnoAlCoda, CJumpChunk::KindDaCapoAlFine,
              CJumpChunk::KindDaCapoAlSegno, CJumpChunk::KindDalSegnoAlFine}) {
            if (HasMark(left, kind))
                m_jumpsInRepeats = true;
        }
    }
    // The left barlines cover the marks up to the last column; the right barline of that column
    // adds those at the end of the piece. With no columns, the index -1 gives a null barline.
    std::array<uint8_t, kJumpKinds> kinds{};
    for (int32_t i = 0; i < m_columnCount; ++i) {
        if (const CBarlineChunk* left = LeftBarline(i))
            left->MarkJumpKinds(kinds);
    }
    if (const CBarlineChunk* last = RightBarline(m_columnCount - 1))
        last->MarkJumpKinds(kinds);
    for (int k = 0; k < kJumpKinds; ++k)
        m_present[size_t(k)] = kinds[size_t(k)] != 0;

    // The counters must have their size before the walk starts, because AppendColumn indexes them
    // directly.
    m_playCounts.assign(size_t(m_columnCount), 0);
    if (m_columnCount > 0)
        Walk(playOrder, 0, m_columnCount - 1);
}

// Plays the columns from..to, both included, and obeys the marks on the right barline of each one
// played. When a jump method returns true, the rest of the music has been played by an inner walk
// or a replay is to stop, so this walk ends too.
void CPlayOrderBuilder::Walk(CPlayOrder& playOrder, int32_t from, int32_t to) {
    int32_t index = std::max(from, 0);
    to = std::min(to, m_columnCount - 1);
    while (index <= to) {
        if ((index == 0 && StartsInsideRepeat()) || OpensRepeat(LeftBarline(index))) {
            // The result is the last column the section covered. Early stops return a value that
            // ends this walk; otherwise it goes on behind the section.
            const int32_t next = ExpandRepeat(playOrder, index, to);
            if (next >= to)
                return;
            index = next + 1;
            continue;
        }
        AppendColumn(playOrder, index);
        const CBarlineChunk* right = RightBarline(index);
        if (HasMark(right, CJumpChunk::KindDaCapoAlFine) && !m_done[CJumpChunk::KindDaCapoAlFine] &&
            DaCapoAlFine(playOrder))
            return;
        if (HasMark(right, CJumpChunk::KindDalSegnoAlFine) && !m_done[CJumpChunk::KindDalSegnoAlFine] &&
            DalSegnoAlFine(playOrder))
            return;
        // A jump inside a repeated section is obeyed on the column's second pass.
        if (m_playCounts[size_t(index)] > 1 || !m_jumpsInRepeats) {
            // The results of these three calls are not used: after the replay the walk goes on
            // with the column after this one.
            if (HasMark(right, CJumpChunk::KindDaCapoAlSegno))
                DaCapoAlSegno(playOrder);
            if (HasMark(right, CJumpChunk::KindDaCapoAlCoda))
                DaCapoAlCoda(playOrder);
            if (HasMark(right, CJumpChunk::KindDalSegnoAlCoda))
                DalSegnoAlCoda(playOrder);
            // The inner walk runs to the end of the piece, so going on here would play that music
            // twice.
            if (HasMark(right, CJumpChunk::KindDalSegno) && !m_done[CJumpChunk::KindDalSegno] &&
                DalSegno(playOrder))
                return;
            if (HasMark(right, CJumpChunk::KindToCoda) && !m_done[CJumpChunk::KindToCoda] &&
                !AlCodaPending() && ToCoda(playOrder))
                return;
            // The replay happens in this same loop. With the mark behind column 7, the walk plays
            // 0 to 7, then 0 to 7 again, and stops. The flag keeps the mark from starting a third
            // round.
            if (HasMark(right, CJumpChunk::KindDaCapo) && !m_done[CJumpChunk::KindDaCapo]) {
                // The replay from the start ends at this column.
                m_done[CJumpChunk::KindDaCapo] = true;
                to = index;
                index = 0;
                continue;
            }
        }
        ++index;
    }
}

// Plays a repeated section in three steps: find its last column, work out a pass mask for each
// column, then run through the columns once per pass. Returns the last column of the section, end
// when a replay reaches its stopping mark, or kEndAll when a jump has finished the music.
int32_t CPlayOrderBuilder::ExpandRepeat(CPlayOrder& playOrder, int32_t start, int32_t end) {
    // The section ends at the first right barline that closes a repeat or an ending without starting
    // another ending.
    int32_t last = end;
    // A closing barline on which another ending starts does not end the section, so a first and a
    // second ending stay together. Without a closing barline the section runs to end.
    for (int32_t j = start; j <= end; ++j) {
        const CBarlineChunk* right = RightBarline(j);
        if (EndingMaskOf(right) == 0 && (EndingStops(right) || ClosesRepeat(right))) {
            last = j;
            break;
        }
    }
    if (last < start)
        return end;

    // The passes each column plays in, from the endings that start on the left barlines.
    int32_t passes = PassCountOf(LeftBarline(start));
    std::vector<PassRecord> records(size_t(last - start + 1));
    PassRecord current;
    uint32_t nestedPasses = 0;
    for (int32_t j = start; j <= last; ++j) {
        const CBarlineChunk* left = LeftBarline(j);
        // Stopping comes before starting, because one barline can end the first ending and begin
        // the second. A column between endings falls back to all passes.
        if (EndingStops(left))
            current = PassRecord{};
        if (const uint32_t ending = EndingMaskOf(left)) {
            current.mask = ending;
            // The opening barline of the section itself is excluded; only a later opening repeat
            // that starts an ending counts as nested.
            if (OpensRepeat(left) && j != start) {
                current.nestedMask = ending;
                current.nestedCount = PassCountOf(left);
            }
            // An ending can ask for more passes than the stored count: one for the third pass,
            // mask 0b100, raises 2 to 3.
            passes = std::max(passes, PassesOf(ending));
        }
        records[size_t(j - start)] = current;
        nestedPasses |= current.nestedMask;
    }

    // A pass that holds a nested repeat becomes as many passes as that repeat plays: the nested repeat's
    // columns play in all of them, the other columns only in the first.
    std::vector<uint32_t> masks(records.size());
    int32_t expandedPasses = passes;
    for (size_t r = 0; r < records.size(); ++r) {
        const PassRecord& record = records[r];
        const int32_t repeat = std::max(record.nestedCount, 2);
        // Bits 1 to repeat - 1, the extra rounds of the nested repeat: a count of 3 gives 0b110. A
        // count of 32 is handled apart because a shift by 32 is undefined.
        const uint32_t laterPasses = (repeat >= 32 ? kAllPasses : (1u << repeat) - 1u) & ~1u;
        uint32_t mask = 0;
        // Goes from the last pass to the first, since each shift moves the later passes up. Take
        // two passes, the second ending being a nested repeat played twice: common columns get
        // 0b11, the first ending 0b01 and the nested one 0b110. The three passes then sound as
        // common, first, common, nested, nested.
        for (int32_t k = passes - 1; k >= 0; --k) {
            if (HasBit(nestedPasses, k)) {
                mask = ShiftMask(mask, repeat);
                if (HasBit(record.mask, k))
                    mask |= 1u;
                if (HasBit(record.nestedMask, k))
                    mask |= laterPasses;
            } else {
                mask = ShiftMask(mask, 1);
                if (HasBit(record.mask, k))
                    mask |= 1u;
            }
        }
        masks[r] = mask;
        expandedPasses = std::max(expandedPasses, PassesOf(mask));
    }
    // The masks have 32 bits, so passes beyond kMaxPasses could not be told apart and are cut.
    passes = std::min(expandedPasses, kMaxPasses);

    auto maskOf = [&](int32_t column) {
        return column >= start && column <= last ? masks[size_t(column - start)] : 0u;
    };
    // The jumps below may rewrite g to move within the current pass; the pass number itself does
    // not change.
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t g = start; g <= last; ++g) {
            const uint32_t mask = maskOf(g);
            if (!HasBit(mask, pass))
                continue;
            const int32_t played = g;
            AppendColumn(playOrder, played);
            const CBarlineChunk* right = RightBarline(played);
            // These three stops work only during the matching replay. They return end, which also
            // ends the walk that called this method.
            if (m_alFine && HasMark(right, CJumpChunk::KindFine))
                return end;
            if (m_daCapoReplay && HasMark(right, CJumpChunk::KindDaCapo))
                return end;
            if (m_alCoda && HasMark(right, CJumpChunk::KindCoda))
                return end;

            if (HasMark(right, CJumpChunk::KindToCoda) && !m_done[CJumpChunk::KindToCoda] &&
                !AlCodaPending()) {
                const int32_t coda = FindMark(CJumpChunk::KindCoda);
                if (coda >= 0 || m_alCoda) {
                    m_done[CJumpChunk::KindToCoda] = true;
                    // A Coda outside the section is reached by a new walk to the end of the piece.
                    // During an al-Coda replay nothing is walked here: the replay just stops, and
                    // the method that began it goes on.
                    if (coda < start || coda > last - 1) {
                        if (!m_alCoda && coda >= 0)
                            Walk(playOrder, coda, m_columnCount - 1);
                        return kEndAll;
                    }
                    // One less than the target, because the loop adds 1 before the next column.
                    g = coda - 1;
                } else {
                    // No Coda sign to go to: the mark is passed over.
                    m_done[CJumpChunk::KindToCoda] = true;
                }
            }

            // The other jumps wait for the last pass of this column, which is its highest mask
            // bit. A column with mask 0b11 obeys them in pass 1, one in a first ending with 0b01
            // already in pass 0.
            if (PassesOf(mask) - 1 == pass) {
                if (HasMark(right, CJumpChunk::KindDaCapoAlSegno))
                    DaCapoAlSegno(playOrder);
                // The returned column is the one before the Coda sign, so the loop's own step
                // moves on to the column after it. A result of -1 leaves g unchanged.
                if (HasMark(right, CJumpChunk::KindDaCapoAlCoda)) {
                    const int32_t coda = DaCapoAlCoda(playOrder);
                    if (coda >= 0)
                        g = coda;
                }
                if (HasMark(right, CJumpChunk::KindDalSegnoAlCoda)) {
                    const int32_t coda = DalSegnoAlCoda(playOrder);
                    if (coda >= 0)
                        g = coda;
                }
                if (HasMark(right, CJumpChunk::KindDaCapoAlFine) && !m_done[CJumpChunk::KindDaCapoAlFine] &&
                    DaCapoAlFine(playOrder))
                    return kEndAll;
                if (HasMark(right, CJumpChunk::KindDalSegnoAlFine) &&
                    !m_done[CJumpChunk::KindDalSegnoAlFine] && DalSegnoAlFine(playOrder))
                    return kEndAll;
                if (HasMark(right, CJumpChunk::KindDalSegno) && !m_done[CJumpChunk::KindDalSegno]) {
                    m_done[CJumpChunk::KindDalSegno] = true;
                    const int32_t segno = FindMark(CJumpChunk::KindSegno);
                    if (segno >= 0) {
                        // A Segno within the section is reached by moving g back in the same pass;
                        // one outside needs a walk to the end of the piece, after which nothing is
                        // left to play.
                        if (segno < start || segno > last - 1) {
                            Walk(playOrder, segno, m_columnCount - 1);
                            return kEndAll;
                        }
                        g = segno - 1;
                    }
                }
                if (HasMark(right, CJumpChunk::KindDaCapo) && !m_done[CJumpChunk::KindDaCapo]) {
                    m_done[CJumpChunk::KindDaCapo] = true;
                    // The flag makes the replay stop at the Da Capo mark when it meets it inside a
                    // repeat, instead of playing all passes again. It is cleared afterwards so
                    // that the remaining passes run normally.
                    m_daCapoReplay = true;
                    Walk(playOrder, 0, g);
                    m_daCapoReplay = false;
                }
            }
            if (g == end)
                break;
        }
    }
    return last;
}

// The jump is marked as done before the walk, because the replay can pass the same mark and would
// otherwise call itself without end. The other jump methods keep this order too.
bool CPlayOrderBuilder::DaCapoAlSegno(CPlayOrder& playOrder) {
    if (m_done[CJumpChunk::KindDaCapoAlSegno])
        return false;
    m_done[CJumpChunk::KindDaCapoAlSegno] = true;
    const int32_t segno = FindMarkOnRight(CJumpChunk::KindSegno);
    if (segno < 0)
        return false;
    Walk(playOrder, 0, segno);
    return true;
}

// Returns the column before the Coda sign, or -1 if the jump was already taken or there is no
// sign. The replay runs at most to that column, and a To Coda mark on the way ends it sooner.
int32_t CPlayOrderBuilder::DaCapoAlCoda(CPlayOrder& playOrder) {
    if (m_done[CJumpChunk::KindDaCapoAlCoda])
        return -1;
    m_done[CJumpChunk::KindDaCapoAlCoda] = true;
    const int32_t coda = FindMarkOnRight(CJumpChunk::KindCoda);
    if (coda < 0)
        return -1;
    m_alCoda = true;
    Walk(playOrder, 0, coda);
    m_alCoda = false;
    return coda;
}

int32_t CPlayOrderBuilder::DalSegnoAlCoda(CPlayOrder& playOrder) {
    if (m_done[CJumpChunk::KindDalSegnoAlCoda])
        return -1;
    m_done[CJumpChunk::KindDalSegnoAlCoda] = true;
    const int32_t coda = FindMarkOnRight(CJumpChunk::KindCoda);
    if (coda < 0)
        return -1;
    // The Segno is looked up as the column that begins there and the Coda as the one that ends
    // there, so the replayed range includes both.
    const int32_t segno = FindMark(CJumpChunk::KindSegno);
    if (segno < 0)
        return -1;
    m_alCoda = true;
    Walk(playOrder, segno, coda);
    m_alCoda = false;
    return coda;
}

bool CPlayOrderBuilder::DaCapoAlFine(CPlayOrder& playOrder) {
    if (m_done[CJumpChunk::KindDaCapoAlFine])
        return false;
    m_done[CJumpChunk::KindDaCapoAlFine] = true;
    const int32_t fine = FindMarkOnRight(CJumpChunk::KindFine);
    if (fine < 0)
        return false;
    // The flag stays set after the walk, which is the last music to be played: callers stop when
    // they get true.
    m_alFine = true;
    Walk(playOrder, 0, fine);
    return true;
}

bool CPlayOrderBuilder::DalSegnoAlFine(CPlayOrder& playOrder) {
    if (m_done[CJumpChunk::KindDalSegnoAlFine])
        return false;
    m_done[CJumpChunk::KindDalSegnoAlFine] = true;
    // Both signs are needed. If one is missing the jump still counts as done, and false lets the
    // caller carry on.
    const int32_t segno = FindMark(CJumpChunk::KindSegno);
    const int32_t fine = FindMarkOnRight(CJumpChunk::KindFine);
    if (segno < 0 || fine < 0)
        return false;
    m_alFine = true;
    Walk(playOrder, segno, fine);
    return true;
}

// Plays from the Segno to the end of the piece. Jumps not yet taken still work on that walk; a
// missing sign gives false, and the caller simply continues.
bool CPlayOrderBuilder::DalSegno(CPlayOrder& playOrder) {
    if (m_done[CJumpChunk::KindDalSegno])
        return false;
    m_done[CJumpChunk::KindDalSegno] = true;
    const int32_t segno = FindMark(CJumpChunk::KindSegno);
    if (segno < 0)
        return false;
    Walk(playOrder, segno, m_columnCount - 1);
    return true;
}

bool CPlayOrderBuilder::ToCoda(CPlayOrder& playOrder) {
    if (AlCodaPending() || m_done[CJumpChunk::KindToCoda])
        return false;
    m_done[CJumpChunk::KindToCoda] = true;
    // A replay for an al-Coda jump stops at the To Coda mark; its caller goes on after the Coda sign.
    if (m_alCoda)
        return true;
    // Outside a replay the music moves straight to the Coda and runs to the end. Without a sign
    // the mark is used up and the caller goes on with the next column.
    const int32_t coda = FindMark(CJumpChunk::KindCoda);
    if (coda < 0)
        return false;
    Walk(playOrder, coda, m_columnCount - 1);
    return true;
}
