/*
 * Reads a NIFF score, a RIFX container, into one memory image and gives read access to its pages,
 * systems, staves and staff objects. Open and OpenImage reset the reader, probe the first bytes
 * and run a fixed chain of steps in which the first failure stops the load and ends in a message
 * box. The result is three flat tables in file order: a page holds the range of its systems, a
 * system the range of its staves. Callers then move numbered cursors through these tables, step
 * through a staff's objects and look up tags and strings. Chunk and tag views point into the
 * image, so they hold only until the next open or reset.
 */
#include "exchange/niff/import/NiffRead.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace {

// The ids are compared with values from ReadU32, so both sides must put the first character into
// the highest byte.
constexpr uint32_t kIdList = CNiffRead::FourCC("LIST");
constexpr uint32_t kIdRiff = CNiffRead::FourCC("RIFX");
constexpr uint32_t kFormNiff = CNiffRead::FourCC("NIFF");
constexpr uint32_t kListSetup = CNiffRead::FourCC("setp");
constexpr uint32_t kListData = CNiffRead::FourCC("data");
constexpr uint32_t kListParts = CNiffRead::FourCC("prts");
constexpr uint32_t kListFonts = CNiffRead::FourCC("fnts");
constexpr uint32_t kListInfo = CNiffRead::FourCC("INFO");
constexpr uint32_t kListPage = CNiffRead::FourCC("page");
constexpr uint32_t kListSystem = CNiffRead::FourCC("syst");
constexpr uint32_t kListStaff = CNiffRead::FourCC("staf");
constexpr uint32_t kIdInfo = CNiffRead::FourCC("nnfo");
constexpr uint32_t kIdLengthTable = CNiffRead::FourCC("clt ");
constexpr uint32_t kIdStringTable = CNiffRead::FourCC("stbl");
constexpr uint32_t kIdPart = CNiffRead::FourCC("part");
constexpr uint32_t kIdFont = CNiffRead::FourCC("fntd");
constexpr uint32_t kIdSoftware = CNiffRead::FourCC("ISFT");

// The chunk ids in the order of the reader's kind numbers (index 0: unknown).
constexpr std::array<uint32_t, CNiffRead::KindCount> kKindIds = {
    0,
    CNiffRead::FourCC("pghd"),
    CNiffRead::FourCC("syhd"),
    CNiffRead::FourCC("sthd"),
    CNiffRead::FourCC("barl"),
    CNiffRead::FourCC("clef"),
    CNiffRead::FourCC("time"),
    CNiffRead::FourCC("keys"),
    CNiffRead::FourCC("stem"),
    CNiffRead::FourCC("note"),
    CNiffRead::FourCC("tmsl"),
    CNiffRead::FourCC("rest"),
    CNiffRead::FourCC("beam"),
    CNiffRead::FourCC("slur"),
    CNiffRead::FourCC("tie "),
    CNiffRead::FourCC("acdl"),
    CNiffRead::FourCC("augd"),
    CNiffRead::FourCC("artc"),
    CNiffRead::FourCC("ornm"),
    CNiffRead::FourCC("rept"),
    CNiffRead::FourCC("dynm"),
    CNiffRead::FourCC("hrpn"),
    CNiffRead::FourCC("tmlo"),
    CNiffRead::FourCC("tupl"),
    CNiffRead::FourCC("arpg"),
    CNiffRead::FourCC("fing"),
    CNiffRead::FourCC("glis"),
    CNiffRead::FourCC("gttb"),
    CNiffRead::FourCC("port"),
    CNiffRead::FourCC("chrd"),
    CNiffRead::FourCC("figb"),
    CNiffRead::FourCC("pren"),
    CNiffRead::FourCC("pdlo"),
    CNiffRead::FourCC("text"),
    CNiffRead::FourCC("tmpo"),
    CNiffRead::FourCC("altg"),
    CNiffRead::FourCC("pdlp"),
    CNiffRead::FourCC("lyrc"),
    CNiffRead::FourCC("octv"),
    CNiffRead::FourCC("gtgr"),
    CNiffRead::FourCC("user"),
};

// The chunk kinds whose string offsets are 4 bytes wide in files with long offsets.
constexpr std::array<uint32_t, 7> kLongOffsetIds = {CNiffRead::FourCC("part"), CNiffRead::FourCC("fntd"),
                                                    CNiffRead::FourCC("tmpo"), CNiffRead::FourCC("altg"),
                                                    CNiffRead::FourCC("text"), CNiffRead::FourCC("lyrc"),
                                                    CNiffRead::FourCC("octv")};

// The software text that marks files of the older product, whose staves all reach their system's right edge.
constexpr std::string_view kOlderProductText = "BRENHOLD's KORVALIN";

// The bytes of the probe: 'RIFX', the length and the form type, and one byte more.
constexpr size_t kProbeSize = 13;

// Default absolute units when the file gives 0: per inch, per centimetre (300 × 0.3937 rounded) and per
// point.
constexpr int kDefaultUnitsPerInch = 300;
constexpr int kDefaultUnitsPerCentimetre = 118;
constexpr int kDefaultUnitsPerPoint = 1;

// Synthesised staff widths add measure-start positions into one accumulator per alternate ending.
constexpr size_t kEndingAccumulators = 256;

// Numbers are stored with the high byte first: 00 00 01 02 gives 258. The casts come before the
// shifts because a byte of 0x80 or more, promoted to int, would overflow when shifted by 24.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Chunk data and tag values are padded to an even size that their stored length does not count: 5
// bytes take up 6, and 6 take up 6.
size_t Even(size_t length) {
    return length + (length & 1);
}

