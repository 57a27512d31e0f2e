// The part's and the score's format passes: measures per printed line, the columns' stored widths taken from
// the layout, and the scale of the whole score.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpPartPageTemplates.h"
#include "score/undo/OpScoreTextStylesChange.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The part's text styles from this index on are its own; the standard ones keep their sizes.
constexpr int kFirstScaledStyle = CETextStyleMgr::kStandardStyleCount;

int32_t ScaledLength(int32_t value, int32_t percent) {
    return int32_t(std::clamp<int64_t>(int64_t(value) * percent / 100, INT32_MIN, INT32_MAX));
}

} // namespace

void CPart::SetMeasuresPerLine(COperationTransaction* transaction, int first, int last, int count) {
    if (!m_systemManager)
        return;
    count = std::max(count, 1);
    last = std::min(last, m_systemManager->GetSystemCount() - 1);
    // The layout holds the printed lines the walk looks up; each step lays the part out again.
    Relayout();
    for (int64_t index = std::max(first, 0); index <= last; index += count) {
        const CSystem* system = m_systemManager->GetSystem(int(index));
        const CSystemLine* line = system ? FindPrintedSystemOf(system) : nullptr;
        if (!line || line->GetColumnCount() == 0)
            break;
        int64_t lineWidth = 0;
        for (int c = 0; c < line->GetColumnCount(); ++c) {
            if (const CSystem* column = line->GetSystem(c))
                lineWidth += column->GetLaidOutWidth();
        }
        const int32_t width = int32_t(std::clamp<int64_t>(lineWidth / count, 1, INT32_MAX));
        const int lineFirst = m_systemManager->IndexOfSystem(line->GetFirstSystem());
        if (lineFirst < 0)
            break;
        for (int c = lineFirst; c < lineFirst + count && c < m_systemManager->GetSystemCount(); ++c) {
            if (CSystem* column = m_systemManager->GetSystem(c))
                column->Resize(transaction, width);
        }
        Relayout();
    }
}

void CPart::RefreshPrintedSystems(COperationTransaction* transaction) {
    // The lines are collected first: storing widths does not rebuild the layout, but keeps the walk plain.
    std::vector<CSystemLine*> lines;
    for (const std::unique_ptr<CScorePage>& page : m_pages) {
        for (int l = 0; l < page->GetLineCount(); ++l) {
            if (CSystemLine* line = page->GetLine(l))
                lines.push_back(line);
        }
    }
    for (CSystemLine* line : lines)
        line->StoreColumnWidths(transaction);
}

void CPart::ScaleSpacing(COperationTransaction* transaction, int32_t percent) {
    if (m_systemManager) {
        for (int column = 0; column < m_systemManager->GetSystemCount(); ++column) {
            if (CSystem* system = m_systemManager->GetSystem(column))
                system->ScaleFormat(transaction, percent);
        }
    }
    CPageTemplateSet scaled = m_pageTemplates;
    scaled.Scale(percent);
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpPartPageTemplates>(this, scaled));
    else
        m_pageTemplates = scaled;
}

void CScore::RefreshPrintedSystems(COperationTransaction* transaction) {
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->RefreshPrintedSystems(transaction);
}

void CScore::ScaleTextStylesAndSpacing(COperationTransaction* transaction, int32_t percent) {
    if (percent == 100 || percent < 1)
        return;
    if (m_textStyles.GetSize() > kFirstScaledStyle) {
        CETextStyleMgr styles = m_textStyles;
        for (int i = kFirstScaledStyle; i < styles.GetSize(); ++i) {
            tagETextStyle style = styles.GetAt(i);
            style.font.height = ScaledLength(style.font.height, percent);
            styles.SetAt(i, style);
        }
        if (IsRecording(transaction))
            transaction->Add(std::make_unique<COpScoreTextStylesChange>(this, styles));
        else
            m_textStyles = styles;
    }
    for (const std::unique_ptr<CPart>& part : m_parts)
        part->ScaleSpacing(transaction, percent);
}
