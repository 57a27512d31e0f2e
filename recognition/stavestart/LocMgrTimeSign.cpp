#include "recognition/stavestart/LocMgrTimeSign.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/LocUsedArea.h"

namespace {

// Pixels left of a stave's right end at which its lines are taken for the cautionary test.
constexpr int kRightEndProbe = 10;

// Numbers that the shipped numbers-net table has no training examples of: the net reads them as one of the
// numbers it learnt (a nine as a three), so a parser reading holding one is kept against the page pass.
constexpr std::array kNumbersUnknownToNet = {5, 7, 9, 12};

bool HoldsNumberUnknownToNet(const CLocMgrTimeSign::TTimeSignData& item) {
    auto unknown = [](int number) {
        return std::find(kNumbersUnknownToNet.begin(), kNumbersUnknownToNet.end(), number) !=
               kNumbersUnknownToNet.end();
    };
    return unknown(item.numerator) || unknown(item.denominator);
}

bool OverlapsInX(const TPixelRect& a, const TPixelRect& b) {
    return a.left < b.right && b.left < a.right;
}

bool Overlaps(const TPixelRect& a, const TPixelRect& b) {
    return OverlapsInX(a, b) && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

void CLocMgrTimeSign::TTimeSignData::AddBox(const TPixelRect& rect, uint8_t fromPagePass) {
    if (boxes.empty()) {
        left = rect.left;
        top = rect.top;
        right = rect.right;
        bottom = rect.bottom;
    } else {
        left = std::min(left, rect.left);
        top = std::min(top, rect.top);
        right = std::max(right, rect.right);
        bottom = std::max(bottom, rect.bottom);
    }
    boxes.push_back(TTimeSignBox{rect, fromPagePass});
}

bool CLocMgrTimeSign::TTimeSignData::AllFromPagePass() const {
    return std::all_of(boxes.begin(), boxes.end(),
                       [](const TTimeSignBox& box) { return box.fromPagePass != 0; });
}

CLocMgrTimeSign::TTimeSignData& CLocMgrTimeSign::GetTimeSign(int i) {
    if (i < 0 || i >= GetCount())
        throw std::out_of_range("time-signature item");
    return static_cast<TTimeSignData&>(ItemAt(i));
}

void CLocMgrTimeSign::AddTimeSignature(bool newItem, int stave, const TPixelRect& rect, int numerator,
                                       int denominator) {
    if (!newItem && GetCount() > 0) {
        TTimeSignData& last = GetTimeSign(GetCount() - 1);
        if (last.numerator == numerator && last.denominator == denominator)
            last.AddBox(rect, 0);
        return;
    }
    auto item = std::make_unique<TTimeSignData>();
    item->stave = stave;
    item->numerator = numerator;
    item->denominator = denominator;
    item->value = (numerator << 8) | (denominator & 0xff);
    item->AddBox(rect, 0);
    AppendItem(std::move(item));
}

int CLocMgrTimeSign::SystemOf(int stave) const {
    const CLocPageHub* hub = GetHub();
    if (hub == nullptr)
        return -1;
    const CLocStave* record = stave >= 0 && stave < CLocPageHub::kStaveSlots ? hub->GetStave(stave) : nullptr;
    if (record != nullptr)
        return record->GetSystemIndex();
    // A stave the hub holds no record of is placed through the page result all the same.
    return CLocStave::GetSystemIndexOf(hub->GetPageResult(), stave);
}

void CLocMgrTimeSign::FilePagePassReading(std::vector<TTimeSignData>& readings, int stave,
                                          const TPixelRect& box, int numerator, int denominator) const {
    const int system = SystemOf(stave);
    for (TTimeSignData& reading : readings) {
        if (SystemOf(reading.stave) == system && OverlapsInX(reading.Bounds(), box) &&
            reading.numerator == numerator && reading.denominator == denominator) {
            reading.AddBox(box, 1);
            return;
        }
    }
    TTimeSignData& reading = readings.emplace_back();
    reading.stave = stave;
    reading.numerator = numerator;
    reading.denominator = denominator;
    reading.value = (numerator << 8) | (denominator & 0xff);
    reading.AddBox(box, 1);
}

int CLocMgrTimeSign::CountSystemStaves(int system) const {
    const CLocPageHub* hub = GetHub();
    if (hub == nullptr || system < 0)
        return 0;
    int staves = 0;
    for (int n = 0; n < hub->GetStaveCount(); ++n) {
        if (SystemOf(n) == system)
            ++staves;
    }
    return staves;
}

bool CLocMgrTimeSign::ReachesIntoStaveEnd(const TTimeSignData& item) const {
    if (GetHub() == nullptr || item.stave < 0 || item.stave >= CLocPageHub::kStaveSlots)
        return false;
    const CLocStave* record = GetHub()->GetStave(item.stave);
    const TStave* stave = record != nullptr ? record->GetParams().GetStave() : nullptr;
    if (stave == nullptr)
        return false;
    TStaveLines lines;
    lines.x = stave->rightEnd - kRightEndProbe;
    InterpolateStaveLines(lines, *stave);
    const int top = lines.GetLineY(0);
    const int h = lines.GetLineY(std::max(0, lines.lineCount - 1)) - top;
    const TPixelRect square{stave->rightEnd - h, top, stave->rightEnd, top + h};
    return h > 0 && Overlaps(item.Bounds(), square);
}

bool CLocMgrTimeSign::IsLoneStaveReading(const TTimeSignData& reading) const {
    const int system = SystemOf(reading.stave);
    // A cautionary sign at the system's end is left to the cautionary test: it is never filed, yet the stems
    // it covers are no stems.
    if (reading.boxes.size() != 1 || CountSystemStaves(system) < 2 || ReachesIntoStaveEnd(reading))
        return false;
    for (int i = 0; i < GetCount(); ++i) {
        const auto& item = static_cast<const TTimeSignData&>(GetItem(i));
        if (SystemOf(item.stave) == system && OverlapsInX(item.Bounds(), reading.Bounds()))
            return false;
    }
    return true;
}

void CLocMgrTimeSign::AddPagePassReadings(std::vector<TTimeSignData> readings) {
    for (TTimeSignData& reading : readings) {
        // A time signature is printed on every stave of its system: a sign the page pass sees on one stave
        // of several, where the parser saw none, is a chord or a clump of ink the nets took for one.
        if (IsLoneStaveReading(reading))
            continue;
        AppendItem(std::make_unique<TTimeSignData>(std::move(reading)));
    }
    MergeItems();
}

void CLocMgrTimeSign::MergeItems() {
    for (int i = 0; i < GetCount(); ++i) {
        for (int j = i + 1; j < GetCount();) {
            TTimeSignData& a = GetTimeSign(i);
            TTimeSignData& b = GetTimeSign(j);
            if (SystemOf(a.stave) != SystemOf(b.stave) || !OverlapsInX(a.Bounds(), b.Bounds())) {
                ++j;
                continue;
            }
            if (a.numerator == b.numerator && a.denominator == b.denominator) {
                for (const TTimeSignBox& box : b.boxes) {
                    const bool covered =
                        std::any_of(a.boxes.begin(), a.boxes.end(),
                                    [&](const TTimeSignBox& own) { return Overlaps(own.rect, box.rect); });
                    if (!covered)
                        a.AddBox(box.rect, box.fromPagePass);
                }
                RemoveAt(j);
                continue;
            }
            // Different readings of one place: a reading of the page pass alone beats one the parser took
            // part in, unless the parser read a number the numbers net cannot name; otherwise the reading
            // seen on more staves wins, the earlier on a tie.
            const bool aPass = a.AllFromPagePass();
            const bool bPass = b.AllFromPagePass();
            bool iLoses = false;
            if (aPass != bPass)
                iLoses = HoldsNumberUnknownToNet(aPass ? b : a) ? aPass : bPass;
            else
                iLoses = b.boxes.size() > a.boxes.size();
            if (iLoses) {
                RemoveAt(i);
                j = i + 1; // the item that took i's place is compared from the start
                if (i >= GetCount())
                    return;
            } else {
                RemoveAt(j);
            }
        }
    }
}

void CLocMgrTimeSign::RemoveCoveredStems() {
    CLocPageHub* hub = GetHub();
    if (hub == nullptr)
        return;
    const int staves = hub->GetStaveCount();
    for (int n = 0; n < staves; ++n) {
        CLocStave& stave = hub->GetOrCreateStave(n);
        for (int i = 0; i < GetCount(); ++i) {
            for (const TTimeSignBox& box : GetTimeSign(i).boxes) {
                for (int m = 0; m < stave.GetStemCount();) {
                    const TShortRect& stem = stave.GetStem(m).box;
                    const TPixelRect rect{stem.left, stem.top, stem.right, stem.bottom};
                    if (!rect.IsEmpty() && Overlaps(rect, box.rect))
                        hub->RemoveStem(n, m);
                    else
                        ++m;
                }
            }
        }
    }
}

void CLocMgrTimeSign::ApplyItem(int i, CRecogPageResult& pageResult, int cursor) {
    const TTimeSignData& item = GetTimeSign(i);
    // The rightmost item of the system (the first of equals) is a cautionary signature when it reaches
    // into the last stave height of its stave.
    const int system = SystemOf(item.stave);
    int rightmost = -1;
    for (int k = 0; k < GetCount(); ++k) {
        const TTimeSignData& other = GetTimeSign(k);
        if (SystemOf(other.stave) != system)
            continue;
        if (rightmost < 0 || other.right > GetTimeSign(rightmost).right)
            rightmost = k;
    }
    if (rightmost == i && ReachesIntoStaveEnd(item))
        return;
    pageResult.InsertTimeSignature(cursor, ResultBox(item), item.numerator, item.denominator);
}

void CLocMgrTimeSign::CollectAreas(CLocUsedArea& usedArea) {
    for (int i = 0; i < GetCount(); ++i)
        for (const TTimeSignBox& box : GetTimeSign(i).boxes)
            usedArea.AddRect(box.rect);
}
