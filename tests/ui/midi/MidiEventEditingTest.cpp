// The event editing controls, the event dialog and the entry points that edit one event: keys and typing in
// the controls, the dialog's rows and height, and the undo groups of OK, Cancel and Delete, on the MIDI model
// fixture (unlinked) and on the score-linked G-major fixture.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "../ScriptedUser.h"
#include "MidiDialogsTestTools.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiParams.h"
#include "score/model/NoteBaseChunk.h"
#include "tests/midi/model/GMajorRepeatFixture.h"
#include "tests/midi/model/MidiModelFixture.h"
#include "ui/midi/MidiEventDialog.h"
#include "ui/midi/MidiEventEditing.h"
#include "ui/midi/MidiParamControls.h"

using namespace midi_dialog_test;

namespace {

// Counts the end-of-editing events the controls post to it.
class CEndEditRecorder : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == CMidiParamEndEditEvent::kType) {
            // The type check above is what makes this static_cast valid, because a QEvent carries
            // no other sign of its class. Returning true marks the event as handled; other events
            // go on to QObject.
            params.push_back(static_cast<CMidiParamEndEditEvent*>(event)->GetParam());
            return true;
        }
        return QObject::event(event);
    }
    // Borrowed pointers in order of arrival. The tests compare them by address, so the parameter
    // only has to outlive the recorder's use.
    std::vector<CMidiParam*> params;
};

// A parameter edited in a three-entry list that takes the list's choice only when told to.
class CChoiceParam : public CMidiNumericParam {
public:
    // The first argument is the starting value. CreateEditor passes it on as the selected row, so
    // the list opens on "b", index 1.
    CChoiceParam() : CMidiNumericParam(1, nullptr, 5, {}) {}
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t id, int32_t /*fontHeight*/) const override {
        return MakeList(rect, id, {"a", "b", "c"}, GetValue());
    }
    // Counts each call, refused or not, but stores the list's row only when accepts is set. A
    // refused key therefore raises reads and leaves the value as it was.
    bool ReadEditor(const SMidiParamEditorState& state) override {
        ++reads;
        if (accepts)
            SetValue(state.selected);
        return accepts;
    }
    // Only counts the call and leaves the value alone, so a test can tell that Escape reached the
    // parameter.
    void Reload() override { ++reloads; }
    bool accepts = false;
    int reads = 0;
    int reloads = 0;
};

// A program change with twelve columns.
class CTwelveColumnProgram : public CMidiProgramChange {
public:
    using CMidiProgramChange::CMidiProgramChange;
    // Only the count is raised; the columns are still created by the base class. That takes the
    // event past both limits the tests check: ten applied parameters and nine dialog rows.
    int GetParamCount() const override { return 12; }
};

// Answers the event dialog like a scripted user and first looks at it: which columns have a control, the
// Delete button and the caption.
class CDialogInspector : public IUiAnswerer {
public:
    CDialogInspector(std::vector<std::string> actions, int button)
        : m_actions(std::move(actions)), m_button(button) {
        // Installed for the lifetime of the object. The destructor sets the answerer to null and
        // does not restore an earlier one, so scopes of two answerers must not overlap.
        SetUiAnswerer(this);
    }
    ~CDialogInspector() override { SetUiAnswerer(nullptr); }
    // Called while the dialog is waiting for its answer, which is the one moment its controls can
    // be inspected from outside. Everything is recorded before the button and the actions are
    // handed back.
    SUiAnswer Answer(const SUiQuestion& question) override {
        caption = question.caption;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CMidiEventDialog*>(top)) {
                // Cleared for each dialog found, so the list describes the last one looked at and
                // does not pile up over several questions.
                columns.clear();
                for (int column = 1; column <= 9; ++column)
                    if (dialog->GetControl(column))
                        columns.push_back(column);
                auto* remove = dialog->findChild<QPushButton*>("2016");
                // isHidden reports the button's own state, whereas isVisible would also depend on
                // its parents being shown. A missing button counts as not shown.
                deleteShown = remove && !remove->isHidden();
                // Lets a test tell a dialog without controls from no dialog found at all, since
                // columns is empty in both cases.
                seen = true;
            }
        SUiAnswer answer;
        answer.button = m_button;
        answer.paths = m_actions;
        return answer;
    }
    std::string caption;
    std::vector<int> columns;
    bool deleteShown = false;
    bool seen = false;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

