// Tablature chords and fret numbers on a six-line tablature staff of a real grid: string choice from pitches,
// fret entry, drags between strings, voice changes, deletion, insertion at a time and paste, each edit undone
// and redone exactly; and the records, golden bytes and older versions included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "UndoTestDocument.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TabFingering.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using TNote = CTabulatureNoteChunk;
using TChord = CTabulatureStemChunk;

class Tablature : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(100, 2, 1);
        history.SetOwner(&document);
        measure = document.Measure(0, 0);
        ASSERT_TRUE(measure->GetStaff()->ConvertToTablature(&direct, 6, nullptr, false, nullptr));
        ASSERT_TRUE(measure->IsTablature());
        event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 4000);
        ASSERT_NE(event, nullptr);
        chord = dynamic_cast<TChord*>(
            TChord::InsertTabulatureStemChunk(&direct, event, 0, CDurationChunk::kQuarter));
        ASSERT_NE(chord, nullptr);
    }
    TNote* Add(TChord* in, int32_t string, int32_t fret) {
        TNote* note = TNote::InsertTabulatureNoteChunk(&direct, in, string);
        EXPECT_NE(note, nullptr);
        if (note)
            note->SetParam(TNote::ParamFret, fret);
        return note;
    }
    // Every voice chunk of every event of the measure with its fret numbers.
    std::string State() const {
        std::ostringstream out;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const auto* in = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
            if (!in)
                continue;
            out << "event " << in->GetId() << " @" << in->GetPosition() << "\n";
            for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
                const CDurationChunk* chunk = in->GetVoiceChunk(v);
                if (!chunk)
                    continue;
                out << " slot " << v << " id " << chunk->GetId() << " tag " << chunk->GetTag() << " value "
                    << chunk->GetNoteValue() << " dots " << chunk->GetDots();
                if (const auto* t = dynamic_cast<const TChord*>(chunk))
                    for (int n = 0; n < t->GetNoteCount(); ++n)
                        out << " [" << t->GetNoteAt(n)->GetId() << " s" << t->GetNoteAt(n)->GetString()
                            << " f" << t->GetNoteAt(n)->GetFret() << " v" << t->GetNoteAt(n)->GetVelocity()
                            << "]";
                if (const auto* s = dynamic_cast<const CStemChunk*>(chunk))
                    for (int n = 0; n < s->GetNoteCount(); ++n)
                        out << " <" << s->GetNoteAt(n)->GetId() << " p"
                            << s->GetNoteAt(n)->GetMidiPitch(false) << ">";
                out << "\n";
            }
        }
        return out.str();
    }
    // The edit in one group, then undo, redo and undo again against the states before and after it.
    template <class TEdit> std::string RoundTrip(TEdit edit) {
        const std::string before = State();
        transaction.Begin(0);
        edit();
        transaction.End();
        const std::string after = State();
        EXPECT_NE(after, before);
        EXPECT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(history.Redo(), 1);
        EXPECT_EQ(State(), after);
        return after;
    }
    TChord* Slot(int voice) const { return dynamic_cast<TChord*>(event->GetVoiceChunk(voice)); }

    // Declared first: the chunks give their hit records back to it when the document goes.
    CChunkHitRectPool pool;
    CUndoTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    COperationTransaction direct{&document, nullptr, &document.counter};
    CMeasure* measure = nullptr;
    CVerticalEventChunk* event = nullptr;
    TChord* chord = nullptr;
};

std::vector<uint8_t> Bytes(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

} // namespace

TEST_F(Tablature, APitchKeepsItsStringWithinTwentyFourFretsElseFindsTheNextStringThatReachesIt) {
    struct Case {
        int32_t string, pitch;
        int32_t wantString, wantFret;
    };
    // Default tuning of six strings: 52, 57, 62, 67, 71, 76.
    const Case cases[] = {
        {0, 76, 0, 24}, {0, 77, 1, 20}, {3, 55, 0, 3}, {2, 50, 2, 0}, {5, 100, 5, 24},
        {5, 101, 5, 0}, {1, 57, 1, 0},  {4, 66, 2, 4}, {0, 52, 0, 0}, {0, 95, 4, 24},
    };
    for (const Case& c : cases) {
        TNote* note = Add(chord, c.string, 0);
        note->SetMidiPitch(c.pitch, &direct);
        EXPECT_EQ(note->GetString(), c.wantString) << c.string << " " << c.pitch;
        EXPECT_EQ(note->GetFret(), c.wantFret) << c.string << " " << c.pitch;
        note->DeleteWithUndo(&direct, 0);
    }
    TNote* note = Add(chord, 0, 0);
    RoundTrip([&] { note->SetMidiPitch(77, &transaction); });
    EXPECT_EQ(note->GetMidiPitch(false), 77);
}

