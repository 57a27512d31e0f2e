// Keyboard, fret and text entry: the in-place text editor on its own (keys, selection, UTF-8, pasting), and
// through the score editor on a laid-out score: fret numbers typed on a tablature note, lyric syllables moved
// through with Space, Tab, '_', Backspace, Enter and the arrows, and texts stored or deleted when the editor
// closes; each edit undone to the saved bytes it started from.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <Qt>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Quillora4Doc.h"
#include "platform/RecordingDrawContext.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/TextEditor.h"

namespace {

constexpr uint32_t kShift = Qt::ShiftModifier;

// The view stand-in: draws on the recording backend, keeps the clipboard's text and the editor's timers, and
// reads setting 70 from its own preferences.
class CTextView : public CQuietEditorView {
public:
    CTextView() {
        settings.CreatePreferenceSet(false);
        settings.AddInt(70, false, 4);
    }
    IDrawContext* GetDirectDC() override { return &dc; }
    IPropertiesOwner* GetProgramSettings() const override { return const_cast<IPropertiesOwner*>(&settings); }
    void StartTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
    void StopTimer(int id) override { timers[id] = -1; }
    std::string GetClipboardText() const override { return clipboard; }
    void SetClipboardText(const std::string& text) override { clipboard = text; }

    IPropertiesOwner settings;
    CRecordingDrawContext dc;
    std::string clipboard;
    int timers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// An editor with one line of text, the caret at a column.
struct LoneEditor {
    CTextView view;
    CScore score;
    CTextEditor editor{1000, 500, 100.0, &view, &score.GetTextStyles()};

