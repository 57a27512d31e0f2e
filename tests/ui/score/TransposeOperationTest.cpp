// The transposition operation on a small score through its editor: each change is one undo step "Transpose"
// whose undo gives the score's bytes back.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/ClefChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/TransactionGroupScope.h"
#include "ui/score/TransposeOperation.h"

namespace {

// Run opens its group with this label, and ExpectOneStep looks for the same label on the undo
// step.
constexpr uint32_t kLabelTranspose = 44184;
// The position word of treble step 0. One staff step adds one, so C5 is 0x88005, and steps below
// E4 are negative: C4 is -2.
constexpr int32_t kStepZero = 0x88000;
constexpr uint8_t kNatural = CNoteChunk::kNatural;
constexpr uint8_t kFlat = CNoteChunk::kFlat;
constexpr uint8_t kSharp = CNoteChunk::kSharp;
// Treble staff steps: 0 E4, 1 F4, 2 G4, 3 A4, 4 B4, 5 C5, 6 D5, 7 E5, 8 F5.
constexpr int32_t kB4 = 4, kC5 = 5, kE5 = 7, kF5 = 8;

// A view that records the busy marks the worker leaves.
class CBusyView : public CQuietEditorView {
public:
    // The mark is only recorded, in order, so a test can compare the whole sequence.
    void SetDocumentBusy(bool busy) override { busyMarks.push_back(busy); }
    std::vector<bool> busyMarks;
};

// What the operation is asked to do.
struct SOperation {
    // The cases fill these fields by position as {kind, amount, direction, strategy}, so changing
    // their order would change what the cases mean.
    int32_t kind = CTransposeOperation::KindKey;
    // The meaning depends on the kind: a change in the signed key for KindKey, half steps for
    // KindPitch, and the new clef's kind for KindClef.
    int32_t amount = 0;
    // For a key change, 1 moves the notes up, -1 down, 2 whichever way is closer, and 0 leaves
    // them on their steps.
    int32_t direction = 0;
    int32_t strategy = CTransposeOperation::LinkAccidentalsToKey;
    bool adjustStems = false;
    bool transposeSymbols = false;
    int32_t voice = -1;
};

// One treble staff of two 4/4 measures in the key given, with its editor.
struct TransposeScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    // It has no history, so a test can prepare or edit the score through it without adding an undo
    // step.
    COperationTransaction direct{this, nullptr, &counter};
    CBusyView view;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 900000;

    // The key is signed: 2 means two sharps and -1 one flat. The signature takes the count and the
    // kind apart, so -1 is passed as 1 with kFlats.
    explicit TransposeScore(int32_t key = 0) {
        history.SetOwner(this);
        AddTestPart(*score, id, {0}, 2, 20000, 1500);
        if (key != 0) {
            Measure(0, 0)->SetKeySignature(nullptr, key < 0 ? -key : key,
                                           key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps,
                                           false);
        }
        // Linking comes after the signature is set, so that it works on the key the test asked
        // for.
        Staff()->LinkKeysAndClefs();
    }
    // The editor was given pointers to the score, the transaction and the view, so it is released
    // before any of them.
    ~TransposeScore() override { editor.reset(); }

    // Call this once the chords are in place, because the event times are computed from them here,
    // and before Run, which needs the editor.
    void Open() {
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        ASSERT_TRUE(editor->RefreshLayoutState());
    }
    CStaff* Staff() const { return Grid()->GetStaff(0); }
    // One chord of heads on the steps (with their accidentals) at the position in the voice.
    CStemChunk* Chord(int column, int32_t position, const std::vector<int32_t>& steps,
                      const std::vector<uint8_t>& accidentals = {}, int32_t voice = 0) {
        CStemChunk* chord =
            AddTestChord(id, Measure(column, 0), position, CDurationChunk::kQuarter, steps, voice);
        // Accidentals go to the heads by index. The list may be shorter than the steps, but not
        // longer, or GetNoteAt would be asked for a head the chord doesn't have.
        for (size_t i = 0; i < accidentals.size(); ++i)
            chord->GetNoteAt(int(i))->SetAccidentalFlags(accidentals[i]);
        return chord;
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }

    // Runs the operation over both measures as the command does, inside the group "Transpose".
    int32_t Run(const SOperation& o) {
        // The group is opened before the operation and, as a local, closes after it, so all the
        // changes fall into one undo step.
        CGroupScope group(&transaction, kLabelTranspose);
        CTransposeOperation operation(editor.get(), {Measure(0, 0), Measure(1, 0)}, o.voice, o.adjustStems,
                                      false, o.transposeSymbols, o.kind, o.strategy);
        // This arms the operation; without it RunTransposeWithProgress returns 0 and the score
        // stays as it is.
        operation.SetInterval(&transaction, o.amount, o.direction, false);
        const int32_t result = RunTransposeWithProgress(operation);
        EXPECT_FALSE(operation.HasFailed());
        return result;
    }
    // Runs the operation: one undo step "Transpose" that changes the bytes, whose undo gives them back and
    // whose redo the edited ones; check runs after the edit and after the redo.
    void ExpectOneStep(const SOperation& o, const std::function<void()>& check) {
        // The edit must return 1, and the helper then compares the score around undo and redo.
        ExpectOneUndoStep(
            *score, history, kLabelTranspose, [&] { EXPECT_EQ(Run(o), 1); }, check);
    }
};

int32_t Step(const CNoteChunk* head) {
    return head->GetPositionWord() - kStepZero;
}

// The signed key of each measure of the staff.
int32_t KeyOf(const CMeasure* measure) {
    // A measure without a signature counts as 0, the same as C major, so both read alike in the
    // checks.
    return measure->GetKeySignature() ? measure->GetKeySignature()->GetSignedKey() : 0;
}

// A missing old accidental is taken as 0, but newSteps and newAccidentals need an entry for each
// step, because the check indexes them without a bounds test.
struct NoteCase {
    const char* name;
    int32_t key;
    std::vector<int32_t> steps;
    std::vector<uint8_t> accidentals;
    SOperation operation;
    std::vector<int32_t> newSteps;
    std::vector<uint8_t> newAccidentals;
    int32_t newKey;
};

TEST(TransposeOperation, NotesAndKeysAsOneUndoStep) {
    const int32_t key = CTransposeOperation::KindKey;
    const int32_t pitch = CTransposeOperation::KindPitch;
    // The altered note stays on its line where it can: C5 + 1 becomes C sharp on the same step. C5
    // + 3 has to move two steps, to E flat.
    const int32_t keep = CTransposeOperation::KeepLineSpace;
    // The key chooses the spelling: with one flat, C5 + 1 is written as D flat, a step higher;
    // with one sharp, E5 - 1 is written as D sharp, a step lower.
    const int32_t link = CTransposeOperation::LinkAccidentalsToKey;
    // Key amounts add to the signed key and wrap by twelve. B major, 5, plus 3 is 8, which becomes
    // 8 - 12 = -4, A flat major; the notes fall three half steps, so B4 lands on A flat and the
    // key's C sharp on B flat, one step down each. With direction 0 the sounds stay, so F5 needs a
    // natural under G major's F sharp while E5 needs nothing.
    const NoteCase cases[] = {
        {"C to G closest moves down a fourth", 0, {kC5, kF5}, {}, {key, 1, 2}, {kC5 - 3, kF5 - 3}, {0, 0}, 1},
        {"C to G down moves down a fourth", 0, {kC5, kF5}, {}, {key, 1, -1}, {kC5 - 3, kF5 - 3}, {0, 0}, 1},
        {"C to G up moves up a fifth", 0, {kC5, kF5}, {}, {key, 1, 1}, {kC5 + 4, kF5 + 4}, {0, 0}, 1},
        {"C to C# up moves seven steps", 0, {kC5}, {}, {key, 7, 1}, {kC5 + 7}, {0}, 7},
        {"C to C# closest keeps the lines",
         0,
         {kC5, kE5},
         {0, kFlat},
         {key, 7, 2, keep},
         {kC5, kE5},
         {0, kNatural},
         7},
        {"key change without moving writes naturals",
         0,
         {kF5, kE5},
         {},
         {key, 1, 0},
         {kF5, kE5},
         {kNatural, 0},
         1},
        {"B major + 3 becomes Ab major", 5, {kB4, kC5}, {}, {key, 3, 2}, {kB4 - 1, kC5 - 1}, {0, 0}, -4},
        {"+1 on C gives C# on the line", 0, {kC5}, {}, {pitch, 1, 0, keep}, {kC5}, {kSharp}, 0},
        {"+3 moves two steps", 0, {kC5}, {}, {pitch, 3, 0, keep}, {kC5 + 2}, {kFlat}, 0},
        {"-12 moves seven steps down", 0, {kC5}, {}, {pitch, -12, 0, keep}, {kC5 - 7}, {0}, 0},
        {"flat key: C# becomes Db", -1, {kC5}, {}, {pitch, 1, 0, link}, {kC5 + 1}, {kFlat}, -1},
        {"sharp key: a flat becomes the sharp below",
         1,
         {kE5},
         {},
         {pitch, -1, 0, link},
         {kE5 - 1},
         {kSharp},
         1},
        {"E# becomes F", 0, {kE5}, {}, {pitch, 1, 0, link}, {kF5}, {0}, 0},
        {"Cb becomes B", 0, {kC5}, {}, {pitch, -1, 0, link}, {kB4}, {0}, 0},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a score and history of its own, so the single undo step it expects can't
        // come from an earlier case.
        TransposeScore s(c.key);
        std::vector<CStemChunk*> chords;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const uint8_t accidental = i < c.accidentals.size() ? c.accidentals[i] : 0;
            // Each step becomes a one-note chord, at 0x2000 and then 0x5000. The steps within a
            // case differ, so one note's accidental has no bearing on the next.
            chords.push_back(s.Chord(0, 0x2000 + int32_t(i) * 0x3000, {c.steps[i]}, {accidental}));
        }
        s.Open();
        s.ExpectOneStep(c.operation, [&] {
            for (size_t i = 0; i < chords.size(); ++i) {
                EXPECT_EQ(Step(chords[i]->GetNoteAt(0)), c.newSteps[i]) << i;
                EXPECT_EQ(chords[i]->GetNoteAt(0)->GetAccidentalFlags(), c.newAccidentals[i]) << i;
            }
            // The new key must hold in the second measure too, though the constructor sets a
            // signature only on the first.
            EXPECT_EQ(KeyOf(s.Measure(0, 0)), c.newKey);
            EXPECT_EQ(KeyOf(s.Measure(1, 0)), c.newKey);
        });
    }
}

