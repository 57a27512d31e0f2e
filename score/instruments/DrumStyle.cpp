/*
 * Holds a repeating drum pattern, converts its events between ticks and thousandths of a beat, and
 * reads and writes it as a little-endian binary file. Load finds the file through GetPath and
 * passes its bytes to ParseFile, which appends each event with AddEvent; Save checks an existing
 * file with the same parser before writing the output of ToFileBytes. For playback, BeginMeasure
 * picks the pattern measure and rewinds the cursor, then NextEvent is called until it returns
 * null. The cursor points into the style's own list, so code that replaces or clears the list must
 * reset it too.
 */
#include "score/instruments/DrumStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "score/instruments/InstrumentFiles.h"

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'L', 'D', 'P'};
// Magic 4, version 2, genre 1, beats 2, measures 2 and event count 4 bytes.
constexpr size_t kHeaderBytes = 15;
// Measure 2, beat 1, fraction 2, key 1, duration 2 and velocity 1 bytes.
constexpr size_t kEventBytes = 9;
// A file larger than this is no drum style.
constexpr size_t kMaxFileBytes = 64 << 20;
// Longest file name (bytes) a style name may make.
constexpr size_t kMaxFileNameBytes = 255;

// The position in this table is the genre byte of the file, so reordering the names would change
// the genre of saved styles.
constexpr const char* kGenres[CDrumStyle::kGenreCount] = {"Rock",
                                                          "Pop",
                                                          "Rock & Roll",
                                                          "Rhythm & Blues",
                                                          "Blues",
                                                          "Dance",
                                                          "Disco",
                                                          "Triad Jazz",
                                                          "Contemp Jazz",
                                                          "Latin",
                                                          "Caribbean",
                                                          "Country & Western",
                                                          "World Music",
                                                          "Ballroom Standard",
                                                          "Ballroom Latin",
                                                          "Classic",
                                                          "Swing",
                                                          "Easy Jazz",
                                                          "Rap",
                                                          "House",
                                                          "Trance",
                                                          "AfroCuban",
                                                          "New Country",
                                                          "Waltz"};

// Ticks per beat; 0 when the measure has no beats or is shorter than its beats.
int64_t TicksPerBeat(int32_t measureLength, int32_t beatsPerMeasure) {
    // Whole-number division: 1920 ticks in 4 beats give 480, while 3 ticks in 4 beats give 0.
    // SetTiming and GetOffset must test for 0 before going on.
    return beatsPerMeasure == 0 ? 0 : int64_t(measureLength) / beatsPerMeasure;
}