// The rows come newest first, so front() is the label of the step that the next Undo would take
// back.
std::vector<std::string> UndoLabels(const COperationHistory& history) {
    std::vector<std::string> rows;
    history.FillList(rows, COperationHistory::UndoCommand);
    return rows;
}

class MidiEventEditingTest : public MidiModelTest {
protected:
    // A program change of its own (not following its instrument) at the start of the second system of
    // track 1.
    CMidiProgramChange* AddOwnProgramChange(int32_t program) {
        auto change = std::make_unique<CMidiProgramChange>(TakeNextObjectId(&document.counter));
        change->SetInstrument(first);
        change->SetProgram(program);
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards and
        // the measure owns the event. EXPECT is used because ASSERT macros cannot return from a
        // function that has a result.
        CMidiProgramChange* added = change.get();
        EXPECT_TRUE(Measure(1, 1)->AddEvent(std::move(change)));
        return added;
    }
    // Does the same for an event of a given type on track 1, with system counted from 0. The
    // caller gets its own type back, and the pointer stays good as long as the measure keeps the
    // event.
    template <class T> T* AddEvent(std::unique_ptr<T> event, int system) {
        T* added = event.get();
        event->SetInstrument(first);
        EXPECT_TRUE(Measure(1, system)->AddEvent(std::move(event)));
        return added;
    }
};

} // namespace

TEST_F(MidiEventEditingTest, ListKeysEndTheEditingOnlyForAValueTheParameterTakes) {
    QDialog host;
    auto* ok = new QPushButton("OK", &host);
    // In a QDialog, an Enter key that a child leaves unhandled presses the default button. The
    // accepted flag therefore shows whether the key leaked out of the list.
    ok->setDefault(true);
    bool accepted = false;
    QObject::connect(ok, &QPushButton::clicked, [&] { accepted = true; });
    host.resize(300, 200);
    host.show();
    CChoiceParam param;
    CEndEditRecorder owner;
    auto* combo =
        dynamic_cast<CMidiParamCombo*>(CreateMidiParamControl(param, QRect(10, 10, 120, 24), &host, 8));
    ASSERT_NE(combo, nullptr);
    combo->SetOwner(&owner);
    EXPECT_EQ(combo->objectName(), "8");
    EXPECT_EQ(combo->geometry(), QRect(10, 10, 120, 24)) << "the field keeps the rectangle's height";
    EXPECT_EQ(combo->maxVisibleItems(), 11) << "opened, twelve rows tall with the field";
    EXPECT_EQ(combo->currentIndex(), 1) << "the parameter's value is selected";
    EXPECT_EQ(combo->font(), host.font());

    // Refused: the key stops in the list, no message, and the dialog's default button is not pressed.
    QTest::keyClick(combo, Qt::Key_Return);
    // The end of editing is posted, not sent, so it arrives only when the event queue runs.
    // Without this line the check for an empty recorder would pass even if a message were waiting.
    QApplication::processEvents();
    EXPECT_EQ(param.reads, 1);
    EXPECT_TRUE(owner.params.empty());
    EXPECT_FALSE(accepted);
    // Escape reloads the parameter and also stops in the list.
    QTest::keyClick(combo, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(param.reloads, 1);
    // An Escape that reached the QDialog would reject and hide it, so a visible host shows that
    // the key stopped in the list.
    EXPECT_TRUE(host.isVisible());
    // Accepted: one message carrying the parameter.
    param.accepts = true;
    QTest::keyClick(combo, Qt::Key_Enter);
    QApplication::processEvents();
    // Exactly one entry also confirms that neither the refused Return nor the Escape left a
    // message behind.
    EXPECT_EQ(owner.params, std::vector<CMidiParam*>{&param});
    EXPECT_FALSE(accepted);
    // A choice the parameter takes ends the editing as well.
    combo->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is raised by hand. Row 2 then becomes the value 2.
    emit combo->activated(2);
    QApplication::processEvents();
    EXPECT_EQ(owner.params.size(), 2u);
    EXPECT_EQ(param.GetValue(), 2);
}

TEST_F(MidiEventEditingTest, EditTakesOnlyAllowedCharactersAndHandsPagingKeysToItsList) {
    QListWidget list;
    list.addItems({"one", "two", "three"});
    // The middle row leaves room to move, so Up has a visible effect: row 1 becomes row 0.
    list.setCurrentRow(1);
    CMidiNumericBoundParam param(12, 0, 127, nullptr, 5, {});
    CEndEditRecorder owner;
    auto* edit = new CMidiParamEdit(&param, &list);
    edit->SetOwner(&owner);
    EXPECT_EQ(edit->text(), "12") << "the parameter's text when made";
    // The caret goes behind "12", so an accepted digit is appended: 5 makes "125", while the
    // refused x leaves the text alone.
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text(), "12") << "x is not among the digits";
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_EQ(edit->text(), "125");

    // Up moves the hosting list, not the caret.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_EQ(edit->text(), "125");

    // Enter reads the text (clamped to the range) and ends the editing; Escape goes back to the event.
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    // 125 lies within 0..127, so the clamping leaves it unchanged.
    EXPECT_EQ(param.GetValue(), 125);
    EXPECT_EQ(owner.params, std::vector<CMidiParam*>{&param});
    edit->setText("77");
    param.SetValue(77);
    QTest::keyClick(edit, Qt::Key_Escape);
    // Compared with the parameter's own text instead of a fixed 77, because Escape may reload the
    // value and the edit has to show whatever the parameter then holds.
    EXPECT_EQ(edit->text().toStdString(), param.GetText());
}

