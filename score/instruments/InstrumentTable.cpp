/*
 * Reads and writes a table of instrument entries in two forms, a line-based text file and the
 * binary record inside a score, and edits, searches and merges such tables. Text goes through
 * SplitLines, then a cursor that cuts each line at its delimiters, then into fixed-width
 * Windows-1252 fields; ToText produces the layout that ParseText expects. ParseText works directly
 * on the table, so a failed parse can leave new entries behind, while ReadZud fills a copy and
 * assigns it only on success. The drum flag travels only in the binary record, the drum set only
 * in the text. Slots at or above the count keep old content, so code that raises the count must
 * fill the slot it gains.
 */
#include "score/instruments/InstrumentTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "platform/StringTable.h"
#include "score/instruments/InstrumentFiles.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// A file larger than this is no templates file.
constexpr size_t kMaxFileBytes = 1 << 20;
// Lines are read in pieces of at most this many characters; a longer line continues as the next one.
constexpr size_t kMaxLineLength = 1023;
// Characters between the quotes of a name and of an abbreviation in the file.
constexpr size_t kNameWindow = 27;
// Both windows are the field's byte limit plus the two characters of the \0 marker: 25 + 2 = 27
// and 11 + 2 = 13. QuoteField pads to exactly this width, so the limits, the padding and the
// windows must change together.
constexpr size_t kAbbreviationWindow = 13;
// Bytes of the smallest stored entry: word, two empty strings without a kind byte, program, transposition,
// colour.
constexpr size_t kMinStoredEntryBytes = 2 + 2 + 2 + 2 + 2 + 4;

// Reads an integer as the C library's atoi does (leading blanks, a sign, digits, the rest ignored), but
// clamped instead of overflowing.
int64_t ParseInt(std::string_view text) {
    // " 12abc" gives 12, "-7," gives -7, and a text without digits gives 0, so a caller cannot
    // tell a missing number from a zero.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // The limit of 2^40 is applied after each digit, so the next multiplication by ten still fits
    // 64 bits. It lies far above the 16-bit and 32-bit ranges, so the callers' own range checks
    // and clamps still see an oversized number as too large.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 40);
    return negative ? -value : value;
}

