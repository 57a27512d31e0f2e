#include "exchange/musicxml/MusicXmlImport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "exchange/musicxml/MxlArchive.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "score/model/DocumentContext.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/PartCreation.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

// "The file %1 cannot be opened: it is not a MusicXML score-partwise file (its root element is <%2>)."
constexpr uint32_t kTextNotScorePartwise = 57396;
// "The file %1 is a score-timewise MusicXML file. Only score-partwise files can be opened."
constexpr uint32_t kTextScoreTimewise = 57397;

// The imported part's first column: one inch of left indent (page units of 1/9144 inch), and the staff
// names a quarter inch to the left of the line start.
constexpr int32_t kFirstColumnIndent = 9144;
constexpr int32_t kFirstColumnNamePosition = -2286;
// The columns are widened by this percentage after the first arrangement, so that the notes have room.
constexpr int64_t kColumnWidening = 125;

// The measure's length in position units: the measure's divisions are spread over this range.
constexpr int64_t kMeasureRange = 32768;
// The position step while no time signature is known.
constexpr int32_t kStepWithoutTime = 8;

// Staff bracketing of a part's staves: in a bracket, first of it, last of it.
constexpr uint32_t kBracketMember = 0x100;
constexpr uint32_t kBracketFirst = 0x200;
constexpr uint32_t kBracketLast = 0x400;

// A file's score part may hold many staves (one per MusicXML part, more for parts of several staves), but a
// hostile file must not make the grid grow without bound: at most this many staves,
// at most this many columns (a score of a hundred pages has about two thousand), and at most this many
// measures (staves × columns) in all.
constexpr int32_t kMaxPartStaves = 1000;
constexpr int32_t kMaxColumns = 100000;
constexpr int64_t kMaxGridCells = 2000000;

// MIDI value ranges.
constexpr int64_t kMaxChannel = 15;
constexpr int64_t kMaxProgram = 127;
constexpr double kMaxMidiValue = 127.0;

int64_t ClampTo(int64_t value, int64_t low, int64_t high) {
    return std::clamp(value, low, high);
}

// A decimal MIDI value converted to value × multiplier / divisor + offset (in that order, so that the ends
// of the ranges come out exact), truncated, and clamped to 0..127; false when the text is not a number.
bool ParseMidiValue(const std::string& text, double multiplier, double divisor, double offset,
                    int32_t& value) {
    double parsed = 0;
    if (!ParseXmlDecimal(text, parsed))
        return false;
    const double converted = std::trunc(parsed * multiplier / divisor + offset);
    value = int32_t(std::clamp(converted, 0.0, kMaxMidiValue));
    return true;
}

} // namespace

CMusicXmlImport::CMusicXmlImport(CScore* score, CProgressDlg* progress)
    : m_score(score), m_progress(progress) {}

CMusicXmlImport::~CMusicXmlImport() = default;

// ---- Import
// ------------------------------------------------------------------------------------------------

bool CMusicXmlImport::Import(COperationTransaction* transaction, const std::filesystem::path& path) {
    if (!m_score || !transaction || m_transaction)
        return false;
    m_transaction = transaction;
    m_message.clear();
    // 1. After this: the import's one group is open and its progress has two steps.
    m_document.Clear();
    m_transaction->Begin(0);
    if (m_progress)
        m_progress->BeginPhase(2);

    // A file too big for memory fails like a damaged one; the caller discards the half-built score.
    bool result = false;
    try {
        result = ReadFile(path);
    } catch (const std::bad_alloc&) {
        result = false;
    }
    if (m_progress)
        m_progress->EndPhase();
    m_transaction->End();
    // The tree is not needed any more; its memory goes back at once.
    m_document.Clear();
    return result;
}

bool CMusicXmlImport::ReadFile(const std::filesystem::path& path) {
    // 2. After this: the whole file is a tree in memory, or the import failed with the parser's message.
    if (!ParseMusicXmlFile(m_document, path, &m_message) || !m_document.GetRoot())
        return false;
    // 3. After this: the root is a score-partwise document, or the import failed with its message. It is
    // checked before anything is created, so a file of another kind leaves the score as it was.
    const std::string& rootName = m_document.GetRoot()->GetName();
    if (rootName != "score-partwise") {
        const std::string file = path.string();
        m_message = rootName == "score-timewise" ? LoadString(kTextScoreTimewise, file)
                                                 : LoadString(kTextNotScorePartwise, file, rootName);
        return false;
    }
    // 4. After this: the document's MIDI instrument list is empty; the staves' voices get theirs below.
    ClearInstrumentList();
    // 5. After this: the score holds the new part, with its first staff waiting for the first slot.
    CreatePart();
    // 6. After this: every part of the part list has its staff slots, and every part its measures.
    ImportScore(m_document.GetRoot());
    if (m_progress)
        m_progress->Step();
    // 7. After this: staves are bracketed, the columns spaced and widened, the slurs placed, the score laid
    // out.
    FinishScore();
    if (m_progress)
        m_progress->Step();
    return true;
}

