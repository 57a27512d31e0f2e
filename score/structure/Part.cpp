/*
 * Manages one part of a score as a grid of staves (rows) and systems (columns), and loads, saves,
 * copies, edits and removes it. Loading goes in steps: the ids of staves and systems are kept as
 * pending lists, a grid is made with a slot for each id, loaded objects are claimed into their
 * slots, and a last pass carries time signatures forward. Copying runs that path on a stream the
 * part has just written. Edits record operations while the transaction is recording and otherwise
 * change values at once. A part can exist without a grid, so methods that need one test for it
 * first.
 */
#include "score/structure/Part.h"

#include <algorithm>
#include <numeric>

#include "score/layout/ScorePage.h"
#include "score/model/BarlineChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/PlayOrder.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/StaffBracketing.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpPartIns.h"
#include "score/undo/OpPartName.h"
#include "score/undo/OpPartPageTemplates.h"
#include "score/undo/OpPartParam.h"
#include "score/undo/OpStaffIns.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Positions of the two id lists in the pending references. Reading, adding ids, sizing the grid
// and resolving references all depend on the same order.
constexpr int kStaffRow = 0;
constexpr int kSystemRow = 1;

// The first index of the row that holds the id, or -1.
int FirstIndexOf(const std::vector<int32_t>& row, int32_t id) {
    // A repeated id is matched to its first position only: in the row {7, 9, 7} the id 7 gives 0.
    auto found = std::find(row.begin(), row.end(), id);
    return found == row.end() ? -1 : int(found - row.begin());
}
} // namespace

CPart::CPart(int32_t id) : CScoreObject(MakeTag("part"), id) {}

// Destroying m_systemManager needs CSystemManager as a complete type, which the includes above
// provide here.
CPart::~CPart() = default;

// Passes the grid its size from the pending lists: 2 staff ids and 5 system ids ask for 2 rows and
// 5 columns. The ids must be in place before this runs, because ids added later do not change the
// size. ResolveReference fills the slots afterwards.
void CPart::MakeGridFromReferences(ObjectIdCounter* counter) {
    std::vector<PendingRow>& rows = PendingReferences();
    // A part that was never read and got no ids may have fewer than two lists, and both are
    // indexed below.
    if (rows.size() < 2)
        rows.resize(2);
    m_systemManager = std::make_unique<CSystemManager>(counter);
    m_systemManager->SetPart(this, int(rows[kStaffRow].size()), int(rows[kSystemRow].size()));
}

// A grid that exists already is kept, so attaching a copied or loaded part to a score leaves its
// staves and systems alone. The score's id counter is handed over only when the grid is made here.
void CPart::SetScore(CScore* score) {
    m_score = score;
    if (!m_systemManager)
        MakeGridFromReferences(score ? score->GetIdCounter() : nullptr);
}

// A part that has a grid only takes the score, so a second call cannot throw its content away.
void CPart::InitDefault(CScore* score) {
    m_score = score;
    if (m_systemManager)
        return;
    m_systemManager = std::make_unique<CSystemManager>(score ? score->GetIdCounter() : nullptr);
    m_systemManager->InitDefault(this);
}

// Works as InitDefault does, but the caller chooses the ids of the single staff, system, measure
// and barline pair. Delete hands the same five ids to its operation.
void CPart::InitWithIds(CScore* score, int32_t staffId, int32_t systemId, int32_t measureId,
                        int32_t leftBarlineId, int32_t rightBarlineId) {
    m_score = score;
    if (m_systemManager)
        return;
    m_systemManager = std::make_unique<CSystemManager>(score ? score->GetIdCounter() : nullptr);
    m_systemManager->InitWithIds(this, staffId, systemId, measureId, leftBarlineId, rightBarlineId);
}

// For a part outside any score: the counter comes from the caller, where SetScore takes it from
// the score. The score pointer is cleared even when the grid exists already.
void CPart::CreateGrid(ObjectIdCounter* counter) {
    m_score = nullptr;
    if (!m_systemManager)
        MakeGridFromReferences(counter);
}

// The position in the list becomes the staff's row, so ids have to be added in row order, row 0
// first, and before the grid is made.
void CPart::AddPendingStaffId(int32_t id) {
    std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() < 2)
        rows.resize(2);
    rows[kStaffRow].push_back(id);
}

