#include "score/layout/ScorePage.h"

#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"

CScorePage::CScorePage(const CPageTemplate& pageTemplate, int32_t pageIndex, CPart* part)
    : m_template(pageTemplate), m_pageIndex(pageIndex), m_part(part) {
    m_lines.reserve(10);
}

CScorePage::~CScorePage() = default;

int32_t CScorePage::GetUsableWidth() const {
    return m_template.width - m_template.leftMargin - m_template.rightMargin;
}

int32_t CScorePage::GetUsableHeight() const {
    return m_template.height - m_template.topMargin - m_template.bottomMargin;
}

bool CScorePage::AddLine(std::unique_ptr<CSystemLine>& line) {
    if (!line)
        return false;
    line->DistributeWidth(GetUsableWidth());
    line->BuildStaffLines();
    const int64_t usable = GetUsableHeight();
    if (!m_lines.empty()) {
        const int64_t needed =
            int64_t(m_titleHeight) + m_composerHeight + m_usedHeight + line->ComputeHeight();
        if (needed > usable || line->StartsWithPageBreak())
            return false;
    }
    if (line->ComputeHeight() > usable)
        line->ShrinkSpacing(int32_t(line->ComputeHeight() - usable));
    m_usedHeight += line->ComputeHeight();
    line->SetPage(this);
    CSystemLine* added = line.get();
    m_lines.push_back(std::move(line));
    added->Respace();
    return true;
}

void CScorePage::FitHeightToContent() {
    if (m_lines.empty())
        return;
    m_template.height = m_composerHeight + m_titleHeight + m_template.bottomMargin + m_template.topMargin +
                        m_lines.front()->ComputeHeight();
}

void CScorePage::RelayoutLines() {
    for (const std::unique_ptr<CSystemLine>& line : m_lines)
        line->Relayout(false);
}

CSystemLine* CScorePage::GetLine(int i) const {
    if (i < 0 || size_t(i) >= m_lines.size())
        return nullptr;
    return m_lines[size_t(i)].get();
}

int CScorePage::GetLineIndex(const CSystemLine* line) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].get() == line)
            return int(i);
    }
    return -1;
}

bool CScorePage::IsFirstLine(const CSystemLine* line) const {
    return !m_lines.empty() && m_lines.front().get() == line;
}

bool CScorePage::IsLastLine(const CSystemLine* line) const {
    return !m_lines.empty() && m_lines.back().get() == line;
}

int32_t CScorePage::GetLineTop(const CSystemLine* line) const {
    int64_t top = int64_t(m_template.topMargin) + m_titleHeight + m_composerHeight;
    for (const std::unique_ptr<CSystemLine>& each : m_lines) {
        if (each.get() == line)
            break;
        top += each->ComputeHeight();
    }
    return int32_t(top);
}

CSystemLine* CScorePage::GetPreviousLine(const CSystemLine* line, bool acrossPages) const {
    if (!line)
        return m_lines.empty() ? nullptr : m_lines.back().get();
    const int index = GetLineIndex(line);
    if (index > 0)
        return m_lines[size_t(index) - 1].get();
    if (index == 0 && acrossPages) {
        const CScorePage* previous = GetPreviousPage();
        return previous ? previous->GetPreviousLine(nullptr, false) : nullptr;
    }
    return nullptr;
}

CSystemLine* CScorePage::GetNextLine(const CSystemLine* line, bool acrossPages) const {
    if (!line)
        return m_lines.empty() ? nullptr : m_lines.front().get();
    const int index = GetLineIndex(line);
    if (index >= 0 && size_t(index) + 1 < m_lines.size())
        return m_lines[size_t(index) + 1].get();
    if (index >= 0 && acrossPages) {
        const CScorePage* next = GetNextPage();
        return next ? next->GetNextLine(nullptr, false) : nullptr;
    }
    return nullptr;
}

bool CScorePage::IsFirstPage() const {
    return m_part && !m_part->GetPages().empty() && m_part->GetPages().front().get() == this;
}

CScorePage* CScorePage::GetPreviousPage() const {
    if (!m_part)
        return nullptr;
    const auto& pages = m_part->GetPages();
    for (size_t i = 1; i < pages.size(); ++i) {
        if (pages[i].get() == this)
            return pages[i - 1].get();
    }
    return nullptr;
}

CScorePage* CScorePage::GetNextPage() const {
    if (!m_part)
        return nullptr;
    const auto& pages = m_part->GetPages();
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        if (pages[i].get() == this)
            return pages[i + 1].get();
    }
    return nullptr;
}
