/*
 * Keeps a part's grid: staves are the rows, systems the columns, and a measure stands where they
 * cross. The grid owns the staves and the columns, the columns own the measures, and the staves
 * link to them, so a change on one side must be repeated on the other. Neighbouring columns share
 * the barline between them, which inserting and removing have to relink before numbers and MIDI
 * data are brought up to date. Methods that take a transaction choose the new object's id first,
 * then record an operation or create the object directly, and finally look it up by that id.
 */
#include "score/structure/SystemManager.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpMeasureCreate.h"
#include "score/undo/OpStaffIns.h"
#include "score/undo/OpSystemIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

CMidiPart* MidiPartOf(const CPart* part) {
    return part ? part->GetMidiPart() : nullptr;
}

// A column of a part that plays gets its MIDI system at its index, with its meter, and every measure it holds
// already gets its MIDI measure.
void CreateMidiColumn(CSystem* system, CPart* part) {
    // A column that already has its MIDI system is left alone, so a repeated call adds nothing.
    CMidiPart* midiPart = MidiPartOf(part);
    if (!midiPart || !system || system->GetMidiSystem())
        return;
    CMidiSystem* midiSystem = CreateMidiSystemForSystem(system, midiPart);
    if (!midiSystem)
        return;
    ApplySystemToMidiSystem(system, midiSystem);
    for (int row = 0; row < system->GetMeasureCount(); ++row) {
        CMeasure* measure = system->GetMeasure(row);
        if (measure && !measure->GetMidiMeasure())
            CreateMidiMeasureForMeasure(measure, midiSystem);
    }
    // The next column's meter event is kept only where the meter changes.
    if (CSystem* next = system->GetNext())
        ApplySystemToMidiSystem(next, next->GetMidiSystem());
    // A new first column's conductor measure takes over the default tempo.
    if (CMidi* midi = midiPart->GetMidi(); midi && !system->GetPrev())
        midi->EnsureDefaultTempo();
}

} // namespace

// The counter is borrowed, not owned. It supplies ids where no transaction does.
CSystemManager::CSystemManager(ObjectIdCounter* idCounter) : m_idCounter(idCounter) {}

CSystemManager::~CSystemManager() {
    // The vectors are emptied before their objects die, so lookups made while destroying see no half-dead
    // object. The staves go first: they drop their links to the measures, which the systems own.
    std::vector<std::unique_ptr<CStaff>> staves = std::move(m_staves);
    m_staves.clear();
    staves.clear();
    std::vector<std::unique_ptr<CSystem>> systems = std::move(m_systems);
    m_systems.clear();
    systems.clear();
}

// ---- Construction and loading
// ---------------------------------------------------------------------------------

void CSystemManager::SetPart(CPart* part, int staffCount, int systemCount) {
    m_part = part;
    // The lists grow but do not shrink here. New slots stay null until SetStaffAt and SetSystemAt
    // fill them, which is why the loops in this class test each slot before using it.
    if (staffCount > 0 && m_staves.size() < size_t(staffCount))
        m_staves.resize(size_t(staffCount));
    if (systemCount > 0 && m_systems.size() < size_t(systemCount))
        m_systems.resize(size_t(systemCount));
}

// Takes over the staff and destroys the one that held the slot. Index 4 in a list of 2 grows it to
// 5, with slots 2 and 3 null. A negative index returns null, and the staff passed in dies with the
// argument.
CStaff* CSystemManager::SetStaffAt(int i, std::unique_ptr<CStaff> staff) {
    if (i < 0)
        return nullptr;
    if (m_staves.size() <= size_t(i))
        m_staves.resize(size_t(i) + 1);
    // The new staff is in its slot before the old one dies, so a lookup made during that
    // destruction does not find the dying object.
    std::unique_ptr<CStaff> old = std::exchange(m_staves[size_t(i)], std::move(staff));
    old.reset();
    CStaff* stored = m_staves[size_t(i)].get();
    // A loaded staff reaches its part, score and settings through the grid that holds it.
    if (stored)
        stored->SetSystemManager(this);
    return stored;
}

// Works like SetStaffAt for columns. The column index is set at once, but measure numbers wait for
// RenumberMeasures, because the neighbours may not be loaded yet.
CSystem* CSystemManager::SetSystemAt(int i, std::unique_ptr<CSystem> system) {
    if (i < 0)
        return nullptr;
    if (m_systems.size() <= size_t(i))
        m_systems.resize(size_t(i) + 1);
    std::unique_ptr<CSystem> old = std::exchange(m_systems[size_t(i)], std::move(system));
    old.reset();
    CSystem* stored = m_systems[size_t(i)].get();
    if (stored) {
        stored->SetColumnIndex(i);
        stored->SetSystemManager(this);
    }
    return stored;
}