    explicit LoneEditor(const std::string& line = "", int32_t column = 0) {
        editor.SetText(CTextData(line, 0));
        editor.SetCaret(column, 0);
    }
    std::vector<std::string> Lines() const { return editor.GetText().GetLines(); }
};

TEST(TextEditor, StartsTheCaretTimerAndStopsItWhenClosed) {
    CTextView view;
    {
        CTextEditor editor(0, 0, 100.0, &view, nullptr);
        EXPECT_EQ(view.timers[3], 500);
        EXPECT_EQ(editor.GetBox().right, 100);
    }
    EXPECT_EQ(view.timers[3], -1);
}

TEST(TextEditor, Keys) {
    struct Case {
        const char* name;
        std::string line;
        int32_t column;
        std::vector<uint32_t> keys;
        std::vector<std::string> lines;
        CTextEditor::SPosition caret;
        bool changed;
    } cases[] = {
        {"backspace at the very start", "Abcd", 0, {Qt::Key_Backspace}, {"Abcd"}, {0, 0}, false},
        {"enter after the second letter", "Abcd", 2, {Qt::Key_Return}, {"Ab", "cd"}, {0, 1}, true},
        {"backspace joins the lines again",
         "Abcd",
         2,
         {Qt::Key_Return, Qt::Key_Backspace},
         {"Abcd"},
         {2, 0},
         true},
        {"delete at a line's end joins the next",
         "Abcd",
         2,
         {Qt::Key_Return, Qt::Key_Up, Qt::Key_End, Qt::Key_Delete},
         {"Abcd"},
         {2, 0},
         true},
        {"left from a line's start goes up",
         "Abcd",
         2,
         {Qt::Key_Return, Qt::Key_Left},
         {"Ab", "cd"},
         {2, 0},
         true},
        {"right at the end stays", "Ab", 2, {Qt::Key_Right, Qt::Key_Right}, {"Ab"}, {2, 0}, false},
        {"page keys and home",
         "Abcd",
         3,
         {Qt::Key_Return, Qt::Key_PageUp, Qt::Key_Home},
         {"Abc", "d"},
         {0, 0},
         true},
    };
    for (const Case& c : cases) {
        LoneEditor lone(c.line, c.column);
        for (uint32_t key : c.keys)
            EXPECT_TRUE(lone.editor.OnKey(key, false)) << c.name;
        EXPECT_EQ(lone.Lines(), c.lines) << c.name;
        EXPECT_EQ(lone.editor.GetCaret(), c.caret) << c.name;
        EXPECT_EQ(lone.editor.IsChanged(), c.changed) << c.name;
        EXPECT_FALSE(lone.editor.HasSelection()) << c.name;
    }
}

TEST(TextEditor, ShiftSelectsCopyKeepsAndRightEmpties) {
    LoneEditor lone("Abcd", 1);
    lone.editor.OnKey(Qt::Key_Right, true);
    lone.editor.OnKey(Qt::Key_Right, true);
    ASSERT_TRUE(lone.editor.HasSelection());
    EXPECT_EQ(lone.editor.GetSelectedText(), "bc");
    lone.editor.CopyToClipboard();
    EXPECT_EQ(lone.view.clipboard, "bc");
    lone.editor.OnKey(Qt::Key_Right, false);
    EXPECT_FALSE(lone.editor.HasSelection());
    EXPECT_EQ(lone.Lines(), std::vector<std::string>{"Abcd"});
    // Without a selection nothing is copied.
    lone.view.clipboard = "kept";
    lone.editor.CopyToClipboard();
    EXPECT_EQ(lone.view.clipboard, "kept");
}

TEST(TextEditor, SelectionsEitherWayDeleteTheSameCharacters) {
    for (const bool leftward : {false, true}) {
        LoneEditor lone("Abcd", 0);
        lone.editor.OnKey(Qt::Key_Return, false);
        lone.editor.InsertChar(U'x', false);
        // Lines "" and "xAbcd": from the very start to line 1 column 2, selected forward or backward.
        const CTextEditor::SPosition a{0, 0}, b{2, 1};
        if (leftward)
            lone.editor.SetSelection(b, a);
        else
            lone.editor.SetSelection(a, b);
        EXPECT_EQ(lone.editor.GetSelectedText(), "\r\nxA") << leftward;
        lone.editor.DeleteSelection();
        EXPECT_EQ(lone.Lines(), std::vector<std::string>{"bcd"}) << leftward;
        EXPECT_EQ(lone.editor.GetCaret(), a) << leftward;
        EXPECT_FALSE(lone.editor.HasSelection());
    }
}

TEST(TextEditor, TypesUnicodeAsUtf8AndRefusesControlCharacters) {
    LoneEditor lone;
    EXPECT_TRUE(lone.editor.InsertChar(U'\u00E9', false));
    EXPECT_TRUE(lone.editor.InsertChar(U'\u00DF', false));
    EXPECT_TRUE(lone.editor.InsertChar(U'\U0001D11E', false)); // a G clef, four bytes
    EXPECT_EQ(lone.Lines(), std::vector<std::string>{"\xC3\xA9\xC3\x9F\xF0\x9D\x84\x9E"});
    EXPECT_EQ(lone.editor.GetCaret().column, 3);
    for (const char32_t refused : {U'\0', U'\t', U'\n', U'\r', char32_t(27), char32_t(31), char32_t(127),
                                   char32_t(0xD800), char32_t(0x110000)})
        EXPECT_FALSE(lone.editor.InsertChar(refused, false)) << uint32_t(refused);
    EXPECT_EQ(lone.editor.GetText().GetLine(0).size(), 8u);
    // Backspace and a selection count characters, not bytes.
    lone.editor.OnKey(Qt::Key_Backspace, false);
    lone.editor.OnKey(Qt::Key_Left, true);
    EXPECT_EQ(lone.editor.GetSelectedText(), "\xC3\x9F");
    lone.editor.InsertChar(U'e', false);
    EXPECT_EQ(lone.Lines(), std::vector<std::string>{"\xC3\xA9"
                                                     "e"});
}

TEST(TextEditor, PastesLinesAndSkipsControlCharacters) {
    LoneEditor lone("[]", 1);
    lone.editor.InsertText("ab\r\ncd\x07");
    EXPECT_EQ(lone.Lines(), (std::vector<std::string>{"[ab", "cd]"}));
    EXPECT_EQ(lone.editor.GetCaret(), (CTextEditor::SPosition{2, 1}));
    EXPECT_TRUE(lone.editor.IsChanged());
}

TEST(TextEditor, PastesAMegabyte) {
    LoneEditor lone;
    std::string big;
    for (int line = 0; line < 1024; ++line)
        big += std::string(1023, 'x') + '\n';
    lone.editor.InsertText(big);
    ASSERT_EQ(lone.editor.GetText().GetLineCount(), 1025);
    EXPECT_EQ(lone.editor.GetCaret(), (CTextEditor::SPosition{0, 1024}));
    lone.editor.Draw(lone.view.dc, true);
    EXPECT_GT(lone.editor.GetBox().bottom, 500);
}

TEST(TextEditor, CentredStyleGrowsAboutItsAnchorAndHitTests) {
    LoneEditor lone;
    lone.editor.SetStyle(1);
    int previousWidth = -1;
    for (const char32_t c : std::u32string(U"Allegro")) {
        lone.editor.InsertChar(c, false);
        lone.editor.Draw(lone.view.dc, true);
        const tagLayoutRect& box = lone.editor.GetBox();
        const int width = box.right - CTextEditor::kRightRoom - box.left;
        EXPECT_GT(width, previousWidth);
        EXPECT_NEAR(box.left + width / 2.0, 1000.0, 1.0);
        previousWidth = width;
    }
    // A press inside moves the caret to the start; one outside the box is not the editor's.
    const tagLayoutRect box = lone.editor.GetBox();
    EXPECT_TRUE(lone.editor.HitTest(lone.view.dc, box.left + 1, box.top + 1, true));
    EXPECT_EQ(lone.editor.GetCaret(), (CTextEditor::SPosition{0, 0}));
    EXPECT_FALSE(lone.editor.HitTest(lone.view.dc, box.right + 10, box.top, true));
    // Dragging to the end selects the whole word.
    lone.editor.DragTo(lone.view.dc, box.right - 1, box.top + 1, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(lone.editor.GetSelectedText(), "Allegro");
}

// ---- Through the score editor

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 4000;

// One part of a normal staff over a six-line tablature staff, three columns on one printed system. The normal
// staff's first two measures hold three quarter chords each (events[0..5]) and a text symbol; the tablature
// staff one chord with a fret number on its first string.
struct TextScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    COperationTransaction direct{this, nullptr, &counter};
    CTextView view;
    std::unique_ptr<CScoreEditor> editor;
    std::vector<CVerticalEventChunk*> events;
    CTextChunk* text = nullptr;
    CTabulatureNoteChunk* fret = nullptr;
    int32_t id = 800000;

    TextScore() {
        history.SetOwner(this);
        CPart* part = AddPart(1, 2, 3);
        CSystemManager* grid = part->GetSystemManager();
        for (int column = 0; column < 3; ++column) {
            grid->GetSystem(column)->SetWidthValue(kColumnWidth);
            for (int row = 0; row < 2; ++row) {
                CMeasure* measure = Measure(column, row);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, kSpace);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, kSpace);
            }
        }
        AddClef(*Measure(0, 0), ++id, 0, CClefChunk::KindTreble);
        InsertTimeSignature(nullptr, grid->GetSystem(0), ++id)->SetMeter(3, 4, 1);
        grid->PropagateTimeSignatures();
        EXPECT_TRUE(Measure(0, 1)->GetStaff()->ConvertToTablature(&direct, 6, nullptr, false, nullptr));
        for (int column = 0; column < 2; ++column)
            for (int beat = 0; beat < 3; ++beat) {
                CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(
                    &direct, Measure(column, 0), 0x1000 + beat * 0x2800);
                auto chord = std::make_unique<CStemChunk>(++id, CDurationChunk::kQuarter, 0);
                chord->CreateNote(++id)->SetPosition(0x88000 + 4, true);
                chord->UpdateNotes();
                int32_t voice = 0;
                EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
                events.push_back(event);
            }
        CreateMeasureChunk(CTextChunk::kTag, ++id, Measure(1, 0), 0x2000, 0);
        text = dynamic_cast<CTextChunk*>(Measure(1, 0)->FindChunkById(id));
        text->SetTextData(CTextData("dolce", 0));
        CVerticalEventChunk* tabEvent =
            CVerticalEventChunk::InsertVerticalEvent(&direct, Measure(2, 1), 0x1000);
        auto* chord = dynamic_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertTabulatureStemChunk(&direct, tabEvent, 0, CDurationChunk::kQuarter));
        fret = CTabulatureNoteChunk::InsertTabulatureNoteChunk(&direct, chord, 0);
        fret->SetParam(CTabulatureNoteChunk::ParamFret, 7);
        Open();
    }
    ~TextScore() override { editor.reset(); }

    void Open() {
        score->ComputeEventTimes();
        score->UpdateTextExtents(view.dc);
        score->SetViewArrangement(1);
        score->RelayoutPages();
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        ASSERT_TRUE(editor->RefreshLayoutState());
    }
    void Type(const std::u32string& characters) {
        for (const char32_t c : characters)
            editor->OnChar(uint32_t(c));
    }
    std::string Lyric(int event, int line) const { return events[size_t(event)]->GetLyric(line).GetText(); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
    // Undo to the bytes before, redo to the bytes after.
    void ExpectOneStep(const std::vector<uint8_t>& before, uint32_t label) {
        const std::vector<uint8_t> after = Bytes();
        EXPECT_NE(before, after);
        EXPECT_EQ(LastLabel(), label);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Bytes(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Bytes(), after);
    }
};

