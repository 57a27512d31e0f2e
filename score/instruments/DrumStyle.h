#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>

// One percussion note of a drum style, timed relative to the beat so that it fits any tick resolution and
// measure length.
struct CDrumEvent {
    uint16_t measure = 0;  // pattern measure, 0-based
    uint8_t beat = 0;      // beat within the measure, 0-based
    uint16_t fraction = 0; // position within the beat, thousandths of a beat
    uint8_t key = 0;       // MIDI note (the drum sound)
    uint16_t duration = 0; // thousandths of a beat
    uint8_t velocity = 0;

    // Capture: position and duration in ticks from the start of a measure of the given length and beat
    // count. Ticks per beat of 0 (no beats, or a measure shorter than its beats) changes nothing.
    void SetTiming(int32_t position, int32_t duration, int32_t measureLength, int32_t beatsPerMeasure);
    // Playback: the offset in ticks (0 when ticks per beat is 0) and the duration in ticks (at least 1).
    int32_t GetOffset(int32_t measureLength, int32_t beatsPerMeasure) const;
    int32_t GetDuration(int32_t measureLength, int32_t beatsPerMeasure) const;

    bool operator==(const CDrumEvent&) const = default;
};

// The name of a genre index ("Rock", "Pop", ...); "Unknown" above 23.
std::string GetDrumGenreName(int index);

// A named, repeating drum pattern a few measures long, kept in "<name>.qld" in the folder "Style". Styles are
// read from the per-user data folder first and from the program folder when the user has none of that name;
// they are written only to the per-user folder. As an entry of a score's pattern list a style also carries
// the range of score measures it plays over.
//
// The file: "QLDP", u16 version 1, u8 genre, u16 beats, u16 measures, u32 event count, 9-byte events, all
// little-endian.
class CDrumStyle {
public:
    static constexpr int32_t kOpenEnd = 2147483647;
    static constexpr uint16_t kFileVersion = 1;
    static constexpr const char* kFolder = "Style";
    static constexpr const char* kExtension = ".qld";
    static constexpr int kGenreCount = 24;

    CDrumStyle() = default;
    // A copy has its own events and its cursor at the beginning of them.
    CDrumStyle(const CDrumStyle& other);
    CDrumStyle& operator=(const CDrumStyle& other);

    // The file of the style in the per-user (or the program) folder's "Style"; with createFolder the per-user
    // "Style" folder is made when missing. Empty for a name that is no plain file name ("/", "\", "..",
    // control characters, too long): such a style opens and writes no file.
    std::filesystem::path GetPath(bool createFolder, bool perUser) const;
    // Whether the file opens in the per-user or, failing that, the program folder.
    bool Exists() const;
    // Reads the file (header, and with events its events). An empty name, or no file in either folder, is
    // not an error: true, no events. A damaged file (magic, version above 1, pattern length 0, events cut
    // short) answers false, keeps what was read before the damage and is reported once.
    bool Load(bool withEvents);
    // Writes the file into the per-user "Style" folder, creating it; false when the name is no plain file
    // name or the file cannot be written (no file is left behind).
    bool Save() const;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string_view name) { m_name = name; }
    // The file name less its folder and extension (everything before the last "."; a name without a dot
    // whole).
    void SetNameFromFileName(std::string_view fileName);
    // No name and no events; genre, beats, measures and range stay.
    void Clear();
    bool HasEvents() const { return !m_events.empty(); }
    const std::list<CDrumEvent>& GetEvents() const { return m_events; }
    // Appends the event; the pattern grows to hold its measure and beat.
    void AddEvent(const CDrumEvent& event);
    void SetMinMeasures(uint16_t measures);

    // The event walk: BeginMeasure selects the pattern measure that plays in a score measure (the pattern
    // repeats every GetMeasures() measures from the first measure on); NextEvent returns that measure's
    // events in list order, then null.
    void BeginMeasure(int32_t scoreMeasure);
    const CDrumEvent* NextEvent();

    // "  5 - 8  \tRock", "  9 - ...\tPop"; a silence shows nothing after the tab.
    std::string GetListText() const;

    uint8_t GetGenre() const { return m_genre; }
    void SetGenre(uint8_t genre) { m_genre = genre; }
    uint16_t GetMeasures() const { return m_measures; }
    uint16_t GetBeats() const { return m_beats; }
    void SetBeats(uint16_t beats) { m_beats = beats; }
    void SetMeasures(uint16_t measures) { m_measures = measures; }
    int32_t GetFirstMeasure() const { return m_firstMeasure; }
    int32_t GetLastMeasure() const { return m_lastMeasure; }
    void SetFirstMeasure(int32_t measure) { m_firstMeasure = measure; }
    void SetLastMeasure(int32_t measure) { m_lastMeasure = measure; }
    void SetRange(int32_t first, int32_t last) {
        m_firstMeasure = first;
        m_lastMeasure = last;
    }
    bool IsOpen() const { return m_lastMeasure == kOpenEnd; }
    bool IsSilence() const { return m_name.empty(); }

    // The file's bytes.
    std::string ToFileBytes() const;
    // Reads a file's bytes into the style (used by Load). False for a damaged file, with problem set.
    bool ParseFile(const uint8_t* data, size_t size, bool withEvents, const char*& problem);

private:
    std::list<CDrumEvent> m_events;
    // The walk's position in this style's own events and the pattern measure it returns (-1: every event).
    std::list<CDrumEvent>::const_iterator m_cursor = m_events.end();
    int32_t m_patternMeasure = -1;
    std::string m_name;
    uint8_t m_genre = 0;
    uint16_t m_measures = 1;
    uint16_t m_beats = 1;
    int32_t m_firstMeasure = 0;
    int32_t m_lastMeasure = kOpenEnd;
};
