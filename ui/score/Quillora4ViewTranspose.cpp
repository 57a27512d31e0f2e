// The score view's Transpose command (Score menu, Ctrl+T, and the score tool box): the Transpose sheet, then
// the transposition of the chosen measures as one undo step.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "score/layout/StaffLine.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "ui/dialogs/TransposeModel.h"
#include "ui/dialogs/TransposeSheet.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"
#include "ui/score/TransactionGroupScope.h"
#include "ui/score/TransposeOperation.h"

namespace {

constexpr uint32_t kTranspose = 32851;
constexpr uint32_t kLabelTranspose = 44184;
constexpr uint32_t kTranspositionFailed = 24744;

// The measure whose key and clef the sheet starts from: the selection's first measure, else the first
// measure of the editor's current staff line, else the part's first shown measure.
CMeasure* StartMeasure(const CScoreEditor& editor, const CScoreSelection* selection) {
    if (selection != nullptr)
        if (CMeasure* measure = selection->GetFirstMeasure(-1))
            return measure;
    if (const CStaffLine* line = editor.GetCurrentStaffLine(); line != nullptr && line->GetMeasureCount() > 0)
        if (CMeasure* measure = line->GetMeasure(0))
            return measure;
    const CPart* part = editor.GetCurrentPart();
    const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
    return grid != nullptr ? grid->GetFirstMeasure(true) : nullptr;
}

// The kind of the clef in force at the measure's first selected symbol, or at its start when none of its
// symbols is selected; 1 without a clef.
int32_t StartClefKind(const CMeasure& measure, const CScoreSelection* selection) {
    const CClefChunk* clef = measure.GetStartClef();
    if (selection != nullptr)
        for (CScoreObject* object : selection->GetObjects())
            if (const auto* chunk = dynamic_cast<const CMeasureChunk*>(object);
                chunk != nullptr && chunk->GetMeasure() == &measure) {
                clef = measure.GetClefAt(chunk->GetPosition());
                break;
            }
    return clef != nullptr ? clef->GetKind() : CClefChunk::KindTreble;
}

// The measures the request covers, in the selection's order; empty when the range selects none.
std::vector<CMeasure*> RangeMeasures(CScoreEditor& editor, const STransposeRequest& request,
                                     const CScoreSelection* selection) {
    if (request.range == CTransposeRangeModel::RangeSelectedArea)
        return selection != nullptr ? selection->GetMeasures() : std::vector<CMeasure*>{};
    const CPart* part = editor.GetCurrentPart();
    const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
    if (grid == nullptr || grid->GetSystemCount() == 0)
        return {};
    int32_t first = 0, last = grid->GetSystemCount() - 1;
    if (request.range == CTransposeRangeModel::RangeMeasures) {
        if (const CSystem* system = grid->FindSystemByMeasureNumber(request.from))
            first = grid->IndexOfSystem(system);
        if (const CSystem* system = grid->FindSystemByMeasureNumber(request.through))
            last = grid->IndexOfSystem(system);
        first = std::max(first, 0);
        last = last < 0 ? grid->GetSystemCount() - 1 : last;
    }
    const CScoreSelection* range = editor.SelectMeasureRange(first, last, request.staff);
    return range != nullptr ? range->GetMeasures() : std::vector<CMeasure*>{};
}

} // namespace

void CQuillora4View::AddTransposeCommands() {
    AddCommand(
        kTranspose, [this] { OnTranspose(); }, [this](CCmdUI& ui) { EnableIfEditable(ui); });
}

void CQuillora4View::OnTranspose() {
    // The image pane of a two-pane window hands the command to the score pane.
    if (CQuillora4View* twin = GetTwin(); IsImagePane() && twin != this) {
        twin->OnTranspose();
        return;
    }
    CScoreEditor* editor = m_editor.get();
    IPropertiesOwner* programSettings = GetProgramSettings();
    if (editor == nullptr || editor->GetScore() == nullptr || !IsScoreReady())
        return;

    // The remembered settings, and the selection the Limits page can offer.
    TransposeSettings settings;
    if (programSettings != nullptr)
        settings.Load(*programSettings);
    std::unique_ptr<CScoreSelection> selection = editor->CopySelection();
    bool hasSelection = false;
    if (selection != nullptr && !selection->IsEmpty()) {
        selection->CollectMeasuresOfObjects();
        hasSelection = !selection->GetMeasures().empty();
    }

    // The two pages' models over the current part.
    CTransposeRangeModel limits;
    const CPart* part = editor->GetCurrentPart();
    const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
    std::vector<std::string> staffNames;
    int32_t currentStaffChoice = 1;
    if (grid != nullptr) {
        for (const CStaff* staff : grid->GetStaves())
            staffNames.push_back(staff->GetName());
        const CStaffLine* line = editor->GetCurrentStaffLine();
        if (line != nullptr && line->GetStaff() != nullptr)
            currentStaffChoice = std::max(0, grid->IndexOfStaff(line->GetStaff())) + 1;
        limits.SetScore(grid->GetFirstMeasureNumber(), grid->GetLastMeasureNumber(), std::move(staffNames));
    }
    if (hasSelection)
        limits.SetSelection(selection->GetFirstMeasureNumber(), selection->GetLastMeasureNumber());
    CTransposeTypeModel type(&limits);
    settings.ToPage(type);
    const CScoreSelection* given = hasSelection ? selection.get() : nullptr;
    if (const CMeasure* measure = StartMeasure(*editor, given)) {
        const CKeySignatureChunk* key = measure->GetKeySignature();
        type.SetStart(key != nullptr ? key->GetSignedKey() : 0, StartClefKind(*measure, given));
    }

    bool accepted = false;
    {
        CTransposeSheet sheet(type, limits, this);
        accepted = sheet.DoModal(currentStaffChoice);
    }
    if (accepted) {
        type.ClampAmounts();
        settings.FromPage(type);
        if (programSettings != nullptr)
            settings.Save(*programSettings);
        const STransposeRequest request = MakeTransposeRequest(type, limits);
        CTransposeOperation operation(editor, RangeMeasures(*editor, request, given), request.voice,
                                      request.adjustStems, request.moveRests, request.transposeSymbols,
                                      request.kind, request.strategy);
        int32_t ran = 0;
        {
            CGroupScope group(editor->GetTransaction(), kLabelTranspose);
            operation.SetInterval(editor->GetTransaction(), request.amount, request.direction,
                                  request.askForChord);
            ran = RunTransposeWithProgress(operation);
        }
        if (ran != 0 && operation.HasFailed())
            ShowMessage(kTranspositionFailed);
    }
    // OK or Cancel: no selection stays, and every view shows the score as it is now.
    editor->ResetSelectionState(true);
    editor->EnsureLayoutCurrent();
    UpdateAllViews();
}
