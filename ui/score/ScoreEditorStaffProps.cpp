// The staff properties of the editor: the dialog on the staff under a point or a staff-name press, and its
// choices applied to the staff over the chosen range of systems as a progress-dialog worker.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ProgressDlg.h"
#include "score/layout/LineLayoutSnapshot.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/ClefChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "ui/dialogs/properties/StaffPropDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kLabelStaffProperties = 44151;
// "Processing.\nPlease wait..."
constexpr uint32_t kProcessingText = 268;
// The view's "Staff Spacing..." command, which the dialog's "Open Line/Staff Spacing" asks for.
constexpr uint32_t kStaffSpacingCommand = 35025;
// Document setting "Minimize reformating": the part's line breaks survive the change.
constexpr int32_t kSettingKeepLineBreaks = 8251;
// Line spacing of a tablature staff, and of a staff brought back from tablature.
constexpr int32_t kTablatureLineSpacing = 914;
constexpr int32_t kStandardLineSpacing = 457;
constexpr int32_t kApplySteps = 6;

// The staff's kind as the staff-type table counts it.
int32_t KindOf(const CStaff& staff) {
    if (staff.IsPercussion())
        return CStaffPropDlgModel::KindPercussion;
    if (staff.IsTablature())
        return CStaffPropDlgModel::KindTablature;
    return CStaffPropDlgModel::KindStandard;
}

} // namespace

CStaffLine* CScoreEditor::FindStaffNameAt(const SPointerRecord& pointer) {
    if (m_systemLine == nullptr)
        return nullptr;
    // The name area of a staff line: the band of the staff (with its space above and below) to the left of
    // where the staff begins.
    const CStaffLine* previous = m_painter.GetCurrentStaffLine();
    CStaffLine* found = nullptr;
    for (int i = 0; i < m_systemLine->GetStaffLineCount() && found == nullptr; ++i) {
        CStaffLine* staffLine = m_systemLine->GetStaffLine(i);
        if (staffLine == nullptr || m_painter.SetCurrentStaffLine(staffLine) != staffLine)
            continue;
        const tagLayoutRect rect = m_painter.GetCurrentStaffRect();
        const int64_t top = int64_t(rect.top) - staffLine->GetSpaceAbove();
        const int64_t bottom = int64_t(rect.bottom) + staffLine->GetSpaceBelow();
        if (pointer.logicalX < rect.left && pointer.logicalY >= top && pointer.logicalY <= bottom)
            found = staffLine;
    }
    if (previous != nullptr)
        m_painter.SetCurrentStaffLine(previous);
    return found;
}

void CScoreEditor::StaffPropertiesAt(const SPointerRecord& pointer, int32_t option) {
    CheckLayoutGeneration();
    HitTestPage(pointer);
    HitTestStaffLineAndSymbol(pointer, false, 0);
    if (m_staffLine == nullptr || m_staffLine->GetStaff() == nullptr)
        return;
    m_dragState = DragNone;
    if (m_insertPreview)
        m_insertPreview->SetFirstSkip(1);
    ClearHighlights(m_part);
    StaffProperties(m_staffLine->GetStaff(), m_staffLine, option);
}

