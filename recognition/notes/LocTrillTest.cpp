#include "recognition/notes/LocTrillTest.h"

#include <algorithm>
#include <span>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"

namespace {
// The first letter's blob window: half of 5 spacings (rounded up) either side of its seed.
constexpr int kLetterWindowSpacings = 5;
// A first letter narrower than 751 per mille of its height may have a second letter beside it.
constexpr int kNarrowLetterPermille = 751;
// The second letter must end within 6/5 of the first letter's height below its top.
constexpr int kSecondLetterHeightNum = 6;
constexpr int kSecondLetterHeightDen = 5;
// The tail's least side is an eighth of the letters' height (rounded), at least 2 pixels.
constexpr int kTailMinSide = 2;
// The tail is at most 1500 per mille as wide as high.
constexpr int kTailMaxPermille = 1500;
// The joined box is at least three quarters of a spacing wide (rounded) ...
constexpr int kMinWidthQuarters = 3;
// ... and 800 to 1500 per mille as wide as high.
constexpr int kMinAspectPermille = 800;
constexpr int kMaxAspectPermille = 1500;
// The top-left corner (the t's stem) holds at least 100 per mille black.
constexpr int kMinCornerPermille = 100;

// The lines of a stave record at column x; false when the record has no stave or no lines.
bool LinesAt(const CLocStave& record, int x, TStaveLines& lines) {
    const TStave* stave = record.GetParams().GetStave();
    if (!stave)
        return false;
    lines = TStaveLines{};
    lines.x = x;
    InterpolateStaveLines(lines, *stave);
    return lines.lineCount > 0;
}

int CentreColumn(const TBox& box) {
    return box.x + box.width / 2;
}

int64_t Permille(int64_t part, int64_t whole) {
    return whole > 0 ? part * 1000 / whole : 0;
}
} // namespace

CLocTrillTest::CLocTrillTest(CLocPageHub& hub) : m_hub(hub) {}

TTrillResult CLocTrillTest::Test(const TBox& candidate) {
    // 1. Only a candidate inside the page, clear of every stave and not below the last one.
    if (!m_hub.IsBoxInPage(candidate) || TouchesAnyStave(candidate) || IsBelowLastStave(candidate))
        return {};
    // 2. The stave under the candidate gives the spacing.
    const CLocStave* stave = FindStaveBelow(candidate);
    const TStave* lines = stave ? stave->GetParams().GetStave() : nullptr;
    if (!lines || lines->spacing <= 0)
        return {};
    const int sp = lines->spacing;
    // 3. The first letter in the candidate's left half, at least a spacing tall.
    TBox letters = FindLetterBlob(TBox{candidate.x, candidate.y, candidate.width / 2, candidate.height},
                                  (kLetterWindowSpacings * sp + 1) / 2);
    if (letters.IsEmpty() || letters.height < sp)
        return {};
    // 4. and 5. The second letter and the tail right of it.
    letters = FindSecondLetter(letters, sp);
    letters = FindTailBlob(letters);
    // 6. Proportions and the places of the ink.
    if (!CheckProportions(letters, sp) || !CheckHalves(letters) || !CheckRowThirds(letters) ||
        !CheckColumnThirds(letters) || IsTopLeftEmpty(letters))
        return {};
    // 7. and 8. The trill net on the square around the letters.
    const TBox square = ClassifierSquare(letters);
    sagacor::Sagacor* classifier = m_hub.GetClassifier();
    if (square.IsEmpty() || classifier == nullptr)
        return {};
    const sagacor::SymbolData answer = classifier->ClassifyTrill(square);
    if (answer.classId == 0)
        return {};
    return TTrillResult{letters, answer.classId, answer.margin};
}

bool CLocTrillTest::TouchesAnyStave(const TBox& box) const {
    const int count = m_hub.GetStaveCount();
    for (int n = 0; n < count; ++n) {
        const CLocStave* stave = m_hub.GetStave(n);
        if (stave && stave->BoxTouchesStave(box))
            return true;
    }
    return false;
}

bool CLocTrillTest::IsBelowLastStave(const TBox& box) const {
    const int count = m_hub.GetStaveCount();
    const CLocStave* last = count > 0 ? m_hub.GetStave(count - 1) : nullptr;
    TStaveLines lines;
    if (!last || !LinesAt(*last, CentreColumn(box), lines))
        return false;
    return box.y > lines.GetLineY(lines.lineCount - 1);
}

const CLocStave* CLocTrillTest::FindStaveBelow(const TBox& box) const {
    const int count = m_hub.GetStaveCount();
    for (int n = 0; n < count; ++n) {
        const CLocStave* stave = m_hub.GetStave(n);
        TStaveLines lines;
        if (stave && LinesAt(*stave, CentreColumn(box), lines) && lines.GetLineY(0) > box.y)
            return stave;
    }
    try {
        return m_hub.FindNearestStave(box.ToRect());
    } catch (const CLocExc&) {
        // A stave without its parameters gives no spacing: the candidate is refused.
        return nullptr;
    }
}

