// The System Manager's work on the score: the rows it reads for the current printed system, its apply in one
// undo group "System manager changes", the staff it inserts into a one-staff part and the staff it removes,
// the same apply on a new document's copy of the part, and the staff and line spacing tables.
#include <algorithm>
#include <array>
#include <vector>

#include "midi/model/MidiInstrument.h"
#include "score/instruments/InstrumentSets.h"
#include "score/instruments/InstrumentTable.h"
#include "score/layout/LineLayoutSnapshot.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/structure/SystemDlg.h"
#include "ui/dialogs/structure/SystemDlgModel.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

// Labels the undo group of both apply paths, the one on the open score and the one on a new
// document's part.
constexpr uint32_t kLabelSystemManager = 44113;
// A former tablature staff takes this line spacing in all its measures.
constexpr int32_t kStandardLineSpacing = 457;
// A new document made from the part: system spacing, staff distances and line spacing.
constexpr int32_t kNewSystemSpacing = 914, kNewStaffDistance = 2743;

// The range of columns the current printed system covers, as grid column indices (-1 without a line).
struct SColumnRange {
    // Both ends are inclusive. The -1 matters to the callers, since ApplyVoiceFlags reads a
    // negative first as the whole staff.
    int first = -1;
    int last = -1;
};

// Finds the line's first and last system in the grid. A line of five neighbouring systems that
// begins at grid column 8 gives 8 and 12. A line without columns is treated like no line.
SColumnRange ColumnsOf(const CSystemManager& grid, const CSystemLine* line) {
    if (line == nullptr || line->GetColumnCount() == 0)
        return {};
    return {grid.IndexOfSystem(line->GetFirstSystem()), grid.IndexOfSystem(line->GetLastSystem())};
}

