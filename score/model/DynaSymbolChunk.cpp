#include "score/model/DynaSymbolChunk.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpDynamicsSymbolVolume.h"
#include "score/undo/OpMeasureChunkSetUncommonName.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;
// Width that UpdateWidth leaves as it is.
constexpr int32_t kKeepWidth = -1;

struct tagDynamicsKind {
    int32_t volume;   // default of the kind's program setting
    uint32_t command; // palette command that names the kind
    int32_t width;    // in glyph units, or kKeepWidth
};

// By kind 0..15.
constexpr tagDynamicsKind kKinds[CDynaSymbolChunk::kMaxKind + 1] = {
    {0, 16513, kKeepWidth},   {0, 16513, kKeepWidth}, {0, 16513, kKeepWidth}, {45, 16508, 3},
    {55, 16509, 2},           {65, 16510, 1},         {75, 16511, 3},         {85, 16512, 3},
    {95, 16513, 1},           {105, 16514, 2},        {115, 16515, 2},        {110, 16513, kKeepWidth},
    {110, 16513, kKeepWidth}, {35, 16554, 4},         {125, 16555, 3},        {80, 16558, 2},
};

// Palette commands of the dynamics tools.
constexpr uint32_t kFirstDynamicsCommand = 16508;
constexpr uint32_t kLastDynamicsCommand = 16515;
constexpr uint32_t kCommandPPPP = 16554;
constexpr uint32_t kCommandFFFF = 16555;
constexpr uint32_t kCommandFortepiano = 16558;

bool IsKind(int32_t kind) {
    return kind >= 0 && kind <= CDynaSymbolChunk::kMaxKind;
}

int SystemIndexOf(const CMeasure* measure) {
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    return system ? system->GetColumnIndex() : INT_MAX;
}
} // namespace

