#include "recognition/symbols/SymbolClassifierPass.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveSegmentIndex.h"
#include "recognition/notes/LocNote.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Rest kinds of the rest manager (the note value: 2 whole, 3 half, 4 quarter, ... 9 a 128th).
constexpr int kWholeRest = 2;
constexpr int kHalfRest = 3;

// Accidental flags of a note head.
constexpr int kSharp = 128;
constexpr int kFlat = 32;
constexpr int kNatural = 8;
constexpr int kDoubleFlat = 48;
constexpr int kDoubleSharp = 192;

// Spacings: an accidental ends at least this far left of its head's centre column. A head is about one
// and a quarter spacings wide, so a sign ending nearer than this runs into the head's own ink; it is a piece
// of the head (its left part with a ledger line stub is often classified as a double sharp).
constexpr double kAccidentalHeadClearance = 0.75;

// Part of a block rest's height that must lie in the band between lines 1 and 2.
constexpr double kBlockRestInBand = 0.7;

// The paper and ink values of the leftover image.
constexpr uint8_t kInk = 0;
constexpr uint8_t kPaper = 255;

int CentreColumn(const TBox& box) {
    return int((2 * int64_t(box.x) + box.width - 1) / 2);
}

int64_t Bottom(const TBox& box) {
    return int64_t(box.y) + box.height;
}

// The lines of the stave at column x.
TStaveLines LinesAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.lineCount = 5;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    lines.lineCount = std::clamp<int32_t>(lines.lineCount, 1, TStaveLines::kMaxLines);
    return lines;
}

// True when the box lies between the top line minus margin and the bottom line plus margin at its centre
// column (the box's bottom is its first row below it).
bool IsWithinStave(const CLocStave& stave, const TBox& box, int margin) {
    const auto [top, bottom] = stave.GetStaveBandAt(CentreColumn(box));
    return int64_t(box.y) >= int64_t(top) - margin && Bottom(box) <= int64_t(bottom) + margin;
}

// Paints the rows y .. y + height - 1 of column x with value, clipped to the image.
void PaintColumn(std::vector<uint8_t>& pixels, const TGreyImage& image, const TBox& piece, uint8_t value) {
    if (piece.x < 0 || piece.x >= image.width)
        return;
    const int first = std::max(piece.y, 0);
    const int end = int(std::min<int64_t>(Bottom(piece), image.height));
    for (int y = first; y < end; ++y)
        pixels[size_t(y) * size_t(image.width) + size_t(piece.x)] = value;
}

} // namespace

CSymbolClassifierPass::CSymbolClassifierPass(sagacor::Sagacor* library) : m_library(library) {}

CSymbolClassifierPass::~CSymbolClassifierPass() = default;

CSymbolClassifierPass::TResult CSymbolClassifierPass::ClassifySymbol(const TBox& box) {
    if (m_library == nullptr)
        return std::make_shared<sagacor::SymbolData>();
    return m_library->ClassifyMusicalSymbol(box);
}

CSymbolClassifierPass::TNearStave CSymbolClassifierPass::FindNearStave(const TBox& box) const {
    TNearStave near;
    if (m_hub == nullptr)
        return near;
    try {
        near.stave = m_hub->FindNearestStave(RectFromBox(box), &near.index);
    } catch (const CLocExc&) {
        // A stave record whose parameters are not set up gives no stave to measure against.
        near.stave = nullptr;
    }
    const TStave* stave = near.stave != nullptr ? near.stave->GetParams().GetStave() : nullptr;
    if (stave == nullptr) {
        near = TNearStave{};
        return near;
    }
    near.spacing = stave->spacing;
    near.height = near.stave->GetParams().GetStaveHeight();
    return near;
}

// ---- Run

void CSymbolClassifierPass::Run(std::span<const TBox> candidates) {
    // 1. The working lists are empty and hold the candidates.
    m_candidates.assign(candidates.begin(), candidates.end());
    m_inside.clear();
    m_refined.clear();
    m_setAside.clear();
    m_toClassify.clear();
    m_unsure.clear();
    m_sure.clear();

    // 2. Only candidates wholly inside the page go on.
    for (const TBox& box : m_candidates) {
        if (!box.IsEmpty() && box.x >= 0 && box.y >= 0 && int64_t(box.x) + box.width <= m_leftover.width &&
            Bottom(box) <= m_leftover.height)
            m_inside.push_back(box);
    }

    // 3. The working copy has no staff lines, and one blob finder reads it.
    MakeWorkingCopy();

    // 4. Every candidate is refined to its symbol's box; equal boxes are kept once.
    for (const TBox& candidate : m_inside) {
        const TBox box = RefineSymbolBox(candidate);
        if (std::find(m_refined.begin(), m_refined.end(), box) == m_refined.end())
            m_refined.push_back(box);
    }
    m_blobFinder.reset();
    std::vector<uint8_t>().swap(m_working);

    // 5. Boxes too small or too large for the net are set aside.
    for (const TBox& box : m_refined)
        (IsClassifiedSize(box) ? m_toClassify : m_setAside).push_back(box);

    // 6. Each remaining box is classified once; a large enough margin makes the answer sure.
    for (const TBox& box : m_toClassify) {
        TResult result = ClassifySymbol(box);
        if (!result)
            continue;
        (result->margin >= kSureMargin ? m_sure : m_unsure).push_back(std::move(result));
    }
}

