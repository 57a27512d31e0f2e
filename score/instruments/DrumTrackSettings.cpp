/*
 * Keeps the drum track as a gapless run of measure ranges for the dialog, the walk and the stored
 * score. An edit adds an entry or changes ranges and then goes through Normalise, which cuts
 * overlaps, joins equal neighbours and fills holes with silences. The walk cursor and the
 * selection index both refer to that one list. Normalising sends the cursor to the end, so
 * WalkNext yields null after an edit until ResetWalk or WalkTo places it again. Write can leave
 * silences out because Read normalises too and so puts them back.
 */
#include "score/instruments/DrumTrackSettings.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

constexpr int32_t kOpen = CDrumStyle::kOpenEnd;
// Bytes of the smallest stored entry: first, last and an empty string without a kind byte.
constexpr size_t kMinStoredEntryBytes = 4 + 4 + 2;
// A stored list out of the writer's order is inserted entry by entry, which takes time growing with the
// square of its length; longer lists of that kind are refused as damaged.
constexpr size_t kMaxUnorderedEntries = 4096;
// The dialog's highest first measure for an entry that may move up to the end.
constexpr int32_t kUpperBoundOpen = 998;

// Takes 64-bit bounds so that callers can compute last + 1 or first - 1 without overflowing; the
// results must fit 32 bits again.
CDrumStyle Silence(int64_t first, int64_t last) {
    CDrumStyle silence;
    silence.SetRange(int32_t(first), int32_t(last));
    return silence;
}

} // namespace

// Normalising the empty list makes FillGaps add the single silence, so even a new object already
// covers the measures.
CDrumTrackSettings::CDrumTrackSettings() {
    Normalise(false);
}

// The cursor must point into this object's own list: a copied iterator would still refer to the
// other object's nodes. The selection stays at its default of -1.
CDrumTrackSettings::CDrumTrackSettings(const CDrumTrackSettings& other)
    : m_entries(other.m_entries), m_walk(m_entries.begin()) {}

CDrumTrackSettings& CDrumTrackSettings::operator=(const CDrumTrackSettings& other) {
    if (this != &other) {
        m_entries = other.m_entries;
        m_walk = m_entries.begin();
        m_selection = -1;
    }
    return *this;
}

// Selection, cursor and loaded events do not take part in the comparison.
bool CDrumTrackSettings::operator==(const CDrumTrackSettings& other) const {
    return std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(), other.m_entries.end(),
                      [](const CDrumStyle& a, const CDrumStyle& b) {
                          return a.GetName() == b.GetName() && a.GetFirstMeasure() == b.GetFirstMeasure() &&
                                 a.GetLastMeasure() == b.GetLastMeasure();
                      });
}

// ---- Editing

void CDrumTrackSettings::InsertStyle(CDrumStyle style, int32_t first, int32_t last, bool cutLast) {
    // Cutting the last entry back can leave it empty. With B on 8 to the end as last entry,
    // inserting at 4 sets B's last measure to 3, and normalising then drops B. The 64-bit step and
    // the clamp keep first - 1 from wrapping at INT32_MIN.
    if (cutLast && !m_entries.empty())
        m_entries.back().SetLastMeasure(int32_t(std::max<int64_t>(int64_t(first) - 1, INT32_MIN)));
    // Must be asked before the style is moved from. Inserting a silence has to keep silences in
    // the first pass, or the new entry would be thrown away before it could cut the one before it.
    const bool named = !style.IsSilence();
    style.SetRange(first, last);
    m_entries.push_back(std::move(style));
    // The new entry stands at the back and the sort is stable, so it lands behind an old entry
    // with the same first measure. Normalise then shortens the old one to nothing, and the new one
    // takes its place.
    SortByStart();
    Normalise(named);
}

void CDrumTrackSettings::Insert(std::string_view name, int32_t first) {
    CDrumStyle style;
    style.SetName(name);
    style.Load(true);
    InsertStyle(std::move(style), first, kOpen, false);
}

void CDrumTrackSettings::InsertRange(std::string_view name, int32_t first, int32_t last) {
    CDrumStyle style;
    style.SetName(name);
    style.Load(true);
    InsertStyle(std::move(style), first, last, true);
}

void CDrumTrackSettings::Append(std::string_view name) {
    // If the last entry starts at measure 8, the new one starts at 9 and normalising cuts the old
    // one to measure 8 alone. The sum is taken in 64 bits and capped at the open end.
    const int32_t first =
        m_entries.empty()
            ? 0
            : int32_t(std::min<int64_t>(int64_t(m_entries.back().GetFirstMeasure()) + 1, kOpen));
    Insert(name, first);
}

void CDrumTrackSettings::Clear() {
    m_entries.clear();
    m_walk = m_entries.end();
    m_selection = -1;
    Normalise(true);
}