TEST(TextEntry, KeysAndCharactersWithNothingOpenAreTheViews) {
    TextScore s;
    EXPECT_FALSE(s.editor->OnKeyDown(Qt::Key_3));
    EXPECT_FALSE(s.editor->OnChar('3'));
    EXPECT_EQ(s.editor->CommitText(true), 0);
}

TEST(TextEntry, FretDigitsTypedOnATablatureNote) {
    TextScore s;
    const std::vector<uint8_t> before = s.Bytes();
    s.editor->BeginTabEntry(s.fret, true);
    EXPECT_EQ(s.fret->GetEditState(), 1);
    EXPECT_EQ(s.view.timers[7], 4000);
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_3));
    EXPECT_TRUE(s.editor->OnChar('3'));
    EXPECT_EQ(s.fret->GetFret(), 3);
    EXPECT_EQ(s.fret->GetEditState(), 2);
    EXPECT_TRUE(s.editor->OnChar('1'));
    EXPECT_EQ(s.fret->GetFret(), 31);
    EXPECT_EQ(s.fret->GetEditState(), 2);
    // Backspace takes the last digit off and keeps the entry.
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Backspace));
    EXPECT_EQ(s.fret->GetFret(), 3);
    EXPECT_EQ(s.editor->GetTabEntryNote(), s.fret);
    // Letters are not the entry's.
    EXPECT_FALSE(s.editor->OnKeyDown(Qt::Key_A));
    EXPECT_FALSE(s.editor->OnChar('a'));
    // Timer 7 ends the entry.
    s.editor->OnEditorTimer(CScoreEditor::kTabEntryTimer);
    EXPECT_EQ(s.editor->GetTabEntryNote(), nullptr);
    EXPECT_EQ(s.fret->GetEditState(), 0);
    EXPECT_EQ(s.view.timers[7], -1);
    EXPECT_FALSE(s.editor->OnChar('5'));
    // Three digit edits, three undo steps back to the start.
    for (int step = 0; step < 3; ++step)
        ASSERT_EQ(s.history.Undo(), 1);
    EXPECT_EQ(s.Bytes(), before);
}