CDynaSymbolChunk::CDynaSymbolChunk(int32_t id, int32_t kind, const IPropertiesOwner* settings)
    : CSimpleMeasureChunk(kTag, id, kDefaultPitch, std::clamp(kind, 0, kMaxKind)) {
    m_volume = GetVolumeSetting(settings, GetKind());
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk() {
    // Each list is taken out first: clearing a link calls back to remove it, and finds nothing.
    for (CMeasure* measure : std::exchange(m_startMeasures, {})) {
        if (measure->GetStartDynamics() == this)
            measure->SetStartDynamics(nullptr);
    }
    for (CMeasure* measure : std::exchange(m_endMeasures, {})) {
        if (measure->GetEndDynamics() == this)
            measure->SetEndDynamics(nullptr);
    }
    for (CVerticalEventChunk* event : std::exchange(m_events, {})) {
        if (event->GetDynamics() == this)
            event->SetDynamics(nullptr);
    }
}

int32_t CDynaSymbolChunk::GetDefaultVolume(int32_t kind) {
    return IsKind(kind) ? kKinds[kind].volume : 0;
}

int32_t CDynaSymbolChunk::GetVolumeSetting(const IPropertiesOwner* settings, int32_t kind) {
    if (!IsKind(kind))
        return 0;
    // A store answers -1 for a setting it lacks, and 0 for every setting when it has no settings at all.
    const int32_t value =
        settings && settings->GetSettingSet() ? settings->GetSettingInt(kFirstVolumeSetting + kind) : -1;
    return value >= 0 ? std::min(value, kMaxVolume) : GetDefaultVolume(kind);
}

void CDynaSymbolChunk::SetVolume(int32_t volume) {
    const int32_t clamped = std::clamp(volume, 0, kMaxVolume);
    if (clamped == m_volume)
        return;
    m_volume = clamped;
    // The notes of the events under the mark play at velocities scaled by its volume: the MIDI partners of
    // their measures are re-derived.
    std::vector<CMidiMeasure*> partners;
    for (CVerticalEventChunk* event : m_events) {
        CMeasure* measure = event->GetMeasure();
        auto* partner = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr;
        if (partner && std::find(partners.begin(), partners.end(), partner) == partners.end()) {
            partner->MarkChanged(false);
            partners.push_back(partner);
        }
    }
    for (CMidiMeasure* partner : partners)
        partner->ApplyChanges(true);
}

void CDynaSymbolChunk::SetVolumeWithUndo(COperationTransaction* transaction, int32_t volume) {
    if (!IsRecording(transaction)) {
        SetVolume(volume);
        return;
    }
    transaction->Begin(kLabelDynamicSymbolProperties);
    transaction->Add(std::make_unique<COpDynamicsSymbolVolume>(this, volume));
    transaction->End();
}

void CDynaSymbolChunk::SetUncommonName(const std::string& text) {
    m_uncommonName = text;
    UpdateWidth();
}

void CDynaSymbolChunk::UpdateWidth() {
    if (!m_uncommonName.empty()) {
        SetWidth(CountTextCharacters(m_uncommonName));
        return;
    }
    const int32_t kind = GetKind();
    if (IsKind(kind) && kKinds[kind].width != kKeepWidth)
        SetWidth(kKinds[kind].width);
}

void CDynaSymbolChunk::AddMeasureRef(CMeasure* measure, int flag) {
    if (!measure)
        return;
    std::vector<CMeasure*>& list = flag == RefEnd ? m_endMeasures : m_startMeasures;
    if (std::find(list.begin(), list.end(), measure) != list.end())
        return;
    // Kept in system order; a measure joins behind those of its own system.
    const int index = SystemIndexOf(measure);
    auto at = std::upper_bound(list.begin(), list.end(), index,
                               [](int value, const CMeasure* other) { return value < SystemIndexOf(other); });
    list.insert(at, measure);
}

void CDynaSymbolChunk::RemoveMeasureRef(CMeasure* measure, int flag) {
    std::vector<CMeasure*>& list = flag == RefEnd ? m_endMeasures : m_startMeasures;
    list.erase(std::remove(list.begin(), list.end(), measure), list.end());
}

void CDynaSymbolChunk::AddEventRef(CVerticalEventChunk* event) {
    if (event && std::find(m_events.begin(), m_events.end(), event) == m_events.end())
        m_events.push_back(event);
}

void CDynaSymbolChunk::RemoveEventRef(CVerticalEventChunk* event) {
    m_events.erase(std::remove(m_events.begin(), m_events.end(), event), m_events.end());
}

void CDynaSymbolChunk::RelinkStaffOf(CMeasure* measure) {
    if (CStaff* staff = measure ? measure->GetStaff() : nullptr)
        staff->RelinkDynamics();
}

bool CDynaSymbolChunk::AttachToMeasure(CMeasure* measure) {
    CMeasure* previous = GetMeasure();
    if (!CSimpleMeasureChunk::AttachToMeasure(measure))
        return false;
    // A first attach (a new or loaded mark) is relinked by whoever creates or loads it; a move relinks both
    // staves here.
    if (previous) {
        if (previous->GetStaff() != measure->GetStaff())
            RelinkStaffOf(previous);
        RelinkStaffOf(measure);
    }
    return true;
}

void CDynaSymbolChunk::SetMeasurePosition(int32_t position) {
    CSimpleMeasureChunk::SetMeasurePosition(position);
    if (CMeasure* measure = GetMeasure()) {
        // The walk of the dynamics pass follows the list order, which must first take the new position.
        measure->SortChunks();
        RelinkStaffOf(measure);
    }
}

uint32_t CDynaSymbolChunk::GetPaletteCommandId() const {
    const int32_t kind = GetKind();
    return IsKind(kind) ? kKinds[kind].command : kKinds[0].command;
}

bool CDynaSymbolChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                      uint32_t extra) const {
    (void)area;
    const bool ownTool = (command >= kFirstDynamicsCommand && command <= kLastDynamicsCommand) ||
                         command == kCommandPPPP || command == kCommandFFFF || command == kCommandFortepiano;
    return MatchesSimpleCommand(mode, command, extra, ownTool, true, true, true);
}

void CDynaSymbolChunk::RecordValuesForUndo(COperationTransaction* transaction) {
    // Re-created from tag, kind, id and position, the mark takes the volume of its kind's setting and no
    // text.
    SetVolumeWithUndo(transaction, m_volume);
    transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(this, std::string()));
}

void CDynaSymbolChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                 int32_t reserved, int32_t positionOffset) {
    (void)reserved;
    auto* copy =
        dynamic_cast<CDynaSymbolChunk*>(PasteSimpleCopy(target, transaction, pasteMap, positionOffset));
    if (!copy)
        return;
    copy->SetUncommonNameWithUndo(transaction, m_uncommonName);
    copy->SetVolumeWithUndo(transaction, m_volume);
}

void CDynaSymbolChunk::Read(CZudReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    reader.ReadBE(m_volume, 2);
    reader.ReadStringField(m_uncommonName);
}

void CDynaSymbolChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CSimpleMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU16(uint16_t(m_volume));
    writer.WriteString(m_uncommonName);
}

CDynaSymbolChunk* InsertDynaSymbol(COperationTransaction* transaction, CMeasure* measure, int32_t kind,
                                   int32_t position) {
    return dynamic_cast<CDynaSymbolChunk*>(
        InsertSimpleMeasureChunk(transaction, measure, CDynaSymbolChunk::kTag, kind, position));
}