TEST_F(MidiEventEditingTest, ColorItemWithoutTextShowsOnlyItsSwatch) {
    QPalette palette;
    // Fixed colours make the pixel checks independent of the desktop's theme.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    auto draw = [&](const std::string& text) {
        QImage image(120, 18, QImage::Format_RGB32);
        // The grey ground differs from the white base, so a pixel the item fails to paint counts
        // as ink and is noticed.
        image.fill(Qt::gray);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // The colour has red in its lowest byte: 0x0000FF is drawn as qRgb(255, 0, 0), the reverse
        // of Qt's order.
        DrawColorItem(painter, image.rect(), SColorItem{0x0000FF, text}, false, false, palette);
        return image;
    };
    // Non-white pixels right of the square swatch (18 high, inset by 2: it ends at x = 15).
    auto inkRightOfSwatch = [](const QImage& image) {
        // The swatch covers x = 2 to 15, which is 18 less 2 on both sides, or 14 pixels. Counting
        // from x = 17 leaves one more column free, and each pixel that is not pure white adds 1.
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 17; x < image.width(); ++x)
                ink += image.pixel(x, y) != qRgb(255, 255, 255);
        return ink;
    };
    const QImage empty = draw("");
    EXPECT_EQ(inkRightOfSwatch(empty), 0);
    EXPECT_EQ(empty.pixel(8, 8), qRgb(255, 0, 0)) << "the swatch in the entry's colour";
    EXPECT_EQ(empty.pixel(1, 8), qRgb(255, 255, 255)) << "background around it";
    // The counterpart of the empty case: it shows that the counter does see text, so the 0 above
    // is not a result of looking in the wrong place.
    EXPECT_GT(inkRightOfSwatch(draw("Channel 1")), 0);

    CColorCombo combo;
    EXPECT_EQ(combo.AddItem(0x00FF00, ""), 0);
    EXPECT_EQ(combo.AddItem(0xFF0000, " 2"), 1);
    ASSERT_NE(combo.GetItem(1), nullptr);
    EXPECT_EQ(combo.GetItem(1)->color, 0xFF0000u);
    // Two entries have the indexes 0 and 1, so 2 is the first one past the end and gives null
    // instead of an entry.
    EXPECT_EQ(combo.GetItem(2), nullptr);
    CColorListBox box;
    EXPECT_EQ(box.AddItem(0x0000FF, "red"), 0);
    EXPECT_EQ(box.GetItem(0)->text, "red");
    // An entry is as tall as the font and as wide as its text, the swatch and 3 pixels.
    const QFontMetrics metrics(combo.font());
    // The swatch is square, so its width is the font's height, which is why metrics.height()
    // appears in both the width and the height.
    EXPECT_EQ(MeasureColorItem(combo.font(), {0, "red"}),
              QSize(metrics.horizontalAdvance("red") + metrics.height() + 3, metrics.height()));
}