int CScoreEditor::StaffProperties(CStaff* staff, CStaffLine* staffLine, int32_t option) {
    if (staff == nullptr || m_score == nullptr)
        return 2;
    CStaffPropDlg dialog(m_view != nullptr ? m_view->GetProgramSettings() : nullptr);
    CStaffPropDlgModel& model = dialog.GetModel();
    model.partName = staff->GetName();
    model.openedOnStaffLine = staffLine != nullptr;
    // The staff's type from its first shown measure (or its first measure).
    const CMeasure* measure = staff->GetFirstVisibleMeasure();
    if (measure == nullptr)
        measure = staff->GetMeasure(0);
    if (measure != nullptr) {
        const int32_t kind = KindOf(*staff);
        const CClefChunk* clef = measure->GetStartClef();
        const bool ownTuning = kind == CStaffPropDlgModel::KindTablature && clef != nullptr &&
                               clef->IsTablature() && !clef->GetTabStringPitches().empty();
        const int32_t lines = measure->GetParam(CMeasure::ParamLineCount);
        model.staffType =
            CStaffPropDlgModel::FindType(lines, measure->GetParam(CMeasure::ParamLineBase),
                                         measure->GetParam(CMeasure::ParamHiddenLines), kind, ownTuning);
        model.staffIsTablature = kind == CStaffPropDlgModel::KindTablature;
        if (kind == CStaffPropDlgModel::KindPercussion) {
            model.drumKits = staff->GetDrumKits();
            model.kitIndex = uint8_t(std::clamp(lines, 0, CDrumKitTable::kKitCount));
        } else if (kind == CStaffPropDlgModel::KindTablature) {
            // The tuning lists the highest string first; the measure counts strings from the lowest.
            const int32_t count = std::clamp(lines, 1, int32_t(tagTabTuning::kMaxStrings));
            model.tuning.count = count;
            for (int32_t i = 0; i < count; ++i)
                model.tuning.pitches[size_t(i)] = measure->GetTabStringPitch(count - 1 - i, 0);
        }
    }
    if (option != 0) {
        // The staff-type preset: "6-string Guitar TAB", on the staff-type page.
        model.applyStaffType = true;
        model.staffType = CStaffPropDlgModel::kTypeGuitarTab;
        dialog.SetOpenOnTypePage(true);
    }
    int result = 2;
    m_dialogOpen = true;
    result = dialog.DoModal();
    m_dialogOpen = false;
    if (result == CStaffPropDlg::kResultSpacing) {
        if (m_view != nullptr)
            m_view->PostCommand(kStaffSpacingCommand);
        return result;
    }
    if (result != 1)
        return result;
    const CStaffPropDlgModel choices = model;
    {
        // The group closes on the user-interface thread, after the worker.
        CGroupScope group(m_transaction, kLabelStaffProperties);
        RunBusyWorker(
            [&](CProgressDlg& progress) { ApplyStaffProperties(&progress, staff, staffLine, choices); });
    }
    EnsureLayoutCurrent();
    if (m_view != nullptr)
        m_view->UpdateAllViews();
    return result;
}

