#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMeasure;
class COperationTransaction;
class CTabulatureNoteChunk;
class CVerticalEventChunk;

// Chooses a string and a fret for every fret number of a tablature time slice (the tablature chords of one
// vertical event) together: every assignment of the notes, in pitch order, to strictly rising strings is
// scored, and the cheapest one is written into the notes with undo. Low frets, a small hand span and
// closeness to the previous chord's hand position are cheap; negative frets and frets beyond the reach of a
// string are very dear, so any playable assignment wins. Built on the stack for one assignment.
class CTabFingering {
public:
    // One assignment: per string the note on it (null when free) and its fret (-1 when free), and its cost.
    struct FingeringCandidate {
        std::vector<CTabulatureNoteChunk*> notesByString;
        std::vector<int32_t> fretByString;
        int32_t cost = 0;
    };

    // Frets up to these are free of the high-fret cost: strings 0 and 1, string 2, every other string.
    static constexpr int32_t kHighFretLowStrings = 12;
    static constexpr int32_t kHighFretThirdString = 14;
    static constexpr int32_t kHighFretOtherStrings = 24;
    static constexpr int32_t kNegativeFretCost = 10000;
    static constexpr int32_t kHighFretCost = 1000;
    // A span of fretted notes beyond this many frets costs kSpanCost per fret of span.
    static constexpr int32_t kComfortableSpan = 3;
    static constexpr int32_t kSpanCost = 100;
    // Pitches beyond a string's open pitch + this many frets lie outside the playable range.
    static constexpr int32_t kHighestFret = 24;

    // The whole pass over the event's tablature chords: a hand position below 0 takes the lowest fret of the
    // previous event's tablature chords (0 when there is none or it lies above 24). Notes beyond the number
    // of strings are deleted with undo, the highest first; a measure without strings is left alone.
    void Assign(COperationTransaction* transaction, CVerticalEventChunk* event, int32_t handPosition);

    // The steps of Assign, for a measure and the notes to place (in any order).
    void SetNotes(const CMeasure* measure, std::vector<CTabulatureNoteChunk*> notes);
    // Stable sort by pitch; pitches outside lowest..highest sort last; on equal pitches the higher voice
    // first.
    void SortNotes(int32_t lowest, int32_t highest);
    // Every assignment of the sorted notes to strictly rising strings becomes a candidate.
    void Enumerate();
    // Every candidate's cost for the hand position.
    void Score(int32_t handPosition);
    // The first candidate of the lowest cost writes its frets and strings into its notes with undo. False
    // without candidates.
    bool ApplyBest(COperationTransaction* transaction);

    const std::vector<CTabulatureNoteChunk*>& GetNotes() const { return m_notes; }
    const std::vector<FingeringCandidate>& GetCandidates() const { return m_candidates; }
    // The measure's string count (its line count, 0 without measure).
    int32_t GetStringCount() const;

private:
    int32_t OpenPitch(int32_t string) const;
    void EnumerateFrom(size_t note, int32_t firstString, FingeringCandidate& partial);

    std::vector<CTabulatureNoteChunk*> m_notes;
    const CMeasure* m_measure = nullptr;
    std::vector<FingeringCandidate> m_candidates;
};
