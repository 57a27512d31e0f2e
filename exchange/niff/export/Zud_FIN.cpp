/*
 * Turns a score into FFIN or NIFF files: ExportFfin writes the whole score to one file,
 * ExportParts writes one NIFF file per part through ExportPart. Both paths end in WriteFile, which
 * builds the setup and data sections in a container in memory and writes to disk only when
 * everything was built. Reset clears the state of one file, while the list of written files, the
 * UTF-8 flag and the split-message flag last for a whole export. The services shared by the
 * writers record the first failure through Fail, and WriteFile turns it into a result code.
 */
#include "exchange/niff/export/Zud_FIN.h"

#include <algorithm>
#include <new>

#include "exchange/niff/format/FinScore.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ScorePainter.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

// Driver, flavours and the setup section of the NIFF writer, and the services every writer shares: string
// offsets, NIFF ids, 16-bit ratios and the failure record.

namespace {

// Messages.
constexpr uint32_t kTextSplitInstruments = 61492;
constexpr uint32_t kTextStringTableFull = 61520;
constexpr uint32_t kTextValueTooLarge = 61521;
constexpr uint32_t kTextDuplicateId = 61522;
constexpr uint32_t kTextFileError = 61523;
constexpr uint32_t kTextWrittenAsUtf8 = 61524;
constexpr uint32_t kTextOutOfMemory = 61525;

// What the 'INFO' list says about the file's maker.
constexpr const char* kMakerLocation = "Harbor City, CA";
constexpr const char* kCopyrightNiff = "NIFF conversion: BRENHOLD";
constexpr const char* kCopyrightFfin = "FFIN conversion: BRENHOLD";
constexpr const char* kEngineer = "Corvath Labs";
constexpr const char* kSoftware = "BRENHOLD's QUILLORA";

// The largest string offset a 2-byte field can hold.
constexpr int32_t kMaxShortOffset = 0x7FFF;
// The largest NIFF id that an ID tag tells apart from "no id" (ids with bit 0x8000 carry no tag).
constexpr int32_t kMaxNiffId = 0x7FFF;

} // namespace

CZud_FIN::CZud_FIN() {
    Reset();
}

CZud_FIN::~CZud_FIN() = default;

// Prepares for one more file. The format flags, m_writtenFiles, m_textAsUtf8 and
// m_shownSplitMessage are left alone, because they are set by the entry points and partly span
// several files.
void CZud_FIN::Reset() {
    m_container.reset();
    m_strings = nullptr;
    // NewNiffId increments before it hands out an id, so the first id of a file is 0.
    m_lastNiffId = -1;
    for (auto& map : m_idMaps)
        map.clear();
    m_pedalMap.clear();
    m_slurStarts.clear();
    m_trillRecords.clear();
    m_accelerandoRecords.clear();
    m_timings.assign(100, CStaffTiming());
    // Must follow the assign, which may move the vector's storage and leave an older pointer
    // dangling.
    m_timing = &m_timings[0];
    m_lyricLines.fill(CLyricLine());
    FreeSibeliusTables();
    m_systemHeights.clear();
    m_extraPageHeight = 0;
    m_systemHeight = 0;
    m_staffHeight = 0;
    m_measureOriginX = 0;
    m_eventOriginX = 0;
    m_currentChord = nullptr;
    m_currentDuration = nullptr;
    m_grace.Clear();
    m_failed = false;
    m_message.clear();
    m_messageId = 0;
}

// ---- Entry points

