/*
 * Text styles keep their name and font face as fixed-width Windows-1252 fields, and the code here
 * converts them between those fields, UTF-8, the 132-byte library record and the stored score
 * stream. The style manager holds the styles in one vector whose positions serve as their indices,
 * so appending keeps existing references valid while removing shifts the later ones. Merging looks
 * for an equal style before it appends one. Assign and the stream reader fill up a short table, so
 * that at least the five standard styles are present afterwards.
 */
#include "score/instruments/TextStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/StringTable.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// Bytes of the smallest stored style: two empty strings without a kind byte, five 32-bit font values, eight
// bytes, the colour and the further value.
constexpr size_t kMinStoredStyleBytes = 2 + 5 * 4 + 8 + 2 + 2 * 4;

// With no terminator in the field, find gives npos and the min turns that into N, so the whole
// field is returned and nothing past it is read. The view points into the field and must not
// outlive it.
template <size_t N> std::string_view FieldText(const std::array<char, N>& field) {
    std::string_view all(field.data(), N);
    return all.substr(0, std::min(all.find('\0'), N));
}

// Converts the text to the code page and back, and refuses it unless the round trip gives the same
// bytes; a character that was merely replaced by a similar one is caught this way. The field is
// touched only after both checks, so a refused text leaves the old one in place.
template <size_t N> bool StoreUtf8(std::array<char, N>& field, std::string_view text) {
    std::string bytes;
    if (!Utf8ToEncoding(text, kEncodingWindows1252, bytes))
        return false;
    std::string back;
    if (!EncodingToUtf8(bytes, kEncodingWindows1252, back) || back != text)
        return false;
    // Clearing first removes the tail of a longer old text, which would otherwise make two styles
    // with the same name differ under the defaulted operator==. It also supplies the terminator,
    // since at most N - 1 bytes are copied: a 70-byte name in the 64-byte field keeps 63 bytes and
    // a zero.
    field.fill(0);
    if (!bytes.empty())
        std::memcpy(field.data(), bytes.data(), std::min(bytes.size(), N - 1));
    return true;
}

template <size_t N> std::string ToUtf8(const std::array<char, N>& field) {
    std::string text;
    EncodingToUtf8(FieldText(field), kEncodingWindows1252, text);
    return text;
}

// Standard styles: height, weight, italic, colour.
struct SStandard {
    int32_t height;
    int32_t weight;
    uint8_t italic;
    uint32_t colour;
};
// The rows follow the order of kStandardNameIds, as one position indexes both. Colours have red in
// the low byte, so 0xFF0000 in the second row is pure blue.
constexpr SStandard kStandard[CETextStyleMgr::kStandardStyleCount] = {
    {-16, 0, 0, 0}, {-13, 0, 0, 0xFF0000}, {-32, 700, 1, 0}, {-18, 700, 1, 0}, {-12, 700, 1, 0}};

// Overlays the table's values on the style and leaves its other fields alone. The position is not
// checked here; both callers keep it within 0 to 4.
void ApplyStandard(tagETextStyle& style, int position) {
    const SStandard& s = kStandard[position];
    StoreUtf8(style.name, LoadString(CETextStyleMgr::kStandardNameIds[position]));
    style.font.height = s.height;
    style.font.weight = s.weight;
    style.font.italic = s.italic;
    style.font.charSet = 1;
    StoreUtf8(style.font.faceName, CETextStyleMgr::kStandardFace);
    style.colour = s.colour;
}