TEST(TextEntry, FretEntryForgetsANoteThatWentAway) {
    TextScore s;
    s.editor->BeginTabEntry(s.fret, true);
    s.fret->DeleteWithUndo(&s.transaction, 0);
    ASSERT_EQ(s.history.Undo(), 1);
    ASSERT_EQ(s.history.Redo(), 1);
    // The digit is not the entry's any more: nothing touches the deleted note.
    EXPECT_FALSE(s.editor->OnChar('4'));
    EXPECT_EQ(s.editor->GetTabEntryNote(), nullptr);
    EXPECT_EQ(s.view.timers[7], -1);
}

TEST(TextEntry, FretEntryWithoutTimerEndsOnlyByKey) {
    TextScore s;
    s.view.settings.SetPreferenceInt(70, 0);
    s.editor->BeginTabEntry(s.fret, true);
    EXPECT_EQ(s.view.timers[7], -1);
    EXPECT_TRUE(s.editor->OnChar('5'));
    // Enter ends it and leaves the key to the view.
    EXPECT_FALSE(s.editor->OnKeyDown(Qt::Key_Return));
    EXPECT_EQ(s.editor->GetTabEntryNote(), nullptr);
    EXPECT_EQ(s.fret->GetFret(), 5);
}

TEST(TextEntry, SpaceAndTabMoveToTheNextSyllable) {
    TextScore s;
    s.events[1]->SetLyric(CVeLyric("lo", ' ', 0), 0);
    s.editor->OpenLyric(s.events[0], 0);
    ASSERT_TRUE(s.editor->HasOpenTextEditor());
    EXPECT_EQ(s.editor->GetTextKind(), 3);
    EXPECT_EQ(s.events[0]->GetEditedLyricLine(), 0);
    const std::vector<uint8_t> before = s.Bytes();
    s.Type(U"la ");
    EXPECT_EQ(s.Lyric(0, 0), "la");
    EXPECT_EQ(s.events[0]->GetEditedLyricLine(), -1);
    ASSERT_EQ(s.editor->GetLyricEvent(), s.events[1]);
    EXPECT_EQ(s.editor->GetTextEditor()->GetText().GetLine(0), "lo");
    s.ExpectOneStep(before, CVerticalEventChunk::kLabelSetLyric);
    // Tab moves on without storing: the syllable keeps its hyphen separator.
    s.events[1]->SetLyric(CVeLyric("lo", '-', 0), 0);
    s.editor->OpenLyric(s.events[1], 0);
    s.editor->OnChar('\t');
    EXPECT_EQ(s.events[1]->GetLyric(0).GetSeparator(), '-');
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[2]);
    // Space on the same syllable marks it changed: the separator becomes the space.
    s.editor->OpenLyric(s.events[1], 0);
    s.editor->OnChar(' ');
    EXPECT_EQ(s.events[1]->GetLyric(0).GetSeparator(), ' ');
}

