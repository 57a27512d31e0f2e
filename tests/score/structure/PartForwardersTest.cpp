/*
 * Checks edits and walks that a grid, staff or part passes down to its measures and chunks, on
 * small documents built in memory. Set-up inserts symbols through a transaction that has no
 * history, so the history holds nothing but the edits under test. Small probe functions turn the
 * symbols of interest into a string. The table-driven test compares that string and a full grid
 * dump after the edit, after undo and after redo. The tests after it look at what the table does
 * not express: return values, visiting order, null transactions and groups that stay empty.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteOptions.h"
#include "score/model/StemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A part of two staves and two columns with a history; set-up runs without a history, each edit in one
// undo group.
struct ForwardFixture {
    ForwardFixture() {
        part = document.AddPart(1, 2, 2);
        history.SetOwner(&document);
    }
    CSystemManager* Grid() const { return document.Grid(); }
    CMeasure* Measure(int column, int row = 0) const { return document.Measure(column, row); }
    CStaff* Staff(int row) const { return Grid()->GetStaff(row); }
    // Opens a group with label 1, hands the recording transaction to the edit and closes the
    // group. A group in which the edit records nothing is not kept, which several tests rely on
    // when they count undoable groups.
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // A chord of one head (C5) at the fraction of the measure, in the voice, inserted without a history.
    CDurationChunk* AddChord(CMeasure* measure, double fraction, int voice, uint32_t valueBits = 0x80) {
        // Goes through the transaction without a history, so a chord added during set-up is not
        // something a later Undo could take back.
        CNoteChunk* head = measure->InsertNoteAt(&direct, 72, fraction, valueBits, voice);
        EXPECT_NE(head, nullptr);
        // A failed insert is reported by the expectation above and then answered as null, so that
        // callers can stop with their own assertion. ASSERT_NE cannot be used here because it
        // needs a function returning void.
        return head ? head->GetStem() : nullptr;
    }

    // The order of these members matters: both transactions are built from the addresses of the
    // document, its counter and the history, so those must be constructed first and destroyed
    // last.
    CGridTestDocument document;
    CPart* part = nullptr;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // Performs the same edits as the other transaction but has no history to record them in. It is
    // meant for set-up and for edits whose undo is not checked.
    COperationTransaction direct{&document, nullptr, &document.counter};
};

// The controller events of the measure as "voice:controller:value" in list order.
std::string ControllerEvents(const CMeasure& measure) {
    std::ostringstream out;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        // The cast picks out the controller events and skips other chunks. Each entry also carries
        // its position after an '@' and ends in a space, so the expected strings end in a space
        // too.
        if (const auto* event = dynamic_cast<const CControlEvChunk*>(measure.GetChunk(i)))
            out << event->GetVoice() << ':' << event->GetController() << ':' << event->GetEventValue(0) << '@'
                << event->GetPosition() << ' ';
    }
    return out.str();
}

// One forwarder of a part that changes a value with undo: what the set-up builds, the edit, and the values
// read before and after it.
struct ForwarderCase {
    const char* name;
    // Builds the starting state. An ASSERT that fails in here leaves only this function; the test
    // body goes on with the case and fails at its first comparison.
    std::function<void(ForwardFixture&)> setUp;
    std::function<void(ForwardFixture&, COperationTransaction*)> edit;
    // Called after set-up, edit, undo and redo, so it must only read the document. A probe that
    // changed something would upset the grid dumps compared beside it.
    std::function<std::string(ForwardFixture&)> probe;
    // Expected from the probe after set-up and again after undo.
    const char* before;
    // Expected from the probe after the edit and again after redo.
    const char* after;
};

// Lists the first staff's tuplets as "actual:normal=text" in the order of the staff's long chunks,
// skipping beams and other long chunks.
std::string TupletTexts(ForwardFixture& f) {
    std::string out;
    for (int i = 0; i < f.Staff(0)->GetLongChunkCount(); ++i) {
        if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(f.Staff(0)->GetLongChunk(i)))
            out += std::to_string(tuplet->GetActual()) + ":" + std::to_string(tuplet->GetNormal()) + "=" +
                   tuplet->GetText() + " ";
    }
    return out;
}

// Makes a tuplet in the first measure whose text is just the actual count, for example "3" for
// 3:2. An edit that writes "3:2" is therefore visible in the probe. It returns void so that
// ASSERT_NE can be used.
void AddTuplet(ForwardFixture& f, int32_t actual, int32_t normal, int32_t from, int32_t to) {
    CTupletChunkData* tuplet = CreateTuplet(&f.direct, f.Measure(0), from, f.Measure(0), to);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetRatio(actual, normal, std::to_string(actual));
}

// The tuplets of the first staff as "actual:normal=text/chunks", hidden ones marked with a trailing 'h'.
std::string TupletGroups(ForwardFixture& f) {
    // The number after the slash is the count of chunks in the tuplet: "3:2=3/3" is a 3:2 tuplet
    // with the text 3 over three chunks.
    std::string out;
    for (int i = 0; i < f.Staff(0)->GetLongChunkCount(); ++i) {
        if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(f.Staff(0)->GetLongChunk(i)))
            out += std::to_string(tuplet->GetActual()) + ":" + std::to_string(tuplet->GetNormal()) + "=" +
                   tuplet->GetText() + "/" + std::to_string(tuplet->GetChunkCount()) +
                   (tuplet->IsHidden() ? "h " : " ");
    }
    return out;
}

// Beamed eighths of voice 0 at the fractions of the measure.
void AddBeamedEighths(ForwardFixture& f, CMeasure* measure, std::vector<double> fractions) {
    // The chords are collected in the order of the given fractions and joined into one beam. Two
    // calls on the same measure make two separate groups.
    std::vector<CDurationChunk*> chords;
    for (double fraction : fractions)
        chords.push_back(f.AddChord(measure, fraction, 0, 0x40));
    ASSERT_NE(measure->BeamChords(&f.direct, chords), nullptr);
}

// Gives "type:begin-end" for each dynamics line of the first staff, so 1:40-110 is a line of type
// 1 that runs from velocity 40 up to 110.
std::string HairpinVelocities(ForwardFixture& f) {
    std::string out;
    for (int i = 0; i < f.Staff(0)->GetLongChunkCount(); ++i) {
        if (const auto* line = dynamic_cast<const CDynamicsChunkData*>(f.Staff(0)->GetLongChunk(i)))
            out += std::to_string(line->GetType()) + ":" + std::to_string(line->GetBeginVelocity()) + "-" +
                   std::to_string(line->GetEndVelocity()) + " ";
    }
    return out;
}

// Per measure of the first staff: the kind of its own start clef and the key in force (count/kind).
std::string StartSymbols(ForwardFixture& f) {
    std::string out;
    for (int column = 0; column < 2; ++column) {
        const CMeasure* measure = f.Measure(column);
        // The clef is looked up as a chunk of this very measure, while the key is the one that
        // applies to it. After the symbols move to the first measure, the second shows no clef but
        // still shows the key.
        const CClefChunk* clef = measure->FindStartClefChunk();
        const CKeySignatureChunk* key = measure->GetKeySignature();
        out += "m" + std::to_string(column) + " clef " + (clef ? std::to_string(clef->GetKind()) : "-") +
               " key " +
               (key ? std::to_string(key->GetCount()) + "/" + std::to_string(key->GetKind()) : "-") + " | ";
    }
    return out;
}

// Reads the first column of both staves, top staff first. Events without an arpeggio are left out,
// so the output has one number per arpeggio.
std::string RollLengths(ForwardFixture& f) {
    std::string out;
    for (int row = 0; row < 2; ++row) {
        const CMeasure* measure = f.Measure(0, row);
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
            if (event && event->GetArpeggio())
                out += std::to_string(event->GetArpeggio()->GetRollLength()) + " ";
        }
    }
    return out;
}

// Places one text in the first column of the first staff and one in the second column of the
// second staff, and selects only the second. The result keeps that order, so index 1 is the
// selected text.
std::vector<CTextChunk*> AddTexts(ForwardFixture& f) {
    std::vector<CTextChunk*> texts;
    texts.push_back(InsertTextChunk(&f.direct, f.Measure(0, 0), 0x1000));
    texts.push_back(InsertTextChunk(&f.direct, f.Measure(1, 1), 0x2000));
    EXPECT_TRUE(texts[0] && texts[1]);
    if (texts[1])
        texts[1]->Select();
    return texts;
}

std::string TextStyles(ForwardFixture& f) {
    // The map is keyed by chunk id, which makes the output order follow the ids and not the place
    // in the grid. The -1 below asks for texts of whatever style.
    std::map<int32_t, CTextChunk*> texts;
    f.Grid()->CollectTexts(-1, texts);
    std::string out;
    for (const auto& [id, text] : texts)
        out += std::to_string(text->GetTextData().GetStyle()) + " ";
    return out;
}

// Writes four digits per staff, one for each voice: "1100 0100 " means that the first staff uses
// voices 0 and 1 and the second only voice 1.
std::string VoiceUsage(ForwardFixture& f) {
    std::vector<std::array<uint32_t, 4>> table;
    f.Grid()->GetVoiceUsage(table);
    std::string out;
    for (const auto& row : table) {
        for (uint32_t used : row)
            out += std::to_string(used);
        out += ' ';
    }
    return out;
}

// Gives the stem count of each beam in the first staff, so a beam that has lost one of its two
// chords shows as "beam1".
std::string BeamsAndVisits(ForwardFixture& f) {
    std::string out;
    for (int i = 0; i < f.Staff(0)->GetLongChunkCount(); ++i) {
        if (const auto* beam = dynamic_cast<const CBeamChunkData*>(f.Staff(0)->GetLongChunk(i)))
            out += "beam" + std::to_string(beam->GetStemCount()) + " ";
    }
    return out;
}

// Every case runs on a fresh fixture through the same sequence of set-up, edit, undo and redo. A
// new forwarder needs only a new row here and, if no probe fits, a function that turns its effect
// into a string.
TEST(PartForwarders, EachChangesItsSymbolsWithUndo) {
    const std::vector<ForwarderCase> cases = {
        {"tuplet texts of one ratio",
         [](ForwardFixture& f) {
             AddTuplet(f, 3, 2, 0x1000, 0x3000);
             // The 5:4 tuplet is the control: its ratio differs from the 3:2 passed to the edit,
             // so its text must stay "5".
             AddTuplet(f, 5, 4, 0x4000, 0x6000);
         },
         [](ForwardFixture& f, COperationTransaction* t) { f.Grid()->SetTupletTexts(t, 3, 2, "3:2"); },
         TupletTexts, "3:2=3 5:4=5 ", "3:2=3:2 5:4=5 "},
        {"tuplets over the beamed groups that read as the pattern",
         [](ForwardFixture& f) {
             AddBeamedEighths(f, f.Measure(0), {0.0, 0.125, 0.25});
             // Two eighths do not fill a pattern of three, so this group gets no tuplet and the
             // edit below answers 2, not 3.
             AddBeamedEighths(f, f.Measure(0), {0.5, 0.625});
             // A rest in front of the beam is taken only when the pattern starts with one.
             ASSERT_NE(f.Measure(1)->InsertRestAt(&f.direct, 0.0, 0x40, 0), nullptr);
             AddBeamedEighths(f, f.Measure(1), {0.125, 0.25, 0.375});
         },
         [](ForwardFixture& f, COperationTransaction* t) {
             // The answer counts the tuplets made: one for the three eighths of the first measure
             // and one for the three after the rest in the second.
             EXPECT_EQ(f.Grid()->CreateTupletsForBeams(t, "E0E0E0", 3, 2, "3"), 2);
         },
         TupletGroups, "", "3:2=3/3 3:2=3/3 "},
        {"a pattern with a leading rest takes the rest in",
         [](ForwardFixture& f) {
             ASSERT_NE(f.Measure(1)->InsertRestAt(&f.direct, 0.0, 0x40, 0), nullptr);
             AddBeamedEighths(f, f.Measure(1), {0.125, 0.25});
             // The group of three eighths has no rest in front of it and does not read as the pattern.
             AddBeamedEighths(f, f.Measure(0), {0.0, 0.125, 0.25});
         },
         [](ForwardFixture& f, COperationTransaction* t) {
             // Only the first letter of the pattern differs from the case above, and it stands for
             // the rest. The tuplet then holds the rest and the two beamed chords, which is the 3
             // after the slash.
             EXPECT_EQ(f.Grid()->CreateTupletsForBeams(t, "e0E0E0", 3, 2, "3"), 1);
         },
         TupletGroups, "", "3:2=3/3 "},
        {"hairpin velocities of one kind",
         [](ForwardFixture& f) {
             // The two hairpins differ in the last argument, the type. Before the edit they read
             // 40-110 and 110-40, so a change to the wrong one would show.
             ASSERT_NE(CreateHairpin(&f.direct, f.Measure(0), 0x1000, f.Measure(0), 0x3000, 1), nullptr);
             ASSERT_NE(CreateHairpin(&f.direct, f.Measure(1), 0x1000, f.Measure(1), 0x3000, 2), nullptr);
         },
         [](ForwardFixture& f, COperationTransaction* t) {
             // Kinds other than louder and softer change nothing.
             f.Staff(0)->SetHairpinVelocities(t, 1, 2, 0);
             f.Staff(0)->SetHairpinVelocities(t, 1, 2, 3);
             // The last argument selects the type to change. The hairpin of type 1 must keep
             // 40-110 while the one of type 2 goes to 30-90.
             f.Staff(0)->SetHairpinVelocities(t, 30, 90, 2);
         },
         HairpinVelocities, "1:40-110 2:110-40 ", "1:40-110 2:30-90 "},
        {"the start symbols of the next measures go to the first",
         [](ForwardFixture& f) {
             AddClef(*f.Measure(1), 900, 0, CClefChunk::KindBass);
             CKeySignatureChunk* key = InsertKeySignature(&f.direct, 901, f.Measure(1));
             ASSERT_NE(key, nullptr);
             // The probe shows this key as 2/128, the count followed by the kind.
             key->SetKey(2, CKeySignatureChunk::kSharps, 0);
             f.Staff(0)->LinkKeySignatures();
         },
         [](ForwardFixture& f, COperationTransaction* t) { f.Staff(0)->MoveStartSymbolsToFirstMeasure(t); },
         StartSymbols, "m0 clef - key - | m1 clef 2 key 2/128 | ",
         "m0 clef 2 key 2/128 | m1 clef - key 2/128 | "},
        {"arpeggio properties on every staff",
         [](ForwardFixture& f) {
             for (int row = 0; row < 2; ++row) {
                 CDurationChunk* chord = f.AddChord(f.Measure(0, row), 0.0, 0);
                 ASSERT_NE(chord, nullptr);
                 // One arpeggio goes on each staff, so the two numbers of the probe show that the
                 // edit reaches both. They start at a roll length of 32.
                 ASSERT_NE(CArpeggioChunk::InsertArpeggio(&f.direct, chord->GetVerticalEvent(), 0), nullptr);
             }
         },
         [](ForwardFixture& f, COperationTransaction* t) { f.Grid()->SetArpeggioProperties(t, 100); },
         RollLengths, "32 32 ", "100 100 "},
        {"every text takes the style", [](ForwardFixture& f) { AddTexts(f); },
         [](ForwardFixture& f, COperationTransaction* t) { f.Grid()->ChangeTexts(t, 2); }, TextStyles, "0 0 ",
         "2 2 "},
        {"the selected text takes the style", [](ForwardFixture& f) { AddTexts(f); },
         [](ForwardFixture& f, COperationTransaction* t) { f.Grid()->ChangeSelectedTexts(t, 3); }, TextStyles,
         "0 0 ", "0 3 "},
        {"two staves panned apart", [](ForwardFixture&) {},
         [](ForwardFixture& f, COperationTransaction* t) {
             // The event values are controller steps times 128: 14592 is 114 * 128 and 1792 is 14
             // * 128, each 50 steps away from the centre at 64. Every staff gets one event per
             // voice.
             f.Grid()->PanTwoStaves(t, f.Staff(0), f.Staff(1));
         },
         [](ForwardFixture& f) {
             return ControllerEvents(*f.Measure(0, 0)) + "| " + ControllerEvents(*f.Measure(0, 1));
         },
         "| ",
         "0:10:14592@0 1:10:14592@0 2:10:14592@0 3:10:14592@0 | 0:10:1792@0 1:10:1792@0 2:10:1792@0 "
         "3:10:1792@0 "},
        {"the voices left free by the table are deleted",
         [](ForwardFixture& f) {
             f.AddChord(f.Measure(0, 0), 0.0, 0);
             f.AddChord(f.Measure(1, 0), 0.0, 1);
             // Together the three chords give "1100 0100 ": the first staff uses voice 0 in one
             // column and voice 1 in the other, so the edit has to look beyond the first column.
             f.AddChord(f.Measure(0, 1), 0.5, 1);
         },
         [](ForwardFixture& f, COperationTransaction* t) {
             // Voice 0 of the first staff and voice 1 of the second are kept; the rest of the table is free.
             const std::vector<std::array<uint32_t, 4>> keep = {{1, 0, 0, 0}, {0, 1, 0, 0}};
             // A nonzero entry protects a voice and a zero hands it to the action. Voice 1 of the
             // first staff is the only one with a chord and a zero, so its chord is the one that
             // goes.
             f.Grid()->ApplyToFreeVoices(
                 [t](CMeasure& measure, int32_t voice) { measure.DeleteVoice(t, voice); }, keep);
         },
         VoiceUsage, "1100 0100 ", "1000 0100 "},
        {"a beam left with one chord goes after the chunk pass",
         [](ForwardFixture& f) {
             CDurationChunk* a = f.AddChord(f.Measure(0), 0.0, 0, 0x40);
             CDurationChunk* b = f.AddChord(f.Measure(0), 0.125, 0, 0x40);
             CDurationChunk* c = f.AddChord(f.Measure(0), 0.25, 0, 0x40);
             CDurationChunk* d = f.AddChord(f.Measure(0), 0.375, 0, 0x40);
             ASSERT_NE(f.Measure(0)->BeamChords(&f.direct, {a, b}), nullptr);
             CBeamChunkData* broken = f.Measure(0)->BeamChords(&f.direct, {c, d});
             ASSERT_NE(broken, nullptr);
             // Takes one chord out of the second beam and leaves the beam itself in place with a
             // single stem. The first beam stays whole, to show that a valid one survives.
             broken->DeassociateWithUndo(&f.direct, d);
         },
         [](ForwardFixture& f, COperationTransaction* t) {
             // The action does nothing, so the removal of the one-stem beam must come from the
             // pass itself.
             f.Grid()->ApplyToChunksAndRemoveInvalid(t, [](CMeasureChunk&) {});
         },
         BeamsAndVisits, "beam2 beam1 ", "beam2 "},
    };
    for (const ForwarderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardFixture f;
        c.setUp(f);
        // Taken after set-up and before the edit. The probe shows one aspect only, while the dump
        // also catches side effects that undo leaves behind elsewhere in the grid.
        const std::string grid = DumpGrid(*f.Grid());
        EXPECT_EQ(c.probe(f), c.before);
        f.Run([&](COperationTransaction* t) { c.edit(f, t); });
        EXPECT_EQ(c.probe(f), c.after);
        const std::string edited = DumpGrid(*f.Grid());
        // A single Undo must bring everything back, which holds only if nested edits end up in the
        // one group opened by Run. As an ASSERT in the test body, a failure here also skips the
        // remaining cases.
        ASSERT_EQ(f.history.Undo(), 1);
        EXPECT_EQ(c.probe(f), c.before);
        EXPECT_EQ(DumpGrid(*f.Grid()), grid);
        ASSERT_EQ(f.history.Redo(), 1);
        EXPECT_EQ(c.probe(f), c.after);
        EXPECT_EQ(DumpGrid(*f.Grid()), edited);
    }
}

TEST(PartForwarders, PanOfOneStaffIsOneGroupOfFourNestedInserts) {
    ForwardFixture f;
    // Called without Run on purpose: no group is open, so the method has to open its own. The
    // label read below belongs to that group and is not the 1 that Run would give.
    f.Staff(0)->SetPanAllVoices(&f.transaction, 64);
    // One event per voice, controller 10 at the start of the measure. The pan of 64 is stored as
    // 64 * 128 = 8192.
    EXPECT_EQ(ControllerEvents(*f.Measure(0)), "0:10:8192@0 1:10:8192@0 2:10:8192@0 3:10:8192@0 ");
    ASSERT_EQ(f.history.CountUndoable(), 1);
    EXPECT_EQ(f.history.GetCurrent()->GetLabel(), 44147u);
    // Without a transaction nothing is inserted.
    f.Staff(1)->SetPanAllVoices(nullptr, 64);
    EXPECT_EQ(ControllerEvents(*f.Measure(0, 1)), "");
}

TEST(PartForwarders, TextsAreCollectedByStyleUnderTheirIds) {
    ForwardFixture f;
    std::vector<CTextChunk*> texts = AddTexts(f);
    // With a null transaction the style is set but not recorded. The texts now have different
    // styles, so the search for style 4 can find only this one.
    texts[1]->SetStyleWithUndo(nullptr, 4);
    std::map<int32_t, CTextChunk*> found;
    f.Grid()->CollectTexts(4, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, texts[1]->GetId());
    found.clear();
    f.Grid()->CollectTexts(-1, found);
    EXPECT_EQ(found.size(), 2u);
}

TEST(PartForwarders, ChunkPassVisitsEveryChunkInListOrder) {
    ForwardFixture f;
    f.AddChord(f.Measure(0), 0.5, 0);
    AddTagged(*f.Measure(1, 1), MakeTag("temk"), 900, 0x100);
    std::vector<std::string> visited;
    // The pass accepts a null transaction; the callback still sees the chunks.
    f.Grid()->ApplyToChunksAndRemoveInvalid(
        nullptr, [&](CMeasureChunk& chunk) { visited.push_back(TagText(chunk.GetTag())); });
    // Columns left to right, each measure's chunks in list order.
    std::vector<std::string> expected;
    // Rebuilds the expected order by hand: the column is the outer loop and the staff the inner
    // one. Swapping them would describe a walk along one staff after the other.
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 2; ++row) {
            const CMeasure* measure = f.Measure(column, row);
            for (int i = 0; i < measure->GetChunkCount(); ++i)
                expected.push_back(TagText(measure->GetChunk(i)->GetTag()));
        }
    }
    EXPECT_EQ(visited, expected);
    // Two empty lists would also be equal, so this makes sure that the walk really met the event
    // belonging to the chord.
    EXPECT_NE(std::find(visited.begin(), visited.end(), TagText(MakeTag("vert"))), visited.end());
}

TEST(PartForwarders, RespacingMarkedColumnsAnswersWhetherAnyWas) {
    ForwardFixture f;
    f.AddChord(f.Measure(1), 0.5, 0);
    // The column has a chord but no mark, so nothing is respaced and the answer is false.
    // Respacing all columns, next, does not depend on marks.
    EXPECT_FALSE(f.Grid()->RespaceMarkedSystems(&f.direct));
    EXPECT_TRUE(f.Grid()->RespaceAllSystems(&f.direct));
    // Marking one measure of one staff is enough for its whole column to count as marked.
    f.Measure(1)->SelectMeasure();
    EXPECT_TRUE(f.Grid()->RespaceMarkedSystems(&f.direct));
}

TEST(PartForwarders, PlaybackFlagsReachTheMidiPartners) {
    ForwardFixture f;
    CMidi midi;
    midi.SetDocument(&f.document);
    CMidiPart* midiPart = midi.NewPart(0);
    for (int column = 0; column < f.Grid()->GetSystemCount(); ++column)
        f.Grid()->GetSystem(column)->SetCounterpart(midiPart->AppendSystem(false));
    CSystem* first = f.Grid()->GetSystem(0);
    CSystem* second = f.Grid()->GetSystem(1);
    // The columns keep their flag 1; partners told otherwise take it back.
    first->GetMidiSystem()->SetFree(false);
    second->GetMidiSystem()->SetFree(false);
    // Overwrites the partners' flags with those of the columns, so both partners read as free
    // again after being set to false.
    f.Grid()->PushAllPlaybackFlags();
    EXPECT_TRUE(first->GetMidiSystem()->IsFree());
    EXPECT_TRUE(second->GetMidiSystem()->IsFree());
    // Property 5 cleared on one column passes at once to its partner only.
    first->SetPropertyValue(CSystem::PropertyFollowsMeter, 0);
    EXPECT_FALSE(first->GetMidiSystem()->IsFree());
    EXPECT_TRUE(second->GetMidiSystem()->IsFree());
    // A column without a partner changes nothing.
    second->SetCounterpart(nullptr);
    second->PushPlaybackFlag();
    EXPECT_EQ(second->GetMidiSystem(), nullptr);
}

TEST(PartForwarders, UnmaskedVoicesOfEveryStaffRunTheAction) {
    ForwardFixture f;
    std::vector<std::pair<int, int32_t>> calls;
    // One row per staff: the second staff's voices 2 and 3 are masked.
    const std::vector<std::array<uint32_t, 4>> mask = {{0, 0, 0, 0}, {0, 0, 1, 1}};
    f.part->ApplyToUnmaskedVoices(
        [&](CMeasure& measure, int32_t voice) {
            calls.emplace_back(measure.GetStaff() == f.Staff(0) ? 0 : 1, voice);
        },
        mask);
    // The order is staff, then voice, then column, and each pair appears twice because there are
    // two columns. That makes 4 voices * 2 for the first staff and 2 * 2 for the second, 12 calls
    // in all.
    const std::vector<std::pair<int, int32_t>> expected = {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2},
                                                           {0, 3}, {0, 3}, {1, 0}, {1, 0}, {1, 1}, {1, 1}};
    EXPECT_EQ(calls, expected);
    // A short table covers only its rows; a range outside the staff does nothing.
    calls.clear();
    // Only voice 3 has a zero in the single row, so the action runs once per column, twice in all.
    // The second staff has no row and is passed over.
    f.Grid()->ApplyToFreeVoices([&](CMeasure&, int32_t voice) { calls.emplace_back(0, voice); },
                                {{1, 1, 1, 0}});
    EXPECT_EQ(calls.size(), 2u);
    calls.clear();
    // The start measure lies one column after the end, so the range is empty. The next call starts
    // from a measure of the other staff.
    f.Staff(0)->ApplyToVerticalsInRange([&](CMeasure&, int32_t voice) { calls.emplace_back(0, voice); },
                                        f.Measure(1, 0), f.Measure(0, 0), 0);
    f.Staff(0)->ApplyToVerticalsInRange([&](CMeasure&, int32_t voice) { calls.emplace_back(0, voice); },
                                        f.Measure(0, 1), nullptr, 0);
    EXPECT_TRUE(calls.empty());
}

TEST(PartForwarders, ChunksOfATagAlignToTheLowestPitchWord) {
    ForwardFixture f;
    std::vector<CTextChunk*> texts = AddTexts(f);
    const int32_t low = texts[0]->GetPitch() - 0x300;
    // Puts the second text 0x300 below the first, so the lowest pitch is known and only the first
    // text has to move. The null transaction keeps this step out of the history.
    texts[1]->SetPitchWithUndo(nullptr, low);
    const std::string before = DumpGrid(*f.Grid());
    // No chunk of the tag: false, and nothing is recorded.
    f.Run([&](COperationTransaction* t) {
        EXPECT_FALSE(f.Grid()->AlignChunksToLowestPitch(t, MakeTag("dyns"), false));
    });
    EXPECT_EQ(f.history.CountUndoable(), 0);
    f.Run([&](COperationTransaction* t) {
        EXPECT_TRUE(f.Grid()->AlignChunksToLowestPitch(t, CTextChunk::kTag, false));
    });
    EXPECT_EQ(texts[0]->GetPitch(), low);
    EXPECT_EQ(texts[1]->GetPitch(), low);
    ASSERT_EQ(f.history.Undo(), 1);
    // The second text was already at the lowest pitch, so the first is the one whose value shows
    // the undo.
    EXPECT_NE(texts[0]->GetPitch(), low);
    EXPECT_EQ(DumpGrid(*f.Grid()), before);
}

TEST(PartForwarders, PasteMatchSkipsMapValuesOutsideTheTable) {
    ForwardFixture f;
    CGridTestDocument clipboard;
    clipboard.AddPart(2, 1, 1);
    const CStaff* source = clipboard.Grid()->GetStaff(0);
    CSystem* target = f.Grid()->GetSystem(0);
    // The index of the source staff selects the map entry to look at, so it must lie inside the
    // map before the test writes to that entry.
    const int32_t index = source->GetInstrumentIndex();
    ASSERT_TRUE(index >= 0 && index < tagPasteOptions::kMapSize);
    // The merge's "no room" answer and values past the table find no measure and add no staff.
    for (int32_t value : {-1, -300, 256, 100000}) {
        // Fresh options for each value, so that no earlier match or map entry carries over.
        tagPasteOptions options;
        options.instrumentMap[size_t(index)] = value;
        f.Run([&](COperationTransaction* t) {
            EXPECT_EQ(target->MatchTargetStaff(source, t, options), nullptr);
        });
        EXPECT_EQ(f.Grid()->GetStaffCount(), 2) << value;
    }
    EXPECT_EQ(f.history.CountUndoable(), 0);
    // A value inside the table matches the target's staves of that index in turn.
    tagPasteOptions options;
    f.Run([&](COperationTransaction* t) {
        // The target's two staves share the index. The same call made twice with the same options
        // answers the first staff and then the second, so the result depends on the calls before
        // it.
        EXPECT_EQ(target->MatchTargetStaff(source, t, options), f.Measure(0, 0));
        EXPECT_EQ(target->MatchTargetStaff(source, t, options), f.Measure(0, 1));
    });
}

} // namespace

TEST(PartForwarders, TupletsAlreadyOverABeamAreNotMadeTwice) {
    ForwardFixture f;
    AddBeamedEighths(f, f.Measure(0), {0.0, 0.125, 0.25});
    f.Run([&](COperationTransaction* t) {
        EXPECT_EQ(f.Grid()->CreateTupletsForBeams(t, "E0E0E0", 3, 2, "3"), 1);
    });
    // The beam and the pattern are the same as before, but the group already carries its tuplet.
    // The answer is 0 and the probe still finds a single tuplet.
    f.Run([&](COperationTransaction* t) {
        EXPECT_EQ(f.Grid()->CreateTupletsForBeams(t, "E0E0E0", 3, 2, "3"), 0);
    });
    EXPECT_EQ(TupletGroups(f), "3:2=3/3 ");
}

TEST(PartForwarders, TupletsOfOneRatioAreHiddenOverConsecutiveMeasures) {
    // Three columns with a 3:2 tuplet each and a 5:4 in the first: hiding from the first 3:2 hides the
    // 3:2s after it, not the 5:4 and not the first one itself.
    CGridTestDocument document;
    // The shared fixture has two columns only; the walk over consecutive measures needs a third.
    document.AddPart(1, 1, 3);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction direct{&document, nullptr, &document.counter};
    COperationTransaction transaction{&document, &history, &document.counter};
    CStaff* staff = document.Grid()->GetStaff(0);
    const auto add = [&](int column, int32_t actual, int32_t normal, int32_t from) {
        CTupletChunkData* tuplet = CreateTuplet(&direct, document.Measure(column, 0), from,
                                                document.Measure(column, 0), from + 0x1000);
        ASSERT_NE(tuplet, nullptr);
        tuplet->SetRatio(actual, normal, std::to_string(actual));
    };
    // Gives one character per tuplet in the order of the staff's list: the 3:2 and 5:4 of the
    // first column, then the 3:2 of the second and third. "--hh" thus means that the last two are
    // hidden.
    const auto hidden = [&] {
        std::string out;
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(staff->GetLongChunk(i)))
                out += tuplet->IsHidden() ? "h" : "-";
        }
        return out;
    };
    add(0, 3, 2, 0x1000);
    add(0, 5, 4, 0x3000);
    add(1, 3, 2, 0x1000);
    add(2, 3, 2, 0x1000);
    // The walk starts from this tuplet, the 3:2 of the first column, which has to be first in the
    // staff's list.
    auto* start = dynamic_cast<CTupletChunkData*>(staff->GetLongChunk(0));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->GetStart(), nullptr);

    transaction.Begin(1);
    staff->SetTupletsHidden(&transaction, start, true);
    transaction.End();
    EXPECT_EQ(hidden(), "--hh");
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(hidden(), "----");

    // With the middle column's tuplet of another ratio the walk ends there: the last column's 3:2 lies two
    // measures after the last one changed and stays shown.
    CTupletChunkData* middle = dynamic_cast<CTupletChunkData*>(staff->GetLongChunk(2));
    ASSERT_NE(middle, nullptr);
    // Changes the ratio directly, outside any group. Index 2 is the middle column's tuplet, as the
    // string above shows.
    middle->SetRatio(5, 4, "5");
    transaction.Begin(1);
    staff->SetTupletsHidden(&transaction, start, true);
    transaction.End();
    EXPECT_EQ(hidden(), "----");
}

TEST(PartForwarders, SelectionIsCollectedAndMarkedRegularMeasuresCleared) {
    ForwardFixture f;
    CDurationChunk* chord = f.AddChord(f.Measure(0, 0), 0.0, 0);
    f.AddChord(f.Measure(1, 1), 0.0, 0);
    ASSERT_NE(chord, nullptr);
    // Selects the event and not the chord itself, which is why the event is what the collection
    // returns.
    chord->GetVerticalEvent()->Select();
    f.Measure(1, 1)->SelectMeasure();
    std::vector<CScoreObject*> selection;
    f.part->CollectSelection(selection);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_EQ(selection[0], chord->GetVerticalEvent());
    EXPECT_EQ(selection[1], f.Measure(1, 1));

    // Only the marked measure loses its chunks; undo gives them back.
    const std::string grid = DumpGrid(*f.Grid());
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Grid()->ClearMarkedRegularMeasures(t)); });
    EXPECT_EQ(f.Measure(1, 1)->GetChunkCount(), 0);
    EXPECT_GT(f.Measure(0, 0)->GetChunkCount(), 0);
    // Nothing is left to clear: the group stays empty and is not kept.
    f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Grid()->ClearMarkedRegularMeasures(t)); });
    // The empty group was dropped, so a single Undo reaches the clearing itself.
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(DumpGrid(*f.Grid()), grid);

    // The second column refreshes the flags of its measures, after which the mark set by
    // SelectMeasure must be gone.
    f.Grid()->GetSystem(1)->UpdateMeasureFlags();
    EXPECT_FALSE(f.Measure(1, 1)->IsMeasureSelected());
}

TEST(PartForwarders, HighlightsOfAColumnAreCleared) {
    ForwardFixture f;
    CDurationChunk* chord = f.AddChord(f.Measure(1, 0), 0.0, 0);
    ASSERT_NE(chord, nullptr);
    CSystem* first = f.Grid()->GetSystem(0);
    CSystem* second = f.Grid()->GetSystem(1);
    chord->GetVerticalEvent()->SetHighlight();
    second->GetLeftBarline()->SetHighlight();
    second->GetRightBarline()->SetHighlight();
    first->GetLeftBarline()->SetHighlight();
    // The second column's left barline is the first column's right one: it is not the second's to clear.
    second->ClearHighlights();
    EXPECT_FALSE(chord->GetVerticalEvent()->IsHighlighted());
    EXPECT_FALSE(second->GetRightBarline()->IsHighlighted());
    EXPECT_TRUE(second->GetLeftBarline()->IsHighlighted());
    // Clearing the first column also reaches its right barline, the one that the second column had
    // to leave highlighted.
    first->ClearHighlights();
    EXPECT_FALSE(first->GetLeftBarline()->IsHighlighted());
    EXPECT_FALSE(first->GetRightBarline()->IsHighlighted());
}

TEST(PartForwarders, WalksVisitEveryEventOrSelectedChordOnce) {
    ForwardFixture f;
    CDurationChunk* a = f.AddChord(f.Measure(0, 0), 0.0, 0);
    CDurationChunk* b = f.AddChord(f.Measure(1, 1), 0.5, 0);
    ASSERT_TRUE(a && b);
    a->Select();
    // The event and the chord are selected separately; the walks over selected chords below must
    // still report the chord once.
    a->GetVerticalEvent()->Select();
    int events = 0;
    // Counts the events of both staves, although only one of them is selected.
    f.part->UpdateVerticalPositions([&](CVerticalEventChunk&, COperationTransaction*) { ++events; });
    EXPECT_EQ(events, 2);
    std::vector<CStemChunk*> visited;
    const TChordAction collect = [&](CStemChunk& stem, COperationTransaction*) { visited.push_back(&stem); };
    f.part->ResetSelectedChords(nullptr, collect);
    f.part->ChangeSelectedChords(nullptr, collect);
    f.Grid()->ApplyToSelectedChords(nullptr, collect);
    // Three walks with one selected chord give three entries, so none of them visits it twice or
    // takes in the unselected one.
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_EQ(visited[0], a);
    visited.clear();
    // This walk ignores the selection: the chord on the second staff was never selected and is
    // still visited.
    f.Staff(1)->ApplyToChords(nullptr, collect);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], b);
}
