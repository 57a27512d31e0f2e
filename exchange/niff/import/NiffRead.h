#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/BoundedReader.h"

// A view of one chunk (or list) inside the reader's file image. It never reaches outside the image: its
// length was checked against its parent list and the image when the reader handed it out, and every field
// read outside the chunk's data gives 0. A default-constructed view is the null chunk.
class CNiffReadChunk {
public:
    CNiffReadChunk() = default;
    CNiffReadChunk(const uint8_t* header, uint32_t length, int kind, int32_t fixedLength)
        : m_header(header), m_length(length), m_kind(kind), m_fixedLength(fixedLength) {}

    explicit operator bool() const { return m_header != nullptr; }
    bool operator==(const CNiffReadChunk& other) const { return m_header == other.m_header; }

    // The four-character id, first character in the high byte ('LIST' for lists).
    uint32_t GetId() const;
    // For a list: its list type ('page', 'syst', ...); 0 for a chunk.
    uint32_t GetListType() const;
    bool IsList() const;
    bool IsList(uint32_t listType) const { return IsList() && GetListType() == listType; }
    // The reader's number of the chunk kind (CNiffRead::EKind), 0 for kinds it does not know.
    int GetKind() const { return m_kind; }
    // The data after the 8-byte header and its length (fixed part and tags, or the variable body).
    const uint8_t* GetData() const { return m_header ? m_header + 8 : nullptr; }
    uint32_t GetLength() const { return m_length; }
    // A bounded reader over the data.
    CBoundedReader GetReader() const { return CBoundedReader(GetData(), m_length); }

    // Length of the fixed part by the file's chunk-length table; -1 when the table has no entry for the kind
    // or gives a variable body. Tags can only be read when it is >= 0 and lies inside the chunk.
    int32_t GetFixedLength() const { return m_fixedLength; }
    // True when the data holds at least n bytes, so that a fixed field ending at n can be read.
    bool HasBytes(size_t n) const { return n <= m_length; }

    // Fixed-part fields at a byte offset of the data, big-endian; outside the data they read as 0.
    uint8_t GetByte(size_t offset) const;
    int8_t GetSignedByte(size_t offset) const { return int8_t(GetByte(offset)); }
    int16_t GetShort(size_t offset) const;
    int32_t GetLong(size_t offset) const;
    // A 2- or 4-byte signed number.
    int32_t GetSigned(size_t offset, int width) const {
        return width == 4 ? GetLong(offset) : GetShort(offset);
    }

private:
    const uint8_t* m_header = nullptr;
    uint32_t m_length = 0;
    int m_kind = 0;
    int32_t m_fixedLength = -1;
};

// A view of one tag of a chunk: id, value size and value bytes (inside the chunk). Null when absent.
class CNiffReadTag {
public:
    CNiffReadTag() = default;
    CNiffReadTag(uint8_t id, uint8_t size, const uint8_t* value) : m_id(id), m_size(size), m_value(value) {}

    explicit operator bool() const { return m_value != nullptr; }
    uint8_t GetId() const { return m_id; }
    uint8_t GetSize() const { return m_size; }
    const uint8_t* GetValue() const { return m_value; }
    // Value fields at a byte offset, big-endian; outside the value they read as 0.
    uint8_t GetByte(size_t offset) const;
    int8_t GetSignedByte(size_t offset) const { return int8_t(GetByte(offset)); }
    int16_t GetShort(size_t offset) const;
    int32_t GetLong(size_t offset) const;

private:
    uint8_t m_id = 0;
    uint8_t m_size = 0;
    const uint8_t* m_value = nullptr;
};

