#include "score/structure/ZudLegacyReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "midi/model/MidiInstrument.h"
#include "platform/CodePage.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PageTemplate.h"
#include "score/model/BarlineChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/ZudReader.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {
// Version gates of the container. "From N": present when the version is N or more.
constexpr uint16_t kFirstVersionWithMoreHeader = 265;
constexpr uint16_t kFirstVersionWithTextArea = 266;
constexpr uint16_t kFirstVersionWithStyleCount = 267;
constexpr uint16_t kFirstVersionWithHeaderText = 271;
constexpr uint16_t kFirstVersionWithoutPadding = 273; // entries and staff records lose 4 bytes
constexpr uint16_t kFirstVersionWithoutEarlyBlock = 276;
constexpr uint16_t kFirstVersionWithRowGap = 279;
constexpr uint16_t kFirstVersionWithPartFlags = 282;
constexpr uint16_t kFirstVersionWithPartByte = 283;
constexpr uint16_t kFirstVersionWithHeaderValue = 286;
constexpr uint16_t kFirstVersionWithHeaderTail = 287;
constexpr uint16_t kFirstVersionWithMoreChannels = 288;
constexpr uint16_t kFirstVersionWithDrumSettings = 292;
constexpr uint16_t kFirstVersionWithExactStyleCount = 298;

// Page units per inch.
constexpr int64_t kUnitsPerInch = 9144;

// Widths of the fixed string fields.
constexpr size_t kTitleWidth = 48;
constexpr size_t kPartNameWidth = 128;
constexpr size_t kPartTagWidth = 16;
constexpr size_t kStaffNameWidth = 128;
constexpr size_t kStaffAbbreviationWidth = 16;
constexpr size_t kImagePathWidth = 256;

// A stored text style: 64 bytes of name, the font's five 4-byte numbers and eight bytes, a 32-byte face, a
// 4-byte option value and a 4-byte colour.
constexpr size_t kStyleNameBytes = 64;
constexpr size_t kStyleRecordBytes = 132;
// Styles inserted at positions 2 to 4 when a file below 298 is read.
constexpr int kInsertedStyleCount = 3;

// Sizes of the smallest stored items, checked against what is left before a count from the file is used.
constexpr size_t kStaffSizeEntryBytes = 4;
constexpr size_t kMinPageBytes = 2 + 22 + 2 + kImagePathWidth + 2 + 2;
constexpr size_t kMinRowBytes = 2 + 4 + 2 + 8 + 2;

constexpr uint32_t kTagBlockStart = LegacyTag("sbeg");
constexpr uint32_t kTagBarline = LegacyTag("barl");
constexpr uint32_t kTagBlockEnd = LegacyTag("send");

// The three groups of staff group flags (barline group, bracket, brace), three bits each.
constexpr uint16_t kGroupFlagBits = 0x777;

// A 4-byte number of a style record, copied as the writing machine held it (little-endian).
int32_t StoredLittleEndian(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                   (uint32_t(bytes[3]) << 24));
}

tagETextStyle StyleFromRecord(const uint8_t* record) {
    tagETextStyle style;
    std::copy(record, record + kStyleNameBytes, style.name.begin());
    const uint8_t* font = record + kStyleNameBytes;
    style.font.height = StoredLittleEndian(font);
    style.font.width = StoredLittleEndian(font + 4);
    style.font.escapement = StoredLittleEndian(font + 8);
    style.font.orientation = StoredLittleEndian(font + 12);
    style.font.weight = StoredLittleEndian(font + 16);
    style.font.italic = font[20];
    style.font.underline = font[21];
    style.font.strikeOut = font[22];
    style.font.charSet = font[23];
    style.font.outPrecision = font[24];
    style.font.clipPrecision = font[25];
    style.font.quality = font[26];
    style.font.pitchAndFamily = font[27];
    std::copy(font + 28, font + 28 + tagLogFont::kFaceNameSize, style.font.faceName.begin());
    style.font.faceName.back() = 0;
    const uint8_t* tail = font + 28 + tagLogFont::kFaceNameSize;
    style.further = StoredLittleEndian(tail);
    style.colour = uint32_t(StoredLittleEndian(tail + 4));
    return style;
}

