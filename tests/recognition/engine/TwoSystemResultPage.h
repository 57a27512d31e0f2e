#pragma once

#include <array>
#include <vector>

#include "score/model/StemChunk.h"
#include "tests/recognition/engine/OneStaveResultPage.h"

// A page result over two systems of one straight stave each (top lines at 300 and 600, from x 100 to 2400)
// on a 300 dpi page, each stave with a quarter chord at x 500 and one at x 900, and cursor 0 on the second
// stave.
struct TTwoSystemResultPage : TStraightStavesResultPage {
    TTwoSystemResultPage() : TStraightStavesResultPage({300, 600}) {
        for (const int stave : {0, 1}) {
            result->SelectStaveByNumber(0, stave);
            for (const int x : {500, 900})
                chords[size_t(stave)].push_back(result->InsertStem(0, x, 4, 0, false, nullptr));
        }
    }

    std::array<std::vector<CStemChunk*>, 2> chords; // per stave, left to right
};