// Builds one row for each regular staff of the part. Only the current part is compared with the
// printed line; for other parts the presence and voice-use fields keep their defaults.
std::vector<SStaffRow> ReadRows(const CPart& part, const CSystemLine* line, bool current) {
    std::vector<SStaffRow> rows;
    const CSystemManager* grid = part.GetSystemManager();
    if (grid == nullptr)
        return rows;
    for (int n = 0; n < grid->GetRegularStaffCount(); ++n) {
        const CStaff* staff = grid->GetRegularStaff(n);
        // A skipped staff leaves no gap, so a position in the result need not equal n. gridRow is
        // what leads back to the staff.
        if (staff == nullptr)
            continue;
        SStaffRow row;
        // The grid row counts ossia staves too. With one ossia staff above the first regular
        // staff, n is 0 but gridRow is 1.
        row.gridRow = grid->IndexOfStaff(staff);
        row.name = staff->GetName();
        row.abbreviation = staff->GetAbbreviation();
        row.templateIndex = staff->GetInstrumentIndex();
        for (int voice = 0; voice < 4; ++voice)
            row.programs[size_t(voice)] = staff->GetVoiceProgram(voice);
        // A staff counts as in the part if any of its measures is visible or if it stands in the
        // current line. Its voices are reported twice, once for the whole staff and once for the
        // line, and the latter are false when the staff is not in it.
        if (current) {
            const CStaffLine* staffLine = line != nullptr ? line->FindStaffLine(staff) : nullptr;
            row.inSystem = staffLine != nullptr;
            row.inPart = staff->HasVisibleMeasure() || row.inSystem;
            for (int voice = 0; voice < 4; ++voice) {
                row.voiceUsedPart[size_t(voice)] = staff->UsesVoice(voice);
                row.voiceUsedSystem[size_t(voice)] = staffLine != nullptr && staffLine->UsesVoice(voice);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The staves of the plan's rows, taken before any row is deleted (a null for a row the part lost).
std::vector<CStaff*> StavesOf(CSystemManager& grid, const SSystemManagerPlan& plan) {
    // The result runs parallel to plan.rows, so index i means the same row in both, and nulls are
    // kept to preserve that. Pointers are collected up front because deleting a staff shifts the
    // grid rows after it. A row that now holds an ossia staff also becomes null.
    std::vector<CStaff*> staves;
    for (const SSystemManagerPlan::SRow& row : plan.rows) {
        CStaff* staff = grid.GetStaff(row.gridRow);
        staves.push_back(staff != nullptr && staff->GetOssiaKind() == 0 ? staff : nullptr);
    }
    return staves;
}

// Names, instrument entry and voice programs of every row's staff.
void ApplyNamesAndVoices(const SSystemManagerPlan& plan, const std::vector<CStaff*>& staves,
                         COperationTransaction* transaction) {
    // The instrument entry is set first, then the kind of staff, then the names and last the
    // programs. Each later step compares with what the earlier ones left, so the plan's own names
    // and programs are the ones that stand.
    for (size_t i = 0; i < staves.size(); ++i) {
        CStaff* staff = staves[i];
        const SSystemManagerPlan::SRow& row = plan.rows[i];
        if (staff == nullptr)
            continue;
        if (plan.names) {
            if (staff->GetInstrumentIndex() != row.templateIndex)
                staff->SetTemplate(transaction, row.templateIndex);
            // The voices follow the transposition of the staff's instrument entry (stored directly).
            for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
                if (CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(voice))
                    instrument->SetTransposition(CMidiInstrument::kTranspositionFromEntry);
            // The match is exact and respects case. A percussion staff whose row is called "Drums"
            // takes the other branch and becomes a standard staff.
            if (row.name == "Drum") {
                if (!staff->IsPercussion())
                    staff->MakePercussion(transaction, nullptr);
            } else if (staff->IsTablature() || staff->IsPercussion()) {
                // Remembered before the conversion, which is what ends the tablature state. Only a
                // former tablature staff gets the new line spacing, not a former percussion staff.
                const bool wasTablature = staff->IsTablature();
                staff->ConvertTabToStandard(transaction, nullptr);
                // The range is inclusive and ends at the count minus one. A staff without measures
                // is left out, as its range would run from 0 to -1.
                if (wasTablature && staff->GetMeasureCount() > 0)
                    staff->SetLineSpacingInRange(transaction, kStandardLineSpacing, 0,
                                                 staff->GetMeasureCount() - 1);
            }
            if (staff->GetName() != row.name || staff->GetAbbreviation() != row.abbreviation)
                staff->SetNames(transaction, row.name, row.abbreviation);
        }
        if (plan.voices) {
            for (int voice = 0; voice < CStaff::kVoiceCount; ++voice) {
                const int32_t program = row.programs[size_t(voice)];
                // A program outside 0 to 127, such as -1, leaves the voice as it is. The range
                // test also makes the cast to uint8_t lossless, and an equal program records
                // nothing.
                if (program >= 0 && program <= 127 && staff->GetVoiceProgram(voice) != program)
                    staff->ChangeVoiceProgram(transaction, voice, uint8_t(program));
            }
        }
    }
}

// The voices not kept lose their notes over the columns (the whole staff for first -1).
void ApplyVoiceFlags(const SSystemManagerPlan& plan, const std::vector<CStaff*>& staves, int first, int last,
                     COperationTransaction* transaction) {
    // Null measures stand for open ends. For a line over columns 4 to 7, 4 and 7 clear just the
    // line, 4 and -1 clear from the line to the end of the staff, and -1 and -1 clear the whole
    // staff.
    for (size_t i = 0; i < staves.size(); ++i) {
        CStaff* staff = staves[i];
        if (staff == nullptr)
            continue;
        const CMeasure* from = first >= 0 ? staff->GetMeasure(first) : nullptr;
        const CMeasure* to = first >= 0 && last >= 0 ? staff->GetMeasure(last) : nullptr;
        // A staff that lacks a requested measure is skipped. Passing the null on would turn a
        // limited range into an open one and delete notes outside it.
        if (first >= 0 && (from == nullptr || (last >= 0 && to == nullptr)))
            continue;
        for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
            if (!plan.rows[i].voiceKept[size_t(voice)])
                staff->DeleteVoiceInRange(transaction, from, to, voice);
    }
}

// Every measure of the staff and of its ossia staves loses its symbols (with undo) and is hidden.
void ClearWholeStaff(CStaff& staff, COperationTransaction* transaction) {
    // The staff and its ossia staves are gathered before anything is cleared, so the clearing
    // cannot disturb the ossia counts the loops depend on.
    std::vector<CStaff*> staves{&staff};
    for (int i = 0; i < staff.CountOssiaAbove(); ++i)
        staves.push_back(staff.GetOssiaAbove(i));
    for (int i = 0; i < staff.CountOssiaBelow(); ++i)
        staves.push_back(staff.GetOssiaBelow(i));
    // The null test sits in the loop condition, so a missing ossia staff is passed over and the
    // others are still cleared.
    for (CStaff* each : staves)
        for (int column = 0; each != nullptr && column < each->GetMeasureCount(); ++column)
            if (CMeasure* measure = each->GetMeasure(column))
                measure->ClearContents(transaction, true);
}

// Shows or hides the rows' staves over the scope's range; "All" deletes the staves not ticked.
void ApplyRows(const SSystemManagerPlan& plan, const std::vector<CStaff*>& staves, CSystemLine* line,
               COperationTransaction* transaction) {
    // The first pass shows or clears, and for the "All" scope it handles just the ticked staves.
    // The unticked ones wait for the second pass.
    for (size_t i = 0; i < staves.size(); ++i) {
        CStaff* staff = staves[i];
        if (staff == nullptr)
            continue;
        const bool ticked = plan.rows[i].ticked;
        switch (plan.scope) {
        case SSystemManagerPlan::System:
        case SSystemManagerPlan::SystemOn: {
            // These two scopes are defined by the printed line, so without one the row is left
            // alone.
            if (line == nullptr)
                break;
            const bool toEnd = plan.scope == SSystemManagerPlan::SystemOn;
            // The line is addressed by grid row, not by staff pointer. The row numbers from the
            // plan still hold because staves are deleted only in the "All" scope.
            if (ticked)
                line->ShowStaffMeasures(transaction, plan.rows[i].gridRow, toEnd);
            else
                line->ClearStaffMeasures(transaction, plan.rows[i].gridRow, toEnd);
            break;
        }
        case SSystemManagerPlan::ScorePart:
            // An unticked staff stays in the part here: its measures are emptied and hidden, but
            // the staff itself is not deleted.
            if (ticked)
                staff->ShowAllMeasures(transaction);
            else
                ClearWholeStaff(*staff, transaction);
            break;
        case SSystemManagerPlan::All:
            if (ticked) {
                staff->CarryStartSymbols(transaction);
                staff->ShowAllMeasures(transaction);
            }
            break;
        // ApplySystemManagerPlan does not call this function for the super system, so this case
        // changes nothing.
        case SSystemManagerPlan::SuperSystem:
            break;
        }
    }
    // Deleted last, so that no row's staff goes while another row still needs it.
    if (plan.scope == SSystemManagerPlan::All)
        for (size_t i = 0; i < staves.size(); ++i)
            if (staves[i] != nullptr && !plan.rows[i].ticked)
                staves[i]->Delete(transaction);
}

} // namespace

// Runs the dialog modally and returns its result, or 2 when there is no score, part or
// transaction. The dialog gets this editor, whose methods below read the rows and apply the plan.
// The plan for a new document is copied out only for kResultNewDocument and only if the caller
// passed a place for it; otherwise the caller's plan is untouched.
int CScoreEditor::SystemManager(bool superMode, SSystemManagerPlan* newDocumentPlan,
                                std::function<void(uint32_t)> postCommand) {
    if (m_score == nullptr || m_part == nullptr || m_transaction == nullptr)
        return 2;
    CheckLayoutGeneration();
    CZudSystemDlg dialog(superMode);
    dialog.SetEditor(this);
    dialog.SetCommandPoster(std::move(postCommand));
    // Set before the repaint, so the view is already drawn with the dialog marked as open.
    m_dialogOpen = true;
    if (m_view != nullptr)
        m_view->RepaintNow();
    const int result = dialog.DoModal();
    m_dialogOpen = false;
    if (result == CZudSystemDlg::kResultNewDocument && newDocumentPlan != nullptr)
        *newDocumentPlan = dialog.GetNewDocumentPlan();
    // Done for every result, cancelled or not.
    if (m_view != nullptr)
        m_view->UpdateAllViews();
    return result;
}

// Gathers all the dialog shows: the rows of each part, the instrument choices and the 128 program
// names. Without a score the result is empty.
SSystemDlgInputs CScoreEditor::ReadSystemManagerInputs() {
    SSystemDlgInputs inputs;
    if (m_score == nullptr)
        return inputs;
    CSystemLine* line = GetCurrentSystemLine();
    for (int p = 0; p < m_score->GetPartCount(); ++p) {
        CPart* part = m_score->GetPart(p);
        if (part == nullptr)
            continue;
        // The index is the place the part is about to take in inputs.parts, not p, because null
        // parts are skipped. It therefore has to be read before the push.
        if (part == m_part)
            inputs.currentPart = int(inputs.parts.size());
        inputs.parts.push_back(ReadRows(*part, line, part == m_part));
    }
    const CInstrumentTable& table = m_score->GetInstrumentTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        SInstrumentChoice choice;
        choice.name = table.GetName(i);
        choice.abbreviation = table.GetAbbreviation(i);
        // The table index comes back in a plan's row as templateIndex, which ApplyNamesAndVoices
        // hands to SetTemplate.
        choice.templateIndex = i;
        // All voices start with the entry's one program. The mask keeps it within 0 to 127, so a
        // stored 200 becomes 72, and it can index programNames.
        choice.programs.fill(table.GetProgram(i) & 0x7F);
        inputs.instruments.push_back(std::move(choice));
    }
    // Names are added in program order, so a name's position is its program number.
    for (int program = 0; program < 128; ++program)
        inputs.programNames.push_back(GetInstrumentName(program, table.GetInstrumentSet()));
    return inputs;
}

// Applies the plan to the current part in one undo group, then lays the part out again and
// refreshes the editor's state. It does nothing without a part and its grid.
void CScoreEditor::ApplySystemManagerPlan(const SSystemManagerPlan& plan) {
    if (m_part == nullptr || m_part->GetSystemManager() == nullptr)
        return;
    CSystemManager& grid = *m_part->GetSystemManager();
    CSystemLine* line = GetCurrentSystemLine();
    // The column range and the staff pointers are taken before the first change, because deleting
    // staves later shifts the grid rows the plan refers to.
    const SColumnRange columns = ColumnsOf(grid, line);
    const std::vector<CStaff*> staves = StavesOf(grid, plan);
    {
        CGroupScope group(m_transaction, kLabelSystemManager);
        ApplyNamesAndVoices(plan, staves, m_transaction);
        // Without "Visibility", or for the super system, only names and voices change.
        if (plan.visibility && plan.scope != SSystemManagerPlan::SuperSystem) {
            const bool wholePart =
                plan.scope == SSystemManagerPlan::ScorePart || plan.scope == SSystemManagerPlan::All;
            // Without a current line, columns.first is -1, which ApplyVoiceFlags would read as the
            // whole staff. This test stops a plan meant for one system from deleting notes
            // throughout the part.
            if (wholePart || columns.first >= 0)
                ApplyVoiceFlags(plan, staves, wholePart ? -1 : columns.first,
                                plan.scope == SSystemManagerPlan::System ? columns.last : -1, m_transaction);
            // Comes after the voices, since the "All" scope deletes staves here and their pointers
            // must not be used afterwards.
            ApplyRows(plan, staves, line, m_transaction);
        }
    }
    // The relayout follows the closed group, and the refresh follows the relayout, so the editor
    // picks up the new layout and not the old one.
    if (m_score != nullptr)
        m_score->Relayout(m_part);
    RefreshLayoutState();
}

// partRow counts regular staves only and is turned into a grid row here. Returns whether a staff
// was added.
bool CScoreEditor::InsertSystemManagerStaff(int partRow, bool below) {
    if (m_part == nullptr || m_part->GetSystemManager() == nullptr)
        return false;
    CSystemManager& grid = *m_part->GetSystemManager();
    CStaff* staff = grid.GetRegularStaff(partRow);
    if (staff == nullptr)
        return false;
    // The new row goes right above the staff's top ossia staff, or right below its bottom one.
    int row = grid.IndexOfStaff(staff);
    // For a staff at grid row 3 with one ossia staff above and two below, inserting above gives
    // row 3 - 1 = 2 and inserting below gives 3 + 2 + 1 = 6. The new staff thus never separates a
    // staff from its ossia staves.
    row = below ? row + staff->CountOssiaBelow() + 1 : row - staff->CountOssiaAbove();
    // The model is whatever staff lies directly above the new row, which may be an ossia staff. It
    // is null when the new staff goes to the very top.
    const CStaff* model = row > 0 ? grid.GetStaff(row - 1) : nullptr;
    CStaff* added = m_part->AddStaff(m_transaction, row, 0, model);
    if (m_score != nullptr)
        m_score->Relayout(m_part);
    RefreshLayoutState();
    return added != nullptr;
}

// partRow counts regular staves only. If the staff is missing or Delete refuses, the result is
// false and neither the layout nor the current staff index changes.
bool CScoreEditor::RemoveSystemManagerStaff(int partRow) {
    if (m_part == nullptr || m_part->GetSystemManager() == nullptr)
        return false;
    CStaff* staff = m_part->GetSystemManager()->GetRegularStaff(partRow);
    if (staff == nullptr || !staff->Delete(m_transaction))
        return false;
    if (m_score != nullptr)
        m_score->Relayout(m_part);
    // The old index could now lie past the last staff or name a different one, so it goes back to
    // the first before the state is refreshed.
    m_staffIndex = 0;
    RefreshLayoutState();
    return true;
}

// Works only on the part and transaction it is given and leaves the editor's current part, line
// and layout state alone. The plan's scope is not consulted: with "Visibility" set, ticked staves
// are shown whole and the others deleted, as in the "All" scope.
void CScoreEditor::ApplySystemManagerToNewPart(CPart& part, const SSystemManagerPlan& plan,
                                               COperationTransaction* transaction) {
    CSystemManager* grid = part.GetSystemManager();
    if (grid == nullptr)
        return;
    CLineLayoutSnapshot breaks(&part);
    // The line layout is captured before any staff changes and applied again as the last step of
    // the group.
    breaks.Capture(true);
    const std::vector<CStaff*> staves = StavesOf(*grid, plan);
    {
        CGroupScope group(transaction, kLabelSystemManager);
        // Both ends are -1, so voices that are not kept are removed from the whole staff. This
        // must precede the deletions below, after which some of the pointers in staves are no
        // longer usable.
        if (plan.visibility)
            ApplyVoiceFlags(plan, staves, -1, -1, transaction);
        ApplyNamesAndVoices(plan, staves, transaction);
        if (plan.visibility) {
            for (size_t i = 0; i < staves.size(); ++i)
                if (staves[i] != nullptr && plan.rows[i].ticked)
                    staves[i]->ShowAllMeasures(transaction);
            for (size_t i = 0; i < staves.size(); ++i)
                if (staves[i] != nullptr && !plan.rows[i].ticked)
                    staves[i]->Delete(transaction);
            // The new spacing is set after the deletions, so the loop below visits only the staves
            // that remain.
            grid->SetSystemSpacingAll(transaction, kNewSystemSpacing);
            for (CStaff* staff : grid->GetStaves())
                if (staff != nullptr)
                    staff->SetDistances(transaction, kNewStaffDistance, kNewStaffDistance,
                                        kStandardLineSpacing);
        }
        breaks.Apply(transaction);
    }
}

// Returns distance above, distance below, line spacing and line count for each grid row, ossia
// staves included. A table index is therefore a grid row.
std::vector<std::array<int32_t, 4>> CScoreEditor::GetStaffSpacingTable() {
    std::vector<std::array<int32_t, 4>> table;
    const CSystemManager* grid = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    if (grid == nullptr)
        return table;
    for (int row = 0; row < grid->GetStaffCount(); ++row) {
        const CStaff* staff = grid->GetStaff(row);
        // The first visible measure speaks for the staff, and a staff that is hidden throughout
        // falls back to its first measure. A row without any measure still gets an entry of four
        // zeros, so that later rows keep their index.
        const CMeasure* measure = staff != nullptr ? staff->GetFirstVisibleMeasure() : nullptr;
        if (measure == nullptr && staff != nullptr)
            measure = staff->GetMeasure(0);
        std::array<int32_t, 4> values{};
        if (measure != nullptr)
            values = {measure->GetParam(CMeasure::ParamDistanceAbove),
                      measure->GetParam(CMeasure::ParamDistanceBelow),
                      measure->GetParam(CMeasure::ParamLineSpacing),
                      measure->GetParam(CMeasure::ParamLineCount)};
        table.push_back(values);
    }
    return table;
}

// Has the same four columns and the same indexing by grid row as GetStaffSpacingTable, but takes
// the spacing from the current printed line. Without a grid or a line the table is empty.
std::vector<std::array<int32_t, 4>> CScoreEditor::GetLineSpacingTable() {
    std::vector<std::array<int32_t, 4>> table;
    const CSystemManager* grid = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    const CSystemLine* line = GetCurrentSystemLine();
    if (grid == nullptr || line == nullptr)
        return table;
    // Sized for the whole grid and filled with zeros at once, so a staff that does not appear in
    // the line keeps a row of zeros.
    table.resize(size_t(grid->GetStaffCount()));
    for (int i = 0; i < line->GetStaffLineCount(); ++i) {
        const CStaffLine* staffLine = line->GetStaffLine(i);
        // The position in the line can differ from the grid row when staves are hidden, so the row
        // is looked up through the staff. A staff not found in the grid is skipped.
        const int row = staffLine != nullptr ? grid->IndexOfStaff(staffLine->GetStaff()) : -1;
        if (row < 0 || row >= int(table.size()))
            continue;
        // The line count is taken from the staff line's first measure and is 0 if there is none.
        const CMeasure* measure = staffLine->GetMeasure(0);
        table[size_t(row)] = {staffLine->GetSpaceAbove(), staffLine->GetSpaceBelow(),
                              staffLine->GetLineSpacing(),
                              measure != nullptr ? measure->GetParam(CMeasure::ParamLineCount) : 0};
    }
    return table;
}