// The alternative endings of a barline record: the low four bits give the first ending f, the count byte
// the number of endings n; bits f-1 .. f-2+n are set (bit i stands for ending i + 1). Bits past 31 do not
// exist and are left out.
int32_t EndingMask(uint8_t endingByte, uint8_t count) {
    const int first = endingByte & 0x0F;
    if (first == 0)
        return 0;
    uint32_t mask = 0;
    for (int bit = first - 1; bit < first - 1 + count && bit < 32; ++bit)
        mask |= uint32_t(1) << bit;
    return int32_t(mask);
}
} // namespace

void UpdateLegacyChords(const ScoreObjectList& objects) {
    for (CScoreObject* object : objects) {
        if (object->GetTag() != CStemChunk::kTag)
            continue;
        if (auto* chord = dynamic_cast<CStemChunk*>(object))
            chord->UpdateNotes();
    }
}

CZudLegacyReader::CZudLegacyReader(CZudReader& reader, CScore& score, ScoreObjectList& objects,
                                   std::vector<int32_t>& partIds)
    : m_reader(reader), m_score(score), m_objects(objects), m_partIds(partIds),
      m_idCounter(score.GetIdCounter()), m_version(reader.GetVersion()) {}

CZudLegacyReader::~CZudLegacyReader() = default;

// ---- Container ------------------------------------------------------------------------------------------

bool CZudLegacyReader::Read() {
    if (!ReadTextStyles() || !ReadStaffSizes())
        return false;
    // The score's tables, by their own readers. A table they refuse (more entries than it holds) is read
    // past and keeps the score's own; data that ends inside it fails below.
    m_score.GetInstrumentTable().ReadZud(m_reader);
    if (m_version >= kFirstVersionWithDrumSettings)
        m_score.GetDrumTrackSettings().Read(m_reader);
    m_reader.Skip(22);
    if (m_version < kFirstVersionWithoutEarlyBlock)
        SkipEarlyBlock();
    const int partCount = m_reader.ReadU16();
    const std::string title = ReadFixedString(kTitleWidth);
    const std::string composer = ReadFixedString(kTitleWidth);
    if (m_reader.Overrun())
        return false;
    m_score.SetTitleAndComposer(title, composer);
    if (m_version >= kFirstVersionWithHeaderValue)
        m_reader.Skip(2);
    m_reader.Skip(2);
    if (m_version >= kFirstVersionWithMoreHeader)
        m_reader.Skip(2);
    if (m_version >= kFirstVersionWithHeaderText)
        m_reader.Skip(m_reader.ReadU16());
    if (m_version >= kFirstVersionWithoutEarlyBlock)
        m_reader.Skip(518);
    if (m_version >= kFirstVersionWithHeaderTail)
        m_reader.Skip(33);
    for (int i = 0; i < partCount; ++i) {
        if (m_reader.Overrun() || !ReadPart())
            return false;
    }
    return !m_reader.Overrun();
}

bool CZudLegacyReader::ReadTextStyles() {
    CETextStyleMgr& styles = m_score.GetTextStyles();
    if (m_version >= kFirstVersionWithStyleCount) {
        const int count = m_reader.ReadU16();
        if (!m_reader.FieldFits(size_t(count) * kStyleRecordBytes))
            return false;
        std::vector<tagETextStyle> stored;
        for (int i = 0; i < count; ++i) {
            uint8_t record[kStyleRecordBytes];
            m_reader.ReadBytes(record, sizeof record);
            stored.push_back(StyleFromRecord(record));
        }
        std::vector<tagETextStyle> table;
        if (m_version >= kFirstVersionWithExactStyleCount) {
            table = std::move(stored);
        } else {
            // The first two stored styles are Default and Lyric; the three standard styles that came after
            // them (title, composer, part names) did not exist yet and take their defaults at 2 to 4; the
            // remaining stored styles follow from 5. With fewer than two stored styles there is nothing
            // further to place.
            table.resize(stored.size() + kInsertedStyleCount);
            for (int i = 0; i < int(table.size()); ++i) {
                if (i < 2 && i < int(stored.size()))
                    table[size_t(i)] = stored[size_t(i)];
                else if (i >= 2 && i < 2 + kInsertedStyleCount)
                    table[size_t(i)] = CETextStyleMgr::StandardStyle(i);
                else if (i >= 2 + kInsertedStyleCount)
                    table[size_t(i)] = stored[size_t(i - kInsertedStyleCount)];
                else
                    table[size_t(i)] = CETextStyleMgr::StandardStyle(i);
            }
            for (int i = 0; i < 2 && i < int(table.size()); ++i)
                table[size_t(i)].SetName(LoadString(CETextStyleMgr::kStandardNameIds[i]));
        }
        styles.Assign(std::move(table));
    }
    // The older files stored font heights either way round; the table holds them as character heights
    // (negative) and lets the width follow the face.
    std::vector<tagETextStyle> table = styles.GetStyles();
    for (tagETextStyle& style : table) {
        style.font.height = -std::abs(style.font.height);
        style.font.width = 0;
    }
    styles.Assign(std::move(table));
    return !m_reader.Overrun();
}