void CScoreEditor::ApplyStaffProperties(CProgressDlg* progress, CStaff* staff, CStaffLine* staffLine,
                                        const CStaffPropDlgModel& choices) {
    CPart* part = staff != nullptr ? staff->GetPart() : nullptr;
    CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
    if (grid == nullptr || grid->GetSystemCount() == 0)
        return;
    CGroupScope group(m_transaction, kLabelStaffProperties);
    if (progress != nullptr) {
        progress->SetStatusTextId(kProcessingText);
        progress->BeginPhase(kApplySteps);
    }
    const auto step = [progress] {
        if (progress != nullptr)
            progress->Step();
    };

    // 1. The part's line breaks, kept when the document minimises reformatting.
    const bool keepLineBreaks =
        m_view != nullptr && m_view->GetDocumentSettingInt(kSettingKeepLineBreaks) > 0;
    CLineLayoutSnapshot snapshot(part);
    if (keepLineBreaks)
        snapshot.Capture(false);

    // 2. The range: the staves (every staff of the part for scope 0) and the columns.
    const int32_t scope = choices.scope;
    std::vector<CStaff*> staves;
    if (scope == CStaffPropDlgModel::AllPartsAllSystems) {
        for (int i = 0; i < grid->GetStaffCount(); ++i)
            if (CStaff* each = grid->GetStaff(i))
                staves.push_back(each);
    } else {
        staves.push_back(staff);
    }
    const CSystemLine* line = staffLine != nullptr ? staffLine->GetSystemLine() : m_systemLine;
    const int lastColumn = grid->GetSystemCount() - 1;
    int first = 0;
    int last = lastColumn;
    if ((scope == CStaffPropDlgModel::SystemOnward || scope == CStaffPropDlgModel::CurrentSystem) &&
        line != nullptr && line->GetFirstSystem() != nullptr) {
        first = std::max(0, line->GetFirstSystem()->GetIndex());
        if (scope == CStaffPropDlgModel::CurrentSystem && line->GetLastSystem() != nullptr)
            last = std::clamp(line->GetLastSystem()->GetIndex(), first, lastColumn);
    }
    step();

    // 3. The current staff line's line spacing for the regular staves of the range.
    if (choices.applyLineSpacing && staffLine != nullptr) {
        const int32_t spacing = staffLine->GetLineSpacing();
        for (CStaff* each : staves)
            if (each->GetOssiaKind() == 0)
                each->SetLineSpacingInRange(m_transaction, spacing, first, last);
    }
    step();

    // 4. Visibility.
    if (choices.visibility) {
        if (choices.show != 0) {
            for (CStaff* each : staves)
                if (each->GetOssiaKind() == 0)
                    each->ShowMeasuresInRange(m_transaction, first, last, false);
        } else if (scope == CStaffPropDlgModel::CurrentSystem) {
            // Only the current printed system lets go of the staff; it keeps its last regular staff.
            const CSystemLine* own = staffLine != nullptr ? staffLine->GetSystemLine() : nullptr;
            if (own != nullptr && (staffLine->IsOssiaStaff() || own->CountNonOssiaStaves() > 1))
                staffLine->DeleteStaff(m_transaction);
        } else if (scope == CStaffPropDlgModel::SystemOnward) {
            part->HideStaffFrom(m_transaction, staff, first);
        } else if (scope == CStaffPropDlgModel::EntirePart) {
            part->HideStaffFrom(m_transaction, staff, 0);
        }
    }
    step();

    // 5. The edited percussion map for every staff of the range, ossia staves included.
    if (choices.percussionMapChanged) {
        for (CStaff* each : staves) {
            each->SetDrumSet(m_transaction, choices.drumKits);
            each->ComputeEventTimes();
        }
    }
    step();

    // 6. The staff type.
    if (choices.applyStaffType) {
        const CStaffPropDlgModel::SStaffType& type = choices.GetType();
        for (CStaff* each : staves) {
            const int count = each->GetMeasureCount();
            switch (type.kind) {
            case CStaffPropDlgModel::KindPercussion:
                if (!each->IsPercussion())
                    each->MakePercussion(m_transaction, progress);
                each->SetLineFormatInRange(m_transaction, first, last, type.lines, type.lowestLine,
                                           type.hiddenLines);
                break;
            case CStaffPropDlgModel::KindTablature: {
                const bool custom = choices.staffType == CStaffPropDlgModel::kTypeCustomTab;
                const int32_t strings = custom ? choices.tuning.count : type.lines;
                if (each->ConvertToTablature(m_transaction, strings,
                                             custom ? choices.tuning.pitches.data() : nullptr,
                                             choices.convertFingerings, progress)) {
                    each->SetLineSpacingInRange(m_transaction, kTablatureLineSpacing, 0, count - 1);
                    // A tablature staff shows all its lines.
                    each->SetLineFormatInRange(m_transaction, 0, count - 1, strings, 0x8005 - strings, 0);
                }
                break;
            }
            default: {
                const bool wasTablature = each->IsTablature();
                if (!wasTablature && !each->IsPercussion())
                    break;
                each->ConvertTabToStandard(m_transaction, progress);
                // The former percussion staff's hidden line is drawn again.
                each->SetLineFormatInRange(m_transaction, 0, count - 1, type.lines, type.lowestLine, 0);
                if (wasTablature)
                    each->SetLineSpacingInRange(m_transaction, kStandardLineSpacing, 0, count - 1);
                break;
            }
            }
        }
    }
    step();

    // 7. The line breaks put back, then the measures per line over the range.
    if (keepLineBreaks)
        snapshot.Apply(m_transaction);
    if (choices.setMeasures)
        part->SetMeasuresPerLine(m_transaction, first, last, choices.measuresPerLine);

    // 8. The part laid out again with every printed line storing its columns' widths.
    part->Relayout();
    part->RefreshPrintedSystems(m_transaction);
    step();
    if (progress != nullptr)
        progress->EndPhase();
}
