#include "score/structure/Score.h"

#include "platform/DrawContext.h"

#include <algorithm>
#include <unordered_map>

#include "score/layout/ScorePage.h"
#include <utility>

#include "exchange/musicxml/MusicXmlImport.h"
#include "exchange/niff/import/NiffImport.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTempoInForce.h"
#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/LayoutGeneration.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/structure/ZudLegacyReader.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpPartIns.h"
#include "score/undo/OpScoreDefaultTempo.h"
#include "score/undo/OpScoreParam.h"
#include "score/undo/OpScoreTextStylesChange.h"
#include "score/undo/OpScoreVoicesChange.h"
#include "score/undo/OperationTransaction.h"

namespace {
constexpr uint32_t kTagStaff = MakeTag("staf");
// The status line of a file being read: "Loading file\n%s\nplease wait...".
constexpr uint32_t kMessageLoadingMusicXml = 24913;
// Records of each layout pool made when the score is created.
constexpr int32_t kInitialPoolCapacity = 1000;

// Objects made without a document (a recognised page's score) carry id 0; a score with a document gives them
// ids of its own when it takes them in.
void GiveMissingIds(CPart& part, ObjectIdCounter* counter) {
    if (!counter)
        return;
    std::vector<CScoreObject*> objects;
    // The collection walk lists every object of the grid once, the measures included.
    part.CollectObjects(objects);
    for (CScoreObject* object : objects) {
        if (object->GetId() == 0)
            object->SetId(TakeNextObjectId(counter));
    }
}

// Length of a note value with its dots in units of 1/43008 quarter; the code is clamped to 1..9 and the dots
// to 0..6 so that no shift leaves its range.
int64_t NoteValueLength(int32_t code, int32_t dots) {
    int64_t part = int64_t(0x54000) >> (std::clamp(code, 1, 9) - 1);
    int64_t length = part;
    for (int32_t dot = 0; dot < std::clamp(dots, 0, 6); ++dot) {
        part /= 2;
        length += part;
    }
    return length;
}
} // namespace

CScore::CScore() : CScoreObject(MakeTag("scor"), 0) {
    m_hitRectPool.Grow(kInitialPoolCapacity);
    m_placementPool.Grow(kInitialPoolCapacity);
    m_staffRecordPool.Grow(kInitialPoolCapacity);
    m_velocityMarkPool.Grow(kInitialPoolCapacity);
    m_tempoMarkPool.Grow(kInitialPoolCapacity);
    m_leftVolumes.fill(kFullVolume);
    m_rightVolumes.fill(kFullVolume);
}

CScore::~CScore() {
    m_drumPart = nullptr;
    // Taking the parts out first keeps the vector consistent while each part (and its grid) is destroyed.
    std::vector<std::unique_ptr<CPart>> parts = std::move(m_parts);
    parts.clear();
}

ObjectIdCounter* CScore::GetIdCounter() const {
    return m_document ? m_document->GetIdCounter() : nullptr;
}

IPropertiesOwner* CScore::GetSettings() const {
    return m_document ? m_document->GetSettings() : nullptr;
}

CPart* CScore::GetPart(int index) const {
    if (index < 0 || size_t(index) >= m_parts.size())
        return nullptr;
    return m_parts[size_t(index)].get();
}

void CScore::AddPart(std::unique_ptr<CPart> part) {
    if (!part)
        return;
    part->m_score = this;
    GiveMissingIds(*part, GetIdCounter());
    CPart* added = part.get();
    m_parts.push_back(std::move(part));
    RenumberParts();
    // A part added to a score that plays gets its MIDI part at its index.
    if (CMidi* midi = GetMidi(); midi && !added->GetMidiPart()) {
        CreateMidiPartForScorePart(added, midi);
        midi->EnsureDefaultTempo();
    }
}

CPart* CScore::InsertPart(int index, int32_t partId, int32_t staffId, int32_t systemId, int32_t measureId,
                          int32_t leftBarlineId, int32_t rightBarlineId) {
    auto part = std::make_unique<CPart>(partId);
    part->InitWithIds(this, staffId, systemId, measureId, leftBarlineId, rightBarlineId);
    CPart* inserted = part.get();
    index = std::clamp(index, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + index, std::move(part));
    RenumberParts();
    Relayout(nullptr);
    if (CMidi* midi = GetMidi()) {
        CreateMidiPartForScorePart(inserted, midi);
        // A part inserted first takes over the conductor measure that holds the default tempo.
        midi->EnsureDefaultTempo();
    }
    return inserted;
}

