// The score editor's side of the view's rulers: the draggable markers of the current page and printed
// system, and a dropped marker turned into a layout change.
//
// Marker ids carry their meaning; the per-staff ones add the staff line's index in the low byte. Positions
// are page units from the current page's top-left corner.

#include <algorithm>
#include <cstdint>

#include "platform/ProgressDlg.h"
#include "score/layout/LineLayoutSnapshot.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/undo/OpPartPageTemplates.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/RulerBar.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

// Marker ids.
constexpr int32_t kLeftIndent = 256, kRightIndent = 512, kNameIndent = 768, kSystemOffset = 1024,
                  kSpaceAbove = 1280, kStaffSize = 1536, kSpaceBelow = 1792, kTopMargin = 2048,
                  kBottomMargin = 2304, kTitleArea = 2560, kHeaderArea = 2816, kLeftMargin = 3072,
                  kRightMargin = 3328;
constexpr int32_t kStaffIndexMask = 0xff;
// The undo label "Change position".
constexpr uint32_t kChangePositionLabel = 44134;
// Document settings: the part names beside the systems, and keeping line breaks.
constexpr int32_t kPartNamesSetting = 8240;
constexpr int32_t kKeepLineBreaksSetting = 8251;
// The score parameter that says the score still has the layout it was recognised with.
constexpr int kRecognisedLayoutParam = 0;
// Colours (0x00BBGGRR) of the staff-gap markers (red) and the staff-size markers (blue): fill, dark, light.
constexpr uint32_t kGapColours[3] = {0x0000FF, 0x000033, 0xCCCCFF};
constexpr uint32_t kSizeColours[3] = {0xFF0000, 0x330000, 0xFFCCCC};
// The smallest staff size a drag gives.
constexpr int32_t kSmallestStaffSize = 2;

int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Whether the printed system shows part names beside it, for the modes that show them only on some.
bool ShowsPartNames(const CSystemLine& line, int32_t mode) {
    if (mode == 0 || mode == 2 || mode == 4)
        return true;
    if (mode != 1 && mode != 3)
        return false;
    for (int i = 0; i < line.GetStaffLineCount(); ++i) {
        const CStaff* staff = line.GetStaffLine(i)->GetStaff();
        if (staff != nullptr && ChooseStaffLabel(mode, line.IsFirstOfPart(), staff->GetName(),
                                                 staff->GetAbbreviation(), staff->GetRegularIndex())
                                    .shown)
            return true;
    }
    return false;
}

// The areas above the title's text and above the header's (composer's) text: the top margin, and for the
// header also the title block. A block's bottom is that plus the block's height and its text's offset.
int64_t AboveTitleArea(const CScorePage& page) {
    return int64_t(page.GetTemplate().topMargin) + page.GetTitleHeight();
}

int64_t AboveHeaderArea(const CScorePage& page) {
    return AboveTitleArea(page) + page.GetComposerHeight();
}

int64_t TitleAreaBottom(const CScorePage& page) {
    const CPart* part = page.GetPart();
    return AboveTitleArea(page) + (part != nullptr ? part->GetParam(CPart::ParamTitleOffset) : 0);
}

int64_t HeaderAreaBottom(const CScorePage& page) {
    const CPart* part = page.GetPart();
    return AboveHeaderArea(page) + (part != nullptr ? part->GetParam(CPart::ParamComposerOffset) : 0);
}

} // namespace