void CSystemManager::InitDefault(CPart* part) {
    m_part = part;
    // The staff must exist before the column: InsertSystemAt fills the column from the current
    // staves, and without a row it would have no staff to make a measure for. Id 0 makes
    // CreateStaff take the next free id.
    CreateStaff(0, 0, 0);
    InsertSystemAt(0, 100, CBarlineChunk::TypeSingle);
    RenumberMeasures();
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->RelinkClefs();
    }
}

// Builds a one-cell grid like InitDefault, but with ids chosen by the caller for the staff, the
// column, its measure and both barlines.
void CSystemManager::InitWithIds(CPart* part, int32_t staffId, int32_t systemId, int32_t measureId,
                                 int32_t leftBarlineId, int32_t rightBarlineId) {
    m_part = part;
    // Builds the first cell of an empty grid only: a grid that has rows or columns already keeps them.
    if (!m_staves.empty() || !m_systems.empty())
        return;
    CreateStaff(staffId, 0, 0);
    auto created = std::make_unique<CSystem>(systemId, 0, this, 0);
    CSystem* system = created.get();
    m_systems.push_back(std::move(created));
    system->InitSingle(this, GetStaves(), measureId, CSystem::kDefaultWidth);
    (new CBarlineChunk(leftBarlineId, part, CBarlineChunk::TypeSingle))
        ->AttachToSystem(system, CBarlineChunk::SideLeft);
    (new CBarlineChunk(rightBarlineId, part, CBarlineChunk::TypeSingle))
        ->AttachToSystem(system, CBarlineChunk::SideRight);
    CreateMidiColumn(system, part);
    RenumberMeasures();
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->RelinkClefs();
    }
}

// ---- Rows
// -----------------------------------------------------------------------------------------------------

CStaff* CSystemManager::CreateStaff(int32_t id, int32_t ossiaKind, int index) {
    // Id 0 stands for no id chosen yet; callers that must find the staff again afterwards pass
    // their own.
    if (id == 0)
        id = TakeNextObjectId(m_idCounter);
    // An index outside the list is moved to the nearest end: in a grid of 3 staves, -1 becomes 0
    // and 9 becomes 3, which appends.
    index = std::clamp(index, 0, int(m_staves.size()));
    auto created = std::make_unique<CStaff>(id);
    CStaff* staff = created.get();
    m_staves.insert(m_staves.begin() + index, std::move(created));
    staff->Initialize(this, index, GetSystemCount());
    staff->SetOssiaKind(ossiaKind);
    // Inserting moves the staves below down by one, so their row indices are renewed before the
    // columns put their measures into the same order.
    RenumberStaves();
    ReorderSystemMeasures();
    // A regular staff of a part that plays gets its track; ossia staves never play.
    if (CMidiPart* midiPart = MidiPartOf(m_part); midiPart && ossiaKind == 0)
        CreateMidiTrackForStaff(staff, midiPart);
    return staff;
}

void CSystemManager::RemoveStaff(CStaff* staff) {
    if (!staff)
        return;
    auto found = std::find_if(m_staves.begin(), m_staves.end(),
                              [staff](const std::unique_ptr<CStaff>& slot) { return slot.get() == staff; });
    if (found == m_staves.end())
        return;
    // The staff is taken out of the list but kept alive for now, because its link to the MIDI
    // track is still needed below.
    std::unique_ptr<CStaff> removed = std::move(*found);
    m_staves.erase(found);
    if (CMidiTrack* track = removed->GetMidiTrack()) {
        if (CMidiPart* midiPart = track->GetPart())
            midiPart->RemoveTrack(track).reset();
    }
    // The staff clears its measures' links to it as it dies; the systems then drop that row.
    removed.reset();
    RenumberStaves();
    ReorderSystemMeasures();
}

CStaff* CSystemManager::InsertStaff(COperationTransaction* transaction, int32_t ossiaKind, int index) {
    // Clamped before it is recorded, so the operation holds the row the staff really gets: 10 in a
    // grid of 4 staves is stored as 4.
    index = std::clamp(index, 0, GetStaffCount());
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(m_idCounter);
    if (IsRecording(transaction)) {
        if (!transaction->Add(std::make_unique<COpStaffIns>(m_part, index, id, ossiaKind)))
            return nullptr;
    } else {
        CreateStaff(id, ossiaKind, index);
    }
    // Neither path hands back the new staff, so it is found by the id chosen above. Null here
    // means that it was not created.
    CStaff* staff = FindStaffById(id);
    // The new row may have no cells yet. Each missing one is added as a step of its own, and the
    // row index is read from the staff because that is its place in the list.
    if (staff)
        FillStaffRow(staff->GetRowIndex(), transaction, m_idCounter);
    return staff;
}