// Saturates instead of wrapping: 40000 becomes 32767, not a negative number.
int16_t ToInt16(int64_t value) {
    return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// A cursor over one line: "before the next c" and "after the next c" as the grammar reads them. A missing
// delimiter gives the rest of the line and leaves the cursor at its end.
struct SLineCursor {
    // A view into the caller's line, as are the fields cut from it, so the line must outlive them.
    std::string_view rest;

    // From "69, 0, 7," UpTo(',') returns "69" and leaves " 0, 7,"; the delimiter itself belongs to
    // neither part.
    std::string_view UpTo(char c) {
        size_t at = rest.find(c);
        std::string_view field = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        return field;
    }
    void SkipPast(char c) { UpTo(c); }
};

// The quoted field: the window of characters after the next double quote, up to the last backslash in it.
// Continues after that backslash, then after the next comma.
std::string_view ReadQuoted(SLineCursor& cursor, size_t window, size_t maxBytes) {
    cursor.SkipPast('"');
    // The window keeps the backslash search inside this field. Over the whole rest of the line,
    // the last backslash would be one of a later field.
    std::string_view area = cursor.rest.substr(0, std::min(window, cursor.rest.size()));
    // Searching from the end finds the terminator marker even when the name holds a backslash of
    // its own: from AC\DC\0 followed by dots the value is AC\DC.
    size_t slash = area.rfind('\\');
    // Without a marker the field counts as empty, and the cursor still moves past the window and
    // the next comma so that the following fields stay aligned.
    if (slash == std::string_view::npos) {
        cursor.rest = cursor.rest.substr(area.size());
        cursor.SkipPast(',');
        return {};
    }
    // The marker may stand as late as the window's last character, which would give a name of 26
    // characters; maxBytes cuts it to the 25 that fit before the terminator.
    std::string_view value = area.substr(0, std::min(slash, maxBytes));
    // Going on behind the marker means that a comma inside the name is already passed, so the next
    // comma found is the one after the closing quote.
    cursor.rest = cursor.rest.substr(slash + 1);
    cursor.SkipPast(',');
    return value;
}

// Clears the whole field first, so no bytes of an older, longer text stay behind the terminator;
// FindEqualEntry and the entry comparison look at those bytes too. Copying at most N - 1 bytes
// keeps the last one zero.
template <size_t N> void StoreField(std::array<char, N>& field, std::string_view bytes) {
    field.fill(0);
    if (!bytes.empty())
        std::memcpy(field.data(), bytes.data(), std::min(bytes.size(), N - 1));
}

// A field without a zero byte gives its full width, since find then returns npos and the minimum
// picks N.
template <size_t N> std::string_view FieldText(const std::array<char, N>& field) {
    std::string_view all(field.data(), N);
    return all.substr(0, std::min(all.find('\0'), N));
}

// The lines of the text after CR LF and lone CR became LF, each at most 1023 characters.
std::vector<std::string> SplitLines(std::string_view text) {
    std::string normal;
    normal.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF counts as one line end and a lone CR as one as well: "a\r\nb\rc" gives the lines
        // a, b and c.
        if (text[i] == '\r') {
            normal += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normal += text[i];
        }
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < normal.size()) {
        size_t end = normal.find('\n', start);
        size_t length = (end == std::string::npos ? normal.size() : end) - start;
        // No line end is consumed here, so start moves by the piece alone: a line of 2000
        // characters becomes pieces of 1023 and 977. A line of exactly 1023 stays whole.
        if (length > kMaxLineLength) {
            lines.push_back(normal.substr(start, kMaxLineLength));
            start += kMaxLineLength;
            continue;
        }
        lines.push_back(normal.substr(start, length));
        // Steps over the line feed. After a final one, start equals the size and the loop ends, so
        // a closing line end adds no empty line.
        start += length + 1;
    }
    return lines;
}

// The dots bring each field to the same width: "Piano" with a limit of 11 becomes Piano, the
// marker \0 and 6 dots, 5 + 2 + 6 = 13 characters between the quotes.
std::string QuoteField(std::string_view text, size_t maxBytes) {
    text = text.substr(0, std::min(text.size(), maxBytes));
    std::string quoted = "\"";
    quoted += text;
    quoted += "\\0";
    quoted.append(maxBytes - text.size(), '.');
    quoted += '"';
    return quoted;
}

// Windows-1252 bytes of a UTF-8 text, or nothing when the code page cannot hold it.
bool ToWindows1252(std::string_view text, std::string& result) {
    std::string bytes;
    if (!Utf8ToEncoding(text, kEncodingWindows1252, bytes))
        return false;
    // Converting back and comparing catches a conversion that succeeded by substituting
    // characters. The result is assigned only after this check, so on failure the caller's string
    // is unchanged.
    std::string back;
    if (!EncodingToUtf8(bytes, kEncodingWindows1252, back) || back != text)
        return false;
    result = std::move(bytes);
    return true;
}

// Cuts a Windows-1252 field value to the width (one byte per character).
std::string_view Cut(std::string_view bytes, size_t maxBytes) {
    return bytes.substr(0, std::min(bytes.size(), maxBytes));
}

} // namespace

// The built-in default text, compiled in from resources/instruments/instemp.def.
extern const char* const kInstrumentDefaultText;
extern const size_t kInstrumentDefaultTextSize;

// A damaged user file may have left some entries in the table. LoadDefaults overwrites them from
// slot 0 on and cuts the count to its own, so none of them remain visible.
CInstrumentTable::CInstrumentTable() {
    if (!LoadUserFile())
        LoadDefaults();
}

CInstrumentTable::CInstrumentTable(SEmpty) {}

// Entries are compared with their numbers and with the bytes behind the terminators, so two tables
// that display alike can still differ. Slots beyond the count play no part.
bool CInstrumentTable::operator==(const CInstrumentTable& other) const {
    if (m_count != other.m_count || m_instrumentSet != other.m_instrumentSet || m_drumSet != other.m_drumSet)
        return false;
    return std::equal(m_entries.begin(), m_entries.begin() + m_count, other.m_entries.begin());
}