TEST_F(Tablature, TypedDigitsAppendOrReplaceAndEraseDropsTheLastDigit) {
    struct Case {
        int32_t state, fret, digit, want;
    };
    for (const Case& c : {Case{2, 1, 2, 12}, Case{2, 12, 5, 25}, Case{2, 99, 5, 95}, Case{1, 12, 7, 7},
                          Case{0, 3, 4, 34}, Case{2, 12, 10, 12}, Case{2, 12, -1, 12}}) {
        TNote* note = Add(chord, 0, c.fret);
        note->SetEditState(c.state);
        note->TypeFretDigit(&direct, c.digit);
        EXPECT_EQ(note->GetFret(), c.want) << c.state << " " << c.fret << " " << c.digit;
        note->DeleteWithUndo(&direct, 0);
    }
    TNote* note = Add(chord, 2, 1);
    note->SetEditState(TNote::kEditTyping);
    note->TypeFretDigit(&transaction, 2);
    EXPECT_EQ(note->GetFret(), 12);
    note->EraseFretDigit(&transaction);
    EXPECT_EQ(note->GetFret(), 1);
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(note->GetFret(), 12);
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(note->GetFret(), 1);
}

TEST_F(Tablature, ADragMovesOneStringAndExchangesWithTheFretNumberThere) {
    TNote* a = Add(chord, 1, 7); // 64
    TNote* b = Add(chord, 2, 2); // 64
    CChunkPlacement handle;
    handle.Set(0, 0, CChunkPlacement::kPointNoteHead, a, CChunkPlacement::kPointNoteHead);
    const int32_t line = a->GetLineWord();
    // Two steps above its line: one string up; both keep their pitches.
    RoundTrip([&] { a->HandleEditAction(&handle, 0, (line + 2) << 8, &transaction); });
    EXPECT_EQ(a->GetString(), 2);
    EXPECT_EQ(a->GetFret(), 2);
    EXPECT_EQ(b->GetString(), 1);
    EXPECT_EQ(b->GetFret(), 7);

    // One step away is no move; a move that needs a negative fret changes nothing.
    const std::string before = State();
    a->HandleEditAction(&handle, 0, (a->GetLineWord() + 1) << 8, &direct);
    TNote* open = Add(chord, 0, 0); // 52: string 1 would need fret -5
    CChunkPlacement openHandle;
    openHandle.Set(0, 0, CChunkPlacement::kPointNoteHead, open, CChunkPlacement::kPointNoteHead);
    open->HandleEditAction(&openHandle, 0, (open->GetLineWord() + 2) << 8, &direct);
    EXPECT_EQ(open->GetString(), 0);
    EXPECT_EQ(a->GetString(), 2);
    // Down from string 0 is no move either.
    open->HandleEditAction(&openHandle, 0, (open->GetLineWord() - 2) << 8, &direct);
    EXPECT_EQ(open->GetString(), 0);
}

TEST_F(Tablature, AFretNumberChangesBetweenVoicesZeroAndOne) {
    TNote* low = Add(chord, 0, 3);
    Add(chord, 1, 5);
    // Voice 3 is voice 1: a new chord of the same value and dots takes the fret number.
    chord->SetDotsWithUndo(&direct, 1, false);
    RoundTrip([&] { low->SetVoiceWithUndo(&transaction, 3); });
    ASSERT_NE(Slot(1), nullptr);
    EXPECT_EQ(Slot(1)->GetNoteCount(), 1);
    EXPECT_EQ(Slot(1)->GetDots(), 1);
    EXPECT_EQ(Slot(0)->GetNoteCount(), 1);

    // Back to voice 0, into the chord there; the emptied chord goes.
    TNote* moved = Slot(1)->GetFirstNote();
    RoundTrip([&] { moved->SetVoiceWithUndo(&transaction, 0); });
    EXPECT_EQ(Slot(1), nullptr);
    EXPECT_EQ(Slot(0)->GetNoteCount(), 2);

    // A chord of one fret number moves as a whole; a rest in the target slot refuses the move.
    TNote* alone = Slot(0)->GetFirstNote();
    alone->DeleteWithUndo(&direct, 0);
    TNote* last = Slot(0)->GetFirstNote();
    const int32_t chordId = Slot(0)->GetId();
    RoundTrip([&] { last->SetVoiceWithUndo(&transaction, 1); });
    EXPECT_EQ(Slot(1)->GetId(), chordId);
    ASSERT_NE(CRestChunk::InsertRestChunk(&direct, event, 0, CDurationChunk::kQuarter), nullptr);
    const std::string before = State();
    last->SetVoiceWithUndo(&transaction, 0);
    EXPECT_EQ(State(), before);
}

TEST_F(Tablature, DeletingTheOnlyFretNumberTakesItsChordOrItsEventAlong) {
    TNote* only = Add(chord, 2, 7);
    only->SetVelocity(99);
    // Deleted alone (as its chord deletes it), the fret number comes back with string, fret and velocity.
    RoundTrip([&] { only->DeleteWithUndo(&transaction, 0); });
    EXPECT_EQ(chord->GetNoteCount(), 0);
    EXPECT_EQ(history.Undo(), 1);
    ASSERT_EQ(chord->GetNoteCount(), 1);
    only = chord->GetFirstNote();

    // From its own area while another voice shares the event: the chord goes, in one "Delete notehead" group.
    auto* other =
        dynamic_cast<TChord*>(TChord::InsertTabulatureStemChunk(&direct, event, 1, CDurationChunk::kEighth));
    Add(other, 0, 1);
    const std::string before = State();
    only->DeleteWithUndo(&transaction, CTabulatureStemChunk::kDeleteFromOwnArea);
    ASSERT_NE(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), TNote::kLabelDeleteNotehead);
    EXPECT_EQ(Slot(0), nullptr);
    EXPECT_NE(Slot(1), nullptr);
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(State(), before);

    // Alone in its event, the whole event goes.
    Slot(1)->DeleteWithUndo(&direct, 0);
    const int32_t eventId = event->GetId();
    Slot(0)->GetFirstNote()->DeleteWithUndo(&transaction, CTabulatureStemChunk::kDeleteFromOwnArea);
    EXPECT_EQ(measure->FindChunkById(eventId), nullptr);
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(State(), before.substr(0, before.find(" slot 1")));
}