// Fills the gaps in the row of a staff that already exists, and gives each new cell the format of
// the model staff's measure in the same column. Without a model staff the cells keep their initial
// format.
CStaff* CSystemManager::AddStaffMeasures(COperationTransaction* transaction, int32_t staffId,
                                         const CStaff* modelStaff) {
    CStaff* staff = FindStaffById(staffId);
    if (!staff)
        return nullptr;
    for (size_t column = 0; column < m_systems.size(); ++column) {
        CSystem* system = m_systems[column].get();
        // A cell that exists already is kept as it is.
        if (!system || system->GetMeasure(staff->GetRowIndex()))
            continue;
        const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(m_idCounter);
        CMeasure* measure = RecordCell(staff, system, id, transaction);
        const CMeasure* model = modelStaff ? system->GetMeasure(modelStaff->GetRowIndex()) : nullptr;
        // The row index alone is not enough: the measure found there must also link back to the
        // model staff, or its format is not copied.
        if (model && measure && model->GetStaff() == modelStaff)
            model->CopyFormatTo(measure, transaction, true, false);
    }
    const CSystem* first = GetFirstSystem();
    const CMeasure* model = modelStaff && first ? first->GetMeasure(modelStaff->GetRowIndex()) : nullptr;
    CMeasure* target = first ? first->GetMeasure(staff->GetRowIndex()) : nullptr;
    // The start clef is handled once, in the first column, after the row has been filled. The
    // target gets a new clef chunk with its own id and takes over the kind of the model's clef.
    if (model && model->GetStartClef() && target) {
        const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(m_idCounter);
        if (CClefChunk* clef = InsertClefChunk(transaction, target, 0, id))
            clef->SetKindWithUndo(transaction, model->GetStartClef()->GetKind());
    }
    return staff;
}

void CSystemManager::FillStaffRow(int row, COperationTransaction* transaction, ObjectIdCounter* counter) {
    CStaff* staff = GetStaff(row);
    if (!staff)
        return;
    // The caller's counter comes first, then the grid's own, and the transaction last, while
    // AddStaffMeasures asks the transaction first. With none of them the id is 0.
    if (!counter)
        counter = m_idCounter;
    for (size_t column = 0; column < m_systems.size(); ++column) {
        CSystem* system = m_systems[column].get();
        if (!system || system->GetMeasure(row))
            continue;
        const int32_t id =
            counter ? TakeNextObjectId(counter) : (transaction ? transaction->NewObjectId() : 0);
        RecordCell(staff, system, id, transaction);
    }
}

// The common way to add one cell, used for new rows as well as new columns. It either records the
// creation or does it directly.
CMeasure* CSystemManager::RecordCell(CStaff* staff, CSystem* system, int32_t id,
                                     COperationTransaction* transaction) {
    if (!staff || !system)
        return nullptr;
    if (IsRecording(transaction)) {
        if (!transaction->Add(std::make_unique<COpMeasureCreate>(staff, system, id)))
            return nullptr;
    } else {
        CreateMeasure(staff, system, id);
    }
    // Both paths end in this lookup, so a cell that was not created comes back as null even when
    // no step reported a failure.
    return system->FindMeasureById(id);
}

void CSystemManager::RenumberStaves() {
    // A staff's row index equals its place in the list, and other code uses that index to reach
    // its measures in a column. It must therefore be renewed after each change to the list.
    for (size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i])
            m_staves[i]->SetRowIndex(int(i));
    }
}

void CSystemManager::ReorderSystemMeasures() {
    // The order comes from the current staff list, so this has to run after a staff is inserted or
    // erased, not before.
    std::vector<CStaff*> staves = GetStaves();
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system)
            system->ReorderMeasures(staves);
    }
}

// ---- Columns
// --------------------------------------------------------------------------------------------------

CSystem* CSystemManager::CreateSystem(int32_t systemId, int32_t barlineId, int index, bool newBarlineOnLeft) {
    // At index 0 the new barline goes to the left whatever the caller asked for, and the former
    // first barline then stands between the new column and the old first one.
    index = std::clamp(index, 0, GetSystemCount());
    return InsertEmptyColumn(systemId, barlineId, index, newBarlineOnLeft || index == 0, 0);
}

CSystem* CSystemManager::RestoreSystem(int32_t systemId, int32_t barlineId, int index, bool barlineOnLeft,
                                       int32_t otherBarlineId) {
    // Unlike CreateSystem, the given side is kept even at index 0, so a restored first column can
    // have the part's first barline back on its left. The other id is used when the column returns
    // to an empty grid and needs two barlines.
    return InsertEmptyColumn(systemId, barlineId, std::clamp(index, 0, GetSystemCount()), barlineOnLeft,
                             otherBarlineId);
}