std::string_view CInstrumentTable::GetDefaultText() {
    return std::string_view(kInstrumentDefaultText, kInstrumentDefaultTextSize);
}

std::filesystem::path CInstrumentTable::GetUserFilePath() {
    return GetInstrumentUserFolder() / kFileName;
}

bool CInstrumentTable::LoadUserFile() {
    return LoadFile(GetUserFilePath());
}

bool CInstrumentTable::SaveUserFile() const {
    const std::filesystem::path path = GetUserFilePath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        // The probe starts empty because the default constructor would itself load the user file,
        // and report it if damaged, before this check. Only the result of the trial parse matters;
        // the probe's entries are thrown away.
        CInstrumentTable probe{SEmpty{}};
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
        const bool clean =
            bytes &&
            probe.ParseText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // The existing file must be dealt with before it is overwritten, so a failure here ends
        // the save and SaveFile is not reached.
        if (!KeepDamagedFile(path, clean))
            return false;
    }
    return SaveFile(path);
}

bool CInstrumentTable::LoadFile(const std::filesystem::path& path) {
    // A missing file is the normal state before the first save, so it returns false without a
    // report, unlike the two failures below.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return false;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
    if (!bytes) {
        ReportInstrumentFileProblem(path, "cannot be read or is too large",
                                    "The built-in instrument templates");
        return false;
    }
    if (!ParseText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
        ReportInstrumentFileProblem(path, "is not a valid instrument templates file",
                                    "The built-in instrument templates");
        return false;
    }
    return true;
}

std::string CInstrumentTable::ToText() const {
    std::string text;
    // The longest entry line takes about 113 characters, because both names have a fixed width and
    // the numbers are 16 or 32 bits wide. A wider name field or more columns must still fit this
    // buffer, as snprintf would cut the line end off.
    char line[256];
    std::snprintf(line, sizeof line, "%d, %d, %d,\r\n", m_count, m_instrumentSet, m_drumSet);
    text += line;
    for (int i = 0; i < m_count; ++i) {
        const SEntry& entry = m_entries[size_t(i)];
        const std::string name = QuoteField(FieldText(entry.name), kMaxNameBytes);
        const std::string abbreviation = QuoteField(FieldText(entry.abbreviation), kMaxAbbreviationBytes);
        // The columns are number, name, abbreviation, program, transposition, a filler that
        // ParseText skips, and colour; ParseText does not look at what follows. The colour is
        // printed signed, so 0xFFFFFFFF appears as -1 and is read back to the same bits.
        std::snprintf(line, sizeof line,
                      "        %3d, %s, %s, %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\r\n", i, name.c_str(),
                      abbreviation.c_str(), entry.program, entry.transposition, int32_t(entry.colour));
        text += line;
    }
    return text;
}

bool CInstrumentTable::SaveFile(const std::filesystem::path& path) const {
    return SaveInstrumentFile(path, ToText());
}

