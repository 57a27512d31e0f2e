// The stave-start parser: what follows each barline (cancelling naturals, a key change, a time signature),
// and the time signature every system of a column agrees on.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Counters of the time tallies: numerators, denominators and single-symbol codes below 20.
constexpr int kTallySize = 20;
// Boxes of a stave-start record: the clef (or barline strip), seven accidentals and the time signature.
constexpr int kTimeBox = 8;
// Key words: the count in the low byte, the kind above it.
constexpr int kCountMask = 0xff;
// Bit of the key word that marks flats; the key manager takes it as its kind flag.
constexpr int kFlatBit = 0x200;

TShortRect GetBox(const int16_t* record, int i) {
    TShortRect box;
    box.left = record[4 * i];
    box.top = record[4 * i + 1];
    box.right = record[4 * i + 2];
    box.bottom = record[4 * i + 3];
    return box;
}

void SetBox(int16_t* record, int i, const TShortRect& box) {
    record[4 * i] = box.left;
    record[4 * i + 1] = box.top;
    record[4 * i + 2] = box.right;
    record[4 * i + 3] = box.bottom;
}

TPixelRect Widen(const TShortRect& box) {
    return TPixelRect{box.left, box.top, box.right, box.bottom};
}

// The accidental box that ends a key word: box count for 1 .. 7 accidentals, box 0 otherwise.
int KeyEndBox(int key) {
    const int count = key & kCountMask;
    return count < kTimeBox ? count : 0;
}

// The winner of a tally: the index from 2 to 19 with the largest count, a later index winning a tie.
int TallyWinner(const std::array<int, kTallySize>& tally) {
    int best = 1;
    for (int i = 2; i < kTallySize; ++i)
        if (tally[size_t(i)] >= tally[size_t(best)])
            best = i;
    return best;
}

// An eight or a nine that only ties with a three gives way to it (a three is read as eight more easily than
// the other way round).
int PreferThree(int winner, const std::array<int, kTallySize>& tally) {
    if ((winner == 8 || winner == 9) && tally[size_t(winner)] == tally[3])
        return 3;
    return winner;
}

} // namespace

bool CPageRecognizer::DecideTimeVote(std::span<const int16_t> codes, int& numerator, int& value) {
    std::array<int, kTallySize> numerators{};
    std::array<int, kTallySize> denominators{};
    std::array<int, kTallySize> singles{};
    for (const int16_t word : codes) {
        const int code = uint16_t(word);
        const int high = code >> 8;
        const int low = code & 0xff;
        // Readings the counters cannot hold are no votes.
        if ((code & 0x8000) != 0 || high >= kTallySize || low >= kTallySize)
            continue;
        if (high != 0) {
            ++numerators[size_t(high)];
            ++denominators[size_t(low)];
        } else {
            ++singles[size_t(low)];
        }
    }
    const int numeratorWinner = PreferThree(TallyWinner(numerators), numerators);
    const int denominatorWinner = PreferThree(TallyWinner(denominators), denominators);
    const int singleWinner = TallyWinner(singles);
    const int s = singles[size_t(singleWinner)];
    const int a = numerators[size_t(numeratorWinner)];
    const int b = denominators[size_t(denominatorWinner)];
    const int n = int(codes.size());
    if (s > a || s > b) {
        // A single symbol needs at least half of the staves.
        if (s < 1 || s < (n + 1) / 2)
            return false;
        numerator = 0;
        value = singleWinner;
        return true;
    }
    const int g = std::clamp(n, 1, 2);
    if (a < 1 || b < 1 || a + b < g || (numeratorWinner == 8 && a + b <= g))
        return false;
    numerator = numeratorWinner;
    value = denominatorWinner;
    return true;
}