// Loads one NIFF 6a or 6b file into an immutable byte image, checks it, indexes its pages, systems and staves
// with a rectangle for every system and staff, and serves the importer through up to eight cursors that walk
// page, system, staff and the objects of a staff. It never creates score objects. Every check gives one of
// the error codes below; ReportError turns a code into the user's message.
class CNiffRead {
public:
    // Error codes of the checks.
    enum EError : int {
        ErrorSize = -1,     // file shorter than its declared size
        ErrorNotNiff = -2,  // not a RIFX container of form 'NIFF'
        ErrorMemory = -3,   // memory could not be reserved (also: no free cursor)
        ErrorSetup = -4,    // setup section malformed
        ErrorData = -5,     // data section malformed
        ErrorVersion = -6,  // version not supported (Open shows its own message)
        ErrorGraphics = -7, // not enough graphical data (or units unusable)
    };

    // The chunk kinds the reader knows, numbered as the importer dispatches on them; 0 for any other id.
    enum EKind : int {
        KindUnknown = 0,
        KindPageHeader = 1,       // 'pghd'
        KindSystemHeader = 2,     // 'syhd'
        KindStaffHeader = 3,      // 'sthd'
        KindBarline = 4,          // 'barl'
        KindClef = 5,             // 'clef'
        KindTimeSignature = 6,    // 'time'
        KindKeySignature = 7,     // 'keys'
        KindStem = 8,             // 'stem'
        KindNotehead = 9,         // 'note'
        KindTimeSlice = 10,       // 'tmsl'
        KindRest = 11,            // 'rest'
        KindBeam = 12,            // 'beam'
        KindSlur = 13,            // 'slur'
        KindTie = 14,             // 'tie '
        KindAccidental = 15,      // 'acdl'
        KindAugmentationDot = 16, // 'augd'
        KindArticulation = 17,    // 'artc'
        KindOrnament = 18,        // 'ornm'
        KindRepeatSign = 19,      // 'rept'
        KindDynamic = 20,         // 'dynm'
        KindHairpin = 21,         // 'hrpn'
        KindTremolo = 22,         // 'tmlo'
        KindTuplet = 23,          // 'tupl'
        KindArpeggio = 24,        // 'arpg'
        KindFingering = 25,       // 'fing'
        KindGlissando = 26,       // 'glis'
        KindGuitarTablature = 27, // 'gttb'
        KindPortamento = 28,      // 'port'
        KindChordSymbol = 29,     // 'chrd'
        KindFiguredBass = 30,     // 'figb'
        KindParenthesis = 31,     // 'pren'
        KindPedalOrgan = 32,      // 'pdlo'
        KindText = 33,            // 'text'
        KindTempo = 34,           // 'tmpo'
        KindAlternateEnding = 35, // 'altg'
        KindPedalPiano = 36,      // 'pdlp'
        KindLyric = 37,           // 'lyrc'
        KindOctaveSign = 38,      // 'octv'
        KindGuitarGrid = 39,      // 'gtgr'
        KindUser = 40,            // 'user'
        KindCount = 41,
    };

    // Tag ids the reader and the importer read.
    enum ETag : uint8_t {
        TagAbsPlace = 1,
        TagAlterEnd = 2,
        TagAnchorOvr = 3,
        TagBezierIn = 5,
        TagBezierOut = 6,
        TagFontID = 13,
        TagGraceNote = 14,
        TagHeight = 17,
        TagID = 18,
        TagInvisible = 19,
        TagLogPlace = 22,
        TagLyricVOff = 23,
        TagMEndSys = 25,
        TagMStartSys = 26,
        TagNumFlags = 27,
        TagNumNodes = 28,
        TagNumStaffLines = 29,
        TagPartID = 32,
        TagRefPointOvr = 33,
        TagMultiMeasureRest = 35,
        TagSlashed = 37,
        TagSmallSize = 38,
        TagStaffName = 41,
        TagTieDir = 44,
        TagTupletDes = 45,
        TagVoiceID = 47,
        TagWidth = 48,
        TagMultiSPart = 0xA0,
        TagSPartID = 0xA1,
    };

    static constexpr int kCursorCount = 8;