TEST_F(MidiEventEditingTest, AtMostTenColumnsAreApplied) {
    auto* change = AddEvent(std::make_unique<CTwelveColumnProgram>(TakeNextObjectId(&document.counter)), 1);
    int applied = 0;
    std::vector<std::unique_ptr<CMidiParam>> params;
    for (int i = 0; i < 12; ++i) {
        auto param = std::make_unique<CMidiNumericParam>(0, change, i, std::string());
        // The parameter starts at 0 and is set to 1, so each of the twelve carries a change.
        param->SetValue(1);
        // The function counts its calls and always reports success, since the counter is at least
        // 1 after the increment. No failure can end the loop early, so the count shows the limit
        // itself.
        param->SetChangeFunction([&applied](COperationTransaction*, CMidiParam&) { return ++applied > 0; });
        params.push_back(std::move(param));
    }
    EXPECT_TRUE(ApplyEventParams(change, params, {}));
    EXPECT_EQ(applied, 10);
    // Nothing without a sequence.
    CMidiProgramChange loose(1);
    // An event that was never added to a measure leads to no sequence, and the call returns false
    // even though the parameters hold changes.
    EXPECT_FALSE(ApplyEventParams(&loose, params, {}));
}

TEST_F(MidiEventEditingTest, DialogHeightEndsOnePlaceholderBelowTheLastColumn) {
    auto* pressure = AddEvent(std::make_unique<CMidiChannelPressure>(TakeNextObjectId(&document.counter)), 0);
    auto* twelve = AddEvent(std::make_unique<CTwelveColumnProgram>(TakeNextObjectId(&document.counter)), 1);
    auto* own = AddOwnProgramChange(20);
    const struct {
        CMidiTrackEvent* event;
        std::vector<int> columns;
        int lastRow;
    } cases[] = {
        // Six columns, editable 1, 2 and 5: the rows of 3 and 4 stay empty but the height runs to row 5.
        {pressure, {1, 2, 5}, 5},
        // Twelve columns: the rows end with column 9.
        {twelve, {1, 2, 5}, 9},
        {own, {1, 2, 5}, 5},
    };
    // Each case compares the columns that get a control with the row that decides the height.
    // These differ for the twelve-column event: its last control is in column 5, but its rows run
    // to 9.
    for (const auto& c : cases) {
        CMidiEventDialog dialog(c.event, nullptr, false);
        dialog.InitDialog();
        std::vector<int> columns;
        // Starts at 0 although the rows begin with 1, so a control made for column 0 would show up
        // as a mismatch in the column list.
        for (int column = 0; column < 10; ++column)
            if (dialog.GetControl(column)) {
                columns.push_back(column);
                // Control names are the column plus 3, so column 5 is found as "8". Labels have
                // their own table, which starts with column 1 at index 0.
                EXPECT_EQ(dialog.GetControl(column)->objectName(), QString::number(column + 3));
                EXPECT_EQ(dialog.GetControl(column)->geometry().topLeft(),
                          dialog.GetPlaceholderRect(column).topLeft());
                EXPECT_FALSE(
                    dialog.findChild<QLabel*>(QString::number(CMidiEventDialog::kLabelIds[column - 1]))
                        ->isHidden());
            }
        EXPECT_EQ(columns, c.columns);
        const QRect last = dialog.GetPlaceholderRect(c.lastRow);
        // Row 4 only lends its height here. Its placeholder has a rectangle even when the row has
        // no control, so it can serve as the measure for the space below.
        EXPECT_EQ(dialog.height(), last.top() + last.height() + dialog.GetPlaceholderRect(4).height());
        // The dialog was constructed with false as its last argument, which keeps the Delete
        // button hidden.
        EXPECT_TRUE(dialog.findChild<QPushButton*>("2016")->isHidden());
        // The label of an empty row stays hidden.
        EXPECT_TRUE(dialog.findChild<QLabel*>("20881")->isHidden());
    }
}