void CScore::RemovePartAt(int index) {
    if (index < 0 || size_t(index) >= m_parts.size())
        return;
    std::unique_ptr<CPart> removed = std::move(m_parts[size_t(index)]);
    m_parts.erase(m_parts.begin() + index);
    if (m_drumPart == removed.get())
        m_drumPart = nullptr;
    CMidi* midi = GetMidi();
    if (CMidiPart* midiPart = removed->GetMidiPart(); midi && midiPart) {
        midi->RemovePart(midiPart).reset();
        // The default tempo may have left with the part's conductor measure; the next first part files it.
        midi->EnsureDefaultTempo();
    }
    RenumberParts();
    // Destroyed only once the part list no longer holds it; its pages leave the page list with it.
    removed.reset();
    RebuildPageList();
}

CPart* CScore::InsertPartWithUndo(COperationTransaction* transaction, int index) {
    if (!transaction)
        return nullptr;
    transaction->Begin(kLabelInsertPart);
    const int32_t partId = transaction->NewObjectId();
    const int32_t staffId = transaction->NewObjectId();
    const int32_t systemId = transaction->NewObjectId();
    const int32_t measureId = transaction->NewObjectId();
    const int32_t leftBarlineId = transaction->NewObjectId();
    const int32_t rightBarlineId = transaction->NewObjectId();
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpPartIns>(this, index, partId, staffId, systemId, measureId,
                                                      leftBarlineId, rightBarlineId));
    else
        InsertPart(index, partId, staffId, systemId, measureId, leftBarlineId, rightBarlineId);
    transaction->End();
    return FindPartById(partId);
}

bool CScore::DeletePart(CPart* part, COperationTransaction* transaction) {
    const int index = GetPartIndex(part);
    if (index < 0)
        return false;
    if (!transaction) {
        RemovePartAt(index);
        Relayout(nullptr);
        return true;
    }
    transaction->Begin(kLabelDeletePart);
    const bool deleted = part->Delete(transaction);
    RenumberParts();
    Relayout(nullptr);
    return deleted;
}

CPart* CScore::FindPartById(int32_t id) const {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (part->GetId() == id)
            return part.get();
    }
    return nullptr;
}

int CScore::GetPartIndex(const CPart* part) const {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].get() == part)
            return int(i);
    }
    return -1;
}

int CScore::CountPartsInSelection() {
    int count = 0;
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (part->UpdateInSelection())
            ++count;
    }
    return count;
}

CPart* CScore::GetFirstPartInSelection() {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (part->IsInSelection())
            return part.get();
    }
    return nullptr;
}

void CScore::RenumberParts() {
    for (size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i]->SetPartIndex(int(i));
}

void CScore::SetDrumPart(CPart* part) {
    m_drumPart = GetPartIndex(part) >= 0 ? part : nullptr;
}

void CScore::GetDefaultTempo(int32_t& unit, int32_t& dots, int32_t& rate) const {
    unit = m_tempoUnit;
    dots = m_tempoDots;
    rate = m_tempoRate;
}

int32_t CScore::GetDefaultTempoInQuarters() const {
    int64_t quarters =
        int64_t(m_tempoRate) * NoteValueLength(m_tempoUnit, m_tempoDots) / NoteValueLength(4, 0);
    return int32_t(std::clamp<int64_t>(quarters, INT32_MIN, INT32_MAX));
}

void CScore::SetDefaultTempoDirect(int32_t unit, int32_t dots, int32_t rate) {
    m_tempoUnit = unit;
    m_tempoDots = dots;
    m_tempoRate = rate;
    CMidi* midi = GetMidi();
    if (CMidiTempo* tempo = midi ? midi->GetDefaultTempo() : nullptr) {
        const int32_t quarterBpm = GetDefaultTempoInQuarters();
        tempo->SetTempo(quarterBpm > 0 ? 60000000 / quarterBpm : 0);
        // Fermatas and tempo lines start from the default tempo.
        ReapplyTempoGroups(midi);
    }
}

