#pragma once

#include <array>
#include <cstdint>

// What the finishing pass of a recognised score reads from the run: the run value (kept for callers, read by
// no step) and the program setting that decides whether a 4-line staff that could be a 4-string tablature
// staff becomes a percussion staff instead ("Convert 4-line staff to percussion").
struct TRecognitionFinish {
    int32_t runValue = 0;
    bool fourLinesToPercussion = false;
    // "Join Offset Voices": how far apart (a share of the head width, by choice 0 to 4) the events of a
    // measure may stand and still be joined; negative joins none.
    int32_t joinOffsetVoices = 1;
    // "MIDI Instrument defaults": the instrument entries of the regular staves of a part of one, two, three
    // and four staves, rows one after the other (the top staff first).
    std::array<int32_t, 10> staffTemplates{9, 0, 1, 21, 0, 1, 66, 67, 0, 1};
};