TEST(TextEntry, UnderscoreFillsTheNextNote) {
    TextScore s;
    s.editor->OpenLyric(s.events[0], 0);
    const std::vector<uint8_t> before = s.Bytes();
    s.Type(U"la_");
    EXPECT_EQ(s.Lyric(0, 0), "la");
    EXPECT_EQ(s.events[0]->GetLyric(0).GetSeparator(), '_');
    EXPECT_EQ(s.Lyric(1, 0), "_");
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[2]);
    s.ExpectOneStep(before, CVerticalEventChunk::kLabelSetLyric);
    // On an empty syllable the underscore is the syllable itself.
    s.editor->OpenLyric(s.events[3], 0);
    s.Type(U"_");
    EXPECT_EQ(s.Lyric(3, 0), "_");
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[4]);
}

TEST(TextEntry, LyricArrowsAndLines) {
    TextScore s;
    s.events[0]->SetLyric(CVeLyric("a", ' ', 0), 0);
    s.editor->OpenLyric(s.events[0], 0);
    // Up on the first verse and Down on the last keep the key without moving.
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Up));
    EXPECT_EQ(s.editor->GetTextKind(), 3);
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[0]);
    s.editor->OpenLyric(s.events[0], 9);
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Down));
    EXPECT_EQ(s.editor->GetTextKind(), 12);
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Up));
    EXPECT_EQ(s.editor->GetTextKind(), 11);
    // Right at the end of a syllable goes to the next event, Left at the start back with the caret at the
    // end.
    s.editor->OpenLyric(s.events[0], 0);
    s.editor->GetTextEditor()->MoveCaretToEnd();
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Right));
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[1]);
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Left));
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[0]);
    EXPECT_TRUE(s.editor->GetTextEditor()->IsCaretAtEnd());
    // Left inside a syllable is the text editor's.
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Left));
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[0]);
    EXPECT_TRUE(s.editor->GetTextEditor()->IsCaretAtStart());
    // Esc stores and closes.
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Escape));
    EXPECT_FALSE(s.editor->HasOpenTextEditor());
}

TEST(TextEntry, ShiftEnterAddsAVerseUpToTen) {
    TextScore s;
    s.events[0]->SetLyric(CVeLyric("a", ' ', 0), 0);
    s.events[1]->SetLyric(CVeLyric("b", ' ', 1), 1);
    s.editor->OpenLyric(s.events[1], 0);
    const std::vector<uint8_t> before = s.Bytes();
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Return | kShift));
    // An empty verse under the first; the editor on it at the staff line's first event.
    EXPECT_EQ(s.Lyric(1, 1), "");
    EXPECT_EQ(s.Lyric(1, 2), "b");
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[0]);
    EXPECT_EQ(s.editor->GetTextKind(), 4);
    s.ExpectOneStep(before, CVerticalEventChunk::kLabelSetLyric);
    // With ten verses present none is added.
    s.editor->CommitText(false);
    s.events[2]->SetLyric(CVeLyric("z", ' ', 9), 9);
    s.editor->OpenLyric(s.events[2], 0);
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Return | kShift));
    EXPECT_EQ(s.Lyric(2, 9), "z");
    EXPECT_EQ(s.Measure(0, 0)->CountLyricLines(), 10);
    EXPECT_EQ(s.editor->GetTextKind(), 4);
}

TEST(TextEntry, BackspaceOnAnEmptyVerseRemovesIt) {
    TextScore s;
    // Verse 0 is empty on the whole staff line; verse 1 holds one syllable.
    s.events[4]->SetLyric(CVeLyric("mi", ' ', 1), 1);
    s.editor->OpenLyric(s.events[0], 0);
    const std::vector<uint8_t> before = s.Bytes();
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Backspace));
    EXPECT_EQ(s.Lyric(4, 0), "mi");
    EXPECT_EQ(s.Measure(1, 0)->CountLyricLines(), 1);
    s.ExpectOneStep(before, CVerticalEventChunk::kLabelSetLyric);
    // Backspace at the start of a later syllable goes back to the previous one, which ends its word.
    s.events[0]->SetLyric(CVeLyric("ti", '-', 0), 0);
    s.editor->OpenLyric(s.events[1], 0);
    EXPECT_TRUE(s.editor->OnKeyDown(Qt::Key_Backspace));
    EXPECT_EQ(s.editor->GetLyricEvent(), s.events[0]);
    EXPECT_EQ(s.events[0]->GetLyric(0).GetSeparator(), ' ');
    EXPECT_TRUE(s.editor->GetTextEditor()->IsCaretAtEnd());
}