void CDrumTrackSettings::RemoveSelected() {
    auto selected = SelectedEntry();
    if (selected == m_entries.end())
        return;
    // Removing the trailing silence means letting the entry before it play on: A on 0 to 7 is
    // stretched to the end. Without this step FillGaps would put the same silence back.
    if (selected->IsSilence() && selected->IsOpen() && selected != m_entries.begin())
        std::prev(selected)->SetLastMeasure(kOpen);
    selected->Clear();
    m_selection = -1;
    Normalise(true);
}

bool CDrumTrackSettings::SwapWith(bool next) {
    auto selected = SelectedEntry();
    if (selected == m_entries.end())
        return false;
    std::list<CDrumStyle>::iterator other;
    if (next) {
        other = std::next(selected);
        if (other == m_entries.end())
            return false;
    } else {
        if (selected == m_entries.begin())
            return false;
        other = std::prev(selected);
    }
    // Only the ranges change places; the sort then moves the entries. Swapping B with the second A
    // in A 0-3, B 4-7, A 8-end gives A 0-3, A 4-7, B 8-end, and Normalise joins the two A entries
    // into 0-7.
    const int32_t first = selected->GetFirstMeasure();
    const int32_t last = selected->GetLastMeasure();
    selected->SetRange(other->GetFirstMeasure(), other->GetLastMeasure());
    other->SetRange(first, last);
    m_selection = -1;
    SortByStart();
    Normalise(false);
    return true;
}

bool CDrumTrackSettings::SwapWithNext() {
    return SwapWith(true);
}

bool CDrumTrackSettings::SwapWithPrevious() {
    return SwapWith(false);
}

// ---- Normalisation

void CDrumTrackSettings::Normalise(bool removeSilences) {
    NormalisePasses(removeSilences);
    // A silence inserted over a range can end up beside the silence that fills the gap after it; the list
    // is then rebuilt around its named entries, so that no two neighbours share a name.
    bool equalNeighbours = false;
    for (auto current = m_entries.begin(); current != m_entries.end() && !equalNeighbours; ++current) {
        if (current != m_entries.begin())
            equalNeighbours = std::prev(current)->GetName() == current->GetName();
    }
    if (equalNeighbours)
        NormalisePasses(true);
    // The passes may have erased the entry under the cursor, so the old iterator must not be used
    // again. The selection is a position, not an entry, and is dropped only when it lies beyond
    // the new end.
    m_walk = m_entries.end();
    if (m_selection >= GetCount())
        m_selection = -1;
}

// Expects the list sorted by first measure, since only direct neighbours are compared. An entry
// that is overlapped does not resume afterwards: A 0-20 with B 4-7 becomes A 0-3, B 4-7 and
// silence from 8.
void CDrumTrackSettings::NormalisePasses(bool removeSilences) {
    // Every pass that changes something removes an entry or shortens one, so the passes end; the cap is a
    // guard against a list that never settles.
    const size_t maxPasses = 2 * m_entries.size() + 4;
    for (size_t pass = 0; pass < maxPasses; ++pass) {
        if (removeSilences)
            RemoveSilences();
        bool changed = false;
        for (auto current = m_entries.begin(); current != m_entries.end(); ++current) {
            if (current == m_entries.begin())
                continue;
            CDrumStyle& previous = *std::prev(current);
            if (int64_t(previous.GetLastMeasure()) >= current->GetFirstMeasure()) {
                previous.SetLastMeasure(int32_t(int64_t(current->GetFirstMeasure()) - 1));
                changed = true;
            }
            // Joining moves the later entry's start back and empties the earlier one, which is
            // erased after the loop so that the iteration stays valid. A run collapses in one
            // pass: A 0-3, A 4-7, A 8-11 gives 0-7 at the second entry and 0-11 at the third.
            // Equal names with a gap between them stay apart.
            if (previous.GetName() == current->GetName() &&
                int64_t(previous.GetLastMeasure()) + 1 == current->GetFirstMeasure()) {
                current->SetFirstMeasure(previous.GetFirstMeasure());
                previous.SetLastMeasure(int32_t(int64_t(previous.GetFirstMeasure()) - 1));
                changed = true;
            }
        }
        RemoveEmptyRanges();
        if (!changed)
            break;
        // Ranges have moved, so old silences may no longer match the holes; they are dropped and
        // FillGaps makes new ones. Another pass is needed because erasing an empty entry can bring
        // two equal names together.
        removeSilences = true;
    }
    FillGaps();
}

void CDrumTrackSettings::RemoveSilences() {
    m_entries.remove_if([](const CDrumStyle& entry) { return entry.IsSilence(); });
}

