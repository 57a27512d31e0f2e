/*
 * Keeps a chord description (root, bass, quality, extensions and one word per string) with a
 * display mode, and turns it into a name, a hit record and a drawing. BuildHitRects and Draw both
 * start from GetChordName, MakeChordNameFont and GetEffectiveMode, so a change to one of these
 * moves the clickable area along with the picture. Edits pass through SetDescriptionWithUndo,
 * which deletion and pasting also use inside their own undo groups. The text fields hold
 * Windows-1252 bytes of fixed width, while names are UTF-8. Read and WriteBody must keep the same
 * field order.
 */
#include "score/model/GuitarChordChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/Arithmetic.h"
#include "platform/CodePage.h"
#include "platform/LogFont.h"
#include "platform/Utf8Text.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/GuitarChordChunkDrawer.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpGuitarChordChunk.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;
// Points per centimetre-like scale of the diagram: one grid unit in layout units at 100 %.
constexpr double kDiagramUnit = 28.346456692913385;
// A stored mode of 0 follows the document's setting; 1 to 4 stand for the effective modes 0 to 3.
constexpr int32_t kMaxDisplayMode = 4;
// Tool-mode bits of the palette manager and the extra bit that makes a symbol match any tool.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
// Has an effect only together with kModeInsert: it lets command 0, no tool, match an insertion.
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;
constexpr uint32_t kExtraMatchAll = 0x1;

// An on/off preference: the store registers the long-form switch and the name font's flags as flags, and
// reading a flag as a number answers -1 (no such number), so both kinds are asked.
bool ReadFlag(const IPropertiesOwner* settings, int32_t id) {
    return settings && (settings->GetPreferenceBool(id) || settings->GetPreferenceInt(id) > 0);
}

// A fixed-width field up to its first zero byte.
template <size_t N> std::string_view FieldText(const std::array<char, N>& field) {
    // A field filled to its last byte has no zero, so its full width is taken instead of reading
    // on into the next field.
    const char* end = static_cast<const char*>(std::memchr(field.data(), 0, N));
    return std::string_view(field.data(), end ? size_t(end - field.data()) : N);
}

// The description's 56 bytes in order.
std::array<uint8_t, 56> ToBytes(const CGuitarChordData& data) {
    std::array<uint8_t, 56> bytes{};
    bytes[0] = data.root;
    bytes[1] = data.bass;
    std::memcpy(&bytes[2], data.quality.data(), CGuitarChordData::kQualityWidth);
    std::memcpy(&bytes[6], data.extension1.data(), CGuitarChordData::kExtension1Width);
    std::memcpy(&bytes[12], data.extension2.data(), CGuitarChordData::kExtension2Width);
    bytes[22] = data.geometry;
    bytes[23] = data.baseFret;
    for (int i = 0; i < CGuitarChordData::kMaxStrings; ++i) {
        // High byte first: 0x0103 becomes the bytes 1 and 3. FromWords puts them together in the
        // same order.
        bytes[size_t(24 + 2 * i)] = uint8_t(data.strings[size_t(i)] >> 8);
        bytes[size_t(25 + 2 * i)] = uint8_t(data.strings[size_t(i)]);
    }
    return bytes;
}
} // namespace

std::array<uint32_t, 14> CGuitarChordData::ToWords() const {
    const std::array<uint8_t, 56> bytes = ToBytes(*this);
    std::array<uint32_t, 14> words{};
    // The first byte goes to the top of the word whatever the machine's byte order. Root 1, bass 0
    // and quality "m" (0x6D) give 0x01006D00 as the first word.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = (uint32_t(bytes[4 * i]) << 24) | (uint32_t(bytes[4 * i + 1]) << 16) |
                   (uint32_t(bytes[4 * i + 2]) << 8) | bytes[4 * i + 3];
    return words;
}