bool CScore::SetDefaultTempo(COperationTransaction* transaction, int32_t unit, int32_t dots, int32_t rate) {
    if (!IsRecording(transaction)) {
        SetDefaultTempoDirect(unit, dots, rate);
        return true;
    }
    transaction->Begin(kLabelSetDefaultTempo);
    bool added = transaction->Add(std::make_unique<COpScoreDefaultTempo>(this, unit, dots, rate));
    transaction->End();
    return added;
}

void CScore::SetTempoWordRate(COperationTransaction* transaction, int32_t rate, int32_t kind) {
    const bool recording = IsRecording(transaction);
    if (recording)
        transaction->Begin(CTempoSymbolChunk::kLabelTempoProperties);
    for (const std::unique_ptr<CPart>& part : m_parts) {
        CSystemManager* grid = part->GetSystemManager();
        for (int i = 0; grid && i < grid->GetStaffCount(); ++i) {
            if (CStaff* staff = grid->GetStaff(i))
                staff->SetTempoSymbolTempo(transaction, rate, kind);
        }
    }
    if (recording)
        transaction->End();
}

void CScore::SetTrillValue(COperationTransaction* transaction, int32_t value) {
    const bool recording = IsRecording(transaction);
    if (recording)
        transaction->Begin(CTrillChunkData::kLabelTrillProperties);
    for (const std::unique_ptr<CPart>& part : m_parts) {
        CSystemManager* grid = part->GetSystemManager();
        for (int i = 0; grid && i < grid->GetStaffCount(); ++i) {
            if (CStaff* staff = grid->GetStaff(i))
                staff->SetTrillValue(transaction, value);
        }
    }
    if (recording)
        transaction->End();
}

void CScore::SetTitleAndComposer(const std::string& title, const std::string& composer) {
    m_title = title;
    m_composer = composer;
}

int32_t CScore::GetParam(int index) const {
    return index == 0 ? int32_t(m_recognisedLayout) : 0;
}

void CScore::SetParamDirect(int index, int32_t value) {
    if (index == 0)
        m_recognisedLayout = value != 0;
}

bool CScore::SetParam(COperationTransaction* transaction, int index, int32_t value) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpScoreParam>(this, index, value));
    SetParamDirect(index, value);
    return true;
}

bool CScore::MergeInstrumentTableInto(CScore& target, COperationTransaction* transaction,
                                      std::vector<int>& map) {
    CInstrumentTable merged = target.m_instrumentTable;
    map.assign(size_t(std::max(m_instrumentTable.GetCount(), 0)), -1);
    merged.MergeTable(m_instrumentTable, map.data());
    // A template that found no room would leave a negative index for the paste to use: nothing is merged.
    if (std::any_of(map.begin(), map.end(), [](int index) { return index < 0; }))
        return false;
    if (!IsRecording(transaction)) {
        target.SetInstrumentTable(merged);
        return true;
    }
    // Inside the caller's group (the paste); a group of its own otherwise.
    transaction->Begin(0);
    const bool added = transaction->Add(std::make_unique<COpScoreVoicesChange>(&target, merged));
    transaction->End();
    return added;
}

bool CScore::MergeTextStylesInto(CScore& target, COperationTransaction* transaction,
                                 std::map<int, int>& map) {
    CETextStyleMgr merged = target.m_textStyles;
    merged.MergeStyles(m_textStyles, map);
    if (!IsRecording(transaction)) {
        target.m_textStyles = merged;
        return true;
    }
    transaction->Begin(0);
    const bool added = transaction->Add(std::make_unique<COpScoreTextStylesChange>(&target, merged));
    transaction->End();
    return added;
}

int32_t CScore::GetLeftVolume(int device) const {
    return device >= 0 && device < kVolumeCount ? m_leftVolumes[size_t(device)] : 0;
}

int32_t CScore::GetRightVolume(int device) const {
    return device >= 0 && device < kVolumeCount ? m_rightVolumes[size_t(device)] : 0;
}

void CScore::SetVolumes(int device, int32_t left, int32_t right) {
    if (device < 0 || device >= kVolumeCount)
        return;
    m_leftVolumes[size_t(device)] = left;
    m_rightVolumes[size_t(device)] = right;
}

