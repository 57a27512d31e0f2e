#include "recognition/notes/MordentDetector.h"

// Both searches answer "nothing found" for now.

bool MordentDetector::FindAtChord(const TShortRect& /*chordBox*/, const TShortRect& /*stemBox*/,
                                  int /*direction*/) {
    m_kind = kNothing;
    return false;
}

bool MordentDetector::FindAtBox(const TShortRect& /*box*/, int /*direction*/, bool /*keepList*/) {
    m_kind = kNothing;
    return false;
}