CGuitarChordData CGuitarChordData::FromWords(const std::array<uint32_t, 14>& words) {
    std::array<uint8_t, 56> bytes{};
    // The reverse of ToWords: b = 0 takes the top byte with a shift of 24, b = 3 the lowest with a
    // shift of 0.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
    CGuitarChordData data;
    data.root = bytes[0];
    data.bass = bytes[1];
    std::memcpy(data.quality.data(), &bytes[2], kQualityWidth);
    std::memcpy(data.extension1.data(), &bytes[6], kExtension1Width);
    std::memcpy(data.extension2.data(), &bytes[12], kExtension2Width);
    data.geometry = bytes[22];
    data.baseFret = bytes[23];
    for (int i = 0; i < kMaxStrings; ++i)
        data.strings[size_t(i)] = uint16_t((bytes[size_t(24 + 2 * i)] << 8) | bytes[size_t(25 + 2 * i)]);
    return data;
}

void ClearGuitarChordData(CGuitarChordData& data) {
    data = CGuitarChordData{};
}

bool SetChordFieldBytes(char* field, size_t width, std::string_view text) {
    std::string bytes;
    std::string back;
    // A character Windows-1252 lacks comes back as '?' and is refused.
    if (!Utf8ToEncoding(text, kEncodingWindows1252, bytes) ||
        !EncodingToUtf8(bytes, kEncodingWindows1252, back) || back != ToValidUtf8(text))
        return false;
    // The width counts Windows-1252 bytes, not UTF-8 ones, so an accented letter such as "é" takes
    // one place. A text of exactly the width fits and leaves no closing zero.
    if (bytes.size() > width)
        return false;
    // The field is touched only after every check has passed, so a refused text leaves the old
    // value. Zeroing it first keeps the tail of a longer old value from showing: "m" over "maj7"
    // would otherwise read "maj7".
    std::memset(field, 0, width);
    std::memcpy(field, bytes.data(), bytes.size());
    return true;
}

// The low six bits pick the letter, 1 for C up to 7 for B, and the top two add the accidentals:
// 0x44 gives "F#", 0x83 gives "Eb". Code 0 appends a blank.
void AppendChordNote(std::string& name, uint8_t code) {
    static constexpr char kLetters[] = " CDEFGAB";
    const uint8_t letter = code & 0x3F;
    // Letters 8 to 63 would run past the table; such a code appends nothing, not even its
    // accidental.
    if (letter >= 8)
        return;
    name += kLetters[letter];
    if (code & 0x40)
        name += '#';
    if (code & 0x80)
        name += 'b';
}

// Upper and lower case differ in meaning here: "M" is major and "m" is minor. A quality in neither
// list passes through unchanged.
std::string TranslateChordQuality(std::string_view quality, bool longForm) {
    if (quality == "maj" || quality == "ma" || quality == "M")
        return longForm ? "maj" : "M";
    if (quality == "min" || quality == "mi" || quality == "m")
        return longForm ? "min" : "m";
    return std::string(quality);
}

// Returns the length in characters, which BuildHitRects multiplies by a width per character. Root
// 1, quality "mi", first extension "7" and bass 0x83 give "Cm7/Eb" and 6 in the short form,
// "Cmin7/Eb" and 8 in the long form.
int32_t GetChordName(const CGuitarChordData& data, std::string& name, bool longForm) {
    name.clear();
    AppendChordNote(name, data.root);
    // The fields keep Windows-1252 bytes; the name is UTF-8.
    std::string field;
    EncodingToUtf8(FieldText(data.quality), kEncodingWindows1252, field);
    name += TranslateChordQuality(field, longForm);
    EncodingToUtf8(FieldText(data.extension1), kEncodingWindows1252, field);
    name += field;
    EncodingToUtf8(FieldText(data.extension2), kEncodingWindows1252, field);
    name += field;
    if (data.bass != 0) {
        name += '/';
        AppendChordNote(name, data.bass);
    }
    return int32_t(Utf8Length(name));
}

void MakeChordNameFont(tagLogFont& font, std::string_view face, bool bold, bool italic, int32_t sizePercent,
                       int32_t mode) {
    font = tagLogFont{};
    font.SetFaceName(std::string(face));
    font.weight = bold ? 700 : 0;
    font.italic = italic ? 1 : 0;
    // As in a Windows font description, a negative height asks for the height of the characters
    // without the cell's leading. At 150 percent, mode 2 gets -21 and the others -15. The product
    // is made in 64 bits so that a huge percentage is clamped instead of wrapping.
    font.height = ClampToInt32(int64_t(mode == 2 ? -14 : -10) * sizePercent / 100);
}

