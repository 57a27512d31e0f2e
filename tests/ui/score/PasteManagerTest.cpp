// The score clipboard: copying a part's selection, pasting it at a barline (with the paste options) or at a
// position, the voice and text-style merges, the paste options dialog and the picture of a selection.

#include "ui/score/PasteManager.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/UiRequests.h"
#include "platform/qt/QtShell.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/LayoutRect.h"
#include "score/model/BarlineChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/dialogs/DialogPaste.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

constexpr uint32_t kQuarterBits = 0x80;
// Chunks of a measure are told apart by their tag; this one picks out the vertical events, so
// texts, hairpin markers and the like are not counted.
constexpr uint32_t kTagVertical = MakeTag("vert");

// A score document with a history: one part of the staves and columns.
struct PasteDocument : CGridTestDocument {
    PasteDocument(int staves, int columns) {
        AddPart(1, staves, columns);
        history.SetOwner(this);
    }
    CPart* Part() const { return score->GetPart(0); }
    // A quarter note at the fraction of the measure, without undo; its chord.
    CStemChunk* AddNote(int column, int row, double fraction, int32_t pitch = 72) {
        // The transaction has no history, so notes put in to prepare a test leave no undo step and
        // CountUndoable still starts at 0. It shares the document's counter, so ids stay distinct
        // from those of later edits.
        COperationTransaction direct(this, nullptr, &counter);
        CNoteChunk* head = Measure(column, row)->InsertNoteAt(&direct, pitch, fraction, kQuarterBits, 0);
        EXPECT_NE(head, nullptr);
        // A failed insertion is reported above and gives null here, so the helper itself does not
        // crash.
        return head ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
    }
    // Whole measures of the columns first..last, every row, are selected.
    void SelectColumns(int first, int last) {
        for (int column = first; column <= last; ++column) {
            for (int row = 0; row < Grid()->GetStaffCount(); ++row)
                Measure(column, row)->SelectMeasure();
        }
        // Runs after the measures are marked, because the score's own record of selected parts has
        // to match them; a test that selects single symbols before copying makes the same call.
        score->CountPartsInSelection();
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }

    // The transaction is built on the history and declared after it, so it is destroyed first and
    // does not outlive what it writes to.
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
};

// A null measure counts as 0. The number is of events and not of notes: two voices that meet at
// one position share an event and add 1.
int CountEvents(const CMeasure* measure) {
    int count = 0;
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
        count += measure->GetChunk(i)->GetTag() == kTagVertical ? 1 : 0;
    return count;
}

// Positions of the vertical events of the measure.
std::vector<int32_t> EventPositions(const CMeasure* measure) {
    std::vector<int32_t> positions;
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
        if (measure->GetChunk(i)->GetTag() == kTagVertical)
            positions.push_back(measure->GetChunk(i)->GetPosition());
    }
    return positions;
}

// Events per column of row 0.
std::vector<int> EventsPerColumn(const PasteDocument& document, int row = 0) {
    // The result has one entry for each column of the grid, so comparing it with an expected list
    // also checks how many bars were inserted.
    std::vector<int> counts;
    for (int column = 0; column < document.Grid()->GetSystemCount(); ++column)
        counts.push_back(CountEvents(document.Grid()->GetSystem(column)->GetMeasure(row)));
    return counts;
}

// Edits the way a user does: the bytes before, the edit as one step, undo gives the bytes back and redo
// the edited ones.
void ExpectOneUndoStep(PasteDocument& document, const std::vector<uint8_t>& before, int stepsBefore,
                       const std::string& label) {
    // Call this right after the edit, with the bytes and the step count taken before it. For a
    // first edit stepsBefore is 0 and exactly one undoable step must exist. The document is left
    // in the redone state.
    const std::vector<uint8_t> after = document.Bytes();
    EXPECT_NE(after, before);
    ASSERT_EQ(document.history.CountUndoable(), stepsBefore + 1);
    std::vector<std::string> rows;
    // The label is read while the step is still on the undo side, since the Undo below takes it
    // off that list.
    document.history.FillList(rows, COperationHistory::UndoCommand);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), label);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(document.Bytes(), before);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(document.Bytes(), after);
}

// A manager that never shows a window: the options question is answered by a script.
struct ScriptedManager {
    ScriptedManager() {
        settings.CreatePreferenceSet(false);
        settings.AddBool(CPasteManager::kPreferenceShowDialog, false, true);
        manager.SetProgramSettings(&settings);
        // The lambda captures nothing and gets this object through the context pointer, so a
        // ScriptedManager must stay where it was built; copying or moving it would leave the
        // manager with the old address.
        manager.SetOptionsQuestion(
            [](CPasteManager& asked, void* context) {
                auto* self = static_cast<ScriptedManager*>(context);
                ++self->asked;
                CPasteOptionsModel model(asked);
                model.Init();
                // Both flags are read after Init and before the scripted clicks, so they show how
                // the question opened and not what the script made of it.
                self->openedOnReplace = model.IsChecked(CPasteOptionsModel::IdReplace);
                self->sidesEnabled = model.IsEnabled(CPasteOptionsModel::IdBefore) ||
                                     model.IsEnabled(CPasteOptionsModel::IdAfter);
                // The clicks are carried out even when ok is false, which lets a test see what a
                // cancelled question leaves in the options.
                for (const int32_t id : self->clicks)
                    model.Click(id);
                return self->ok;
            },
            this);
    }
    // Declared before the manager, which is given a pointer to it, so the settings are destroyed
    // after the manager.
    IPropertiesOwner settings;
    CPasteManager manager;
    std::vector<int32_t> clicks;
    bool ok = true;
    int asked = 0;
    bool openedOnReplace = false;
    bool sidesEnabled = false;
};

} // namespace