// Makes the column with its barlines, meter and MIDI system but without measures. InsertSystem
// adds the cells afterwards, one for each staff.
CSystem* CSystemManager::InsertEmptyColumn(int32_t systemId, int32_t barlineId, int index, bool freshOnLeft,
                                           int32_t otherBarlineId) {
    // Both neighbours are looked up before the insertion, because afterwards the index names the
    // new column itself.
    CSystem* before = GetSystem(index - 1);
    CSystem* after = GetSystem(index);
    auto created = std::make_unique<CSystem>(systemId, GetStaffCount(), this, index);
    CSystem* system = created.get();
    m_systems.insert(m_systems.begin() + index, std::move(created));
    // The staves keep one slot for each column. A null slot at the same index keeps their later
    // measures in step with the columns until the cell is created.
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->InsertMeasureAt(index, nullptr);
    }

    // The barline that stood where the column goes in, and the new single barline.
    CBarlineChunk* point = before ? before->GetRightBarline() : (after ? after->GetLeftBarline() : nullptr);
    auto* fresh = new CBarlineChunk(barlineId, m_part, CBarlineChunk::TypeSingle);
    // With the fresh barline on the left, the old one becomes the right end of the new column and
    // the fresh one joins it to the column before. Otherwise the old one stays at the left and the
    // fresh one leads to the column after. The neighbour that does not touch the fresh barline
    // keeps its link to the old one.
    if (freshOnLeft) {
        if (point)
            point->AttachToSystem(system, CBarlineChunk::SideRight);
        fresh->AttachToSystem(system, CBarlineChunk::SideLeft);
        if (before)
            fresh->AttachToSystem(before, CBarlineChunk::SideRight);
    } else {
        if (point)
            point->AttachToSystem(system, CBarlineChunk::SideLeft);
        fresh->AttachToSystem(system, CBarlineChunk::SideRight);
        if (after)
            fresh->AttachToSystem(after, CBarlineChunk::SideLeft);
    }
    // The first column of an empty grid has no barline to take over: its other side gets a new one.
    const int32_t otherId = otherBarlineId != 0 ? otherBarlineId : TakeNextObjectId(m_idCounter);
    // The fresh barline has filled one side already, so at most one of the two tests succeeds and
    // the id is used once at most.
    if (!system->GetLeftBarline())
        (new CBarlineChunk(otherId, m_part, CBarlineChunk::TypeSingle))
            ->AttachToSystem(system, CBarlineChunk::SideLeft);
    if (!system->GetRightBarline())
        (new CBarlineChunk(otherId, m_part, CBarlineChunk::TypeSingle))
            ->AttachToSystem(system, CBarlineChunk::SideRight);

    RenumberMeasures();
    // The new column comes under the meter of the column before it; a new first column takes over
    // none. This precedes CreateMidiColumn, which passes the column's meter on to the MIDI system.
    if (before && before->GetTimeSignature())
        before->GetTimeSignature()->AddSystem(system, true);
    CreateMidiColumn(system, m_part);
    return system;
}

CSystem* CSystemManager::InsertSystemAt(int index, int32_t width, int32_t barlineKind) {
    // This way of inserting records nothing for undo and fills the column with its measures at
    // once through Populate, whereas InsertEmptyColumn leaves the cells to its caller.
    index = std::clamp(index, 0, GetSystemCount());
    CSystem* before = GetSystem(index - 1);
    CSystem* after = GetSystem(index);
    auto created = std::make_unique<CSystem>(TakeNextObjectId(m_idCounter), 0, this, index);
    CSystem* system = created.get();
    m_systems.insert(m_systems.begin() + index, std::move(created));
    system->Populate(this, GetStaves(), index, width);

    // Left: the barline before the column; at the start of a grid that has columns, the part's first barline
    // stays first (it may carry a repeat or endings), else a new one.
    CBarlineChunk* left = nullptr;
    if (before)
        left = before->GetRightBarline();
    else if (after)
        left = after->GetLeftBarline();
    if (!left)
        left = new CBarlineChunk(TakeNextObjectId(m_idCounter), m_part, barlineKind);
    auto* right = new CBarlineChunk(TakeNextObjectId(m_idCounter), m_part, barlineKind);
    // The left barline is attached to the new column before the right one takes its place at the
    // next column. At index 0 it is the part's old first barline, which thus has a new holder
    // before the old one changes.
    left->AttachToSystem(system, CBarlineChunk::SideLeft);
    right->AttachToSystem(system, CBarlineChunk::SideRight);
    if (after)
        right->AttachToSystem(after, CBarlineChunk::SideLeft);

    if (before && before->GetTimeSignature())
        before->GetTimeSignature()->AddSystem(system, true);
    CreateMidiColumn(system, m_part);
    RenumberMeasures();
    return system;
}

CSystem* CSystemManager::InsertSystem(COperationTransaction* transaction, int index, bool newBarlineOnLeft) {
    // The ids are fixed here so that the operation can carry them and the column can be found
    // below on either path.
    const int32_t systemId = transaction ? transaction->NewObjectId() : TakeNextObjectId(m_idCounter);
    const int32_t barlineId = transaction ? transaction->NewObjectId() : TakeNextObjectId(m_idCounter);
    if (IsRecording(transaction)) {
        if (!transaction->Add(
                std::make_unique<COpSystemIns>(m_part, systemId, barlineId, index, newBarlineOnLeft)))
            return nullptr;
    } else {
        CreateSystem(systemId, barlineId, index, newBarlineOnLeft);
    }
    CSystem* system = FindSystemById(systemId);
    if (!system)
        return nullptr;
    // The column arrives without measures. Each staff gets its cell as a separate step with its
    // own id, so undo can treat the cells one by one.
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (!staff)
            continue;
        const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(m_idCounter);
        RecordCell(staff.get(), system, id, transaction);
    }
    return system;
}

