#include "score/model/ClefTables.h"

#include <gtest/gtest.h>

TEST(ClefTables, KeySignaturePositionsFollowTheClef) {
    // Treble sharps start on the top line (step 8); bass flats end below the bottom line.
    EXPECT_EQ(GetKeySignaturePositions(1, false)[0], 0x8008);
    EXPECT_EQ(GetKeySignaturePositions(2, true)[4], 0x8000);
    EXPECT_EQ(GetKeySignaturePositions(2, true)[6], 0x7FFF);
    // Octave variants share their base clef's rows; percussion and tablature have none.
    EXPECT_EQ(GetKeySignaturePositions(7, true), GetKeySignaturePositions(1, true));
    EXPECT_EQ(GetKeySignaturePositions(9, false), GetKeySignaturePositions(2, false));
    EXPECT_EQ(GetKeySignaturePositions(11, false)[3], 0x8000);
}

TEST(ClefTables, KindsOutsideTheTableReadAsTreble) {
    for (int kind : {0, 12, -3, 255})
        EXPECT_EQ(GetKeySignaturePositions(kind, true), GetKeySignaturePositions(1, true)) << kind;
}

TEST(ClefTables, DefaultTablatureTuning) {
    struct Case {
        int lines, string, pitch;
    };
    for (Case c :
         {Case{6, 0, 52}, Case{6, 5, 76}, Case{4, 0, 40}, Case{4, 3, 55}, Case{4, 6, 0}, Case{6, -1, 0}})
        EXPECT_EQ(GetDefaultStringPitch(c.lines, c.string), c.pitch) << c.lines << "/" << c.string;
}