bool CZudLegacyReader::ReadStaffSizes() {
    const int count = std::max(0, int(int16_t(m_reader.ReadU16())));
    if (!m_reader.FieldFits(size_t(count) * kStaffSizeEntryBytes))
        return false;
    m_staffHeights.clear();
    for (int i = 0; i < count; ++i) {
        m_reader.ReadU16(); // a kind value nothing reads
        m_staffHeights.push_back(int16_t(m_reader.ReadU16()));
    }
    return !m_reader.Overrun();
}

void CZudLegacyReader::SkipEarlyBlock() {
    m_reader.Skip(4);
    const size_t count = m_reader.ReadU16();
    const size_t entry = 7 + (m_version < kFirstVersionWithoutPadding ? 4 : 0) + 4;
    m_reader.Skip(count * entry);
}

std::string CZudLegacyReader::ReadFixedString(size_t width) {
    std::vector<char> buffer(width + 1, 0);
    m_reader.ReadStringToBuffer(buffer.data(), width, kEncodingWindows1252);
    std::string utf8;
    EncodingToUtf8(std::string_view(buffer.data()), kEncodingWindows1252, utf8);
    return utf8;
}

bool CZudLegacyReader::ReadPart() {
    ResetSymbolState();
    m_runningBarline = nullptr;
    m_part = new CPart(NextId());
    m_objects.push_back(m_part);
    m_partIds.push_back(m_part->GetId());

    m_reader.Skip(26);
    if (m_version < kFirstVersionWithoutEarlyBlock)
        SkipEarlyBlock();
    m_reader.Skip(4);
    const size_t staffCount = m_reader.ReadU16();
    const size_t staffRecordBytes = 3 + 4 + (m_version < kFirstVersionWithoutPadding ? 4 : 0) + 2 + 2;
    if (!m_reader.FieldFits(staffCount * staffRecordBytes))
        return false;
    CDocumentContext* document = m_score.GetDocument();
    m_staves.clear();
    for (size_t row = 0; row < staffCount; ++row) {
        auto* staff = new CStaff(NextId());
        m_objects.push_back(staff);
        m_staves.push_back(staff);
        staff->SetRowIndex(int(row));
        staff->SetPartIdRef(m_part->GetId());
        m_part->AddPendingStaffId(staff->GetId());
        m_reader.Skip(3);
        for (int voice = 0; voice < CStaff::kVoiceCount; ++voice) {
            const uint8_t program = m_reader.ReadU8();
            if (CMidiInstrument* instrument = staff->CreateVoiceInstrument(document, voice))
                instrument->SetProgram(program < 128 ? program : CMidiInstrument::kProgramFromEntry);
        }
        if (m_version < kFirstVersionWithoutPadding)
            m_reader.Skip(4);
        m_reader.Skip(2);
        const uint16_t groupFlags = m_reader.ReadU16();
        staff->SetGroupFlags((groupFlags & ~kGroupFlagBits) == 0 ? uint32_t(groupFlags)
                                                                 : uint32_t(CStaff::GroupDefault));
    }
    const CInstrumentTable& instruments = m_score.GetInstrumentTable();
    for (CStaff* staff : m_staves) {
        const int32_t index = m_version >= kFirstVersionWithoutEarlyBlock ? int16_t(m_reader.ReadU16()) : -1;
        const std::string name = ReadFixedString(kStaffNameWidth);
        const std::string abbreviation = ReadFixedString(kStaffAbbreviationWidth);
        if (index == -1) {
            staff->SetNameText(name);
            staff->SetAbbreviationText(abbreviation);
        } else {
            // An entry the score's table does not hold falls back to the first.
            staff->SetInstrumentIndex(instruments.IsValidIndex(index) ? index : 0);
        }
    }
    if (m_version >= kFirstVersionWithoutEarlyBlock)
        m_reader.Skip(size_t(m_version >= kFirstVersionWithMoreChannels ? 36 : 32) * 40);
    if (m_version >= kFirstVersionWithPartFlags)
        m_reader.Skip(3);
    if (m_version >= kFirstVersionWithPartByte)
        m_reader.Skip(1);
    m_part->SetName(ReadFixedString(kPartNameWidth));
    ReadFixedString(kPartTagWidth);
    const size_t pageCount = m_reader.ReadU16();
    if (!m_reader.FieldFits(pageCount * kMinPageBytes))
        return false;
    const std::string folder = GetFolderOfPath(m_reader.GetPath().string(), true);
    for (size_t page = 0; page < pageCount; ++page) {
        if (!ReadPage(int(page), folder))
            return false;
    }
    return !m_reader.Overrun();
}

