// The editor's commands on the score's shape: the score header, Format Score and adding empty pages.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpScoreTextStylesChange.h"
#include "score/undo/OpScoreTitleComposer.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/AddEmptyPagesDlg.h"
#include "ui/dialogs/FirstPageDlg.h"
#include "ui/dialogs/FormatScoreDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kLabelChangeHeader = 44103;
constexpr uint32_t kLabelAddEmptyPages = 44165;
constexpr uint32_t kLabelFormatScore = 44166;
// The text styles of the title and of the composer.
constexpr int kTitleStyle = 2;
constexpr int kComposerStyle = 3;
// Program setting 48: lengths in centimetres when 1, else in inches; page units per unit and the unit's
// name.
constexpr int32_t kSettingMetricUnits = 48;
// This factor and the centimetre one measure the same page unit: 9144 / 2.54 = 3600. A change to
// one must keep that ratio, or the two unit settings would store different lengths for the same
// distance.
constexpr int32_t kUnitsPerInch = 9144;
constexpr int32_t kUnitsPerCentimetre = 3600;
constexpr uint32_t kInchesText = 52000;
constexpr uint32_t kCentimetresText = 52001;
// The optimal scale fits the largest page into 7.48 × 10 inches: these over the page's size give percent.
constexpr int64_t kOptimalWidthTimesPercent = 6840000;
constexpr int64_t kOptimalHeightTimesPercent = 9144000;
// Must equal the number of step() calls in ApplyFormatScore, which run whether or not their box is
// ticked.
constexpr int32_t kFormatSteps = 5;