void CSymbolClassifierPass::MakeWorkingCopy() {
    const size_t size = size_t(std::max(m_leftover.width, 0)) * size_t(std::max(m_leftover.height, 0));
    if (m_leftover.pixels != nullptr)
        m_working.assign(m_leftover.pixels, m_leftover.pixels + size);
    else
        m_working.clear();
    const TGreyImage working{m_working.empty() ? nullptr : m_working.data(), m_leftover.width,
                             m_leftover.height};
    if (m_segmentIndex != nullptr && working.pixels != nullptr) {
        for (int n = 0; n < m_segmentIndex->GetStaveCount(); ++n)
            for (int k = 0; k < TStaveLines::kMaxLines; ++k)
                for (const TBox& piece : m_segmentIndex->GetLine(n, k))
                    PaintColumn(m_working, working, piece, kPaper);
    }
    m_blobFinder = std::make_unique<CBlobFinder>(working);
}

TBox CSymbolClassifierPass::RefineSymbolBox(const TBox& candidate) {
    const TGreyImage working{m_working.empty() ? nullptr : m_working.data(), m_leftover.width,
                             m_leftover.height};
    // 1. The seed: the first ink pixel of the candidate, rows from the top.
    const TGreyPoint seed = FindFirstZeroFromTop(working, candidate);
    if (seed.x < 0)
        return TBox{-1, -1, -1, -1};

    // 2. The search window: one stave height wide from half of it left of the seed, two stave heights
    // tall from one above it, clipped to the image.
    const int h = FindNearStave(candidate).height;
    const int left = std::max(seed.x - h / 2, 0);
    const int right = std::min(left + h - 1, working.width - 1);
    const int64_t top = std::max<int64_t>(int64_t(seed.y) - h, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(seed.y) - h + 2 * int64_t(h), working.height);
    TBox window{left, int(top), std::max(right - left + 1, 0), int(std::max<int64_t>(bottom - top, 0))};
    if (window.IsEmpty())
        window = TBox{};

    // 3 .. 5. Search, paint back the line pieces under the blob and search again until the box repeats;
    // at most as many rounds as the window has rows, since every round that grows the box adds a row or a
    // column of it.
    TBox box = m_blobFinder->FindBlobBox(seed.x, seed.y, &window);
    for (int round = 0; round < window.height; ++round) {
        if (!PaintLinePiecesInk(box))
            break;
        const TBox next = m_blobFinder->FindBlobBox(seed.x, seed.y, &window);
        if (next == box)
            break;
        box = next;
    }
    return box;
}

bool CSymbolClassifierPass::PaintLinePiecesInk(const TBox& box) {
    if (m_segmentIndex == nullptr || box.IsEmpty() || m_working.empty())
        return false;
    const TBox enlarged{box.x, box.y - 1, box.width, box.height + 2};
    std::vector<TPieceRun> runs;
    m_segmentIndex->CollectPieces(enlarged, runs);
    if (runs.empty())
        return false;
    const TGreyImage working{m_working.data(), m_leftover.width, m_leftover.height};
    for (const TPieceRun& run : runs)
        for (int i = run.first; i < run.end; ++i) {
            const TBox& piece = (*run.line)[size_t(i)];
            if (piece.x >= box.x && int64_t(piece.x) < int64_t(box.x) + box.width)
                PaintColumn(m_working, working, piece, kInk);
        }
    return true;
}

bool CSymbolClassifierPass::IsClassifiedSize(const TBox& box) const {
    // s is 0 without a stave, and then nothing passes.
    const int s = FindNearStave(box).spacing;
    const int half = s / 2;
    const int widest = int(5.5 * s);
    return box.height > half && box.width > half && box.width < widest &&
           int64_t(box.height) < 10 * int64_t(s);
}

// ---- Apply