TEST(TextEntry, NewTextLeftEmptyCreatesNothing) {
    TextScore s;
    const int chunks = s.Measure(0, 0)->GetChunkCount();
    s.editor->OpenNewText(s.editor->MakePointerRecord(200, 200));
    ASSERT_TRUE(s.editor->HasOpenTextEditor());
    EXPECT_EQ(s.editor->GetTextKind(), 1);
    EXPECT_EQ(s.editor->CommitText(true), 1);
    EXPECT_FALSE(s.editor->HasOpenTextEditor());
    EXPECT_EQ(s.Measure(0, 0)->GetChunkCount(), chunks);
    EXPECT_FALSE(s.history.CanUndo());
}

TEST(TextEntry, ExistingTextChangedOrEmptied) {
    TextScore s;
    const std::vector<uint8_t> before = s.Bytes();
    s.editor->OpenTextSymbol(s.text);
    ASSERT_TRUE(s.editor->HasOpenTextEditor());
    EXPECT_TRUE(s.text->IsEditing());
    s.Type(U" e");
    s.editor->OnKeyDown(Qt::Key_Return);
    s.Type(U"\u00E9");
    s.editor->CommitText(true);
    EXPECT_FALSE(s.text->IsEditing());
    EXPECT_EQ(s.text->GetTextData().GetLines(), (std::vector<std::string>{"dolce e", "\xC3\xA9"}));
    s.ExpectOneStep(before, CTextChunk::kLabelChangeText);
    // Emptied, the symbol goes; undo brings it back.
    const std::vector<uint8_t> changed = s.Bytes();
    const int32_t textId = s.text->GetId();
    s.editor->OpenTextSymbol(s.text);
    CTextEditor* editor = s.editor->GetTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetSelection({0, 0}, {1, 1});
    editor->OnKey(Qt::Key_Delete, false);
    s.editor->CommitText(true);
    EXPECT_EQ(s.Measure(1, 0)->FindChunkById(textId), nullptr);
    s.ExpectOneStep(changed, CTextChunk::kLabelDeleteText);
}

TEST(TextEntry, PressesAndPasteReachTheOpenEditor) {
    TextScore s;
    s.editor->OpenTextSymbol(s.text);
    CTextEditor* editor = s.editor->GetTextEditor();
    const tagLayoutRect box = editor->GetBox();
    // A press inside moves the caret and closes nothing.
    EXPECT_TRUE(s.editor->OnLButtonDown(box.left + 1, box.top + 1, CScoreEditor::kLeftButtonFlag));
    ASSERT_TRUE(s.editor->HasOpenTextEditor());
    EXPECT_TRUE(editor->IsCaretAtStart());
    s.view.clipboard = "ab\ncd";
    s.editor->PasteClipboardText();
    EXPECT_EQ(editor->GetText().GetLines(), (std::vector<std::string>{"ab", "cddolce"}));
    // Copy and Cut work on the selected text and keep the editor open.
    editor->SetSelection({0, 1}, {2, 1});
    s.editor->EditCut();
    EXPECT_EQ(s.view.clipboard, "cd");
    EXPECT_EQ(editor->GetText().GetLines(), (std::vector<std::string>{"ab", "dolce"}));
    // A right press inside opens the text-style dialog, here cancelled, and the editor stays open; a press
    // outside stores the text.
    struct CCancelAll : IUiAnswerer {
        CCancelAll() { SetUiAnswerer(this); }
        ~CCancelAll() override { SetUiAnswerer(nullptr); }
        SUiAnswer Answer(const SUiQuestion& question) override {
            asked.push_back(question.caption);
            SUiAnswer answer;
            answer.button = 2;
            return answer;
        }
        std::vector<std::string> asked;
    } cancel;
    s.editor->OnRButtonDown(box.left + 1, box.top + 1, 0);
    EXPECT_EQ(cancel.asked, (std::vector<std::string>{"Text Styles"}));
    EXPECT_TRUE(s.editor->HasOpenTextEditor());
    EXPECT_TRUE(s.editor->OnLButtonDown(box.right + 400, box.bottom + 400, CScoreEditor::kLeftButtonFlag));
    EXPECT_FALSE(s.editor->HasOpenTextEditor());
    EXPECT_EQ(s.text->GetTextData().GetLines(), (std::vector<std::string>{"ab", "dolce"}));
}