TBox CLocTrillTest::FindLetterBlob(const TBox& probe, int halfWindow) const {
    CBlobFinder* finder = m_hub.GetBlobFinder();
    if (finder == nullptr || probe.IsEmpty() || halfWindow < 0)
        return {};
    const TGreyPoint seed = FindZeroNearCentre(finder->GetImage(), probe);
    if (seed.x < 0)
        return {};
    const TBox window{seed.x - halfWindow, seed.y - halfWindow, 2 * halfWindow + 1, 2 * halfWindow + 1};
    return finder->FindBlobBox(seed.x, seed.y, &window);
}

TBox CLocTrillTest::FindSecondLetter(const TBox& letter, int spacing) const {
    if (letter.IsEmpty() || Permille(letter.width, letter.height) >= kNarrowLetterPermille)
        return letter;
    const TBox probe{letter.x + letter.width, letter.y + letter.height / 4, letter.height / 3,
                     letter.height / 3};
    if (!m_hub.IsBoxInPage(probe))
        return letter;
    const TBox blob = FindLetterBlob(probe, letter.height);
    if (blob.IsEmpty())
        return letter;
    // The second letter starts within reach of the first letter's middle and ends a little below its foot.
    const TBox reach{CentreColumn(letter), letter.y,
                     (kLetterWindowSpacings * spacing + 1) / 2 - letter.width / 2,
                     kSecondLetterHeightNum * letter.height / kSecondLetterHeightDen};
    return reach.Contains(blob) ? UnionBox(letter, blob) : letter;
}

TBox CLocTrillTest::FindTailBlob(const TBox& letters) const {
    if (letters.IsEmpty())
        return letters;
    const TBox probe{letters.x + letters.width, letters.y + letters.height / 4, letters.height / 3,
                     letters.height / 3};
    if (!m_hub.IsBoxInPage(probe))
        return letters;
    const TBox blob = FindLetterBlob(probe, letters.height / 2);
    if (blob.IsEmpty())
        return letters;
    const int64_t e = std::max(kTailMinSide, (letters.height + 4) / 8);
    const bool bigEnough = int64_t(blob.width) * blob.height >= e * e;
    const bool notTooWide = Permille(blob.width, blob.height) <= kTailMaxPermille;
    return bigEnough && notTooWide ? UnionBox(letters, blob) : letters;
}

bool CLocTrillTest::CheckProportions(const TBox& box, int spacing) const {
    if (box.IsEmpty() || box.width < (kMinWidthQuarters * spacing + 2) / 4)
        return false;
    const int64_t aspect = Permille(box.width, box.height);
    return aspect >= kMinAspectPermille && aspect <= kMaxAspectPermille;
}

bool CLocTrillTest::CheckHalves(const TBox& box) const {
    const int w = box.width, h = box.height;
    if (w < 2)
        return true;
    return CountBlack(TBox{box.x, box.y, w / 2, h}) >= CountBlack(TBox{box.x + w - w / 2, box.y, w / 2, h});
}

bool CLocTrillTest::CheckRowThirds(const TBox& box) const {
    const int w = box.width, h = box.height;
    if (h <= 2)
        return true;
    const int e = h / 3;
    const int top = CountBlack(TBox{box.x, box.y, w, e});
    const int bottom = CountBlack(TBox{box.x, box.y + h - e, w, e});
    const int middle = CountBlack(TBox{box.x, box.y + (h - e) / 2, w, e});
    return !(top < bottom && middle < bottom);
}

bool CLocTrillTest::CheckColumnThirds(const TBox& box) const {
    const int w = box.width, h = box.height;
    if (w <= 2)
        return true;
    const int c = w / 3;
    const int right = CountBlack(TBox{box.x + w - c, box.y, c, h});
    return CountBlack(TBox{box.x, box.y, c, h}) >= right &&
           CountBlack(TBox{box.x + (w - c) / 2, box.y, c, h}) >= right;
}

bool CLocTrillTest::IsTopLeftEmpty(const TBox& box) const {
    const TBox corner{box.x, box.y, box.width / 2, box.height / 4};
    // A corner without pixels holds no stem either.
    if (corner.IsEmpty())
        return true;
    return Permille(CountBlack(corner), int64_t(corner.width) * corner.height) < kMinCornerPermille;
}

TBox CLocTrillTest::ClassifierSquare(const TBox& box) const {
    const int m = std::max(box.width, box.height);
    const int cx = (2 * box.x + box.width - 1) / 2;
    const int cy = (2 * box.y + box.height - 1) / 2;
    const TBox square{cx - m, cy - m, 2 * m, 2 * m};
    return m_hub.IsBoxInPage(square) ? square : TBox{};
}

int CLocTrillTest::CountBlack(const TBox& box) const {
    const CRleImage* rle = m_hub.GetRleImage();
    TBox clipped = box;
    m_hub.ClipBoxToPage(clipped);
    if (rle == nullptr || clipped.IsEmpty())
        return 0;
    m_projection.assign(size_t(std::max(clipped.width, clipped.height)) + 1, 0);
    return rle->CountBlack(clipped, std::span<int16_t>(m_projection));
}