TEST_F(MidiEventEditingTest, OkWithoutChangeRecordsNothingButTheOpenerEndsItsGroup) {
    CMidiProgramChange* change = AddOwnProgramChange(20);
    // Taken after the program change was added, so the counts below cover only what the dialog and
    // its opener do.
    const int steps = document.history.CountUndoable();
    document.hints.clear();
    {
        CMidiEventDialog dialog(change, nullptr, true);
        dialog.InitDialog();
        EXPECT_EQ(dialog.windowTitle(), "Program Change");
        dialog.accept();
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(dialog.GetParam(5), nullptr) << "parameters go with OK";
    }
    EXPECT_EQ(document.history.CountUndoable(), steps);
    // The message after << is evaluated only when the expectation fails, that is, when there is a
    // hint. That is why front() may stand here although the list is normally empty.
    EXPECT_TRUE(document.hints.empty()) << "no update for nothing changed: " << document.hints.front().code;

    // The opener's group is ended by OK, with its own content.
    document.transaction.Begin(0);
    // Puts real content into the open group, so that ending it leaves a step even though the
    // dialog itself changes nothing.
    first->ChangeProgram(&document.transaction, 5);
    {
        CScriptedUser user({}, 1);
        // The dialog receives the opener's transaction and closes its group on OK: the depth
        // returns to 0 and the history grows by one.
        EXPECT_EQ(ShowEventDialog(&document.midi, change, nullptr, &document.transaction, true), 1);
    }
    EXPECT_EQ(document.transaction.GetDepth(), 0);
    EXPECT_EQ(document.history.CountUndoable(), steps + 1);

    // A changed program is one step "Change midi event".
    CMidiEventDialog dialog(change, nullptr, true);
    dialog.InitDialog();
    auto* list = dynamic_cast<QComboBox*>(dialog.GetControl(5));
    ASSERT_NE(list, nullptr);
    // The list's row is the program number, so row 33 gives program 33.
    list->setCurrentIndex(33);
    document.hints.clear();
    dialog.accept();
    EXPECT_EQ(change->GetProgram(), 33);
    // One step comes from the opener's group and one from this dialog.
    EXPECT_EQ(document.history.CountUndoable(), steps + 2);
    EXPECT_EQ(UndoLabels(document.history).front(), "Change midi event");
    EXPECT_FALSE(document.hints.empty());
    document.history.Undo();
    // Back to the event's own 20, not the 5 given to the instrument above, because this program
    // change does not follow its instrument.
    EXPECT_EQ(change->GetProgram(), 20);
}

TEST_F(MidiEventEditingTest, DeleteIsOneStepWithoutAChange) {
    CMidiProgramChange* change = AddOwnProgramChange(20);
    // The tick is kept in a variable because the event is gone from the track after the deletion,
    // so change must not be used to look up its place.
    const int32_t tick = change->GetTime();
    const int steps = document.history.CountUndoable();
    CDialogInspector inspector({}, CMidiEventDialog::kDeleteButton);
    // No transaction is passed in, so the dialog has to open and close a group by itself. The
    // deletion still counts as a single step.
    EXPECT_EQ(ShowEventDialog(&document.midi, change, nullptr, nullptr, true),
              CMidiEventDialog::kDeleteButton);
    EXPECT_TRUE(inspector.deleteShown);
    EXPECT_EQ(Track(1)->FindEventAt(tick, CMidiTrackEvent::kStatusProgram, 0), nullptr);
    EXPECT_EQ(document.history.CountUndoable(), steps + 1);
    EXPECT_EQ(UndoLabels(document.history).front(), "Delete midi event");
    EXPECT_CONSISTENT(document.midi);
    document.history.Undo();
    // The event is looked up by its time again, which makes no assumption that Undo brings back
    // the same object.
    EXPECT_NE(Track(1)->FindEventAt(tick, CMidiTrackEvent::kStatusProgram, 0), nullptr);
}