// ---- Copy

TEST(PasteManagerCopy, DropsEmptyEdgeColumnsAndKeepsEmptyColumnsBetween) {
    PasteDocument source(1, 8);
    source.AddNote(2, 0, 0.0);
    source.AddNote(4, 0, 0.5);
    // Columns 1 to 5 are selected but notes stand only in 2 and 4. Columns 1 and 5 are dropped at
    // the edges and the empty column 3 stays, which gives three columns with 1, 0 and 1 events.
    source.SelectColumns(1, 5);
    CPasteManager manager;
    ASSERT_EQ(CPasteManager::CountPartsWithSelection(*source.score), 1);
    // The second argument asks for empty edge columns to be trimmed; the position tests pass false
    // to keep them.
    manager.Copy(*source.Part(), true, true);
    ASSERT_FALSE(manager.IsEmpty());
    CSystemManager* clip = manager.GetClipboardPart()->GetSystemManager();
    ASSERT_EQ(clip->GetSystemCount(), 3);
    EXPECT_EQ(CountEvents(clip->GetSystem(0)->GetMeasure(0)), 1);
    EXPECT_EQ(CountEvents(clip->GetSystem(1)->GetMeasure(0)), 0);
    EXPECT_EQ(CountEvents(clip->GetSystem(2)->GetMeasure(0)), 1);
    // The source keeps its content and ids.
    EXPECT_EQ(EventsPerColumn(source), (std::vector<int>{0, 0, 1, 0, 1, 0, 0, 0}));
    // Trimming must still leave a full grid, since a paste walks the clipboard by column and row.
    EXPECT_TRUE(clip->GetPart()->GridIsComplete());
}

TEST(PasteManagerCopy, DropsHairpinMarkersBeforeTheFirstSelectedEvent) {
    PasteDocument source(1, 4);
    source.AddNote(0, 0, 0.0);
    CStemChunk* second = source.AddNote(0, 0, 0.5);
    source.AddNote(1, 0, 0.0);
    source.AddNote(1, 0, 0.5);
    // One hairpin starts before the selection, one lies inside it.
    ASSERT_NE(CreateHairpin(nullptr, source.Measure(0, 0), 0x0100, source.Measure(1, 0), 0x2000, 0), nullptr);
    ASSERT_NE(CreateHairpin(nullptr, source.Measure(1, 0), 0x0800, source.Measure(1, 0), 0x3000, 0), nullptr);
    ASSERT_EQ(source.Grid()->GetStaff(0)->GetLongChunkCount(), 2);
    // Only the second chord of measure 0 is selected, so the selection starts in the middle of a
    // bar, after the first hairpin's start at 0x0100. The copy then holds 1 event from that bar
    // and 2 from the next.
    second->Select();
    source.Measure(1, 0)->SelectMeasure();
    source.score->CountPartsInSelection();

    CPasteManager manager;
    manager.Copy(*source.Part(), true, true);
    ASSERT_FALSE(manager.IsEmpty());
    CSystemManager* clip = manager.GetClipboardPart()->GetSystemManager();
    ASSERT_EQ(clip->GetSystemCount(), 2);
    EXPECT_EQ(CountEvents(clip->GetSystem(0)->GetMeasure(0)), 1);
    EXPECT_EQ(CountEvents(clip->GetSystem(1)->GetMeasure(0)), 2);
    // Only the hairpin inside the selection travels, with both its markers.
    CStaff* staff = clip->GetStaff(0);
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    ASSERT_NE(staff->GetLongChunk(0)->GetStart(), nullptr);
    ASSERT_NE(staff->GetLongChunk(0)->GetEnd(), nullptr);
    // The position identifies the survivor: 0x0800 is the start of the second hairpin, while the
    // first began at 0x0100.
    EXPECT_EQ(staff->GetLongChunk(0)->GetStart()->GetPosition(), 0x0800);
}

