#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "score/structure/ZudLegacyRecord.h"

class CStemArticulations;
class CZudReader;

// The bodies of the symbol records of a staff block in a ZUD file below version 512, and the value rules the
// older-file reader applies to them. The steps that turn records into score objects are members of
// CZudLegacyReader (ZudLegacySymbols.cpp and the files beside it).

// Version gates of the record bodies.
namespace ZudLegacyVersion {
constexpr uint16_t kLyricOffset = 266;       // 'vrte'/'grcn' lyric offsets
constexpr uint16_t kFourPointCurves = 266;   // slurs and ties store all four points
constexpr uint16_t kArticulationBytes = 273; // 'stem' articulation bytes B to F
constexpr uint16_t kNoteExtra = 274;         // 'not~' trailing 2 bytes
constexpr uint16_t kNewPedalSteps = 275;     // 'ped^'/'ped~'/'pedd' layout
constexpr uint16_t kWideKind = 278;          // 16-bit kind of lines
constexpr uint16_t kBeamExtents = 280;       // 'beam' extents, 'tupl' two extra values
constexpr uint16_t kLineExtra = 284;         // 'acc^' ... one more value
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

// Reads the body of a record whose header has been read, by its tag and the file version. Coordinates stay
// in pixels; below 275 a 'ped~' becomes a 'ped^'. Past the end of the data the reader yields zeros and sets
// its overrun flag; the caller tests it.
void ReadLegacyRecordBody(CZudReader& reader, uint16_t version, SLegacySymbolRecord& record);

// The packed vertical position of a y in page units on a staff of spacing s (page units): staff step 8 (the
// top line) at y = 0, 256 units per step. False when s is not positive.
bool LegacyPackedHeight(int32_t y, int32_t spacing, int32_t& packed);

// The articulation record and fermata of a chord from its articulation bytes A to F.
void LegacyArticulations(const std::array<uint8_t, 6>& bytes, CStemArticulations& articulations,
                         int32_t& fermata);

// The inner points of a slur or tie of a file below 266, which stores only its two ends (in P3 and P4):
// computes P1 to P4 of the curve from them and the box's top, all in pixels. The computed points are
// narrowed to 16 bits as the older program stored them.
void ComputeLegacyCurvePoints(std::array<SLegacyPoint, 4>& points, int32_t boxTop, bool tie);

// Rounding of the older program: the value truncated towards zero, plus 1 when the rest is at least 0.5.
int32_t LegacyRound(double value);

// The text of a tuplet of actual notes in the time of normal ones.
std::string LegacyTupletText(int32_t actual, int32_t normal);

// A block's text area and the texts its 'text' and lyric records refer to by offsets counted back from its
// end. Offsets outside the area give nothing.
class CZudLegacyTextArea {
public:
    // A view of the bytes, which must outlive it.
    explicit CZudLegacyTextArea(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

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

    std::span<const uint8_t> m_bytes;
};

// The separator and text of a lyric verse: kind 12 gives '-' (an empty text becomes "-"), 14 '-', 15 '_'
// (an empty text becomes "_"), anything else ' '.
char LegacyLyricSeparator(uint8_t kind, std::string& text);
