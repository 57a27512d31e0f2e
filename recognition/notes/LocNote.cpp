/*
 * Resets and fills the state of one note head and computes the square its classifiers look at.
 * InitWithBox goes through Init and Clear before storing its values, so anything set earlier is
 * lost. The setters store what they get, without range checks.
 */
#include "recognition/notes/LocNote.h"

#include "platform/Arithmetic.h"

void CLocNote::Init(CLocPageHub* hub) {
    owner = hub;
    Clear();
}

// Leaves owner and density as they were, so a cleared note stays bound to its page.
void CLocNote::Clear() {
    byNet = 0;
    found = 0;
    leftOfStem = 0;
    solid = 0;
    score = 0;
    position = 0;
    headBox = TShortRect{};
    accidentalBox = TShortRect{};
    dotsBox = TShortRect{};
    accidental = kNoAccidental;
    accidentalValue = 0;
    dots = 0;
    staveOffset = 0;
    checkWithNet = 0;
    netRetry = 0;
    outlineHigh = 0;
}

void CLocNote::SetAccidental(int code, const TShortRect& box, int value) {
    accidental = code;
    accidentalBox = box;
    accidentalValue = value;
}

void CLocNote::InitWithBox(CLocPageHub* hub, const TShortRect& box, int notePosition, int accidentalCode,
                           int offset) {
    Init(hub);
    headBox = box;
    // Masking makes -1 and 0xff both mean none, while 0x130 becomes 48.
    position = notePosition;
    // The record's byte for no accidental (0xff) is kNoAccidental here.
    accidental = (accidentalCode & 0xff) == 0xff ? kNoAccidental : accidentalCode & 0xff;
    staveOffset = offset;
}

// Unlike Clear, keeps byNet, outlineHigh and the checkWithNet and netRetry switches.
void CLocNote::SetFound(int notePosition, const TShortRect& box) {
    found = 1;
    position = notePosition;
    headBox = box;
    leftOfStem = 0;
    solid = 0;
    score = 0;
    accidentalValue = 0;
    dots = 0;
    staveOffset = 0;
    accidentalBox = TShortRect{};
    dotsBox = TShortRect{};
    accidental = kNoAccidental;
}

void CLocNote::CopyAccidental(const CLocNote& other) {
    // Without this, copying from a bare head would erase an accidental already held.
    if (other.accidental == kNoAccidental)
        return;
    accidental = other.accidental;
    accidentalBox = other.accidentalBox;
}

void CLocNote::ClearAccidental() {
    accidentalBox = TShortRect{};
    accidental = kNoAccidental;
    accidentalValue = 0;
}

void CLocNote::SetDots(int count, const TShortRect& box) {
    dots = count;
    dotsBox = box;
}

TBox CentredSquareBox(const TBox& box, int a) {
    // Halving first keeps the side even: a = 11 gives half 16, side 32.
    const int64_t half = 3 * int64_t(a) / 2;
    const int64_t x = (2 * int64_t(box.x) + box.width - 1) / 2 - half;
    const int64_t y = (2 * int64_t(box.y) + box.height - 1) / 2 - half;
    return TBox{ClampToInt32(x), ClampToInt32(y), ClampToInt32(2 * half), ClampToInt32(2 * half)};
}
