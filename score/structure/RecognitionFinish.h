#pragma once

#include <cstdint>

// What the finishing pass of a recognised score reads from the run: the run value (kept for callers, read by
// no step) and the program setting that decides whether a 4-line staff that could be a 4-string tablature
// staff becomes a percussion staff instead ("Convert 4-line staff to percussion").
struct TRecognitionFinish {
    int32_t runValue = 0;
    bool fourLinesToPercussion = false;
};