void CScoreEditor::FillRulers(CRulerBar& vertical, CRulerBar& horizontal) {
    CheckLayoutGeneration();
    vertical.ClearMarkers();
    horizontal.ClearMarkers();
    if (m_view == nullptr || m_view->IsImagePane() || m_page == nullptr)
        return;
    const bool preview = m_view->IsInPrintPreview();
    const uint32_t mode = GetPalette().GetToolMode();
    const bool viewing = (mode & (CPaletteManager::ModeZoom | CPaletteManager::ModeHand)) != 0;
    if (!preview && !m_drawingInProgress && !viewing && m_systemLine != nullptr) {
        const CPageTemplate& page = m_page->GetTemplate();
        CSystemLine& line = *m_systemLine;
        horizontal.AddDefaultMarker(Clamp32(int64_t(page.leftMargin) + line.GetLeftIndent()), kLeftIndent, 0,
                                    0);
        horizontal.AddDefaultMarker(Clamp32(int64_t(page.width) - page.rightMargin - line.GetRightIndent()),
                                    kRightIndent, 0, 0);
        const int32_t partNames = m_view->GetDocumentSettingInt(kPartNamesSetting);
        if (ShowsPartNames(line, partNames))
            horizontal.AddDefaultMarker(Clamp32(int64_t(page.leftMargin) + line.GetNameOffset()), kNameIndent,
                                        1, 0);
        // The first page's title and header blocks end where their texts stand: the block's height plus the
        // part's offset of the text below the top margin. They sit on the inner row, so that the system's
        // top marker on the outer row, often at the same place, does not hide them.
        if (m_page->GetTitleHeight() != 0)
            vertical.AddDefaultMarker(Clamp32(TitleAreaBottom(*m_page)), kTitleArea, 0, 0);
        if (m_page->GetComposerHeight() != 0)
            vertical.AddDefaultMarker(Clamp32(HeaderAreaBottom(*m_page)), kHeaderArea, 0, 0);
        vertical.AddDefaultMarker(Clamp32(int64_t(line.GetTop()) + line.GetTopOffset()), kSystemOffset, 1, 0);
        const int count = std::min(line.GetStaffLineCount(), kStaffIndexMask + 1);
        for (int i = 0; i < count; ++i) {
            CStaffLine* staffLine = line.GetStaffLine(i);
            const int64_t top = line.GetStaffTop(staffLine);
            const int64_t bottom = top + staffLine->GetStaffHeight();
            vertical.AddMarker(Clamp32(top), kSpaceAbove + i, 0, 0, kGapColours[0], kGapColours[1],
                               kGapColours[2]);
            vertical.AddMarker(Clamp32(bottom), kStaffSize + i, 0, 0, kSizeColours[0], kSizeColours[1],
                               kSizeColours[2]);
            if (i + 1 == count)
                vertical.AddMarker(Clamp32(bottom + staffLine->GetSpaceBelow()), kSpaceBelow + i, 0, 0,
                                   kGapColours[0], kGapColours[1], kGapColours[2]);
        }
    }
    if (preview && !m_drawingInProgress && m_part != nullptr &&
        m_part->GetPageTemplates().GetMode() == CPageTemplateSet::ModeCenterOnPage) {
        const CPageTemplate& page = m_page->GetTemplate();
        vertical.AddDefaultMarker(page.topMargin, kTopMargin, 1, 1);
        vertical.AddDefaultMarker(Clamp32(int64_t(page.height) - page.bottomMargin), kBottomMargin, 1, 1);
        horizontal.AddDefaultMarker(page.leftMargin, kLeftMargin, 1, 0);
        horizontal.AddDefaultMarker(Clamp32(int64_t(page.width) - page.rightMargin), kRightMargin, 1, 0);
    }
}