TEST(PasteManagerCopy, NothingSelectedEmptiesTheClipboardAndSeveralPartsAreCounted) {
    PasteDocument source(1, 2);
    source.AddNote(0, 0, 0.0);
    source.SelectColumns(0, 0);
    CPasteManager manager;
    // The clipboard is filled first, so that finding it empty at the end proves it was cleared and
    // had not merely stayed empty.
    manager.Copy(*source.Part(), true, true);
    ASSERT_FALSE(manager.IsEmpty());

    // A selection over two parts: the editor copies only when exactly one part has a selection.
    CPart* other = source.AddPart(2, 1, 1);
    // Copying did not clear the selection in the first part, so selecting a bar in the second
    // brings the count to 2.
    other->GetSystemManager()->GetSystem(0)->GetMeasure(0)->SelectMeasure();
    EXPECT_EQ(CPasteManager::CountPartsWithSelection(*source.score), 2);

    // A copy that keeps nothing clears the clipboard.
    PasteDocument empty(1, 2);
    empty.SelectColumns(0, 1);
    // Both bars are selected but hold no events, so trimming drops them one after the other until
    // nothing is left to keep.
    manager.Copy(*empty.Part(), true, true);
    EXPECT_TRUE(manager.IsEmpty());
    EXPECT_EQ(manager.GetClipboardScore(), nullptr);
}

// ---- Paste at a barline

TEST(PasteManagerMeasures, InsertBeforeAfterMergeAndReplace) {
    // Each case pastes one column at barline 1 of a three-column target. Inserting on either side
    // of that barline puts the new column at index 1, so both insert cases expect the same counts.
    // Merging adds 2 events to the 1 already there and gives 3; replacing leaves just the 2
    // pasted.
    struct Case {
        const char* name;
        std::vector<int32_t> clicks;
        bool replaceCommand;
        std::vector<int> events; // per column of the destination afterwards
    } cases[] = {
        // The destination holds one event in each of its three columns; the clipboard one column of two.
        {"insert before", {CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdBefore}, false, {1, 2, 1, 1}},
        {"insert after", {CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdAfter}, false, {1, 2, 1, 1}},
        {"merge", {CPasteOptionsModel::IdMerge}, false, {1, 3, 1}},
        {"replace", {CPasteOptionsModel::IdReplace}, false, {1, 2, 1}},
        // Paste Replace forces replacing whatever the dialog was left on.
        {"paste replace", {}, true, {1, 2, 1}},
    };
    PasteDocument source(1, 1);
    // The source notes at 0.25 and 0.75 avoid the target's notes at 0.0, so a merge adds whole
    // events and none of them join.
    source.AddNote(0, 0, 0.25);
    source.AddNote(0, 0, 0.75);
    source.SelectColumns(0, 0);
    for (const Case& c : cases) {
        // A fresh manager for each case keeps the options clicked in one from deciding how the
        // next one opens.
        ScriptedManager script;
        script.manager.Copy(*source.Part(), true, true);
        script.clicks = c.clicks;
        PasteDocument target(1, 3);
        for (int column = 0; column < 3; ++column)
            target.AddNote(column, 0, 0.0);
        // Inserting is preset so that the replace command has a contrary option to override; if it
        // did not, the target would end with four columns.
        if (c.replaceCommand)
            script.manager.GetOptions().bytes[tagPasteOptions::InsertNewBars] = 1;
        const std::vector<uint8_t> before = target.Bytes();
        ASSERT_TRUE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, c.replaceCommand))
            << c.name;
        EXPECT_EQ(script.asked, 1) << c.name;
        EXPECT_EQ(EventsPerColumn(target), c.events) << c.name;
        // These two option bytes must be zero after the paste in each of the cases, whichever way
        // it was done.
        EXPECT_EQ(script.manager.GetOptions().bytes[tagPasteOptions::Unnamed2], 0) << c.name;
        EXPECT_EQ(script.manager.GetOptions().bytes[tagPasteOptions::Unnamed4], 0) << c.name;
        if (c.replaceCommand) {
            // The question must open on replace, with the side buttons off, even though inserting
            // was preset above.
            EXPECT_TRUE(script.openedOnReplace);
            EXPECT_FALSE(script.sidesEnabled);
        }
        ExpectOneUndoStep(target, before, 0, "Paste");
    }
}

TEST(PasteManagerMeasures, TheSameClipboardPastesTheSameContentEachTime) {
    PasteDocument source(1, 2);
    source.AddNote(0, 0, 0.0);
    source.AddNote(1, 0, 0.5);
    source.SelectColumns(0, 1);
    ScriptedManager script;
    script.manager.SetShowDialog(false);
    script.manager.GetOptions().bytes[tagPasteOptions::InsertNewBars] = 1;
    script.manager.Copy(*source.Part(), true, true);
    PasteDocument target(1, 1);
    // Each round pastes after the last bar as it stands at that moment. The target grows from 1
    // column to 3, 5 and 7, and its own empty bar stays in front.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(script.manager.PasteMeasures(*target.Grid(), target.Grid()->GetSystemCount(),
                                                 &target.transaction, false));
    EXPECT_EQ(script.asked, 0);
    EXPECT_EQ(EventsPerColumn(target), (std::vector<int>{0, 1, 1, 1, 1, 1, 1}));
    // The copies start at columns 1, 3 and 5. For copy 1 the columns 3 and 4 are compared with 1
    // and 2, for copy 2 the columns 5 and 6, so a paste that altered the clipboard would show up
    // as shifted events.
    for (int copy = 1; copy < 3; ++copy) {
        EXPECT_EQ(EventPositions(target.Measure(1 + 2 * copy, 0)), EventPositions(target.Measure(1, 0)));
        EXPECT_EQ(EventPositions(target.Measure(2 + 2 * copy, 0)), EventPositions(target.Measure(2, 0)));
    }
    EXPECT_EQ(target.history.CountUndoable(), 3);
}