// Sets a flag for a scope and gives the old value back at its end.
class CFlagScope {
public:
    // The old value is copied before the body overwrites the flag. Giving back that value, and not
    // plain false, lets scopes on the same flag nest.
    CFlagScope(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~CFlagScope() { m_flag = m_old; }
    // A copy would restore the flag a second time at its own end, so copying is ruled out.
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// The unit's name as the string table has it, or its English name where the table lacks it.
std::string UnitText(bool metric) {
    std::string text = LoadString(metric ? kCentimetresText : kInchesText);
    if (text.empty())
        text = metric ? "cm" : "inches";
    return text;
}

} // namespace

// Runs one step through the progress dialog's worker, with the view marked busy around it. The
// worker's lambda holds the step by reference, so the step may run only while this call is still
// on the stack.
void CScoreEditor::RunBusyWorker(const std::function<void(CProgressDlg&)>& step) {
    // Views paint their last picture and timers and input leave the score alone while the worker changes it.
    if (m_view != nullptr)
        m_view->SetDocumentBusy(true);
    CProgressDlg dialog(
        [&step](CProgressDlg& progress, void*) -> int32_t {
            step(progress);
            // The result is fixed, so a step cannot report failure this way; it has to leave its
            // outcome in what it captured.
            return 1;
        },
        nullptr);
    dialog.RunWorker();
    if (m_view != nullptr)
        m_view->SetDocumentBusy(false);
}

// ---- Score header

void CScoreEditor::EditScoreHeader() {
    if (m_score == nullptr)
        return;
    // The layout state is refreshed before m_part is read, so the part edited below is the one
    // that is current after the refresh.
    RefreshLayoutState();
    CPart* part = m_part;
    if (part == nullptr)
        return;
    // A score's style table always holds the five standard styles, so styles 2 and 3 are there.
    const CETextStyleMgr& styles = m_score->GetTextStyles();
    // The dialog starts from the score's present values. Each one is compared with the score again
    // afterwards, so accepting without a change records no operation.
    SFirstPageValues values;
    values.title = m_score->GetTitle();
    values.composer = m_score->GetComposer();
    values.partName = part->GetName();
    values.showTitle = part->GetParam(CPart::ParamShowTitle) != 0;
    values.showComposer = part->GetParam(CPart::ParamShowComposer) != 0;
    values.titleFont = styles.GetAt(kTitleStyle).font;
    values.titleColour = styles.GetAt(kTitleStyle).colour;
    values.composerFont = styles.GetAt(kComposerStyle).font;
    values.composerColour = styles.GetAt(kComposerStyle).colour;
    bool accepted = false;
    {
        // The inner block ends the flag's scope as soon as the dialog closes, so m_dialogOpen has
        // its old value back before the score is changed.
        CFlagScope open(m_dialogOpen, true);
        accepted = RunFirstPageDialog(values);
    }
    // m_score is tested again because it is a member that can change while the dialog runs.
    if (!accepted || m_score == nullptr)
        return;

    {
        CGroupScope group(m_transaction, kLabelChangeHeader);
        // Decides how the title and the styles are written: as an operation added to the
        // transaction, or straight into the score when nothing is being recorded.
        const bool recording = IsRecording(m_transaction);
        // Title and composer travel together, so a change to either one writes both.
        if (values.title != m_score->GetTitle() || values.composer != m_score->GetComposer()) {
            if (recording)
                m_transaction->Add(
                    std::make_unique<COpScoreTitleComposer>(m_score, values.title, values.composer));
            else
                m_score->SetTitleAndComposer(values.title, values.composer);
        }
        if (values.partName != part->GetName())
            part->SetNameWithUndo(m_transaction, values.partName);
        const std::pair<int, bool> flags[] = {{CPart::ParamShowTitle, values.showTitle},
                                              {CPart::ParamShowComposer, values.showComposer}};
        // The stored parameter is compared as on or off. A stored 5 with the box ticked already
        // counts as on and is not rewritten to 1.
        for (const auto& [index, on] : flags) {
            if ((part->GetParam(index) != 0) != on)
                part->SetParam(m_transaction, index, on ? 1 : 0);
        }
        // The edits go into a copy of the whole table. This keeps the other styles and the
        // remaining fields of these two, and leaves the score's own table untouched for the
        // comparison below.
        CETextStyleMgr changed = m_score->GetTextStyles();
        tagETextStyle title = changed.GetAt(kTitleStyle);
        title.font = values.titleFont;
        title.colour = values.titleColour;
        tagETextStyle composer = changed.GetAt(kComposerStyle);
        composer.font = values.composerFont;
        composer.colour = values.composerColour;
        changed.SetAt(kTitleStyle, title);
        changed.SetAt(kComposerStyle, composer);
        if (!(changed == m_score->GetTextStyles())) {
            if (recording)
                m_transaction->Add(std::make_unique<COpScoreTextStylesChange>(m_score, changed));
            else
                m_score->GetTextStyles() = changed;
        }
    }
    // Runs after the group has closed, so layout and repaint see all the header changes at once.
    EnsureLayoutCurrent();
    if (m_view != nullptr)
        m_view->UpdateAllViews();
}

// ---- Format Score

SFormatScoreValues CScoreEditor::MakeFormatScoreValues(int32_t unitsPerUnit) {
    SFormatScoreValues values;
    // The factor also identifies the unit: exactly kUnitsPerCentimetre means centimetres, and any
    // other value is labelled as inches.
    values.unitText = UnitText(unitsPerUnit == kUnitsPerCentimetre);
    values.measuresPerSystem = m_systemLine != nullptr ? m_systemLine->GetColumnCount() : 1;
    // The indent is read from the part's very first system, while the spacing and staff distances
    // below come from the current line. A field whose source is absent keeps the default of
    // SFormatScoreValues.
    const CSystemManager* grid = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    if (const CSystem* first = grid != nullptr ? grid->GetSystem(0) : nullptr)
        values.indent =
            CFormatScoreDlgModel::ToUnit(first->GetProperty(CSystem::PropertyLeftIndent), unitsPerUnit);
    if (const CSystem* lineStart = m_systemLine != nullptr ? m_systemLine->GetFirstSystem() : nullptr)
        values.betweenSystems =
            CFormatScoreDlgModel::ToUnit(lineStart->GetProperty(CSystem::PropertySpacing), unitsPerUnit);
    if (const CMeasure* measure = m_staffLine != nullptr ? m_staffLine->GetMeasure(0) : nullptr) {
        values.overStaff =
            CFormatScoreDlgModel::ToUnit(measure->GetParam(CMeasure::ParamDistanceAbove), unitsPerUnit);
        values.belowStaff =
            CFormatScoreDlgModel::ToUnit(measure->GetParam(CMeasure::ParamDistanceBelow), unitsPerUnit);
    }
    // The optimal scale fits the largest page; a score without pages keeps 100 %.
    int64_t widest = 0;
    int64_t tallest = 0;
    // The loop stops at the first null page. Width and height are tracked apart, so the widest and
    // the tallest page may be different ones.
    for (int i = 0; const CScorePage* page = m_score->GetPage(i); ++i) {
        widest = std::max<int64_t>(widest, page->GetWidth());
        tallest = std::max<int64_t>(tallest, page->GetHeight());
    }
    // At 3600 units per centimetre, a page of 21 by 29.7 cm is 75600 by 106920 units. The
    // divisions give 90 and 85, and the smaller, 85 percent, fits both ways. The test for positive
    // sizes prevents a division by zero, and the lower bound of 1 keeps a huge page from yielding
    // 0 percent.
    if (widest > 0 && tallest > 0)
        values.optimalScalePercent = int32_t(std::clamp<int64_t>(
            std::min(kOptimalWidthTimesPercent / widest, kOptimalHeightTimesPercent / tallest), 1,
            INT32_MAX));
    return values;
}

// Fills the dialog from the score, then applies the accepted values on the worker inside one undo
// group. Result 1 applies them, 3 goes on to the page setup and drops what was entered, and any
// other result changes nothing.
void CScoreEditor::FormatScore() {
    if (m_score == nullptr)
        return;
    RefreshLayoutState();
    if (m_part == nullptr)
        return;
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    // Without a view there are no settings to ask, and lengths are then in inches.
    const bool metric = settings != nullptr && settings->GetPreferenceInt(kSettingMetricUnits) == 1;
    // The same factor turns page units into dialog lengths and back again in ApplyFormatScore.
    // Mixing the two factors would scale every length by 2.54.
    const int32_t unitsPerUnit = metric ? kUnitsPerCentimetre : kUnitsPerInch;
    SFormatScoreValues values = MakeFormatScoreValues(unitsPerUnit);
    int result = 2;
    {
        CFlagScope open(m_dialogOpen, true);
        result = RunFormatScoreDialog(values);
    }
    if (result == 3) {
        PageSetup();
        return;
    }
    if (result != 1)
        return;
    {
        // A group that recorded nothing (every box clear) leaves no undo step.
        CGroupScope group(m_transaction, kLabelFormatScore);
        // The group is opened outside the worker, so whatever the worker records falls into one
        // undo step. The captured locals outlive the call.
        RunBusyWorker([&](CProgressDlg& progress) { ApplyFormatScore(&progress, values, unitsPerUnit); });
    }
    EnsureLayoutCurrent();
    if (m_view != nullptr)
        m_view->UpdateAllViews();
}

// Carries out the ticked boxes in a fixed order: indent, measures per system, spacing, scale,
// punctuation. Scaling follows the spacing and so acts on the new distances, and the columns are
// respaced last, after the text and spacing have their final size. A null progress is allowed and
// only drops the display. A scale below kMinScale is raised to it.
void CScoreEditor::ApplyFormatScore(CProgressDlg* progress, const SFormatScoreValues& values,
                                    int32_t unitsPerUnit) {
    CPart* part = m_part;
    if (part == nullptr || m_score == nullptr)
        return;
    auto toPageUnits = [unitsPerUnit](double value) {
        return CFormatScoreDlgModel::ToPageUnits(value, unitsPerUnit);
    };
    if (progress != nullptr) {
        progress->BeginPhase(kFormatSteps);
        progress->SetStatusTextId(kLabelFormatScore);
    }
    auto step = [progress] {
        if (progress != nullptr)
            progress->Step(1);
    };
    if (values.setUpIndents)
        part->SetFirstSystemIndent(m_transaction, toPageUnits(values.indent));
    // Counted even when the box is clear, so the phase still reaches its kFormatSteps.
    step();
    // The range starts at column 0 and ends at the largest 32-bit signed value, so it covers the
    // part to its end without asking for the column count.
    if (values.setMeasuresPerSystem)
        part->SetMeasuresPerLine(m_transaction, 0, 0x7fffffff, values.measuresPerSystem);
    step();
    if (values.setUpSpacing)
        part->SetSystemFormat(m_transaction, toPageUnits(values.betweenSystems),
                              toPageUnits(values.overStaff), toPageUnits(values.belowStaff));
    step();
    // Scaling needs pages to scale; a score without any is left alone.
    if (values.scaleScore && m_score->GetPage(0) != nullptr)
        m_score->ScaleTextStylesAndSpacing(m_transaction,
                                           std::max(values.scalePercent, CFormatScoreDlgModel::kMinScale));
    step();
    // Punctuation: the part's columns spaced again from their contents.
    if (values.applyPunctuation)
        part->RespaceAllSystems(m_transaction);
    step();
    if (progress != nullptr)
        progress->EndPhase();
}

// ---- Add empty pages

void CScoreEditor::AddEmptyPages() {
    if (m_score == nullptr)
        return;
    RefreshLayoutState();
    if (m_part == nullptr)
        return;
    // The dialog is offered the shape of the current page and line, raised to at least 1 if a
    // count is 0. Without a page or line it is offered 3.
    int32_t systems = m_page != nullptr ? std::max(m_page->GetLineCount(), 1) : 3;
    int32_t measures = m_systemLine != nullptr ? std::max(m_systemLine->GetColumnCount(), 1) : 3;
    bool accepted = false;
    {
        CFlagScope open(m_dialogOpen, true);
        accepted = RunAddEmptyPagesDialog(systems, measures);
    }
    if (!accepted)
        return;
    {
        // The appended systems form one undo step, which is closed before the layout is brought up
        // to date.
        CGroupScope group(m_transaction, kLabelAddEmptyPages);
        m_part->AppendSystems(m_transaction, systems, measures);
    }
    EnsureLayoutCurrent();
    if (m_view != nullptr)
        m_view->UpdateAllViews();
}