void CDrumTrackSettings::RemoveEmptyRanges() {
    m_entries.remove_if(
        [](const CDrumStyle& entry) { return entry.GetLastMeasure() < entry.GetFirstMeasure(); });
}

void CDrumTrackSettings::FillGaps() {
    // New silences are collected apart so that the loop compares only the original neighbours. For
    // A 4-7 and B 12-end they cover 0-3 and 8-11.
    std::list<CDrumStyle> silences;
    if (!m_entries.empty() && m_entries.front().GetFirstMeasure() > 0)
        silences.push_back(Silence(0, int64_t(m_entries.front().GetFirstMeasure()) - 1));
    for (auto current = m_entries.begin(); current != m_entries.end(); ++current) {
        if (current == m_entries.begin())
            continue;
        const CDrumStyle& previous = *std::prev(current);
        const int64_t expected = int64_t(previous.GetLastMeasure()) + 1;
        // Overlaps are expected to be cut by now, so a mismatch means a hole.
        if (current->GetFirstMeasure() != expected)
            silences.push_back(Silence(expected, int64_t(current->GetFirstMeasure()) - 1));
    }
    if (m_entries.empty())
        silences.push_back(Silence(0, kOpen));
    else if (!m_entries.back().IsOpen())
        silences.push_back(Silence(int64_t(m_entries.back().GetLastMeasure()) + 1, kOpen));
    // The nodes are moved, not copied, to the back; the sort then brings each silence to its
    // place.
    m_entries.splice(m_entries.end(), silences);
    SortByStart();
}

void CDrumTrackSettings::SortByStart() {
    // std::list::sort is stable.
    m_entries.sort(
        [](const CDrumStyle& a, const CDrumStyle& b) { return a.GetFirstMeasure() < b.GetFirstMeasure(); });
}

// ---- Selection

void CDrumTrackSettings::Select(int index) {
    m_selection = index >= 0 && index < GetCount() ? index : -1;
}

std::list<CDrumStyle>::iterator CDrumTrackSettings::SelectedEntry() {
    if (m_selection < 0 || m_selection >= GetCount())
        return m_entries.end();
    return std::next(m_entries.begin(), m_selection);
}

std::list<CDrumStyle>::const_iterator CDrumTrackSettings::SelectedEntry() const {
    if (m_selection < 0 || m_selection >= GetCount())
        return m_entries.end();
    return std::next(m_entries.begin(), m_selection);
}

bool CDrumTrackSettings::IsFirstSelected() const {
    return m_selection == 0 && !m_entries.empty();
}

bool CDrumTrackSettings::IsLastOrNoneSelected() const {
    return SelectedEntry() == m_entries.end() || m_selection == GetCount() - 1;
}

const CDrumStyle* CDrumTrackSettings::GetNextOfSelected() const {
    auto selected = SelectedEntry();
    if (selected == m_entries.end() || std::next(selected) == m_entries.end())
        return nullptr;
    return &*std::next(selected);
}

CDrumStyle* CDrumTrackSettings::GetSelectedEntry() {
    auto selected = SelectedEntry();
    return selected == m_entries.end() ? nullptr : &*selected;
}

CDrumStyle* CDrumTrackSettings::GetNextOfSelected() {
    auto selected = SelectedEntry();
    if (selected == m_entries.end() || std::next(selected) == m_entries.end())
        return nullptr;
    return &*std::next(selected);
}

// Goes back over silences to the nearest named entry and leaves it at least one measure. With A
// 0-3, silence 4-7 and the selected entry at 8 the result is 1, which would leave A measure 0.
// Without a named entry before it the bound is 0.
int32_t CDrumTrackSettings::GetBeginLowerBound() const {
    auto selected = SelectedEntry();
    while (selected != m_entries.begin() && selected != m_entries.end()) {
        --selected;
        if (!selected->IsSilence())
            return int32_t(std::min<int64_t>(int64_t(selected->GetFirstMeasure()) + 1, kOpen));
    }
    return 0;
}

int32_t CDrumTrackSettings::GetBeginUpperBound() const {
    auto selected = SelectedEntry();
    if (selected == m_entries.end())
        return 0;
    if (selected->IsOpen())
        return kUpperBoundOpen;
    // The next named entry must keep a measure as well: with the selection on 0-3 and B on 4-9 the
    // bound is 8, leaving 8 for the selection and 9 for B. An open entry, silent or named, is met
    // first when nothing closed and named follows.
    for (auto it = std::next(selected); it != m_entries.end(); ++it) {
        if (it->IsOpen())
            return kUpperBoundOpen;
        if (!it->IsSilence())
            return it->GetLastMeasure() - 1;
    }
    // Reached only when no open entry follows, which a normalised list rules out.
    return selected->GetLastMeasure();
}

// ---- Walk