TEST(PasteManagerMeasures, EmptyClipboardCancelAndBusyPasteNothing) {
    ScriptedManager script;
    PasteDocument target(1, 2);
    const std::vector<uint8_t> before = target.Bytes();
    // With nothing on the clipboard both kinds of paste give up before the options question, so
    // asked stays 0.
    EXPECT_FALSE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, false));
    EXPECT_FALSE(script.manager.PasteAtPosition(*target.Measure(0, 0), 0x100, &target.transaction, false));
    EXPECT_EQ(script.asked, 0);

    PasteDocument source(1, 1);
    source.AddNote(0, 0, 0.0);
    source.SelectColumns(0, 0);
    script.manager.Copy(*source.Part(), true, true);
    // From here the clipboard has content, so the refusal comes from the answer: the question is
    // asked once, and neither the bytes nor the history change.
    script.ok = false;
    EXPECT_FALSE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, false));
    EXPECT_EQ(script.asked, 1);
    EXPECT_EQ(target.Bytes(), before);
    EXPECT_EQ(target.history.CountUndoable(), 0);
}

// ---- The options question

TEST(PasteManagerMeasures, TheDialogIsSkippedWhenUntickedUntilTheNextCommandAndWithPreference80Off) {
    PasteDocument source(1, 1);
    source.AddNote(0, 0, 0.0);
    source.SelectColumns(0, 0);
    ScriptedManager script;
    script.manager.Copy(*source.Part(), true, true);
    PasteDocument target(1, 2);

    // Cancel after choosing "Insert new bars" and unticking the box: nothing pasted, the choices stay.
    script.ok = false;
    // The show box starts ticked, so one click on it unticks it.
    script.clicks = {CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdShowDialog};
    EXPECT_FALSE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, false));
    EXPECT_EQ(script.asked, 1);
    EXPECT_TRUE(script.manager.GetOptions().Has(tagPasteOptions::InsertNewBars));
    EXPECT_FALSE(script.manager.GetShowDialog());

    // The next paste asks nothing and inserts.
    EXPECT_TRUE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, false));
    EXPECT_EQ(script.asked, 1);
    EXPECT_EQ(target.Grid()->GetSystemCount(), 3);

    // The Paste command sets the flag again; with preference 80 off the dialog still stays shut.
    script.manager.SetShowDialog(true);
    // The question needs both the manager's flag and the preference. Here the flag is on and the
    // preference off, so asked stays at 1; with both on, the last paste raises it to 2.
    script.settings.SetPreferenceBool(CPasteManager::kPreferenceShowDialog, false);
    EXPECT_TRUE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, false));
    EXPECT_EQ(script.asked, 1);
    script.settings.SetPreferenceBool(CPasteManager::kPreferenceShowDialog, true);
    script.ok = true;
    script.clicks.clear();
    EXPECT_TRUE(script.manager.PasteMeasures(*target.Grid(), 1, &target.transaction, false));
    EXPECT_EQ(script.asked, 2);
}

TEST(PasteOptionsModel, EnablingRules) {
    CPasteManager manager;
    // Insert and replace exclude each other, and merge is the state with neither set. The side
    // buttons are enabled just for insert, and the side stays before the barline unless After is
    // clicked while enabled.
    struct Case {
        std::vector<int32_t> clicks;
        bool insert, replace, before, sidesEnabled;
    } cases[] = {
        {{}, false, false, true, false}, // opens on merge, before the barline
        {{CPasteOptionsModel::IdInsert}, true, false, true, true},
        {{CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdAfter}, true, false, false, true},
        {{CPasteOptionsModel::IdInsert, CPasteOptionsModel::IdMerge}, false, false, true, false},
        {{CPasteOptionsModel::IdReplace}, false, true, true, false},
        {{CPasteOptionsModel::IdReplace, CPasteOptionsModel::IdMerge}, false, false, true, false},
        // A disabled side button takes no click.
        {{CPasteOptionsModel::IdAfter}, false, false, true, false},
    };
    for (const Case& c : cases) {
        // The cases share one manager, so the options go back to their defaults before the model
        // reads them in Init.
        manager.GetOptions() = tagPasteOptions();
        CPasteOptionsModel model(manager);
        model.Init();
        EXPECT_TRUE(model.IsChecked(CPasteOptionsModel::IdShowDialog));
        for (const int32_t id : c.clicks)
            model.Click(id);
        // The name in a failure message is the number of clicks and the id of the last one; the
        // case without clicks is plain "0".
        const std::string name = std::to_string(c.clicks.size()) + (c.clicks.empty() ? "" : "/") +
                                 (c.clicks.empty() ? "" : std::to_string(c.clicks.back()));
        EXPECT_EQ(manager.GetOptions().Has(tagPasteOptions::InsertNewBars), c.insert) << name;
        EXPECT_EQ(manager.GetOptions().Has(tagPasteOptions::Replace), c.replace) << name;
        EXPECT_EQ(manager.GetOptions().Has(tagPasteOptions::BeforeBarline), c.before) << name;
        EXPECT_EQ(model.IsEnabled(CPasteOptionsModel::IdBefore), c.sidesEnabled) << name;
        EXPECT_EQ(model.IsEnabled(CPasteOptionsModel::IdAfter), c.sidesEnabled) << name;
        EXPECT_EQ(model.IsChecked(CPasteOptionsModel::IdAfter), !c.before) << name;
    }
}

