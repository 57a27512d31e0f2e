/*
 * Keeps fixed-capacity lists of four-word entries inside flat 16-bit arrays, with the bookkeeping
 * in the header words. Positions are word indices, not entry numbers, and callers step by
 * kEntryWords. Adding or removing an entry moves the end word, which the readers clamp so that a
 * bad header cannot lead them outside the array.
 */
#include "recognition/engine/IntervalList.h"

#include <algorithm>

void TIntervalList::Clear() {
    words = {};
    words[0] = kHeaderWords;
    words[1] = kHeaderWords;
}

int TIntervalList::End() const {
    return std::clamp<int>(words[0], kHeaderWords, kMaxWords);
}

int TIntervalList::First() const {
    return std::clamp<int>(words[1], kHeaderWords, End());
}

bool TIntervalList::Append(int a, int b, int c, int d) {
    if (IsFull())
        return false;
    const int e = End();
    words[size_t(e)] = ClampToShort(a);
    words[size_t(e + 1)] = ClampToShort(b);
    words[size_t(e + 2)] = ClampToShort(c);
    words[size_t(e + 3)] = ClampToShort(d);
    words[0] = int16_t(e + kEntryWords);
    return true;
}

int TIntervalList::At(int e, int k) const {
    if (e < kHeaderWords || k < 0 || k >= kEntryWords || e + k >= End())
        return 0;
    return words[size_t(e + k)];
}

TShortRect TIntervalList::RectAt(int e) const {
    TShortRect rect;
    rect.left = int16_t(At(e, 0));
    rect.top = int16_t(At(e, 1));
    rect.right = int16_t(At(e, 2));
    rect.bottom = int16_t(At(e, 3));
    return rect;
}

// Expects e on an entry boundary; only the range is checked.
void TIntervalList::RemoveAt(int e) {
    const int end = End();
    if (e < kHeaderWords || e + kEntryWords > end)
        return;
    std::copy(words.begin() + e + kEntryWords, words.begin() + end, words.begin() + e);
    std::fill(words.begin() + end - kEntryWords, words.begin() + end, int16_t(0));
    words[0] = int16_t(end - kEntryWords);
    // Keeps the pass starting at the same entry: with the start at 12, removing the entry at 4
    // moves it to 8. When the first entry of the pass itself goes, the start stays and the next
    // entry takes its place.
    if (words[1] > e)
        words[1] = int16_t(std::max<int>(kHeaderWords, words[1] - kEntryWords));
}

bool TIntervalList::InsertAt(int e, int a, int b, int c, int d) {
    const int end = End();
    if (IsFull() || e < kHeaderWords || e > end)
        return false;
    // Copies from the end backwards because source and destination overlap; a forward copy would
    // overwrite entries not yet moved.
    std::copy_backward(words.begin() + e, words.begin() + end, words.begin() + end + kEntryWords);
    words[size_t(e)] = ClampToShort(a);
    words[size_t(e + 1)] = ClampToShort(b);
    words[size_t(e + 2)] = ClampToShort(c);
    words[size_t(e + 3)] = ClampToShort(d);
    words[0] = int16_t(end + kEntryWords);
    return true;
}

void TPointList::Clear() {
    words = {};
    words[0] = kHeaderWords;
    words[1] = kHeaderWords;
}

int TPointList::End() const {
    return std::clamp<int>(words[0], kHeaderWords, kMaxWords);
}