// As with staves, the order of the calls decides the columns.
void CPart::AddPendingSystemId(int32_t id) {
    std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() < 2)
        rows.resize(2);
    rows[kSystemRow].push_back(id);
}

CSystem* CPart::FindSystemById(int32_t id) const {
    return m_systemManager ? m_systemManager->FindSystemById(id) : nullptr;
}

CStaff* CPart::FindStaffById(int32_t id) const {
    return m_systemManager ? m_systemManager->FindStaffById(id) : nullptr;
}

// While recording, the new name travels in the operation and the result is the transaction's
// answer. Otherwise the name is set at once and the call cannot fail.
bool CPart::SetNameWithUndo(COperationTransaction* transaction, const std::string& name) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpPartName>(this, name));
    m_name = name;
    return true;
}

int32_t CPart::GetParam(int index) const {
    switch (index) {
    case ParamShowTitle:
        return m_showTitle ? 1 : 0;
    case ParamShowComposer:
        return m_showComposer ? 1 : 0;
    case ParamTitleOffset:
        return m_titleOffset;
    case ParamComposerOffset:
        return m_composerOffset;
    default:
        return 0;
    }
}

// Writes without recording. Flags are reduced to true or false, so a 5 given for ParamShowTitle
// reads back as 1; offsets are kept as given, and an unknown index changes nothing.
void CPart::SetParamDirect(int index, int32_t value) {
    switch (index) {
    case ParamShowTitle:
        m_showTitle = value != 0;
        break;
    case ParamShowComposer:
        m_showComposer = value != 0;
        break;
    case ParamTitleOffset:
        m_titleOffset = value;
        break;
    case ParamComposerOffset:
        m_composerOffset = value;
        break;
    default:
        break;
    }
}

bool CPart::SetParam(COperationTransaction* transaction, int index, int32_t value) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpPartParam>(this, index, value));
    SetParamDirect(index, value);
    return true;
}

// Adds a row in three steps under one label: the staff, its measures, then its place in the
// bracketing. The result is null without a grid or when the staff could not be made, and in the
// second case Begin is still matched by End.
CStaff* CPart::AddStaff(COperationTransaction* transaction, int row, int32_t ossiaKind,
                        const CStaff* modelStaff) {
    if (!m_systemManager)
        return nullptr;
    CSystemManager& grid = *m_systemManager;
    // A row equal to the staff count puts the staff below the last one. With 3 staves, -2 becomes
    // 0 and 9 becomes 3.
    row = std::clamp(row, 0, grid.GetStaffCount());
    // A model from another grid has no measures here to copy.
    if (modelStaff && grid.IndexOfStaff(modelStaff) == CSystemManager::NotFound)
        modelStaff = nullptr;
    // The grid's counter is asked first; 0 means it gave no id, and then the transaction supplies
    // one. The id is fixed before the staff exists because the recorded operation needs it.
    int32_t id = TakeNextObjectId(grid.GetIdCounter());
    if (id == 0 && transaction)
        id = transaction->NewObjectId();
    if (transaction)
        transaction->Begin(kLabelCreateStaff);
    // The group words before the new row; the new row joins the model's groups below.
    CStaffBracketing bracketing(this);
    CStaff* staff = nullptr;
    if (IsRecording(transaction)) {
        // Add reports only success or failure, so the new staff is looked up by the id chosen
        // above.
        if (transaction->Add(std::make_unique<COpStaffIns>(this, row, id, ossiaKind)))
            staff = grid.FindStaffById(id);
    } else {
        staff = grid.CreateStaff(id, ossiaKind, row);
    }
    if (staff) {
        // The measures must exist before the loop below can hide them, since it runs over the
        // staff's measure count.
        grid.AddStaffMeasures(transaction, id, modelStaff);
        // The new row stays hidden until the user fills or shows it.
        for (int column = 0; column < staff->GetMeasureCount(); ++column) {
            if (CMeasure* measure = staff->GetMeasure(column))
                measure->SetVisible(transaction, false);
        }
        // The new row joins the barline group, bracket and brace of the staff it was modelled on.
        bracketing.InsertStaffJoining(staff->GetRowIndex(), staff, modelStaff);
        bracketing.Apply(transaction);
    }
    if (transaction)
        transaction->End();
    return staff;
}