TEST(PasteOptionsDialog, ShowsTheModelAndAnswersByScript) {
    CPasteManager manager;
    // Set before the dialog gets its manager, so the buttons have to open on replace and not on
    // the default merge.
    manager.GetOptions().bytes[tagPasteOptions::Replace] = 1;
    CDialogPaste dialog;
    dialog.SetManager(&manager);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Paste options dialog");
    ASSERT_NE(dialog.GetControl(CPasteOptionsModel::IdReplace), nullptr);
    EXPECT_TRUE(dialog.GetControl(CPasteOptionsModel::IdReplace)->isChecked());
    EXPECT_FALSE(dialog.GetControl(CPasteOptionsModel::IdBefore)->isEnabled());
    EXPECT_EQ(dialog.GetControl(CPasteOptionsModel::IdInsert)->text().toStdString(), "Insert new bars");
    // This click goes through the real button, so the checks after it cover the way from the
    // widget to the model and back to the enabled state of the side buttons.
    dialog.GetControl(CPasteOptionsModel::IdInsert)->click();
    EXPECT_TRUE(dialog.GetControl(CPasteOptionsModel::IdBefore)->isEnabled());
    EXPECT_TRUE(manager.GetOptions().Has(tagPasteOptions::InsertNewBars));
    EXPECT_FALSE(manager.GetOptions().Has(tagPasteOptions::Replace));

    struct Answerer : IUiAnswerer {
        SUiQuestion seen;
        SUiAnswer Answer(const SUiQuestion& question) override {
            seen = question;
            SUiAnswer answer;
            answer.button = 2;
            // Entries without a value name buttons to click by their text. The first moves the
            // choice from insert to merge, and the second unticks the box, which was still ticked.
            answer.paths = {"Merge with existing bars", "Show this dialog before each paste"};
            return answer;
        }
    } answerer;
    SetUiAnswerer(&answerer);
    const bool ok = dialog.DoModal();
    // The answerer is a local object, so it is taken out before the checks, and no later question
    // can reach it after the test ends.
    SetUiAnswerer(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(answerer.seen.caption, "Paste options dialog");
    // The question's text is the option chosen when it was put, insert from the click above, and
    // not the merge picked by the answer.
    EXPECT_EQ(answerer.seen.text, "Insert new bars");
    // Button 2 makes DoModal return false, yet the choices made in the answer stay in the manager.
    EXPECT_FALSE(manager.GetOptions().Has(tagPasteOptions::InsertNewBars));
    EXPECT_FALSE(manager.GetShowDialog());
}

// ---- Voices and text styles

TEST(PasteManagerMeasures, VoicesMergeByEqualityAndOnlyUsedOnesStay) {
    PasteDocument source(1, 1);
    source.AddNote(0, 0, 0.0);
    source.SelectColumns(0, 0);
    // A voice of the clipboard that no copied staff uses.
    CInstrumentTable table = source.score->GetInstrumentTable();
    const int unused = table.AddEntry();
    ASSERT_GE(unused, 0);
    table.SetName(unused, "Zither");
    source.score->SetInstrumentTable(table);

    ScriptedManager script;
    script.manager.SetShowDialog(false);
    script.manager.Copy(*source.Part(), true, true);
    PasteDocument target(1, 1);
    // A copy and not a reference, so it still holds the old voices after the paste and the undo.
    const CInstrumentTable before = target.score->GetInstrumentTable();
    ASSERT_TRUE(script.manager.PasteMeasures(*target.Grid(), 0, &target.transaction, false));
    EXPECT_TRUE(target.score->GetInstrumentTable() == before);
    EXPECT_EQ(target.Grid()->GetStaffCount(), 1);

    // A staff of the new voice brings it along, numbered after the target's own.
    source.Grid()->GetStaff(0)->SetTemplateValue(unused);
    // The clipboard holds its own copy of the music, so a change to the source staff reaches it
    // through a new Copy.
    script.manager.Copy(*source.Part(), true, true);
    ASSERT_TRUE(script.manager.PasteMeasures(*target.Grid(), 0, &target.transaction, false));
    const CInstrumentTable& after = target.score->GetInstrumentTable();
    // The new voice goes to the end of the table, so its index is the old count. The staff that
    // uses it matches no staff of the target and is added as a second one.
    ASSERT_EQ(after.GetCount(), before.GetCount() + 1);
    EXPECT_EQ(after.GetName(before.GetCount()), "Zither");
    ASSERT_EQ(target.Grid()->GetStaffCount(), 2);
    EXPECT_EQ(target.Grid()->GetStaff(1)->GetInstrumentIndex(), before.GetCount());
    ASSERT_EQ(target.history.Undo(), 1);
    // The voice table belongs to the same undo step as the pasted music.
    EXPECT_TRUE(target.score->GetInstrumentTable() == before);
}

TEST(PasteManagerMeasures, AMergeThatNeedsA257thVoiceIsRefusedWithNothingChanged) {
    PasteDocument source(1, 1);
    source.AddNote(0, 0, 0.0);
    CInstrumentTable table = source.score->GetInstrumentTable();
    const int voice = table.AddEntry();
    table.SetName(voice, "Ocarina");
    source.score->SetInstrumentTable(table);
    source.Grid()->GetStaff(0)->SetTemplateValue(voice);
    source.SelectColumns(0, 0);
    ScriptedManager script;
    script.manager.SetShowDialog(false);
    script.manager.Copy(*source.Part(), true, true);

    PasteDocument target(1, 1);
    CInstrumentTable full = target.score->GetInstrumentTable();
    // AddEntry gives a negative number once the table is full, so the loop body stays empty. The
    // Ocarina voice then has no equal in the target and no free entry to go to.
    while (full.AddEntry() >= 0) {
    }
    ASSERT_EQ(full.GetCount(), CInstrumentTable::kMaxEntries);
    // Set directly, without a transaction, so the history is still empty when the refused paste is
    // checked.
    target.score->SetInstrumentTable(full);
    const std::vector<uint8_t> before = target.Bytes();
    EXPECT_FALSE(script.manager.PasteMeasures(*target.Grid(), 0, &target.transaction, false));
    EXPECT_EQ(script.manager.GetRefusalMessage(), CPasteManager::kMessageTooManyVoices);
    EXPECT_EQ(target.Bytes(), before);
    EXPECT_EQ(target.history.CountUndoable(), 0);
    // A refused paste must close what it opened; a depth left above 0 would pull later edits into
    // an unfinished step.
    EXPECT_EQ(target.transaction.GetDepth(), 0);
}

TEST(PasteManagerMeasures, PastedTextsKeepTheirStylesMergedByEquality) {
    // The three styles differ from the standard one in colour alone, which is enough for them to
    // count as different when styles are merged by equality.
    tagETextStyle shared = CETextStyleMgr::StandardStyle(0);
    shared.colour = 0x112233;
    tagETextStyle own = CETextStyleMgr::StandardStyle(0);
    own.colour = 0x445566;
    tagETextStyle unused = CETextStyleMgr::StandardStyle(0);
    unused.colour = 0x778899;

    PasteDocument source(1, 1);
    source.AddNote(0, 0, 0.0);
    const int sourceShared = source.score->GetTextStyles().Add(shared);
    source.score->GetTextStyles().Add(unused);
    const int sourceOwn = source.score->GetTextStyles().Add(own);
    COperationTransaction direct(&source, nullptr, &source.counter);
    for (const int style : {sourceShared, sourceOwn}) {
        // The shared style goes on the text at 0x1000 and the own one on the text at 0x4000, so
        // the order in the measure tells them apart at the end.
        CTextChunk* text =
            InsertTextChunk(&direct, source.Measure(0, 0), style == sourceOwn ? 0x4000 : 0x1000);
        ASSERT_NE(text, nullptr);
        CTextData data = text->GetTextData();
        data.SetStyle(style);
        text->SetTextWithUndo(&direct, data);
    }
    source.SelectColumns(0, 0);
    ScriptedManager script;
    script.manager.SetShowDialog(false);
    script.manager.Copy(*source.Part(), true, true);

    PasteDocument target(1, 1);
    // Adding this one first gives the shared style another index than in the source, so a style
    // number carried over without translation would be noticed.
    target.score->GetTextStyles().Add(unused);
    const int targetShared = target.score->GetTextStyles().Add(shared);
    const int count = target.score->GetTextStyles().GetSize();
    ASSERT_TRUE(script.manager.PasteMeasures(*target.Grid(), 0, &target.transaction, false));
    // The shared style is found; the own one is appended; the unused one is not kept.
    ASSERT_EQ(target.score->GetTextStyles().GetSize(), count + 1);
    EXPECT_EQ(target.score->GetTextStyles().GetAt(count).colour, own.colour);
    std::vector<int32_t> styles;
    const CMeasure* measure = target.Measure(0, 0);
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        if (const auto* text = dynamic_cast<const CTextChunk*>(measure->GetChunk(i)))
            styles.push_back(text->GetTextData().GetStyle());
    }
    // The text at 0x1000 now points to the target's existing shared style, and the one at 0x4000
    // to the style appended at index count.
    EXPECT_EQ(styles, (std::vector<int32_t>{targetShared, count}));
}