// Shifting makes the byte order independent of the machine: 0x00FF0000 is written as 00 00 FF 00.
void PutLE(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t GetLE(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

std::string tagETextStyle::GetName() const {
    return ToUtf8(name);
}

bool tagETextStyle::SetName(std::string_view text) {
    return StoreUtf8(name, text);
}

std::string tagETextStyle::GetFaceName() const {
    return ToUtf8(font.faceName);
}

bool tagETextStyle::SetFaceName(std::string_view text) {
    return StoreUtf8(font.faceName, text);
}

// The parts lie back to back: 64 bytes of name, the font, then 4 bytes each for the colour and the
// further value, which leaves 60 of the 132 for the font. FromLibraryRecord uses the same offsets,
// so the two must change together.
std::array<uint8_t, tagETextStyle::kLibraryRecordSize> tagETextStyle::ToLibraryRecord() const {
    std::array<uint8_t, kLibraryRecordSize> record{};
    std::memcpy(record.data(), name.data(), kNameWidth);
    const std::array<uint8_t, tagLogFont::kByteSize> fontBytes = font.ToBytes();
    std::memcpy(record.data() + kNameWidth, fontBytes.data(), fontBytes.size());
    PutLE(record.data() + kNameWidth + tagLogFont::kByteSize, colour);
    PutLE(record.data() + kNameWidth + tagLogFont::kByteSize + 4, uint32_t(further));
    return record;
}

// Reads a full 132 bytes with no length to check against, so the caller must make sure that they
// are there.
tagETextStyle tagETextStyle::FromLibraryRecord(const uint8_t* bytes) {
    tagETextStyle style;
    std::memcpy(style.name.data(), bytes, kNameWidth);
    style.font.OverlayBytes(bytes + kNameWidth, tagLogFont::kByteSize);
    style.colour = GetLE(bytes + kNameWidth + tagLogFont::kByteSize);
    style.further = int32_t(GetLE(bytes + kNameWidth + tagLogFont::kByteSize + 4));
    // Fields without a terminator are cut to what they can hold.
    style.name[kNameWidth - 1] = 0;
    style.font.faceName[tagLogFont::kFaceNameSize - 1] = 0;
    return style;
}

// Looser than operator==, which compares every field and also the bytes behind the terminators.
// Two styles that differ only in weight are equal here, so merging maps both to the first of them.
bool StylesEqual(const tagETextStyle& a, const tagETextStyle& b) {
    return a.colour == b.colour && a.further == b.further && a.font.height == b.font.height &&
           a.font.width == b.font.width && a.font.italic == b.font.italic &&
           a.font.underline == b.font.underline && FieldText(a.name) == FieldText(b.name) &&
           FieldText(a.font.faceName) == FieldText(b.font.faceName);
}

CETextStyleMgr::CETextStyleMgr() : m_styles(kStandardStyleCount) {
    SetDefaultStyles();
}

// A position outside the table gives a default-constructed style.
tagETextStyle CETextStyleMgr::StandardStyle(int position) {
    tagETextStyle style;
    if (position >= 0 && position < kStandardStyleCount)
        ApplyStandard(style, position);
    return style;
}

void CETextStyleMgr::SetDefaultStyles() {
    if (m_styles.size() < size_t(kStandardStyleCount))
        m_styles.resize(kStandardStyleCount);
    // Styles from position 5 on are not touched.
    for (int i = 0; i < kStandardStyleCount; ++i)
        ApplyStandard(m_styles[size_t(i)], i);
}

// The empty style is needed because a collection can hold nothing at all, as a style library may.
// The reference into the vector is good only until styles are added, removed or assigned.
const tagETextStyle& CETextStyleMgr::GetAt(int i) const {
    static const tagETextStyle kEmpty;
    if (IsValidIndex(i))
        return m_styles[size_t(i)];
    return m_styles.empty() ? kEmpty : m_styles.front();
}

int CETextStyleMgr::Add(const tagETextStyle& style) {
    m_styles.push_back(style);
    return GetSize() - 1;
}

bool CETextStyleMgr::SetAt(int i, const tagETextStyle& style) {
    if (!IsValidIndex(i))
        return false;
    m_styles[size_t(i)] = style;
    return true;
}

void CETextStyleMgr::Assign(std::vector<tagETextStyle> styles) {
    // Counted before the move, which gives the vector's contents away. With three styles passed
    // in, the loop appends the standard ones for positions 3 and 4, so each lands at its own
    // index.
    const size_t count = styles.size();
    m_styles = std::move(styles);
    for (size_t i = count; i < size_t(kStandardStyleCount); ++i)
        m_styles.push_back(StandardStyle(int(i)));
}

int CETextStyleMgr::FindEqual(const tagETextStyle& style) const {
    for (size_t i = 0; i < m_styles.size(); ++i) {
        if (StylesEqual(m_styles[i], style))
            return int(i);
    }
    return -1;
}

int CETextStyleMgr::MergeStyle(const CETextStyleMgr& other, int j) {
    if (!other.IsValidIndex(j))
        return -1;
    const tagETextStyle& style = other.m_styles[size_t(j)];
    const int found = FindEqual(style);
    return found >= 0 ? found : Add(style);
}

// Each style is merged before the next is looked up, so two equal styles in the other collection
// end up at the same index here. Entries already in the map under other keys stay.
void CETextStyleMgr::MergeStyles(const CETextStyleMgr& other, std::map<int, int>& map) {
    for (int j = 0; j < other.GetSize(); ++j)
        map[j] = MergeStyle(other, j);
}

int CETextStyleMgr::AddRecognitionStyle(int size, bool italic) {
    // A copy, not a reference: whatever is not set below comes from style 0, which must itself
    // stay unchanged. No search for an existing style is made; FindRecognitionStyle does that.
    tagETextStyle style = GetAt(0);
    style.font.height = -size;
    style.font.italic = italic ? 1 : 0;
    char name[64];
    std::snprintf(name, sizeof name, "Recognition %i", size);
    style.SetName(name);
    return Add(style);
}

bool CETextStyleMgr::RemoveAt(int i) {
    if (!IsValidIndex(i))
        return false;
    m_styles.erase(m_styles.begin() + i);
    return true;
}

// Goes by height and italic, not by the name, so another appended style with these values matches
// too. Standard styles are passed over: asking for size 12 in italic does not return Part names,
// although its table values are -12 and italic.
int CETextStyleMgr::FindRecognitionStyle(int size, bool italic) const {
    for (size_t i = kStandardStyleCount; i < m_styles.size(); ++i) {
        const tagETextStyle& style = m_styles[i];
        if (style.font.height == -size && (style.font.italic != 0) == italic)
            return int(i);
    }
    return -1;
}

// Fills a local vector and hands it over only at the end, which is what keeps the present styles
// when the data breaks off. The fields must be read in the order in which WriteZud writes them.
bool CETextStyleMgr::ReadZud(CZudReader& reader) {
    if (!reader.FieldFits(4))
        return false;
    const uint32_t count = reader.ReadU32();
    // Tested before the vector is sized, so that a damaged count cannot ask for a huge allocation.
    // A minimal style takes 40 bytes, so a count of 5 needs at least 200.
    if (!reader.FieldFits(size_t(count) * kMinStoredStyleBytes))
        return false;
    std::vector<tagETextStyle> styles(count);
    for (tagETextStyle& style : styles) {
        reader.ReadStringToBuffer(style.name.data(), tagETextStyle::kNameWidth, kEncodingWindows1252);
        style.font.height = reader.ReadI32();
        style.font.width = reader.ReadI32();
        style.font.escapement = reader.ReadI32();
        style.font.orientation = reader.ReadI32();
        style.font.weight = reader.ReadI32();
        style.font.italic = reader.ReadU8();
        style.font.underline = reader.ReadU8();
        style.font.strikeOut = reader.ReadU8();
        style.font.charSet = reader.ReadU8();
        style.font.outPrecision = reader.ReadU8();
        style.font.clipPrecision = reader.ReadU8();
        style.font.quality = reader.ReadU8();
        style.font.pitchAndFamily = reader.ReadU8();
        reader.ReadStringToBuffer(style.font.faceName.data(), tagLogFont::kFaceNameSize,
                                  kEncodingWindows1252);
        style.colour = reader.ReadU32();
        style.further = reader.ReadI32();
        style.name[tagETextStyle::kNameWidth - 1] = 0;
        style.font.faceName[tagLogFont::kFaceNameSize - 1] = 0;
        // The test on the count assumed empty strings; real names and faces take more room, so a
        // later style can still run past the end.
        if (reader.Overrun())
            return false;
    }
    // A stored count below five, even zero, is accepted and completed with standard styles.
    Assign(std::move(styles));
    return true;
}

void CETextStyleMgr::WriteZud(CZudWriter& writer) const {
    writer.WriteU32(uint32_t(m_styles.size()));
    for (const tagETextStyle& style : m_styles) {
        // Cut at the terminator, so leftover bytes behind it in the field are not stored, unlike
        // in the library record, which copies the field whole.
        const std::string_view name = FieldText(style.name);
        writer.WriteEncodedBytes(name.data(), name.size(), kEncodingWindows1252);
        writer.WriteI32(style.font.height);
        writer.WriteI32(style.font.width);
        writer.WriteI32(style.font.escapement);
        writer.WriteI32(style.font.orientation);
        writer.WriteI32(style.font.weight);
        writer.WriteU8(style.font.italic);
        writer.WriteU8(style.font.underline);
        writer.WriteU8(style.font.strikeOut);
        writer.WriteU8(style.font.charSet);
        writer.WriteU8(style.font.outPrecision);
        writer.WriteU8(style.font.clipPrecision);
        writer.WriteU8(style.font.quality);
        writer.WriteU8(style.font.pitchAndFamily);
        const std::string_view face = FieldText(style.font.faceName);
        writer.WriteEncodedBytes(face.data(), face.size(), kEncodingWindows1252);
        writer.WriteU32(style.colour);
        writer.WriteI32(style.further);
    }
}