// Takes a column out of the grid and gives it to the caller together with its measures. A column
// that this grid does not hold gives null and changes nothing.
std::unique_ptr<CSystem> CSystemManager::RemoveSystem(CSystem* system, bool dropLeftBarline,
                                                      RemovedObjectList* removed) {
    const int index = IndexOfSystem(system);
    if (index == NotFound)
        return nullptr;
    // The neighbours and both barlines are read before any relinking, since the steps below change
    // those links.
    CSystem* previous = system->GetPrev();
    CSystem* next = system->GetNext();
    CBarlineChunk* left = system->GetLeftBarline();
    CBarlineChunk* right = system->GetRightBarline();
    if (dropLeftBarline) {
        // The right barline moves to the previous column, which lets the left one go; the left one dies.
        if (right && previous)
            right->AttachToSystem(previous, CBarlineChunk::SideRight);
        system->DetachBarline(true, removed);
    } else {
        // The mirror case: the left barline moves on to the next column, and the right one is let
        // go.
        if (left && next)
            left->AttachToSystem(next, CBarlineChunk::SideLeft);
        system->DetachBarline(false, removed);
    }
    // The column leaves the grid completely: it lets go of what it still holds, which the neighbour keeps.
    system->DetachBarline(true, removed);
    system->DetachBarline(false, removed);

    std::unique_ptr<CSystem> taken = std::move(m_systems[size_t(index)]);
    // From here on the index names the column that followed. After column 3 is removed, the old
    // column 4 is found at 3, while index - 1 is still the one before.
    m_systems.erase(m_systems.begin() + index);
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->RemoveMeasureSlot(index);
    }
    // The measures stay with the system; no staff holds them any more.
    for (int row = 0; row < taken->GetMeasureCount(); ++row) {
        // The link to the staff is cleared because the caller may keep the column longer than the
        // staff lives.
        if (CMeasure* measure = taken->GetMeasure(row))
            measure->SetStaffLink(nullptr);
    }
    RenumberMeasures();
    // The MIDI system leaves with the measures of every track; the column's link dies with it.
    if (CMidiSystem* midiSystem = taken->GetMidiSystem()) {
        if (CMidiPart* midiPart = midiSystem->GetPart()) {
            // The MIDI object is fetched up front because it is needed again after the column's
            // MIDI system is gone.
            CMidi* midi = midiPart->GetMidi();
            midiPart->RemoveSystem(midiSystem, true).reset();
            // Tied notes on both sides of the removed column may meet again.
            if (CSystem* previous = index > 0 ? GetSystem(index - 1) : nullptr) {
                if (CMidiSystem* before = previous->GetMidiSystem()) {
                    for (int slot = 0; slot < before->GetSlotCount(); ++slot)
                        RefreshTiesAfter(before->GetMeasure(slot));
                }
            }
            // The column that took its place shows its meter when it now starts the part or differs from the
            // one before it.
            if (CSystem* next = GetSystem(index))
                ApplySystemToMidiSystem(next, next->GetMidiSystem());
            // The first column's conductor measure held the default tempo: the next first one files it.
            if (midi)
                midi->EnsureDefaultTempo();
        }
    }
    return taken;
}

CMeasure* CSystemManager::CreateCell(int systemIndex, int staffIndex, COperationTransaction* transaction,
                                     ObjectIdCounter* counter) {
    CSystem* system = GetSystem(systemIndex);
    CStaff* staff = GetStaff(staffIndex);
    if (!system || !staff)
        return nullptr;
    if (!counter)
        counter = m_idCounter;
    // Ids come from the given counter, then the grid's, then the transaction, as in FillStaffRow.
    // Unlike that method, this one does not look for a cell already standing there.
    const int32_t id = counter ? TakeNextObjectId(counter) : (transaction ? transaction->NewObjectId() : 0);
    return RecordCell(staff, system, id, transaction);
}

int32_t CSystemManager::GetStartingNumber() const {
    const CScore* score = m_part ? m_part->GetScore() : nullptr;
    // The two fallbacks differ: a grid without a score starts at 0, while a score without settings
    // starts at 1.
    if (!score)
        return 0;
    const IPropertiesOwner* settings = score->GetSettings();
    if (!settings)
        return 1;
    // The setting is registered as 0 to 100; anything else (an unregistered id reads -1) counts as 1.
    const int32_t number = settings->GetPreferenceInt(kPreferenceStartingNumber);
    return number >= 0 ? number : 1;
}

