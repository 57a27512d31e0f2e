// The note stages' passes over one stave: measuring and tracing every stem, the head survey along the staff
// positions with its candidate merge, and the removal of candidates that lie on beams.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocHeadRows.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Head survey, in line spacings s of the stave.
constexpr int kTopLineCode = 131;             // + line count: the staff position code of the top line
constexpr int kMaxRunSpacings = 10;           // a black run longer than 10 s through a position is no head
constexpr double kMergeOverlapShare = 0.7;    // a box over 0.7 of the smaller one on the same rows joins it
constexpr size_t kMaxSurveyCandidates = 4096; // guard on the survey's list (far above any real stave)
// Heads beside a box.
constexpr int kProbeStemWidth = 3;   // pixels: the stem laid on a box's edge
constexpr int kWideBoxPermil = 1750; // a box wider than 1.75 s is probed at its right edge too
// Beams over candidates.
constexpr int kMinBeamSpacings = 2; // a traced beam shorter than 2 s removes nothing

TShortRect RectOf(const TBox& box) {
    return ShortRectFromBox(box);
}

TBox BoxOfRect(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool IsSkipped(const CLocStaveParams& params) {
    return params.GetStave() == nullptr || params.GetStave()->spacing < 1;
}

} // namespace

void CLocStave::MeasureStems(bool compare) {
    if (IsSkipped(m_params))
        return;
    for (int m = 0; m < m_stemCount; ++m) {
        try {
            GetStem(m).RefineStemEnds(m_params, compare);
        } catch (const CLocExc&) {
            // This stem keeps its ends as they were.
        }
    }
}

void CLocStave::TraceStems() {
    if (IsSkipped(m_params))
        return;
    for (int m = 0; m < m_stemCount; ++m) {
        try {
            GetStem(m).PrepareHeads(m_params);
        } catch (const CLocExc&) {
            // This stem goes on without tries of its own; Localise looks for them again.
        }
    }
    for (int m = 0; m < m_stemCount; ++m) {
        try {
            GetStem(m).Localise(m_params);
        } catch (const CLocExc&) {
            // This stem keeps no chord.
        }
    }
}

void CLocStave::ScanStaffPositions() {
    m_candidates.clear();
    const CRleImage* image = m_owner != nullptr ? m_owner->GetRleImage() : nullptr;
    if (IsSkipped(m_params) || image == nullptr || !image->IsBuilt())
        return;
    const TStave& stave = *m_params.GetStave();
    const int s = stave.spacing;
    const int lineCount = std::clamp<int>(stave.FirstSection().lineCount, 1, TStaveLines::kMaxLines);
    std::array<int, 2> sizes{};
    GetHeadSizes(m_params, stave.FirstSection(), sizes);
    const int w = (sizes[0] + 1) / 2;
    if (w < 1)
        return;
    const int pageWidth = image->GetWidth();
    const int pageHeight = image->GetHeight();
    const int lastLine = 2 * lineCount - 2;
    const int sections = std::clamp<int>(stave.sectionCount, 0, TStave::kMaxSections);

    for (int p = -lastLine; p <= 2 * lastLine - 1; ++p) {
        for (int k = 0; k + 1 < sections; ++k) {
            const TStaveLines& a = stave.sections[size_t(k)];
            const TStaveLines& b = stave.sections[size_t(k + 1)];
            const int64_t ya = a.GetPositionY(p);
            const int64_t yb = b.GetPositionY(p);
            const int64_t span = int64_t(b.x) - a.x + 1;
            if (span < 1)
                continue;
            for (int x = std::max(0, a.x); x < std::min(b.x, pageWidth); ++x) {
                const int y = int(ya + (int64_t(x) - a.x + 1) * (yb - ya) / span);
                if (y < 0 || y >= pageHeight)
                    continue;
                int runTop = y, runEnd = 0;
                if (image->GetColumnRun(x, runTop, runEnd) != 0)
                    continue;
                const int run = runEnd - runTop;
                if (run < s / 2 || run > kMaxRunSpacings * s)
                    continue;
                TShortRect tried;
                tried.Set(x - w, y - s / 2 + 1, x + w, y + s / 2 - 1);
                image->ClipShortRectToPage(tried);
                if (tried.IsEmpty())
                    continue;
                CLocNote note;
                note.Init(m_owner);
                if (note.FindHeadBesideStem(0, kTopLineCode + lineCount - p, tried, m_params) == 0)
                    continue;
                const TShortRect head = note.headBox.IsEmpty() ? tried : note.headBox;
                if (note.solid != 0)
                    m_params.AddFirstHeadWidth(head.Width());
                else
                    m_params.AddSecondHeadWidth(head.Width());
                const TBox found = BoxOfRect(head);
                if (!m_candidates.empty()) {
                    TBox& last = m_candidates.back();
                    const int64_t smaller =
                        std::min(int64_t(last.width) * last.height, int64_t(found.width) * found.height);
                    if (last.y == found.y && last.height == found.height && smaller > 0 &&
                        double(last.GetOverlapArea(found)) / double(smaller) > kMergeOverlapShare) {
                        last = UnionBox(last, found);
                        continue;
                    }
                }
                if (m_candidates.size() < kMaxSurveyCandidates)
                    m_candidates.push_back(found);
            }
        }
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const TBox& l, const TBox& r) { return l.x < r.x; });
    MergeCandidates();
}

