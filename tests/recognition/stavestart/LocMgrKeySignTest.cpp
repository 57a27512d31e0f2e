#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

// A key candidate of `count` accidentals, each 10 columns wide and `step` columns apart, from x.
TKeySignCandidate Candidate(int stave, int kind, int count, int x, int step = 20, int width = 10) {
    TKeySignCandidate c;
    c.stave = stave;
    c.kind = kind;
    c.count = count;
    for (int k = 0; k < count; ++k)
        c.boxes[size_t(k)] = TBox{x + k * step, 300, width, 60};
    return c;
}

std::vector<TPixelRect> Boxes(int count, int x, int step = 20) {
    std::vector<TPixelRect> out;
    for (int k = 0; k < count; ++k)
        out.push_back(TPixelRect{x + k * step, 300, x + k * step + 10, 360});
    return out;
}

// A hub whose stave 0 (lines from row 300, spacing 20) may hold stems.
struct CKeyHub {
    CKeyHub() : recognizer(notifier), keys(recognizer.GetHub().GetKeySignManager()) {
        recognizer.SetPageSize(1000, 1000);
        stave.spacing = 20;
        stave.leftEnd = 0;
        stave.rightEnd = 1000;
        stave.sectionCount = 2;
        for (int s = 0; s < 2; ++s) {
            stave.sections[size_t(s)].x = s == 0 ? 0 : 1000;
            stave.sections[size_t(s)].lineCount = 5;
            for (int i = 0; i < 5; ++i)
                stave.sections[size_t(s)].y[size_t(i)] = 300 + 20 * i;
        }
        recognizer.GetHub().GetOrCreateStave(0).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 10, 12,
                                                                 7);
    }
    CLocStave& Stave() { return *recognizer.GetHub().GetStave(0); }
    void AddStem(int x) { Stave().InsertStemBox(TShortRect{int16_t(x), 280, int16_t(x + 2), 380}); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocMgrKeySign& keys;
    TStave stave;
};

} // namespace

