/*
 * Builds a small clipboard document, pastes its staves or columns into a second document and
 * checks the grid that comes out. The clipboard is filled through transactions without a history,
 * while the paste into the target runs between one Begin and End, so a single undo must take all
 * of it back. Text dumps of the target grid, taken before and after the paste, are the yardstick
 * for undo and redo. PasteStaff handles a whole staff, PasteInto one column per call with a
 * running column index, and PasteSystems the columns of a part including the clefs at the seams.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/PasteOptions.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A part to paste into, with a history; each paste runs in one undo group.
struct PasteFixture {
    PasteFixture(int staves, int columns) {
        document.AddPart(1, staves, columns);
        history.SetOwner(&document);
    }
    CSystemManager* Grid() const { return document.Grid(); }
    std::string Dump() const { return DumpGrid(*Grid()); }
    // The whole edit lies between one Begin and one End. That makes it a single undo step, which
    // ExpectRoundTrip needs when it undoes once and expects the old dump.
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // Ends in the undone state, so a test can go on afterwards from the document as it was before
    // the paste. Callers pass f.Dump() as the second argument; it is evaluated before the first
    // undo and therefore holds the pasted state.
    void ExpectRoundTrip(const std::string& before, const std::string& after) {
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Dump(), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
    }

    // The order of these members matters: the transaction keeps pointers to the document and the
    // history, so it is declared last, built last and destroyed first.
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// The clipboard: a one-staff part of n columns whose measures hold notes of the values, one after the other
// from the start; built without a history.
struct Clipboard {
    explicit Clipboard(int columns) { document.AddPart(1, 1, columns); }
    CStaff* Staff() const { return document.Grid()->GetStaff(0); }
    std::vector<CDurationChunk*> AddNotes(int column, uint32_t valueBits, int count) {
        COperationTransaction direct(&document, nullptr, &document.counter);
        std::vector<CDurationChunk*> chords;
        for (int i = 0; i < count; ++i) {
            // The start is i/8 whatever the note value: a count of 2 gives 0 and 0.125, for
            // quarters too. The different starts give each note an event of its own, which the
            // tests count.
            CNoteChunk* head =
                document.Measure(column, 0)->InsertNoteAt(&direct, 72, double(i) / 8, valueBits, 0);
            // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a
            // value. A note that fails is reported and left out, so the list can be shorter than
            // count.
            EXPECT_NE(head, nullptr);
            if (head)
                chords.push_back(head->GetStem());
        }
        return chords;
    }

    CGridTestDocument document;
};

constexpr uint32_t kEighthBits = 0x40;
constexpr uint32_t kQuarterBits = 0x80;

int CountEvents(const CMeasure* measure) {
    // The loop condition tests the measure too, so a null one counts as 0. Chunks of other types
    // do not change the number.
    int count = 0;
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
        count += dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i)) ? 1 : 0;
    return count;
}

} // namespace

TEST(StaffPaste, TwoMeasuresWithTheirSymbolsGroupingEntryAndNames) {
    Clipboard clip(2);
    const std::vector<CDurationChunk*> eighths = clip.AddNotes(0, kEighthBits, 2);
    clip.AddNotes(1, kQuarterBits, 1);
    {
        COperationTransaction direct(&clip.document, nullptr, &clip.document.counter);
        // Without this beam the target staff would have no long chunk to check below. The chords
        // are kept in eighths to show later that the paste made new ones.
        ASSERT_NE(clip.document.Measure(0, 0)->BeamChords(&direct, eighths), nullptr);
    }
    CStaff* source = clip.Staff();
    source->SetGroupFlags(CStaff::GroupDefault | 0x300);
    source->SetTemplateValue(3);
    {
        COperationTransaction direct(&clip.document, nullptr, &clip.document.counter);
        source->SetNames(&direct, "Violino", "Vl.");
    }

    // One column for a clipboard of two, so the paste has to add the second column. There are two
    // staves so that the upper one can show that it was not touched.
    PasteFixture f(2, 1);
    const std::string before = f.Dump();
    CStaff* target = f.Grid()->GetStaff(1);
    CPasteAssociationsMap map;
    f.Run(
        [&](COperationTransaction* t) { source->PasteStaff(target, t, map, nullptr, nullptr, 0, 0, false); });

    ASSERT_EQ(f.Grid()->GetSystemCount(), 2);
    EXPECT_EQ(CountEvents(target->GetMeasure(0)), 2);
    EXPECT_EQ(CountEvents(target->GetMeasure(1)), 1);
    EXPECT_TRUE(target->GetMeasure(1)->IsVisible());
    // The events come with their chords, and the beam pasted into the target staff holds the pasted chords.
    std::vector<CDurationChunk*> pasted;
    // Collects the first-voice chord of each event in chunk order. An event may have no such
    // chord, hence the null checks before the chords are used.
    for (int i = 0; i < target->GetMeasure(0)->GetChunkCount(); ++i) {
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(target->GetMeasure(0)->GetChunk(i)))
            pasted.push_back(event->GetVoiceChunk(0));
    }
    ASSERT_EQ(pasted.size(), 2u);
    ASSERT_NE(pasted[0], nullptr);
    ASSERT_NE(pasted[1], nullptr);
    EXPECT_NE(pasted[0], eighths[0]);
    EXPECT_EQ(pasted[0]->GetNoteValue(), CDurationChunk::kEighth);
    ASSERT_EQ(target->GetLongChunkCount(), 1);
    const auto* beam = dynamic_cast<const CBeamChunkData*>(target->GetLongChunk(0));
    ASSERT_NE(beam, nullptr);
    // Compares pointers and their order: the beam must refer to the new chords in the target, not
    // to those of the clipboard.
    EXPECT_EQ(beam->GetStems(), pasted);
    EXPECT_EQ(target->GetGroupFlags(), CStaff::GroupDefault | 0x300u);
    EXPECT_EQ(target->GetInstrumentIndex(), 3);
    EXPECT_EQ(target->GetName(), "Violino");
    EXPECT_EQ(target->GetAbbreviation(), "Vl.");
    EXPECT_EQ(map.FindCopy(source->GetId()), target);
    // The other staff of the part is left as it was.
    EXPECT_EQ(CountEvents(f.Grid()->GetStaff(0)->GetMeasure(0)), 0);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(StaffPaste, ContentOnlyPastesTheSymbolsAlone) {
    Clipboard clip(1);
    clip.AddNotes(0, kQuarterBits, 1);
    clip.Staff()->SetTemplateValue(3);
    PasteFixture f(1, 1);
    CStaff* target = f.Grid()->GetStaff(0);
    CPasteAssociationsMap map;
    // With the last argument true, the clipboard's quarter does not arrive: the measure has no
    // event and the instrument index stays 0 instead of 3. The map still records the target as the
    // copy of the source staff.
    f.Run([&](COperationTransaction* t) {
        clip.Staff()->PasteStaff(target, t, map, nullptr, nullptr, 0, 0, true);
    });
    EXPECT_EQ(CountEvents(target->GetMeasure(0)), 0);
    EXPECT_EQ(target->GetInstrumentIndex(), 0);
    EXPECT_EQ(map.FindCopy(clip.Staff()->GetId()), target);
    // No target staff: nothing happens.
    clip.Staff()->PasteStaff(nullptr, &f.transaction, map, nullptr, nullptr, 0, 0, false);
}

TEST(SystemPaste, InsertNewBarsAddsOneColumnPerPastedColumn) {
    Clipboard clip(2);
    clip.AddNotes(0, kQuarterBits, 1);
    clip.AddNotes(1, kQuarterBits, 2);
    PasteFixture f(1, 2);
    {
        COperationTransaction direct(&f.document, nullptr, &f.document.counter);
        ASSERT_NE(f.document.Measure(0, 0)->InsertNoteAt(&direct, 60, 0.0, kQuarterBits, 0), nullptr);
        ASSERT_NE(f.document.Measure(1, 0)->InsertNoteAt(&direct, 60, 0.0, kQuarterBits, 0), nullptr);
    }
    const std::string before = f.Dump();
    // The ids tell the target's own columns from the pasted ones. Afterwards they must be at 0 and
    // 3, with the pasted columns between them at 1 and 2.
    const int32_t first = f.Grid()->GetSystem(0)->GetId();
    const int32_t last = f.Grid()->GetSystem(1)->GetId();
    tagPasteOptions options;
    options.bytes[tagPasteOptions::InsertNewBars] = 1;
    options.bytes[tagPasteOptions::MeasurePaste] = 1;
    options.bytes[tagPasteOptions::BeforeBarline] = 0;
    CPasteAssociationsMap map;
    int k = 1;
    f.Run([&](COperationTransaction* t) {
        // PasteInto moves k past the column it has pasted, so the loop needs no step of its own: k
        // goes from 1 to 2 to 3. A failing ASSERT leaves only the lambda, and Run still closes the
        // group.
        for (int column = 0; column < 2; ++column)
            ASSERT_NE(clip.document.Grid()->GetSystem(column)->PasteInto(f.Grid(), k, t, map, &options),
                      nullptr);
    });
    EXPECT_EQ(k, 3);
    ASSERT_EQ(f.Grid()->GetSystemCount(), 4);
    EXPECT_EQ(f.Grid()->GetSystem(0)->GetId(), first);
    EXPECT_EQ(f.Grid()->GetSystem(3)->GetId(), last);
    // The clipboard columns hold one and two notes, so these counts also prove that their order
    // was kept.
    EXPECT_EQ(CountEvents(f.document.Measure(1, 0)), 1);
    EXPECT_EQ(CountEvents(f.document.Measure(2, 0)), 2);
    EXPECT_TRUE(f.document.Measure(2, 0)->IsVisible());
    EXPECT_EQ(f.Grid()->GetSystem(1)->GetStoredWidth(), clip.document.Grid()->GetSystem(0)->GetStoredWidth());
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(SystemPaste, ReplaceEmptiesTheTargetMeasureFirstAndMergeKeepsItsContent) {
    for (const bool replace : {true, false}) {
        Clipboard clip(1);
        clip.AddNotes(0, kQuarterBits, 1);
        PasteFixture f(1, 2);
        {
            COperationTransaction direct(&f.document, nullptr, &f.document.counter);
            // Placed at 0.5, away from the pasted note at 0. In a merge the two notes then stay
            // separate events and the count can tell 2 from 1.
            ASSERT_NE(f.document.Measure(0, 0)->InsertNoteAt(&direct, 60, 0.5, kQuarterBits, 0), nullptr);
        }
        const std::string before = f.Dump();
        tagPasteOptions options;
        options.bytes[tagPasteOptions::MeasurePaste] = 1;
        options.bytes[tagPasteOptions::Replace] = replace ? 1 : 0;
        CPasteAssociationsMap map;
        int k = 0;
        f.Run([&](COperationTransaction* t) {
            // InsertNewBars is not set here, so the result is the target's existing column 0 and
            // the grid keeps its two columns, while k still moves on to 1.
            EXPECT_EQ(clip.document.Grid()->GetSystem(0)->PasteInto(f.Grid(), k, t, map, &options),
                      f.Grid()->GetSystem(0));
        });
        EXPECT_EQ(k, 1);
        EXPECT_EQ(f.Grid()->GetSystemCount(), 2);
        // The pasted quarter at the start, and the target's own one at the middle unless replaced.
        EXPECT_EQ(CountEvents(f.document.Measure(0, 0)), replace ? 1 : 2) << replace;
        f.ExpectRoundTrip(before, f.Dump());
    }
}

TEST(SystemPaste, StavesMatchByInstrumentAndAMissingOneIsAdded) {
    Clipboard clip(1);
    clip.AddNotes(0, kQuarterBits, 1);
    // This value is what GetInstrumentIndex returns and what the staves are matched by. The
    // target's only staff has index 0, so it is no match for 3.
    clip.Staff()->SetTemplateValue(3);
    PasteFixture f(1, 1);
    const std::string before = f.Dump();
    tagPasteOptions options;
    options.bytes[tagPasteOptions::MeasurePaste] = 1;
    CPasteAssociationsMap map;
    int k = 0;
    // No staff of entry 3 in the target: a new one at the end takes the pasted measure.
    f.Run([&](COperationTransaction* t) {
        ASSERT_NE(clip.document.Grid()->GetSystem(0)->PasteInto(f.Grid(), k, t, map, &options), nullptr);
    });
    ASSERT_EQ(f.Grid()->GetStaffCount(), 2);
    EXPECT_EQ(f.Grid()->GetStaff(1)->GetInstrumentIndex(), 3);
    EXPECT_EQ(CountEvents(f.document.Measure(0, 1)), 1);
    EXPECT_EQ(CountEvents(f.document.Measure(0, 0)), 0);
    f.ExpectRoundTrip(before, f.Dump());

    // A negative map value (no room in the table) or one past the map finds no staff and adds none.
    for (const int32_t value : {-1, 256}) {
        // The round trip above ended undone, so the target is back to one staff here. The same
        // staff that was added before must now stay away, and its notes must not land in staff 0
        // instead.
        options.instrumentMap[3] = value;
        k = 0;
        f.Run([&](COperationTransaction* t) {
            clip.document.Grid()->GetSystem(0)->PasteInto(f.Grid(), k, t, map, &options);
        });
        EXPECT_EQ(f.Grid()->GetStaffCount(), 1) << value;
        EXPECT_EQ(CountEvents(f.document.Measure(0, 0)), 0) << value;
    }
}

namespace {

// The clefs (kind, position) that the measure itself holds, in order.
std::vector<std::pair<int32_t, int32_t>> OwnClefs(const CMeasure* measure) {
    // Lists only clefs stored in this measure. GetStartClef answers another question, the clef in
    // force, and can return one even when this list is empty, as the first case below shows.
    std::vector<std::pair<int32_t, int32_t>> clefs;
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
        if (const auto* clef = dynamic_cast<const CClefChunk*>(measure->GetChunk(i)))
            clefs.emplace_back(clef->GetKind(), clef->GetPosition());
    }
    return clefs;
}

} // namespace

TEST(SystemPaste, NewBarsKeepTheClefInForceAtBothSeams) {
    using Clefs = std::vector<std::pair<int32_t, int32_t>>;
    struct SCase {
        const char* name;
        int32_t pastedKind;
        Clefs first; // the pasted bar's own clefs
        int32_t firstStart;
        Clefs after; // the bar after the pasted one
    };
    const SCase cases[] = {
        // The pasted bar's bass clef repeats the clef in force: it goes, and the bar continues the old one.
        {"same clef", CClefChunk::KindBass, {}, CClefChunk::KindBass, {}},
        // A treble clef stays in the pasted bar; the bar after it gets the bass clef back.
        {"other clef",
         CClefChunk::KindTreble,
         {{CClefChunk::KindTreble, 0}},
         CClefChunk::KindTreble,
         {{CClefChunk::KindBass, 0}}},
    };
    for (const SCase& c : cases) {
        Clipboard clip(1);
        AddClef(*clip.document.Measure(0, 0), 7000, 0, c.pastedKind);
        PasteFixture f(1, 2);
        // The second bar stores no clef and reads bass from this one. A treble bar pasted between
        // them would change how it reads, so the paste has to write a bass clef at its start.
        AddClef(*f.document.Measure(0, 0), 8000, 0, CClefChunk::KindBass);
        const std::string before = f.Dump();
        tagPasteOptions options;
        options.bytes[tagPasteOptions::InsertNewBars] = 1;
        options.bytes[tagPasteOptions::MeasurePaste] = 1;
        options.bytes[tagPasteOptions::BeforeBarline] = 0;
        CPasteAssociationsMap map;
        f.Run([&](COperationTransaction* t) {
            ASSERT_NE(clip.document.score->GetPart(0)->PasteSystems(f.Grid(), 1, t, map, &options), nullptr);
        });
        ASSERT_EQ(f.Grid()->GetSystemCount(), 3) << c.name;
        const CMeasure* pasted = f.document.Measure(1, 0);
        EXPECT_EQ(OwnClefs(pasted), c.first) << c.name;
        ASSERT_NE(pasted->GetStartClef(), nullptr) << c.name;
        EXPECT_EQ(pasted->GetStartClef()->GetKind(), c.firstStart) << c.name;
        const CMeasure* after = f.document.Measure(2, 0);
        EXPECT_EQ(OwnClefs(after), c.after) << c.name;
        ASSERT_NE(after->GetStartClef(), nullptr) << c.name;
        EXPECT_EQ(after->GetStartClef()->GetKind(), CClefChunk::KindBass) << c.name;
        f.ExpectRoundTrip(before, f.Dump());
    }
}