    // A rectangle in NIFF absolute units; right and bottom are inclusive (right = left + width - 1).
    struct SRect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool operator==(const SRect&) const = default;
    };
    struct SSize {
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const SSize&) const = default;
    };

    // The four-character id of a text of four characters, first character in the high byte.
    static constexpr uint32_t FourCC(const char (&text)[5]) {
        return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
               uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
    }
    // The reader's number of a chunk id (EKind), 0 for ids it does not know.
    static int GetKindOfId(uint32_t id);

    CNiffRead();
    ~CNiffRead();
    CNiffRead(const CNiffRead&) = delete;
    CNiffRead& operator=(const CNiffRead&) = delete;

    // Loads, checks and indexes the file; true on success. On failure the user has seen the message.
    bool Open(const std::string& path);
    // The same over bytes already in memory; path names the file in messages.
    bool OpenImage(std::vector<uint8_t> bytes, const std::string& path);
    // Shows the message of a negative code (path in the text) and returns false; true for code >= 0 and for
    // ErrorVersion, whose message Open shows itself.
    static bool ReportError(int code, const std::string& path);
    const std::string& GetPath() const { return m_path; }

    // Index tables; -1 for an index out of range.
    int GetPageCount() const { return int(m_pages.size()); }
    int GetSystemCount(int page) const;
    int GetStaffCount(int page, int system) const;
    int GetStaffLineCount(int page, int system, int staff) const;

    // Cursors.
    int OpenCursor();
    int CloseCursor(int c);
    int CloneCursor(int c);
    // how >= 0 that index; -1 the last; -2 the next; -3 the previous; -4 deselect this level and below.
    int SeekPage(int c, int how);
    int SeekSystem(int c, int how);
    int SeekStaff(int c, int how);
    // how -4 resets the walk; 0 restarts at the first object after the staff header; any other value the
    // next child of the staff list (the staff header first after a reset). Null at the end.
    CNiffReadChunk NextObject(int c, int how);
    CNiffReadChunk GetCurrentObject(int c) const;
    int GetPageIndex(int c) const;
    int GetSystemIndex(int c) const;
    int GetStaffIndex(int c) const;
    // The selected staff's NIFF id (-1 when its header has none), 0 when no staff is selected.
    int GetStaffId(int c) const;
    SSize GetPageSize(int c) const;
    SRect GetSystemRect(int c) const;
    SRect GetStaffRect(int c) const;

    // Tags.
    CNiffReadTag FindTag(const CNiffReadChunk& chunk, uint8_t id) const;
    CNiffReadTag FindObjectTag(int c, uint8_t id) const;
    // The AbsPlace tag of the current object as signed 16-bit horizontal and vertical values.
    bool GetObjectPlacement(int c, int16_t& horizontal, int16_t& vertical) const;
    static bool GetPlacement(const CNiffReadTag& absPlace, int16_t& horizontal, int16_t& vertical);

    // Texts, as UTF-8: the string table's text at an offset (empty for a negative offset, no table or an
    // offset at or beyond its length), and the body text of a variable chunk such as the 'INFO' chunks.
    std::string GetString(int32_t offset) const;
    static std::string GetChunkText(const CNiffReadChunk& chunk);
    // Bytes without a declared encoding: UTF-8 when valid UTF-8 holding a byte >= 0x80, else Windows-1252.
    static std::string DecodeText(std::string_view bytes);

    // Children of a list, in file order; null after the last one (or for a chunk that is no list).
    CNiffReadChunk FirstChild(const CNiffReadChunk& list) const;
    CNiffReadChunk NextChild(const CNiffReadChunk& list, const CNiffReadChunk& child) const;

    // Setup section.
    CNiffReadChunk GetInfoChunk() const { return m_nnfo; }
    CNiffReadChunk GetInfoList() const { return m_info; }
    int GetPartCount() const { return int(m_parts.size()); }
    CNiffReadChunk GetPart(int index) const;
    int GetFontCount() const { return int(m_fonts.size()); }
    CNiffReadChunk GetFont(int index) const;

    // 0 for "6a", 1 for "6b".
    int GetVersionIndex() const { return m_version; }
    // Standard units (0 none, 1 inches, 2 centimetres, 3 points) and absolute units per standard unit.
    int GetStandardUnits() const { return m_standardUnits; }
    int GetAbsoluteUnits() const { return m_absoluteUnits; }
    // Set when the 'part' chunk's fixed part is 14 bytes: string offsets of the long layouts are 4 bytes.
    bool HasLongOffsets() const { return m_longOffsets; }
    // Set when the file's 'ISFT' text names the older product.
    bool IsOlderProduct() const { return m_olderProduct; }
    // Width in bytes (2 or 4) of the string offsets of a chunk kind: 4 for the long layouts ('part', 'fntd',
    // 'tmpo', 'altg', 'text', 'lyrc', 'octv') when the long-offset flag is set.
    int GetStringOffsetWidth(uint32_t chunkId) const;
    // The string offset at a byte offset of a chunk, read 2 or 4 bytes wide by GetStringOffsetWidth.
    int32_t GetStringOffset(const CNiffReadChunk& chunk, size_t offset) const;
    // The fixed-part length of a chunk id by the chunk-length table, -1 when it has none.
    int32_t GetFixedLength(uint32_t chunkId) const;