void CMusicXmlImport::ClearInstrumentList() {
    CDocumentContext* document = m_score->GetDocument();
    CMidiInstrumentList* instruments = document ? document->GetInstrumentList() : nullptr;
    if (!instruments)
        return;
    // An instrument unlinks itself from its staff's voice as it goes.
    while (instruments->GetCount() > 0)
        instruments->RemoveAndDelete(instruments->GetAt(instruments->GetCount() - 1));
}

void CMusicXmlImport::CreatePart() {
    m_part = AppendNewPart(m_score, m_transaction);
    if (!m_part)
        return;
    if (CSystem* first = m_part->GetSystemManager()->GetFirstSystem()) {
        first->SetPropertyValue(CSystem::PropertyLeftIndent, kFirstColumnIndent);
        first->SetPropertyValue(CSystem::PropertyNamePosition, kFirstColumnNamePosition);
    }
    m_firstStaffFree = true;
}

// ---- Part list
// ---------------------------------------------------------------------------------------------

void CMusicXmlImport::ImportScore(const CQLXmlElement* root) {
    if (m_progress)
        m_progress->BeginPhase(std::max<int32_t>(root->GetChildCount(), 1));
    for (const CQLXmlElement* child = root->GetFirstChild(); child; child = child->GetNextSibling()) {
        // Work, identification, defaults, credits and the like carry nothing the score keeps.
        if (child->GetName() == "part-list")
            ImportPartList(child);
        else if (child->GetName() == "part")
            ImportPart(child);
        if (m_progress)
            m_progress->Step();
    }
    if (m_progress)
        m_progress->EndPhase();
}

void CMusicXmlImport::ImportPartList(const CQLXmlElement* partList) {
    m_currentPart = -1;
    // Part groups are not read: the staves of each part are bracketed when the score is finished.
    for (const CQLXmlElement* child = partList->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetName() == "score-part")
            ImportScorePart(child);
    }
}

void CMusicXmlImport::ImportScorePart(const CQLXmlElement* scorePart) {
    if (!scorePart->HasChildren())
        return;
    auto info = std::make_unique<CMusicXmlPartInfo>();
    GetAttribute(scorePart, "id", info->id);
    CStaff* first = GetStaffSlot(*info, 0);
    for (const CQLXmlElement* child = scorePart->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "part-name") {
            info->name = GetText(child);
            if (first)
                first->SetNameText(info->name);
        } else if (name == "part-abbreviation") {
            if (first)
                first->SetAbbreviationText(GetText(child));
        } else if (name == "score-instrument") {
            ImportScoreInstrument(*info, child);
        } else if (name == "midi-instrument") {
            ImportMidiInstrument(*info, child);
        }
    }
    m_partInfos.push_back(std::move(info));
}

void CMusicXmlImport::ImportScoreInstrument(CMusicXmlPartInfo& info, const CQLXmlElement* instrument) {
    std::string id;
    GetAttribute(instrument, "id", id);
    // The first instrument of an id counts; a second one with the same id changes nothing.
    if (info.midi.count(id) != 0)
        return;
    const CQLXmlElement* nameElement = instrument->GetFirstChild();
    if (!nameElement || GetText(nameElement).empty())
        return;
    CMusicXmlPartInfo::SMidiRecord record;
    record.name = GetText(nameElement);
    info.midi.emplace(id, record);
}