bool CPageRecognizer::AcceptBarlineKey(int naturals, int key, int keyInForce, bool afterDoubleBarline) {
    const int kind = (key >> 8) & 0xff;
    const int kindInForce = (keyInForce >> 8) & 0xff;
    const int count = key & kCountMask;
    const int countInForce = keyInForce & kCountMask;
    if (naturals > 0)
        return kind == kindInForce ? naturals <= countInForce : naturals == countInForce;
    if (key == 0)
        return false;
    // Some engravers cancel nothing when a key changes: after the double barline that marks a new section,
    // a shorter key or one of the other kind stands alone. After a plain barline it could be a note's
    // accidental.
    if (afterDoubleBarline && key != keyInForce)
        return true;
    return (kind == kindInForce || kindInForce == 0) && count > countInForce;
}

int CPageRecognizer::GetStaveStartEnd(TSymbolPassBuffers& buffers, int column, int n) {
    const int16_t* record = buffers.StartRecord(column, n);
    const int timeRight = record[4 * kTimeBox + 2];
    if (timeRight > 0)
        return timeRight;
    const int key = buffers.KeyWord(column, n);
    const int count = key > 0 ? (key & kCountMask) : 0;
    if (count > 0 && count < kTimeBox)
        return record[4 * count + 2];
    return record[2];
}

bool CPageRecognizer::ParseBarlineChange(TSymbolPassBuffers& buffers, int n, const TStave& stave, int x,
                                         int column, bool afterDoubleBarline) {
    if (n < 0 || n >= TSymbolPassBuffers::kStaves)
        return false;
    const int u = std::max(1, m_unit);
    int16_t* record = buffers.StartRecord(column, n);
    const int clef = buffers.ClefCode(column, n);
    const int keyInForce = std::max(0, int(buffers.KeyWord(column, n)));

    // 1. The barline's zero-width box from the top line to the fifth line.
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    const int y0 = lines.GetLineY(0);
    const int y4 = lines.GetLineY(4);
    TShortRect box0;
    box0.Set(x, y0, x, y4);
    SetBox(record, 0, box0);
    SetBox(record, 1, box0);

    // 2. Naturals cancelling the key in force.
    TShortRect naturalsArea;
    TShortRect box1 = box0;
    int naturals = ReadNaturals(clef, keyInForce, box1, buffers, n, stave);
    if (naturals > 0) {
        naturalsArea = box1;
        naturalsArea.top = int16_t(y0);
        naturalsArea.bottom = int16_t(y4);
        box1.right = ClampToShort(box1.right + u);
        box0 = box1;
        SetBox(record, 0, box0);
        SetBox(record, 1, box1);
    }

    // 3. A new key.
    const int key = ReadKeySignature(false, clef, buffers, column, n, stave);
    const int count = KeyEndBox(key);
    const int kind = (key >> 8) & 0xff;
    const int kindInForce = (keyInForce >> 8) & 0xff;

    // 4. Naturals after a new, shorter key of the same kind.
    if (key != 0 && naturals == 0 && (kind == kindInForce || kindInForce == 0) &&
        (key & kCountMask) < (keyInForce & kCountMask)) {
        TShortRect after = GetBox(record, count);
        naturals = ReadNaturals(clef, keyInForce, after, buffers, n, stave);
        if (naturals > 0) {
            SetBox(record, count, after);
            naturalsArea = after;
            naturalsArea.top = int16_t(y0);
            naturalsArea.bottom = int16_t(y4);
        }
    }

    // 5 and 6. The decision; an accepted change is filed.
    const bool accepted = AcceptBarlineKey(naturals, key, keyInForce, afterDoubleBarline);
    if (accepted) {
        buffers.KeyWord(column, n) = int16_t(key != 0 ? key : -naturals);
        SetBox(record, kTimeBox, GetBox(record, key != 0 ? count : 0));
        // The manager takes the accidentals' boxes (for naturals alone, the first box).
        std::vector<TPixelRect> accidentals;
        for (int i = 1; i <= std::clamp(key & kCountMask, 1, 8); ++i)
            accidentals.push_back(Widen(GetBox(record, i)));
        GetHub().GetKeySignManager().AddKey(n, (key & kFlatBit) != 0 ? 1 : 0, key & kCountMask, accidentals);
        if (naturals > 0)
            GetHub().GetTrashManager().AddShortItem(n, Widen(naturalsArea));
    } else {
        SetBox(record, kTimeBox, GetBox(record, 0));
        buffers.KeyWord(column, n) = 0;
    }

    // 7 to 9. A time signature after the key, or after the barline.
    TShortRect timeBox = GetBox(record, kTimeBox);
    const int time = ReadTimeSignatureArea(timeBox, buffers.projections, stave);
    buffers.TimeWord(column, n) = int16_t(time);
    bool result = accepted;
    if (time == 0)
        SetBox(record, kTimeBox, GetBox(record, accepted && key != 0 ? count : 0));
    else {
        SetBox(record, kTimeBox, timeBox);
        result = true;
    }

    // 10. Box 1 starts where box 0 does again.
    if (naturals > 0)
        record[4] = record[0];
    return result;
}

