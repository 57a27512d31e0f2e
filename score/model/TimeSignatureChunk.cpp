/*
 * Holds one meter for a run of systems and hands it to the MIDI side, the layout, the painter and
 * the record. The link runs both ways, from the system to its time signature and from m_systems
 * back, so AddSystem and RemoveSystem change both sides together. These two and SetMeter also
 * bring the MIDI partners up to date, after the new state is in place. The methods with undo add
 * an operation while the transaction records and otherwise act at once.
 */
#include "score/model/TimeSignatureChunk.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/model/SignatureCommand.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpHideTimeSignature.h"
#include "score/undo/OpTimeSignatureChg.h"
#include "score/undo/OpTimeSignatureDel.h"
#include "score/undo/OpTimeSignatureIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Narrows a 64-bit duration: 1000000/1 would be 1000000 × 172032 units and ends as INT32_MAX, and
// the negative result of a negative denominator becomes 0.
int32_t ClampDuration(int64_t duration) {
    return int32_t(std::clamp<int64_t>(duration, 0, INT32_MAX));
}

// Palette commands of the time-signature tools; every meter without a tool of its own is 16497.
struct MeterCommand {
    int32_t numerator;
    int32_t denominator;
    uint32_t command;
};
// Entries match on the exact pair, so the symbol form 4/0 and the written 4/4 have different
// tools. The commands run from 16474 to 16481 without a gap, which the range test in
// MatchesCommand relies on.
constexpr MeterCommand kMeterCommands[] = {
    {4, 0, 16474}, {2, 0, 16475}, {2, 2, 16476}, {2, 4, 16477},
    {3, 4, 16478}, {4, 4, 16479}, {3, 8, 16480}, {6, 8, 16481},
};
constexpr uint32_t kCommandFirstMeter = 16474;
constexpr uint32_t kCommandLastMeter = 16481;
constexpr uint32_t kCommandOtherMeter = 16497;

// Hit boxes run from staff step 9 down to step -1 (packed vertical positions).
constexpr int32_t kHitTop = 0x8800900;
// One staff step is 0x100 and step 0 is 0x8800000: nine steps up give the top, one step down gives
// this bottom.
constexpr int32_t kHitBottom = 0x87fff00;

// Undo labels.
constexpr uint32_t kLabelChangeTimeSignature = 44068;
constexpr uint32_t kLabelChangeVisibility = 44115;

} // namespace

CTimeSignatureChunk::CTimeSignatureChunk(int32_t id) : CChunk(kTag, id) {}

CTimeSignatureChunk::~CTimeSignatureChunk() {
    // The systems leave a time signature through RemoveSystem before it dies; one still listed (a time
    // signature destroyed by its owner's teardown) must not keep a link to it.
    std::vector<CSystem*> systems = std::move(m_systems);
    // The loop walks the local list, so nothing the calls below do to m_systems can disturb it.
    m_systems.clear();
    for (CSystem* system : systems) {
        // A system that already points to another time signature keeps that link.
        if (system && system->GetTimeSignature() == this)
            system->AttachTimeSignature(nullptr);
    }
}

namespace {
// The system's MIDI partner takes the system's meter and re-derives its measures. The MIDI systems after it
// that have no meter event of their own take the new meter with it; a column among them whose own meter says
// otherwise (one that said the same as the column before it had no event) gets its meter back, and the
// systems after that one follow it.
void ApplyMeterToMidiSystem(CSystem* system) {
    auto* partner = system ? dynamic_cast<CMidiSystem*>(system->GetCounterpart()) : nullptr;
    if (!partner)
        return;
    ApplySystemToMidiSystem(system, partner);
    // The measures are derived from the meter, so this has to follow the call that applies it.
    partner->RecomputeAllMeasures();
    const CSystemManager* grid = system->GetSystemManager();
    const int index = system->GetIndex();
    // Without a manager or an index there is no telling which systems come after this one.
    if (!grid || index == CSystemManager::NotFound)
        return;
    for (int i = index + 1; i < grid->GetSystemCount(); ++i) {
        CSystem* next = grid->GetSystem(i);
        auto* nextPartner = next ? dynamic_cast<CMidiSystem*>(next->GetCounterpart()) : nullptr;
        if (!nextPartner)
            continue;
        int32_t numerator = 4;
        int32_t denominator = 4;
        GetMidiMeter(next, numerator, denominator);
        // Only a partner that disagrees is rewritten. The loop does not stop at the first one that
        // agrees, because a later one may still differ.
        if (nextPartner->GetNumerator() != numerator || nextPartner->GetDenominator() != denominator) {
            ApplySystemToMidiSystem(next, nextPartner);
            nextPartner->RecomputeAllMeasures();
        }
    }
}
} // namespace