void CMusicXmlImport::ImportMidiInstrument(CMusicXmlPartInfo& info, const CQLXmlElement* instrument) {
    std::string id;
    GetAttribute(instrument, "id", id);
    const auto found = info.midi.find(id);
    if (found == info.midi.end())
        return;
    CMusicXmlPartInfo::SMidiRecord& record = found->second;
    // A number that does not parse drops its element: the record keeps what it had.
    for (const CQLXmlElement* child = instrument->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        const std::string& text = GetText(child);
        int64_t number = 0;
        int32_t value = 0;
        if (name == "midi-channel") {
            if (ParseXmlInteger(text, number))
                record.channel = int32_t(ClampTo(number - 1, 0, kMaxChannel));
        } else if (name == "midi-program") {
            if (ParseXmlInteger(text, number))
                record.program = int32_t(ClampTo(number - 1, 0, kMaxProgram));
        } else if (name == "volume") {
            // Percent of full volume.
            if (ParseMidiValue(text, 127.0, 100.0, 0.0, value))
                record.volume = value;
        } else if (name == "pan") {
            // Degrees from -90 (hard left) to 90 (hard right).
            if (ParseMidiValue(text, 63.5, 90.0, 63.5, value))
                record.pan = value;
        } else if (name == "midi-unpitched") {
            if (text.empty() || !ParseXmlInteger(text, number))
                continue;
            // An unpitched instrument plays a drum key: it needs no instrument of its own.
            info.unpitched[id] = int32_t(
                ClampTo(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            info.midi.erase(found);
            return;
        }
    }
}

// ---- Staff slots and columns
// -------------------------------------------------------------------------------

CStaff* CMusicXmlImport::GetStaffSlot(CMusicXmlPartInfo& info, int32_t i) {
    if (!m_part || i < 0 || i >= kMaxStaffSlots)
        return nullptr;
    CSystemManager* grid = m_part->GetSystemManager();
    while (int32_t(info.slots.size()) <= i) {
        CStaff* staff = nullptr;
        if (m_firstStaffFree) {
            // The very first slot of the import takes the part's own first staff.
            staff = grid->GetStaff(0);
            m_firstStaffFree = false;
        } else {
            if (grid->GetStaffCount() >= kMaxPartStaves ||
                int64_t(grid->GetStaffCount() + 1) * grid->GetSystemCount() > kMaxGridCells)
                return nullptr;
            // A part's later slots follow its previous slot; a new part's first slot goes to the end.
            const int row =
                info.slots.empty() ? grid->GetStaffCount() : grid->IndexOfStaff(info.slots.back()) + 1;
            staff = m_part->InsertStaff(row, m_transaction->NewObjectId(), 0);
            if (staff)
                staff->FillMissingMeasures();
        }
        if (!staff)
            return nullptr;
        info.slots.push_back(staff);
        info.voiceHasInstrument.push_back({});
    }
    return info.slots[size_t(i)];
}

CSystem* CMusicXmlImport::GetColumn(int32_t measureIndex) {
    if (!m_part || measureIndex < 0 || measureIndex >= kMaxColumns)
        return nullptr;
    CSystemManager* grid = m_part->GetSystemManager();
    if (int64_t(measureIndex + 1) * std::max(grid->GetStaffCount(), 1) > kMaxGridCells)
        return nullptr;
    while (grid->GetSystemCount() <= measureIndex) {
        const int32_t systemId = m_transaction->NewObjectId();
        const int32_t barlineId = m_transaction->NewObjectId();
        CSystem* column = grid->CreateSystem(systemId, barlineId, grid->GetSystemCount(), false);
        if (!column)
            return nullptr;
        column->FillMissingMeasures();
    }
    return grid->GetSystem(measureIndex);
}

CMusicXmlPartInfo* CMusicXmlImport::CurrentPartInfo() {
    if (m_currentPart < 0 || size_t(m_currentPart) >= m_partInfos.size())
        return nullptr;
    return m_partInfos[size_t(m_currentPart)].get();
}

CMeasure* CMusicXmlImport::MeasureOf(CStaff* staff) const {
    if (!staff || m_columnIndex < 0)
        return nullptr;
    return staff->GetMeasure(m_columnIndex);
}

// ---- Parts and measures
// ------------------------------------------------------------------------------------

void CMusicXmlImport::ImportPart(const CQLXmlElement* part) {
    std::string id;
    if (!GetAttribute(part, "id", id) || !part->HasChildren())
        return;
    const auto found =
        std::find_if(m_partInfos.begin(), m_partInfos.end(),
                     [&id](const std::unique_ptr<CMusicXmlPartInfo>& info) { return info->id == id; });
    if (found == m_partInfos.end())
        return;
    m_currentPart = int32_t(found - m_partInfos.begin());
    CMusicXmlPartInfo& info = **found;
    m_staffVisible = true;
    m_lineCount = 5;
    m_beams.clear();
    m_tieStarts.clear();

    if (m_progress)
        m_progress->BeginPhase(std::max<int32_t>(part->GetChildCount(), 1));
    // Measures are counted from 0 in document order, whatever their "number" says: a pickup numbered "0"
    // takes the first column like any other first measure.
    int32_t measureIndex = 0;
    for (const CQLXmlElement* child = part->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetName() == "measure")
            ImportMeasure(child, measureIndex++);
        if (m_progress)
            m_progress->Step();
    }
    if (m_progress)
        m_progress->EndPhase();

    // The part's first score instrument sounds in every voice that no note gave an instrument of its own.
    if (!info.midi.empty()) {
        const CMusicXmlPartInfo::SMidiRecord& record = info.midi.begin()->second;
        for (size_t slot = 0; slot < info.slots.size(); ++slot) {
            CStaff* staff = info.slots[slot];
            for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice) {
                if (info.voiceHasInstrument[slot][size_t(voice)] && staff->GetVoiceInstrumentSlot(voice))
                    continue;
                ApplyMidiInstrument(staff, voice, record);
            }
        }
    }
    m_currentPart = -1;
    m_column = nullptr;
    m_columnIndex = -1;
}

