#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "score/model/MeasureSimplePosChunk.h"

struct tagLogFont;

// The 56-byte chord description of a guitar chord symbol: root and slash-bass note codes, the quality and two
// extension texts as fixed-width Windows-1252 fields, the diagram geometry (strings in the high nibble, fret
// rows in the low one), the base fret and one 16-bit word per string.
//
// Note code: bits 0-5 index " CDEFGAB" (8 and above give no letter), bit 6 adds "#", bit 7 adds "b".
// String word: bits 0-3 fret, bits 4-5 state (1 played, 2 muted), bit 7 a barre starts here, bits 8-11 its
// fret, bits 12-15 the string where it ends.
struct CGuitarChordData {
    static constexpr size_t kQualityWidth = 4;
    static constexpr size_t kExtension1Width = 6;
    static constexpr size_t kExtension2Width = 10;
    static constexpr int kMaxStrings = 16;

    uint8_t root = 0;
    uint8_t bass = 0;
    std::array<char, kQualityWidth> quality{};
    std::array<char, kExtension1Width> extension1{};
    std::array<char, kExtension2Width> extension2{};
    uint8_t geometry = 0;
    uint8_t baseFret = 0;
    std::array<uint16_t, kMaxStrings> strings{};

    int GetStringCount() const { return geometry >> 4; }
    int GetFretCount() const { return geometry & 0x0F; }
    // The description as fourteen 32-bit words (big-endian byte order) and back.
    std::array<uint32_t, 14> ToWords() const;
    static CGuitarChordData FromWords(const std::array<uint32_t, 14>& words);

    bool operator==(const CGuitarChordData&) const = default;
};

// All 56 bytes zero.
void ClearGuitarChordData(CGuitarChordData& data);
// Fills a fixed-width field from UTF-8 text: converted to Windows-1252 and zero-padded. False (the field
// unchanged) when the text does not fit or holds a character that code page lacks.
template <size_t N> bool SetChordField(std::array<char, N>& field, std::string_view text);
bool SetChordFieldBytes(char* field, size_t width, std::string_view text);
template <size_t N> bool SetChordField(std::array<char, N>& field, std::string_view text) {
    return SetChordFieldBytes(field.data(), N, text);
}
// Appends the note name of a code (letter, then "#" and "b" for bits 6 and 7); nothing for a letter code
// of 8 or more.
void AppendChordNote(std::string& name, uint8_t code);
// "maj", "ma", "M" → "maj" (long form) or "M"; "min", "mi", "m" → "min" or "m"; anything else unchanged.
std::string TranslateChordQuality(std::string_view quality, bool longForm);
// The chord's name in UTF-8 (root, quality, extensions, "/" and bass); answers its length in characters.
int32_t GetChordName(const CGuitarChordData& data, std::string& name, bool longForm);
// The name font: face, weight 700 when bold, italic, height (−14 in mode 2, else −10) × size / 100.
void MakeChordNameFont(tagLogFont& font, std::string_view face, bool bold, bool italic, int32_t sizePercent,
                       int32_t mode);

// A guitar chord symbol ('guch'): a chord name and an optional fret diagram above the staff, a positioned
// symbol. Its display mode 0 follows the document's mode; 1..4 select modes 0..3 (name and diagram, diagram
// only, name only, nothing).
//
// Record body: the positioned-symbol body, root u8, bass u8, the three fixed-width text fields, geometry u8,
// base fret u8, one u16 per string, display mode u8 (from version 515).
class CGuitarChordChunk : public CMeasureSimplePosChunk {
public:
    static constexpr uint32_t kTag = MakeTag("guch");
    // Palette command "Guitar chord".
    static constexpr uint32_t kCommandGuitarChord = 16531;
    // Undo label "Delete guitar chord".
    static constexpr uint32_t kLabelDeleteGuitarChord = 44067;
    // From this version on the record carries the display mode.
    static constexpr uint16_t kFirstVersionWithDisplayMode = 515;
    // A new symbol's geometry: six strings, five fret rows.
    static constexpr uint8_t kDefaultGeometry = 0x65;
    // Document settings.
    static constexpr int32_t kSettingColour = 8193;
    static constexpr int32_t kSettingDisplayMode = 8194;
    static constexpr int32_t kSettingLongForm = 8196;
    static constexpr int32_t kSettingScale = 8203;

    explicit CGuitarChordChunk(int32_t id);

    const CGuitarChordData& GetDescription() const { return m_data; }
    int32_t GetDisplayMode() const { return m_displayMode; }
    // Stores both directly (the display mode kept within 0..4).
    void SetDescription(const CGuitarChordData& data, int32_t displayMode);
    // Records the change (directly without a history).
    void SetDescriptionWithUndo(COperationTransaction* transaction, const CGuitarChordData& data,
                                int32_t displayMode);
    // The mode shown: the own one, or the document's for display mode 0.
    int32_t GetEffectiveMode() const;
    // The transposer's hook after it changed the chord: nothing to do; −1.
    int32_t OnTransposed() { return -1; }

    // Vertical extents in staff steps.
    virtual int32_t GetExtentAbove() const { return 2; }
    virtual int32_t GetExtentBelow() const { return 0; }
    // The settings used when the symbol has no measure.
    void SetSettingsLink(IPropertiesOwner* settings) { m_settings = settings; }
    IPropertiesOwner* GetDocumentSettings() const override;

    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // The name and diagram through a CGuitarChordChunkDrawer, anchored at the hit record's anchor and the
    // position word, in the document's chord colour, name font and scale.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // In the group "Delete guitar chord": a cleared description, the word 0 and the deletion, so that undo
    // gives all three back.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    uint32_t GetPaletteCommandId() const override { return kCommandGuitarChord; }
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    int32_t ReadSetting(int32_t id, int32_t fallback) const;

    CGuitarChordData m_data;
    int32_t m_displayMode = 0;
    IPropertiesOwner* m_settings = nullptr;
};

// Records the insertion of a guitar chord with the id at the position (created directly without a history)
// and returns it; null without a transaction or a measure.
CGuitarChordChunk* InsertGuitarChord(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                     int32_t position);