// ---- Paste at a position

TEST(PasteManagerPosition, LeadingEmptyBarsLandBeforeTheClickedBarOrAreDropped) {
    PasteDocument source(1, 3);
    source.AddNote(2, 0, 0.25);
    source.SelectColumns(0, 2);
    CPasteManager manager;
    // Without trimming, the two empty bars stay in front of the content.
    manager.Copy(*source.Part(), false, true);
    ASSERT_EQ(manager.GetClipboardPart()->GetSystemManager()->GetSystemCount(), 3);

    struct Case {
        int clickedColumn;
        // The content sits in clipboard column 2 and must land in the clicked bar. Clicking bar 4
        // puts the two empty bars on 2 and 3; clicking bar 0 would put them on -2 and -1, so they
        // are dropped.
        std::vector<int> events;
    } cases[] = {{4, {0, 0, 0, 0, 1, 0, 0, 0}}, {0, {1, 0, 0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        PasteDocument target(1, 8);
        CStemChunk* clicked = target.AddNote(c.clickedColumn, 0, 0.5);
        // The position is read from the inserted event and not worked out from the fraction, so
        // the paste meets the event exactly.
        const int32_t position = clicked->GetVerticalEvent()->GetPosition();
        const std::vector<uint8_t> before = target.Bytes();
        // For a paste at a position the test opens and closes the undo step and gives its label;
        // the tests of PasteMeasures leave this out.
        target.transaction.Begin(CPasteManager::kLabelPaste);
        ASSERT_TRUE(manager.PasteAtPosition(*target.Measure(c.clickedColumn, 0), position,
                                            &target.transaction, false));
        target.transaction.End();
        EXPECT_EQ(EventsPerColumn(target), c.events) << c.clickedColumn;
        // The content joins the clicked event as a second voice.
        const CVerticalEventChunk* event = clicked->GetVerticalEvent();
        // The clicked bar counts 1 event and not 2, because the pasted note takes another voice of
        // the event that was there. The source note stood at 0.25 and the clicked one at 0.5, so
        // the content was shifted to the click.
        EXPECT_NE(event->GetVoiceChunk(0), nullptr);
        EXPECT_NE(event->GetVoiceChunk(1), nullptr);
        ExpectOneUndoStep(target, before, 0, "Paste");
    }
}

TEST(PasteManagerPosition, APasteAfterTheSourceDocumentClosedWorks) {
    CPasteManager manager;
    {
        // The source document is destroyed at the end of this block, so the paste works only if
        // the clipboard owns its score and holds no pointers into the source.
        auto source = std::make_unique<PasteDocument>(1, 2);
        source->AddNote(0, 0, 0.0);
        source->AddNote(1, 0, 0.5);
        source->SelectColumns(0, 1);
        manager.Copy(*source->Part(), true, true);
    }
    PasteDocument target(1, 3);
    target.transaction.Begin(CPasteManager::kLabelPaste);
    ASSERT_TRUE(manager.PasteAtPosition(*target.Measure(1, 0), 0x10, &target.transaction, false));
    target.transaction.End();
    // The two copied columns land on bars 1 and 2, starting with the clicked bar.
    EXPECT_EQ(EventsPerColumn(target), (std::vector<int>{0, 1, 1}));
}

TEST(PasteManagerPosition, AHundredThousandSymbolsCopyAndPaste) {
    // 2500 measures of 40 symbols make the 100,000. Within a measure they stand 0x300 apart, from
    // 0x100 to 0x7600.
    constexpr int kColumns = 2500;
    constexpr int kPerMeasure = 40;
    PasteDocument source(1, kColumns);
    COperationTransaction direct(&source, nullptr, &source.counter);
    for (int column = 0; column < kColumns; ++column) {
        for (int i = 0; i < kPerMeasure; ++i)
            ASSERT_NE(InsertTextChunk(&direct, source.Measure(column, 0), 0x100 + i * 0x300), nullptr);
    }
    source.SelectColumns(0, kColumns - 1);
    CPasteManager manager;
    manager.Copy(*source.Part(), true, true);
    ASSERT_FALSE(manager.IsEmpty());
    ASSERT_EQ(manager.GetClipboardPart()->GetSystemManager()->GetSystemCount(), kColumns);
    PasteDocument target(1, kColumns);
    target.transaction.Begin(CPasteManager::kLabelPaste);
    // Pasting at 0x100, where the first symbol of the source stands, keeps the columns aligned, so
    // the last measure can be compared with its source directly.
    ASSERT_TRUE(manager.PasteAtPosition(*target.Measure(0, 0), 0x100, &target.transaction, false));
    target.transaction.End();
    EXPECT_EQ(target.Measure(kColumns - 1, 0)->GetChunkCount(),
              source.Measure(kColumns - 1, 0)->GetChunkCount());
}

// ---- The picture of a selection

namespace {

class CPictureView : public CQuietEditorView {
public:
    // Keeps the picture in memory for the checks instead of handing it to the system clipboard;
    // returning true tells the editor that it was taken.
    bool PutPictureOnClipboard(const std::vector<uint8_t>& bytes) override {
        dib = bytes;
        return true;
    }
    std::vector<uint8_t> dib;
};

// Reads four bytes with the lowest first, so 0A 00 00 00 gives 10. The bytes are widened before
// the shift to keep the top one out of a sign bit, and at + 3 must lie inside the vector.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

} // namespace

TEST(SelectionPicture, TenByThreePixelsGiveRowsOf32BytesInA136ByteBuffer) {
    FixtureScore fixture;
    CPictureView view;
    CScoreEditor editor(fixture.score.get(), nullptr, &view);
    // At this zoom one unit of the rectangle is one pixel, so the expected sizes can be read from
    // the corners: 310 - 300 = 10 and 203 - 200 = 3.
    editor.SetZoom(100);
    // Corners given either way round.
    ASSERT_TRUE(editor.CopySelectionPicture(tagLayoutRect{310, 203, 300, 200}));
    // Ten pixels of 3 bytes make 30, and rows of a bitmap are padded to a multiple of 4, so 32.
    // Three rows take 96 bytes, and with the 40-byte header that makes 136.
    ASSERT_EQ(view.dib.size(), 136u);
    EXPECT_EQ(ReadU32(view.dib, 0), 40u);
    EXPECT_EQ(ReadU32(view.dib, 4), 10u);
    EXPECT_EQ(ReadU32(view.dib, 8), 3u);
    EXPECT_EQ(view.dib[14], 24);
    EXPECT_EQ(ReadU32(view.dib, 20), 96u); // three rows of 32 bytes
    EXPECT_FALSE(editor.IsDrawingInProgress());
    // Header and pixels are passed as separate blocks, so the buffer is split at byte 40.
    const QImage image = DibToImage(view.dib.data(), 40, view.dib.data() + 40, view.dib.size() - 40);
    EXPECT_EQ(image.size(), QSize(10, 3));
    ASSERT_TRUE(CopyDibToClipboard(view.dib.data(), 40, view.dib.data() + 40, view.dib.size() - 40));
    // Left and right are equal, so the picture would have no width and the copy is refused.
    EXPECT_FALSE(editor.CopySelectionPicture(tagLayoutRect{5, 5, 5, 50}));
}

// ---- The editor's paste at a symbol

namespace {

class CPasteView : public CPictureView {
public:
    CPasteManager* GetPasteManager() const override { return manager; }
    bool IsDocumentBusy() const override { return busy; }
    void ShowMessage(uint32_t id) override { messages.push_back(id); }
    // The view does not own the manager, which must outlive it; the test declares its script
    // before the view.
    CPasteManager* manager = nullptr;
    bool busy = false;
    std::vector<uint32_t> messages;
};

} // namespace

TEST(EditorPaste, ABarlinePastesBeforeTheFollowingColumnAndABusyDocumentTakesNothing) {
    PasteDocument source(1, 1);
    source.AddNote(0, 0, 0.25);
    source.SelectColumns(0, 0);
    ScriptedManager script;
    script.manager.SetShowDialog(false);
    script.manager.GetOptions().bytes[tagPasteOptions::InsertNewBars] = 1;
    script.manager.Copy(*source.Part(), true, true);

    PasteDocument target(1, 2);
    CPasteView view;
    view.manager = &script.manager;
    CScoreEditor editor(target.score.get(), &target.transaction, &view);
    // Both barlines are fetched before the first paste and used again after it, so they stand for
    // symbols and not for column numbers: last belongs to column 1 now and to column 2 once a bar
    // is inserted.
    CBarlineChunk* middle = target.Grid()->GetSystem(0)->GetRightBarline();
    CBarlineChunk* last = target.Grid()->GetSystem(1)->GetRightBarline();

    view.busy = true;
    // The busy check has to come before any change, as the clipboard is filled and inserting is
    // set, so this same call succeeds once busy is off.
    editor.PasteAtSymbol(middle, false);
    EXPECT_EQ(target.Grid()->GetSystemCount(), 2);
    EXPECT_EQ(target.history.CountUndoable(), 0);

    view.busy = false;
    editor.PasteAtSymbol(middle, false);
    // The barline closes column 0, so the new bar goes in at index 1. The final barline has no
    // column after it, and there the bar is appended.
    EXPECT_EQ(EventsPerColumn(target), (std::vector<int>{0, 1, 0}));
    editor.PasteAtSymbol(last, false);
    EXPECT_EQ(EventsPerColumn(target), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(target.history.CountUndoable(), 2);

    // A paste refused for its voices says so.
    CInstrumentTable table = source.score->GetInstrumentTable();
    const int voice = table.AddEntry();
    table.SetName(voice, "Bagpipe");
    source.score->SetInstrumentTable(table);
    source.Grid()->GetStaff(0)->SetTemplateValue(voice);
    script.manager.Copy(*source.Part(), true, true);
    CInstrumentTable full = target.score->GetInstrumentTable();
    while (full.AddEntry() >= 0) {
    }
    // Filling the table directly adds no undo step, so the count of 2 at the end still stands for
    // the two pastes that worked.
    target.score->SetInstrumentTable(full);
    editor.PasteAtSymbol(last, false);
    // Comparing the whole list also checks that the earlier pastes, and the one on the busy
    // document, showed no message.
    EXPECT_EQ(view.messages, (std::vector<uint32_t>{CPasteManager::kMessageTooManyVoices}));
    EXPECT_EQ(target.history.CountUndoable(), 2);
}
