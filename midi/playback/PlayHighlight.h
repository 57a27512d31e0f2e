#pragma once

#include <vector>

class CScoreObject;

// The update hint (1) that playback sends to a document's views when notes start or stop sounding: the score
// objects of those notes, first to last, and whether they start (on) or stop (off). The score view scrolls
// the first of them into sight when they start and draws each highlighted or plain.
class CPlayHighlight {
public:
    struct SElement {
        CScoreObject* object = nullptr;
    };

    std::vector<SElement> elements;
    bool on = false;
};