void CSymbolClassifierPass::Apply() {
    std::vector<TNotedAccidental> accidentals;
    for (const TResult& result : m_sure)
        if (result)
            ApplyResult(*result, accidentals);
    for (const TNotedAccidental& accidental : accidentals)
        ApplyAccidental(accidental);
}

void CSymbolClassifierPass::ApplyResult(const sagacor::SymbolData& result,
                                        std::vector<TNotedAccidental>& accidentals) {
    const TBox box{result.x, result.y, result.width, result.height};
    const int64_t middleRow = (2 * int64_t(box.y) + box.height - 1) / 2;
    const int64_t lowerThirdRow = int64_t(box.y) + (2 * int64_t(box.height)) / 3 - 1;
    auto note = [&](int flag, int64_t row) { accidentals.push_back({box, flag, int(row)}); };
    switch (result.classId) {
    case 120:
        note(kSharp, middleRow);
        return;
    case 121:
        note(kFlat, lowerThirdRow);
        return;
    case 122:
        note(kNatural, middleRow);
        return;
    case 123:
        note(kDoubleFlat, lowerThirdRow);
        return;
    case 124:
        note(kDoubleSharp, middleRow);
        return;
    default:
        break;
    }

    const TNearStave near = FindNearStave(box);
    if (near.stave == nullptr)
        return;
    const CLocStave& stave = *near.stave;
    const int s = near.spacing;
    const double tall = box.height;
    const TPixelRect rect = RectFromBox(box);
    auto addRest = [&](int kind) { m_hub->GetRestManager().AddRest(near.index, rect, kind, 0); };
    switch (result.classId) {
    case 112:
    case 113: {
        // A whole or half rest block: flat, at most a spacing tall and two wide, lying mostly between
        // lines 1 and 2. It rests on line 2 (half) when it is nearer that line, else hangs from line 1.
        const TStaveLines lines = LinesAt(*stave.GetParams().GetStave(), CentreColumn(box));
        if (lines.lineCount != 5 || lines.y[1] >= lines.y[2])
            return;
        if (!(box.width > box.height && box.height <= s && int64_t(box.width) <= 2 * int64_t(s)))
            return;
        const TBox band{box.x, lines.y[1], 1, lines.y[2] - lines.y[1] + 1};
        const float inBand = float(box.GetOverlapHeight(band)) / float(box.height);
        if (!(inBand >= kBlockRestInBand))
            return;
        const int64_t belowLine2 = int64_t(lines.y[2]) - (int64_t(box.y) + box.height - 1);
        addRest(belowLine2 <= int64_t(box.y) - lines.y[1] ? kHalfRest : kWholeRest);
        return;
    }
    case 114:
        if (tall > 1.5 * s && box.width > s / 2 && IsWithinStave(stave, box, s / 2))
            addRest(4);
        return;
    case 115:
        if (tall > 1.5 * s && IsWithinStave(stave, box, s / 2))
            addRest(5);
        return;
    case 116:
        if (tall > 2.0 * s && IsWithinStave(stave, box, s / 2))
            addRest(6);
        return;
    case 117:
    case 118:
    case 119:
        if (IsWithinStave(stave, box, 0) && tall > 2.0 * s)
            addRest(7 + (result.classId - 117));
        return;
    case 158:
    case 159: {
        // A pedal mark lies below the stave and is smaller than the stave but taller than a spacing.
        const int bottomLine = stave.GetStaveBandAt(CentreColumn(box)).second;
        const int h = near.height;
        if (box.y > bottomLine && box.width < h && box.height < h && box.height > s) {
            CLocMgr& marks = result.classId == 158 ? static_cast<CLocMgr&>(m_hub->GetPedalPed())
                                                   : static_cast<CLocMgr&>(m_hub->GetPedalStar());
            marks.AddShortItem(near.index, rect);
        }
        return;
    }
    default:
        // Every other class the net may answer has no entry here and is dropped.
        return;
    }
}

void CSymbolClassifierPass::ApplyAccidental(const TNotedAccidental& accidental) {
    const TBox& box = accidental.box;
    const TNearStave near = FindNearStave(box);
    if (near.stave == nullptr || box.width <= near.spacing / 2)
        return;
    const int column =
        int(std::clamp<int64_t>(int64_t(box.x) + box.width - 1, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()));
    CLocNote* head = near.stave->FindNoteAt(column, accidental.referenceRow);
    if (head == nullptr || head->accidental != CLocNote::kNoAccidental)
        return;
    const double headCentre = (double(head->headBox.left) + head->headBox.right) / 2;
    if (double(box.x) + box.width > headCentre - kAccidentalHeadClearance * near.spacing)
        return;
    head->SetAccidental(accidental.flag, ShortRectFromBox(box), 0);
}