bool CZudLegacyReader::ReadPage(int pageIndex, const std::string& folder) {
    m_reader.Skip(2);
    CPageTemplate pageTemplate;
    int32_t resolution = 0;
    // A page of resolution 0 keeps the default template; its lengths all convert to 0, so nothing on it can
    // be placed.
    if (!pageTemplate.ReadLegacy(m_reader, resolution))
        resolution = 0;
    m_resolution = resolution;
    m_part->GetPageTemplates().AddRecognizedPageTemplate(pageTemplate);
    const std::string path = ReadFixedString(kImagePathWidth);
    const int32_t pageNumber = m_reader.ReadU16();
    if (m_reader.Overrun())
        return false;
    // Only a stored Windows path names an image; the image opens from there or, moved, from the folder of
    // the score file.
    if (path.find('\\') != std::string::npos) {
        m_part->GetSourcePages().SetPage(pageIndex, path, std::max(pageNumber - 1, 0), folder,
                                         m_reader.GetPath().string());
    }
    const size_t rowCount = m_reader.ReadU16();
    if (!m_reader.FieldFits(rowCount * kMinRowBytes))
        return false;
    for (size_t row = 0; row < rowCount; ++row) {
        if (!ReadRow())
            return false;
    }
    return true;
}

bool CZudLegacyReader::ReadRow() {
    struct SEntry {
        int staff;
        int sizeKind;
        int32_t y;
    };
    m_reader.Skip(2);
    m_reader.Skip(4);
    const size_t entryCount = m_reader.ReadU16();
    const size_t entryBytes = 3 + 4 + (m_version < kFirstVersionWithoutPadding ? 4 : 0) + 4;
    if (!m_reader.FieldFits(entryCount * entryBytes))
        return false;
    std::vector<SEntry> entries;
    for (size_t i = 0; i < entryCount; ++i) {
        SEntry entry;
        entry.staff = m_reader.ReadU8();
        m_reader.Skip(1);
        entry.sizeKind = m_reader.ReadU8();
        m_reader.Skip(m_version < kFirstVersionWithoutPadding ? 8 : 4);
        entry.y = ToPageUnits(m_reader.ReadU16());
        m_reader.Skip(2);
        entries.push_back(entry);
    }
    m_reader.Skip(8);
    m_reader.Skip(2);
    if (m_reader.Overrun())
        return false;
    m_rowSystems.clear();
    m_rowWidths.clear();
    m_measures.assign(m_staves.size(), {});
    m_leads.assign(m_staves.size(), {});
    if (entries.empty())
        return true;
    if (!BuildSystems())
        return false;
    BuildMeasures();

    int32_t previousY = 0;
    for (const SEntry& entry : entries) {
        const bool known = entry.staff < int(m_staves.size());
        const int32_t height = StaffHeight(entry.sizeKind);
        if (known) {
            for (CMeasure* measure : m_measures[size_t(entry.staff)]) {
                measure->SetVisibleDirect(true);
                // A size without a height keeps the measure's own line spacing.
                if (const int32_t lineSpacing = ToPageUnits(height / 4); lineSpacing > 0)
                    measure->SetParamDirect(CMeasure::ParamLineSpacing, lineSpacing);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, previousY / 2);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, entry.y / 2);
                previousY = entry.y;
            }
        }
        if (!ReadStaffBlock())
            return false;
        if (known) {
            ConvertSymbolRecords(entry.staff, StaffSpacing(entry.sizeKind));
        } else {
            // A block of a staff the part does not have: its symbols have nowhere to go.
            for (const SLegacySymbolRecord& record : m_records) {
                if (record.tag != kTagBlockStart && record.tag != kTagBarline && record.tag != kTagBlockEnd)
                    ++m_unplacedCount;
            }
        }
    }
    return true;
}