void CScoreEditor::MoveRulerMarker(int32_t id, int32_t position) {
    CheckLayoutGeneration();
    if (m_score == nullptr || m_part == nullptr || m_page == nullptr)
        return;
    const CPageTemplate page = m_page->GetTemplate();
    CSystemLine* line = m_systemLine;
    const int32_t kind = id & ~kStaffIndexMask;
    const int staffIndex = id & kStaffIndexMask;
    CStaffLine* staffLine = nullptr;
    if (kind == kSpaceAbove || kind == kStaffSize || kind == kSpaceBelow) {
        staffLine = line != nullptr && staffIndex < line->GetStaffLineCount() ? line->GetStaffLine(staffIndex)
                                                                              : nullptr;
        if (staffLine == nullptr)
            return;
        // A one-line staff has no size to drag.
        if (kind == kStaffSize && staffLine->GetTopLine() == staffLine->GetBottomLine())
            return;
    } else if (kind == kTitleArea || kind == kHeaderArea) {
        // Only a page that shows the block has its marker.
        if ((kind == kTitleArea ? m_page->GetTitleHeight() : m_page->GetComposerHeight()) == 0)
            return;
    } else if (kind != kTopMargin && kind != kBottomMargin && kind != kLeftMargin && kind != kRightMargin &&
               line == nullptr) {
        return;
    }
    const bool keepBreaks = m_view != nullptr && m_view->GetDocumentSettingInt(kKeepLineBreaksSetting) > 0;
    CGroupScope group(m_transaction, kChangePositionLabel);
    bool clearManualLayout = true;
    switch (kind) {
    case kLeftIndent:
    case kRightIndent: {
        // A worker step under a progress dialog: with line breaks kept, they are captured before and applied
        // after the indent changes.
        clearManualLayout = false;
        CPart* part = m_part;
        CScore* score = m_score;
        COperationTransaction* transaction = m_transaction;
        CProgressDlg progress(
            [=](CProgressDlg&, void*) -> int32_t {
                CLineLayoutSnapshot snapshot(part);
                if (keepBreaks)
                    snapshot.Capture(false);
                if (kind == kLeftIndent)
                    line->SetLeftIndent(transaction, Clamp32(int64_t(position) - page.leftMargin));
                else
                    line->SetRightIndent(transaction,
                                         Clamp32(int64_t(page.width) - page.rightMargin - position));
                if (keepBreaks)
                    snapshot.Apply(transaction);
                else if (score->GetParam(kRecognisedLayoutParam) != 0)
                    score->SetParam(transaction, kRecognisedLayoutParam, 0);
                return 1;
            },
            nullptr);
        progress.RunWorker();
        break;
    }
    case kNameIndent:
        line->SetNameOffset(m_transaction, Clamp32(int64_t(position) - page.leftMargin));
        break;
    case kSystemOffset:
        line->SetTopOffset(m_transaction, Clamp32(int64_t(position) - line->GetTop()));
        break;
    case kSpaceAbove: {
        // The whole gap between this staff and the one above, shared evenly between them.
        const int64_t top = line->GetStaffTop(staffLine);
        CStaffLine* previous = staffIndex > 0 ? line->GetStaffLine(staffIndex - 1) : nullptr;
        int64_t gap = int64_t(position) + staffLine->GetSpaceAbove() - top;
        if (previous != nullptr)
            gap += previous->GetSpaceBelow();
        gap = std::max<int64_t>(0, gap);
        if (previous != nullptr) {
            previous->SetSpaceBelow(m_transaction, Clamp32(gap / 2));
            staffLine->SetSpaceAbove(m_transaction, Clamp32(gap - gap / 2));
        } else {
            staffLine->SetSpaceAbove(m_transaction, Clamp32(gap));
        }
        break;
    }
    case kStaffSize: {
        const int64_t top = line->GetStaffTop(staffLine);
        const int64_t steps = int64_t(staffLine->GetTopLine()) - staffLine->GetBottomLine();
        const int64_t size = (int64_t(position) - top) * 2 / steps;
        staffLine->SetLineSpacing(m_transaction, Clamp32(std::max<int64_t>(kSmallestStaffSize, size)));
        break;
    }
    case kSpaceBelow: {
        const int64_t top = line->GetStaffTop(staffLine);
        const int64_t below = int64_t(position) - top - staffLine->GetStaffHeight();
        staffLine->SetSpaceBelow(m_transaction, Clamp32(std::max<int64_t>(0, below)));
        break;
    }
    case kTitleArea:
        m_part->SetParam(m_transaction, CPart::ParamTitleOffset,
                         Clamp32(int64_t(position) - AboveTitleArea(*m_page)));
        break;
    case kHeaderArea:
        m_part->SetParam(m_transaction, CPart::ParamComposerOffset,
                         Clamp32(int64_t(position) - AboveHeaderArea(*m_page)));
        break;
    case kTopMargin:
    case kBottomMargin:
    case kLeftMargin:
    case kRightMargin: {
        // The current page's template in a copy of the part's set takes the new margin, as an adjustment
        // of the page's centred place; the part takes the new set.
        CPageTemplateSet templates = m_part->GetPageTemplates();
        const int32_t slot = m_page->GetPageIndex();
        int32_t changed = 0;
        switch (kind) {
        case kTopMargin:
            changed = templates.AdjustTopOffset(slot, Clamp32(int64_t(position) - page.topMargin));
            break;
        case kBottomMargin:
            changed = templates.AdjustBottomOffset(
                slot, Clamp32(int64_t(page.height) - position - page.bottomMargin));
            break;
        case kLeftMargin:
            changed = templates.AdjustLeftOffset(slot, Clamp32(int64_t(position) - page.leftMargin));
            break;
        default:
            changed =
                templates.AdjustRightOffset(slot, Clamp32(int64_t(page.width) - position - page.rightMargin));
            break;
        }
        if (changed == 0)
            return;
        CLineLayoutSnapshot snapshot(m_part);
        const bool sideways = kind == kLeftMargin || kind == kRightMargin;
        if (sideways && keepBreaks)
            snapshot.Capture(false);
        if (m_transaction != nullptr)
            m_transaction->Add(std::make_unique<COpPartPageTemplates>(m_part, templates));
        if (sideways && keepBreaks) {
            m_part->Relayout();
            snapshot.Apply(m_transaction);
        }
        break;
    }
    default:
        return;
    }
    if (clearManualLayout && m_score->GetParam(kRecognisedLayoutParam) != 0)
        m_score->SetParam(m_transaction, kRecognisedLayoutParam, 0);
    m_part->Relayout();
    m_generationSeen = 0;
    RefreshLayoutState();
}