TEST(TransposeOperation, NotesOnOneLineShareTheProducedAccidental) {
    TransposeScore s;
    CStemChunk* first = s.Chord(0, 0x2000, {kC5});
    CStemChunk* second = s.Chord(0, 0x5000, {kC5});
    CStemChunk* third = s.Chord(0, 0x6000, {kC5}, {kFlat});
    CStemChunk* nextMeasure = s.Chord(1, 0x2000, {kC5});
    s.Open();
    // All four notes rise by a half step and stay on the C line, so what each has to show depends
    // only on what stands before it in its measure.
    s.ExpectOneStep({CTransposeOperation::KindPitch, 1, 0, CTransposeOperation::KeepLineSpace}, [&] {
        EXPECT_EQ(first->GetNoteAt(0)->GetAccidentalFlags(), kSharp);
        // This is C sharp as well, but the sharp written on the first note is still in force on
        // that line, so no sign is added.
        EXPECT_EQ(second->GetNoteAt(0)->GetAccidentalFlags(), 0);
        // Cb + 1 is C, which needs a natural after the C#.
        EXPECT_EQ(third->GetNoteAt(0)->GetAccidentalFlags(), kNatural);
        EXPECT_EQ(Step(third->GetNoteAt(0)), kC5);
        // The next measure starts from the key again.
        EXPECT_EQ(nextMeasure->GetNoteAt(0)->GetAccidentalFlags(), kSharp);
    });
}