bool CZudLegacyReader::ReadStaffBlock() {
    m_reader.Skip(2);
    const uint16_t left = m_reader.ReadU16();
    const uint16_t top = m_reader.ReadU16();
    const uint16_t right = m_reader.ReadU16();
    const uint16_t bottom = m_reader.ReadU16();
    if (m_version >= kFirstVersionWithRowGap)
        m_reader.Skip(2);
    m_reader.Skip(4);
    m_reader.Skip(6);
    const int32_t declaredTotal = m_reader.ReadU16();
    const size_t textAreaLength = m_version >= kFirstVersionWithTextArea ? m_reader.ReadU16() : 0;
    if (m_reader.Overrun())
        return false;
    m_blockLeft = ToPageUnits(left);
    m_blockTop = ToPageUnits(top);
    m_blockRight = ToPageUnits(right);
    m_blockBottom = ToPageUnits(bottom);
    if (!ReadSymbolRecords(declaredTotal))
        return false;
    m_textArea.clear();
    if (!m_reader.FieldFits(textAreaLength))
        return false;
    m_textArea.resize(textAreaLength);
    m_reader.ReadBytes(m_textArea.data(), textAreaLength);
    return !m_reader.Overrun();
}

// ---- Grid -----------------------------------------------------------------------------------------------

int CZudLegacyReader::NumberColumns() {
    int count = -1;
    bool afterBarline = false;
    for (SLegacySymbolRecord& record : m_records) {
        record.column = -1;
        if (record.tag == kTagBarline) {
            afterBarline = true;
            record.column = ++count;
        } else if (record.tag == kTagBlockEnd) {
            if (afterBarline)
                break; // the row ended with its barline: 'send' stands at no column
            afterBarline = true;
            record.column = ++count;
        } else {
            afterBarline = false;
            if (record.tag == kTagBlockStart) {
                count = -1;
            } else if (count == -1) {
                m_records.front().column = 0;
                count = 0;
            }
            record.column = count;
        }
    }
    return count;
}

bool CZudLegacyReader::BuildSystems() {
    // The first block is read ahead for its barlines and read again with its staff.
    const size_t start = m_reader.GetPosition();
    if (!ReadStaffBlock())
        return false;
    m_reader.Seek(start);
    const int columns = NumberColumns();

    const int32_t partId = m_part->GetId();
    for (int column = 0; column < columns; ++column) {
        auto* system = new CSystem(NextId(), 0, nullptr, -1);
        system->SetPartIdRef(partId);
        m_part->AddPendingSystemId(system->GetId());
        m_objects.push_back(system);
        m_rowSystems.push_back(system);
        m_rowWidths.push_back(0);
    }
    m_runningX = 0;
    const int32_t rowWidth = m_blockRight - m_blockLeft;
    for (const SLegacySymbolRecord& record : m_records) {
        const bool barlineRecord =
            record.tag == kTagBlockStart || record.tag == kTagBarline || record.tag == kTagBlockEnd;
        const int column = record.column;
        if (!barlineRecord || column < 0)
            continue;
        CBarlineChunk* barline = nullptr;
        if (m_runningBarline && column == 0) {
            // The row continues the part: its first system starts at the previous row's last barline.
            barline = m_runningBarline;
        } else {
            const int32_t type = record.tag == kTagBarline ? BarlineTypeOfKind(record.barlineKind) : 1;
            barline = new CBarlineChunk(NextId(), nullptr, type);
            barline->SetEndingMask(EndingMask(record.endingByte, record.endingCount));
            barline->SetEndingEnd(record.endingByte > 15);
            m_objects.push_back(barline);
            m_runningBarline = barline;
        }
        if (column == 0)
            m_runningX = 0;
        CSystem* leftSystem = nullptr;
        CSystem* rightSystem = nullptr;
        if (column >= 1 && column <= columns) {
            leftSystem = m_rowSystems[size_t(column - 1)];
            leftSystem->SetRightBarlineRef(barline->GetId());
            const int32_t x = record.tag == kTagBlockEnd ? rowWidth : record.left + record.offset;
            leftSystem->SetWidthValue(x - m_runningX);
            // Positions are located on the widths as the systems hold them (at least 1).
            m_rowWidths[size_t(column - 1)] = leftSystem->GetStoredWidth();
            m_runningX = x;
        }
        if (column < columns) {
            rightSystem = m_rowSystems[size_t(column)];
            rightSystem->SetLeftBarlineRef(barline->GetId());
        }
        barline->SetPendingIds(partId, leftSystem ? leftSystem->GetId() : 0,
                               rightSystem ? rightSystem->GetId() : 0);
    }
    m_records.clear();
    return true;
}