CGuitarChordChunk::CGuitarChordChunk(int32_t id) : CMeasureSimplePosChunk(kTag, id, kDefaultPitch) {
    m_data.geometry = kDefaultGeometry;
}

void CGuitarChordChunk::SetDescription(const CGuitarChordData& data, int32_t displayMode) {
    m_data = data;
    m_displayMode = std::clamp(displayMode, 0, kMaxDisplayMode);
}

void CGuitarChordChunk::SetDescriptionWithUndo(COperationTransaction* transaction,
                                               const CGuitarChordData& data, int32_t displayMode) {
    // Without a history the values are stored at once; otherwise the operation carries them.
    if (!IsRecording(transaction)) {
        SetDescription(data, displayMode);
        return;
    }
    // Its own group when the caller has none open (the caller's label names the edit).
    transaction->Begin(0);
    transaction->Add(std::make_unique<COpGuitarChordChunkChange>(this, data, displayMode));
    transaction->End();
}

IPropertiesOwner* CGuitarChordChunk::GetDocumentSettings() const {
    // Outside a measure the chord relies on its own settings pointer, which may be null, so
    // callers test the result.
    return GetMeasure() ? CMeasureSimplePosChunk::GetDocumentSettings() : m_settings;
}

int32_t CGuitarChordChunk::ReadSetting(int32_t id, int32_t fallback) const {
    const IPropertiesOwner* settings = GetDocumentSettings();
    // The fallback stands in for a missing store only; for a setting the store lacks, the store's
    // own answer is returned.
    return settings ? settings->GetPreferenceInt(id) : fallback;
}

int32_t CGuitarChordChunk::GetEffectiveMode() const {
    if (m_displayMode > 0)
        return m_displayMode - 1;
    // The setting has no "follow" value, so it is used as it is, within 0..3, whereas a stored
    // mode is one higher: stored 3 means mode 2.
    return std::clamp(ReadSetting(kSettingDisplayMode, 0), 0, 3);
}

void CGuitarChordChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                      std::vector<int32_t>& hitRects) {
    // The heights below are divided by half of this unit, so zero must not get through.
    if (sizeUnit <= 0)
        return;
    const double s = ReadSetting(kSettingScale, 100);
    const double k = kDiagramUnit * s / 100;
    const int64_t n = m_data.GetStringCount();
    const int64_t f = m_data.GetFretCount();
    const IPropertiesOwner* settings = GetDocumentSettings();
    tagLogFont font;
    // Only the height of this font is used, so the face and the styles can stay empty.
    MakeChordNameFont(font, {}, false, false,
                      settings ? settings->GetPreferenceInt(TextSymbolSetting::ChordSize) : 100, 0);
    const double h = std::ceil(std::abs(double(font.height)));
    std::string name;
    const int64_t length = GetChordName(m_data, name, ReadFlag(GetDocumentSettings(), kSettingLongForm));
    const int32_t mode = GetEffectiveMode();
    const double unit = sizeUnit * 0.5;

    // Each string takes 18 grid units. Six strings at 100 percent give a width of 3061, a span of
    // 2551 between the outer strings and a left of -1275, which centres the strings on x.
    int64_t width = int64_t(double(n) * 18 * k);
    const int64_t span = int64_t(double(std::max<int64_t>(n - 1, 0)) * 18 * k);
    const int64_t left = int64_t((18 - double(n) * 18) * s * kDiagramUnit / 200);
    // q reaches left and p right from the first string, and r is the height in staff steps. Mode 3
    // enters no branch and keeps all three at 0, so its record has no width but is still added.
    int64_t q = 0, p = 0, r = 0;
    if (mode == 0 || mode == 1) {
        const int baseFret = m_data.baseFret & 0x0F;
        // A base fret above 1 needs 40 more, and one of two digits another 20: fret 12 adds 60.
        // Only the low four bits count.
        if (baseFret > 1)
            width += 40;
        if (baseFret > 9)
            width += 20;
        q = int64_t(k * 18);
        const int64_t nameWidth = mode == 0 ? length * int64_t(h * 1.9) : 0;
        // A name widens the area only where it sticks out beyond the diagram; in mode 1 its width
        // is 0 and the diagram alone decides.
        q = std::max(q, nameWidth / 2 - span / 2);
        p = std::max(width, nameWidth / 2 + width / 2);
        // Half the size unit is the height of one step, so this turns the frets' layout height
        // into steps, plus one for the fraction cut off.
        r = int64_t(k * double(f) * 20 / unit) + 1;
        if (mode == 0)
            r += int64_t(h * 3.7 / unit);
    } else if (mode == 2) {
        const int64_t nameWidth = int64_t(double(length) * h * 1.9 * kDiagramUnit) / 2;
        // Taking off half the span cancels left below, so the left edge lies half the name's width
        // plus 20 from x. With 6 characters and h = 10, nameWidth is 1615 and, for six strings,
        // the edge is at x - 1635.
        q = nameWidth - span / 2 + 20;
        p = nameWidth + width / 2;
        r = int64_t(h * 2.7 / unit);
    }
    const int64_t x = int64_t(GetX()) + xOffset;
    const int64_t word = GetPitch();
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // One step is 256 in the position word, hence the factor on the height. The sums are made in
    // 64 bits and clamped, so that extreme positions cannot wrap.
    record->Set(this, ClampToInt32(x + left - q), ClampToInt32(word), ClampToInt32(x + left + p),
                ClampToInt32(word + (2 + r) * 256), ClampToInt32(x));
    hitRects.push_back(index);
}