// Appends count lines of the given number of columns. The first system of each line is laid out
// alone at kLineAloneWidth to learn how wide the line really is, and that width is then divided
// among the line's columns.
void CPart::AppendSystems(COperationTransaction* transaction, int count, int columns) {
    if (!m_systemManager || count < 1)
        return;
    // Zero or fewer columns count as one, which also keeps the division below from dividing by
    // zero.
    columns = std::max(columns, 1);
    CSystemManager& grid = *m_systemManager;
    // A new column shows the measures of the regular staves and takes the format of the column before it.
    auto append = [&](const CSystem* model) -> CSystem* {
        CSystem* system = grid.InsertSystem(transaction, grid.GetSystemCount(), false);
        if (!system)
            return nullptr;
        system->ShowRegularMeasures(transaction);
        // There is no model when the grid had no last system to take a format from.
        if (model)
            model->CopyFormatTo(system, transaction, false, false, false);
        return system;
    };
    for (int line = 0; line < count; ++line) {
        CSystem* first = append(grid.GetLastSystem());
        if (!first)
            break;
        first->Resize(transaction, kLineAloneWidth);
        // The laid-out width is read right after this, so the layout has to run first.
        if (m_score)
            m_score->Relayout(this);
        // A line laid out 1000 units wide with 3 columns gives 333 to each, and the remaining unit
        // is dropped. The lower limit of 1 matters when there are more columns than units.
        const int32_t width = std::max(first->GetLaidOutWidth() / columns, 1);
        first->Resize(transaction, width);
        for (int column = 1; column < columns; ++column) {
            CSystem* next = append(first);
            // A failed insertion ends this line only; the systems already added stay, and the
            // outer loop goes on to the next line.
            if (!next)
                break;
            next->Resize(transaction, width);
        }
    }
    // The layouts inside the loop saw the newest line with only its first system at full width.
    // This one sees the final widths.
    if (m_score)
        m_score->Relayout(this);
}

// Goes column by column, and from row 0 down within each. onSystem may be empty and is called
// before the measures of its column; onMeasure is called without a test, so it must hold a
// function.
void CPart::ForEachColumnAndMeasure(const std::function<void(CSystem&)>& onSystem,
                                    const std::function<void(CMeasure&)>& onMeasure) const {
    if (!m_systemManager)
        return;
    for (int column = 0; column < m_systemManager->GetSystemCount(); ++column) {
        CSystem* system = m_systemManager->GetSystem(column);
        if (!system)
            continue;
        if (onSystem)
            onSystem(*system);
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            if (CMeasure* measure = system->GetMeasure(row))
                onMeasure(*measure);
        }
    }
}

// SetDistances takes all three values together, so each measure's own line spacing is read back
// and passed unchanged.
void CPart::SetSystemFormat(COperationTransaction* transaction, int32_t property, int32_t distance0,
                            int32_t distance1) {
    ForEachColumnAndMeasure(
        [&](CSystem& system) { system.SetProperty(transaction, CSystem::PropertySpacing, property); },
        [&](CMeasure& measure) {
            measure.SetDistances(transaction, distance0, distance1,
                                 measure.GetParam(CMeasure::ParamLineSpacing));
        });
}

// The counterpart of SetSystemFormat: both distances are read back and only the spacing changes.
// Systems are not touched, hence the null first callback.
void CPart::SetLineSpacing(COperationTransaction* transaction, int32_t spacing) {
    ForEachColumnAndMeasure(nullptr, [&](CMeasure& measure) {
        measure.SetDistances(transaction, measure.GetParam(CMeasure::ParamDistanceAbove),
                             measure.GetParam(CMeasure::ParamDistanceBelow), spacing);
    });
}