TEST(LocMgrKeySign, ConflictsBetweenCandidates) {
    struct TCase {
        const char* name;
        TKeySignCandidate first;  // group 0
        TKeySignCandidate second; // group 4
        size_t firstLeft, secondLeft;
    };
    // Three sharps at 100 .. 150 and two sharps starting half of the narrower width (15 of 30) into them.
    const std::vector<TCase> cases = {
        {"fewer accidentals lose", Candidate(0, 0, 3, 100), Candidate(0, 0, 2, 135), 1, 0},
        {"fewer accidentals lose in either group", Candidate(0, 0, 2, 135), Candidate(0, 0, 3, 100), 0, 1},
        // Equal counts, boxes 1000 wide: 150 per mille of overlap removes the one further right, 149 not.
        {"150 per mille", Candidate(0, 0, 1, 0, 0, 1000), Candidate(0, 0, 1, 850, 0, 1000), 1, 0},
        {"150 per mille, right one first", Candidate(0, 0, 1, 850, 0, 1000), Candidate(0, 0, 1, 0, 0, 1000),
         0, 1},
        {"149 per mille", Candidate(0, 0, 1, 0, 0, 1000), Candidate(0, 0, 1, 851, 0, 1000), 1, 1},
        {"same x: the first loses", Candidate(0, 0, 2, 100), Candidate(0, 1, 2, 100), 0, 1},
        {"other staves never conflict", Candidate(0, 0, 3, 100), Candidate(1, 0, 2, 100), 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLocMgrKeySign keys(nullptr);
        CLocMgrKeySign::TGroups groups;
        groups[0].push_back(c.first);
        groups[4].push_back(c.second);
        keys.ResolveAndMerge(groups);
        EXPECT_EQ(groups[0].size(), c.firstLeft);
        EXPECT_EQ(groups[4].size(), c.secondLeft);
    }
    // No group holds more than its capacity.
    CLocMgrKeySign keys(nullptr);
    CLocMgrKeySign::TGroups groups;
    for (int k = 0; k < 200; ++k)
        groups[3].push_back(Candidate(k % 2, 1, 1, 40 * k));
    keys.ResolveAndMerge(groups);
    EXPECT_EQ(groups[3].size(), size_t(CLocMgrKeySign::kGroupCapacity));
}

TEST(LocMgrKeySign, NaturalsJoinTheKeyBehindThem) {
    CKeyHub hub;
    hub.keys.AddKey(0, 0, 2, Boxes(2, 300));
    // Two naturals ending at 280: the key's left edge lies 21 columns on (three spacings are 60).
    hub.keys.FileCandidate(Candidate(0, 2, 2, 250, 20, 10));
    ASSERT_EQ(hub.keys.GetCount(), 1);
    const CLocMgrKeySign::TKeyRecord& record = hub.keys.GetRecord(0);
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(record.naturalCount, 2);
    EXPECT_FALSE(record.recognised);
    EXPECT_EQ(hub.keys.GetFilingRect(0).left, 260 + 5);
    // Naturals too far before a key make a key of their own: no accidentals, kind flag 1.
    hub.keys.FileCandidate(Candidate(0, 3, 1, 100));
    ASSERT_EQ(hub.keys.GetCount(), 2);
    EXPECT_EQ(hub.keys.GetRecord(1).count, 0);
    EXPECT_EQ(hub.keys.GetRecord(1).value, 1);
    EXPECT_EQ(hub.keys.GetRecord(1).naturalCount, 1);
    // Naturals lying on a key are dropped.
    hub.keys.FileCandidate(Candidate(0, 2, 1, 305));
    EXPECT_EQ(hub.keys.GetCount(), 2);
    EXPECT_EQ(hub.keys.GetRecord(0).naturalCount, 2);
}

TEST(LocMgrKeySign, RecognisedKeysOverTheParsersNaturalsAreDropped) {
    // The parser read three naturals at 200 .. 260 and a key of one sharp after them; the page-wide
    // recognisers, trying every clef's positions, may see flats in those naturals.
    struct TCase {
        const char* name;
        TKeySignCandidate candidate;
        bool filed;
    };
    const std::vector<TCase> cases = {
        {"two flats over the naturals", Candidate(0, 1, 2, 205), false},
        {"two flats on another stave", Candidate(1, 1, 2, 205), true},
        {"two flats elsewhere on the stave", Candidate(0, 1, 2, 500), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyHub hub;
        hub.recognizer.GetHub().GetTrashManager().AddShortItem(0, TPixelRect{200, 300, 260, 380});
        hub.keys.AddKey(0, 0, 1, Boxes(1, 280));
        hub.keys.FileCandidate(c.candidate);
        EXPECT_EQ(hub.keys.GetCount(), c.filed ? 2 : 1);
    }
}

TEST(LocMgrKeySign, AKeyBeforeItsBarlineIsFiledAfterIt) {
    CKeyHub hub;
    hub.keys.AddKey(0, 0, 2, Boxes(2, 300));
    hub.keys.AddKey(1, 0, 2, Boxes(2, 300));
    const TPixelRect where = hub.keys.GetFilingRect(0);
    hub.keys.FileLastKeyAt(0, 400);
    const TPixelRect moved = hub.keys.GetFilingRect(0);
    EXPECT_EQ(moved.left, 400);
    EXPECT_EQ(moved.right - moved.left, where.right - where.left);
    EXPECT_EQ(moved.top, where.top);
    EXPECT_EQ(hub.keys.GetAccidental(0, 0), Boxes(2, 300)[0]) << "the accidentals keep their boxes";
    EXPECT_EQ(hub.keys.GetFilingRect(1).left, where.left) << "another stave's key stays where it is";
}

TEST(LocMgrKeySign, NaturalsAloneFileAKeyOfNoFlats) {
    CThreeStavePage page;
    CLocMgrKeySign keys(nullptr);
    keys.FileCandidate(Candidate(1, 2, 2, 1200));
    keys.ApplyAll(*page.result, 0);
    int found = 0;
    const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
    for (int s = 0; s < grid->GetSystemCount(); ++s)
        for (int m = 0; m < grid->GetSystem(s)->GetMeasureCount(); ++m)
            if (const CKeySignatureChunk* key = grid->GetSystem(s)->GetMeasure(m)->GetKeySignature()) {
                ++found;
                EXPECT_GE(s, 1); // the key stays in force on the following staves
                EXPECT_EQ(key->GetCount(), 0);
                EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
            }
    EXPECT_GE(found, 1);
}

TEST(LocMgrKeySign, StaveStartWithoutKeyEndsTheKeyInForce) {
    // The key of each column of the page's one staff row: -1 for none.
    const auto keysOf = [](const CThreeStavePage& page) {
        std::vector<int> counts;
        const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
        for (int s = 0; s < grid->GetSystemCount(); ++s) {
            const CKeySignatureChunk* key = grid->GetSystem(s)->GetMeasure(0)->GetKeySignature();
            counts.push_back(key ? key->GetCount() : -1);
        }
        return counts;
    };
    // Two flats on the first system; the second and third open without a key: the second ends the flats,
    // the third has nothing left to end.
    CThreeStavePage page;
    CLocMgrKeySign keys(nullptr);
    keys.AddKey(0, 1, 2, Boxes(2, 150));
    keys.AddStartWithoutKey(1, TPixelRect{150, 700, 150, 780});
    keys.AddStartWithoutKey(2, TPixelRect{150, 1100, 150, 1180});
    keys.ApplyAll(*page.result, 0);
    const std::vector<int> counts = keysOf(page);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts.front(), 2);
    EXPECT_EQ(counts.back(), 0);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), -1), 0);
    // Staves that open without a key where none is in force file nothing.
    CThreeStavePage plain;
    CLocMgrKeySign none(nullptr);
    for (int n = 0; n < 3; ++n)
        none.AddStartWithoutKey(n, TPixelRect{150, 300 + 400 * n, 150, 380 + 400 * n});
    none.ApplyAll(*plain.result, 0);
    for (int count : keysOf(plain))
        EXPECT_EQ(count, -1);
}