bool CInstrumentTable::ParseText(std::string_view text) {
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty())
        return false;
    // Header: count, instrument set, drum set.
    SLineCursor header{lines[0]};
    if (header.rest.find(',') == std::string_view::npos)
        return false;
    const int64_t count = ParseInt(header.UpTo(','));
    // The count must lie in 1 to 256. This bound keeps every slot index in the loop inside the
    // array.
    if (count <= 0 || count > kMaxEntries)
        return false;
    const int64_t instrumentSet = ParseInt(header.UpTo(','));
    const int64_t drumSet = ParseInt(header.rest);

    for (int i = 0; i < count; ++i) {
        if (i >= m_count && m_count >= kMaxEntries)
            return false;
        // Lines that run out read as empty text. Its number parses as 0, so from entry 1 on the
        // check below ends the parse.
        const std::string_view line =
            size_t(i) + 1 < lines.size() ? std::string_view(lines[size_t(i) + 1]) : "";
        SLineCursor cursor{line};
        if (ParseInt(cursor.UpTo(',')) != i)
            return false;
        const std::string_view name = ReadQuoted(cursor, kNameWindow, kMaxNameBytes);
        const std::string_view abbreviation = ReadQuoted(cursor, kAbbreviationWindow, kMaxAbbreviationBytes);
        const int64_t program = ParseInt(cursor.UpTo(','));
        const int64_t transposition = ParseInt(cursor.UpTo(','));
        cursor.SkipPast(',');
        const int64_t colour = ParseInt(cursor.UpTo(','));
        // Entries are added in order, so a new slot is always the one at the old count. InitEntry
        // gives it its number and clears the drum flag, neither of which is set below; a slot
        // already in the table keeps both.
        if (i >= m_count) {
            ++m_count;
            InitEntry(i);
        }
        SEntry& entry = m_entries[size_t(i)];
        StoreField(entry.name, name);
        StoreField(entry.abbreviation, abbreviation);
        entry.program = ToInt16(program);
        entry.transposition = ToInt16(transposition);
        // Accepts the colour in signed and unsigned spelling: -1 and 4294967295 both end as
        // 0xFFFFFFFF.
        entry.colour = uint32_t(int32_t(std::clamp<int64_t>(colour, INT32_MIN, UINT32_MAX)));
    }
    // A table that was longer before the parse loses its surplus entries here; the loop can only
    // raise the count.
    if (m_count > count)
        m_count = int16_t(count);
    // The sets are stored last, so a failed parse leaves them as they were.
    m_drumSet = ToInt16(drumSet);
    m_instrumentSet = ToInt16(instrumentSet);
    return true;
}

bool CInstrumentTable::LoadDefaults() {
    return ParseText(GetDefaultText());
}

// Checked against the 256 slots and not against the count, so an index past the last entry gives
// whatever that slot still holds. Callers that need a real entry test IsValidIndex first.
const CInstrumentTable::SEntry& CInstrumentTable::GetEntry(int i) const {
    return m_entries[i >= 0 && i < kMaxEntries ? size_t(i) : 0];
}

std::string CInstrumentTable::GetName(int i) const {
    std::string text;
    if (IsValidIndex(i))
        EncodingToUtf8(FieldText(m_entries[size_t(i)].name), kEncodingWindows1252, text);
    return text;
}

std::string CInstrumentTable::GetAbbreviation(int i) const {
    std::string text;
    if (IsValidIndex(i))
        EncodingToUtf8(FieldText(m_entries[size_t(i)].abbreviation), kEncodingWindows1252, text);
    return text;
}

// Both refusals come before the field is touched. The cut is made after the conversion, where a
// character is one byte, so a text of 30 characters keeps its first 25.
bool CInstrumentTable::SetName(int i, std::string_view text) {
    std::string bytes;
    if (!IsValidIndex(i) || !ToWindows1252(text, bytes))
        return false;
    StoreField(m_entries[size_t(i)].name, Cut(bytes, kMaxNameBytes));
    return true;
}

bool CInstrumentTable::SetAbbreviation(int i, std::string_view text) {
    std::string bytes;
    if (!IsValidIndex(i) || !ToWindows1252(text, bytes))
        return false;
    StoreField(m_entries[size_t(i)].abbreviation, Cut(bytes, kMaxAbbreviationBytes));
    return true;
}

bool CInstrumentTable::SetProgram(int i, int program) {
    if (!IsValidIndex(i))
        return false;
    m_entries[size_t(i)].program = ToInt16(program);
    return true;
}

bool CInstrumentTable::SetTransposition(int i, int transposition) {
    if (!IsValidIndex(i))
        return false;
    m_entries[size_t(i)].transposition = ToInt16(transposition);
    return true;
}

bool CInstrumentTable::SetColour(int i, uint32_t colour) {
    if (!IsValidIndex(i))
        return false;
    m_entries[size_t(i)].colour = colour;
    return true;
}

bool CInstrumentTable::SetDrum(int i, bool drum) {
    if (!IsValidIndex(i))
        return false;
    m_entries[size_t(i)].drum = drum ? 1 : 0;
    return true;
}