void CMusicXmlImport::ApplyLineCount() {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!info)
        return;
    for (CStaff* staff : info->slots) {
        if (CMeasure* measure = MeasureOf(staff))
            measure->SetLineCount(m_lineCount);
    }
}

void CMusicXmlImport::ImportMeasure(const CQLXmlElement* measure, int32_t measureIndex) {
    // 1. After this: the measure's column exists and the measure's state starts afresh.
    m_column = GetColumn(measureIndex);
    m_columnIndex = m_column ? measureIndex : -1;
    m_tuplets.clear();
    m_previousChord = nullptr;
    m_position = 0;
    if (!m_column || !measure->HasChildren())
        return;
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!info)
        return;
    // 2. After this: the part's measures of the column have the current staff-line count.
    ApplyLineCount();
    // 3. After this: the measure's content is in the score.
    for (const CQLXmlElement* child = measure->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "attributes") {
            ImportAttributes(child);
            // The attributes may have changed the staff lines or added slots.
            ApplyLineCount();
        } else if (name == "note") {
            ImportNote(child);
        } else if (name == "backup") {
            ImportBackup(child);
        } else if (name == "forward") {
            ImportForward(child);
        } else if (name == "direction") {
            ImportDirection(child);
        } else if (name == "barline") {
            ImportBarline(child);
        } else if (name == "print") {
            ImportPrint(child);
        }
    }
    // 4. After this: the part's measures of the column show or hide as the staff details said, and their
    // voices are numbered. The measures after this one are still empty, so only the grace notes at the end
    // of the measure before, which lead into this one, are ordered again besides this measure's voices.
    for (CStaff* staff : info->slots) {
        CMeasure* cell = MeasureOf(staff);
        if (!cell)
            continue;
        cell->SetVisibleDirect(m_staffVisible);
        cell->ReorderVoices(m_transaction, false, true);
        if (CMeasure* previous = m_columnIndex > 0 ? staff->GetMeasure(m_columnIndex - 1) : nullptr)
            previous->ReorderVoices(m_transaction, true, true);
    }
}

// ---- MIDI instruments
// --------------------------------------------------------------------------------------

void CMusicXmlImport::ApplyMidiInstrument(CStaff* staff, int32_t voice,
                                          const CMusicXmlPartInfo::SMidiRecord& record) {
    CDocumentContext* document = m_score->GetDocument();
    CMidiInstrumentList* instruments = document ? document->GetInstrumentList() : nullptr;
    if (!staff || !instruments || voice < 0 || voice >= CStaff::kVoiceCount)
        return;
    CMidiInstrument* old = staff->GetVoiceInstrumentSlot(voice);
    // Read before the voice lets the old instrument go: a staff's own instrument dies with the link.
    const bool oldListed = old && instruments->Contains(old);
    const bool copyTransposition = old && old->HasOwnTransposition();
    const int32_t transposition = old ? old->GetOwnTransposition() : 0;

    CMidiInstrument* instrument = instruments->CreateInstrument();
    if (!instrument)
        return;
    // The fields are set before the link, so that the name does not rename the staff.
    if (!record.name.empty())
        instrument->SetName(record.name);
    instrument->SetChannel(uint8_t(ClampTo(record.channel, 0, kMaxChannel)));
    instrument->SetProgram(uint8_t(ClampTo(record.program, 0, kMaxProgram)));
    instrument->SetVolume(record.volume);
    instrument->SetPan(record.pan);
    if (copyTransposition)
        instrument->SetTransposition(transposition);
    staff->SetVoiceInstrument(instrument, voice);
    if (oldListed)
        instruments->RemoveAndDelete(old);
}

// ---- Positions
// ---------------------------------------------------------------------------------------------