void CSystemManager::RenumberMeasures() {
    if (m_systems.empty())
        return;
    // A barline carries the number of the measure that begins after it. Starting at 1, three
    // columns with rest counts 0, 4 and 0 give the barlines 1, 2, 6 and 7. The sum is kept in 64
    // bits until it has been limited.
    int64_t number = GetStartingNumber();
    if (m_systems.front() && m_systems.front()->GetLeftBarline())
        m_systems.front()->GetLeftBarline()->SetMeasureNumber(int32_t(number));
    for (size_t i = 0; i < m_systems.size(); ++i) {
        CSystem* system = m_systems[i].get();
        if (!system)
            continue;
        // The column index is renewed in the same pass, so this must follow each change to the
        // column list. Null slots take up an index but no measure number.
        system->SetColumnIndex(int(i));
        const int32_t rest = system->GetMultiRestCount();
        // A rest count of 0 or 1 advances by one measure, a count of 2 or more by its full length.
        // At the largest 32-bit value the number stops rising instead of wrapping.
        number = std::min<int64_t>(number + (rest >= 2 ? rest : 1), INT32_MAX);
        if (system->GetRightBarline())
            system->GetRightBarline()->SetMeasureNumber(int32_t(number));
    }
}

// ---- Lookups
// --------------------------------------------------------------------------------------------------

int CSystemManager::GetRegularStaffCount() const {
    int count = 0;
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff && staff->GetOssiaKind() == 0)
            ++count;
    }
    return count;
}

CSystem* CSystemManager::GetSystem(int i) const {
    // An index outside the list is a normal question here: asking for index - 1 at the first
    // column gives null, which the insert methods read as no column before.
    if (i < 0 || size_t(i) >= m_systems.size())
        return nullptr;
    return m_systems[size_t(i)].get();
}

CStaff* CSystemManager::GetStaff(int i) const {
    if (i < 0 || size_t(i) >= m_staves.size())
        return nullptr;
    return m_staves[size_t(i)].get();
}

CStaff* CSystemManager::GetRegularStaff(int n) const {
    if (n < 0)
        return nullptr;
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        // The countdown is the last test, so n drops for regular staves and not for ossia ones.
        // With kinds 0, 1, 0 and n = 1 the third staff is returned.
        if (staff && staff->GetOssiaKind() == 0 && n-- == 0)
            return staff.get();
    }
    return nullptr;
}

CSystem* CSystemManager::GetFirstSystem() const {
    return m_systems.empty() ? nullptr : m_systems.front().get();
}

CSystem* CSystemManager::GetLastSystem() const {
    return m_systems.empty() ? nullptr : m_systems.back().get();
}

// Empty slots are passed on as null, so a position in the result is still the row index.
std::vector<CStaff*> CSystemManager::GetStaves() const {
    std::vector<CStaff*> staves;
    staves.reserve(m_staves.size());
    for (const std::unique_ptr<CStaff>& staff : m_staves)
        staves.push_back(staff.get());
    return staves;
}

namespace {

// Where IndexOfSystem starts looking, per thread: just past the column it found last in that grid. Layout
// asks for the columns in order, so the next one asked for is usually there or close after it.
struct SSystemSearchStart {
    // The address is compared but not followed, so an entry left by a grid that no longer exists
    // costs nothing more than a poor starting point.
    const CSystemManager* grid = nullptr;
    size_t index = 0;
};
// Each thread has its own entry, so this const lookup writes nothing that another thread reads.
thread_local SSystemSearchStart t_systemSearchStart;

} // namespace

int CSystemManager::IndexOfSystem(const CSystem* system) const {
    const size_t count = m_systems.size();
    if (!system || count == 0)
        return NotFound;
    // Every column is held once, so the search may start anywhere and wrap around.
    SSystemSearchStart& hint = t_systemSearchStart;
    // The stored index can lie past the end, after the last column was found or after columns were
    // removed. With 5 columns and a stored 5 the search starts at 4.
    const size_t start = hint.grid == this ? std::min(hint.index, count - 1) : 0;
    for (size_t n = 0; n < count; ++n) {
        // With 5 columns and a start at 3 the order is 3, 4, 0, 1, 2, so a wrong start makes the
        // search longer but cannot miss a column.
        const size_t i = start + n < count ? start + n : start + n - count;
        if (m_systems[i].get() == system) {
            hint = {this, i + 1};
            return int(i);
        }
    }
    return NotFound;
}

int CSystemManager::IndexOfStaff(const CStaff* staff) const {
    for (size_t i = 0; i < m_staves.size(); ++i) {
        // The null test keeps a null argument from matching an empty slot.
        if (staff && m_staves[i].get() == staff)
            return int(i);
    }
    return NotFound;
}