// Columns after the first are set to 0 rather than skipped, which clears an indent left on a
// system that used to be first. The right indent is cleared on all of them.
void CPart::SetFirstSystemIndent(COperationTransaction* transaction, int32_t value) {
    if (!m_systemManager)
        return;
    for (int column = 0; column < m_systemManager->GetSystemCount(); ++column) {
        CSystem* system = m_systemManager->GetSystem(column);
        if (!system)
            continue;
        system->SetProperty(transaction, CSystem::PropertyLeftIndent, column == 0 ? value : 0);
        system->SetProperty(transaction, CSystem::PropertyRightIndent, 0);
    }
}

// Builds a part from a stream, outside any score. On success the caller owns the part, while
// objects holds plain pointers to the loaded objects for later passes such as renumbering, and
// these must not be freed through the list.
std::unique_ptr<CPart> CPart::ReadCopy(CZudReader& reader, ObjectIdCounter* counter,
                                       std::vector<CScoreObject*>& objects) {
    ScoreObjectList& list = objects;
    if (!ReadScoreObjectList(list, reader)) {
        DeleteScoreObjectList(list);
        return nullptr;
    }
    SortObjectsByTagOrder(list);
    // The part record sorts first; any further part record has no place and is freed with the rest of what
    // nothing claims.
    CPart* copy = nullptr;
    for (CScoreObject* object : list) {
        if (object->GetTag() == MakeTag("part") && dynamic_cast<CPart*>(object)) {
            copy = static_cast<CPart*>(object);
            break;
        }
    }
    if (!copy) {
        DeleteScoreObjectList(list);
        return nullptr;
    }
    // The claim mark makes FreeUnclaimedObjects pass over the part, which the unique_ptr on the
    // next line owns.
    copy->Claim();
    std::unique_ptr<CPart> owned(copy);
    // Comes before the references are resolved, because ResolveReference does nothing without a
    // grid.
    copy->CreateGrid(counter);

    // Links are made on the stream's ids.
    ScoreObjectIdMap idMap;
    BuildObjectIdMap(list, idMap);
    ResolveObjectReferences(list, idMap);
    // Must precede GridIsComplete, which refuses a column that has no left barline or does not
    // share it with the column before.
    copy->m_systemManager->JoinColumnsWithoutLeftBarline();
    // Has to wait until resolving is done, since an object counts as unclaimed until its parent
    // has taken it.
    FreeUnclaimedObjects(list);
    if (!copy->GridIsComplete()) {
        // What the part claimed goes with it.
        list.clear();
        return nullptr;
    }
    return owned;
}

// Copies the part by saving it and reading it back, so only what Save and Read carry reaches the
// copy. The result is null when there is no grid, the writing failed or the grid read back is
// incomplete.
std::unique_ptr<CPart> CPart::Clone(CScore* score) {
    if (!m_systemManager)
        return nullptr;
    CZudWriter writer;
    Save(writer, false);
    CZudReader reader(writer, nullptr);
    if (writer.Failed())
        return nullptr;

    ObjectIdCounter* counter = score ? score->GetIdCounter() : nullptr;
    ScoreObjectList list;
    std::unique_ptr<CPart> owned = ReadCopy(reader, counter, list);
    if (!owned)
        return nullptr;
    CPart* copy = owned.get();
    copy->m_systemManager->RenumberMeasures();

    // The copy has the score only while its objects update and is returned without one. SetScore
    // can attach it later and will keep the grid made here.
    copy->m_score = score;
    for (CScoreObject* object : list)
        object->Update();
    copy->m_score = nullptr;
    // New ids only now, so that every link resolved above was made on the stream's ids.
    RenumberObjectIds(list, counter);
    return owned;
}

