#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "score/instruments/DrumStyle.h"

class CZudReader;
class CZudWriter;

// The score's automatic drum track: an ordered list of entries, each a drum style playing over a range of
// measures, with silences (entries without a name) wherever no style plays. After every edit the list is a
// clean partition of the measures: sorted by first measure, contiguous from measure 0, exactly the last entry
// open to the end, and no two neighbours with the same name.
class CDrumTrackSettings {
public:
    // From this version on the stored list holds counted entries; before it, one style name.
    static constexpr uint16_t kFirstVersionWithEntries = 296;

    // One silence over the whole piece.
    CDrumTrackSettings();
    // Copies the entries with their events; the cursors of the copy start afresh.
    CDrumTrackSettings(const CDrumTrackSettings& other);
    CDrumTrackSettings& operator=(const CDrumTrackSettings& other);

    // Same names and ranges, entry by entry.
    bool operator==(const CDrumTrackSettings& other) const;

    const std::list<CDrumStyle>& GetEntries() const { return m_entries; }
    int GetCount() const { return int(m_entries.size()); }

    // ---- Editing; each ends normalised.
    // A new entry of the style (loaded with its events) from first to the end.
    void Insert(std::string_view name, int32_t first);
    // The list's last entry first ends at first - 1; then a new entry from first to last.
    void InsertRange(std::string_view name, int32_t first, int32_t last);
    // The style from the first measure of the last entry plus 1 (0 for an empty list).
    void Append(std::string_view name);
    // One silence over the whole piece.
    void Clear();
    // The selected entry's range falls to its neighbours or becomes silence; nothing when none is selected.
    void RemoveSelected();
    // The selected entry and its next (previous) neighbour exchange their ranges; false when nothing is
    // selected or there is no such neighbour.
    bool SwapWithNext();
    bool SwapWithPrevious();

    // ---- Normalisation
    void Normalise(bool removeSilences);
    void RemoveSilences();
    void RemoveEmptyRanges();
    void FillGaps();
    // Stable: entries with equal first measures keep their order.
    void SortByStart();

    // ---- Selection, for the dialog. -1 clears it; an index outside the list selects nothing.
    void Select(int index);
    int GetSelection() const { return m_selection; }
    bool IsFirstSelected() const;
    bool IsLastOrNoneSelected() const;
    // The entry after the selected one, or null.
    const CDrumStyle* GetNextOfSelected() const;
    // The selected entry and the one after it, for the dialog's range edits (null when there is none).
    // Changing a range leaves the list to be normalised by the caller.
    CDrumStyle* GetSelectedEntry();
    CDrumStyle* GetNextOfSelected();
    // The lowest and highest first measure the selected entry may be moved to.
    int32_t GetBeginLowerBound() const;
    int32_t GetBeginUpperBound() const;

    // ---- The walk by which the MIDI model generates the drum track.
    void ResetWalk();
    // The cursor goes to the first entry whose range holds the measure, or to the end.
    void WalkTo(int32_t measure);
    // The entry at the cursor (null at the end); the cursor advances.
    CDrumStyle* WalkNext();
    // Loads the events of named entries that have none; true as soon as an entry has events.
    bool EnsureLoaded();

    int CountNamed() const;

    // Stored form: u16 count of named entries, then per entry first, last (i32) and the name (string).
    void Write(CZudWriter& writer) const;
    // Rebuilds the list from the stored form, loading each style file once; the result is the list that
    // inserting the entries one by one gives. A list that does not lie whole before the end of the record, or
    // one of more than 4096 entries out of the writer's order, leaves one silence (false).
    bool Read(CZudReader& reader);

private:
    std::list<CDrumStyle>::iterator SelectedEntry();
    std::list<CDrumStyle>::const_iterator SelectedEntry() const;
    // Appends the style over the range (the last entry first cut back when asked), sorts and normalises.
    void InsertStyle(CDrumStyle style, int32_t first, int32_t last, bool cutLast);
    bool SwapWith(bool next);
    // The passes of Normalise: cut overlaps, merge equal neighbours, drop empty ranges, fill the gaps.
    void NormalisePasses(bool removeSilences);

    std::list<CDrumStyle> m_entries;
    std::list<CDrumStyle>::iterator m_walk = m_entries.end();
    int m_selection = -1;
};