// Positions are summed in 64 bits; saturating here keeps an extreme sum at the limit instead of
// letting it wrap to the other sign.
int32_t ClampToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Tags whose value is shorter than the fields read from it count as absent.
bool HasValue(const CNiffReadTag& tag, size_t size) {
    return tag && tag.GetSize() >= size;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Chunk and tag views

uint32_t CNiffReadChunk::GetId() const {
    // An empty view gives 0, which GetKindOfId maps to KindUnknown.
    return m_header ? ReadU32(m_header) : 0;
}

// The list type takes up the first 4 bytes of the data, so a LIST chunk with less data does not
// count as a list. GetListType and the child walk rely on this when they read or step over those
// bytes.
bool CNiffReadChunk::IsList() const {
    return m_header && ReadU32(m_header) == kIdList && m_length >= 4;
}

uint32_t CNiffReadChunk::GetListType() const {
    // Offset 8 steps over the id and the length to the list type.
    return IsList() ? ReadU32(m_header + 8) : 0;
}

// Reading beyond the data gives 0, so a caller that must tell a stored 0 from a missing field has
// to check the length itself.
uint8_t CNiffReadChunk::GetByte(size_t offset) const {
    return offset < m_length ? GetData()[offset] : 0;
}

int16_t CNiffReadChunk::GetShort(size_t offset) const {
    // The first test keeps the subtraction from wrapping, and comparing the bytes that remain, not
    // offset + 2, keeps a huge offset from overflowing.
    if (offset >= m_length || m_length - offset < 2)
        return 0;
    const uint8_t* p = GetData() + offset;
    // Going through uint16_t to int16_t restores the sign: the bytes FF FE give -2.
    return int16_t(uint16_t(p[0] << 8 | p[1]));
}

int32_t CNiffReadChunk::GetLong(size_t offset) const {
    if (offset >= m_length || m_length - offset < 4)
        return 0;
    return int32_t(ReadU32(GetData() + offset));
}

// The tag getters follow the rules of the chunk getters, with offsets counted from the start of
// the value, after the tag's id and size bytes.
uint8_t CNiffReadTag::GetByte(size_t offset) const {
    return offset < m_size ? m_value[offset] : 0;
}

int16_t CNiffReadTag::GetShort(size_t offset) const {
    if (offset >= m_size || m_size - offset < 2)
        return 0;
    return int16_t(uint16_t(m_value[offset] << 8 | m_value[offset + 1]));
}

int32_t CNiffReadTag::GetLong(size_t offset) const {
    if (offset >= m_size || m_size - offset < 4)
        return 0;
    return int32_t(ReadU32(m_value + offset));
}

// ---------------------------------------------------------------------------------------------------------
// Opening

int CNiffRead::GetKindOfId(uint32_t id) {
    // The search starts at 1 because index 0 is only the placeholder for unknown ids; an id of 0
    // therefore ends as KindUnknown too.
    for (int kind = 1; kind < KindCount; ++kind)
        if (kKindIds[size_t(kind)] == id)
            return kind;
    return KindUnknown;
}

CNiffRead::CNiffRead() {
    Reset();
}

CNiffRead::~CNiffRead() = default;

// Brings every table, flag and cursor back to the empty state, so that nothing of an earlier file
// survives into the next load. The path is not touched; the open methods set it right afterwards.
void CNiffRead::Reset() {
    m_image.clear();
    // clear keeps the capacity, so the memory of a large score has to be given up by a separate
    // request.
    m_image.shrink_to_fit();
    m_nnfo = m_lengthTable = m_stringTable = m_info = CNiffReadChunk();
    m_parts.clear();
    m_fonts.clear();
    m_fixedLengths.clear();
    // -1 means that the file declares no fixed length for the kind. A 0 would be a real value,
    // namely tags that begin right at the start of the data.
    m_fixedLengthByKind.fill(-1);
    m_pages.clear();
    m_systems.clear();
    m_staves.clear();
    m_version = 0;
    m_standardUnits = 0;
    m_absoluteUnits = 0;
    m_longOffsets = false;
    m_olderProduct = false;
    // Cursors hold chunk views into the image that was just dropped, so they are closed here and
    // cursor numbers from before are no longer open.
    m_cursors.fill(SCursor());
}

// Reads just the 13 probe bytes first, so a file of another format is turned down before memory
// for a whole image is taken. Each failure shows its message before false is returned.
bool CNiffRead::Open(const std::string& path) {
    Reset();
    m_path = path;
    std::error_code error;
    // The error_code overload reports trouble without throwing, and the test keeps directories
    // away from fopen, which opens them on some systems.
    const bool regular = std::filesystem::is_regular_file(path, error);
    std::FILE* file = regular ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!file) {
        // The file itself cannot be read: the same message as any file the program cannot open.
        MessageBoxText(LoadString(47313, path), "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    // Closes the file on each of the return paths below.
    struct SCloser {
        std::FILE* file;
        ~SCloser() { std::fclose(file); }
    } closer{file};

    const uintmax_t fileLength = std::filesystem::file_size(path, error);
    uint8_t head[kProbeSize] = {};
    const size_t headLength = std::fread(head, 1, kProbeSize, file);
    size_t declaredSize = 0;
    // When the size cannot be queried, the number of probe bytes stands in for it, so a file that
    // declares more than 13 bytes then ends in ErrorSize.
    if (int code = Probe(error ? headLength : size_t(fileLength), head, headLength, declaredSize); code < 0)
        return Finish(code);
    try {
        m_image.resize(declaredSize);
    } catch (const std::bad_alloc&) {
        return Finish(ErrorMemory);
    }
    // The declared size can be smaller than the probe: a length field of 4 gives an image of 12
    // bytes, one less than was read. The limit keeps the copy inside the image.
    std::copy(head, head + std::min(headLength, declaredSize), m_image.begin());
    if (declaredSize > headLength && std::fread(m_image.data() + headLength, 1, declaredSize - headLength,
                                                file) != declaredSize - headLength)
        return Finish(ErrorSize); // the file became shorter while it was read
    return Finish(Load());
}

// Takes over bytes that are already in memory and treats them as Open does; the path only serves
// the messages. An empty vector fails in the probe, before its data pointer is read.
bool CNiffRead::OpenImage(std::vector<uint8_t> bytes, const std::string& path) {
    Reset();
    m_path = path;
    size_t declaredSize = 0;
    if (int code = Probe(bytes.size(), bytes.data(), std::min(bytes.size(), kProbeSize), declaredSize);
        code < 0)
        return Finish(code);
    m_image = std::move(bytes);
    // The probe has shown that the declared size does not exceed the vector, so this only cuts off
    // bytes that follow the container.
    m_image.resize(declaredSize);
    return Finish(Load());
}

// The steps of Open after the image is loaded. After each one, what it names is in place and checked.
int CNiffRead::Load() {
    // Setup pointers, part and font arrays, chunk-length table, long-offset and older-product flags.
    if (int code = ReadSetup(); code < 0)
        return code;
    // The version is "6a" or "6b".
    if (int code = CheckVersion(); code < 0)
        return code;
    // Standard and absolute units are usable.
    if (int code = ReadUnits(); code < 0)
        return code;
    // Page, system and staff tables, each staff with its line count and id.
    if (int code = IndexData(); code < 0)
        return code;
    // Page sizes, and a rectangle for every staff and system.
    if (int code = BuildGeometry(); code < 0)
        return code;
    // Every page holds its systems.
    RepairPages();
    // From here on the image must keep its size and place, because the setup chunks and the
    // cursors point into it.
    return 0;
}

// Turns a step's code into the result of the open methods and shows the message on the way, so
// callers of those methods have nothing left to report.
bool CNiffRead::Finish(int code) {
    if (code >= 0)
        return true;
    ReportError(code, m_path);
    return false;
}

// Returns true when there is nothing left to show, and false after it has shown a message for the
// code.
bool CNiffRead::ReportError(int code, const std::string& path) {
    uint32_t textId = 0;
    uint32_t style = MessageBoxStyle::Ok;
    switch (code) {
    case ErrorSize:
        textId = 57360;
        break;
    case ErrorNotNiff:
        textId = 57365;
        break;
    case ErrorMemory:
        textId = 57366;
        style |= MessageBoxStyle::IconHand;
        break;
    case ErrorSetup:
        textId = 57361;
        break;
    case ErrorData:
        textId = 57362;
        break;
    case ErrorGraphics:
        textId = 57364;
        style |= MessageBoxStyle::IconAsterisk;
        break;
    default:
        // Non-negative codes are no failure; the version message was shown where the version was read.
        return code >= 0 || code == ErrorVersion;
    }
    MessageBoxText(LoadString(textId, path), "", style);
    return false;
}

// Checks the container header alone and yields the number of bytes the image needs. The declared
// size is set only on success. A 12-byte file with a correct header is still ErrorNotNiff, since
// 13 bytes are required.
int CNiffRead::Probe(size_t fileLength, const uint8_t* head, size_t headLength, size_t& declaredSize) {
    if (headLength < kProbeSize)
        return ErrorNotNiff;
    if (ReadU32(head) != kIdRiff)
        return ErrorNotNiff;
    if (ReadU32(head + 8) != kFormNiff)
        return ErrorNotNiff;
    // The length field counts neither its own 8-byte header nor the pad byte: 101 gives 101 + 1 +
    // 8 = 110. The sum is made in 64 bits because a field near the 32-bit maximum would wrap to a
    // small size.
    const uint64_t declared = uint64_t(ReadU32(head + 4)) + (ReadU32(head + 4) & 1) + 8;
    if (declared > fileLength)
        return ErrorSize;
    // Bytes beyond the declared size are allowed and do not become part of the image.
    declaredSize = size_t(declared);
    return 0;
}

// All chunk views are made here, so this is where their bounds are proved: header and data lie
// inside both the limit and the image. An empty view means that no whole chunk fits, which the
// walks take as their end.
CNiffReadChunk CNiffRead::ChunkAt(size_t offset, size_t limit) const {
    limit = std::min(limit, m_image.size());
    if (offset >= limit || limit - offset < 8)
        return {};
    const uint8_t* header = m_image.data() + offset;
    const uint32_t length = ReadU32(header + 4);
    // The length is compared with the room left after the header; adding it to the offset could
    // wrap where size_t has 32 bits.
    if (length > limit - offset - 8)
        return {};
    const uint32_t id = ReadU32(header);
    // A list gets the fixed length -1, so FindTag finds no tags in it; its data is the list type
    // and the children.
    if (id == kIdList)
        return CNiffReadChunk(header, length, KindUnknown, -1);
    return CNiffReadChunk(header, length, GetKindOfId(id), GetFixedLength(id));
}

// The chunk must be a non-empty view into the current image, because the offset is the distance
// between two pointers.
size_t CNiffRead::OffsetOf(const CNiffReadChunk& chunk) const {
    return size_t(chunk.GetData() - 8 - m_image.data());
}

// The end leaves out the pad byte, so children are held to the list's stored length.
size_t CNiffRead::EndOf(const CNiffReadChunk& chunk) const {
    return OffsetOf(chunk) + 8 + chunk.GetLength();
}

CNiffReadChunk CNiffRead::FirstChild(const CNiffReadChunk& list) const {
    if (!list.IsList())
        return {};
    // The children begin after 12 bytes: id, length and list type.
    return ChunkAt(OffsetOf(list) + 12, EndOf(list));
}

CNiffReadChunk CNiffRead::NextChild(const CNiffReadChunk& list, const CNiffReadChunk& child) const {
    if (!list.IsList() || !child)
        return {};
    // Steps over the header and the padded data: a child at 100 with a length of 5 is followed by
    // one at 100 + 8 + 6 = 114. A step beyond the list's end makes ChunkAt return the empty view.
    return ChunkAt(OffsetOf(child) + 8 + Even(child.GetLength()), EndOf(list));
}

// Walks the children by their stored lengths and requires each to lie inside the list. An empty
// view from NextChild looks the same at a proper end and at a damaged child, so lists are checked
// here before their children are used. A list without children fits.
bool CNiffRead::ChildrenFit(const CNiffReadChunk& list) const {
    if (!list.IsList())
        return false;
    const size_t end = EndOf(list);
    size_t position = OffsetOf(list) + 12;
    while (position < end) {
        // Leftover bytes too few for a header fail the list. A pad byte missing after the last
        // child does not: the position then lands one beyond the end and the loop stops.
        if (end - position < 8 || ReadU32(m_image.data() + position + 4) > end - position - 8)
            return false;
        position += 8 + Even(ReadU32(m_image.data() + position + 4));
    }
    return true;
}

// Collects the setup chunks and the flags that later steps need. The length table, the info chunk
// and at least one part are required; fonts, strings and software information may be absent.
int CNiffRead::ReadSetup() {
    // The setup list must be the container's first chunk, right after the 12 bytes of id, length
    // and form type.
    const CNiffReadChunk setup = ChunkAt(12, m_image.size());
    if (!setup.IsList(kListSetup) || !ChildrenFit(setup))
        return ErrorSetup;

    // The chunk-length table first: it tells where the tags of every other chunk begin.
    for (CNiffReadChunk child = FirstChild(setup); child; child = NextChild(setup, child))
        if (child.GetId() == kIdLengthTable) {
            m_lengthTable = child;
            break;
        }
    if (!m_lengthTable || m_lengthTable.GetLength() / 8 == 0)
        return ErrorSetup;
    try {
        // An entry is 8 bytes, the chunk id and then its fixed length. An incomplete entry at the
        // end is ignored: 20 bytes give 2 entries.
        const uint32_t entries = m_lengthTable.GetLength() / 8;
        m_fixedLengths.reserve(entries);
        for (uint32_t i = 0; i < entries; ++i)
            m_fixedLengths.emplace_back(uint32_t(m_lengthTable.GetLong(i * 8)),
                                        m_lengthTable.GetLong(i * 8 + 4));
    } catch (const std::bad_alloc&) {
        return ErrorMemory;
    }
    // The first entry of an id counts.
    for (auto entry = m_fixedLengths.rbegin(); entry != m_fixedLengths.rend(); ++entry)
        if (int kind = GetKindOfId(entry->first); kind != KindUnknown)
            m_fixedLengthByKind[size_t(kind)] = entry->second;

    // A view takes its fixed length when it is made, and during the first walk the table was still
    // empty, so those views carry -1. This second walk makes them anew, and the parts and fonts
    // kept here let FindTag work.
    try {
        for (CNiffReadChunk child = FirstChild(setup); child; child = NextChild(setup, child)) {
            const uint32_t id = child.GetId();
            if (id == kIdInfo && !m_nnfo) {
                m_nnfo = child;
            } else if (id == kIdStringTable && !m_stringTable) {
                m_stringTable = child;
            } else if (child.IsList(kListParts) || child.IsList(kListFonts)) {
                if (!ChildrenFit(child))
                    return ErrorSetup;
                // Both list types share one path. Further lists of the same type append to the
                // same array, and items with another id are left out.
                const uint32_t wanted = child.IsList(kListParts) ? kIdPart : kIdFont;
                auto& array = child.IsList(kListParts) ? m_parts : m_fonts;
                for (CNiffReadChunk item = FirstChild(child); item; item = NextChild(child, item))
                    if (item.GetId() == wanted)
                        array.push_back(item);
            } else if (child.IsList(kListInfo) && !m_info) {
                if (!ChildrenFit(child))
                    return ErrorSetup;
                m_info = child;
            }
            // Anything else (a LIST 'grup' included) is passed over.
        }
    } catch (const std::bad_alloc&) {
        return ErrorMemory;
    }
    // 'nnfo' must hold the version text and the units.
    if (!m_nnfo || !m_nnfo.HasBytes(12) || m_parts.empty())
        return ErrorSetup;

    // A fixed length of 14 for the part chunk marks a file with wide string offsets;
    // GetStringOffsetWidth depends on this flag.
    m_longOffsets = GetFixedLength(kIdPart) == 14;
    // Without an information list m_info is empty, the walk yields nothing and the older-product
    // flag stays false.
    for (CNiffReadChunk child = FirstChild(m_info); child; child = NextChild(m_info, child))
        if (child.GetId() == kIdSoftware) {
            const std::string_view text(reinterpret_cast<const char*>(child.GetData()), child.GetLength());
            // Only the beginning has to match, so any text may follow the product name. A shorter
            // text compares unequal without reading beyond the chunk.
            m_olderProduct = text.substr(0, kOlderProductText.size()) == kOlderProductText;
            break;
        }
    return 0;
}

// Accepts two versions and stores which one as 0 or 1. ReadSetup has already ensured the 12 bytes
// of the info chunk, so the 8-byte field can be read directly.
int CNiffRead::CheckVersion() {
    static constexpr char kVersions[2][3] = {"6a", "6b"};
    const uint8_t* field = m_nnfo.GetData();
    for (int index = 0; index < 2; ++index) {
        // Case-blind over the 8-byte field, ending at the first NUL: "6a " is not "6a".
        bool equal = true;
        for (size_t i = 0; i < 8; ++i) {
            // After the two letters a NUL is wanted, so "6A" followed by a NUL matches, while
            // "6ab" fails at the third byte.
            const char wanted = i < 2 ? kVersions[index][i] : '\0';
            // The bytes are unsigned, as tolower needs; a negative char value would be outside its
            // domain.
            const char found = char(std::tolower(field[i]));
            if (found != wanted) {
                equal = false;
                break;
            }
            if (found == '\0')
                break;
        }
        if (equal) {
            m_version = index;
            return 0;
        }
    }
    // Takes at most 7 characters, so a field without a NUL still gives a bounded text for the
    // message.
    size_t textLength = 0;
    while (textLength < 7 && field[textLength] != 0)
        ++textLength;
    const std::string version =
        DecodeText(std::string_view(reinterpret_cast<const char*>(field), textLength));
    MessageBoxText(LoadString(57363, m_path, version), "",
                   MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
    // The message has been shown with the version text, which ReportError does not have; it
    // therefore stays silent for this code.
    return ErrorVersion;
}

// Must follow ReadSetup, which guarantees that bytes 9 to 11 exist. On success the absolute units
// are above 0.
int CNiffRead::ReadUnits() {
    m_standardUnits = m_nnfo.GetSignedByte(9);
    m_absoluteUnits = m_nnfo.GetShort(10);
    if (m_standardUnits < 0 || m_standardUnits > 3 || m_absoluteUnits < 0)
        return ErrorGraphics;
    if (m_absoluteUnits == 0) {
        switch (m_standardUnits) {
        case 1:
            m_absoluteUnits = kDefaultUnitsPerInch;
            break;
        case 2:
            m_absoluteUnits = kDefaultUnitsPerCentimetre;
            break;
        case 3:
            m_absoluteUnits = kDefaultUnitsPerPoint;
            break;
        // Only standard unit 0 gets here. It is accepted together with a positive absolute value
        // but gives no basis for choosing a default.
        default:
            return ErrorGraphics;
        }
    }
    return 0;
}

// Fills the three tables depth first, so the systems of a page and the staves of a system lie next
// to each other and a first index with a count describes them. Lists of other types are passed
// over and take no index.
int CNiffRead::IndexData() {
    const CNiffReadChunk setup = ChunkAt(12, m_image.size());
    // The data list must follow the setup list directly, after its padding.
    const CNiffReadChunk data = ChunkAt(OffsetOf(setup) + 8 + Even(setup.GetLength()), m_image.size());
    if (!data.IsList(kListData) || !ChildrenFit(data))
        return ErrorData;
    try {
        for (CNiffReadChunk page = FirstChild(data); page; page = NextChild(data, page)) {
            if (!page.IsList(kListPage))
                continue;
            if (!ChildrenFit(page))
                return ErrorData;
            SPage pageRecord;
            pageRecord.list = uint32_t(OffsetOf(page));
            pageRecord.firstSystem = int(m_systems.size());
            for (CNiffReadChunk system = FirstChild(page); system; system = NextChild(page, system)) {
                if (!system.IsList(kListSystem))
                    continue;
                if (!ChildrenFit(system))
                    return ErrorData;
                SSystem systemRecord;
                systemRecord.list = uint32_t(OffsetOf(system));
                // The page is appended only after its systems are read, so the current table size
                // is the index it will get. The staff's system index below works the same way.
                systemRecord.page = int(m_pages.size());
                systemRecord.firstStaff = int(m_staves.size());
                for (CNiffReadChunk staff = FirstChild(system); staff; staff = NextChild(system, staff)) {
                    if (!staff.IsList(kListStaff))
                        continue;
                    if (!ChildrenFit(staff))
                        return ErrorData;
                    SStaff staffRecord;
                    staffRecord.list = uint32_t(OffsetOf(staff));
                    staffRecord.system = int(m_systems.size());
                    // The first child is taken as the header without a check of its kind;
                    // BuildGeometry rejects the file later if it is something else. A missing tag
                    // leaves the record's default value.
                    const CNiffReadChunk header = FirstChild(staff);
                    if (CNiffReadTag lines = FindTag(header, TagNumStaffLines); HasValue(lines, 1))
                        staffRecord.lineCount = lines.GetByte(0);
                    if (CNiffReadTag id = FindTag(header, TagID); HasValue(id, 2))
                        staffRecord.id = id.GetShort(0);
                    m_staves.push_back(staffRecord);
                }
                // The difference in table size is the number of staves just added; it is 0 for a
                // system without any.
                systemRecord.staffCount = int(m_staves.size()) - systemRecord.firstStaff;
                m_systems.push_back(systemRecord);
            }
            pageRecord.systemCount = int(m_systems.size()) - pageRecord.firstSystem;
            m_pages.push_back(pageRecord);
        }
    } catch (const std::bad_alloc&) {
        return ErrorMemory;
    }
    return 0;
}

// Needs the finished tables. Page sizes come first because SynthesizeGeometry fits the staves into
// them, and the system rectangles come last because they are built from the staves.
int CNiffRead::BuildGeometry() {
    for (SPage& page : m_pages) {
        const CNiffReadChunk list = ListAt(page.list);
        const CNiffReadChunk header = FirstChild(list);
        if (header.GetKind() != KindPageHeader)
            return ErrorData;
        const CNiffReadTag width = FindTag(header, TagWidth);
        const CNiffReadTag height = FindTag(header, TagHeight);
        if (!HasValue(width, 2) || !HasValue(height, 2))
            return ErrorGraphics;
        page.size = {width.GetShort(0), height.GetShort(0)};
    }

    // The staff headers give every rectangle, or, as soon as one of them lacks a value, none is used.
    bool placed = true;
    for (SStaff& staff : m_staves) {
        const CNiffReadChunk header = FirstChild(ListAt(staff.list));
        if (header.GetKind() != KindStaffHeader)
            return ErrorData;
        const CNiffReadTag place = FindTag(header, TagAbsPlace);
        const CNiffReadTag width = FindTag(header, TagWidth);
        const CNiffReadTag height = FindTag(header, TagHeight);
        if (!HasValue(place, 4) || !HasValue(width, 2) || !HasValue(height, 2)) {
            // The loop goes on although the rectangles will be replaced, because the remaining
            // staves must still prove that they begin with a staff header.
            placed = false;
            continue;
        }
        staff.rect.left = place.GetShort(0);
        staff.rect.top = place.GetShort(2);
        // Right and bottom are the last position inside: left 100 with width 50 gives right 149.
        staff.rect.right = staff.rect.left + width.GetShort(0) - 1;
        staff.rect.bottom = staff.rect.top + height.GetShort(0) - 1;
    }
    if (!placed)
        if (int code = SynthesizeGeometry(); code < 0)
            return code;

    // Every system spans its staves.
    for (SSystem& system : m_systems) {
        if (system.staffCount == 0)
            continue;
        const SStaff& first = m_staves[size_t(system.firstStaff)];
        const SStaff& last = m_staves[size_t(system.firstStaff + system.staffCount - 1)];
        // Top comes from the first staff and bottom from the last, so this relies on staves being
        // stored from top to bottom. Left and right are widened over all staves below. A system
        // without staves keeps its default rectangle.
        system.rect = {first.rect.left, first.rect.top, first.rect.right, last.rect.bottom};
        for (int i = 0; i < system.staffCount; ++i) {
            const SRect& rect = m_staves[size_t(system.firstStaff + i)].rect;
            system.rect.left = std::min(system.rect.left, rect.left);
            system.rect.right = std::max(system.rect.right, rect.right);
        }
    }
    // This has to follow the loop above, since it reads the finished system rectangles. They stay
    // as they are, because no staff moves beyond its system's right edge.
    if (m_olderProduct)
        for (SStaff& staff : m_staves)
            staff.rect.right = m_systems[size_t(staff.system)].rect.right;
    return 0;
}

// Staff sizes from the staff's own content, then the staves stacked on their pages with equal gaps.
int CNiffRead::SynthesizeGeometry() {
    // Sizes are collected for every staff before anything is placed, because margin and gap depend
    // on all staves of a page.
    std::vector<int32_t> widths(m_staves.size());
    std::vector<int32_t> heights(m_staves.size());
    for (size_t s = 0; s < m_staves.size(); ++s) {
        const CNiffReadChunk list = ListAt(m_staves[s].list);
        // The index is an ending number from one byte, 0 to 255, so 256 entries cover every value.
        std::array<int64_t, kEndingAccumulators> accumulators{};
        int64_t verticalSum = 0;
        int64_t slices = 0;
        for (CNiffReadChunk object = FirstChild(list); object; object = NextChild(list, object)) {
            if (object.GetKind() == KindTimeSlice) {
                int16_t horizontal = 0;
                int16_t vertical = 0;
                if (!GetPlacement(FindTag(object, TagAbsPlace), horizontal, vertical))
                    return ErrorGraphics;
                // Every time slice must have a placement, but only those with a first byte of 1
                // add to the sizes.
                if (object.GetByte(0) != 1)
                    continue;
                // A measure start inside an alternate ending counts for that ending only.
                if (CNiffReadTag ending = FindTag(object, TagAlterEnd); HasValue(ending, 1))
                    accumulators[ending.GetByte(0)] += horizontal;
                else
                    for (int64_t& sum : accumulators)
                        sum += horizontal;
                verticalSum += vertical;
                ++slices;
            } else if (object.GetKind() == KindStem) {
                // Stems add nothing to the sizes; one without a height or a logical place still
                // fails the load.
                if (!HasValue(FindTag(object, TagHeight), 2) || !FindTag(object, TagLogPlace))
                    return ErrorGraphics;
            }
        }
        // Without a measure start there is no width to sum, and the average below would divide by
        // zero.
        if (slices == 0)
            return ErrorData;
        // The longest ending decides. Starts of 100 and 200 outside endings, 300 in ending 1 and
        // 250 in ending 2 give sums of 600, 550 and 300 elsewhere, so the width is 600.
        widths[s] =
            ClampToInt32(std::max<int64_t>(0, *std::max_element(accumulators.begin(), accumulators.end())));
        // The height is the average vertical placement of the measure starts, rounded to the
        // nearest whole number with halves upwards: 200 and 201 average 200.5 and give 201.
        heights[s] = ClampToInt32(int64_t(std::floor(double(verticalSum) / double(slices) + 0.5)));
    }

    for (const SPage& page : m_pages) {
        int staves = 0;
        int64_t widest = 0;
        int64_t heightSum = 0;
        for (int y = 0; y < page.systemCount; ++y) {
            const SSystem& system = m_systems[size_t(page.firstSystem + y)];
            for (int i = 0; i < system.staffCount; ++i) {
                const size_t s = size_t(system.firstStaff + i);
                widest = std::max<int64_t>(widest, widths[s]);
                heightSum += heights[s];
                ++staves;
            }
        }
        if (page.systemCount == 0 || staves == 0 || page.size.width < widest || page.size.height < heightSum)
            return ErrorData;
        // The space beside the widest staff is split in two, and the same margin is then kept at
        // the top and bottom. A page of 2000 with a widest staff of 1800 gets a margin of 100.
        const int64_t margin = (page.size.width - widest) / 2;
        const int64_t freeHeight = page.size.height - 2 * margin - heightSum;
        // One gap between neighbouring staves plus an extra one between systems: (staves - 1) +
        // (systems - 1). Two systems of two staves give 4. A single staff on a page gives 0, which
        // is refused here before the division.
        const int64_t gapCount = int64_t(staves) + page.systemCount - 2;
        if (gapCount <= 0)
            return ErrorData;
        // On a page 3000 high with margin 100 and four staves of 200, 3000 - 200 - 800 = 2000 is
        // free, and 4 gaps make 500 each.
        const int64_t gap = int64_t(std::floor(double(freeHeight) / double(gapCount) + 0.5));
        if (gap <= 0)
            return ErrorData;
        int64_t top = margin;
        for (int y = 0; y < page.systemCount; ++y) {
            const SSystem& system = m_systems[size_t(page.firstSystem + y)];
            for (int i = 0; i < system.staffCount; ++i) {
                const size_t s = size_t(system.firstStaff + i);
                // The widest staves sit at the left margin; narrower ones end at the right margin.
                const int64_t left = page.size.width - widths[s] - margin;
                // With a page width of 2000 and a margin of 100, a staff of 1800 runs from 100 to
                // 1899 and one of 1000 from 900 to 1899.
                m_staves[s].rect = {ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + widths[s] - 1),
                                    ClampToInt32(top + heights[s] - 1)};
                top += heights[s] + gap;
            }
            // The extra gap separates systems. In the example above the tops are 100, 800, 2000
            // and 2700, and the last staff ends at 2899, which leaves the margin of 100.
            top += gap;
        }
    }
    return 0;
}

// A page whose systems reach beyond its bottom-right corner was stored sideways: square pages are lengthened
// to hold their systems, other pages are turned by 90 degrees.
void CNiffRead::RepairPages() {
    for (SPage& page : m_pages) {
        bool any = false;
        SRect bounds;
        const SStaff* lastStaff = nullptr;
        for (int y = 0; y < page.systemCount; ++y) {
            const SSystem& system = m_systems[size_t(page.firstSystem + y)];
            if (system.staffCount == 0)
                continue;
            // Ends as the last staff of the last system that has staves; its height sets the room
            // added to a square page. It is set whenever any is, so it is not null after the loop.
            lastStaff = &m_staves[size_t(system.firstStaff + system.staffCount - 1)];
            if (!any) {
                bounds = system.rect;
                any = true;
                // The first system with staves starts the bounds; merging it into the default
                // rectangle could pull in a corner that belongs to no system.
                continue;
            }
            bounds.left = std::min(bounds.left, system.rect.left);
            bounds.top = std::min(bounds.top, system.rect.top);
            bounds.right = std::max(bounds.right, system.rect.right);
            bounds.bottom = std::max(bounds.bottom, system.rect.bottom);
        }
        if (!any)
            continue;
        // Both comparisons are strict: on a page 2000 wide a right edge of 1998 is inside and 1999
        // is not. Left and top play no part.
        const bool inside = bounds.right > 0 && bounds.right < page.size.width - 1 && bounds.bottom > 0 &&
                            bounds.bottom < page.size.height - 1;
        if (inside)
            continue;
        if (page.size.width == page.size.height) {
            const int64_t staffHeight = int64_t(lastStaff->rect.bottom) - lastStaff->rect.top + 1;
            // Leaves two staff heights below the lowest system: a bottom of 2499 and a last staff
            // 100 high give 2499 + 200 + 1 = 2700.
            page.size.height = ClampToInt32(int64_t(bounds.bottom) + 2 * staffHeight + 1);
        } else {
            std::swap(page.size.width, page.size.height);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Tables and cursors

CNiffReadChunk CNiffRead::ListAt(uint32_t offset) const {
    // The tables store offsets and the views are made on demand, with the bounds checked again
    // each time.
    return ChunkAt(offset, m_image.size());
}

// -1 for a page that does not exist differs from 0 for a page without systems. GetStaffCount
// relies on it: no system index from 0 up is below -1, so a bad page fails there as well.
int CNiffRead::GetSystemCount(int page) const {
    if (page < 0 || page >= GetPageCount())
        return -1;
    return m_pages[size_t(page)].systemCount;
}

int CNiffRead::GetStaffCount(int page, int system) const {
    if (system < 0 || system >= GetSystemCount(page))
        return -1;
    return m_systems[size_t(m_pages[size_t(page)].firstSystem + system)].staffCount;
}

// The checks chain through GetStaffCount, so a bad page, system or staff gives -1 before any table
// is indexed.
int CNiffRead::GetStaffLineCount(int page, int system, int staff) const {
    if (staff < 0 || staff >= GetStaffCount(page, system))
        return -1;
    const SSystem& record = m_systems[size_t(m_pages[size_t(page)].firstSystem + system)];
    return m_staves[size_t(record.firstStaff + staff)].lineCount;
}

// The single check of a cursor number: out of range and closed both give null. The cursor
// operations turn that into -2 or an empty result.
const CNiffRead::SCursor* CNiffRead::GetOpenCursor(int c) const {
    if (c < 0 || c >= kCursorCount || !m_cursors[size_t(c)].inUse)
        return nullptr;
    return &m_cursors[size_t(c)];
}

CNiffRead::SCursor* CNiffRead::GetOpenCursor(int c) {
    return const_cast<SCursor*>(static_cast<const CNiffRead*>(this)->GetOpenCursor(c));
}

// Hands out the lowest free slot, cleared of its former position. With no slot free the result is
// ErrorMemory, so callers must test for a negative number.
int CNiffRead::OpenCursor() {
    for (int c = 0; c < kCursorCount; ++c)
        if (!m_cursors[size_t(c)].inUse) {
            m_cursors[size_t(c)] = SCursor();
            m_cursors[size_t(c)].inUse = true;
            return c;
        }
    return ErrorMemory;
}

int CNiffRead::CloseCursor(int c) {
    SCursor* cursor = GetOpenCursor(c);
    if (!cursor)
        return -2;
    *cursor = SCursor();
    return 0;
}

// Copies the whole position, current object included, after which the two cursors move
// independently.
int CNiffRead::CloneCursor(int c) {
    if (!GetOpenCursor(c))
        return -2;
    const int clone = OpenCursor();
    if (clone < 0)
        return clone;
    m_cursors[size_t(clone)] = m_cursors[size_t(c)];
    return clone;
}

namespace {

// The index a seek selects among count entries when current is selected now; -1 when it does not exist,
// -4 when an explicit index is at or beyond the count.
int ResolveSeek(int how, int current, int count) {
    // An explicit index does not depend on the current one: with 3 entries 2 is accepted and 3
    // gives -4.
    if (how >= 0)
        return how < count ? how : -4;
    int target = -1;
    switch (how) {
    case -1:
        target = count - 1;
        break;
    case -2:
        // Next from no selection is the first entry, and previous from none is the last, so a loop
        // can start without a first seek. Stepping off either end gives -1.
        target = current < 0 ? 0 : current + 1;
        break;
    case -3:
        target = current < 0 ? count - 1 : current - 1;
        break;
    default:
        return -1;
    }
    return target >= 0 && target < count ? target : -1;
}

} // namespace

// Negative values of how are commands: -1 last, -2 next, -3 previous, -4 clear. The result is the
// selected index, -1 or -4 for a target that does not exist, or -2 for a cursor that is not open.
// A failed seek leaves the cursor where it was.
int CNiffRead::SeekPage(int c, int how) {
    SCursor* cursor = GetOpenCursor(c);
    if (!cursor)
        return -2;
    // Clearing also returns -1, the value of a seek that found nothing. The slot stays open, hence
    // inUse is set again.
    if (how == -4) {
        *cursor = SCursor();
        cursor->inUse = true;
        return -1;
    }
    const int target = ResolveSeek(how, cursor->page, GetPageCount());
    // Seeking the page that is already selected keeps the system, staff and object below it; only
    // a real change clears them, since they belong to the old page.
    if (target < 0 || target == cursor->page)
        return target;
    cursor->page = target;
    cursor->system = cursor->staff = -1;
    cursor->object = CNiffReadChunk();
    cursor->atEnd = false;
    return target;
}

int CNiffRead::SeekSystem(int c, int how) {
    SCursor* cursor = GetOpenCursor(c);
    if (!cursor)
        return -2;
    // Without a page the first one is selected. That choice remains even if the system seek then
    // fails.
    if (cursor->page < 0 && how != -4 && SeekPage(c, 0) < 0)
        return -1;
    if (how == -4) {
        cursor->system = cursor->staff = -1;
        cursor->object = CNiffReadChunk();
        cursor->atEnd = false;
        return -1;
    }
    const int target = ResolveSeek(how, cursor->system, GetSystemCount(cursor->page));
    if (target < 0 || target == cursor->system)
        return target;
    cursor->system = target;
    cursor->staff = -1;
    cursor->object = CNiffReadChunk();
    cursor->atEnd = false;
    return target;
}

// Works like SeekSystem one level down. Without a selected system it seeks system 0, which in turn
// selects page 0 if needed, so one call on a fresh cursor can reach the first staff.
int CNiffRead::SeekStaff(int c, int how) {
    SCursor* cursor = GetOpenCursor(c);
    if (!cursor)
        return -2;
    if (cursor->system < 0 && how != -4 && SeekSystem(c, 0) < 0)
        return -1;
    if (how == -4) {
        cursor->staff = -1;
        cursor->object = CNiffReadChunk();
        cursor->atEnd = false;
        return -1;
    }
    const int target = ResolveSeek(how, cursor->staff, GetStaffCount(cursor->page, cursor->system));
    if (target < 0 || target == cursor->staff)
        return target;
    cursor->staff = target;
    cursor->object = CNiffReadChunk();
    cursor->atEnd = false;
    return target;
}

// The cursor counts systems within their page; adding the page's first index gives the place in
// the flat table. If page 1 starts at system 4, its system 2 is entry 6.
int CNiffRead::GlobalSystem(const SCursor& cursor) const {
    if (cursor.page < 0 || cursor.system < 0)
        return -1;
    return m_pages[size_t(cursor.page)].firstSystem + cursor.system;
}

int CNiffRead::GlobalStaff(const SCursor& cursor) const {
    const int system = GlobalSystem(cursor);
    if (system < 0 || cursor.staff < 0)
        return -1;
    return m_systems[size_t(system)].firstStaff + cursor.staff;
}

// The pointer goes into the staff table and is null until page, system and staff are all selected.
const CNiffRead::SStaff* CNiffRead::GetCursorStaff(const SCursor& cursor) const {
    const int staff = GlobalStaff(cursor);
    return staff < 0 ? nullptr : &m_staves[size_t(staff)];
}

// Steps through the children of the selected staff. -4 resets the walk, 0 jumps to the object
// after the staff header, and any other value moves one on, with the header as the first result.
// Without a selected staff the result is empty.
CNiffReadChunk CNiffRead::NextObject(int c, int how) {
    SCursor* cursor = GetOpenCursor(c);
    if (!cursor)
        return {};
    if (how == -4) {
        cursor->object = CNiffReadChunk();
        cursor->atEnd = false;
        return {};
    }
    const SStaff* staff = GetCursorStaff(*cursor);
    if (!staff)
        return {};
    const CNiffReadChunk list = ListAt(staff->list);
    CNiffReadChunk next;
    // This works after the end as well, so 0 restarts a finished walk.
    if (how == 0)
        next = NextChild(list, FirstChild(list));
    else if (!cursor->atEnd)
        next = cursor->object ? NextChild(list, cursor->object) : FirstChild(list);
    // Past the end the walk stays there until it is reset, so a loop over the objects always ends.
    cursor->object = next;
    // An empty object alone could mean not started or finished; this flag tells the two apart, so
    // that the next step does not begin again at the header.
    cursor->atEnd = !next;
    return next;
}

CNiffReadChunk CNiffRead::GetCurrentObject(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    return cursor ? cursor->object : CNiffReadChunk();
}

int CNiffRead::GetPageIndex(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    return cursor ? cursor->page : -1;
}

int CNiffRead::GetSystemIndex(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    return cursor ? cursor->system : -1;
}

int CNiffRead::GetStaffIndex(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    return cursor ? cursor->staff : -1;
}

// 0 also stands for no selected staff, so the result alone does not tell that from a stored id of
// 0.
int CNiffRead::GetStaffId(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    const SStaff* staff = cursor ? GetCursorStaff(*cursor) : nullptr;
    return staff ? staff->id : 0;
}

CNiffRead::SSize CNiffRead::GetPageSize(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    if (!cursor || cursor->page < 0)
        return {};
    return m_pages[size_t(cursor->page)].size;
}

CNiffRead::SRect CNiffRead::GetSystemRect(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    const int system = cursor ? GlobalSystem(*cursor) : -1;
    return system < 0 ? SRect() : m_systems[size_t(system)].rect;
}

CNiffRead::SRect CNiffRead::GetStaffRect(int c) const {
    const SCursor* cursor = GetOpenCursor(c);
    const SStaff* staff = cursor ? GetCursorStaff(*cursor) : nullptr;
    return staff ? staff->rect : SRect();
}

// ---------------------------------------------------------------------------------------------------------
// Tags and texts

CNiffReadTag CNiffRead::FindTag(const CNiffReadChunk& chunk, uint8_t id) const {
    // Tags follow the chunk's fixed part, so the declared fixed length is where the search starts.
    // Without one, or with one longer than the chunk, their place is unknown and no tag is found.
    const int32_t fixed = chunk.GetFixedLength();
    if (!chunk || fixed < 0 || uint32_t(fixed) > chunk.GetLength())
        return {};
    const uint8_t* data = chunk.GetData();
    const size_t length = chunk.GetLength();
    size_t position = size_t(fixed);
    // A tag needs at least its id and size bytes. The subtraction cannot wrap because position
    // never exceeds length at this point.
    while (length - position >= 2) {
        const uint8_t tagId = data[position];
        const uint8_t size = data[position + 1];
        // A tag whose value runs past the chunk ends the tags.
        if (size > length - position - 2)
            return {};
        // The first tag with the id wins; later ones with the same id are not reached.
        if (tagId == id)
            return CNiffReadTag(tagId, size, data + position + 2);
        // Moves over the two leading bytes and the padded value: a tag at 4 with 3 bytes of value
        // is followed by one at 4 + 2 + 4 = 10.
        position += 2 + Even(size);
        // When the last value is odd and its pad byte is missing, position lands one beyond the
        // end, and the unsigned subtraction in the loop condition would wrap.
        if (position > length)
            return {};
    }
    return {};
}

CNiffReadTag CNiffRead::FindObjectTag(int c, uint8_t id) const {
    return FindTag(GetCurrentObject(c), id);
}

// The value holds two shorts, horizontal and then vertical. On false both outputs are left
// untouched, so callers must test the result or set them first.
bool CNiffRead::GetPlacement(const CNiffReadTag& absPlace, int16_t& horizontal, int16_t& vertical) {
    if (!HasValue(absPlace, 4))
        return false;
    horizontal = absPlace.GetShort(0);
    vertical = absPlace.GetShort(2);
    return true;
}

bool CNiffRead::GetObjectPlacement(int c, int16_t& horizontal, int16_t& vertical) const {
    return GetPlacement(FindObjectTag(c, TagAbsPlace), horizontal, vertical);
}

std::string CNiffRead::DecodeText(std::string_view bytes) {
    return UndeclaredBytesToUtf8(bytes);
}

// The offset counts bytes from the start of the string table. A negative offset, one beyond the
// table or a file without a table gives an empty string.
std::string CNiffRead::GetString(int32_t offset) const {
    if (offset < 0 || !m_stringTable || uint32_t(offset) >= m_stringTable.GetLength())
        return {};
    const char* begin = reinterpret_cast<const char*>(m_stringTable.GetData()) + offset;
    // The scan is limited to the rest of the table, so a last string without a NUL ends with the
    // table.
    const size_t available = m_stringTable.GetLength() - uint32_t(offset);
    size_t length = 0;
    while (length < available && begin[length] != '\0')
        ++length;
    return DecodeText(std::string_view(begin, length));
}

// For chunks whose whole data is text: it ends at the first NUL or at the end of the data.
std::string CNiffRead::GetChunkText(const CNiffReadChunk& chunk) {
    if (!chunk)
        return {};
    const char* begin = reinterpret_cast<const char*>(chunk.GetData());
    size_t length = 0;
    while (length < chunk.GetLength() && begin[length] != '\0')
        ++length;
    return DecodeText(std::string_view(begin, length));
}

// An index out of range gives an empty chunk, whose getters return 0.
CNiffReadChunk CNiffRead::GetPart(int index) const {
    return index >= 0 && index < GetPartCount() ? m_parts[size_t(index)] : CNiffReadChunk();
}

CNiffReadChunk CNiffRead::GetFont(int index) const {
    return index >= 0 && index < GetFontCount() ? m_fonts[size_t(index)] : CNiffReadChunk();
}

// The wide form needs both the file's flag and a listed chunk id; other chunks keep 2-byte offsets
// even in files with long offsets.
int CNiffRead::GetStringOffsetWidth(uint32_t chunkId) const {
    if (!m_longOffsets)
        return 2;
    return std::find(kLongOffsetIds.begin(), kLongOffsetIds.end(), chunkId) != kLongOffsetIds.end() ? 4 : 2;
}

// The value is read as signed, so a negative one reaches GetString as negative and gives an empty
// string there.
int32_t CNiffRead::GetStringOffset(const CNiffReadChunk& chunk, size_t offset) const {
    return chunk.GetSigned(offset, GetStringOffsetWidth(chunk.GetId()));
}

// Known kinds are answered from the array without a search through the file's table; -1 means that
// the file declares no length for the id.
int32_t CNiffRead::GetFixedLength(uint32_t chunkId) const {
    if (int kind = GetKindOfId(chunkId); kind != KindUnknown)
        return m_fixedLengthByKind[size_t(kind)];
    // Ids outside the kind list, such as those of parts and fonts, are searched in file order. The
    // first entry counts here too, as it does in the array.
    for (const auto& [id, length] : m_fixedLengths)
        if (id == chunkId)
            return length;
    return -1;
}
