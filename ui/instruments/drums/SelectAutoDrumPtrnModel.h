#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "score/instruments/DrumTrackSettings.h"

// One style file found in a "Style" folder: its name (the file name less ".qld") and its header's values.
struct SDrumStyleRecord {
    std::string name;
    int32_t beats = 1;
    int32_t measures = 1;
    int32_t genre = 0;

    bool operator==(const SDrumStyleRecord&) const = default;
};

// What the Automatic Drum Track dialog shows and does, without a window: the list of style files, the score's
// pattern list as the dialog edits it (a copy), the state of the Begin, End and swap controls, and the part
// that gets the drum track. Measures are 0-based in the list and 1-based in the controls.
class CSelectAutoDrumPtrnModel {
public:
    // The from-measure control's range.
    static constexpr int32_t kMinFromMeasure = 1;
    static constexpr int32_t kMaxFromMeasure = 999;
    // The style list's columns: name, genre, beats, measures.
    static constexpr int kStyleColumns = 4;

    // Every "*.qld" file of the folders, in folder order, as a record from its header. A file whose header
    // cannot be read, or whose name can name no style, is left out.
    static std::vector<SDrumStyleRecord> ListStyleFiles(const std::vector<std::filesystem::path>& folders);
    // The style files of the per-user "Style" folder, then those of the program's.
    static std::vector<SDrumStyleRecord> ListStyleFiles();
    // The list's first order: more beats first; for equal beats the name that compares greater (byte by
    // byte) first.
    static bool CompareStyleRecords(const SDrumStyleRecord& a, const SDrumStyleRecord& b);

    // ---- The style list
    // Sorts the records (stably, so that of two equal records the one found first stays first) and lists
    // each name once: a record whose exact name is listed already is dropped. The selection goes.
    void SetStyleRecords(std::vector<SDrumStyleRecord> records);
    int GetStyleCount() const { return int(m_styles.size()); }
    const SDrumStyleRecord& GetStyle(int row) const { return m_styles[size_t(row)]; }
    // A row's column texts: the name, the genre's name, the beats and the measures.
    std::vector<std::string> GetStyleTexts(int row) const;
    // A click on a column header: the rows sorted ascending by that column, texts compared upper-cased and
    // numbers as numbers; rows that compare equal keep their order. The selected style stays selected.
    void SortStyles(int column);
    // -1 (or any index outside the rows) selects nothing.
    void SelectStyle(int row);
    int GetSelectedStyle() const { return m_selectedStyle; }
    // The row of the style of that exact name, or -1.
    int FindStyle(const std::string& name) const;

    // ---- The pattern list
    // A copy of the score's list, normalised without silences, with the first line selected; the parts' names
    // in part order and the index of the drum part (-1 for none: the first part when there is one).
    void Init(const CDrumTrackSettings& settings, const std::vector<std::string>& partNames, int drumPart);
    const CDrumTrackSettings& GetSettings() const { return m_settings; }
    // One line per entry ("  1 - 4  \tRock", "  5 - ...\t").
    std::vector<std::string> GetPatternLines() const;
    int GetSelectedLine() const { return m_selectedLine; }
    // The line chosen in the pattern list box (-1: none).
    void SelectLine(int line);

    // The from-measure control's value, kept within 1 to 999 (0 becomes 1).
    void SetFromMeasure(int32_t measure);
    int32_t GetFromMeasure() const { return m_fromMeasure; }

    // "Insert": the selected style from the from measure on; nothing without a selected style.
    void Insert();
    // "Insert Silents": a silence from the from measure on.
    void InsertSilence();
    // "X": the selected entry's range falls to its neighbours (or becomes silence).
    void RemoveSelected();
    // "Delete all": one silence over the whole piece.
    void DeleteAll();
    // "Swap with prev." and "Swap with next": the selected entry changes places with its neighbour and stays
    // selected; false when there is no such neighbour.
    bool SwapWithPrevious();
    bool SwapWithNext();
    // Begin and End edited (1-based measures, kept within the controls' ranges): the selected entry's range
    // moves; the neighbours give way or fill the gap with silence. Nothing while the control is hidden.
    void SetBegin(int32_t begin);
    void SetEnd(int32_t end);

    // What the Begin, End and swap controls show.
    struct SControls {
        bool beginShown = false;
        int32_t beginMin = 1;
        int32_t beginMax = 1;
        int32_t begin = 1;
        bool endShown = false;
        int32_t endMin = 1;
        int32_t endMax = 1;
        int32_t end = 1;
        bool swapPreviousEnabled = false;
        bool swapNextEnabled = false;
    };
    const SControls& GetControls() const { return m_controls; }

    // ---- The part list
    // "1", "2: Drums", ...
    const std::vector<std::string>& GetPartLines() const { return m_partLines; }
    // Shown only when there are two parts or more.
    bool IsPartListShown() const { return m_partLines.size() >= 2; }
    // A line chosen: its part gets the drum track (the first part when the index names none).
    void SelectPart(int index);
    int GetDrumPart() const { return m_drumPart; }

private:
    // Lists the entries again and selects the line that was selected plus delta (the last line when the list
    // got shorter; line 0 when none was selected).
    void RefillPatternList(int delta);
    // Selects the line of the first entry that starts at the measure.
    void SelectEntryByStart(int32_t first);
    void UpdateControls();

    std::vector<SDrumStyleRecord> m_styles;
    int m_selectedStyle = -1;
    CDrumTrackSettings m_settings;
    int m_selectedLine = -1;
    int32_t m_fromMeasure = kMinFromMeasure;
    SControls m_controls;
    std::vector<std::string> m_partLines;
    int m_drumPart = -1;
};