TEST_F(Tablature, InsertAtATimeChoosesTheStringFromThePitch) {
    // Two pitches at the same time and value share one tablature chord.
    RoundTrip([&] {
        auto* high = dynamic_cast<TNote*>(measure->InsertTabNoteAt(&transaction, 77, 0.5, 0x80, 0));
        auto* low = dynamic_cast<TNote*>(measure->InsertTabNoteAt(&transaction, 52, 0.5, 0x80, 0));
        ASSERT_NE(high, nullptr);
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(high->GetString(), 1);
        EXPECT_EQ(high->GetFret(), 20);
        EXPECT_EQ(low->GetString(), 0);
        EXPECT_EQ(low->GetFret(), 0);
        EXPECT_EQ(low->GetStem(), high->GetStem());
        EXPECT_EQ(high->GetStem()->GetTag(), TChord::kTag);
    });
    // Another value in that voice, or a voice outside 0..3, is refused and records nothing.
    const int count = history.GetCount();
    EXPECT_EQ(measure->InsertTabNoteAt(&transaction, 60, 0.0, 0x100, 0), nullptr);
    EXPECT_EQ(measure->InsertTabNoteAt(&transaction, 60, 0.5, 0x80, 4), nullptr);
    EXPECT_EQ(history.GetCount(), count);
    // A dotted half in voice 1 at the first event.
    auto* dotted = dynamic_cast<TNote*>(measure->InsertTabNoteAt(&direct, 64, 0.0, 0x180, 1));
    ASSERT_NE(dotted, nullptr);
    EXPECT_EQ(dotted->GetStem()->GetNoteValue(), CDurationChunk::kHalf);
    EXPECT_EQ(dotted->GetStem()->GetDots(), 1);
    EXPECT_EQ(dotted->GetString(), 0);
    EXPECT_EQ(dotted->GetFret(), 12);
}

TEST_F(Tablature, QueriesExtentAndPaletteIds) {
    Add(chord, 0, 0);
    Add(chord, 3, 5);
    Add(chord, 4, 2);
    EXPECT_EQ(chord->GetLowestFret(), 2);
    EXPECT_TRUE(chord->HasNoteOnString(3));
    EXPECT_FALSE(chord->HasNoteOnString(5));
    EXPECT_EQ(chord->GetNextNote(nullptr), chord->GetFirstNote());
    EXPECT_EQ(chord->GetNextNote(chord->GetLastNote()), nullptr);
    // Lines 0x7FFF .. 0x8009 of the own staff.
    EXPECT_EQ(chord->GetBottomNotePosition(), 0x87FFF);
    EXPECT_EQ(chord->GetTopNotePosition(), 0x87FFF + 10);
    EXPECT_EQ(chord->GetUpperBound(), (0x87FFF + 10) * 256);
    EXPECT_FALSE(chord->IsStemDown());
    EXPECT_EQ(chord->GetPaletteCommandId(), 16403u);
    EXPECT_EQ(chord->GetGraceCommandId(0), 0u);
    chord->SetDots(2);
    EXPECT_EQ(chord->GetGraceCommandId(0), 16433u);
    for (int code : {1, 3, 5, 9, 0, 12}) {
        TChord loose(1, code, 0);
        EXPECT_EQ(loose.GetPaletteCommandId(), code >= 1 && code <= 9 ? 16399u + uint32_t(code) : 16403u);
    }
    // Filters: insert mode takes note tools and, below six dots, the dot tool; filter mode the dots only
    // when the chord has some.
    EXPECT_TRUE(chord->MatchesCommand(nullptr, 0x10, 16405, 0));
    EXPECT_TRUE(chord->MatchesCommand(nullptr, 0x10, 16432, 0));
    EXPECT_TRUE(chord->MatchesCommand(nullptr, 0x40, 16433, 0));
    chord->SetDots(0);
    EXPECT_FALSE(chord->MatchesCommand(nullptr, 0x40, 16433, 0));
    EXPECT_TRUE(chord->MatchesCommand(nullptr, 0x40, 0, 0));
    EXPECT_TRUE(chord->MatchesCommand(nullptr, 0, 0, 1));
    TNote* fret = chord->GetFirstNote();
    EXPECT_TRUE(fret->MatchesCommand(nullptr, 0x10, 16409, 0));
    EXPECT_FALSE(fret->MatchesCommand(nullptr, 0x10, 16432, 0));
    EXPECT_TRUE(fret->MatchesCommand(nullptr, 0x10010, 0, 0));
    EXPECT_TRUE(fret->MatchesCommand(nullptr, 0x400, 16500, 0));
}

