#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CStemArticulations;
class CZudReader;

// The symbol records of a staff block in a ZUD file below version 512, parsed into plain values, and the
// pure conversions the legacy reader applies to them (ZudLegacyRecords.cpp). The reader's steps that turn
// these records into score objects live in ZudLegacyChords.cpp, ZudLegacySpanning.cpp and
// ZudLegacyTexts.cpp.
//
// Coordinates are kept as stored (page-image pixels); the reader converts them with the page's resolution
// when it places a symbol, so that a page without a resolution skips its symbols instead of dividing by 0.

// Version gates of the record header and bodies.
namespace ZudLegacyVersion {
constexpr uint16_t kLyricOffset = 266;       // 'vrte'/'grcn' lyric offsets; slurs and ties store 4 points
constexpr uint16_t kArticulationBytes = 273; // 'stem' articulation bytes B to F
constexpr uint16_t kNoteExtra = 274;         // 'not~' trailing 2 bytes
constexpr uint16_t kNewPedalSteps = 275;     // 'ped^'/'ped~'/'pedd' layout
constexpr uint16_t kWideKind = 278;          // 16-bit kind of lines
constexpr uint16_t kBeamExtents = 280;       // 'beam' extents, 'tupl' two extra values
constexpr uint16_t kLineExtra = 284;         // 'acc^' ... one more value
constexpr uint16_t kHeaderFlags = 285;       // header with flags and a 16-bit offset
constexpr uint16_t kStemExtra = 289;         // 'stem' three more bytes after F
constexpr uint16_t kSymbolExtra = 290;       // extra bytes of 'cres', 'acct', 'dyna', 'temp', 'not~'
constexpr uint16_t kVoice = 291;             // 16-bit voices
constexpr uint16_t kTrillExtra = 292;        // 'tril' extra byte
constexpr uint16_t kStemExtra2 = 293;        // 'stem' one more byte
constexpr uint16_t kTieVoice = 294;          // 16-bit voice of ties
constexpr uint16_t kSlurExtra = 295;         // 'slur' extra byte
constexpr uint16_t kStemExtra3 = 296;        // 'stem' four more bytes
constexpr uint16_t kRitardandoExtra = 297;   // 'ritt' extra value
constexpr uint16_t kStylesAsStored = 298;    // text style indices need no shift from here on
constexpr uint16_t kArpeggioOption = 299;    // 'arpg' option byte
} // namespace ZudLegacyVersion

struct SZudLegacyPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SZudLegacyPoint&) const = default;
};

// One symbol record. Fields a record does not store stay 0 (the voices -1).
struct SZudLegacyRecord {
    uint32_t tag = 0;
    uint8_t size = 0;
    uint8_t flags = 0;
    // Offset as stored: a pixel distance from 285 on (offsetInPixels), taken unchanged below.
    int32_t offset = 0;
    bool offsetInPixels = false;
    // Bounding box in pixels; all 0 when the tag has none.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // Column of the record in its row (the reader's column numbering); -1 until numbered.
    int32_t column = -1;

    // Body.
    int32_t oldId = 0;
    int32_t kind = 0;
    int32_t voice = -1; // modulo 4 with the sign kept
    int32_t textOffset = 0;
    int32_t noteValue = 0;
    int32_t dots = 0;
    int32_t stemFlags = 0;
    std::array<uint8_t, 6> articulation{}; // bytes A to F
    std::array<SZudLegacyPoint, 4> points{};
    int32_t arrow = 0;
    int32_t option = 0;
    int32_t endingByte = 0;
    int32_t endingCount = 0;
    int32_t accidental = 0;
    int32_t count = 0; // key-signature accidentals, pedal steps n
    int32_t step = 0;
    int32_t numerator = 0;
    int32_t denominator = 0;
    int32_t beatsPerMinute = 0;
    int32_t actual = 0;
    int32_t normal = 0;
    int32_t value = 0;  // pedal-step index
    int32_t pedalX = 0; // pixels
    std::array<uint8_t, 56> chord{};

    static constexpr uint8_t kFlagHidden = 2;
    static constexpr int32_t kStemUp = 8;
    static constexpr int32_t kClefChangeInMeasure = 128;
    bool IsHidden() const { return (flags & kFlagHidden) != 0; }
    bool HasBox() const;
};

// Reads one record (header and body) at the reader's position. Below 275 a 'ped~' is read as a 'ped^'.
// Past the end of the data the reader yields zeros and sets its overrun flag; the caller tests it.
void ReadZudLegacyRecord(CZudReader& reader, uint16_t version, SZudLegacyRecord& record);

// Pixels to page units (1/9144 inch) at the resolution, truncating; false when the resolution is not
// positive (the value is then left 0).
bool ConvertLegacyPixels(int32_t pixels, int32_t resolution, int32_t& pageUnits);

// The packed vertical position of a y in page units on a staff of spacing s (page units): staff step 8 (the
// top line) at y = 0, 256 units per step. False when s is not positive.
bool LegacyPackedHeight(int32_t y, int32_t spacing, int32_t& packed);

// The articulation record and fermata of a chord from its articulation bytes A to F.
void LegacyArticulations(const std::array<uint8_t, 6>& bytes, CStemArticulations& articulations,
                         int32_t& fermata);

// The inner points of a slur or tie of a file below 266, which stores only its two ends (in P3 and P4):
// computes P1 to P4 of the curve from them and the box's top, all in pixels. The computed points are
// narrowed to 16 bits as the older program stored them.
void ComputeLegacyCurvePoints(std::array<SZudLegacyPoint, 4>& points, int32_t boxTop, bool tie);

// Rounding of the older program: the value truncated towards zero, plus 1 when the rest is at least 0.5.
int32_t LegacyRound(double value);

// The text of a tuplet of actual notes in the time of normal ones.
std::string LegacyTupletText(int32_t actual, int32_t normal);

// A block's text area and the texts its 'text' and lyric records refer to by offsets counted back from its
// end. Offsets outside the area give nothing.
class CZudLegacyTextArea {
public:
    CZudLegacyTextArea() = default;
    explicit CZudLegacyTextArea(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    // The text (UTF-8) and style index of a 'text' record; false when the offset lies outside the area.
    bool GetText(int32_t offset, std::string& text, int32_t& style) const;
    // One verse of a lyric item: the kind byte and the text (UTF-8).
    struct SVerse {
        uint8_t kind = 0;
        std::string text;
    };
    // The verses of a lyric item; false when the offset lies outside the area.
    bool GetLyric(int32_t offset, std::vector<SVerse>& verses) const;

private:
    // The position p of an offset and the length stored there; false when outside the area.
    bool Locate(int32_t offset, size_t fieldBytes, size_t& position, int32_t& length) const;

    std::vector<uint8_t> m_bytes;
};

// The separator and text of a lyric verse: kind 12 gives '-' (an empty text becomes "-"), 14 '-', 15 '_'
// (an empty text becomes "_"), anything else ' '.
char LegacyLyricSeparator(uint8_t kind, std::string& text);
