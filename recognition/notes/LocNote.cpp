#include "recognition/notes/LocNote.h"

void CLocNote::Init(CLocPageHub* hub) {
    owner = hub;
    Clear();
}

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