std::string CInstrumentTable::GetProgramName(int i) const {
    return GetInstrumentName(GetProgram(i), m_instrumentSet);
}

std::string CInstrumentTable::GetDrumName(int i) const {
    // The leading :: is needed: inside the class the plain name finds this one-argument member and
    // hides the global function.
    return ::GetDrumName(GetProgram(i), m_drumSet);
}

// Tests the slot range and not the count, because it prepares slots that are only just joining the
// table. The colour is left to the caller: ParseText stores one afterwards, AddEntry clears it
// beforehand.
int CInstrumentTable::InitEntry(int i) {
    if (i < 0 || i >= kMaxEntries)
        return -1;
    SEntry& entry = m_entries[size_t(i)];
    entry.number = int16_t(i);
    std::string piano;
    // A text that Windows-1252 cannot hold gives an empty name rather than a failed call.
    if (!Utf8ToEncoding(LoadString(kTextFreshEntry), kEncodingWindows1252, piano))
        piano.clear();
    StoreField(entry.abbreviation, Cut(piano, kMaxAbbreviationBytes));
    // The name takes the abbreviation's limit of 11 bytes too, so a fresh entry has the same text
    // in both fields.
    StoreField(entry.name, Cut(piano, kMaxAbbreviationBytes));
    entry.program = 0;
    entry.transposition = 0;
    entry.drum = 0;
    return i;
}

int CInstrumentTable::AddEntry() {
    if (m_count >= kMaxEntries)
        return -1;
    const int index = m_count++;
    // The slot may hold an entry that Truncate dropped earlier, and InitEntry does not reset the
    // colour.
    m_entries[size_t(index)].colour = 0;
    return InitEntry(index);
}

int CInstrumentTable::FindByNameAndProgram(std::string_view name, int program) const {
    std::string bytes;
    // A name that cannot be converted cannot be stored in the table either, so the search ends at
    // once. The name is not cut to 25 bytes, so a longer one finds nothing, not even the entry
    // SetName made from it.
    if (!ToWindows1252(name, bytes))
        return -1;
    for (int i = 0; i < m_count; ++i) {
        const SEntry& entry = m_entries[size_t(i)];
        if (entry.program == program && FieldText(entry.name) == bytes)
            return i;
    }
    return -1;
}

int CInstrumentTable::FindEqualEntry(const CInstrumentTable& other, int j) const {
    if (!other.IsValidIndex(j))
        return -1;
    const SEntry& wanted = other.m_entries[size_t(j)];
    for (int i = 0; i < m_count; ++i) {
        const SEntry& entry = m_entries[size_t(i)];
        // The number is left out because it follows the entry's position, which differs between
        // tables. The fields are compared over their full width, so different bytes behind the
        // terminator make two entries unequal although they display the same.
        if (entry.name == wanted.name && entry.abbreviation == wanted.abbreviation &&
            entry.program == wanted.program && entry.transposition == wanted.transposition &&
            entry.colour == wanted.colour && entry.drum == wanted.drum)
            return i;
    }
    return -1;
}

int CInstrumentTable::MergeEntry(const CInstrumentTable& other, int j) {
    const int found = FindEqualEntry(other, j);
    return found >= 0 ? found : AppendEntry(other, j);
}

// Entries appended for an earlier j are found for a later one, so duplicates in other share one
// index. With the table full, an entry without an equal gets -1 in the map while later ones that
// do have an equal still get its index.
void CInstrumentTable::MergeTable(const CInstrumentTable& other, int* map) {
    for (int j = 0; j < other.m_count; ++j)
        map[j] = MergeEntry(other, j);
}

// Only the count changes and it can only fall: with 10 entries, 20 keeps all 10 and -1 empties the
// table. The dropped slots keep their content.
void CInstrumentTable::Truncate(int count) {
    m_count = int16_t(std::clamp(count, 0, int(m_count)));
}

int CInstrumentTable::AppendEntry(const CInstrumentTable& other, int j) {
    if (m_count >= kMaxEntries || !other.IsValidIndex(j))
        return -1;
    const int index = m_count++;
    m_entries[size_t(index)] = other.m_entries[size_t(j)];
    // The copy brought the source entry's number along, so it is replaced by the new position.
    m_entries[size_t(index)].number = int16_t(index);
    return index;
}