// Reduces the grid to a single cell and then removes the part from its score. The caller begins
// the transaction; this method closes it on each path, by End or by Rollback.
bool CPart::Delete(COperationTransaction* transaction) {
    CScore* score = m_score;
    const int index = score ? score->GetPartIndex(this) : -1;
    // A recording transaction takes back the steps made so far; one that does not record has no
    // steps to take back and is only ended.
    auto fail = [transaction]() {
        if (transaction) {
            if (IsRecording(transaction))
                transaction->Rollback();
            else
                transaction->End();
        }
        return false;
    };
    // An index below 0 covers both a part without a score and one its score does not list.
    // ClearAll changes the grid, so it stands last and runs only when the other two tests have
    // passed.
    if (index < 0 || !m_systemManager || !m_systemManager->ClearAll(transaction))
        return fail();
    CSystem* system = m_systemManager->GetFirstSystem();
    CStaff* staff = m_systemManager->GetStaff(0);
    CMeasure* measure = system ? system->GetMeasure(0) : nullptr;
    // The remaining cell must be whole, because the ids of its staff, system, measure and both
    // barlines go into COpPartDel below.
    if (!system || !staff || !measure || !system->GetLeftBarline() || !system->GetRightBarline())
        return fail();

    if (!IsRecording(transaction)) {
        // Nothing after this line touches a member of the part, only locals, since the score has
        // given the part up.
        score->RemovePartAt(index);
        if (transaction)
            transaction->End();
        return true;
    }
    // The skeleton that undo rebuilds has the values of a new part: what the remaining cell and column hold
    // beyond that is recorded here, so that undo gives it back.
    if (CKeySignatureChunk* key = measure->GetKeySignature(); key && key->IsFirstMeasure(measure))
        key->DeleteWithUndo(transaction, 0);
    // The value is set to itself on purpose: nothing changes now, but the record then holds it for
    // the rebuilt measure. The same holds for the parameters, repeat, visibility and system
    // properties below.
    measure->SetRecognitionRect(transaction, measure->GetRecognitionRect());
    for (int param : {CMeasure::ParamDistanceAbove, CMeasure::ParamDistanceBelow, CMeasure::ParamLineSpacing,
                      CMeasure::ParamLowerLevel, CMeasure::ParamHiddenLines, CMeasure::ParamLineBase,
                      CMeasure::ParamLineCount})
        measure->SetParam(transaction, param, measure->GetParam(param));
    measure->MakeRepeatLast(transaction, measure->IsRepeatLast());
    measure->SetVisible(transaction, measure->IsVisible());
    // Relies on the properties being numbered without gaps from PropertySpacing up to
    // PropertyCount. One numbered before PropertySpacing would not be recorded.
    for (int property = CSystem::PropertySpacing; property < CSystem::PropertyCount; ++property)
        system->SetProperty(transaction, property, system->GetProperty(property));
    if (system->GetMultiRestCount() != 0)
        system->SetMultiRest(transaction, 0);
    // The rebuilt part's staff is a new row: the remaining row's own values are recorded to come back.
    staff->RecordRowValues(transaction);
    // Unlike the values set to themselves above, these steps go to the empty values of a new part,
    // and undo leads back from them to the present ones.
    SetNameWithUndo(transaction, std::string());
    for (int param : {ParamShowTitle, ParamShowComposer, ParamTitleOffset, ParamComposerOffset})
        SetParam(transaction, param, 0);
    // The rebuilt part starts with default page templates: the current ones are recorded to come back.
    transaction->Add(std::make_unique<COpPartPageTemplates>(this, m_pageTemplates));

    // Added last, because undo takes the steps in reverse: the part is rebuilt first, and the
    // values recorded above are then put into it.
    if (!transaction->Add(std::make_unique<COpPartDel>(score, index, GetId(), staff->GetId(), system->GetId(),
                                                       measure->GetId(), system->GetLeftBarline()->GetId(),
                                                       system->GetRightBarline()->GetId())))
        return fail();
    transaction->End();
    return true;
}

// Tests that the grid is a full rectangle that reads the same both ways: each cell is one measure,
// found by row and by column, that points back to its staff and system. With 2 staves and 5
// systems, each staff needs 5 measures and each system 2. A grid without rows and columns passes.
bool CPart::GridIsComplete() const {
    if (!m_systemManager)
        return false;
    const CSystemManager& grid = *m_systemManager;
    const int staffCount = grid.GetStaffCount();
    const int systemCount = grid.GetSystemCount();
    for (int row = 0; row < staffCount; ++row) {
        const CStaff* staff = grid.GetStaff(row);
        if (!staff || staff->GetMeasureCount() != systemCount)
            return false;
    }
    for (int column = 0; column < systemCount; ++column) {
        const CSystem* system = grid.GetSystem(column);
        if (!system || system->GetMeasureCount() != staffCount)
            return false;
        for (int row = 0; row < staffCount; ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            // The staff needs no null test here, since the loop above has already refused a
            // missing staff.
            if (!measure || grid.GetStaff(row)->GetMeasure(column) != measure ||
                measure->GetSystem() != system || measure->GetStaff() != grid.GetStaff(row))
                return false;
        }
        const CBarlineChunk* left = system->GetLeftBarline();
        const CBarlineChunk* right = system->GetRightBarline();
        if (!left || !right)
            return false;
        // Neighbouring columns share one barline object, so pointers are compared and an equal
        // copy is refused. The previous system was tested in the previous turn of the loop.
        if (column > 0 && grid.GetSystem(column - 1)->GetRightBarline() != left)
            return false;
    }
    return true;
}

