#pragma once

#include <cstdint>
#include <string>

class IPropertiesOwner;

// The settings the score painter and its font cache read, with the defaults they are registered with.

// Program settings (preferences of the application's store), dwords 0x00BBGGRR.
namespace ScoreColourSetting {
constexpr int32_t Default = 1552;
constexpr int32_t Error = 1553;
constexpr int32_t FirstVoice = 1554; // + voice 0-3
constexpr int32_t Hidden = 1558;
constexpr int32_t FirstHiddenVoice = 1559;
constexpr int32_t ImageBackground = 1561;
constexpr int32_t Selected = 1564;
constexpr int32_t Highlighted = 1565;
constexpr int32_t PageBackground = 1566;
constexpr int32_t HighlightedVerticalEvent = 1567;
constexpr int32_t SelectedMeasure = 1568;
constexpr int32_t Margins = 1569;
constexpr int32_t Slurs = 1570;
} // namespace ScoreColourSetting

// The setting behind each entry of the painter's 18-entry colour table.
extern const int32_t kScoreColourTableSettings[18];
// The registered default of a score colour setting (1552-1570); 0 for any other id.
uint32_t ScoreColourDefault(int32_t id);
// Registers 1552-1570 (dwords, loaded from the profile) into the store's current set, in the order of the
// colour preference page.
void RegisterScoreColourSettings(IPropertiesOwner& settings);

// Document settings: the rows of the "Text symbols" page (face B, bold B+1, italic B+2, underline B+3,
// size percent B+4), the octave-line font and the guitar-chord font.
namespace TextSymbolSetting {
constexpr int32_t MultimeasureRests = 8256;
constexpr int32_t Tuplets = 8262;
constexpr int32_t Dynamics = 8268;
constexpr int32_t CodaMarkings = 8274;
constexpr int32_t Tempo = 8280;
constexpr int32_t Expression = 8286;
constexpr int32_t MeasureNumbers = 8293;
constexpr int32_t OctavaFace = 8213;
constexpr int32_t OctavaSize = 8214;
constexpr int32_t ChordFace = 8197;
constexpr int32_t ChordItalic = 8198;
constexpr int32_t ChordBold = 8200;
constexpr int32_t ChordSize = 8201;
} // namespace TextSymbolSetting

// Registered defaults of the text-symbol settings, by id: face names, flags (0 or 1) and sizes (percent).
// An id that is not a text-symbol setting gives "" or 0.
std::string TextSymbolDefaultFace(int32_t id);
int32_t TextSymbolDefaultInt(int32_t id);
// Registers the text-symbol rows, the octave-line font and the guitar-chord font into the store's current
// preferences set with their defaults (not loaded from the profile: a document starts with them).
void RegisterTextSymbolSettings(IPropertiesOwner& settings);
