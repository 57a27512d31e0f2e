#pragma once

// Snapping note starts and ends (or durations) of a MIDI sequence onto grids of ticks, the chord unification
// of one-voice conversion, and the finder of tuplet-like runs that stay out of straight quantization.

#include <cstdint>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class COperationTransaction;

// Ticks of a note value (1 breve, 2 whole ... 9 128th) with dots: each dot adds the previous addition halved.
int32_t NoteValueLength(const CMidi& sequence, int32_t code, int32_t dots);
// NoteValueLength * a / b, at least 1 tick; the remainder of the division goes to remainder when given.
// Triplet grids use a = 2, b = 3.
int32_t GridLength(const CMidi& sequence, int32_t a, int32_t b, int32_t code, int32_t dots,
                   int32_t* remainder = nullptr);

// One entry of a tuplet run: a note (null for a rest) and its length rounded to the tuplet grid.
struct CMidiTupletEntry {
    CMidiNote* note = nullptr;
    int32_t length = 0;
};

// A run of notes and rests that fills whole straight grid cells in tuplet time (ratio notes in the time of
// timeOf).
struct CMidiTupletRun {
    std::vector<CMidiTupletEntry> entries;
    int32_t start = 0;
    int32_t total = 0;
    int32_t ratio = 2;
    int32_t timeOf = 3;
};

// A plain value built on the stack by each caller. Grids below one tick are taken as one tick. With a
// transaction every change of one call is recorded in one undo group; without one the model is changed
// directly.
class CMidiQuantizer {
public:
    // Rounding modes of Quantize and of the durations.
    static constexpr int32_t kModeShorten = 0;
    static constexpr int32_t kModeLengthen = 1;
    static constexpr int32_t kModeJustify = 2;

    CMidiQuantizer() = default;

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    // Closeness to a grid line that counts as on the line (callers set max(grid / 3, 1)).
    int32_t GetTolerance() const { return m_tolerance; }
    void SetTolerance(int32_t tolerance) { m_tolerance = tolerance; }
    // When set, tuplet-like runs keep their times.
    bool GetTupletFlag() const { return m_tuplets; }
    void SetTupletFlag(bool on) { m_tuplets = on; }
    // When set, only marked events change.
    bool GetMarkedOnly() const { return m_markedOnly; }
    void SetMarkedOnly(bool on) { m_markedOnly = on; }
    // When given, only the listed events change (the notes of one recording, say).
    void SetOnlyEvents(std::vector<const CMidiTrackEvent*> events);
    // When set, a note whose length rounds to nothing keeps one grid instead of being removed.
    bool GetKeepNotes() const { return m_keepNotes; }
    void SetKeepNotes(bool on) { m_keepNotes = on; }
    COperationTransaction* GetTransaction() const { return m_transaction; }
    void SetTransaction(COperationTransaction* transaction) { m_transaction = transaction; }

    // value rounded to a multiple of grid: down (mode 0 and unknown modes), up (mode 1) or to the nearest
    // (mode 2; exactly half way rounds down).
    int32_t Quantize(int32_t value, int32_t grid) const;

    // Starts to the start grid and ends to the end grid, every track of every part.
    void QuantizeEnds(CMidi& sequence, int32_t startGrid, int32_t endGrid);
    // Starts to the start grid and durations by the mode to the duration grid.
    void QuantizeDurations(CMidi& sequence, int32_t startGrid, int32_t durationGrid);
    void QuantizePartDurations(CMidiPart& part, int32_t startGrid, int32_t durationGrid);
    void QuantizeTrackDurations(CMidiTrack& track, int32_t startGrid, int32_t durationGrid);
    // Notes starting together get one common length by the mode, cut where the next chord starts.
    void UnifyChords(CMidi& sequence);

    // The per-measure passes.
    void QuantizeMeasureEnds(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid);
    void QuantizeMeasureDurations(CMidiMeasure& measure, int32_t startGrid, int32_t durationGrid);
    void UnifyChordsInMeasure(CMidiMeasure& measure, bool unify);

    // Takes the notes of the measure's tuplet runs out of the work list (only with the tuplet flag).
    void ExcludeTupletNotes(CMidiMeasure& measure, int32_t grid, std::vector<CMidiTrackEvent*>& list) const;
    // The runs of ratio notes in the time of timeOf on the straight grid.
    void FindTupletRuns(std::vector<CMidiTupletRun>& runs, CMidiMeasure& measure, int32_t ratio,
                        int32_t timeOf, int32_t grid) const;
    // Builds the run starting at first; false when no run counts there. last receives the last note the run
    // took (first when it took no other).
    bool BuildTupletRun(CMidiTupletRun& run, CMidiMeasure& measure, CMidiNote* first, int32_t grid,
                        int32_t tupletGrid, CMidiNote*& last) const;
    // The next note after `after` (from the start for null) in list order that is the first piece of its tie
    // chain and whose tied duration lies within the tolerance of a multiple of the grid; null when none.
    CMidiNote* FindTupletCandidate(CMidiMeasure& measure, CMidiTrackEvent* after, int32_t grid) const;

private:
    enum class Pass { Ends, Durations };
    void QuantizeMeasure(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid, Pass pass);
    void QuantizeTrack(CMidiTrack& track, int32_t startGrid, int32_t endGrid, Pass pass);
    // Whether value lies within the tolerance of a multiple of grid.
    bool IsOnGrid(int32_t value, int32_t grid) const;
    bool Skips(const CMidiTrackEvent* event) const;
    // Removes the note with its tie pieces (undoable with a transaction).
    void RemoveNote(CMidiNote* note);
    void SetTiedDuration(CMidiNote* note, int32_t duration);

    int32_t m_mode = kModeJustify;
    int32_t m_tolerance = 0;
    bool m_tuplets = false;
    bool m_markedOnly = false;
    bool m_onlyListed = false;
    // Sorted, for the lookup in Skips.
    std::vector<const CMidiTrackEvent*> m_onlyEvents;
    bool m_keepNotes = false;
    COperationTransaction* m_transaction = nullptr;
};