TEST(TextEntry, CaretTimerBlinksTheCaret) {
    TextScore s;
    s.editor->OpenLyric(s.events[0], 0);
    CTextEditor* editor = s.editor->GetTextEditor();
    ASSERT_TRUE(editor->IsCaretShown());
    s.editor->OnEditorTimer(CScoreEditor::kCaretTimer);
    EXPECT_FALSE(editor->IsCaretShown());
    s.editor->OnEditorTimer(CScoreEditor::kCaretTimer);
    EXPECT_TRUE(editor->IsCaretShown());
}

TEST(TextEntry, ClipboardTextThatIsNotUtf8ReadsAsWindows1252) {
    CQuillora4View view;
    for (const auto& [bytes, expected] : std::vector<std::pair<std::string, std::string>>{
             {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"}, {"caf\xC3\xA9", "caf\xC3\xA9"}}) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), QByteArray(bytes.data(), qsizetype(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(view.GetClipboardText(), expected);
    }
}

// ---- The view's keys

class CViewPreferences : public IPropertiesOwner {
public:
    CViewPreferences() { RegisterProgramSettings(*this); }
};

// A score view on the layout fixture with the commands it posts kept.
struct KeyView : ::testing::Test {
    FixtureScore fixture;
    CQuillora4Doc document;
    CViewPreferences preferences;
    std::unique_ptr<CQuillora4View> view;
    std::vector<uint32_t> posted;

    void SetUp() override {
        CPaletteManager::Get().ResetToolStates();
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
        view = std::make_unique<CQuillora4View>();
        view->SetPreferenceSource(&preferences);
        view->SetProgramSettings(&preferences);
        view->resize(900, 700);
        view->SetDocument(&document);
        document.SetScore(std::move(fixture.score));
        document.GetScore()->Relayout(nullptr);
        view->OnInitialUpdate();
        view->SetPostedCommandSink([this](uint32_t id) { posted.push_back(id); });
    }
    void TearDown() override {
        view.reset();
        CPaletteManager::Get().ResetToolStates();
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    }
};

TEST_F(KeyView, KeyTablePostsTheToolsCommands) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<uint32_t> commands;
    } cases[] = {
        {Qt::Key_3, Qt::NoModifier, {16403}},      {Qt::Key_9, Qt::NoModifier, {16400}},
        {Qt::Key_5, Qt::KeypadModifier, {16405}}, // the key pad's digits are the digits
        {Qt::Key_A, Qt::NoModifier, {32850}},      {Qt::Key_R, Qt::NoModifier, {16425}},
        {Qt::Key_Z, Qt::NoModifier, {32879}},      {Qt::Key_E, Qt::NoModifier, {}}, // not in the table
        {Qt::Key_1, Qt::ControlModifier, {16420}}, {Qt::Key_3, Qt::ControlModifier, {16416}},
        {Qt::Key_4, Qt::ControlModifier, {}},      {Qt::Key_Z, Qt::ControlModifier, {}},
    };
    for (const Case& c : cases) {
        posted.clear();
        view->OnKeyDown(c.key, c.modifiers, QString());
        EXPECT_EQ(posted, c.commands) << c.key << " " << int(c.modifiers);
    }
}

TEST_F(KeyView, ShiftNudgesWhileHeld) {
    CPaletteManager& palette = CPaletteManager::Get();
    view->OnKeyDown(Qt::Key_Shift, Qt::ShiftModifier, QString());
    EXPECT_EQ(palette.GetToolMode() & (CPaletteManager::ExclusiveModes | CPaletteManager::StaffLatch),
              CPaletteManager::ModeNudge | CPaletteManager::StaffLatch);
    // A second Shift (auto-repeat) saves nothing again.
    view->OnKeyDown(Qt::Key_Shift, Qt::ShiftModifier, QString());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &release);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::StaffLatch, 0u);
}

TEST_F(KeyView, TypedCharactersReachTheOpenTextEditor) {
    CScoreEditor* editor = view->GetEditor();
    ASSERT_NE(editor, nullptr);
    editor->OpenNewText(editor->MakePointerRecord(300, 300));
    ASSERT_TRUE(editor->HasOpenTextEditor());
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QCoreApplication::sendEvent(view.get(), &a);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00E9"));
    QCoreApplication::sendEvent(view.get(), &e);
    EXPECT_EQ(editor->GetTextEditor()->GetText().GetLine(0), "A\xC3\xA9");
    // Nothing went to the key table while the editor was open.
    EXPECT_TRUE(posted.empty());
    // Hiding the window stores the text and closes the editor.
    view->hide();
    view->show();
    view->hide();
    EXPECT_FALSE(editor->HasOpenTextEditor());
}