uint16_t U16LE(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t U32LE(const uint8_t* p) {
    // Each byte is widened before the shift so that the top one cannot run into the sign bit of an
    // int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

bool IsStyleName(std::string_view name) {
    // The extension takes 4 of the 255 bytes, which leaves 251 for the name.
    return IsPlainFileName(name, kMaxFileNameBytes - std::strlen(CDrumStyle::kExtension));
}

} // namespace

void CDrumEvent::SetTiming(int32_t position, int32_t durationTicks, int32_t measureLength,
                           int32_t beatsPerMeasure) {
    // For a measure of 1920 ticks in 4 beats, position 1200 and duration 240 give beat 2, fraction
    // 500 and duration 500.
    const int64_t t = TicksPerBeat(measureLength, beatsPerMeasure);
    if (t == 0)
        return;
    // Values beyond a field's width are held at its limit rather than wrapped: a very long roll keeps the
    // longest duration the file can hold instead of turning short.
    beat = uint8_t(std::clamp<int64_t>(position / t, 0, 0xFF));
    fraction = uint16_t(std::clamp<int64_t>((position % t) * 1000 / t, 0, 999));
    duration = uint16_t(std::clamp<int64_t>(int64_t(durationTicks) * 1000 / t, 0, 0xFFFF));
}

int32_t CDrumEvent::GetOffset(int32_t measureLength, int32_t beatsPerMeasure) const {
    const int64_t t = TicksPerBeat(measureLength, beatsPerMeasure);
    if (t == 0)
        return 0;
    // Beat 2 with fraction 500 gives 960 + 240 = 1200 at 480 ticks per beat, and 600 at 240. Both
    // directions round down, so a position may come back slightly early: tick 1 of 480 is stored
    // as fraction 2 and returns as 0.
    return int32_t(std::clamp<int64_t>(t * beat + (t * fraction) / 1000, INT32_MIN, INT32_MAX));
}

int32_t CDrumEvent::GetDuration(int32_t measureLength, int32_t beatsPerMeasure) const {
    const int64_t t = TicksPerBeat(measureLength, beatsPerMeasure);
    const int64_t result = (t * duration) / 1000;
    // A note shorter than one tick, or a measure with 0 ticks per beat, still gets a length of 1.
    return result == 0 ? 1 : int32_t(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

std::string GetDrumGenreName(int index) {
    // Only the low byte counts: -1 becomes 255 and gives "Unknown", while 256 becomes 0 and gives
    // "Rock".
    const unsigned value = uint8_t(index);
    return value < unsigned(CDrumStyle::kGenreCount) ? kGenres[value] : "Unknown";
}

// The cursor cannot be copied, since it would point into the other style's list. Setting it from
// m_events here relies on m_events being declared before m_cursor.
CDrumStyle::CDrumStyle(const CDrumStyle& other)
    : m_events(other.m_events), m_cursor(m_events.begin()), m_patternMeasure(other.m_patternMeasure),
      m_name(other.m_name), m_genre(other.m_genre), m_measures(other.m_measures), m_beats(other.m_beats),
      m_firstMeasure(other.m_firstMeasure), m_lastMeasure(other.m_lastMeasure) {}

// The pattern measure is taken over but the walk restarts at the first event. As the copy
// operations are declared, there are no implicit moves: moving a style copies its list.
CDrumStyle& CDrumStyle::operator=(const CDrumStyle& other) {
    if (this == &other)
        return *this;
    m_events = other.m_events;
    m_cursor = m_events.begin();
    m_patternMeasure = other.m_patternMeasure;
    m_name = other.m_name;
    m_genre = other.m_genre;
    m_measures = other.m_measures;
    m_beats = other.m_beats;
    m_firstMeasure = other.m_firstMeasure;
    m_lastMeasure = other.m_lastMeasure;
    return *this;
}

std::filesystem::path CDrumStyle::GetPath(bool createFolder, bool perUser) const {
    // The name is checked before it is joined to a folder, so callers must be ready for an empty
    // path.
    if (!IsStyleName(m_name))
        return {};
    const std::filesystem::path folder =
        (perUser ? GetInstrumentUserFolder() : GetInstrumentProgramFolder()) / kFolder;
    // Only the per-user folder is ever created; asking for the program folder leaves the disk
    // unchanged.
    if (createFolder && perUser) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec); // a failure shows when the file is written
    }
    return folder / (m_name + kExtension);
}

bool CDrumStyle::Exists() const {
    std::error_code ec;
    for (bool perUser : {true, false}) {
        const std::filesystem::path path = GetPath(false, perUser);
        if (!path.empty() && std::filesystem::is_regular_file(path, ec))
            return true;
    }
    return false;
}

// Appends to the events already present, so the caller clears them first. The size is checked
// before each group of fields is read, and a failure keeps the fields and events stored up to that
// point.
bool CDrumStyle::ParseFile(const uint8_t* data, size_t size, bool withEvents, const char*& problem) {
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0) {
        problem = "is not a drum style";
        return false;
    }
    if (size < 6) {
        problem = "ends inside its header";
        return false;
    }
    // Checked before any field is stored, so a file of a newer version leaves the style unchanged.
    if (U16LE(data + 4) > kFileVersion) {
        problem = "has a newer format version";
        return false;
    }
    // Eleven bytes reach through the measure count, which is all a load without events needs.
    if (size < 11) {
        problem = "ends inside its header";
        return false;
    }
    m_genre = data[6];
    m_beats = U16LE(data + 7);
    const uint16_t measures = U16LE(data + 9);
    if (measures == 0) {
        problem = "has a pattern length of 0";
        return false;
    }
    m_measures = measures;
    if (!withEvents)
        return true;
    if (size < kHeaderBytes) {
        problem = "ends inside its header";
        return false;
    }
    const uint32_t count = U32LE(data + 11);
    // The count is bounded by the bytes that follow it.
    const size_t available = (size - kHeaderBytes) / kEventBytes;
    // A file of 33 bytes has room for (33 - 15) / 9 = 2 events; if its header claims 5, those 2
    // are read and the file is then reported as cut short. Bytes beyond the claimed count are
    // ignored.
    const size_t readable = std::min<size_t>(count, available);
    const uint8_t* p = data + kHeaderBytes;
    for (size_t i = 0; i < readable; ++i, p += kEventBytes) {
        CDrumEvent event;
        event.measure = U16LE(p);
        event.beat = p[2];
        event.fraction = U16LE(p + 3);
        event.key = p[5];
        event.duration = U16LE(p + 6);
        event.velocity = p[8];
        // This may raise the header's measures and beats: an event in measure 4 makes a 4-measure
        // pattern 5 measures long.
        AddEvent(event);
    }
    if (readable < count) {
        problem = "ends before its last event";
        return false;
    }
    return true;
}