int CZud_FIN::ExportFfin(CScore* score, const std::filesystem::path& path) {
    m_writtenFiles.clear();
    m_textAsUtf8 = false;
    m_shownSplitMessage = false;
    // With m_longOffsets off, the FFIN form uses the short chunk types and is held to the 16-bit
    // string offsets that AddString checks.
    m_longOffsets = m_sibA = m_sibB = m_sibC = false;
    m_ffin = true;
    Reset();
    m_score = score;
    m_scorePart = nullptr;
    // A null score counts as written although no file is made; m_writtenFiles stays empty and
    // tells the two cases apart.
    if (!score)
        return kWritten;
    try {
        m_container = std::make_unique<finscore>(finscore::kFormFfin);
        m_container->FailAllocationAfter(m_failAllocationAfter);
    } catch (const std::bad_alloc&) {
        Fail(kTextOutOfMemory);
        return kNothingWritten;
    }
    // The index -1 stands for the whole score, and WriteFile builds no Sibelius tables for it.
    int result = WriteFile(path, "1.0", -1);
    if (result == kWritten && m_textAsUtf8)
        MessageBoxId(kTextWrittenAsUtf8, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return result;
}

int CZud_FIN::ExportParts(CScore* score, const std::filesystem::path& path, bool longOffsets, bool sibA,
                          bool sibB, bool sibC) {
    m_writtenFiles.clear();
    m_textAsUtf8 = false;
    m_shownSplitMessage = false;
    m_ffin = false;
    if (!score || score->GetPartCount() == 0)
        return kWritten;
    int result = kWritten;
    // While this is set, ExportPart neither clears the list of written files and the message flags
    // nor shows the UTF-8 message, so the user sees that message once for the whole batch.
    m_inBatch = true;
    if (score->GetPartCount() == 1) {
        // A single part goes to the given path unchanged, without a "_part1" suffix.
        result = ExportPart(score->GetPart(0), path, 0, longOffsets, sibA, sibB, sibC);
    } else {
        // Stops at the first part that fails. The files of the earlier parts stay on disk and are
        // listed in m_writtenFiles.
        for (int i = 0; i < score->GetPartCount() && result == kWritten; ++i)
            result = ExportPart(score->GetPart(i), GetPartPath(path, i), i, longOffsets, sibA, sibB, sibC);
    }
    m_inBatch = false;
    if (result == kWritten && m_textAsUtf8)
        MessageBoxId(kTextWrittenAsUtf8, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return result;
}

int CZud_FIN::ExportPart(CPart* part, const std::filesystem::path& path, int index, bool longOffsets,
                         bool sibA, bool sibB, bool sibC) {
    // Called on its own, this is a complete export and starts with fresh batch state; within
    // ExportParts that state has to survive from part to part.
    if (!m_inBatch) {
        m_writtenFiles.clear();
        m_textAsUtf8 = false;
        m_shownSplitMessage = false;
    }
    // Comes before the container is made, since Reset drops the container and clears the failure
    // record.
    Reset();
    m_ffin = false;
    m_longOffsets = longOffsets;
    m_sibA = sibA;
    m_sibB = sibB;
    m_sibC = sibC;
    m_scorePart = part;
    m_score = part ? part->GetScore() : nullptr;
    if (!m_score)
        return kWritten;
    try {
        m_container = std::make_unique<finscore>(finscore::kFormNiff);
        m_container->FailAllocationAfter(m_failAllocationAfter);
    } catch (const std::bad_alloc&) {
        Fail(kTextOutOfMemory);
        return kNothingWritten;
    }
    int result = WriteFile(path, longOffsets ? "6b" : "6a", index);
    if (!m_inBatch && result == kWritten && m_textAsUtf8)
        MessageBoxId(kTextWrittenAsUtf8, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return result;
}

int CZud_FIN::WriteFile(const std::filesystem::path& path, const char* version, int index) {
    if (!m_container || !m_score)
        return kNothingWritten;
    bool built = false;
    try {
        // The order matters: WriteSetup reads the instrument counts that BuildSibeliusTables
        // makes, and WriteData follows the setup section that creates m_strings. The last two
        // tests catch a failure that was recorded without a step returning false.
        built = (!m_sibA || index < 0 || BuildSibeliusTables(index)) && WriteSetup(version, m_ffin) &&
                WriteData(index) && !m_failed && !m_container->HasError();
    } catch (const std::bad_alloc&) {
        built = false;
    }
    FreeSibeliusTables();
    if (!built) {
        // A step that only got null from the container has left no message, and neither has a
        // caught bad_alloc; both are reported as out of memory. A message recorded earlier is
        // kept.
        if (m_message.empty())
            Fail(kTextOutOfMemory);
        m_failed = true;
        m_container.reset();
        m_strings = nullptr;
        return kNothingWritten;
    }
    try {
        // Taken before the container is dropped, so that the save below works from m_lastBytes
        // alone. m_lastBytes is not emptied after the save.
        m_lastBytes = m_container->GetBytes();
    } catch (const std::bad_alloc&) {
        Fail(kTextOutOfMemory);
        m_container.reset();
        m_strings = nullptr;
        return kNothingWritten;
    }
    m_container.reset();
    // The string table was created through the container, so the pointer is nulled wherever the
    // container is dropped; AddString then returns -1.
    m_strings = nullptr;
    if (!WriteFileSafely(path, m_lastBytes.data(), m_lastBytes.size())) {
        // Unlike kNothingWritten, this result means that the file was built completely and only
        // the save failed; the path is added to the message.
        Fail(kTextFileError, path.string());
        return kFileError;
    }
    m_writtenFiles.push_back(path);
    return kWritten;
}

std::filesystem::path CZud_FIN::GetPartPath(const std::filesystem::path& path, int index) {
    const std::string suffix = "_part" + std::to_string(index + 1);
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    // The suffix goes before the last dot: index 0 turns "a.b.nif" into "a.b_part1.nif". A name
    // without a dot, or whose only dot comes first, gets it at the end, so ".nif" becomes
    // ".nif_part1".
    std::string partName = dot == std::string::npos || dot == 0
                               ? name + suffix
                               : name.substr(0, dot) + suffix + name.substr(dot);
    return path.parent_path() / partName;
}

// ---- Shared services

bool CZud_FIN::Fail(uint32_t messageId, const std::string& detail) {
    // The first failure wins, as later ones are often only its consequences. The result is always
    // false, so a caller can write "return Fail(...)".
    if (!m_failed || m_message.empty()) {
        m_messageId = messageId;
        m_message = LoadString(messageId);
        if (!detail.empty())
            m_message += "\n\n" + detail;
    }
    m_failed = true;
    return false;
}

std::string CZud_FIN::EncodeText(const std::string& text) {
    // ASCII text also comes back equal to its input, so equality alone proves nothing; a byte of
    // 0x80 or more must be present too. An "é" is C3 A9 in UTF-8 but E9 in Windows-1252, so its
    // conversion changes the bytes and leaves the flag unset.
    std::string bytes = Utf8ToUndeclaredBytes(text);
    // A text that Windows-1252 cannot hold comes back as its UTF-8 bytes.
    if (bytes == text && std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        m_textAsUtf8 = true;
    return bytes;
}

int32_t CZud_FIN::AddString(const std::string& text) {
    // After any failure no more strings are added; callers see -1 and stop, and the first message
    // stays in place.
    if (!m_strings || m_failed)
        return -1;
    int32_t offset = m_strings->AddString(EncodeText(text), m_longOffsets);
    if (offset < 0) {
        Fail(kTextOutOfMemory);
        return -1;
    }
    // 6a offsets are 16-bit: a table past 32767 bytes cannot be addressed whole.
    if (!m_longOffsets && (offset > kMaxShortOffset || m_strings->GetTotal() > kMaxShortOffset)) {
        Fail(kTextStringTableFull);
        return -1;
    }
    return offset;
}

int32_t CZud_FIN::NewNiffId(EIdKind kind, int32_t objectId) {
    if (m_failed)
        return -1;
    // Each kind has a map of its own, so equal object ids of different kinds do not clash, but all
    // kinds draw from one counter. A file therefore has at most 32768 ids, 0 to 0x7FFF.
    auto& map = m_idMaps[size_t(kind)];
    if (map.count(objectId) != 0 || m_lastNiffId >= kMaxNiffId) {
        // A second id for one object, or more objects than ids: two nodes would be joined wrongly.
        Fail(kTextDuplicateId);
        return -1;
    }
    ++m_lastNiffId;
    map[objectId] = int16_t(m_lastNiffId);
    return m_lastNiffId;
}

// A missing object gives -1 and records no failure; the caller decides whether that matters.
int32_t CZud_FIN::LookUpNiffId(EIdKind kind, int32_t objectId) const {
    const auto& map = m_idMaps[size_t(kind)];
    auto it = map.find(objectId);
    return it == map.end() ? -1 : it->second;
}

// Lets the same object be registered again without a duplicate failure. The old number is not
// reused, because m_lastNiffId only grows within a file.
void CZud_FIN::ForgetNiffId(EIdKind kind, int32_t objectId) {
    m_idMaps[size_t(kind)].erase(objectId);
}

bool CZud_FIN::FitRatio(const CRatio& value, int16_t& num, int16_t& den) {
    auto fits = [](const CRatio& r) { return r.num <= 0x7FFF && r.den <= 0x7FFF; };
    CRatio written = value;
    // Reduced only when needed, so 2/4 is written as 2/4. 40000/80000 is too large as it stands
    // but fits as 1/2; 40001/2 cannot be reduced, so it fails and leaves 0/0.
    if (!fits(written))
        written.Reduce();
    if (!fits(written)) {
        num = den = 0;
        return Fail(kTextValueTooLarge);
    }
    num = int16_t(written.num);
    den = int16_t(written.den);
    return true;
}

// ---- Sibelius arrangement

void CZud_FIN::FreeSibeliusTables() {
    m_sibStaffInstrument.clear();
    m_sibInstruments.clear();
}

void CZud_FIN::ClearSibeliusCounters() {
    for (CSibInstrument& entry : m_sibInstruments)
        entry.counter = 0;
}

// Counts the part's staves per instrument. Staves with instruments 3, 1, 3 give the entries 1
// (count 1) and 3 (count 2), which sets split. The entries stay sorted by number, because
// lower_bound relies on it and MapPartId adds up the counts in that order.
bool CZud_FIN::BuildSibeliusTables(int partIndex) {
    FreeSibeliusTables();
    CPart* part = m_score->GetPart(partIndex);
    if (!part)
        return true;
    CSystemManager* grid = part->GetSystemManager();
    m_sibInstruments.reserve(size_t(std::max(0, m_score->GetInstrumentTable().GetCount())));
    m_sibStaffInstrument.assign(size_t(grid->GetStaffCount()), -1);
    for (int j = 0; j < grid->GetStaffCount(); ++j) {
        const int32_t number = grid->GetStaff(j)->GetInstrumentIndex();
        m_sibStaffInstrument[size_t(j)] = number;
        auto at = std::lower_bound(m_sibInstruments.begin(), m_sibInstruments.end(), number,
                                   [](const CSibInstrument& entry, int32_t n) { return entry.number < n; });
        // The insert can invalidate the old iterator, so its result replaces it before the counter
        // is raised.
        if (at == m_sibInstruments.end() || at->number != number)
            at = m_sibInstruments.insert(at, CSibInstrument{number, 1, 0});
        ++at->counter;
    }
    bool split = false;
    for (CSibInstrument& entry : m_sibInstruments) {
        entry.count = std::max(entry.count, entry.counter);
        split = split || entry.count > 1;
    }
    // Shown once per export, even when several parts have split instruments.
    if (split && !m_shownSplitMessage) {
        m_shownSplitMessage = true;
        MessageBoxId(kTextSplitInstruments, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
    }
    // During the count the counters held staff totals; MapPartId needs them at zero, as it uses
    // them as running copy numbers.
    ClearSibeliusCounters();
    return true;
}

// With m_sibA, the id is the sum of the counts of all lower instrument numbers plus a copy number
// that grows with each call. With counts 1 for instrument 1 and 2 for instrument 3, instrument 1
// gets 0 and two calls for 3 get 1 and 2. Between two ClearSibeliusCounters calls, ask no more
// often than the count, or the ids run into those of the next instrument. An unknown instrument
// gives -1.
int32_t CZud_FIN::MapPartId(int32_t instrument) {
    if (!m_sibA)
        return instrument;
    int32_t before = 0;
    for (CSibInstrument& entry : m_sibInstruments) {
        if (entry.number == instrument)
            return before + entry.counter++;
        before += entry.count;
    }
    return -1;
}

// ---- Setup section

bool CZud_FIN::WriteSetup(const char* version, bool ffin) {
    finscore& score = *m_container;
    finlist* setup = score.GetSetup();
    chunk* table = m_longOffsets ? static_cast<chunk*>(score.NewlLengthTbl(setup))
                                 : static_cast<chunk*>(score.NewLengthTbl(setup));
    if (!table)
        return false;

    chk_FFINInfo* info = score.NewFFINInfo(setup);
    if (!info)
        return false;
    info->SetVersion(version);
    info->SetProgramType(2);
    info->SetStandardUnits(1);
    info->SetAbsoluteUnits(300);
    info->SetMidiClocks(-1);
    // Only an FFIN file holds several parts at once; in NIFF each part has its own file.
    if (ffin && m_score->GetPartCount() >= 2) {
        tag_MultiSPart* parts = score.NewTag_MultiSPart(info);
        if (!parts)
            return false;
        parts->SetCount(int16_t(m_score->GetPartCount()));
    }

    finlist* partList = score.NewList(setup, MakeFourCC("prts"));
    if (!partList)
        return false;
    // Must exist before the part and font descriptions are filled, because AddString returns -1
    // without it.
    m_strings = score.NewStringTbl(setup);
    if (!m_strings)
        return false;

    const CInstrumentTable& instruments = m_score->GetInstrumentTable();
    for (int i = 0; i < instruments.GetCount(); ++i) {
        const int32_t number = instruments.GetNumber(i);
        int32_t staves = 1;
        int32_t copies = 1;
        if (m_sibA) {
            auto entry = std::find_if(m_sibInstruments.begin(), m_sibInstruments.end(),
                                      [number](const CSibInstrument& e) { return e.number == number; });
            // With m_sibA, instruments that no staff of this part uses get no description. Without
            // it, each instrument of the table is described.
            if (entry == m_sibInstruments.end() || entry->count == 0)
                continue;
            staves = copies = entry->count;
        }
        // For a count of 3, m_sibB gives three descriptions of one staff each; without it there is
        // one description with three staves.
        if (m_sibB && copies > 1)
            staves = 1;
        else
            copies = 1;
        // The copies of this instrument have to be numbered from its first id, whatever was asked
        // of MapPartId before.
        ClearSibeliusCounters();
        // Added once, ahead of the copies, which all share the two offsets.
        const int32_t name = AddString(ffin ? std::string() : instruments.GetName(i));
        const int32_t abbreviation = AddString(ffin ? std::string() : instruments.GetAbbreviation(i));
        if (name < 0 || abbreviation < 0)
            return false;
        for (int32_t copy = 0; copy < copies; ++copy) {
            const int16_t partId = int16_t(MapPartId(number));
            // Keeps the low byte and reads it as signed: -2 becomes 0xFE and then -2 again.
            const int8_t transposition = int8_t(uint8_t(instruments.GetTransposition(i) & 0xFF));
            finchunkbase* description = nullptr;
            if (m_longOffsets) {
                chk_lPartDescr* part = score.NewlPartDescr(partList);
                if (!part)
                    return false;
                part->SetPartID(partId);
                part->SetName(name);
                part->SetAbbreviation(abbreviation);
                part->SetNumStaves(uint8_t(staves));
                part->SetMidiChannel(-1);
                part->SetMidiCable(-1);
                part->SetTranspose(transposition);
                description = part;
            } else {
                chk_PartDescr* part = score.NewPartDescr(partList);
                if (!part)
                    return false;
                part->SetPartID(partId);
                // The narrowing loses nothing, since AddString refuses offsets above 0x7FFF when
                // m_longOffsets is off.
                part->SetName(int16_t(name));
                part->SetAbbreviation(int16_t(abbreviation));
                part->SetNumStaves(uint8_t(staves));
                part->SetMidiChannel(-1);
                part->SetMidiCable(-1);
                part->SetTranspose(transposition);
                description = part;
            }
            if (!ffin) {
                for (int verse = 1; verse <= 4; ++verse) {
                    tag_LyricVOff* offset = score.NewTag_LyricVOff(description);
                    if (!offset)
                        return false;
                    offset->SetVerse(uint8_t(verse));
                    // Verses 1 to 4 get the offsets 0, 10, 20 and 30.
                    offset->SetOffset(int16_t((verse - 1) * 10));
                }
            }
        }
    }

    finlist* fonts = score.NewList(setup, MakeFourCC("fnts"));
    if (!fonts)
        return false;
    const CETextStyleMgr& styles = m_score->GetTextStyles();
    for (int i = 0; i < styles.GetSize(); ++i) {
        const tagETextStyle& style = styles.GetAt(i);
        const int32_t face = AddString(style.GetFaceName());
        if (face < 0)
            return false;
        // A negative font height gives a positive size: -12 becomes 240.
        const int16_t size = int16_t(-20 * style.font.height);
        // A weight of exactly 700 sets bit 1, italic 2 and underline 4, so an underlined font of
        // weight 700 gets 5.
        const uint8_t bits = uint8_t((style.font.weight == 700 ? 1 : 0) | (style.font.italic ? 2 : 0) |
                                     (style.font.underline ? 4 : 0));
        if (m_longOffsets) {
            chk_lFontDescr* font = score.NewlFontDescr(fonts);
            if (!font)
                return false;
            font->SetFontName(face);
            font->SetSize(size);
            font->SetSpaceHeight(0);
            font->SetWhereUsed(-1);
            font->SetStyle(bits);
        } else {
            chk_FontDescr* font = score.NewFontDescr(fonts);
            if (!font)
                return false;
            font->SetFontName(int16_t(face));
            font->SetSize(size);
            font->SetSpaceHeight(0);
            font->SetWhereUsed(-1);
            font->SetStyle(bits);
        }
    }

    finlist* infoList = score.NewList(setup, MakeFourCC("INFO"));
    if (!infoList)
        return false;
    // Each chunk is created only if the one before it was, so the single test of software covers
    // all three.
    chk_ICOP* copyright = score.NewICOP(infoList);
    chk_IENG* engineer = copyright ? score.NewIENG(infoList) : nullptr;
    chk_ISFT* software = engineer ? score.NewISFT(infoList) : nullptr;
    if (!software)
        return false;
    copyright->SetText(std::string(ffin ? kCopyrightFfin : kCopyrightNiff) + ", " + kMakerLocation);
    engineer->SetText(kEngineer);
    software->SetText(kSoftware);
    if (!m_score->GetComposer().empty()) {
        chk_IART* artist = score.NewIART(infoList);
        if (!artist)
            return false;
        // The text is stored in the chunk itself, not in the string table, so it is only encoded
        // and does not count towards the 16-bit offset limit.
        artist->SetText(EncodeText(m_score->GetComposer()));
    }
    if (!m_score->GetTitle().empty()) {
        chk_INAM* title = score.NewINAM(infoList);
        if (!title)
            return false;
        title->SetText(EncodeText(m_score->GetTitle()));
    }
    return !m_failed;
}