TEST_F(MidiEventEditingTest, CancelAfterInsertingAProgramChangeRemovesItAgain) {
    const std::string before = DumpNow();
    const int steps = document.history.CountUndoable();
    // Inserting on a channel without an instrument also creates one, so a complete cancel has to
    // bring this count back as well.
    const int instruments = document.instruments.GetCount();
    COperationTransaction* transaction = nullptr;
    bool created = false;
    CMidiProgramChange* change =
        FindOrInsertProgramChange(&document.midi, Track(2), 3, transaction, 600, created);
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(transaction, &document.transaction);
    EXPECT_EQ(transaction->GetDepth(), 1) << "the insertion group stays open for the caller";
    EXPECT_EQ(change->GetTime(), 600);
    ASSERT_NE(change->GetInstrument(), nullptr);
    EXPECT_EQ(change->GetInstrument()->GetChannel(), 3) << "a new instrument on the asked channel";
    {
        CDialogInspector inspector({}, 2);
        // Button 2 is Cancel. Passing !created as the last argument hides Delete for a new event,
        // since Cancel already removes it.
        EXPECT_EQ(ShowEventDialog(&document.midi, change, nullptr, transaction, !created), 2);
        EXPECT_EQ(inspector.caption, "Program Change");
        EXPECT_FALSE(inspector.deleteShown) << "a program change just made is not offered for deletion";
    }
    EXPECT_EQ(document.transaction.GetDepth(), 0);
    EXPECT_EQ(Track(2)->FindEventAt(600, CMidiTrackEvent::kStatusProgram, 0), nullptr);
    EXPECT_EQ(document.instruments.GetCount(), instruments);
    // The whole dump is compared, so anything the insertion left behind elsewhere in the document
    // would be noticed too.
    EXPECT_EQ(DumpNow(), before);
    EXPECT_EQ(document.history.CountUndoable(), steps);

    // Found again: no group, not created.
    CMidiProgramChange* own = AddOwnProgramChange(9);
    // Deliberately not null beforehand, so the null afterwards shows that the function clears it
    // when it finds an existing event.
    transaction = &document.transaction;
    EXPECT_EQ(FindOrInsertProgramChange(&document.midi, Track(1), 0, transaction, own->GetTime(), created),
              own);
    EXPECT_FALSE(created);
    EXPECT_EQ(transaction, nullptr);
    EXPECT_EQ(FindOrInsertProgramChange(nullptr, Track(1), 0, transaction, 0, created), nullptr);

    // OK keeps the insertion as one step, and the instrument of an earlier program change is taken.
    {
        CScriptedUser user({}, 1);
        // 30 ticks after the existing event there is nothing to find, so a new program change is
        // inserted. It takes over the instrument of the earlier one on this track.
        EXPECT_EQ(EditProgramChange(&document.midi, Track(1), 0, own->GetTime() + 30, nullptr), 1);
    }
    auto* inserted = dynamic_cast<CMidiProgramChange*>(
        Track(1)->FindEventAt(own->GetTime() + 30, CMidiTrackEvent::kStatusProgram, 0));
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetInstrument(), first);
    EXPECT_EQ(UndoLabels(document.history).front(), "Insert midi event");
    EXPECT_EQ(document.transaction.GetDepth(), 0);
}

TEST_F(MidiEventEditingTest, PictureOfTheProgramChangeDialog) {
    CMidiProgramChange* change = AddOwnProgramChange(40);
    CMidiEventDialog dialog(change, nullptr, true);
    dialog.InitDialog();
    dialog.show();
    // Lets the pending layout and paint events run before the picture is taken. The dialog is not
    // resized to its content, so the checks below apply to the height it computed for itself.
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/midi-event-dialog.png";
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("%s\n", path.c_str());
    const QRect okButton = dialog.findChild<QPushButton*>("1")->geometry();
    EXPECT_LE(okButton.bottom(), dialog.height());
    EXPECT_LE(dialog.findChild<QPushButton*>("2016")->geometry().bottom(), dialog.height());
    dialog.reject();
}