void CZudLegacyReader::BuildMeasures() {
    for (size_t row = 0; row < m_staves.size(); ++row) {
        CStaff* staff = m_staves[row];
        for (CSystem* system : m_rowSystems) {
            auto* measure = new CMeasure(NextId());
            measure->SetVisibleDirect(false);
            m_objects.push_back(measure);
            m_measures[row].push_back(measure);
            m_leads[row].push_back(0);
            measure->SetGridIdRefs(staff->GetId(), system->GetId());
            staff->AddMeasureIdRef(measure->GetId());
            system->AddMeasureIdRef(measure->GetId());
        }
    }
}

int32_t CZudLegacyReader::StaffHeight(int sizeKind) const {
    // A kind the table does not hold takes the first size.
    if (sizeKind >= 0 && sizeKind < int(m_staffHeights.size()))
        return m_staffHeights[size_t(sizeKind)];
    return m_staffHeights.empty() ? 0 : m_staffHeights.front();
}

int32_t CZudLegacyReader::StaffSpacing(int sizeKind) const {
    if (m_resolution <= 0)
        return 0;
    return int32_t(int64_t(StaffHeight(sizeKind)) * kUnitsPerInch / m_resolution / 4);
}

int32_t CZudLegacyReader::ToPageUnits(int32_t pixels) const {
    if (m_resolution <= 0)
        return 0;
    return int32_t(int64_t(pixels) * kUnitsPerInch / m_resolution);
}

bool CZudLegacyReader::Locate(int staffIndex, int32_t x, SLocation& where) {
    where = SLocation();
    if (m_rowSystems.empty() || staffIndex < 0 || staffIndex >= int(m_measures.size()))
        return false;
    int64_t start = 0;
    int column = -1;
    for (size_t i = 0; i < m_rowWidths.size(); ++i) {
        if (start + m_rowWidths[i] > x) {
            column = int(i);
            break;
        }
        start += m_rowWidths[i];
    }
    int64_t offset = 0;
    if (column >= 0) {
        offset = x - start;
    } else {
        // Past the row's last barline: the last system, with x taken from the end of the row.
        column = int(m_rowWidths.size()) - 1;
        offset = x - start;
    }
    const int32_t lead = m_leads[size_t(staffIndex)][size_t(column)];
    const int64_t span = int64_t(m_rowWidths[size_t(column)]) - lead;
    if (span == 0)
        return false;
    const double fraction = std::trunc(double(offset - lead) * 32768.0 / double(span));
    where.column = column;
    where.measure = m_measures[size_t(staffIndex)][size_t(column)];
    where.offset = int32_t(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
    where.fraction = int32_t(std::clamp(fraction, double(INT32_MIN), double(INT32_MAX)));
    return true;
}

int32_t& CZudLegacyReader::Lead(int staffIndex, int column) {
    // Outside the row a lead of its own takes the change and is forgotten.
    if (staffIndex < 0 || staffIndex >= int(m_leads.size()) || column < 0 ||
        column >= int(m_leads[size_t(staffIndex)].size())) {
        m_leadOutsideRow = 0;
        return m_leadOutsideRow;
    }
    return m_leads[size_t(staffIndex)][size_t(column)];
}

int32_t CZudLegacyReader::NextId() {
    return TakeNextObjectId(m_idCounter);
}