void CScore::SetViewArrangement(int32_t mode) {
    m_viewArrangement = mode;
    Relayout(nullptr);
}

int32_t CScore::Relayout(CPart* part) {
    const bool longView = m_viewArrangement == 3;
    bool paginated = false;
    for (const std::unique_ptr<CPart>& each : m_parts) {
        if ((!part || each.get() == part) && each->GetSystemManager()) {
            each->Paginate(longView);
            paginated = true;
        }
    }
    // Views still learn that the layout changed when no part was laid out.
    if (!paginated) {
        AdvanceLayoutGeneration();
        RebuildPageList();
    }
    return 1;
}

void CScore::RebuildPageList() {
    m_pageList.clear();
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->AppendPagesTo(m_pageList);
    for (size_t i = 0; i < m_pageList.size(); ++i)
        m_pageList[i]->SetScorePageIndex(int32_t(i));
}

CScorePage* CScore::GetPage(int i) const {
    if (i < 0 || size_t(i) >= m_pageList.size())
        return nullptr;
    return m_pageList[size_t(i)];
}

int CScore::GetPageIndex(const CScorePage* page) const {
    for (size_t i = 0; i < m_pageList.size(); ++i) {
        if (m_pageList[i] == page)
            return int(i);
    }
    return -1;
}

int32_t NextLayoutGeneration(int32_t generation) {
    // Unsigned arithmetic wraps where a signed increment past the largest value would be undefined.
    const int32_t next = int32_t(uint32_t(generation) + 1u);
    return next == 0 ? 1 : next;
}

void CScore::AdvanceLayoutGeneration() {
    m_layoutGeneration = NextLayoutGeneration(m_layoutGeneration);
}

void CScore::RenumberMeasures() {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (CSystemManager* grid = part->GetSystemManager())
            grid->RenumberMeasures();
    }
}

void CScore::ComputeEventTimes() {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (CSystemManager* grid = part->GetSystemManager()) {
            for (int i = 0; i < grid->GetSystemCount(); ++i)
                if (CSystem* system = grid->GetSystem(i))
                    system->ComputeEventTimes(false);
        }
    }
}

bool CScore::IsAutoSpacing() const {
    return m_autoSpacing && (!m_document || m_document->IsAutoSpacing());
}

void CScore::SettleDerivedState(COperationTransaction* edit) {
    // After this: the columns the edit changed are spaced for their new content (the moves mark their
    // measures for the next steps).
    RespaceRequestedColumns(edit);
    // After this: every head's diatonic index, accidental in force and pitch follow its measure's content,
    // clef and key.
    SettlePitchContexts();
    // After this: the kept MIDI model plays what the score shows.
    if (CMidi* midi = GetMidi())
        midi->ApplyAllChanges(true);
}

void CScore::RefreshOctaveLines(const CSystemManager& grid) {
    // A measure read since the edit has settled already, so the columns' notes say where to look.
    bool noted = false;
    for (int column = 0; column < grid.GetSystemCount() && !noted; ++column) {
        const CSystem* system = grid.GetSystem(column);
        noted = system && system->IsPitchContextStaleNoted();
    }
    if (!noted)
        return;
    for (const CStaff* staff : grid.GetStaves()) {
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            if (auto* line = dynamic_cast<CAll8ChunkData*>(staff->GetLongChunk(i)))
                line->RefreshChords();
        }
    }
}