TEST_F(Tablature, LayoutGivesTheRhythmMarkAndEveryFretNumberAnArea) {
    Add(chord, 1, 3);
    std::vector<int32_t> areas;
    chord->LayoutHorizontally(pool, -1, 80, 100, areas);
    ASSERT_EQ(areas.size(), 2u);
    const CChunkHitRect* mark = pool.GetRecord(areas[0]);
    const CChunkHitRect* number = pool.GetRecord(areas[1]);
    const int32_t x = event->GetX() + 100;
    EXPECT_EQ(mark->GetX1(), x - 45);
    EXPECT_EQ(mark->GetX2(), x + 45);
    // Voice 0: one to five steps above the top line.
    EXPECT_EQ(mark->GetY1(), (0x87FFF + 11) * 256);
    EXPECT_EQ(mark->GetY2(), (0x87FFF + 15) * 256);
    // String 1: one step either side of its line; half-width 90 × 3 / 4.
    EXPECT_EQ(number->GetX1(), x - 67);
    EXPECT_EQ(number->GetY1(), (0x87FFF + 1) * 256);
    EXPECT_EQ(number->GetY2(), (0x87FFF + 3) * 256);
    EXPECT_EQ(number->GetChunk(), chord->GetFirstNote());
}

TEST_F(Tablature, TheRhythmMarkFollowsPrintNoteValuesAndFretNumbersAreKnockedOut) {
    Add(chord, 1, 12);
    std::vector<int32_t> areas;
    chord->LayoutHorizontally(pool, -1, 80, 0, areas);
    ASSERT_EQ(areas.size(), 2u);
    const CChunkHitRect* mark = pool.GetRecord(areas[0]);
    char key = 0;
    const auto* line = reinterpret_cast<const CStaffLine*>(&key);
    struct Case {
        bool valuesOn, printing;
        uint32_t flags;
        size_t stems; // fills of the rhythm mark's stem
        bool hidden;
    };
    for (const Case& c :
         {Case{true, false, 0, 1, false}, Case{true, true, 0, 1, false}, Case{false, false, 0, 0, false},
          Case{false, false, 0x8, 1, true}, Case{false, true, 0x8, 0, false}}) {
        IPropertiesOwner settings;
        settings.CreatePreferenceSet(false);
        RegisterScoreColourSettings(settings);
        settings.AddBool(TChord::kPreferencePrintNoteValues, true, c.valuesOn);
        CRecordingDrawContext dc;
        CScorePainter painter;
        painter.ResetLayout(kLayoutSingle);
        PainterPageDesc page;
        page.width = 77724;
        page.height = 100584;
        painter.AddPage(page);
        PainterStaffLineDesc staff;
        staff.staffLine = line;
        staff.spaceAbove = 1000;
        staff.lineSpacing = 20;
        staff.spaceBelow = 1000;
        staff.width = 5000;
        staff.firstInSystem = staff.lastInSystem = true;
        staff.topCode = 0x8009;
        staff.bottomCode = 0x7FFF;
        painter.AddStaffLine(staff);
        painter.ComputeReferenceSpacing();
        painter.SetProgramSettings(&settings);
        painter.Begin(&dc, false, c.printing);
        painter.SetCurrentStaffLine(line);
        painter.UseStaffOrigin();

        EXPECT_TRUE(chord->Draw(painter, mark, c.flags, 1));
        const auto fills = dc.CallsOf(DrawCall::Kind::FillRect);
        EXPECT_EQ(fills.size(), c.stems) << c.valuesOn << c.printing << c.flags;
        if (!fills.empty() && c.hidden) {
            EXPECT_NE(fills[0].brush, painter.ColorFor(0, c.flags, 0)) << "drawn in the hidden style";
        }
        // The fret number: knock-out cells in the page colour, then the number.
        EXPECT_EQ(dc.TextCalls(U"12").size(), 1u);
        EXPECT_EQ(dc.CountOf(DrawCall::Kind::FrameRect), 0u);

        // Being typed, the fret number carries a frame.
        dc.ClearCalls();
        chord->GetFirstNote()->SetEditState(TNote::kEditTyping);
        chord->GetFirstNote()->Draw(painter, pool.GetRecord(areas[1]), c.flags, 0);
        EXPECT_EQ(dc.CountOf(DrawCall::Kind::FrameRect), 1u);
        chord->GetFirstNote()->SetEditState(TNote::kEditNone);
        painter.End();
    }
}

