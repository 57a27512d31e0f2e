/*
 * Holds the default values of the score's colours and text symbols in constant tables and serves
 * them in two ways. The register functions enter them in a settings store, and the lookup
 * functions return a default by id without needing a store. Both ways read the same tables for
 * colours and text rows, so a changed table entry reaches both. The octave-line and chord values
 * and the common size of 100 are written out in each function instead and have to be changed
 * together.
 */
#include "score/layout/PainterSettings.h"

#include "score/model/PropertiesOwner.h"

namespace {

struct ColourDefault {
    int32_t id;
    uint32_t colour;
};

// In the order of the colour preference page.
constexpr ColourDefault kColourDefaults[] = {
    {1552, 0x000000}, {1553, 0xFFAAFF}, {1554, 0x000000}, {1555, 0x0000CC}, {1556, 0x00CC00},
    {1557, 0xCC0000}, {1558, 0x999999}, {1569, 0x808080}, {1570, 0x804000}, {1559, 0x999999},
    {1560, 0x9999FF}, {1562, 0x99FF99}, {1563, 0xFF9999}, {1564, 0x408080}, {1568, 0xF9EDD7},
    {1565, 0x00FFFF}, {1567, 0xFFD639}, {1566, 0xFFFFFF}, {1561, 0xC0FFFF},
};

// One text row covers five consecutive ids starting at base. Bases must lie at least five apart,
// or the ids of two rows would collide.
struct TextRow {
    int32_t base;
    const char* face;
    bool bold;
    bool italic;
};

constexpr TextRow kTextRows[] = {
    {TextSymbolSetting::MultimeasureRests, "Times New Roman", true, true},
    {TextSymbolSetting::Tuplets, "Times New Roman", true, true},
    {TextSymbolSetting::Dynamics, "Times New Roman", true, true},
    {TextSymbolSetting::CodaMarkings, "Times New Roman", true, true},
    {TextSymbolSetting::Tempo, "Times New Roman", true, true},
    {TextSymbolSetting::Expression, "Times New Roman", false, true},
    {TextSymbolSetting::MeasureNumbers, "Arial", false, false},
};

constexpr const char* kChordFace = "Arial";

} // namespace

// The position in this array is the painter's table index, so the order matters and does not
// follow the ids. Of the 19 colours with a default, 1552 has no entry here.
const int32_t kScoreColourTableSettings[18] = {1554, 1555, 1556, 1557, 1558, 1559, 1560, 1562, 1563,
                                               1564, 1565, 1567, 1566, 1561, 1553, 1568, 1569, 1570};

// A result of 0 does not show that the id is unknown, since 1552 and 1554 are registered as black.
uint32_t ScoreColourDefault(int32_t id) {
    for (const ColourDefault& d : kColourDefaults)
        if (d.id == id)
            return d.colour;
    return 0;
}

void RegisterScoreColourSettings(IPropertiesOwner& settings) {
    for (const ColourDefault& d : kColourDefaults)
        settings.AddDword(d.id, true, d.colour);
}

std::string TextSymbolDefaultFace(int32_t id) {
    for (const TextRow& row : kTextRows)
        if (row.base == id)
            return row.face;
    if (id == TextSymbolSetting::OctavaFace)
        return "Times New Roman";
    if (id == TextSymbolSetting::ChordFace)
        return kChordFace;
    return "";
}

// Finds the row by the id's distance from its base: 8288 is 8286 + 2, the italic flag of the
// expression row, and gives 1, while 8290 is 8286 + 4 and gives the size 100. A face id gives 0,
// as do the chord font's bold and italic flags.
int32_t TextSymbolDefaultInt(int32_t id) {
    for (const TextRow& row : kTextRows) {
        if (id == row.base + 1)
            return row.bold ? 1 : 0;
        if (id == row.base + 2)
            return row.italic ? 1 : 0;
        if (id == row.base + 3)
            return 0;
        if (id == row.base + 4)
            return 100;
    }
    if (id == TextSymbolSetting::OctavaSize || id == TextSymbolSetting::ChordSize)
        return 100;
    return 0;
}

// The offsets 1 to 4 must agree with those TextSymbolDefaultInt tests, or a lookup would differ
// from the registered value.
void RegisterTextSymbolSettings(IPropertiesOwner& settings) {
    for (const TextRow& row : kTextRows) {
        settings.AddString(row.base, false, row.face, true);
        settings.AddBool(row.base + 1, false, row.bold);
        settings.AddBool(row.base + 2, false, row.italic);
        settings.AddBool(row.base + 3, false, false);
        settings.AddInt(row.base + 4, false, 100);
    }
    settings.AddString(TextSymbolSetting::OctavaFace, true, "Times New Roman", true);
    settings.AddInt(TextSymbolSetting::OctavaSize, true, 100);
    settings.AddString(TextSymbolSetting::ChordFace, false, kChordFace, true);
    settings.AddBool(TextSymbolSetting::ChordItalic, false, false);
    settings.AddBool(TextSymbolSetting::ChordBold, false, false);
    settings.AddInt(TextSymbolSetting::ChordSize, false, 100);
    // Guitar chords: colour (black), default display mode (name and frets), long quality names, diagram
    // scale.
    settings.AddInt(8193, false, 0);
    settings.AddInt(8194, false, 0);
    settings.AddBool(8196, false, false);
    settings.AddInt(8203, false, 100);
}