int CPageRecognizer::FindKeyBeforeBarline(TSymbolPassBuffers& buffers, int n, const TStave& stave, int column,
                                          int from, int barLeft) {
    if (n < 0 || n >= TSymbolPassBuffers::kStaves)
        return -1;
    const TStaveLines& lines = stave.FirstSection();
    const int h = lines.GetLineY(lines.lineCount - 1) - lines.GetLineY(0);
    if (h <= 0 || lines.lineCount != 5)
        return -1;
    int16_t* record = buffers.StartRecord(column, n);
    std::array<int16_t, TSymbolPassBuffers::kRecordWords> saved;
    std::copy_n(record, saved.size(), saved.begin());
    const int clef = buffers.ClefCode(column, n);
    const int step = std::max(1, h / 8);
    const int nearest = barLeft - h / 4;
    const int farthest = std::max(from, barLeft - 3 * h);
    int found = -1;
    // From the barline leftwards: the first start from which a key reads that ends just before the barline.
    // A key read from inside another key does not start on its first accidental's place and fails.
    for (int x = nearest; x >= farthest && found < 0; x -= step) {
        TShortRect box;
        box.Set(x, lines.GetLineY(0), x, lines.GetLineY(4));
        SetBox(record, 0, box);
        SetBox(record, 1, box);
        const int key = ReadKeySignature(false, clef, buffers, column, n, stave);
        if (key != 0 && GetBox(record, KeyEndBox(key)).right >= barLeft - h / 3)
            found = x;
        std::copy(saved.begin(), saved.end(), record);
    }
    return found;
}