TEST_F(Tablature, PasteIntoATablatureStaffAndIntoANormalStaffKeepsThePitches) {
    Add(chord, 0, 3); // 55
    Add(chord, 4, 1); // 72
    chord->SetDotsWithUndo(&direct, 1, false);
    CVerticalEventChunk* tabTarget = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    CMeasure* normal = document.Measure(0, 1);
    CVerticalEventChunk* normalTarget = CVerticalEventChunk::InsertVerticalEvent(&direct, normal, 4000);
    CPasteAssociationsMap map;
    transaction.Begin(0);
    chord->PasteCopy(tabTarget, 0, &transaction, map, 0);
    chord->PasteCopy(normalTarget, 0, &transaction, map, 0);
    transaction.End();
    auto* tabCopy = dynamic_cast<TChord*>(tabTarget->GetVoiceChunk(0));
    auto* stemCopy = dynamic_cast<CStemChunk*>(normalTarget->GetVoiceChunk(0));
    ASSERT_NE(tabCopy, nullptr);
    ASSERT_NE(stemCopy, nullptr);
    EXPECT_EQ(tabCopy->GetDots(), 1);
    EXPECT_EQ(stemCopy->GetDots(), 1);
    ASSERT_EQ(tabCopy->GetNoteCount(), 2);
    EXPECT_EQ(tabCopy->GetNoteAt(1)->GetString(), 4);
    EXPECT_EQ(tabCopy->GetNoteAt(1)->GetFret(), 1);
    std::vector<int32_t> pitches;
    stemCopy->CollectPitches(pitches);
    EXPECT_EQ(pitches, (std::vector<int32_t>{55, 72}));
    // The first copy keeps the association.
    EXPECT_EQ(map.FindCopy(chord->GetFirstNote()->GetId()), tabCopy->GetFirstNote());
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(tabTarget->GetVoiceChunk(0), nullptr);
    EXPECT_EQ(normalTarget->GetVoiceChunk(0), nullptr);
}

TEST_F(Tablature, AChordPastedIntoATablatureStaffAndBackSoundsTheSamePitches) {
    CMeasure* normal = document.Measure(0, 1);
    CVerticalEventChunk* source = CVerticalEventChunk::InsertVerticalEvent(&direct, normal, 4000);
    auto* heads =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, source, 0, CDurationChunk::kEighth));
    ASSERT_NE(heads, nullptr);
    heads->SetDotsWithUndo(&direct, 1, false);
    for (int32_t pitch : {52, 61, 67}) {
        CNoteChunk* head = CNoteChunk::InsertNoteChunk(&direct, heads, 0x88000);
        ASSERT_NE(head, nullptr);
        head->SetMidiPitch(pitch, &direct);
    }
    std::vector<int32_t> pitches;
    heads->CollectPitches(pitches);
    ASSERT_EQ(pitches, (std::vector<int32_t>{52, 61, 67}));

    // Voices above 1 have no place on a tablature staff.
    CVerticalEventChunk* tabTarget = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    CPasteAssociationsMap map;
    heads->PasteCopy(tabTarget, 2, &direct, map, 0);
    EXPECT_EQ(tabTarget->CountVoices(false), 0);

    RoundTrip([&] { heads->PasteCopy(tabTarget, 1, &transaction, map, 0); });
    auto* tabCopy = dynamic_cast<TChord*>(tabTarget->GetVoiceChunk(1));
    ASSERT_NE(tabCopy, nullptr);
    EXPECT_EQ(tabCopy->GetDots(), 1);
    EXPECT_EQ(tabCopy->GetNoteValue(), CDurationChunk::kEighth);
    ASSERT_EQ(tabCopy->GetNoteCount(), 3);
    std::vector<int32_t> fretted;
    for (int n = 0; n < 3; ++n)
        fretted.push_back(tabCopy->GetNoteAt(n)->GetMidiPitch(false));
    std::sort(fretted.begin(), fretted.end());
    EXPECT_EQ(fretted, pitches);

    std::vector<TNote*> collected;
    tabTarget->CollectTablatureNotes(collected);
    EXPECT_EQ(collected.size(), 3u);

    CVerticalEventChunk* back = CVerticalEventChunk::InsertVerticalEvent(&direct, normal, 20000);
    CPasteAssociationsMap backMap;
    tabCopy->PasteCopy(back, 0, &direct, backMap, 0);
    auto* again = dynamic_cast<CStemChunk*>(back->GetVoiceChunk(0));
    ASSERT_NE(again, nullptr);
    std::vector<int32_t> returned;
    again->CollectPitches(returned);
    EXPECT_EQ(returned, pitches);
}

TEST_F(Tablature, MergingTakesTheFretNumbersOnFreeStringsAndTheShorterValue) {
    Add(chord, 0, 3);
    auto* other =
        dynamic_cast<TChord*>(TChord::InsertTabulatureStemChunk(&direct, event, 1, CDurationChunk::kEighth));
    Add(other, 0, 5);
    Add(other, 2, 1);
    RoundTrip([&] { chord->MergeChordInto(&transaction, other); });
    EXPECT_EQ(chord->GetNoteCount(), 2);
    EXPECT_EQ(chord->GetNoteValue(), CDurationChunk::kEighth);
    EXPECT_EQ(other->GetNoteCount(), 1);
}