namespace {

// Runs on a sequence linked to a score, where an edit has to reach the note in both models. The
// dump compares the two sides at once.
class LinkedEventEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.Build();
        // Edits of the linked document go through this transaction. A test that builds a fixture
        // of its own has to set it there too.
        fixture.document.editTransaction = &fixture.transaction;
    }
    // Gives null for a missing score note and for one whose counterpart is not a MIDI note, so
    // callers assert on the result before using it.
    CMidiNote* NoteOf(const CNoteBaseChunk* head) const {
        return head ? dynamic_cast<CMidiNote*>(head->GetCounterpart()) : nullptr;
    }
    // Every note of the sequence with its notated values, and the score note it is linked to.
    std::string State() const { return StateOf(*fixture.document.midi); }
    // A line reads track, time, key, velocity and length, then the linked score note's pitch and
    // velocity. "1 600 72 82 120 head 72 127" is key 72 at tick 600 of track 1. Other kinds of
    // events are left out.
    static std::string StateOf(const CMidi& midi) {
        std::ostringstream out;
        const CMidiPart* part = midi.GetPart(0);
        for (int t = 0; t < part->GetTrackCount(); ++t)
            for (CMidiTrackEvent* e = part->GetTrack(t)->FindNextEvent(nullptr); e;
                 e = part->GetTrack(t)->FindNextEvent(e))
                if (auto* note = dynamic_cast<CMidiNote*>(e)) {
                    out << t << ' ' << note->GetNotatedTime() << ' ' << note->GetKey() << ' '
                        << note->GetNotatedVelocity() << ' ' << note->GetNotatedDuration();
                    // A note without a score note as its counterpart gets no "head" part, so a
                    // lost link changes the dump.
                    if (auto* head = dynamic_cast<CNoteBaseChunk*>(note->GetCounterpart()))
                        out << " head " << head->GetMidiPitch(false) << ' ' << head->GetVelocity();
                    out << '\n';
                }
        return out.str();
    }
    CGMajorRepeatFixture fixture;
};

} // namespace