int CSystemManager::RegularIndexOfStaff(const CStaff* staff) const {
    int regular = 0;
    for (const std::unique_ptr<CStaff>& slot : m_staves) {
        if (!slot)
            continue;
        // The reverse of GetRegularStaff: with kinds 0, 1, 0 the third staff has regular index 1.
        // An ossia staff has no such index and gives NotFound.
        if (staff && slot.get() == staff)
            return slot->GetOssiaKind() == 0 ? regular : NotFound;
        if (slot->GetOssiaKind() == 0)
            ++regular;
    }
    return NotFound;
}

CSystem* CSystemManager::FindSystemById(int32_t id) const {
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system && system->GetId() == id)
            return system.get();
    }
    return nullptr;
}

CStaff* CSystemManager::FindStaffById(int32_t id) const {
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff && staff->GetId() == id)
            return staff.get();
    }
    return nullptr;
}

CMeasure* CSystemManager::FindMeasureById(int32_t id) const {
    // The search goes through the columns because they own the measures; the staves merely link to
    // them.
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (!system)
            continue;
        if (CMeasure* measure = system->FindMeasureById(id))
            return measure;
    }
    return nullptr;
}

CBarlineChunk* CSystemManager::FindBarlineById(int32_t id) const {
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (!system)
            continue;
        // Both sides are tested. A shared barline would also turn up as the right one of the
        // column before, but the first column's left barline has no such second holder.
        if (system->GetLeftBarline() && system->GetLeftBarline()->GetId() == id)
            return system->GetLeftBarline();
        if (system->GetRightBarline() && system->GetRightBarline()->GetId() == id)
            return system->GetRightBarline();
    }
    return nullptr;
}

CSystem* CSystemManager::FindSystemByMeasureNumber(int32_t n) const {
    // Relies on the ascending numbers that RenumberMeasures assigns. With columns at 1, 2 and 6,
    // measure 4 stops at the column numbered 6 and returns the one numbered 2. A number before the
    // first column gives null.
    CSystem* previous = nullptr;
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (!system)
            continue;
        const int32_t number = system->GetMeasureNumber();
        if (number == n)
            return system.get();
        // n lies inside the multi-measure rest of the column before.
        if (number > n)
            return previous;
        previous = system.get();
    }
    // No later column marks the end of a rest in the last one, so its count decides: numbered 6
    // with a rest of 3, it also answers for 7 and 8, while 9 gives null. The sum is made in 64
    // bits so that it cannot overflow.
    const CSystem* last = GetLastSystem();
    if (last && last->GetMultiRestCount() != 0 &&
        int64_t(n) < int64_t(last->GetMeasureNumber()) + last->GetMultiRestCount())
        return const_cast<CSystem*>(last);
    return nullptr;
}

CMeasure* CSystemManager::GetFirstMeasure(bool shownOnly) const {
    const CStaff* first = GetStaff(0);
    CMeasure* measure = first ? first->GetMeasure(0) : nullptr;
    if (!shownOnly)
        return measure;
    // Walks down the first column to the first measure whose staff is shown. If no staff is shown
    // the walk runs off the bottom and gives null.
    while (measure && !measure->IsStaffShown())
        measure = measure->GetMeasureBelow(false);
    return measure;
}

int32_t CSystemManager::GetFirstMeasureNumber() const {
    const CSystem* first = GetFirstSystem();
    return first ? first->GetMeasureNumber() : 0;
}

int32_t CSystemManager::GetLastMeasureNumber() const {
    const CSystem* last = GetLastSystem();
    // This is the number at which the last column starts. A multi-measure rest does not raise it:
    // a column at 6 with a rest of 3 gives 6. An empty grid gives 0.
    return last ? last->GetMeasureNumber() : 0;
}

int64_t CSystemManager::GetTotalWidth() const {
    int64_t total = 0;
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system)
            total += system->GetStoredWidth();
    }
    // The indents are added once, from the first column. The cast makes their sum 64-bit too, like
    // the total.
    if (const CSystem* first = GetFirstSystem())
        total += int64_t(first->GetProperty(CSystem::PropertyLeftIndent)) +
                 first->GetProperty(CSystem::PropertyRightIndent);
    return total;
}

// ---- Saving
// ---------------------------------------------------------------------------------------------------

void CSystemManager::WriteStaffIds(CZudWriter& writer) const {
    // An id list the 16-bit count cannot hold fails the stream rather than wrap.
    std::vector<int32_t> ids;
    // An empty slot is written as id 0, so an id's position in the list still tells its row.
    for (const std::unique_ptr<CStaff>& staff : m_staves)
        ids.push_back(staff ? staff->GetId() : 0);
    writer.WriteIntVector(ids);
}

void CSystemManager::WriteSystemIds(CZudWriter& writer, const std::vector<int32_t>* columns) const {
    std::vector<int32_t> ids;
    // A null list means all columns, with empty slots written as 0. A given list goes through
    // SystemsToWrite, which leaves empty slots out.
    if (columns) {
        for (const CSystem* system : SystemsToWrite(columns))
            ids.push_back(system->GetId());
    } else {
        for (const std::unique_ptr<CSystem>& system : m_systems)
            ids.push_back(system ? system->GetId() : 0);
    }
    writer.WriteIntVector(ids);
}