TEST_F(Tablature, RecordsRoundTripWithGoldenBytesAndOlderVersions) {
    // A fret number id 9 of chord 8 on string 1, fret 20: velocity 85, pitch 77 and the tie flags (tied,
    // below) follow. Detached from any measure, the record keeps the pitch it last computed.
    TChord golden(8, CDurationChunk::kQuarter, 0);
    TNote* note = golden.CreateNote(9);
    note->SetString(1);
    note->SetFret(20);
    note->SetPitchCache(77);
    note->SetTieFlags(TNote::kTieToNext | TNote::kTieBelow);
    CZudWriter single;
    note->Save(single, false);
    EXPECT_EQ(Bytes(single), (std::vector<uint8_t>{0x74, 0x6E, 0x6F, 0x74, 0x00, 0x13, 0x00, 0x00, 0x00, 0x09,
                                                   0x00, 0x00, 0x00, 0x08, 0x01, 0x14, 0x55, 0x4D, 0x03}));

    // The whole event with two tablature chords and their fret numbers, loaded and saved again.
    Add(chord, 3, 12)->SetVelocity(100);
    auto* second =
        dynamic_cast<TChord*>(TChord::InsertTabulatureStemChunk(&direct, event, 2, CDurationChunk::kEighth));
    Add(second, 1, 20);
    Add(second, 0, 2);
    CZudWriter saved;
    event->Save(saved, false);
    ASSERT_FALSE(saved.Failed());
    CZudReader reader(saved, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    ScoreObjectIdMap ids;
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    CVerticalEventChunk* loaded = nullptr;
    for (CScoreObject* object : list)
        if (object->GetId() == event->GetId())
            loaded = dynamic_cast<CVerticalEventChunk*>(object);
    ASSERT_NE(loaded, nullptr);
    auto* loadedSecond = dynamic_cast<TChord*>(loaded->GetVoiceChunk(2));
    ASSERT_NE(loadedSecond, nullptr);
    ASSERT_EQ(loadedSecond->GetNoteCount(), 2);
    EXPECT_EQ(loadedSecond->GetFirstNote()->GetFret(), 20);
    EXPECT_EQ(loadedSecond->GetFirstNote()->GetPitchCache(), 77);
    EXPECT_EQ(loadedSecond->GetLastNote()->GetString(), 0);
    auto* loadedFirst = dynamic_cast<TChord*>(loaded->GetVoiceChunk(0));
    ASSERT_NE(loadedFirst, nullptr);
    ASSERT_EQ(loadedFirst->GetNoteCount(), 1);
    EXPECT_EQ(loadedFirst->GetFirstNote()->GetVelocity(), 100);
    EXPECT_EQ(loadedFirst->GetFirstNote()->GetString(), 3);
    // Saved again, the same bytes, but for the measure id the loaded event (outside any measure) writes as 0.
    CZudWriter again;
    loaded->Save(again, false);
    std::vector<uint8_t> expected = Bytes(saved);
    std::fill(expected.begin() + 10, expected.begin() + 14, 0);
    EXPECT_EQ(Bytes(again), expected);
    delete loaded;

    // Version 578: six body bytes, the velocity stays 85; the chord's record has no beam list. A record
    // that ends after the pitch (as earlier writers gave it) is untied. Bodies are read inside their
    // record's window, as loading reads them.
    for (const auto& [version, tied] :
         {std::pair{uint16_t(578), false}, std::pair{uint16_t(579), false}, std::pair{uint16_t(585), true}}) {
        CZudWriter stream;
        stream.WriteU32(CZudWriter::kMagic);
        stream.WriteU16(version);
        stream.WriteU32(8);
        stream.WriteU8(1);
        stream.WriteU8(20);
        if (version >= 579) {
            stream.WriteU8(90);
            stream.WriteU8(77);
        }
        if (tied)
            stream.WriteU8(TNote::kTieToNext | TNote::kTieHidden);
        const size_t bodyEnd = stream.Size();
        stream.WriteU8(0xEE);
        CZudReader old(stream, nullptr);
        old.ReadHeader();
        old.BeginRecordWindow(bodyEnd);
        TNote read(9);
        read.Read(old);
        old.EndRecordWindow();
        EXPECT_EQ(old.ReadU8(), 0xEE) << version;
        EXPECT_EQ(read.GetVelocity(), version >= 579 ? 90 : 85);
        EXPECT_EQ(read.GetPitchCache(), version >= 579 ? 77 : 0);
        EXPECT_EQ(read.GetPendingStemId(), 8);
        EXPECT_EQ(read.GetString(), 1);
        EXPECT_EQ(read.GetTieFlags(), tied ? TNote::kTieToNext | TNote::kTieHidden : 0) << version;
    }
    // The chord's body ends with its note list, from 579 its beam list (here empty), then its articulation
    // record (15 bytes; earlier writers ended after the beam list).
    CStemArticulations staccato;
    staccato.Set(CStemArticulations::Staccato, 0xFF);
    golden.SetArticulations(staccato);
    CZudWriter chordRecord;
    golden.Save(chordRecord, false);
    // The chord's own record comes first (its fret numbers' records follow); its length is its u16 at 4.
    std::vector<uint8_t> record = Bytes(chordRecord);
    ASSERT_GT(record.size(), 12u);
    record.resize(std::min(record.size(), size_t(record[4]) << 8 | record[5]));
    const size_t marks = CStemArticulations::FieldCount;
    ASSERT_GT(record.size(), 10 + marks + 2);
    ASSERT_EQ(
        std::vector<uint8_t>(record.end() - std::ptrdiff_t(marks) - 2, record.end() - std::ptrdiff_t(marks)),
        (std::vector<uint8_t>{0x00, 0x00}));
    for (const auto& [version, withMarks] :
         {std::pair{uint16_t(578), false}, std::pair{uint16_t(579), false}, std::pair{uint16_t(585), true}}) {
        CZudWriter stream;
        stream.WriteU32(CZudWriter::kMagic);
        stream.WriteU16(version);
        // The body without the record's tag, length and id; at 578 without the beam list.
        const size_t cut = (withMarks ? 0 : marks) + (version >= 579 ? 0 : 2);
        for (auto byte = record.begin() + 10; byte != record.end() - std::ptrdiff_t(cut); ++byte)
            stream.WriteU8(*byte);
        const size_t bodyEnd = stream.Size();
        stream.WriteU8(0xEE);
        CZudReader old(stream, nullptr);
        old.ReadHeader();
        old.BeginRecordWindow(bodyEnd);
        TChord read(8, CDurationChunk::kQuarter, 0);
        read.PrepareReferences();
        read.Read(old);
        old.EndRecordWindow();
        EXPECT_EQ(old.ReadU8(), 0xEE) << version;
        EXPECT_TRUE(read.HasPendingReference(TChord::kNoteRow, 9)) << version;
        EXPECT_TRUE(read.PendingReferences()[TChord::kBeamRow].empty()) << version;
        EXPECT_EQ(read.GetArticulations() == staccato, withMarks) << version;
    }
}

TEST(TablatureRecord, AFretNumberNamingAnotherChordOrAHeadOfAnotherKindIsNotTaken) {
    // Chord 10 names 11, 12 and 13. Fret number 11 names the chord, 12 names chord 99, and 13 is a note head
    // that names the chord.
    CZudWriter records;
    records.BeginRecord(TChord::kTag, 10);
    {
        CZudWriter plain;
        TChord(10).WriteBody(plain, false);
        // Everything up to the two empty lists before the articulations, then the fret-number ids and no
        // beam (and no articulations, as earlier writers gave it).
        for (size_t i = 0; i + 4 + CStemArticulations::FieldCount < plain.Size(); ++i)
            records.WriteU8(plain.Data()[i]);
    }
    records.WriteIntVector({11, 12, 13});
    records.WriteIntVector({});
    records.EndRecord();
    for (const auto& [id, chordId] : std::vector<std::pair<int32_t, int32_t>>{{11, 10}, {12, 99}}) {
        records.BeginRecord(TNote::kTag, id);
        records.WriteU32(uint32_t(chordId));
        for (uint8_t byte : {2, 5, 85, 67})
            records.WriteU8(byte);
        records.EndRecord();
    }
    records.BeginRecord(CNoteChunk::kTag, 13);
    {
        CZudWriter plain;
        CNoteChunk(13, 0x88004, 0).WriteBody(plain, false);
        records.WriteU32(10);
        for (size_t i = 4; i < plain.Size(); ++i)
            records.WriteU8(plain.Data()[i]);
    }
    records.EndRecord();

    CZudReader reader(records, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    ASSERT_EQ(list.size(), 4u);
    ScoreObjectIdMap ids;
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    ResolveObjectReferences(list, ids); // resolving twice takes nothing twice
    TChord* chord = nullptr;
    for (CScoreObject* object : list)
        if (object->GetId() == 10)
            chord = dynamic_cast<TChord*>(object);
    ASSERT_NE(chord, nullptr);
    ASSERT_EQ(chord->GetNoteCount(), 1);
    EXPECT_EQ(chord->GetFirstNote()->GetId(), 11);
    EXPECT_EQ(chord->GetFirstNote()->GetString(), 2);
    EXPECT_EQ(chord->GetFirstNote()->GetFret(), 5);
    // What the chord did not take stays with the load, which frees it; the chord frees its fret number.
    for (CScoreObject* object : list)
        if (object->GetId() == 12 || object->GetId() == 13)
            delete object;
    delete chord;
}

TEST_F(Tablature, MergingEventsJoinsTwoTablatureChordsOfOneSlot) {
    Add(chord, 0, 3);
    Add(chord, 1, 5);
    CVerticalEventChunk* target = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    auto* there = dynamic_cast<TChord*>(
        TChord::InsertTabulatureStemChunk(&direct, target, 0, CDurationChunk::kQuarter));
    Add(there, 1, 7);
    there->SetLayoutVoiceWithUndo(&direct, 5);
    RoundTrip([&] { event->MergeVoicesIntoWithUndo(&transaction, target); });
    // The target's chord takes the fret number on its free string; the other stays here.
    EXPECT_EQ(there->GetNoteCount(), 2);
    EXPECT_EQ(there->FindNoteOnString(0)->GetFret(), 3);
    EXPECT_EQ(there->FindNoteOnString(1)->GetFret(), 7);
    ASSERT_NE(Slot(0), nullptr);
    EXPECT_EQ(Slot(0)->GetNoteCount(), 1);
}

TEST_F(Tablature, LayoutVoicesFollowTheLeftEdgesAndSelectedOnesSwap) {
    CVerticalEventChunk* other =
        CVerticalEventChunk::InsertVerticalEvent(&direct, document.Measure(0, 1), 4000);
    const int32_t lefts[] = {300, 100, 100};
    std::vector<CRestChunk*> rests;
    for (int slot = 0; slot < 3; ++slot) {
        rests.push_back(CRestChunk::InsertRestChunk(&direct, other, slot, CDurationChunk::kQuarter));
        tagRecogRect rect;
        rect.page = 0;
        rect.left = lefts[slot];
        rect.right = lefts[slot] + 10;
        rests.back()->SetRecogRect(rect);
    }
    other->AssignLayoutVoicesByX();
    EXPECT_EQ(rests[1]->GetLayoutVoice(), 10);
    EXPECT_EQ(rests[2]->GetLayoutVoice(), 11);
    EXPECT_EQ(rests[0]->GetLayoutVoice(), 12);

    // Different layout voices are exchanged, with undo.
    rests[0]->Select();
    rests[2]->Select();
    transaction.Begin(0);
    other->SwapSelectedLayoutVoicesWithUndo(&transaction);
    transaction.End();
    EXPECT_EQ(rests[0]->GetLayoutVoice(), 11);
    EXPECT_EQ(rests[2]->GetLayoutVoice(), 12);
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(rests[0]->GetLayoutVoice(), 12);
    // Equal ones: the first rises by 4 when the second's column shift is at least its own, else the second.
    rests[2]->SetLayoutVoiceWithUndo(&direct, 12);
    rests[0]->SetColumnShift(0);
    rests[2]->SetColumnShift(0);
    other->SwapSelectedLayoutVoicesWithUndo(&direct);
    EXPECT_EQ(rests[0]->GetLayoutVoice(), 16);
    EXPECT_EQ(rests[2]->GetLayoutVoice(), 12);
    rests[2]->SetLayoutVoiceWithUndo(&direct, 16);
    rests[0]->SetColumnShift(4);
    rests[2]->SetColumnShift(0);
    other->SwapSelectedLayoutVoicesWithUndo(&direct);
    EXPECT_EQ(rests[0]->GetLayoutVoice(), 16);
    EXPECT_EQ(rests[2]->GetLayoutVoice(), 20);
    // One selected chunk changes nothing.
    rests[2]->Deselect();
    other->SwapSelectedLayoutVoicesWithUndo(&direct);
    EXPECT_EQ(rests[0]->GetLayoutVoice(), 16);
    EXPECT_EQ(rests[2]->GetLayoutVoice(), 20);
}

TEST_F(Tablature, FingeringPrefersLowFretsNearTheHandAndASmallSpan) {
    // One pitch 64 with the hand at 0: strings 0, 1 and 2 cost 36, 21 and 6; the higher strings need negative
    // frets. String 2, fret 2 wins, with undo.
    TNote* note = Add(chord, 0, 12);
    ASSERT_EQ(note->GetMidiPitch(false), 64);
    CTabFingering probe;
    probe.SetNotes(measure, {note});
    probe.Enumerate();
    probe.Score(0);
    ASSERT_EQ(probe.GetCandidates().size(), 6u);
    const int32_t costs[] = {36, 21, 6};
    for (int string = 0; string < 3; ++string)
        EXPECT_EQ(probe.GetCandidates()[size_t(string)].cost, costs[string]) << string;
    for (size_t string = 3; string < 6; ++string)
        EXPECT_GT(probe.GetCandidates()[string].cost, CTabFingering::kNegativeFretCost - 100);
    RoundTrip([&] { event->ReassignTablatureWithUndo(&transaction); });
    EXPECT_EQ(note->GetString(), 2);
    EXPECT_EQ(note->GetFret(), 2);

    // A span of five frets pays 100 per fret: frets 1 and 6 on strings 0 and 1.
    TNote* low = Add(chord, 0, 1);   // 53
    TNote* high = Add(chord, 0, 11); // 63
    probe.SetNotes(measure, {low, high});
    probe.SortNotes(52, 100);
    probe.Enumerate();
    probe.Score(0);
    ASSERT_EQ(probe.GetCandidates().size(), 15u);
    EXPECT_EQ(probe.GetCandidates()[0].fretByString[1], 6);
    EXPECT_EQ(probe.GetCandidates()[0].cost, 2 + 12 + 500 + 1);
}

TEST_F(Tablature, FingeringDeletesNotesBeyondTheStringsAndGivesTheHigherVoiceTheLowerString) {
    // Seven pitches on six strings: the highest goes.
    const int32_t frets[] = {0, 2, 4, 5, 7, 9, 30};
    for (int32_t fret : frets)
        Add(chord, 0, fret);
    const int32_t highestId = chord->GetLastNote()->GetId();
    RoundTrip([&] { CTabFingering().Assign(&transaction, event, -1); });
    EXPECT_EQ(chord->GetNoteCount(), 6);
    EXPECT_EQ(chord->FindChildById(highestId), nullptr);
    for (int string = 0; string < 6; ++string)
        EXPECT_TRUE(chord->HasNoteOnString(string)) << string;

    // Equal pitches in two voices: voice 1 takes the lower string.
    while (chord->GetNoteCount() > 0)
        chord->GetFirstNote()->DeleteWithUndo(&direct, 0);
    TNote* upper = Add(chord, 1, 7); // 64
    auto* second =
        dynamic_cast<TChord*>(TChord::InsertTabulatureStemChunk(&direct, event, 1, CDurationChunk::kQuarter));
    TNote* lower = Add(second, 2, 2); // 64
    CTabFingering().Assign(&direct, event, 0);
    EXPECT_LT(lower->GetString(), upper->GetString());
    EXPECT_EQ(lower->GetMidiPitch(false), 64);
    EXPECT_EQ(upper->GetMidiPitch(false), 64);
}