bool CInstrumentTable::ReadZud(CZudReader& reader) {
    const uint16_t version = reader.GetVersion();
    // Two 16-bit words, the count and the instrument set, must be there before either is read.
    if (!reader.FieldFits(4))
        return false;
    const uint16_t count = reader.ReadU16();
    // An entry takes at least 14 bytes, so a count of 100 needs 1400 bytes left. The longer
    // entries of older versions pass this test as well; if they run out later, Overrun catches it.
    const uint16_t instrumentSet = reader.ReadU16();
    // Counts from the data are checked against what is left before anything is read for them.
    if (!reader.FieldFits(size_t(count) * kMinStoredEntryBytes))
        return false;
    // Working on a copy leaves this table untouched on every failure below. It also carries over
    // the drum set, which the record does not hold.
    CInstrumentTable table = *this;
    table.m_instrumentSet = int16_t(instrumentSet);
    for (uint32_t i = 0; i < count && !reader.Overrun(); ++i) {
        // Entries from 256 on are read into a throwaway, so the reader still moves over them
        // without a write outside the array.
        SEntry scratch;
        SEntry& entry = i < uint32_t(kMaxEntries) ? table.m_entries[i] : scratch;
        // The low 15 bits are the number and the top bit is the drum flag: 0x8003 is number 3 with
        // the flag set.
        const uint16_t word = reader.ReadU16();
        entry.number = int16_t(word & 0x7FFF);
        entry.drum = (word & 0x8000) ? 1 : 0;
        // The slot may still hold a name from the table that was copied, so it is cleared before
        // the reader fills it.
        entry.name.fill(0);
        entry.abbreviation.fill(0);
        reader.ReadStringToBuffer(entry.name.data(), kNameWidth, kEncodingWindows1252);
        reader.ReadStringToBuffer(entry.abbreviation.data(), kAbbreviationWidth, kEncodingWindows1252);
        // A field without a terminator is cut to what the table can hold.
        if (FieldText(entry.name).size() > kMaxNameBytes)
            entry.name[kMaxNameBytes] = 0;
        if (FieldText(entry.abbreviation).size() > kMaxAbbreviationBytes)
            entry.abbreviation[kMaxAbbreviationBytes] = 0;
        entry.program = int16_t(reader.ReadU16());
        // Versions below 276 have four more bytes here; left unread, they would be taken for the
        // transposition and half of the colour.
        if (version < kFirstVersionWithoutProgramPadding)
            reader.Skip(4);
        entry.transposition = int16_t(reader.ReadU16());
        entry.colour = reader.ReadU32();
    }
    // A table of more entries than the table holds is read past and refused.
    if (reader.Overrun() || count > kMaxEntries)
        return false;
    table.m_count = int16_t(count);
    *this = table;
    return true;
}

// Must write the fields in the order ReadZud reads them. No filler follows the program, so the
// output matches versions from 276 on.
void CInstrumentTable::WriteZud(CZudWriter& writer) const {
    writer.WriteU16(uint16_t(m_count));
    writer.WriteU16(uint16_t(m_instrumentSet));
    for (int i = 0; i < m_count; ++i) {
        const SEntry& entry = m_entries[size_t(i)];
        // The mask keeps a negative number from setting the top bit, which ReadZud takes as the
        // drum flag.
        writer.WriteU16(uint16_t((uint16_t(entry.number) & 0x7FFF) | (entry.drum ? 0x8000 : 0)));
        // The full width is passed on, not just the text up to the terminator, so the bytes behind
        // it are kept too.
        writer.WriteEncodedBytes(entry.name.data(), kNameWidth, kEncodingWindows1252);
        writer.WriteEncodedBytes(entry.abbreviation.data(), kAbbreviationWidth, kEncodingWindows1252);
        writer.WriteU16(uint16_t(entry.program));
        writer.WriteU16(uint16_t(entry.transposition));
        writer.WriteU32(entry.colour);
    }
}