TEST(LocMgrKeySign, RecognisedKeyReplacesTheStartReadWithoutKey) {
    // Stave 0's spacing is 20: a start without key up to three spacings (60 columns) left of a recognised
    // key, or inside its span, was that key, missed by the parser; one further left, right of the key or on
    // another stave stays.
    struct TCase {
        const char* name;
        int stave;
        int startX;
        int keyX;
        int records;
    };
    const std::vector<TCase> cases = {
        {"just left of the key", 0, 100, 130, 1}, {"three spacings left", 0, 100, 160, 1},
        {"further left", 0, 100, 161, 2},         {"inside the key's span", 0, 140, 130, 1},
        {"right of the key", 0, 300, 130, 2},     {"another stave", 1, 100, 130, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyHub hub;
        hub.keys.AddStartWithoutKey(c.stave, TPixelRect{c.startX, 300, c.startX, 380});
        hub.keys.FileCandidate(Candidate(0, 0, 5, c.keyX));
        ASSERT_EQ(hub.keys.GetCount(), c.records);
        const CLocMgrKeySign::TKeyRecord& last = hub.keys.GetRecord(c.records - 1);
        EXPECT_TRUE(last.recognised);
        EXPECT_EQ(last.count, 5);
    }
}

TEST(LocMgrKeySign, KeyAtTheStaveEndIsACourtesyKey) {
    // Stave 0 ends at 1000 with spacing 20: a key ending within two spacings of the end is a courtesy key.
    struct TCase {
        const char* name;
        int x; // two accidentals from x, the key ending at x + 30
        bool courtesy;
    };
    const std::vector<TCase> cases = {
        {"ends two spacings before the end", 930, true},
        {"ends further left", 929, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyHub hub;
        hub.keys.FileCandidate(Candidate(0, 0, 2, c.x));
        ASSERT_EQ(hub.keys.GetCount(), 1);
        EXPECT_EQ(hub.keys.GetRecord(0).courtesy, c.courtesy);
    }
    // A courtesy key's ink stays the key's, but it files no key: the next system's start does.
    CThreeStavePage page;
    CLocMgrKeySign keys(nullptr);
    keys.AddKey(0, 1, 2, Boxes(2, 150));
    keys.GetRecord(0).courtesy = true;
    keys.ApplyAll(*page.result, 0);
    const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
    ASSERT_GE(grid->GetSystemCount(), 1);
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(0)->GetKeySignature(), nullptr);
}

TEST(LocMgrKeySign, NewKeyAgainstAnExistingRecord) {
    struct TCase {
        const char* name;
        std::vector<int> lefts; // the existing five sharps, each 10 wide
        int count;              // accidentals of the record afterwards
    };
    const std::vector<TCase> cases = {
        // Gaps 10, 12 then 25 after the third: more than twice 12, so the record ran into something else.
        {"long gap after the third", {100, 120, 142, 177, 197}, 3},
        {"gap of exactly twice", {100, 120, 142, 176, 196}, 5},
        {"even gaps", {100, 120, 140, 160, 180}, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLocMgrKeySign keys(nullptr);
        TKeySignCandidate five = Candidate(0, 0, 5, 0);
        for (size_t k = 0; k < 5; ++k)
            five.boxes[k].x = c.lefts[k];
        keys.FileCandidate(five);
        keys.FileCandidate(Candidate(0, 0, 3, 100, 21));
        ASSERT_EQ(keys.GetCount(), 1);
        EXPECT_EQ(keys.GetRecord(0).count, c.count);
    }
    // A key of the other kind replaces what it overlaps; one elsewhere on the stave is added.
    CLocMgrKeySign keys(nullptr);
    keys.FileCandidate(Candidate(0, 0, 4, 100));
    keys.FileCandidate(Candidate(0, 1, 2, 110));
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(keys.GetRecord(0).value, 1);
    keys.FileCandidate(Candidate(0, 0, 1, 600));
    EXPECT_EQ(keys.GetCount(), 2);
}

TEST(LocMgrKeySign, StemCleanUps) {
    CKeyHub hub;
    // A parser key of two sharps at 300 .. 330 with a natural before it, a recognised one at 600 .. 630.
    hub.keys.AddKey(0, 0, 2, Boxes(2, 300));
    hub.keys.GetRecord(0).naturals[0] = TPixelRect{250, 300, 262, 360};
    hub.keys.GetRecord(0).naturalCount = 1;
    hub.keys.FileCandidate(Candidate(0, 0, 2, 600));
    for (int x : {255, 305, 325, 340, 645, 655, 800})
        hub.AddStem(x);
    hub.keys.RemoveStemsUnderAccidentals();
    std::vector<int> left;
    for (int m = 0; m < hub.Stave().GetStemCount(); ++m)
        left.push_back(hub.Stave().GetStem(m).box.left);
    EXPECT_EQ(left, (std::vector<int>{800, 655, 645, 340}));
    // Stems within a spacing right of a key: the recognised key goes, the parser key stays.
    hub.keys.DropKeysOnStems();
    ASSERT_EQ(hub.keys.GetCount(), 1);
    EXPECT_FALSE(hub.keys.GetRecord(0).recognised);
    // Three boxes or more keep a recognised key on a stem too.
    hub.keys.FileCandidate(Candidate(0, 0, 3, 600));
    hub.keys.DropKeysOnStems();
    EXPECT_EQ(hub.keys.GetCount(), 2);
}

TEST(LocMgrKeySign, RecordLimits) {
    CLocMgrKeySign keys(nullptr);
    keys.AddKey(0, 1, 10, Boxes(10, 100));
    keys.AddKey(0, 0, 3, Boxes(1, 100));
    keys.AddKey(2, 0, 0, {});
    ASSERT_EQ(keys.GetCount(), 3);
    EXPECT_EQ(keys.GetRecord(0).count, CLocMgrKeySign::kRecordBoxes);
    EXPECT_EQ(keys.GetRecord(0).right, 100 + 7 * 20 + 10);
    EXPECT_EQ(keys.GetRecord(1).count, 1);
    EXPECT_EQ(keys.GetAccidental(0, 7).left, 240);
    EXPECT_THROW(keys.GetAccidental(1, 1), CLocExc_BadNum);
    EXPECT_THROW(keys.GetAccidental(0, -1), CLocExc_BadNum);
    // Stem clean-ups without a hub, and records naming staves the hub does not hold, do nothing.
    keys.RemoveStemsUnderAccidentals();
    keys.DropKeysOnStems();
    CKeyHub hub;
    hub.keys.AddKey(70, 0, 1, Boxes(1, 100));
    hub.keys.AddKey(5, 0, 1, Boxes(1, 100));
    hub.keys.RemoveStemsUnderAccidentals();
    hub.keys.DropKeysOnStems();
    hub.keys.RunRecognisers();
    EXPECT_EQ(hub.keys.GetCount(), 2);
}
