#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "score/instruments/DrumStyle.h"

class CMidi;
class CMidiTrack;

// Turns the percussion notes of a measure range of a MIDI sequence into a drum style.
//
// The range is counted in measures of the source part: the chosen track's part, or the sequence's first part
// for every track. A MIDI system that holds several equal measures is captured measure by measure, the way
// the drum track plays it back, so each event lands in its own pattern measure with that measure's length.
// Notes of other parts are placed by the measures of the source part at their tick. Only the first note of
// a tie chain is taken, with the duration of the whole chain.
struct SDrumCaptureRange {
    CMidiTrack* track = nullptr; // null: every track of the sequence
    int32_t firstMeasure = 1;    // 1-based
    int32_t length = 1;          // measures
};
// Fills the style's events, beats and pattern length from the range (its name and genre are left alone).
// False when the source part has no measures; the style then holds no events.
bool CaptureDrumEvents(CMidi& midi, const SDrumCaptureRange& range, CDrumStyle& style);

// What the drum-pattern capture dialog shows and does, without a window: the source and genre lists, the
// name, the range and its limits, and the capture at OK.
class CDrumTrackCreateModel {
public:
    struct SSourceLine {
        std::string text;
        CMidiTrack* track = nullptr; // null: "All"
    };
    struct SGenreLine {
        std::string text;
        int genre = 0;
    };
    // What OK came to. Saved and SaveFailed close the dialog; the others leave it open.
    enum EAcceptResult { Saved, SaveFailed, EmptyName, InvalidName, KeptExisting, NoEvents };

    explicit CDrumTrackCreateModel(CMidi* midi);

    // Values the caller presets before Init.
    void SetName(const std::string& name) { m_name = name; }
    void SetGenre(int genre) { m_genre = genre; }
    void SetLength(int32_t length) { m_length = length; }

    // Opening: the source lines (every track by its full display name, and "All", sorted by text; "All"
    // chosen), the genre lines (sorted by text, the given genre chosen), then the range brought in bounds.
    void Init();
    bool IsInitialised() const { return m_initialised; }

    const std::vector<SSourceLine>& GetSourceLines() const { return m_sources; }
    const std::vector<SGenreLine>& GetGenreLines() const { return m_genres; }
    int GetSourceIndex() const { return m_source; }
    // Choosing a source re-bounds the range once the model is initialised.
    void SetSourceIndex(int index);
    // The line of a genre index, -1 when none.
    int FindGenreLine(int genre) const;
    int GetGenre() const { return m_genre; }
    const std::string& GetName() const { return m_name; }
    int32_t GetFirstMeasure() const { return m_first; }
    int32_t GetLength() const { return m_length; }
    // A typed first measure or length; the range is re-bounded once the model is initialised.
    void SetFirstMeasure(int32_t first);
    void SetRangeLength(int32_t length);

    // The measures of the chosen source (the part's, or the whole sequence's for "All"), and the up-down
    // limits: 1 to total for the first measure, 1 to what is left from it for the length.
    int32_t GetTotalMeasures() const;
    int32_t GetFirstMeasureMax() const;
    int32_t GetLengthMax() const;
    // Brings first measure and length inside the source's measures.
    void UpdateRange();

    // OK: checks the name, asks confirmOverwrite when a style of that name exists (false keeps the dialog
    // open), captures the range and saves the style into the per-user folder. The captured style is kept.
    EAcceptResult Accept(const std::function<bool()>& confirmOverwrite);
    const CDrumStyle& GetStyle() const { return m_style; }

private:
    CMidiTrack* GetSourceTrack() const;

    CMidi* m_midi;
    std::vector<SSourceLine> m_sources;
    std::vector<SGenreLine> m_genres;
    std::string m_name;
    int m_genre = 0;
    int m_source = 0;
    int32_t m_first = 1;
    int32_t m_length = 1;
    bool m_initialised = false;
    CDrumStyle m_style;
};