void CScore::SettlePitchContexts() {
    // Only the systems that hold a marked measure (or whose slots changed) are visited, column by column: a
    // pass that marks a measure of a later column (an alteration a tie carries over the bar line) is
    // followed in the same walk; a mark that points back takes one more walk. The walks are capped: a tie
    // chain that loops through measures cannot keep them going.
    constexpr int kMaxWalks = 4;
    for (int walk = 0; walk < kMaxWalks; ++walk) {
        // An octave line takes the chords of its voice between its markers: where a marked measure shows
        // that an edit may have moved a chord or a marker, its lines take their chords again (which marks
        // the measures whose chords join or leave a line).
        for (const std::unique_ptr<CPart>& part : m_parts) {
            if (const CSystemManager* grid = part->GetSystemManager())
                RefreshOctaveLines(*grid);
        }
        bool visited = false;
        for (const std::unique_ptr<CPart>& part : m_parts) {
            const CSystemManager* grid = part->GetSystemManager();
            for (int column = 0; grid && column < grid->GetSystemCount(); ++column) {
                CSystem* system = grid->GetSystem(column);
                if (!system || !system->TakePitchContextStale())
                    continue;
                visited = true;
                // Visitors out of place leave first: their measures and their events' are marked then. The
                // pedals and pedal steps then bring their visitors in line: one in every other staff of their
                // grand staff, where an edit that emptied a measure took it away.
                for (int row = 0; row < system->GetMeasureCount(); ++row) {
                    if (CMeasure* measure = system->GetMeasure(row))
                        measure->DropMisplacedVisitors();
                }
                for (int row = 0; row < system->GetMeasureCount(); ++row) {
                    if (CMeasure* measure = system->GetMeasure(row))
                        measure->UpdatePedals();
                }
                for (int row = 0; row < system->GetMeasureCount(); ++row) {
                    if (CMeasure* measure = system->GetMeasure(row))
                        measure->SettlePitchContext();
                }
            }
        }
        if (!visited)
            break;
    }
}

void CScore::DropRespaceRequests() {
    if (!m_respaceRequested)
        return;
    for (const std::unique_ptr<CPart>& part : m_parts) {
        const CSystemManager* grid = part->GetSystemManager();
        for (int i = 0; grid && i < grid->GetSystemCount(); ++i) {
            if (CSystem* system = grid->GetSystem(i))
                system->DropRespaceRequest();
        }
    }
    m_respaceRequested = false;
}

void CScore::RespaceRequestedColumns(COperationTransaction* edit) {
    if (!m_respaceRequested)
        return;
    // Only a recorded group that changed something respaces: the moves and the widening then go into it. A
    // rollback, an undo or a redo gives back the positions and widths the history holds.
    const CMultiOperation* group = IsAutoSpacing() && IsRecording(edit) ? edit->GetOpenGroup() : nullptr;
    if (group && group->GetChildCount() > 0) {
        for (const std::unique_ptr<CPart>& part : m_parts) {
            const CSystemManager* grid = part->GetSystemManager();
            for (int i = 0; grid && i < grid->GetSystemCount(); ++i) {
                CSystem* system = grid->GetSystem(i);
                if (system && system->IsRespacePending())
                    system->Respace(edit);
            }
        }
    }
    // Respacing only moves chunks, which asks for nothing more.
    DropRespaceRequests();
}

void CScore::UpdateTextExtents(ITextMeasurer& measurer) {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        const CSystemManager* grid = part->GetSystemManager();
        for (int i = 0; grid && i < grid->GetSystemCount(); ++i) {
            const CSystem* system = grid->GetSystem(i);
            for (int j = 0; j < system->GetMeasureCount(); ++j)
                system->GetMeasure(j)->MeasureTexts(measurer, &m_textStyles);
        }
    }
}

void CScore::MeasureAndRelayout(IDrawContext& dc) {
    UpdateTextExtents(dc);
    Relayout(nullptr);
    Relayout(nullptr);
}

int32_t ImportMusicXmlCallback(CProgressDlg& progress, void* job) {
    auto* importJob = static_cast<SMusicXmlImportJob*>(job);
    if (importJob == nullptr || importJob->score == nullptr)
        return 0;
    return importJob->score->RunMusicXmlImport(progress, *importJob) ? 1 : 0;
}

bool CScore::RunMusicXmlImport(CProgressDlg& progress, SMusicXmlImportJob& job) {
    CDocumentContext* document = GetDocument();
    // The importer's changes are applied directly: a file just opened has nothing to undo.
    COperationTransaction transaction(document, nullptr, document ? document->GetIdCounter() : nullptr);
    transaction.SetOverrideScore(this);
    CMusicXmlImport importer(this, &progress);
    const bool imported = importer.Import(&transaction, job.path);
    if (!imported)
        job.message = importer.GetMessage();
    return imported;
}