// The values are stored before the loop because the partners take their meter from the systems
// that point here. Numerator and denominator are kept as given; the duration getters deal with
// zero and negative ones.
void CTimeSignatureChunk::SetMeter(int32_t numerator, int32_t denominator, int32_t displayStyle) {
    m_numerator = numerator;
    m_denominator = denominator;
    m_displayStyle = displayStyle != 0 ? 1 : 0;
    for (CSystem* system : m_systems)
        ApplyMeterToMidiSystem(system);
}

void CTimeSignatureChunk::GetMeter(int32_t& numerator, int32_t& denominator) const {
    numerator = m_numerator;
    denominator = m_denominator != 0 ? m_denominator : m_numerator;
}

int32_t CTimeSignatureChunk::GetMeasureDuration() const {
    if (m_denominator == 0)
        return kWholeNote;
    const int64_t numerator = m_numerator > 0 ? m_numerator : 4;
    // 6/8 gives 6 × 172032 / 8 = 129024 units, three quarters of 43008 each. Multiplying before
    // dividing leaves a single rounding.
    return ClampDuration(numerator * kWholeNote / m_denominator);
}

// The beat follows the denominator alone: 6/8 gives 172032 / 8 = 21504, an eighth and not a dotted
// quarter. Common time, 4/0, gives 172032 / 4 = 43008.
int32_t CTimeSignatureChunk::GetBeatDuration() const {
    if (m_denominator != 0)
        return ClampDuration(int64_t(kWholeNote) / m_denominator);
    const int64_t numerator = m_numerator > 0 ? m_numerator : 4;
    return ClampDuration(kWholeNote / numerator);
}

bool CTimeSignatureChunk::ChangeWithUndo(COperationTransaction* transaction, int32_t numerator,
                                         int32_t denominator, int32_t displayStyle) {
    if (!IsRecording(transaction))
        return SetTimeSignatureMeter(this, numerator, denominator, displayStyle);
    return transaction->Add(
        std::make_unique<COpTimeSignatureChg>(this, numerator, denominator, displayStyle));
}

bool CTimeSignatureChunk::HideWithUndo(COperationTransaction* transaction, bool hidden) {
    if (!IsRecording(transaction)) {
        SetHidden(hidden);
        return true;
    }
    transaction->Begin(kLabelChangeVisibility);
    const bool added = transaction->Add(std::make_unique<COpHideTimeSignature>(this, hidden));
    transaction->End();
    return added;
}

void CTimeSignatureChunk::AddSystem(CSystem* system, bool sort) {
    if (!system)
        return;
    // A system that already points here must not leave first: leaving could destroy this very object.
    if (system->GetTimeSignature() != this)
        system->AttachTimeSignature(this);
    // Adding a listed system again makes no second entry, but still sorts when asked and updates
    // its MIDI partner.
    if (std::find(m_systems.begin(), m_systems.end(), system) == m_systems.end())
        m_systems.push_back(system);
    // Without sorting the new system stays last, so the first entry marks the start of the meter
    // only if the caller adds in order or calls Update later.
    if (sort)
        Update();
    ApplyMeterToMidiSystem(system);
}

void CTimeSignatureChunk::RemoveSystem(CSystem* system, bool deleteWhenEmpty) {
    if (system && system->GetTimeSignature() == this)
        system->AttachTimeSignature(nullptr);
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), system), m_systems.end());
    Update();
    // This comes after the unlinking, so the partner no longer gets its meter from this time
    // signature.
    ApplyMeterToMidiSystem(system);
    // The deletion must stay the last statement, since no member may be touched after it.
    if (deleteWhenEmpty && m_systems.empty())
        delete this;
}

// The order decides which system GetFirstMeasure and IsFirstMeasure name as the start. Null
// entries sort last through INT_MAX, and equal indices keep their order.
void CTimeSignatureChunk::Update() {
    auto index = [](const CSystem* system) { return system ? system->GetColumnIndex() : INT_MAX; };
    std::stable_sort(m_systems.begin(), m_systems.end(),
                     [&index](const CSystem* a, const CSystem* b) { return index(a) < index(b); });
}

void CTimeSignatureChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t unit,
                                        std::vector<int32_t>& hitRects) {
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // Computed in 64 bits so that an x near the limit cannot overflow: x 1000 with unit 50 gives
    // 1100.
    const int32_t right = int32_t(std::clamp<int64_t>(int64_t(x) + 2 * int64_t(unit), INT32_MIN, INT32_MAX));
    record->Set(this, x, kHitTop, right, kHitBottom, x);
    hitRects.push_back(index);
}