// Step 0 is E4 in the treble clef and G2 in the bass clef. E4 lies twelve steps above G2, so a
// head that keeps its sound gains 12: 0 becomes 12, 4 becomes 16 and 2 becomes 14.
TEST(TransposeOperation, ClefChangeKeepsTheSoundAndLeavesOneClefPerMeasure) {
    TransposeScore s;
    CStemChunk* chord = s.Chord(0, 0x2000, {0, 4});
    CStemChunk* later = s.Chord(1, 0x2000, {2});
    // A clef change inside the second measure goes as well.
    AddClef(*s.Measure(1, 0), ++s.id, 0x5000, CClefChunk::KindAlto);
    s.Open();
    // For this kind the amount carries the wanted clef, not a distance.
    s.ExpectOneStep({CTransposeOperation::KindClef, CClefChunk::KindBass, 0}, [&] {
        EXPECT_EQ(Step(chord->GetNoteAt(0)), 12);
        EXPECT_EQ(Step(chord->GetNoteAt(1)), 16);
        EXPECT_EQ(Step(later->GetNoteAt(0)), 14);
        for (int column = 0; column < 2; ++column) {
            CMeasure* measure = s.Measure(column, 0);
            ASSERT_NE(measure->GetStartClef(), nullptr);
            EXPECT_EQ(measure->GetStartClef()->GetKind(), CClefChunk::KindBass) << column;
            int clefs = 0;
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                if (measure->GetChunk(i)->GetTag() == CClefChunk::kTag) {
                    ++clefs;
                    EXPECT_EQ(measure->GetChunk(i)->GetPosition(), 0);
                }
            }
            // At most one, and not exactly one, because a measure can have a start clef without
            // holding a clef chunk itself.
            EXPECT_LE(clefs, 1) << column;
            // The alto clef stood in mid-measure and would otherwise be the clef in force at the
            // end of the second measure.
            EXPECT_EQ(measure->GetEndClef()->GetKind(), CClefChunk::KindBass) << column;
        }
    });
}

TEST(TransposeOperation, AdjustStemsOnlyInOneVoiceMeasures) {
    TransposeScore s;
    // Measure 1: one voice, a low note whose stem points up. Measure 2: two voices sounding together.
    CStemChunk* single = s.Chord(0, 0x2000, {kC5 - 2});
    CStemChunk* upper = s.Chord(1, 0x2000, {kC5}, {}, 0);
    // The lower chord is put on the upper one's vertical event, which makes the two voices sound
    // at the same moment.
    CStemChunk* lower = AddTestChord(s.id, s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {kC5 - 2}, 1,
                                     false, upper->GetVerticalEvent());
    // The lengths are noted before the edit, since the stems in the two-voice measure must come
    // out unchanged.
    const int32_t upperLength = upper->GetStemLengthRaw();
    const int32_t lowerLength = lower->GetStemLengthRaw();
    // A positive length is a stem pointing up. Checking it first makes the later negative value
    // proof that the stem was turned.
    ASSERT_GT(single->GetStemLengthRaw(), 0);
    s.Open();
    SOperation up{CTransposeOperation::KindPitch, 12, 0, CTransposeOperation::KeepLineSpace};
    up.adjustStems = true;
    s.ExpectOneStep(up, [&] {
        // Twelve half steps are seven staff steps: A4 on step 3 goes to A5 on step 10, high enough
        // for the stem to point down.
        EXPECT_EQ(Step(single->GetNoteAt(0)), kC5 + 5);
        EXPECT_LT(single->GetStemLengthRaw(), 0);
        EXPECT_EQ(upper->GetStemLengthRaw(), upperLength);
        EXPECT_EQ(lower->GetStemLengthRaw(), lowerLength);
    });
}