bool CScore::ImportMusicXml(CDocumentContext* document, const std::filesystem::path& path,
                            ITextMeasurer* measurer, std::string* message) {
    SetDocument(document);
    SMusicXmlImportJob job;
    job.score = this;
    job.path = path;
    bool imported = false;
    {
        CProgressDlg dialog(ImportMusicXmlCallback, &job);
        std::string status = LoadString(kMessageLoadingMusicXml);
        if (const size_t at = status.find("%s"); at != std::string::npos)
            status.replace(at, 2, path.string());
        dialog.SetStatusText(status);
        // A worker that throws ends with 0, as a failed import does.
        imported = dialog.RunWorker() != 0;
    }
    // From here on the calling thread has the score again.
    if (measurer != nullptr)
        UpdateTextExtents(*measurer);
    if (imported) {
        Relayout(nullptr);
        Relayout(nullptr);
    } else if (message != nullptr) {
        *message = job.message;
    }
    return imported;
}

bool CScore::ImportNiff(CDocumentContext* document, const std::filesystem::path& path,
                        ITextMeasurer* measurer) {
    SetDocument(document);
    bool imported = false;
    {
        // The importer's changes are applied directly: a file just opened has nothing to undo.
        COperationTransaction transaction(document, nullptr, document ? document->GetIdCounter() : nullptr);
        transaction.SetOverrideScore(this);
        CNiffImport importer(this);
        imported = importer.Import(&transaction, path.string());
        // The importer finishes the score when it is destroyed, before the texts are measured.
    }
    if (measurer != nullptr)
        UpdateTextExtents(*measurer);
    if (imported) {
        Relayout(nullptr);
        Relayout(nullptr);
    }
    return imported;
}

void CScore::RelayoutPages() {
    for (CScorePage* page : m_pageList)
        page->RelayoutLines();
}

bool CScore::PageImagesValid() const {
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const std::unique_ptr<CPart>& part) { return part->GetSourcePages().AllLoaded(); });
}

bool CScore::HasPageImages() const {
    return std::any_of(m_parts.begin(), m_parts.end(), [](const std::unique_ptr<CPart>& part) {
        return part->GetSourcePages().GetSlotCount() > 0;
    });
}

void CScore::CollectObjects(std::vector<CScoreObject*>& list) {
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->CollectObjects(list);
}

bool CScore::LoadObjects(CZudReader& reader, const std::vector<int32_t>& partIds, uint32_t& errorId) {
    // 1. Records to objects.
    ScoreObjectList list;
    if (!ReadScoreObjectList(list, reader)) {
        FreeUnclaimedObjects(list);
        errorId = kMessageFileCorrupted;
        return false;
    }
    return LoadObjectList(list, partIds, errorId, false);
}