void CSystemManager::SaveStaves(CZudWriter& writer, bool selectionOnly,
                                const std::vector<int32_t>* columns) const {
    // The requested columns are reduced to those SystemsToWrite accepts, so the staves are saved
    // for the same columns that WriteSystemIds and SaveSystems write. Without a list, null is
    // passed on.
    std::vector<int32_t> written;
    if (columns) {
        for (const CSystem* system : SystemsToWrite(columns))
            written.push_back(IndexOfSystem(system));
    }
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->Save(writer, selectionOnly, columns ? &written : nullptr);
    }
}

void CSystemManager::SaveSystems(CZudWriter& writer, bool selectionOnly,
                                 const std::vector<int32_t>* columns) const {
    const std::vector<CSystem*> systems = SystemsToWrite(columns);
    if (systems.empty())
        return;
    // The outer left barline is written once, and after that each column writes its right one.
    // Three neighbouring columns thus give four barlines, with no shared one written twice.
    if (systems.front()->GetLeftBarline())
        systems.front()->GetLeftBarline()->Save(writer, selectionOnly);
    // One meter can cover several of the chosen columns. Remembering those already met keeps a
    // meter owned by an unwritten column from being saved again for each of them.
    std::vector<const CTimeSignatureChunk*> meters;
    for (CSystem* system : systems) {
        system->Save(writer, selectionOnly);
        CTimeSignatureChunk* meter = system->GetTimeSignature();
        if (columns && meter && std::find(meters.begin(), meters.end(), meter) == meters.end()) {
            meters.push_back(meter);
            // The system wrote the meter it owns; one that an unwritten column owns goes here.
            if (!system->OwnsTimeSignature() && meter->IsInSelection())
                meter->Save(writer, selectionOnly);
        }
        if (system->GetRightBarline())
            system->GetRightBarline()->Save(writer, selectionOnly);
    }
}

std::vector<CSystem*> CSystemManager::SystemsToWrite(const std::vector<int32_t>* columns) const {
    std::vector<CSystem*> systems;
    if (!columns) {
        for (const std::unique_ptr<CSystem>& system : m_systems) {
            if (system)
                systems.push_back(system.get());
        }
        return systems;
    }
    // Starting from -1 and accepting rising values drops negative, repeated and out-of-order
    // columns in one test. In a grid of 5 columns the list 1, 1, 0, 3, 9 yields columns 1 and 3.
    int32_t previous = -1;
    for (int32_t column : *columns) {
        if (column <= previous || column >= int32_t(m_systems.size()))
            continue;
        previous = column;
        if (m_systems[size_t(column)])
            systems.push_back(m_systems[size_t(column)].get());
    }
    return systems;
}

void CSystemManager::JoinColumnsWithoutLeftBarline() {
    // Starts at the second column, since the first has no neighbour whose barline it could share.
    for (size_t i = 1; i < m_systems.size(); ++i) {
        CSystem* system = m_systems[i].get();
        CBarlineChunk* barline = m_systems[i - 1] ? m_systems[i - 1]->GetRightBarline() : nullptr;
        // Restores the shared barline between neighbours where that link is absent. A column that
        // has its own left barline, or a barline that already leads to another column, is left as
        // it is.
        if (system && !system->GetLeftBarline() && barline && !barline->GetRightSystem())
            barline->AttachToSystem(system, CBarlineChunk::SideLeft);
    }
}

// ---- Part-wide passes
// -----------------------------------------------------------------------------------------

void CSystemManager::SetSubtreeFlag(bool value) {
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system)
            system->SetInSelection(value);
    }
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->SetInSelection(value);
    }
}

bool CSystemManager::UpdateSubtreeFlag() {
    // There is no early return once a flag is found: the update call must reach each column and
    // staff to renew its own flag.
    bool any = false;
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system && system->UpdateInSelection())
            any = true;
    }
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff && staff->UpdateInSelection())
            any = true;
    }
    return any;
}

void CSystemManager::CollectObjects(std::vector<CScoreObject*>& list) {
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (!system)
            continue;
        system->CollectObjects(list);
        // Each column adds its right barline, so a barline shared by two columns enters the list
        // once.
        if (system->GetRightBarline())
            system->GetRightBarline()->CollectObjects(list);
    }
    for (const std::unique_ptr<CStaff>& staff : m_staves) {
        if (staff)
            staff->CollectObjects(list);
    }
    // The first column's left barline is nobody's right barline, so the loop above does not reach
    // it and it is added separately here.
    if (const CSystem* first = GetFirstSystem()) {
        if (first->GetLeftBarline())
            first->GetLeftBarline()->CollectObjects(list);
    }
}
