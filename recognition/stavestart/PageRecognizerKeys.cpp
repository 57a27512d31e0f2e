// CPageRecognizer: reading key signatures and cancelling naturals at the stave starts and after barlines.

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/stavestart/KeySignatureReader.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Boxes of a stave-start record: box 0 the clef, boxes 1 to 8 the key reader's.
constexpr int kKeyBoxes = 8;

std::array<TShortRect, kKeyBoxes> KeyBoxesOf(const int16_t* record) {
    std::array<TShortRect, kKeyBoxes> boxes;
    for (int i = 0; i < kKeyBoxes; ++i) {
        const int16_t* w = record + 4 * (i + 1);
        boxes[size_t(i)] = TShortRect{w[0], w[1], w[2], w[3]};
    }
    return boxes;
}

void StoreKeyBoxes(int16_t* record, const std::array<TShortRect, kKeyBoxes>& boxes) {
    for (int i = 0; i < kKeyBoxes; ++i) {
        int16_t* w = record + 4 * (i + 1);
        const TShortRect& b = boxes[size_t(i)];
        w[0] = b.left;
        w[1] = b.top;
        w[2] = b.right;
        w[3] = b.bottom;
    }
}

} // namespace

int CPageRecognizer::ReadKeySignature(TSymbolPassBuffers& buffers, int n, const TStave& stave, int clefCode,
                                      const TShortRect& position) {
    if (n < 0 || n >= TSymbolPassBuffers::kStaves || buffers.mainBlock.empty())
        return 0;
    int16_t* record = buffers.StartRecord(0, n);
    record[4] = position.left;
    record[5] = position.top;
    record[6] = position.right;
    record[7] = position.bottom;
    const int key = ReadKeySignature(true, clefCode, buffers, 0, n, stave);
    if (key != 0) {
        const std::array<TShortRect, kKeyBoxes> boxes = KeyBoxesOf(record);
        std::vector<TPixelRect> accidentals;
        for (int i = 0; i < std::min(key & 0xFF, kKeyBoxes); ++i)
            accidentals.push_back(TPixelRect{boxes[size_t(i)].left, boxes[size_t(i)].top,
                                             boxes[size_t(i)].right, boxes[size_t(i)].bottom});
        // The manager keeps the kind as a flag: 1 flats, 0 sharps.
        m_hub->GetKeySignManager().AddKey(n, (key & kKeyFlats) != 0 ? 1 : 0, key & 0xFF, accidentals);
    } else if (KeyPositionTable(clefCode, false) != nullptr) {
        // Every stave start restates its key, so a clef with no key after it opens a stave in C: this ends
        // a key that the row's previous system left in force.
        m_hub->GetKeySignManager().AddStartWithoutKey(
            n, TPixelRect{position.right, position.top, position.right, position.bottom});
    }
    return key;
}

int CPageRecognizer::ReadKeySignature(bool afterClef, int clefCode, TSymbolPassBuffers& buffers, int column,
                                      int n, const TStave& stave) {
    if (n < 0 || n >= TSymbolPassBuffers::kStaves || buffers.mainBlock.empty() || !m_rle.IsBuilt())
        return 0;
    int16_t* record = buffers.StartRecord(column, n);
    std::array<TShortRect, kKeyBoxes> boxes = KeyBoxesOf(record);
    CKeySignatureReader reader(m_rle, m_unit, stave);
    // The runs after a clef ask the time-signature area reader whether a box holds a time signature.
    reader.SetTimeSignatureTest(
        [&](const TShortRect& box) { return IsTimeSignatureAt(box, buffers.projections, stave) != 0; });
    const int key = reader.ReadKeySignature(afterClef, clefCode, boxes);
    if (key != 0)
        StoreKeyBoxes(record, boxes);
    return key;
}

int CPageRecognizer::ReadNaturals(int clefCode, int key, TShortRect& box, TSymbolPassBuffers& buffers, int n,
                                  const TStave& stave) {
    if (n < 0 || n >= int(buffers.inkLists.size()) || !m_rle.IsBuilt())
        return 0;
    // The candidates: every unexplained-ink interval of the stave made a box of its columns and of the
    // longest vertical line traced inside them within the stave's band, ordered by left edge.
    const TStaveLines& lines = stave.FirstSection();
    const int top = lines.GetLineY(0);
    const int bottom = lines.GetLineY(std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines) - 1);
    const int h = bottom - top;
    if (h <= 0)
        return 0;
    std::vector<TShortRect> candidates;
    const TIntervalList& ink = buffers.inkLists[size_t(n)];
    for (int e = TIntervalList::kHeaderWords; e < ink.End(); e += TIntervalList::kEntryWords) {
        TShortRect columns;
        columns.Set(ink.At(e, 0), top - h / 2, ink.At(e, 0) + std::max(ink.At(e, 1), 1), bottom + h / 2);
        m_rle.ClipShortRectToPage(columns);
        int topX = 0, topY = 0, bottomX = 0, bottomY = 0;
        if (columns.IsEmpty() ||
            !m_rle.TraceVerticalLine(columns, stave.spacing / 2, topX, topY, bottomX, bottomY))
            continue;
        TShortRect stroke;
        stroke.Set(columns.left, topY, columns.right, bottomY);
        if (!stroke.IsEmpty())
            candidates.push_back(stroke);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TShortRect& a, const TShortRect& b) { return a.left < b.left; });
    CKeySignatureReader reader(m_rle, m_unit, stave);
    return reader.ReadNaturals(clefCode, key, box, candidates);
}