void CPart::SetInSelection(bool inSelection) {
    CScoreObject::SetInSelection(inSelection);
    if (m_systemManager)
        m_systemManager->SetSubtreeFlag(inSelection);
}

// Works in the opposite direction to SetInSelection: the grid works out its state first and the
// part takes over the result. A part without a grid is never selected.
bool CPart::UpdateInSelection() {
    bool inSelection = m_systemManager && m_systemManager->UpdateSubtreeFlag();
    CScoreObject::SetInSelection(inSelection);
    return inSelection;
}

// The fields come in the order SaveRecords writes them, so both methods have to change together.
void CPart::Read(CZudReader& reader) {
    std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() < 2)
        rows.resize(2);
    reader.ReadStringField(m_name);
    reader.ReadField(m_showTitle);
    reader.ReadField(m_showComposer);
    // Streams of earlier versions hold no offsets, and reading them there would consume the bytes
    // of the next field.
    if (reader.GetVersion() >= kFirstVersionWithOffsets) {
        reader.ReadField(m_titleOffset);
        reader.ReadField(m_composerOffset);
    }
    // A cut-short set keeps the part's templates and leaves the reader's overrun flag set, which fails the
    // load when the data ends inside it.
    if (reader.FieldFits(1))
        m_pageTemplates.Read(reader);
    // The ids stay pending here; MakeGridFromReferences later takes the grid's size from them, and
    // ResolveReference their positions.
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[kStaffRow]);
    if (reader.FieldFits(2))
        reader.ReadIntVector(rows[kSystemRow]);
    // A count the data cannot hold leaves the list empty and the reader's overrun flag set.
    if (reader.FieldFits(2))
        m_sourcePages.Read(reader);
}

// Moves a loaded staff or system into the slot its id has in the pending list: with staff ids {12,
// 15}, staff 15 goes to row 1. An object that is not listed, or whose slot is already filled, is
// left unclaimed.
void CPart::ResolveReference(CScoreObject* object) {
    if (!m_systemManager || !object || object->IsClaimed())
        return;
    const std::vector<PendingRow>& rows = PendingReferences();
    if (object->GetTag() == MakeTag("staf")) {
        auto* staff = dynamic_cast<CStaff*>(object);
        int slot = rows.size() > kStaffRow ? FirstIndexOf(rows[kStaffRow], object->GetId()) : -1;
        if (!staff || slot < 0 || m_systemManager->GetStaff(slot))
            return;
        // Marked as claimed together with the change of owner: the grid holds the staff from here
        // on, and the clean-up of the loaded list must pass over it.
        staff->Claim();
        m_systemManager->SetStaffAt(slot, std::unique_ptr<CStaff>(staff));
    } else if (object->GetTag() == MakeTag("syst")) {
        auto* system = dynamic_cast<CSystem*>(object);
        int slot = rows.size() > kSystemRow ? FirstIndexOf(rows[kSystemRow], object->GetId()) : -1;
        if (!system || slot < 0 || m_systemManager->GetSystem(slot))
            return;
        system->Claim();
        m_systemManager->SetSystemAt(slot, std::unique_ptr<CSystem>(system));
    }
}