int32_t CMusicXmlImport::ComputeStep(int32_t beats, int32_t beatType, int32_t divisions, int32_t previous) {
    if (beatType <= 0)
        return kStepWithoutTime;
    // In 128 bits: beats and divisions may each be near 2^31.
    const __int128 length = __int128(beats) * divisions * 4 / beatType;
    if (length <= 0)
        return previous;
    if (length > kMeasureRange)
        return 0;
    return int32_t(kMeasureRange / int64_t(length));
}

void CMusicXmlImport::RecomputeStep() {
    if (m_beatType <= 0) {
        m_step = kStepWithoutTime;
        m_measureLength = 0;
        return;
    }
    const __int128 length = __int128(m_beats) * m_divisions * 4 / m_beatType;
    // A measure without length keeps the step (and length) it had.
    if (length <= 0)
        return;
    m_measureLength = int64_t(std::min<__int128>(length, std::numeric_limits<int64_t>::max()));
    m_step = ComputeStep(m_beats, m_beatType, m_divisions, m_step);
}

int64_t CMusicXmlImport::ScaledPosition(int64_t p) const {
    __int128 scaled = 0;
    if (m_step > 0)
        scaled = __int128(p) * m_step;
    else if (m_measureLength > 0)
        scaled = __int128(p) * kMeasureRange / m_measureLength;
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 2;
    return int64_t(std::clamp<__int128>(scaled, -kLimit, kLimit));
}

int32_t CMusicXmlImport::PositionFraction(int64_t p, int32_t offset) const {
    // p + 1 cannot overflow: positions are far below the int64 limit, but a hostile one is clamped first.
    const int64_t next = std::min(p, std::numeric_limits<int64_t>::max() - 1) + 1;
    return int32_t(std::clamp<int64_t>(ScaledPosition(next) + offset, 0, kMeasureRange - 1));
}

// ---- Finishing
// ---------------------------------------------------------------------------------------------

void CMusicXmlImport::FinishScore() {
    if (!m_part)
        return;
    if (m_progress)
        m_progress->BeginPhase(3);
    // 1. After this: the staves of every part of several staves are bracketed and share the first's names.
    for (const std::unique_ptr<CMusicXmlPartInfo>& info : m_partInfos) {
        if (info->slots.size() < 2)
            continue;
        CStaff* first = info->slots.front();
        for (size_t slot = 0; slot < info->slots.size(); ++slot) {
            CStaff* staff = info->slots[slot];
            uint32_t flags = staff->GetGroupFlags() | kBracketMember;
            if (slot == 0)
                flags |= kBracketFirst;
            if (slot + 1 == info->slots.size())
                flags |= kBracketLast;
            staff->SetBracketFlags(m_transaction, flags);
            if (slot > 0) {
                staff->SetNameText(first->GetOwnName());
                staff->SetAbbreviationText(first->GetOwnAbbreviation());
            }
        }
    }
    // 2. After this: the score is laid out.
    m_score->Relayout(nullptr);
    m_score->RelayoutPages();
    if (m_progress)
        m_progress->Step();
    // 3. After this: every column is spaced by its notes and then given a quarter more room.
    CSystemManager* grid = m_part->GetSystemManager();
    for (int i = 0; i < grid->GetSystemCount(); ++i)
        grid->GetSystem(i)->Respace(m_transaction);
    for (int i = 0; i < grid->GetSystemCount(); ++i) {
        CSystem* column = grid->GetSystem(i);
        const int64_t widened = int64_t(column->GetStoredWidth()) * kColumnWidening / 100;
        column->Resize(m_transaction,
                       int32_t(std::min<int64_t>(widened, std::numeric_limits<int32_t>::max())));
    }
    for (int i = 0; i < grid->GetSystemCount(); ++i)
        grid->GetSystem(i)->Respace(m_transaction);
    if (m_progress)
        m_progress->Step();
    // 4. After this: every slur lies on the side its curve was given.
    if (m_progress)
        m_progress->BeginPhase(std::max<int32_t>(int32_t(std::min<size_t>(m_slurs.size(), INT32_MAX)), 1));
    for (CSlurChunkData* slur : m_slurs) {
        if (slur)
            slur->PlaceAboveOrBelow(m_transaction, slur->IsCurvedDown());
        if (m_progress)
            m_progress->Step();
    }
    if (m_progress)
        m_progress->EndPhase();
    // 5. After this: the score is laid out with its final widths.
    m_score->Relayout(nullptr);
    m_score->RelayoutPages();
    if (m_progress) {
        m_progress->Step();
        m_progress->EndPhase();
    }
}