private:
    struct SPage {
        SSize size;
        int firstSystem = 0;
        int systemCount = 0;
        uint32_t list = 0; // offset of the page LIST in the image
    };
    struct SSystem {
        SRect rect;
        int page = 0;
        int firstStaff = 0;
        int staffCount = 0;
        uint32_t list = 0;
    };
    struct SStaff {
        SRect rect;
        int system = 0;
        int lineCount = 5;
        int16_t id = -1;
        uint32_t list = 0;
    };
    struct SCursor {
        bool inUse = false;
        int page = -1;   // index among all pages
        int system = -1; // index within the page
        int staff = -1;  // index within the system
        // The walk over the staff's children: the current object, and whether the walk is past the end.
        CNiffReadChunk object;
        bool atEnd = false;
    };

    void Reset();
    // The steps of Open, each giving 0 or an error code.
    int Probe(size_t fileLength, const uint8_t* head, size_t headLength, size_t& declaredSize);
    int Load();
    int ReadSetup();
    int CheckVersion();
    int ReadUnits();
    int IndexData();
    int BuildGeometry();
    int SynthesizeGeometry();
    void RepairPages();
    bool Finish(int code);

    // The chunk at an offset of the image that must end by limit; null when it does not fit.
    CNiffReadChunk ChunkAt(size_t offset, size_t limit) const;
    CNiffReadChunk ListAt(uint32_t offset) const;
    // Offset of a chunk's header in the image, and of the end of its data.
    size_t OffsetOf(const CNiffReadChunk& chunk) const;
    size_t EndOf(const CNiffReadChunk& chunk) const;
    // True when every child of the list lies inside it.
    bool ChildrenFit(const CNiffReadChunk& list) const;
    const SCursor* GetOpenCursor(int c) const;
    SCursor* GetOpenCursor(int c);
    const SStaff* GetCursorStaff(const SCursor& cursor) const;
    int GlobalSystem(const SCursor& cursor) const;
    int GlobalStaff(const SCursor& cursor) const;

    std::string m_path;
    // The file image: the first declared-size bytes of the file. Never changed after Open loaded it.
    std::vector<uint8_t> m_image;

    CNiffReadChunk m_nnfo;
    CNiffReadChunk m_lengthTable;
    CNiffReadChunk m_stringTable;
    CNiffReadChunk m_info;
    std::vector<CNiffReadChunk> m_parts;
    std::vector<CNiffReadChunk> m_fonts;
    // The chunk-length table's entries (id, fixed length), and its lookup by kind (-1 when missing).
    std::vector<std::pair<uint32_t, int32_t>> m_fixedLengths;
    std::array<int32_t, KindCount> m_fixedLengthByKind{};

    std::vector<SPage> m_pages;
    std::vector<SSystem> m_systems;
    std::vector<SStaff> m_staves;

    int m_version = 0;
    int m_standardUnits = 0;
    int m_absoluteUnits = 0;
    bool m_longOffsets = false;
    bool m_olderProduct = false;

    std::array<SCursor, kCursorCount> m_cursors;
};