void CTimeSignatureChunk::PasteCopy(CSystem* target, COperationTransaction* transaction, PasteMap& pasteMap) {
    if (!target || !transaction)
        return;
    CTimeSignatureChunk* timeSignature = target->GetTimeSignature();
    // A time signature that began earlier also governs the systems before the target, so changing
    // it would alter them too. Only one that starts at the target is reused.
    if (!timeSignature || !timeSignature->IsFirstMeasure(target))
        timeSignature = InsertTimeSignature(transaction, target, transaction->NewObjectId());
    if (!timeSignature)
        return;
    pasteMap.Associate(GetId(), timeSignature);
    timeSignature->ChangeWithUndo(transaction, m_numerator, m_denominator, m_displayStyle);
}

uint32_t CTimeSignatureChunk::GetPaletteCommandId() const {
    for (const MeterCommand& entry : kMeterCommands) {
        if (entry.numerator == m_numerator && entry.denominator == m_denominator)
            return entry.command;
    }
    return kCommandOtherMeter;
}

bool CTimeSignatureChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags,
                               int32_t /*extra*/) {
    if (!item)
        return false;
    // Program preference "Print note values" of the tablature preferences, on unless set off.
    constexpr int32_t kPreferencePrintNoteValues = 72;
    const CStaffLine* staffLine = item->GetStaffLine();
    const bool tablature = staffLine && staffLine->IsTablature();
    // A painter without program settings counts as having the note values on.
    const bool valuesOff = tablature && painter.HasProgramSettings() &&
                           painter.GetProgramPreference(kPreferencePrintNoteValues) == 0;
    // Without printed note values the meter of a tablature staff is an editing aid: on screen only.
    if (valuesOff && (painter.IsPrinting() || (flags & 0x8) == 0))
        return false;
    if (IsSelected())
        flags |= 0x1;
    // A hidden time signature is not skipped here: it is drawn with flag 0x10, as is the tablature
    // meter shown only on screen.
    if (IsHidden() || valuesOff)
        flags |= 0x10;
    // The sum of two 32-bit edges may not fit 32 bits, so it is taken in 64: edges 1000 and 1100
    // give 1050.
    const int32_t centre = ClampToInt32((int64_t(item->GetX1()) + item->GetX2()) / 2);
    painter.PushChunkColors(flags, -1, 0);
    painter.DrawTimeSignature(centre, m_numerator, m_denominator, tablature);
    painter.PopChunkColors(1);
    return true;
}

bool CTimeSignatureChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                         uint32_t extra) const {
    (void)area;
    const bool meterTool =
        (command >= kCommandFirstMeter && command <= kCommandLastMeter) || command == kCommandOtherMeter;
    return MatchesSignatureCommand(meterTool, mode, command, extra);
}

bool CTimeSignatureChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    // This branch also takes a null transaction, so the group is opened and closed only when there
    // is one.
    if (!IsRecording(transaction)) {
        if (transaction)
            transaction->Begin(kLabelChangeTimeSignature);
        // The deletion destroys this object, so afterwards only the local result and the
        // transaction are used.
        const bool deleted = DeleteTimeSignatureChunk(this);
        if (transaction)
            transaction->End();
        return deleted;
    }
    transaction->Begin(kLabelChangeTimeSignature);
    // Recorded before the deletion so that undoing it gives the re-created time signature its meter and
    // visibility back.
    ChangeWithUndo(transaction, m_numerator, m_denominator, m_displayStyle);
    // HideWithUndo opens a group of its own, which nests inside the one begun above.
    HideWithUndo(transaction, false);
    const bool deleted = transaction->Add(std::make_unique<COpTimeSignatureDel>(this));
    transaction->End();
    return deleted;
}

// The fields are read in the order WriteBody writes them. A record that ends before the style or
// hidden byte leaves that value as it was. The meter is stored directly and not through SetMeter,
// so no MIDI partner is updated here.
void CTimeSignatureChunk::Read(CZudReader& reader) {
    CChunk::Read(reader);
    reader.ReadField(m_numerator);
    reader.ReadField(m_denominator);
    if (reader.FieldFits(1))
        m_displayStyle = reader.ReadU8() != 0 ? 1 : 0;
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

void CTimeSignatureChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    (void)selectionOnly;
    // The signed values are written as their 32-bit patterns; with the two bytes after them these
    // fields take ten bytes.
    writer.WriteU32(uint32_t(m_numerator));
    writer.WriteU32(uint32_t(m_denominator));
    writer.WriteU8(m_displayStyle != 0 ? 1 : 0);
    writer.WriteU8(IsHidden() ? 1 : 0);
}

CTimeSignatureChunk* InsertTimeSignature(COperationTransaction* transaction, CSystem* system, int32_t id) {
    if (!system)
        return nullptr;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpTimeSignatureIns>(system, id));
    else
        InsertTimeSignatureChunk(system, id);
    // The result is whatever the system points to after the insertion, which may be null;
    // PasteCopy checks for that.
    return system->GetTimeSignature();
}