TEST(TransposeOperation, ChordSymbolRootsFollowTheKey) {
    struct Case {
        const char* name;
        // The low bits number the letters from C as 1 to B as 7; 0x40 adds a sharp and 0x80 a
        // flat. So 7 | 0x80 is B flat and 2 | 0x80 is D flat.
        uint8_t root;
        int32_t amount;
        int32_t direction;
        uint8_t expected;
    };
    // The score starts in C, so the amount is also the new signed key. An amount of -5 gives D
    // flat major, a half step up from C, which turns F sharp into G, 5. In the last case nothing
    // moves, but the flat key respells C sharp as D flat.
    const Case cases[] = {
        {"Bb up a whole tone into a sharp key", 7 | 0x80, 2, 1, 1},
        {"F# up a semitone into a flat key", 4 | 0x40, -5, 1, 5},
        {"C# by 0 into a flat key", 1 | 0x40, -1, 0, 2 | 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransposeScore s;
        auto chunk = std::make_unique<CGuitarChordChunk>(++s.id);
        chunk->SetMeasurePosition(0x2000);
        CGuitarChordData data;
        data.root = c.root;
        data.bass = c.root;
        chunk->SetDescription(data, 0);
        // The plain pointer is taken before the release below hands the chunk to the measure; the
        // check after the edit reads through it.
        CGuitarChordChunk* chord = chunk.get();
        s.Measure(0, 0)->AddChunk(chunk.release());
        s.Open();
        SOperation o{CTransposeOperation::KindKey, c.amount, c.direction};
        o.transposeSymbols = true;
        s.ExpectOneStep(o, [&] {
            EXPECT_EQ(chord->GetDescription().root, c.expected);
            EXPECT_EQ(chord->GetDescription().bass, c.expected);
        });
    }
}

TEST(TransposeOperation, TiesFollowTheirNotesOrGo) {
    TransposeScore s;
    CStemChunk* from = s.Chord(0, 0x6000, {kC5});
    CStemChunk* to = s.Chord(1, 0x2000, {kC5});
    // The tie is made through the transaction without history, so the transposition remains the
    // only undo step.
    CTieChunkData* tie = from->GetNoteAt(0)->CreateTieWithUndo(&s.direct, to->GetNoteAt(0), false, false);
    ASSERT_NE(tie, nullptr);
    s.Open();
    s.ExpectOneStep({CTransposeOperation::KindPitch, -5, 0, CTransposeOperation::KeepLineSpace}, [&] {
        // Both heads moved down to G4: the tie still joins them and now lies below.
        EXPECT_EQ(Step(from->GetNoteAt(0)), 2);
        EXPECT_EQ(Step(to->GetNoteAt(0)), 2);
        // The pointer is compared, so the tie must be the same object after the edit and after the
        // redo, not a new one in its place.
        EXPECT_EQ(from->GetNoteAt(0)->GetTie(1), tie);
        EXPECT_EQ(tie->GetProperty(CTieChunkData::kPropertyBelow), 1);
    });

    // A tie whose end head stands elsewhere: the end head takes the start head's place and, in another
    // measure, drops its accidental.
    to->GetNoteAt(0)->SetPosition(kStepZero + 6, true);
    to->GetNoteAt(0)->SetAccidentalFlags(kSharp);
    // The range is empty because this operation isn't run; FixTie is called on it directly.
    CTransposeOperation operation(s.editor.get(), {}, -1, false, false, false, CTransposeOperation::KindPitch,
                                  0);
    // A zero interval arms the operation with the history-free transaction, so what FixTie changes
    // adds no undo step.
    operation.SetInterval(&s.direct, 0, 0, false);
    EXPECT_TRUE(operation.FixTie(tie));
    EXPECT_EQ(to->GetNoteAt(0)->GetPositionWord(), from->GetNoteAt(0)->GetPositionWord());
    EXPECT_EQ(to->GetNoteAt(0)->GetAccidentalFlags(), 0);
}

TEST(TransposeOperation, WorkerRunsWithTheDocumentBusyAndUnarmedChangesNothing) {
    TransposeScore s;
    s.Chord(0, 0x2000, {kC5});
    s.Open();
    const std::vector<uint8_t> before = s.Bytes();
    {
        // SetInterval is left out on purpose. The braces end the operation's life before the bytes
        // are compared, so its destruction is covered as well.
        CTransposeOperation operation(s.editor.get(), {s.Measure(0, 0)}, -1, false, false, false,
                                      CTransposeOperation::KindPitch, 0);
        EXPECT_EQ(RunTransposeWithProgress(operation), 0);
    }
    EXPECT_EQ(s.Bytes(), before);
    // Marks left by the steps above are dropped, so that the list holds those of the next run
    // alone.
    s.view.busyMarks.clear();
    EXPECT_EQ(s.Run({CTransposeOperation::KindPitch, 2, 0}), 1);
    // Exactly one pair is expected: busy when the work starts and free again when it ends.
    EXPECT_EQ(s.view.busyMarks, (std::vector<bool>{true, false}));

    // An empty range changes nothing.
    const std::vector<uint8_t> after = s.Bytes();
    CTransposeOperation empty(s.editor.get(), {}, -1, false, false, false, CTransposeOperation::KindKey, 1);
    empty.SetInterval(&s.transaction, 2, 1, false);
    // The result is 1 although nothing changed: it tells that an armed operation ran through, not
    // that it found something to move.
    EXPECT_EQ(RunTransposeWithProgress(empty), 1);
    EXPECT_EQ(s.Bytes(), after);
}

} // namespace