void CPart::Update() {
    if (!m_systemManager)
        return;
    m_systemManager->RenumberMeasures();
    // A system that names no time signature of its own plays in the one in force before it.
    CTimeSignatureChunk* inForce = nullptr;
    for (int column = 0; column < m_systemManager->GetSystemCount(); ++column) {
        CSystem* system = m_systemManager->GetSystem(column);
        if (!system)
            continue;
        // With signatures on systems 0 and 3 of six, systems 1 and 2 join the first and systems 4
        // and 5 the second. Systems before the first signature join none.
        if (CTimeSignatureChunk* own = system->GetTimeSignature())
            inForce = own;
        else if (inForce)
            inForce->AddSystem(system, true);
    }
}

// The contents come first and the part itself last; without a grid the part is the only entry.
void CPart::CollectObjects(std::vector<CScoreObject*>& list) {
    if (m_systemManager)
        m_systemManager->CollectObjects(list);
    list.push_back(this);
}

void CPart::Save(CZudWriter& writer, bool selectionOnly) {
    SaveRecords(writer, selectionOnly, nullptr);
}

void CPart::SaveColumns(CZudWriter& writer, const std::vector<int32_t>& columns) {
    SaveRecords(writer, true, &columns);
}

// Writes the part's own record, closes it, and then writes the staves and systems as records of
// their own. The ids inside the part's record are what ties them together again on loading. A null
// columns pointer sets no limit by column.
void CPart::SaveRecords(CZudWriter& writer, bool selectionOnly, const std::vector<int32_t>* columns) {
    writer.BeginRecord(GetTag(), GetId());
    writer.WriteString(m_name);
    writer.WriteU8(m_showTitle ? 1 : 0);
    writer.WriteU8(m_showComposer ? 1 : 0);
    writer.WriteI32(m_titleOffset);
    writer.WriteI32(m_composerOffset);
    m_pageTemplates.Save(writer);
    if (m_systemManager) {
        m_systemManager->WriteStaffIds(writer);
        // Gets the same columns as SaveSystems below, so that the ids listed and the records
        // written are chosen from one list.
        m_systemManager->WriteSystemIds(writer, columns);
    } else {
        // Two zero counts take the place of the id lists, which keeps the source pages where Read
        // expects them.
        writer.WriteU16(0);
        writer.WriteU16(0);
    }
    m_sourcePages.Write(writer);
    writer.EndRecord();
    if (m_systemManager) {
        m_systemManager->SaveStaves(writer, selectionOnly, columns);
        m_systemManager->SaveSystems(writer, selectionOnly, columns);
    }
}

// The result is the least common multiple of the staves' time multiples, not a greatest common
// divisor: staves with 4 and 6 give 12. Without a grid or staves it is 1.
int64_t CPart::GetDurationGcd() const {
    int64_t resolution = 1;
    if (!m_systemManager)
        return resolution;
    for (int row = 0; row < m_systemManager->GetStaffCount(); ++row) {
        if (const CStaff* staff = m_systemManager->GetStaff(row))
            resolution = std::lcm(resolution, staff->CommonTimeMultiple());
        // Stops the value from growing on toward the 64-bit limit. The value that passed INT32_MAX
        // is still returned, so a caller that stores 32 bits has to check it.
        if (resolution > INT32_MAX)
            break;
    }
    return resolution;
}

void CPart::BuildPlayOrder(CPlayOrder& playOrder) {
    CPlayOrderBuilder builder(this);
    builder.Build(playOrder);
}

CSystem* CPart::PasteSystems(CSystemManager* target, int k, COperationTransaction* transaction,
                             CPasteAssociationsMap& pasteMap, tagPasteOptions* options) {
    return m_systemManager ? m_systemManager->PasteSystems(target, k, transaction, pasteMap, options)
                           : nullptr;
}

// Layout belongs to the score, so a part outside one does nothing and returns 0.
int32_t CPart::Relayout() {
    return m_score ? m_score->Relayout(this) : 0;
}

void CPart::BumpLayoutGeneration() {
    if (m_score)
        m_score->AdvanceLayoutGeneration();
}

IPropertiesOwner* CPart::GetDocumentSettings() const {
    return m_score ? m_score->GetSettings() : nullptr;
}

// Follows the same sequence as AddStaff: the helper is built from the part, changed, and then
// applied through the transaction.
void CPart::NormaliseBracketing(COperationTransaction* transaction) {
    CStaffBracketing bracketing(this);
    bracketing.NormalizeAll();
    bracketing.Apply(transaction);
}