bool CGuitarChordChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags,
                             int32_t /*extra*/) {
    if (!item)
        return false;
    const IPropertiesOwner* settings = GetDocumentSettings();
    const int32_t appearance = GetEffectiveMode();
    std::string name;
    GetChordName(m_data, name, ReadFlag(GetDocumentSettings(), kSettingLongForm));
    tagLogFont font;
    // Without a settings store the name is drawn in plain Arial at 100 percent, the size
    // BuildHitRects also assumes.
    MakeChordNameFont(font, settings ? settings->GetPreferenceString(TextSymbolSetting::ChordFace) : "Arial",
                      ReadFlag(settings, TextSymbolSetting::ChordBold),
                      ReadFlag(settings, TextSymbolSetting::ChordItalic),
                      settings ? settings->GetPreferenceInt(TextSymbolSetting::ChordSize) : 100, appearance);
    // The drawer points at this chord's own description and lives only for this call. The mask
    // keeps the 24 colour bits.
    CGuitarChordChunkDrawer drawer(&m_data, std::move(name), font,
                                   ColorRef(ReadSetting(kSettingColour, 0) & 0xFFFFFF));
    painter.DrawGuitarChord(item->GetAnchor(), GetPitch(), ReadSetting(kSettingScale, 100), drawer, flags,
                            appearance);
    return true;
}

bool CGuitarChordChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (!GetMeasure())
        return false;
    if (!IsRecording(transaction))
        return CMeasureSimplePosChunk::DeleteWithUndo(transaction, flag);
    // The description and the pitch are reset through recorded changes while the chord is still in
    // its measure, and the removal comes last. All share one group, so a single undo restores the
    // chord with its values.
    transaction->Begin(kLabelDeleteGuitarChord);
    CGuitarChordData cleared;
    cleared.geometry = kDefaultGeometry;
    SetDescriptionWithUndo(transaction, cleared, 0);
    SetPitchWithUndo(transaction, 0);
    transaction->Add(std::make_unique<COpGuitarChordChunkDel>(this));
    transaction->End();
    return true;
}

bool CGuitarChordChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                       uint32_t extra) const {
    (void)area;
    if (extra & kExtraMatchAll)
        return true;
    // Command 0 means that no tool is chosen, so a group deletion then takes chords too; with
    // another symbol's tool they are left alone.
    if ((mode & kModeDeleteGroup) && (command == 0 || command == kCommandGuitarChord))
        return true;
    if (mode & (kModeSelect | kModeProperties))
        return true;
    // An insertion without a tool matches only with the extra bit: mode 0x10 with command 0 fails,
    // 0x10010 passes.
    if (mode & kModeInsert)
        return command == kCommandGuitarChord || ((mode & kModeInsertAny) && command == 0);
    return false;
}

void CGuitarChordChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                  int32_t, int32_t positionOffset) {
    // The transaction is needed even without a history, because the copy's id comes from it.
    if (!target || !transaction)
        return;
    const int32_t id = transaction->NewObjectId();
    // The insertion and both changes open groups of their own; this outer one makes the whole
    // paste a single undo step.
    transaction->Begin(0);
    CGuitarChordChunk* copy =
        InsertGuitarChord(transaction, target, id, ClampToInt32(int64_t(GetPosition()) + positionOffset));
    if (copy) {
        copy->SetDescriptionWithUndo(transaction, m_data, m_displayMode);
        copy->SetPitchWithUndo(transaction, GetPitch());
        // Links the original's id to the copy, so that the rest of the paste can find it.
        pasteMap.Associate(GetId(), copy);
    }
    transaction->End();
}

void CGuitarChordChunk::Read(CZudReader& reader) {
    CMeasureSimplePosChunk::Read(reader);
    reader.ReadField(m_data.root);
    reader.ReadField(m_data.bass);
    reader.ReadStringToBuffer(m_data.quality.data(), CGuitarChordData::kQualityWidth, kEncodingWindows1252);
    reader.ReadStringToBuffer(m_data.extension1.data(), CGuitarChordData::kExtension1Width,
                              kEncodingWindows1252);
    reader.ReadStringToBuffer(m_data.extension2.data(), CGuitarChordData::kExtension2Width,
                              kEncodingWindows1252);
    reader.ReadField(m_data.geometry);
    reader.ReadField(m_data.baseFret);
    // Only the words the record holds; a short record leaves the rest 0.
    for (int i = 0; i < m_data.GetStringCount(); ++i)
        reader.ReadField(m_data.strings[size_t(i)]);
    // Older records end before the display mode, so it keeps its present value, as it does when
    // the byte cannot be read. A byte above 4 is taken as 4.
    if (reader.GetVersion() >= kFirstVersionWithDisplayMode) {
        uint8_t mode = 0;
        if (reader.ReadField(mode))
            m_displayMode = std::min<int32_t>(mode, kMaxDisplayMode);
    }
}

void CGuitarChordChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureSimplePosChunk::WriteBody(writer, selectionOnly);
    writer.WriteU8(m_data.root);
    writer.WriteU8(m_data.bass);
    writer.WriteEncodedBytes(m_data.quality.data(), CGuitarChordData::kQualityWidth, kEncodingWindows1252);
    writer.WriteEncodedBytes(m_data.extension1.data(), CGuitarChordData::kExtension1Width,
                             kEncodingWindows1252);
    writer.WriteEncodedBytes(m_data.extension2.data(), CGuitarChordData::kExtension2Width,
                             kEncodingWindows1252);
    writer.WriteU8(m_data.geometry);
    writer.WriteU8(m_data.baseFret);
    for (int i = 0; i < m_data.GetStringCount(); ++i)
        writer.WriteU16(m_data.strings[size_t(i)]);
    // One byte is enough, since SetDescription and Read both hold the mode within 0..4.
    writer.WriteU8(uint8_t(m_displayMode));
}

CGuitarChordChunk* InsertGuitarChord(COperationTransaction* transaction, CMeasure* measure, int32_t id,
                                     int32_t position) {
    if (!transaction || !measure)
        return nullptr;
    if (IsRecording(transaction)) {
        transaction->Begin(0);
        transaction->Add(std::make_unique<COpGuitarChordChunkIns>(measure, id, position));
        transaction->End();
    } else
        CreateMeasureChunk(CGuitarChordChunk::kTag, id, measure, position, 0);
    // Both ways put the chord into the measure under the given id, so one lookup serves both. It
    // gives null when no chord was made or the id belongs to a symbol of another type.
    return dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
}