bool CScore::LoadObjectList(ScoreObjectList& list, const std::vector<int32_t>& partIds, uint32_t& errorId,
                            bool legacyChords) {
    errorId = 0;
    auto fail = [&]() {
        // Everything read goes: what nothing claimed, then the parts this score took with what they claimed.
        FreeUnclaimedObjects(list);
        m_drumPart = nullptr;
        std::vector<std::unique_ptr<CPart>> parts = std::move(m_parts);
        parts.clear();
        errorId = kMessageFileCorrupted;
        return false;
    };

    // 2. Parts at their listed places; a listed id takes the first part record of that id, a part takes the
    // first place that lists it. Unfilled places are dropped; unplaced parts stay unclaimed and are freed.
    m_drumPart = nullptr;
    std::vector<CPart*> placed(partIds.size(), nullptr);
    for (CScoreObject* object : list) {
        // The tag first: it rules out almost every object without a cast.
        auto* part = object->GetTag() == MakeTag("part") ? dynamic_cast<CPart*>(object) : nullptr;
        if (!part)
            continue;
        for (size_t i = 0; i < partIds.size(); ++i) {
            if (partIds[i] != part->GetId() || placed[i] || part->IsClaimed())
                continue;
            part->Claim();
            placed[i] = part;
            if (part->GetId() == m_storedDrumPartId && m_storedDrumPartId != 0)
                m_drumPart = part;
        }
    }
    m_parts.clear();
    for (CPart* part : placed) {
        if (!part)
            continue;
        part->SetScore(this);
        m_parts.emplace_back(part);
    }
    RenumberParts();
    // Part records that found no place go before references are resolved: a second record of a placed part's
    // id would otherwise stand for that id in the map, and barlines, staves and systems would link to a part
    // that is freed.
    std::erase_if(list, [](CScoreObject* object) {
        if (object->GetTag() != MakeTag("part") || object->IsClaimed())
            return false;
        delete object;
        return true;
    });
    // Of the records that share an id only the last stands in the id map, so the earlier ones can never be
    // claimed. They go now as well: resolving their own references would let them take what the last one
    // names, or link objects that stay to a copy that is freed. The last of every id stays in the list, so
    // the map holds the same objects afterwards.
    ScoreObjectIdMap idMap;
    BuildObjectIdMap(list, idMap);
    // A map as long as the list holds every object: no id was shared, and the walk is not needed.
    if (idMap.size() != list.size()) {
        std::erase_if(list, [&idMap](CScoreObject* object) {
            if (idMap[object->GetId()] == object || object->IsClaimed())
                return false;
            delete object;
            return true;
        });
    }

    // 3. References, resolved on the ids the stream holds.
    ResolveObjectReferences(list, idMap);

    // 4. One owner per object, and whole grids.
    FreeUnclaimedObjects(list);
    if (!GridIsComplete())
        return fail();
    // Chords of an older file were built head by head: each sorts and arranges its heads now that they are
    // linked.
    if (legacyChords)
        UpdateLegacyChords(list);

    // 5. Fresh ids of the document.
    RenumberObjectIds(list, GetIdCounter());
    // 6. Cached state. The staves leave their clef, pitch-context and dynamics passes to the load's last
    // step, which runs them once every measure has sorted its chunks (here they would walk lists still
    // unsorted).
    for (CScoreObject* object : list) {
        if (object->GetTag() == kTagStaff)
            static_cast<CStaff*>(object)->UpdateBeforeSettle();
        else
            object->Update();
    }
    // 7. Objects that became empty leave (they destroy themselves). An event that leaves destroys the
    // arpeggio it owns (a damaged file can give one to an event without chords), so that arpeggio leaves
    // the list with it and is never visited again.
    for (size_t i = 0; i < list.size();) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(list[i]);
        const CScoreObject* owned = event ? event->GetArpeggio() : nullptr;
        if (!list[i]->RemoveIfEmpty(nullptr)) {
            ++i;
            continue;
        }
        list.erase(list.begin() + std::ptrdiff_t(i));
        const auto found = std::find(list.begin(), list.end(), owned);
        if (owned && found != list.end()) {
            if (size_t(found - list.begin()) < i)
                --i;
            list.erase(found);
        }
    }
    return true;
}

bool CScore::GridIsComplete() const {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (!part->GridIsComplete())
            return false;
    }
    return true;
}

CMidi* CScore::GetMidi() const {
    return dynamic_cast<CMidi*>(GetCounterpart());
}

void CScore::AttachMidi(CMidi* midi, bool link) {
    if (midi == GetCounterpart())
        return;
    if (!midi) {
        if (link)
            SetCounterpart(nullptr);
        return;
    }
    // The sequence links both sides itself before it builds; linking them here first would make it take the
    // score for attached already and skip the build.
    midi->AttachToScore(this);
}

void CScore::CopyVolumesToMidi(CMidi* midi) const {
    if (!midi)
        return;
    for (int device = 0; device < kVolumeCount; ++device) {
        midi->SetLeftLevel(m_leftVolumes[size_t(device)], device);
        midi->SetRightLevel(m_rightVolumes[size_t(device)], device);
    }
}

void CScore::SyncMidiSystemFlags() {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        CSystemManager* grid = part->GetSystemManager();
        for (CSystem* system = grid ? grid->GetFirstSystem() : nullptr; system; system = system->GetNext())
            system->PushPlaybackFlag();
    }
}

void CScore::RemoveEmptyOssiaStaves(COperationTransaction* transaction) {
    for (int i = 0; i < GetPartCount(); ++i)
        GetPart(i)->GetSystemManager()->RemoveEmptyOssiaStaves(transaction);
}

void CScore::DeleteSelection(COperationTransaction* transaction) {
    if (transaction)
        transaction->Begin(kLabelDeleteSelection);
    for (int i = 0; i < GetPartCount(); ++i)
        GetPart(i)->DeleteSelection(transaction);
    if (transaction)
        transaction->End();
}