void CPageRecognizer::DecideSystemTimeSignatures(TSymbolPassBuffers& buffers, int column,
                                                 CRecogPageResult& result) {
    if (!m_staveTable || buffers.mainBlock.empty() || column < 0 || column >= buffers.GetColumnCount())
        return;
    const int u = std::max(1, m_unit);
    const int c0 = 0;
    result.ResetCursor(c0);
    int pageNumber = 0;
    std::vector<int> staves; // page stave numbers of the system's staves that can be read
    std::vector<const TStave*> records;
    std::vector<int16_t> codes;
    std::vector<char> found;
    while (result.SelectSystem(c0, CRecogPageResult::kNext)) {
        const TRecogSystem* system = result.GetCursorSystem(c0);
        if (system == nullptr)
            continue;
        staves.clear();
        records.clear();
        for (const auto& stave : system->staves) {
            const int n = pageNumber++;
            if (n >= TSymbolPassBuffers::kStaves || stave->staveNumber < 0 ||
                stave->staveNumber >= std::min<int>(m_staveTable->staveCount, TStaveTable::kCapacity))
                continue;
            // A stave this column never reached (fewer barlines) has no box to start from.
            if (GetBox(buffers.StartRecord(column, n), 0).bottom <=
                GetBox(buffers.StartRecord(column, n), 0).top)
                continue;
            staves.push_back(n);
            records.push_back(&m_staveTable->staves[size_t(stave->staveNumber)]);
        }
        const int count = int(staves.size());
        if (count == 0)
            continue;

        // 1. Read every stave after its key.
        codes.assign(size_t(count), 0);
        found.assign(size_t(count), 0);
        for (int k = 0; k < count; ++k) {
            const int n = staves[size_t(k)];
            int16_t* record = buffers.StartRecord(column, n);
            const int end = KeyEndBox(std::max(0, int(buffers.KeyWord(column, n))));
            TShortRect box = GetBox(record, end);
            const int time = ReadTimeSignatureArea(box, buffers.projections, *records[size_t(k)]);
            SetBox(record, kTimeBox, time != 0 ? box : GetBox(record, end));
            buffers.TimeWord(column, n) = int16_t(time);
            codes[size_t(k)] = int16_t(time);
            found[size_t(k)] = time > 0 ? 1 : 0;
        }

        // 2 to 4. The vote.
        int numerator = 0;
        int value = 0;
        if (!DecideTimeVote(codes, numerator, value)) {
            for (int k = 0; k < count; ++k)
                buffers.TimeWord(column, staves[size_t(k)]) = 0;
            continue;
        }

        // 5. A single symbol is confirmed on every stave over the union of the found boxes.
        const bool anyFound = std::find(found.begin(), found.end(), 1) != found.end();
        if (numerator == 0 && value != 0 && anyFound) {
            TShortRect united;
            for (int k = 0; k < count; ++k)
                if (found[size_t(k)] != 0)
                    TShortRect::Union(united, united,
                                      GetBox(buffers.StartRecord(column, staves[size_t(k)]), kTimeBox));
            united.Set(united.left - 2 * u, united.top, united.right + 2 * u, united.bottom);
            for (int k = 0; k < count; ++k) {
                const int n = staves[size_t(k)];
                TStaveLines lines;
                lines.x = united.left;
                InterpolateStaveLines(lines, *records[size_t(k)]);
                TShortRect area = united;
                area.top = ClampToShort(lines.GetLineY(0) - 2 * u);
                area.bottom = ClampToShort(lines.GetLineY(4) + 2 * u);
                m_rle.ClipShortRectToPage(area);
                bool confirmed = true;
                if (value == 2)
                    confirmed = VerifyCutTime(area, lines, buffers.projections);
                else if (value == 4)
                    confirmed = VerifyCommonTime(area, lines, buffers.projections);
                if (!confirmed)
                    buffers.TimeWord(column, n) = 0;
            }
        }

        // 6 and 7. Fewer than a quarter of the staves with a signature: none at this column; box 8 marks
        // the end of each key (negative: the clef box's end where there is no key).
        int withTime = 0;
        for (int k = 0; k < count; ++k)
            withTime += buffers.TimeWord(column, staves[size_t(k)]) != 0 ? 1 : 0;
        if (4 * withTime < count) {
            for (int k = 0; k < count; ++k) {
                const int n = staves[size_t(k)];
                int16_t* record = buffers.StartRecord(column, n);
                const int key = buffers.KeyWord(column, n);
                const int end = key != 0 ? GetBox(record, KeyEndBox(std::max(0, key))).right : -record[2];
                record[4 * kTimeBox] = ClampToShort(end);
                record[4 * kTimeBox + 2] = ClampToShort(end);
            }
            continue;
        }

        // 8. Every stave of the system is filed with the decision; a stave without its own reading takes the
        // first found box's edges.
        int first = 0;
        while (first < count && found[size_t(first)] == 0)
            ++first;
        const TShortRect reference =
            first < count ? GetBox(buffers.StartRecord(column, staves[size_t(first)]), kTimeBox)
                          : TShortRect{};
        for (int k = 0; k < count; ++k) {
            const int n = staves[size_t(k)];
            int16_t* record = buffers.StartRecord(column, n);
            if (found[size_t(k)] == 0 && first < count) {
                record[4 * kTimeBox] = reference.left;
                record[4 * kTimeBox + 2] = reference.right;
            }
            GetHub().GetTimeSignManager().AddTimeSignature(k == 0, n, Widen(GetBox(record, kTimeBox)),
                                                           numerator, value);
        }
    }
    // The walk leaves the cursor past the last system; the symbol pass resets it before its next walk.
}
