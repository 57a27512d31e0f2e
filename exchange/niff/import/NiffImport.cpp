#include "exchange/niff/import/NiffImport.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "score/instruments/InstrumentTable.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/PageTemplate.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/PartCreation.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/undo/OperationTransaction.h"

namespace {

// "Not supported number of pages/systems/staves/staff lines."
constexpr uint32_t kTextUnsupportedStructure = 57368;
// "The NIFF import stopped in system %1. ..."
constexpr uint32_t kTextImportStopped = 57369;

// Limits of the structures the importer takes.
constexpr int kMaxSystemsPerPage = 100;
constexpr int kMaxStavesPerSystem = 100;
constexpr int kStaffLines = 5;
// Page units per inch.
constexpr int32_t kPageUnitsPerInch = 9144;
// Staff ids that name a staff slot directly.
constexpr int kMaxStaffId = 99;
// Field lengths the score's tables keep.
constexpr size_t kInstrumentNameLength = 25;
constexpr size_t kInstrumentAbbreviationLength = 11;
// Font weight of a bold text style.
constexpr int32_t kBoldWeight = 700;
// Character set of a text style made from a NIFF font.
constexpr uint8_t kFontCharSet = 1;

// Releases the reader's cursor when the scope ends.
class CCursorScope {
public:
    CCursorScope(CNiffRead& reader, int cursor) : m_reader(reader), m_cursor(cursor) {}
    ~CCursorScope() {
        if (m_cursor >= 0)
            m_reader.CloseCursor(m_cursor);
    }
    CCursorScope(const CCursorScope&) = delete;
    CCursorScope& operator=(const CCursorScope&) = delete;

private:
    CNiffRead& m_reader;
    int m_cursor;
};

CNiffRect ToRect(const CNiffRead::SRect& rect) {
    CNiffRect converted;
    converted.left = rect.left;
    converted.top = rect.top;
    converted.right = rect.right;
    converted.bottom = rect.bottom;
    return converted;
}

// The text cut to at most length bytes, never inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t length) {
    if (text.size() <= length)
        return text;
    size_t end = length;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

CNiffImport::CNiffImport(CScore* score) : m_score(score) {}

CNiffImport::~CNiffImport() {
    // The builder finishes the score as it goes, so it goes first.
    m_builder.reset();
    m_tieBegs.clear();
    m_slurs.clear();
    m_trills.clear();
    m_tuplets.clear();
    m_tupletStack.clear();
}

bool CNiffImport::Import(COperationTransaction* transaction, const std::string& path) {
    if (!m_score || !transaction || m_part)
        return false;
    // 1. After this: the file is loaded, checked and indexed, or the user has seen why not.
    m_path = path;
    try {
        if (!m_reader.Open(path))
            return false;
    } catch (const std::bad_alloc&) {
        CNiffRead::ReportError(CNiffRead::ErrorMemory, path);
        return false;
    }
    // 2. After this: the structure is one the importer can build, and no score object exists yet.
    if (!CheckStructure())
        return false;
    // 3. After this: the score knows the file's instruments, title and composer.
    ImportPartDescriptions();
    // 4. After this: the score holds a new, empty part.
    m_part = AppendNewPart(m_score, transaction);
    // 5. After this: the import's group is open; every change goes through the builder.
    m_builder = std::make_unique<CNiffScoreBuilder>(m_score, m_part, transaction);
    // 6. After this: every font of the file has a text style.
    ImportFonts();
    // 7. After this: pages, systems and staves are laid out and the symbols converted.
    return ImportPages();
}

// ---- Structure, part descriptions, fonts
// --------------------------------------------------------------------

bool CNiffImport::ComputePageScale(int32_t& numerator) const {
    const int64_t absolute = m_reader.GetAbsoluteUnits();
    int64_t perInch = 0;
    switch (m_reader.GetStandardUnits()) {
    case 1: // inches
        perInch = absolute;
        break;
    case 2: // centimetres
        perInch = int64_t(std::trunc(double(absolute) * 2.54));
        break;
    case 3: // points
        perInch = absolute * 72;
        break;
    default:
        // Without a standard unit there is no way to tell how long a NIFF unit is.
        return false;
    }
    if (perInch <= 0)
        return false;
    numerator = int32_t(std::max<int64_t>(kPageUnitsPerInch / perInch, 1));
    return true;
}

bool CNiffImport::CheckStructure() {
    bool supported = m_reader.GetPageCount() >= 1;
    for (int page = 0; supported && page < m_reader.GetPageCount(); ++page) {
        const int systems = m_reader.GetSystemCount(page);
        supported = systems >= 1 && systems <= kMaxSystemsPerPage;
        for (int system = 0; supported && system < systems; ++system) {
            const int staves = m_reader.GetStaffCount(page, system);
            supported = staves >= 1 && staves <= kMaxStavesPerSystem;
            for (int staff = 0; supported && staff < staves; ++staff)
                supported = m_reader.GetStaffLineCount(page, system, staff) == kStaffLines;
        }
    }
    int32_t numerator = 0;
    supported = supported && ComputePageScale(numerator);
    if (!supported)
        MessageBoxId(kTextUnsupportedStructure, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
    return supported;
}

void CNiffImport::ImportPartDescriptions() {
    CInstrumentTable& instruments = m_score->GetInstrumentTable();
    const int width = m_reader.GetStringOffsetWidth(CNiffRead::FourCC("part"));
    for (int i = 0; i < m_reader.GetPartCount(); ++i) {
        const CNiffReadChunk part = m_reader.GetPart(i);
        // Part id, name, abbreviation, staves, MIDI channel, MIDI cable, transposition.
        const std::string name = m_reader.GetString(m_reader.GetStringOffset(part, 2));
        const std::string abbreviation =
            m_reader.GetString(m_reader.GetStringOffset(part, size_t(2 + width)));
        const int transposition = part.GetSignedByte(size_t(5 + 2 * width));
        const int entry = instruments.AddEntry();
        if (entry < 0)
            continue;
        instruments.SetName(entry, CutUtf8(name, kInstrumentNameLength));
        instruments.SetAbbreviation(entry, CutUtf8(abbreviation, kInstrumentAbbreviationLength));
        instruments.SetTransposition(entry, transposition);
    }
    std::string title = m_score->GetTitle();
    std::string composer = m_score->GetComposer();
    const CNiffReadChunk info = m_reader.GetInfoList();
    for (CNiffReadChunk child = m_reader.FirstChild(info); child; child = m_reader.NextChild(info, child)) {
        if (child.GetId() == CNiffRead::FourCC("INAM"))
            title = CNiffRead::GetChunkText(child);
        else if (child.GetId() == CNiffRead::FourCC("IART"))
            composer = CNiffRead::GetChunkText(child);
    }
    m_score->SetTitleAndComposer(title, composer);
}

void CNiffImport::ImportFonts() {
    CETextStyleMgr& styles = m_score->GetTextStyles();
    const int width = m_reader.GetStringOffsetWidth(CNiffRead::FourCC("fntd"));
    for (int i = 0; i < m_reader.GetFontCount(); ++i) {
        const CNiffReadChunk font = m_reader.GetFont(i);
        // Name, size in twentieths of a point, space height, where used, style bits.
        const std::string name = m_reader.GetString(m_reader.GetStringOffset(font, 0));
        const int16_t size = font.GetShort(size_t(width));
        const uint8_t style = font.GetByte(size_t(width + 6));
        const bool bold = (style & 1) != 0;
        const bool italic = (style & 2) != 0;
        const bool underline = (style & 4) != 0;
        // A negative height: a character height in points.
        const int32_t height = int32_t(std::trunc(size * -0.05));
        bool found = false;
        for (int s = 0; s < styles.GetSize() && !found; ++s) {
            const tagLogFont& existing = styles.GetAt(s).font;
            found = existing.height == height && (existing.weight == kBoldWeight) == bold &&
                    (existing.italic != 0) == italic && (existing.underline != 0) == underline &&
                    existing.GetFaceName() == name;
        }
        if (found)
            continue;
        tagETextStyle added;
        added.SetName(name);
        added.font.SetFaceName(name);
        added.font.height = height;
        added.font.weight = bold ? kBoldWeight : 0;
        added.font.italic = italic ? 1 : 0;
        added.font.underline = underline ? 1 : 0;
        added.font.charSet = kFontCharSet;
        styles.Add(added);
    }
}

// ---- Pages: the layout pass, then the content pass
// ----------------------------------------------------------

bool CNiffImport::ImportPages() {
    const int cursor = m_reader.OpenCursor();
    if (cursor < 0)
        return false;
    CCursorScope scope(m_reader, cursor);
    int32_t numerator = 1;
    ComputePageScale(numerator);
    m_builder->SetPageScale(numerator, 1);

    // Layout pass. After this: one column per NIFF system, every staff slot's measure shown with its line
    // spacing and distances, and one recognised page template per page.
    for (int page = 0; page < m_reader.GetPageCount(); ++page) {
        m_reader.SeekPage(cursor, page);
        SetUpPage(cursor);
        for (int system = 0; system < m_reader.GetSystemCount(page); ++system) {
            m_reader.SeekSystem(cursor, system);
            SetUpSystem(cursor);
            for (int staff = 0; staff < m_reader.GetStaffCount(page, system); ++staff) {
                m_reader.SeekStaff(cursor, staff);
                SetUpStaff(cursor);
            }
        }
    }

    // Content pass. After this: the symbols of every system are converted, up to a system that failed.
    m_builder->ResetSystemCounter();
    int systemNumber = 0;
    bool stopped = false;
    for (int page = 0; page < m_reader.GetPageCount() && !stopped; ++page) {
        m_reader.SeekPage(cursor, page);
        for (int system = 0; system < m_reader.GetSystemCount(page) && !stopped; ++system) {
            ++systemNumber;
            m_reader.SeekSystem(cursor, system);
            if (!m_builder->SelectNextSystem() || !ImportSystem(cursor)) {
                ReportStoppedSystem(systemNumber);
                stopped = true;
            }
        }
    }
    // The ties found up to the end (or up to the failing system) still join their notes.
    DrainTies();
    return true;
}

void CNiffImport::SetUpPage(int cursor) {
    const int page = m_reader.GetPageIndex(cursor);
    const CNiffRead::SSize size = m_reader.GetPageSize(cursor);
    m_pageWidth = m_builder->Scale(size.width);
    m_pageHeight = m_builder->Scale(size.height);
    m_pageSystems.clear();
    m_pageStaves.clear();
    for (int system = 0; system < m_reader.GetSystemCount(page); ++system) {
        m_reader.SeekSystem(cursor, system);
        m_pageSystems.push_back(m_builder->ScaleRect(ToRect(m_reader.GetSystemRect(cursor))));
        std::vector<CNiffRect>& staves = m_pageStaves.emplace_back();
        for (int staff = 0; staff < m_reader.GetStaffCount(page, system); ++staff) {
            m_reader.SeekStaff(cursor, staff);
            staves.push_back(m_builder->ScaleRect(NiffStaffRect(cursor)));
        }
    }
    m_reader.SeekSystem(cursor, -4);
    ComputePageMargins(m_pageLeftMargin, m_pageRightMargin);
    CPageTemplate pageTemplate;
    pageTemplate.width = m_pageWidth;
    pageTemplate.height = m_pageHeight;
    pageTemplate.leftMargin = m_pageLeftMargin;
    pageTemplate.topMargin = 0;
    pageTemplate.rightMargin = m_pageRightMargin;
    pageTemplate.bottomMargin = 0;
    // The part is laid out on the pages it was read from, as a recognised part is: its systems were placed
    // against these margins, and the default paper's margins would push the last system of every page over.
    CPageTemplateSet& templates = m_part->GetPageTemplates();
    templates.AddRecognizedPageTemplate(pageTemplate);
    templates.SetMode(CPageTemplateSet::ModeFromRecognition);
}

void CNiffImport::ComputePageMargins(int32_t& left, int32_t& right) {
    left = 0;
    right = 0;
    for (size_t i = 0; i < m_pageSystems.size(); ++i) {
        const int32_t systemLeft = m_pageSystems[i].left;
        const int32_t systemRight = m_pageWidth - m_pageSystems[i].right;
        left = i == 0 ? systemLeft : std::min(left, systemLeft);
        right = i == 0 ? systemRight : std::min(right, systemRight);
    }
    if (right < left)
        left = right;
}

void CNiffImport::SetUpSystem(int cursor) {
    CSystem* column = m_builder->AddSystem();
    const int system = m_reader.GetSystemIndex(cursor);
    if (!column || system < 0 || system >= int(m_pageSystems.size()))
        return;
    const CNiffRect& rect = m_pageSystems[size_t(system)];
    column->SetPropertyValue(CSystem::PropertyLeftIndent, rect.left - m_pageLeftMargin);
    column->SetPropertyValue(CSystem::PropertyRightIndent, m_pageWidth - m_pageRightMargin - rect.right);
}

void CNiffImport::SetUpStaff(int cursor) {
    const int system = m_reader.GetSystemIndex(cursor);
    const int staff = m_reader.GetStaffIndex(cursor);
    if (system < 0 || system >= int(m_pageStaves.size()) || staff < 0 ||
        staff >= int(m_pageStaves[size_t(system)].size()))
        return;
    const CNiffRect& rect = m_pageStaves[size_t(system)][size_t(staff)];
    CMeasure* measure = m_builder->PrepareStaff(StaffSlot(cursor), rect);
    if (!measure)
        return;
    // The neighbours on this page: the staff below (or the next system's first) and the one above (or the
    // previous system's last).
    const std::vector<CNiffRect>* below = nullptr;
    size_t belowIndex = 0;
    if (size_t(staff) + 1 < m_pageStaves[size_t(system)].size()) {
        below = &m_pageStaves[size_t(system)];
        belowIndex = size_t(staff) + 1;
    } else {
        for (size_t next = size_t(system) + 1; next < m_pageStaves.size() && !below; ++next) {
            if (!m_pageStaves[next].empty())
                below = &m_pageStaves[next];
        }
    }
    const std::vector<CNiffRect>* above = nullptr;
    size_t aboveIndex = 0;
    if (staff > 0) {
        above = &m_pageStaves[size_t(system)];
        aboveIndex = size_t(staff) - 1;
    } else {
        for (size_t previous = size_t(system); previous > 0 && !above; --previous) {
            if (!m_pageStaves[previous - 1].empty()) {
                above = &m_pageStaves[previous - 1];
                aboveIndex = m_pageStaves[previous - 1].size() - 1;
            }
        }
    }
    // Overlapping neighbours leave no space rather than a negative one.
    const int32_t spaceBelow =
        below ? ((*below)[belowIndex].top - rect.bottom) / 2 : m_pageHeight - rect.bottom - 1;
    const int32_t spaceAbove = above ? (rect.top - (*above)[aboveIndex].bottom) / 2 : rect.top;
    measure->SetParamDirect(CMeasure::ParamDistanceAbove, std::max(spaceAbove, 0));
    measure->SetParamDirect(CMeasure::ParamDistanceBelow, std::max(spaceBelow, 0));
}

int CNiffImport::StaffSlot(int cursor) {
    const int id = m_reader.GetStaffId(cursor);
    return id >= 0 && id <= kMaxStaffId ? id : m_reader.GetStaffIndex(cursor);
}

CNiffRect CNiffImport::NiffStaffRect(int cursor) {
    return ToRect(m_reader.GetStaffRect(cursor));
}

CNiffScale CNiffImport::StaffScale(int cursor) {
    return m_builder->GetStaffScale(NiffStaffRect(cursor));
}

bool CNiffImport::ImportSystem(int cursor) {
    // 1. After this: the system's columns are split at its barlines and the barlines have their types.
    if (m_reader.SeekStaff(cursor, 0) < 0 || !m_builder->SelectStaff(StaffSlot(cursor)))
        return false;
    if (!ImportBarlines(cursor))
        return false;
    // 2. After this: every staff's symbols are in its slot's measures, its slurs and trills made.
    const int page = m_reader.GetPageIndex(cursor);
    const int system = m_reader.GetSystemIndex(cursor);
    for (int staff = 0; staff < m_reader.GetStaffCount(page, system); ++staff) {
        if (m_reader.SeekStaff(cursor, staff) < 0 || !m_builder->SelectStaff(StaffSlot(cursor)))
            continue;
        ImportStaffSignatures(cursor);
        m_metGraceStems = false;
        ImportTimeSlices(cursor, false);
        if (m_metGraceStems)
            ImportTimeSlices(cursor, true);
        ImportDeferredMarks(cursor);
        DrainSlurs();
        DrainTrills();
    }
    return true;
}

void CNiffImport::DrainSlurs() {
    // A slur whose end has not been read yet stays open: its end may lie in a later system, which the
    // writer reaches by the same id. Ends without a start were never entered.
    for (auto slur = m_slurs.begin(); slur != m_slurs.end();) {
        if (!slur->second.end) {
            ++slur;
            continue;
        }
        if (slur->second.start)
            m_builder->CreateSlur(slur->second.start, slur->second.end, slur->second.direction == 1);
        slur = m_slurs.erase(slur);
    }
}

void CNiffImport::DrainTrills() {
    for (const TrillData& trill : m_trills) {
        if (trill.start >= 0 && trill.end >= 0)
            m_builder->CreateTrill(trill.start, trill.end, trill.accidental, trill.hidden);
    }
    m_trills.clear();
}

void CNiffImport::DrainTies() {
    for (const TieBeg& tie : m_tieBegs)
        m_builder->TieNote(tie.note, tie.hidden, tie.direction != -1);
    m_tieBegs.clear();
}

void CNiffImport::ReportStoppedSystem(int systemNumber) {
    MessageBoxText(LoadString(kTextImportStopped, std::to_string(systemNumber)), "",
                   MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}