bool CDrumStyle::Load(bool withEvents) {
    if (m_name.empty())
        return true;
    m_events.clear();
    // Clearing the list invalidates the cursor. At the end, NextEvent returns null until
    // BeginMeasure is called.
    m_cursor = m_events.end();
    std::error_code ec;
    std::filesystem::path path = GetPath(false, true);
    if (path.empty())
        return true; // no file can belong to this name: the entry plays silence
    // The program folder is used only when the per-user file is missing; a damaged per-user file
    // is reported, not replaced by the program's copy.
    if (!std::filesystem::exists(path, ec))
        path = GetPath(false, false);
    if (path.empty() || !std::filesystem::exists(path, ec))
        return true;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
    // This text stands when the read itself fails; ParseFile overwrites it when it refuses the
    // bytes.
    const char* problem = "cannot be read or is too large";
    if (bytes && ParseFile(bytes->data(), bytes->size(), withEvents, problem))
        return true;
    ReportInstrumentFileProblem(path, problem,
                                HasEvents() ? "The events read before the damage" : "A silent style");
    return false;
}

// The field order and widths must match ParseFile. Two events give 15 + 2 * 9 = 33 bytes.
std::string CDrumStyle::ToFileBytes() const {
    std::string out(reinterpret_cast<const char*>(kMagic), 4);
    PutU16(out, kFileVersion);
    out += char(m_genre);
    PutU16(out, m_beats);
    PutU16(out, m_measures);
    PutU32(out, uint32_t(m_events.size()));
    for (const CDrumEvent& event : m_events) {
        PutU16(out, event.measure);
        out += char(event.beat);
        PutU16(out, event.fraction);
        out += char(event.key);
        PutU16(out, event.duration);
        out += char(event.velocity);
    }
    return out;
}

bool CDrumStyle::Save() const {
    const std::filesystem::path path = GetPath(true, true);
    if (path.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
        // The existing file is parsed with its events, so one cut short also counts as damaged.
        // The probe keeps this style unchanged, and a false answer from KeepDamagedFile ends the
        // save before anything is written.
        CDrumStyle probe;
        const char* problem = nullptr;
        const bool clean = bytes && probe.ParseFile(bytes->data(), bytes->size(), true, problem);
        if (!KeepDamagedFile(path, clean))
            return false;
    }
    return SaveInstrumentFile(path, ToFileBytes());
}

void CDrumStyle::SetNameFromFileName(std::string_view fileName) {
    // Both separators are accepted on every platform. Only the last dot ends the name:
    // "Style/My.Groove.qld" gives "My.Groove".
    const size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        fileName = fileName.substr(slash + 1);
    const size_t dot = fileName.rfind('.');
    m_name = std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

void CDrumStyle::Clear() {
    m_name.clear();
    m_events.clear();
    m_cursor = m_events.end();
}

void CDrumStyle::AddEvent(const CDrumEvent& event) {
    m_events.push_back(event);
    // Both grow as 16-bit values; an event in measure 65535 cannot be covered and is never played.
    if (event.measure + 1 > m_measures && event.measure + 1 <= 0xFFFF)
        m_measures = uint16_t(event.measure + 1);
    // The beat is an 8-bit value, so the count reaches at most 256 and needs no limit check like
    // the one for measures.
    if (event.beat + 1 > m_beats)
        m_beats = uint16_t(event.beat + 1);
}

// Only lengthens the pattern; a smaller value is ignored, so no event falls outside it.
void CDrumStyle::SetMinMeasures(uint16_t measures) {
    if (measures > m_measures)
        m_measures = measures;
}

void CDrumStyle::BeginMeasure(int32_t scoreMeasure) {
    m_cursor = m_events.begin();
    if (m_measures == 0) {
        // A pattern of no measures plays nothing.
        m_cursor = m_events.end();
        return;
    }
    // The subtraction is done in 64 bits so that it cannot overflow. With first measure 4 and a
    // pattern of 4 measures, score measure 10 is 6 measures on and plays pattern measure 2.
    const uint32_t distance = uint32_t(int64_t(scoreMeasure) - m_firstMeasure);
    m_patternMeasure = int32_t(distance % m_measures);
}

// The events need not be sorted, so the walk runs through the whole list for each measure and
// skips the others. The returned pointer refers to the list's own element and is valid only while
// that event stays in it.
const CDrumEvent* CDrumStyle::NextEvent() {
    while (m_cursor != m_events.end()) {
        const CDrumEvent& event = *m_cursor++;
        if (m_patternMeasure == -1 || event.measure == m_patternMeasure)
            return &event;
    }
    return nullptr;
}

std::string CDrumStyle::GetListText() const {
    char text[64];
    // Measures are 0-based inside and shown from 1; the wider type keeps the addition from
    // overflowing at the largest measure.
    if (IsOpen())
        std::snprintf(text, sizeof text, "%3lld - ...\t", static_cast<long long>(m_firstMeasure) + 1);
    else
        std::snprintf(text, sizeof text, "%3lld - %-3lld\t", static_cast<long long>(m_firstMeasure) + 1,
                      static_cast<long long>(m_lastMeasure) + 1);
    // The name is appended outside the fixed buffer, so its length is not limited by it.
    return text + m_name;
}