void CDrumTrackSettings::ResetWalk() {
    m_walk = m_entries.begin();
}

// Ranges in a normalised list do not overlap, so at most one entry matches. A measure before 0
// matches none and ends the walk.
void CDrumTrackSettings::WalkTo(int32_t measure) {
    m_walk = std::find_if(m_entries.begin(), m_entries.end(), [measure](const CDrumStyle& entry) {
        return entry.GetFirstMeasure() <= measure && measure <= entry.GetLastMeasure();
    });
}

CDrumStyle* CDrumTrackSettings::WalkNext() {
    if (m_walk == m_entries.end())
        return nullptr;
    // The pointer refers to the list's own entry and is valid only until an edit erases that
    // entry.
    CDrumStyle* entry = &*m_walk;
    ++m_walk;
    return entry;
}

bool CDrumTrackSettings::EnsureLoaded() {
    for (CDrumStyle& entry : m_entries) {
        if (!entry.IsSilence() && !entry.HasEvents())
            entry.Load(true);
        // Stops at the first entry with events, so later named entries may still be unloaded after
        // a true result.
        if (entry.HasEvents())
            return true;
    }
    return false;
}

int CDrumTrackSettings::CountNamed() const {
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const CDrumStyle& entry) { return !entry.IsSilence(); }));
}

// ---- Storage

void CDrumTrackSettings::Write(CZudWriter& writer) const {
    writer.WriteU16(uint16_t(std::min(CountNamed(), 0xFFFF)));
    for (const CDrumStyle& entry : m_entries) {
        // A silence needs no record. A list of silence 0-3, A 4-7 and silence from 8 is stored as
        // the count 1 and A's range and name.
        if (entry.IsSilence())
            continue;
        writer.WriteI32(entry.GetFirstMeasure());
        writer.WriteI32(entry.GetLastMeasure());
        writer.WriteString(entry.GetName());
    }
}

bool CDrumTrackSettings::Read(CZudReader& reader) {
    // Clearing first means that each failure below leaves the single silence, since the entries
    // are touched only after the whole record has been parsed.
    Clear();
    if (reader.GetVersion() < kFirstVersionWithEntries) {
        std::string name;
        if (!reader.ReadStringField(name))
            return false;
        if (!name.empty())
            Append(name);
        return true;
    }
    if (!reader.FieldFits(2))
        return false;
    const uint16_t count = reader.ReadU16();
    // Checked before the vector is allocated, so a damaged count cannot ask for more entries than
    // the record could hold: 100 entries need at least 1000 bytes.
    if (!reader.FieldFits(size_t(count) * kMinStoredEntryBytes))
        return false;
    struct SStored {
        int32_t first;
        int32_t last;
        std::string name;
    };
    std::vector<SStored> stored(count);
    for (SStored& entry : stored) {
        entry.first = std::max(reader.ReadI32(), 0);
        entry.last = reader.ReadI32();
        entry.name = reader.ReadString();
        // Names may be longer than the minimum counted above, so each entry is checked again.
        if (reader.Overrun())
            return false;
    }
    // Each distinct style file is read once.
    std::map<std::string, CDrumStyle> loaded;
    auto styleOf = [&loaded](const std::string& name) {
        auto found = loaded.find(name);
        if (found == loaded.end()) {
            CDrumStyle style;
            style.SetName(name);
            style.Load(true);
            found = loaded.emplace(name, std::move(style)).first;
        }
        // Returns a copy, so setting an entry's range does not alter the style kept in the map.
        return found->second;
    };
    // Entries in the order the writer keeps (named, rising, apart, each range whole) give the same list as
    // inserting them one by one, built in one pass; anything else is inserted one by one.
    bool ordered = true;
    for (size_t i = 0; i < stored.size() && ordered; ++i) {
        // Ranges 0-3 and 4-7 pass; 0-4 and 4-7 do not, because both claim measure 4. Holes are
        // allowed, as Normalise fills them.
        ordered = !stored[i].name.empty() && stored[i].last >= stored[i].first &&
                  (i == 0 || int64_t(stored[i - 1].last) < stored[i].first);
    }
    if (ordered) {
        // Takes out the silence that Clear left, so that the stored entries can be appended in
        // order.
        m_entries.clear();
        for (const SStored& entry : stored) {
            CDrumStyle style = styleOf(entry.name);
            style.SetRange(entry.first, entry.last);
            m_entries.push_back(std::move(style));
        }
        Normalise(true);
        return true;
    }
    if (stored.size() > kMaxUnorderedEntries)
        return false;
    // Cuts the last entry back before each insertion, just as InsertRange does.
    for (const SStored& entry : stored)
        InsertStyle(styleOf(entry.name), entry.first, entry.last, true);
    return true;
}