TEST_F(LinkedEventEditingTest, EditingALinkedNoteIsOneStepThatUndoRevertsInScoreAndSequence) {
    // A typed velocity of 100 is expected as 82 in the sequence and 127 in the score. The key case
    // expects 74 on both sides, with velocities of 55 and 85.
    const struct {
        const char* name;
        int column;
        std::function<void(CMidiParam&)> edit;
        const char* expected;
    } cases[] = {
        {"velocity", 5, [](CMidiParam& p) { p.SetText("100"); }, "72 82 120 head 72 127"},
        {"key", 4, [](CMidiParam& p) { dynamic_cast<CMidiNumericParam&>(p).SetValue(74); },
         "74 55 120 head 74 85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps the notes and the undo history of one case out of
        // the next.
        CGMajorRepeatFixture local;
        local.Build();
        local.document.editTransaction = &local.transaction;
        CMidiNote* note = NoteOf(local.quarterC5);
        ASSERT_NE(note, nullptr);
        const std::string before = StateOf(*local.document.midi);
        const int steps = local.history.CountUndoable();

        // The index is the column, and ten slots match the most that ApplyEventParams takes. Slots
        // left null stand for columns that are not edited.
        std::vector<std::unique_ptr<CMidiParam>> params(10);
        params[size_t(c.column)] = note->CreateParam(c.column);
        ASSERT_NE(params[size_t(c.column)], nullptr);
        params[size_t(c.column)]->SetValuesMode(1);
        // Reload comes after the mode is set and before the edit, because it fetches the value
        // from the event and would overwrite an edit made earlier.
        params[size_t(c.column)]->Reload();
        c.edit(*params[size_t(c.column)]);
        EXPECT_TRUE(ApplyEventParams(note, params, {}));
        // The parameters are released before Undo and Redo run, just as the dialog holds none
        // after OK.
        params.clear();

        EXPECT_EQ(local.history.CountUndoable(), steps + 1) << "one step";
        EXPECT_EQ(UndoLabels(local.history).front(), "Move note pitch/time");
        const std::string after = StateOf(*local.document.midi);
        EXPECT_NE(after.find(std::string("1 600 ") + c.expected), std::string::npos) << after;

        ASSERT_EQ(local.history.Undo(), 1);
        // Comparing the full dumps shows that Undo restores the edited note in both models and
        // leaves the other notes untouched.
        EXPECT_EQ(StateOf(*local.document.midi), before);
        ASSERT_EQ(local.history.Redo(), 1);
        EXPECT_EQ(StateOf(*local.document.midi), after);
    }
}

TEST_F(LinkedEventEditingTest, AFollowingProgramChangeShowsOnlyItsInstrumentRow) {
    CMidiTrack* track = fixture.document.midi->GetPart(0)->GetTrack(1);
    auto* change =
        dynamic_cast<CMidiProgramChange*>(track->FindEventAt(0, CMidiTrackEvent::kStatusProgram, 0));
    ASSERT_NE(change, nullptr);
    // The rest of the test depends on this: a program change with its own program would show
    // columns 1, 2 and 5.
    ASSERT_TRUE(change->FollowsInstrument());
    CDialogInspector inspector({}, 2);
    EXPECT_EQ(ShowEventDialog(fixture.document.midi.get(), change, nullptr, nullptr, true), 2);
    ASSERT_TRUE(inspector.seen);
    EXPECT_EQ(inspector.columns, std::vector<int>{5});
    // Delete stays hidden although the call passes true, so that argument alone does not decide
    // it.
    EXPECT_FALSE(inspector.deleteShown);
}

TEST_F(LinkedEventEditingTest, TheInstrumentChangeToolOpensTheDialogOnTheStaffsProgramChange) {
    CMidiTrack* track = fixture.document.midi->GetPart(0)->GetTrack(1);
    const std::string before = State();
    const int steps = fixture.history.CountUndoable();
    {
        CDialogInspector inspector({}, 2);
        EXPECT_EQ(EditProgramChange(fixture.document.midi.get(), track, 0, 480, nullptr), 2);
        EXPECT_EQ(inspector.caption, "Program Change");
    }
    // The dump lists notes only and would not show a leftover program change, so the event is
    // looked up separately.
    EXPECT_EQ(track->FindEventAt(480, CMidiTrackEvent::kStatusProgram, 0), nullptr) << "cancel removes it";
    EXPECT_EQ(fixture.history.CountUndoable(), steps);
    EXPECT_EQ(State(), before);
    {
        CScriptedUser user({}, 1);
        EXPECT_EQ(EditProgramChange(fixture.document.midi.get(), track, 0, 480, nullptr), 1);
    }
    // The same call answered with OK keeps the event, and the insertion is the only step added.
    EXPECT_NE(track->FindEventAt(480, CMidiTrackEvent::kStatusProgram, 0), nullptr);
    EXPECT_EQ(fixture.history.CountUndoable(), steps + 1);
    EXPECT_EQ(UndoLabels(fixture.history).front(), "Insert midi event");
}

TEST_F(LinkedEventEditingTest, KeyAndLengthTogetherAreOneStepWrittenIntoTheScore) {
    CMidiNote* note = NoteOf(fixture.halfB4);
    ASSERT_NE(note, nullptr);
    const std::string before = State();
    const int steps = fixture.history.CountUndoable();
    std::vector<std::unique_ptr<CMidiParam>> params(10);
    // Column 3 is the length and column 4 the key. Both are prepared before either is changed, so
    // they start from the same state of the note.
    for (int column : {3, 4}) {
        params[size_t(column)] = note->CreateParam(column);
        ASSERT_NE(params[size_t(column)], nullptr);
        params[size_t(column)]->SetValuesMode(1);
        params[size_t(column)]->Reload();
    }
    // The cast to a reference throws std::bad_cast if the column is not numeric, so the test fails
    // here instead of going on with a null pointer.
    dynamic_cast<CMidiNumericParam&>(*params[3]).SetValue(120);
    dynamic_cast<CMidiNumericParam&>(*params[4]).SetValue(69);
    // Both columns go into one call, which is what joins them into one step. Two calls would be
    // two separate edits.
    EXPECT_TRUE(ApplyEventParams(note, params, {}));
    params.clear();
    const std::string after = State();
    EXPECT_NE(after.find("1 720 69 55 120 head 69 85"), std::string::npos) << after;
    EXPECT_EQ(fixture.history.CountUndoable(), steps + 1);
    EXPECT_EQ(UndoLabels(fixture.history).front(), "Move note pitch/time");
    // A single Undo has to take back key and length together, in the sequence and in the score.
    ASSERT_EQ(fixture.history.Undo(), 1);
    EXPECT_EQ(State(), before);
    ASSERT_EQ(fixture.history.Redo(), 1);
    EXPECT_EQ(State(), after);
}