TEST_F(KeyView, WhileTextIsTypedOnlyTheClipboardKeysAreAccelerators) {
    CPaletteManager::Get().SetCurrentTool(16529);
    CScoreEditor* editor = view->GetEditor();
    ASSERT_NE(editor, nullptr);
    editor->OpenNewText(editor->MakePointerRecord(300, 300));
    ASSERT_TRUE(editor->HasOpenTextEditor());
    // The frame's shortcuts stay quiet: the key comes to the view.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QCoreApplication::sendEvent(view.get(), &override);
    EXPECT_TRUE(override.isAccepted());
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key == "b"), Qt::NoModifier, key);
        QCoreApplication::sendEvent(view.get(), &press);
    }
    CTextEditor* text = editor->GetTextEditor();
    text->SetSelection({0, 0}, {2, 0});
    // Copy takes the selection and keeps the editor open; the letter keys chose no tool.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QCoreApplication::sendEvent(view.get(), &copy);
    EXPECT_EQ(view->GetClipboardText(), "ab");
    EXPECT_TRUE(editor->HasOpenTextEditor());
    EXPECT_EQ(text->GetText().GetLine(0), "ab");
    EXPECT_TRUE(posted.empty());
}

// These need the palette manager's tool choice and the view's tool commands.
TEST_F(KeyView, FlowKeysChooseTools) {
    CPaletteManager& palette = CPaletteManager::Get();
    // The keyboard's Shift state as the keys below leave it.
    static bool shiftHeld = false;
    shiftHeld = false;
    const CPaletteManager::ShiftReader keyboard = palette.SetShiftReader([] { return shiftHeld; });
    // Posted commands run as the window would run them after the key.
    view->SetPostedCommandSink([this](uint32_t id) { view->SendCommand(id); });
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        shiftHeld = (modifiers & Qt::ShiftModifier) != 0;
        view->OnKeyDown(key, modifiers, QString());
    };
    const auto release = [this] {
        shiftHeld = false;
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &up);
    };
    constexpr uint32_t kLatchedNudge = CPaletteManager::ModeNudge | CPaletteManager::StaffLatch;
    // Shift nudges and its release brings the note back.
    press(Qt::Key_3);
    ASSERT_EQ(palette.GetCurrentTool(), 16403u);
    press(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, kLatchedNudge);
    release();
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeInsert);
    EXPECT_EQ(palette.GetCurrentTool(), 16403u);
    // Shift+3 chooses Rest 1/4 and keeps nudging while Shift is held; the rest comes back with the release.
    press(Qt::Key_Shift, Qt::ShiftModifier);
    press(Qt::Key_NumberSign, Qt::ShiftModifier);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, kLatchedNudge);
    release();
    EXPECT_EQ(palette.GetCurrentTool(), 16425u);
    // D twice with Dot current alternates Insert and Delete by Group.
    press(Qt::Key_D);
    press(Qt::Key_D);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeDeleteByGroup);
    press(Qt::Key_D);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeInsert);
    // Z alternates Cluster and the last value tool.
    press(Qt::Key_3);
    press(Qt::Key_Z);
    EXPECT_TRUE(palette.IsToolChecked(16409));
    press(Qt::Key_Z);
    EXPECT_EQ(palette.GetCurrentTool(), 16403u);
    // A does nothing with a quarter and cycles the beams with an eighth.
    const uint32_t beams = palette.FirstSelected(16410, 16412);
    press(Qt::Key_A);
    EXPECT_EQ(palette.FirstSelected(16410, 16412), beams);
    press(Qt::Key_4);
    std::vector<uint32_t> cycle;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_A);
        cycle.push_back(palette.FirstSelected(16410, 16412));
    }
    EXPECT_EQ(cycle, (std::vector<uint32_t>{16410, 16411, 16412}));
    // Ctrl+4 chooses nothing; key-pad 5 is key 5.
    const uint32_t before = palette.GetCurrentTool();
    press(Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(palette.GetCurrentTool(), before);
    press(Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(palette.GetCurrentTool(), 16405u);
    palette.SetShiftReader(keyboard);
    palette.ResetToolStates();
}

} // namespace