void CLocStave::MergeCandidates() {
    std::vector<TBox> replacements;
    for (size_t i = 0; i < m_candidates.size();) {
        TBox group = m_candidates[i];
        int members = 1;
        for (size_t j = i + 1; j < m_candidates.size() && m_candidates[j].x <= group.x + group.width - 1;) {
            const TBox& other = m_candidates[j];
            if (group.GetOverlapWidth(other) > 0 && group.GetOverlapHeight(other) > 0) {
                group = UnionBox(group, other);
                m_candidates.erase(m_candidates.begin() + std::ptrdiff_t(j));
                ++members;
                j = i + 1;
            } else {
                ++j;
            }
        }
        if (members > 1) {
            m_candidates.erase(m_candidates.begin() + std::ptrdiff_t(i));
            FindHeadsBesideBox(group, replacements);
        } else {
            ++i;
        }
    }
    for (const TBox& box : replacements)
        if (m_candidates.size() < kMaxSurveyCandidates)
            m_candidates.push_back(box);
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const TBox& l, const TBox& r) { return l.x < r.x; });
}

int HeadProbeColumns(const TBox& box, int spacing, std::array<int, 2>& columns) {
    if (box.IsEmpty())
        return 0;
    columns[0] = box.x;
    if (int64_t(spacing) * kWideBoxPermil >= int64_t(box.width) * 1000)
        return 1;
    columns[1] = box.x + box.width - kProbeStemWidth;
    return 2;
}

void CLocStave::FindHeadsBesideBox(const TBox& box, std::vector<TBox>& out) {
    if (IsSkipped(m_params))
        return;
    std::array<int, 2> columns{};
    const int probes = HeadProbeColumns(box, m_params.GetStave()->spacing, columns);
    for (int i = 0; i < probes; ++i) {
        CLocStem stem;
        stem.Init(m_owner, true);
        stem.stemBox = RectOf(TBox{columns[size_t(i)], box.y, kProbeStemWidth, box.height});
        stem.box = stem.stemBox;
        try {
            stem.FindHeads(m_params);
        } catch (const CLocExc&) {
            continue;
        }
        for (int k = 0; k < std::min(stem.noteCount, CLocStem::kMaxNotes); ++k)
            out.push_back(BoxOfRect(stem.notes[size_t(k)].headBox));
    }
}

void CLocStave::RemoveCandidatesOnBeams() {
    if (IsSkipped(m_params))
        return;
    const int spacing = m_params.GetStave()->spacing;
    const CRleImage* image = m_owner != nullptr ? m_owner->GetRleImage() : nullptr;
    for (int m = 0; m < m_stemCount; ++m) {
        const CLocStem& stem = GetStem(m);
        for (const TLocBeamTrace& trace : stem.endTraces) {
            if (trace.present == 0 || std::abs(trace.x1 - trace.x0) + 1 < kMinBeamSpacings * spacing)
                continue;
            const int thickness = std::abs(trace.thickness);
            for (size_t c = m_candidates.size(); c-- > 0;) {
                const TBox& box = m_candidates[c];
                const bool crossed =
                    box.IsCrossedBySegment(trace.x0, trace.y0, trace.x1, trace.y1) ||
                    box.IsCrossedBySegment(trace.x0, trace.y0 + thickness, trace.x1, trace.y1 + thickness);
                // A beam whose band runs through the box, black there for at least 650 per mille of it,
                // covers the candidate too.
                TLocSegment band;
                band.Set(trace.x0, trace.y0, trace.x1, trace.y1, thickness);
                const bool inside = !crossed && image != nullptr && band.RunsThroughBox(box, *image);
                if (crossed || inside)
                    m_candidates.erase(m_candidates.begin() + std::ptrdiff_t(c));
            }
        }
    }
}
