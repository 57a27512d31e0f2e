// The text-style dialogs: the dialog's and the library dialog's rules without a window (positions, deletion,
// names, import, fixed style), and the dialogs run by script on a score through the view's command and the
// text editor's style menu, each OK one undo step whose undo gives back the saved bytes.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/RecordingDrawContext.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtTextMeasurer.h"
#include "score/instruments/TextStyleLib.h"
#include "score/model/ProgramSettings.h"
#include "score/model/StemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/instruments/InstrumentTestSupport.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/FirstPageDlg.h"
#include "ui/instruments/TextCtrl.h"
#include "ui/instruments/TextStylesCommand.h"
#include "ui/instruments/TextStylesDlg.h"
#include "ui/instruments/TextStylesDlgModel.h"
#include "ui/instruments/TextStylesLibDialog.h"
#include "ui/instruments/TextStylesLibModel.h"
#include "ui/instruments/TextStylesNewDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/TextEditor.h"

namespace {

constexpr uint32_t kLabelChangeTextStyles = 44128;

tagETextStyle Style(const std::string& name, int32_t height, int32_t weight = 0) {
    tagETextStyle style = CETextStyleMgr::StandardStyle(0);
    style.SetName(name);
    style.font.height = height;
    style.font.weight = weight;
    return style;
}

// The five standard styles and the named ones after them.
CETextStyleMgr Styles(const std::vector<std::string>& extra) {
    CETextStyleMgr styles;
    for (size_t i = 0; i < extra.size(); ++i)
        styles.Add(Style(extra[i], -20 - int32_t(i)));
    return styles;
}

std::vector<std::string> Names(const CTextStylesDlgModel& model) {
    std::vector<std::string> names;
    for (int item = 0; item < model.GetItemCount(); ++item)
        names.push_back(model.GetItemText(item));
    return names;
}

} // namespace

// ---- The dialog's rules

TEST(TextStylesDlgModel, FixedStyleKeepsTheListButTheFontChanges) {
    const CETextStyleMgr caller = Styles({"Verse", "Chorus"});
    for (int start : {1, 6}) {
        CETextStyleMgr result = caller;
        CTextStylesDlgModel model(caller);
        model.SetCurrentStyle(start);
        model.SetFixedStyle(true);
        EXPECT_FALSE(model.IsListEnabled());
        EXPECT_FALSE(model.IsNewEnabled());
        // Delete stays off in fixed-style mode even for a style after the standard ones.
        EXPECT_FALSE(model.IsDeleteEnabled());
        EXPECT_EQ(model.IsAddToLibraryEnabled(), start > 4);
        model.SelectItem(0);
        EXPECT_EQ(model.GetCurrentPosition(), start);
        tagLogFont font = caller.GetAt(start).font;
        font.height = -40;
        model.SetCurrentFont(font, 0x0000FF);
        EXPECT_EQ(model.Commit(result), start);
        EXPECT_EQ(result.GetAt(start).font.height, -40);
        EXPECT_EQ(result.GetAt(start).colour, 0x0000FFu);
        EXPECT_EQ(result.GetSize(), caller.GetSize());
    }
    // Without the flag, a style outside the collection starts on Default and the rules follow the position.
    CTextStylesDlgModel model(caller);
    model.SetCurrentStyle(42);
    EXPECT_EQ(model.GetCurrentPosition(), 0);
    EXPECT_TRUE(model.IsListEnabled());
    EXPECT_FALSE(model.IsDeleteEnabled());
    model.SelectItem(5);
    EXPECT_TRUE(model.IsDeleteEnabled());
    EXPECT_TRUE(model.IsAddToLibraryEnabled());
}

TEST(TextStylesDlgModel, DeletedStylesKeepTheirIndicesInTheCallersCollection) {
    // Eight styles: deleting style 6, the style listed after it is style 7 of the caller.
    const CETextStyleMgr caller = Styles({"A", "B", "C"});
    {
        CETextStyleMgr result = caller;
        CTextStylesDlgModel model(caller);
        model.SetCurrentStyle(6);
        EXPECT_EQ(model.DeleteMessage(),
                  "All texts associated with 'B' style will be associated with default style.\n");
        ASSERT_TRUE(model.DeleteCurrent());
        EXPECT_EQ(model.GetSelectedItem(), 6);
        EXPECT_EQ(model.GetCurrentStyle().GetName(), "C");
        EXPECT_EQ(model.GetItemPosition(6), 6);
        EXPECT_EQ(model.GetDeleted(), (std::vector<int>{6}));
        EXPECT_EQ(model.Commit(result), 7);
        EXPECT_EQ(result, caller);
    }
    // Two of the caller's styles one after the other; the last listed deleted selects the one before it.
    {
        CETextStyleMgr result = caller;
        CTextStylesDlgModel model(caller);
        model.SetCurrentStyle(7);
        ASSERT_TRUE(model.DeleteCurrent());
        EXPECT_EQ(model.GetCurrentStyle().GetName(), "B");
        ASSERT_TRUE(model.DeleteCurrent());
        EXPECT_EQ(model.GetDeleted(), (std::vector<int>{7, 6}));
        EXPECT_EQ(Names(model).size(), 6u);
        EXPECT_EQ(model.Commit(result), 5);
        EXPECT_EQ(result.GetSize(), 8);
        EXPECT_EQ(result.GetAt(7).GetName(), "C");
    }
    // A new style deleted again is not one of the caller's: nothing to reset, nothing appended.
    {
        CETextStyleMgr result = caller;
        CTextStylesDlgModel model(caller);
        model.SetCurrentStyle(5);
        ASSERT_GE(model.AddNewStyle(caller.GetAt(5).font, 0, "Fresh"), 8);
        ASSERT_TRUE(model.DeleteCurrent());
        EXPECT_TRUE(model.GetDeleted().empty());
        EXPECT_EQ(model.Commit(result), 7);
        EXPECT_EQ(result, caller);
    }
    // A standard style stays, with message 34000.
    CTextStylesDlgModel model(caller);
    model.SetCurrentStyle(1);
    EXPECT_EQ(model.DeleteMessage(), "You cannot delete standard 'Lyric' style!");
    EXPECT_FALSE(model.DeleteCurrent());
    EXPECT_EQ(model.GetItemCount(), 8);
}

TEST(TextStylesDlgModel, NewStyleNames) {
    const CETextStyleMgr caller = Styles({"Verse"});
    CTextStylesDlgModel model(caller);
    using Check = CTextStylesDlgModel::ENameCheck;
    const std::string seventy(70, 'n');
    const struct {
        std::string name;
        Check check;
    } cases[] = {
        {"", Check::Empty},
        {"lyric", Check::Taken},
        {"VERSE", Check::Taken},
        {" title", Check::Taken},
        {"Verse 2", Check::Ok},
        {"\xC3\x89t\xC3\xA9", Check::Ok}, // "Été", a Windows-1252 name
        {"\xE6\xAD\x8C", Check::NotStorable},
        {seventy, Check::Ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.CheckNewName(c.name), c.check) << c.name;
    // Stored with its first 63 characters; then taken, whatever follows them.
    model.SetCurrentStyle(5);
    const int position = model.AddNewStyle(caller.GetAt(5).font, 0xFF, seventy);
    ASSERT_EQ(position, 6);
    EXPECT_EQ(model.GetCurrentPosition(), 6);
    EXPECT_EQ(model.GetCurrentStyle().GetName(), std::string(63, 'n'));
    EXPECT_EQ(model.CheckNewName(std::string(64, 'N')), Check::Taken);
    EXPECT_EQ(model.AddNewStyle(caller.GetAt(5).font, 0, "lyric"), -1);
    // Case folding reaches the Windows-1252 letters.
    EXPECT_EQ(model.CheckNewName("\xC3\x89T\xC3\x89"), Check::Ok);
    model.AddNewStyle(caller.GetAt(5).font, 0, "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(model.CheckNewName("\xC3\x89T\xC3\x89"), Check::Taken);
}

TEST(TextStylesDlgModel, ImportAddsOnlyStylesNotListedAlready) {
    const CETextStyleMgr caller = Styles({"Verse"});
    CTextStylesDlgModel model(caller);
    tagETextStyle heavier = caller.GetAt(5);
    heavier.font.weight = 900;
    const tagETextStyle other = Style("Other", -30);
    EXPECT_EQ(model.Import({caller.GetAt(5), heavier, caller.GetAt(1)}), 0);
    EXPECT_EQ(model.Import({other, other}), 1);
    EXPECT_EQ(model.GetItemCount(), 7);
    EXPECT_EQ(model.GetCurrentPosition(), 0);
    CETextStyleMgr result = caller;
    model.SelectItem(6);
    EXPECT_EQ(model.Commit(result), 6);
    EXPECT_EQ(result.GetAt(6).GetName(), "Other");
}

// ---- The library dialog's rules

TEST(TextStylesLibModel, SelectedItemsAndRemovalsWithCancel) {
    CETextStyleMgr library;
    library.Assign({});
    for (const char* name : {"Title 2", "Title", "chorus", "Bass"})
        library.Add(Style(name, -20));
    // Assign completes a collection to five standard styles; a library has none of them.
    while (library.GetSize() > 4)
        library.RemoveAt(0);
    ASSERT_EQ(library.GetAt(0).GetName(), "Title 2");
    {
        CTextStylesLibModel model(library);
        EXPECT_EQ(model.GetItemText(0), "Bass");
        EXPECT_EQ(model.GetItemText(1), "chorus");
        EXPECT_EQ(model.GetItemText(2), "Title");
        EXPECT_EQ(model.GetItemText(3), "Title 2");
        model.SetSelected(model.FindItem("Title 2"), true);
        model.Ok();
        ASSERT_EQ(model.GetChosen().size(), 1u);
        EXPECT_EQ(model.GetChosen()[0].GetName(), "Title 2");
    }
    // Removed styles leave the library; Cancel puts them back at its end.
    CTextStylesLibModel model(library);
    model.SetSelected(model.FindItem("Title 2"), true);
    model.SetSelected(model.FindItem("chorus"), true);
    EXPECT_EQ(model.Remove(), 2);
    EXPECT_EQ(library.GetSize(), 2);
    EXPECT_EQ(model.GetItemCount(), 2);
    EXPECT_FALSE(model.IsSelected(0));
    model.Cancel();
    ASSERT_EQ(library.GetSize(), 4);
    EXPECT_EQ(library.GetAt(0).GetName(), "Title");
    EXPECT_EQ(library.GetAt(1).GetName(), "Bass");
    EXPECT_EQ(library.GetAt(2).GetName(), "Title 2");
    EXPECT_EQ(library.GetAt(3).GetName(), "chorus");
}

// ---- The dialogs on a score

namespace {

// Answers the dialogs round by round by caption and every message box with messageButton, keeping what was
// asked. A dialog without a round left is cancelled.
class CStyleUser : public IUiAnswerer {
public:
    struct SRound {
        std::string caption;
        std::vector<std::string> actions;
        int button = 1;
        std::function<void()> look;
    };
    CStyleUser() { SetUiAnswerer(this); }
    ~CStyleUser() override { SetUiAnswerer(nullptr); }
    void Add(std::string caption, std::vector<std::string> actions, int button = 1,
             std::function<void()> look = {}) {
        rounds.push_back({std::move(caption), std::move(actions), button, std::move(look)});
    }

    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            answer.button = messageButton;
            return answer;
        }
        asked.push_back(question.caption);
        rows[question.caption] = question.filters;
        if (rounds.empty() || rounds.front().caption != question.caption) {
            answer.button = 2;
            return answer;
        }
        SRound round = rounds.front();
        rounds.erase(rounds.begin());
        if (round.look)
            round.look();
        answer.paths = round.actions;
        answer.button = round.button;
        return answer;
    }

    std::vector<SRound> rounds;
    int messageButton = 1;
    std::vector<std::string> messages;
    std::vector<std::string> asked;
    std::map<std::string, std::vector<std::string>> rows;
};

template <class Dialog> Dialog* FindDialog() {
    Dialog* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(widget))
            found = dialog;
    return found;
}

// Shows the dialog as a user sees it and saves its picture into the build tree.
void SavePicture(QWidget& dialog, const std::string& name) {
    dialog.show();
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("%s: %s\n", name.c_str(), path.c_str());
    dialog.hide();
}

class CStyleView : public CQuietEditorView {
public:
    IDrawContext* GetDirectDC() override { return &dc; }
    CRecordingDrawContext dc;
};

// One part of one staff over two columns: three quarter chords in the first measure (for lyrics) and texts of
// styles 0, 5 and 6 in the second; the score has eight text styles.
struct StyleScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    COperationTransaction direct{this, nullptr, &counter};
    CStyleView view;
    std::unique_ptr<CScoreEditor> editor;
    std::vector<CVerticalEventChunk*> events;
    std::vector<CTextChunk*> texts;
    int32_t id = 700000;

    StyleScore() {
        history.SetOwner(this);
        for (const char* name : {"Verse", "Chorus", "Coda"})
            score->GetTextStyles().Add(Style(name, -22));
        CPart* part = AddPart(1, 1, 2);
        CSystemManager* grid = part->GetSystemManager();
        for (int column = 0; column < 2; ++column) {
            grid->GetSystem(column)->SetWidthValue(20000);
            Measure(column, 0)->SetVisibleDirect(true);
        }
        AddClef(*Measure(0, 0), ++id, 0, CClefChunk::KindTreble);
        InsertTimeSignature(nullptr, grid->GetSystem(0), ++id)->SetMeter(3, 4, 1);
        grid->PropagateTimeSignatures();
        for (int beat = 0; beat < 3; ++beat) {
            CVerticalEventChunk* event =
                CVerticalEventChunk::InsertVerticalEvent(&direct, Measure(0, 0), 0x1000 + beat * 0x2800);
            auto chord = std::make_unique<CStemChunk>(++id, CDurationChunk::kQuarter, 0);
            chord->CreateNote(++id)->SetPosition(0x88000 + 4, true);
            chord->UpdateNotes();
            int32_t voice = 0;
            EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
            events.push_back(event);
        }
        for (int style : {0, 5, 6}) {
            CreateMeasureChunk(CTextChunk::kTag, ++id, Measure(1, 0), 0x2000 + style * 0x100, 0);
            auto* text = dynamic_cast<CTextChunk*>(Measure(1, 0)->FindChunkById(id));
            text->SetTextData(CTextData("text " + std::to_string(style), style));
            texts.push_back(text);
        }
        score->ComputeEventTimes();
        score->UpdateTextExtents(view.dc);
        score->SetViewArrangement(1);
        score->RelayoutPages();
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    ~StyleScore() override { editor.reset(); }
    std::vector<int> TextStyles() const {
        std::vector<int> styles;
        for (const CTextChunk* text : texts)
            styles.push_back(text->GetTextData().GetStyle());
        return styles;
    }
};

class TextStylesOnScore : public InstrumentFolders {};

} // namespace

TEST_F(TextStylesOnScore, DeletingTwoStylesResetsTheirTextsAsOneUndoStep) {
    StyleScore s;
    const CETextStyleMgr before = s.score->GetTextStyles();
    // The third text is selected: OK gives it the chosen style.
    s.texts[0]->Select();
    CStyleUser user;
    user.Add("Text Styles", {"Style=Verse", "Delete", "Delete", "Style=Coda"});
    int chosen = -2;
    ExpectOneUndoStep(
        *s.score, s.history, kLabelChangeTextStyles,
        [&] { chosen = CTextStylesCommand(s.score.get(), &s.transaction).Run(0, false); },
        [&] {
            EXPECT_EQ(s.TextStyles(), (std::vector<int>{7, 0, 0}));
            EXPECT_EQ(s.score->GetTextStyles(), before);
        });
    EXPECT_EQ(chosen, 7);
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(user.messages[1],
              "All texts associated with 'Chorus' style will be associated with default style.\n");
    EXPECT_EQ(user.rows["Text Styles"].size(), 8u);
    // Delete, had it been clicked on a standard style, refuses with 34000 and keeps it.
    {
        CETextStyleMgr styles = s.score->GetTextStyles();
        CTextStylesDlg dialog(styles, "");
        dialog.SetCurrentStyle(2);
        EXPECT_FALSE(dialog.GetButton(CTextStylesDlg::kDeleteId)->isEnabled());
        CStyleUser refused;
        dialog.OnDelete();
        EXPECT_EQ(refused.messages, (std::vector<std::string>{"You cannot delete standard ' Title' style!"}));
        EXPECT_EQ(dialog.GetList()->count(), 8);
    }
    // Cancel changes nothing.
    CStyleUser cancel;
    ExpectNoChange(*s.score, s.history,
                   [&] { EXPECT_EQ(CTextStylesCommand(s.score.get(), &s.transaction).Run(6, false), -1); });
}

TEST_F(TextStylesOnScore, NewStyleAddToLibraryAndImport) {
    StyleScore s;
    CStyleUser user;
    // The dialog opens on style 6; New Style: the font dialog, then names until one is free.
    user.Add("Text Styles", {"New Style", "Add to Library"}, 1, [] {
        auto* dialog = FindDialog<CTextStylesDlg>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetModel().GetCurrentStyle().GetName(), "Chorus");
        EXPECT_TRUE(dialog->GetButton(CTextStylesDlg::kDeleteId)->isEnabled());
        EXPECT_EQ(dialog->GetList()->currentRow(), 6);
        SavePicture(*dialog, "text-styles.png");
    });
    user.Add("Font", {"Size=30", "Bold=1"});
    user.Add("New Text Style", {"Name=lyric"});
    user.Add("New Text Style", {"Name=Refrain"}, 1, [] {
        if (auto* dialog = FindDialog<CTextStylesNewDlg>())
            SavePicture(*dialog, "text-styles-new.png");
    });
    int chosen = -1;
    ExpectOneUndoStep(*s.score, s.history, kLabelChangeTextStyles,
                      [&] { chosen = CTextStylesCommand(s.score.get(), &s.transaction).Run(6, false); });
    ASSERT_EQ(chosen, 8);
    const tagETextStyle refrain = s.score->GetTextStyles().GetAt(8);
    EXPECT_EQ(refrain.GetName(), "Refrain");
    EXPECT_EQ(refrain.font.weight, 700);
    EXPECT_EQ(refrain.font.height, CFirstPageDlgModel::HeightOfPointSize(30));
    EXPECT_EQ(refrain.colour, s.score->GetTextStyles().GetAt(6).colour);
    EXPECT_EQ(user.asked,
              (std::vector<std::string>{"Text Styles", "Font", "New Text Style", "New Text Style"}));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], "Refrain has been successfully added to text styles library and can be "
                                "imported to each ZUD document.");
    {
        CETextStyleLib library;
        ASSERT_EQ(library.GetSize(), 1);
        EXPECT_EQ(library.GetAt(0), refrain);
    }

    // Adding it again asks before overwriting; No keeps the library's style.
    CStyleUser again;
    again.messageButton = 7;
    again.Add("Text Styles", {"Style=Refrain", "Add to Library"}, 2);
    ExpectNoChange(*s.score, s.history,
                   [&] { CTextStylesCommand(s.score.get(), &s.transaction).Run(0, false); });
    ASSERT_EQ(again.messages.size(), 1u);
    EXPECT_EQ(
        again.messages[0],
        "Text style named Refrain already exists in library. Do you want to overwrite the old style with the "
        "new one?");

    // Import on a score without the style: the library dialog lists it, and OK takes the selected one.
    StyleScore fresh;
    CStyleUser import;
    import.Add("Text Styles", {"Import from Library", "Style=Refrain"});
    import.Add("Text Style Library", {"Select=Refrain"}, 1, [] {
        if (auto* dialog = FindDialog<CTextStylesLibDialog>())
            SavePicture(*dialog, "text-style-library.png");
});
EXPECT_EQ(CTextStylesCommand(fresh.score.get(), &fresh.transaction).Run(0, false), 8);
EXPECT_EQ(import.rows["Text Style Library"], (std::vector<std::string>{"Refrain"}));
EXPECT_EQ(fresh.score->GetTextStyles().GetAt(8), refrain);
}

TEST_F(TextStylesOnScore, TheTextEditorsStyleMenuOnALyricAndOnAText) {
    StyleScore s;
    // A lyric line keeps the lyric style; its font changes through the dialog as one undo step.
    s.editor->OpenLyric(s.events[0], 0);
    ASSERT_NE(s.editor->GetTextEditor(), nullptr);
    const int32_t height = s.score->GetTextStyles().GetAt(1).font.height;
    CStyleUser user;
    bool listEnabled = true;
    user.Add("Text Styles", {"Style=Verse", "Font"}, 1, [&] {
        if (auto* dialog = FindDialog<CTextStylesDlg>())
            listEnabled = dialog->GetList()->isEnabled();
    });
    user.Add("Font", {"Size=20"});
    const std::vector<uint8_t> before = SaveScoreBytes(*s.score);
    s.editor->ShowStyleMenu(0, 0);
    EXPECT_FALSE(listEnabled);
    ASSERT_NE(s.editor->GetTextEditor(), nullptr);
    EXPECT_EQ(s.editor->GetTextEditor()->GetText().GetStyle(), 1);
    EXPECT_NE(s.score->GetTextStyles().GetAt(1).font.height, height);
    ASSERT_NE(s.history.GetCurrent(), nullptr);
    EXPECT_EQ(s.history.GetCurrent()->GetLabel(), kLabelChangeTextStyles);
    ASSERT_EQ(s.history.Undo(), 1);
    EXPECT_EQ(SaveScoreBytes(*s.score), before);
    s.editor->CommitText(false);

    // A text symbol takes the style chosen, and keeps it when the editor closes.
    s.editor->OpenTextSymbol(s.texts[1], nullptr);
    ASSERT_NE(s.editor->GetTextEditor(), nullptr);
    CStyleUser pick;
    pick.Add("Text Styles", {"Style=Coda"});
    s.editor->ShowStyleMenu(0, 0);
    EXPECT_EQ(s.editor->GetTextEditor()->GetText().GetStyle(), 7);
    s.editor->CommitText(false);
    EXPECT_EQ(s.texts[1]->GetTextData().GetStyle(), 7);

    // A new text keeps the style chosen while it was typed.
    const int chunks = s.Measure(1, 0)->GetChunkCount() + s.Measure(0, 0)->GetChunkCount();
    s.editor->OpenNewText(s.editor->MakePointerRecord(200, 200));
    ASSERT_TRUE(s.editor->HasOpenTextEditor());
    CStyleUser forNew;
    forNew.Add("Text Styles", {"Style=Verse"});
    s.editor->ShowStyleMenu(0, 0);
    s.editor->OnChar(uint32_t(U'p'));
    s.editor->CommitText(false);
    std::vector<int> styles;
    for (int column : {0, 1})
        for (int i = 0; i < s.Measure(column, 0)->GetChunkCount(); ++i)
            if (auto* text = dynamic_cast<CTextChunk*>(s.Measure(column, 0)->GetChunk(i)))
                if (text->GetTextData().GetLines() == std::vector<std::string>{"p"})
                    styles.push_back(text->GetTextData().GetStyle());
    EXPECT_EQ(s.Measure(1, 0)->GetChunkCount() + s.Measure(0, 0)->GetChunkCount(), chunks + 1);
    EXPECT_EQ(styles, (std::vector<int>{5}));
}

// A user without a library of their own reads the shipped one, and the library command then writes the
// per-user copy; removing a style there and cancelling puts it back at the library's end.
TEST_F(TextStylesOnScore, TheShippedLibraryServesAUserWithoutOne) {
    std::string bytes("QTSL\0\0\0\1", 8);
    for (const char* name : {"Shipped", "Spare"}) {
        const auto record = Style(name, -26).ToLibraryRecord();
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    WriteBytes(ProgramFolder() / "Quillr.tsl", bytes);
    StyleScore s;
    CStyleUser user;
    user.Add("Text Styles", {"Import from Library", "Import from Library"});
    user.Add("Text Style Library", {"Select=Shipped", "Remove"}, 2);
    user.Add("Text Style Library", {"Select=Shipped"});
    EXPECT_EQ(CTextStylesCommand(s.score.get(), &s.transaction).Run(0, false), 0);
    EXPECT_EQ(user.asked.size(), 3u);
    EXPECT_EQ(s.score->GetTextStyles().GetSize(), 9);
    EXPECT_EQ(s.score->GetTextStyles().GetAt(8).GetName(), "Shipped");
    ASSERT_TRUE(fs::exists(UserFolder() / "Quillr.tsl"));
    CETextStyleLib library;
    ASSERT_EQ(library.GetSize(), 2);
    EXPECT_EQ(library.GetAt(0).GetName(), "Spare");
    EXPECT_EQ(library.GetAt(1).GetName(), "Shipped");
}

namespace {

class CCommandPreferences : public IPropertiesOwner {
public:
    CCommandPreferences() { RegisterProgramSettings(*this); }
};

} // namespace

// The view's Text Styles command opens the dialog on style 0 and lays the score out after OK.
TEST_F(TextStylesOnScore, TheViewCommandOpensTheDialogOnStyleZero) {
    FixtureScore fixture;
    CQuillora4Doc document;
    document.SetScore(std::move(fixture.score));
    document.GetIdCounter()->store(fixture.counter.load());
    document.GetScore()->Relayout(nullptr);
    CCommandPreferences preferences;
    CPaletteManager palette;
    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1000, 800);
    frame->show();
    CQuillora4View* view = OpenScoreWindow(*frame, document, preferences, &palette);
    ASSERT_NE(view, nullptr);
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(33212, ui));
    EXPECT_TRUE(ui.enabled);

    CStyleUser user;
    std::string first;
    user.Add("Text Styles", {"Font"}, 1, [&] {
        if (auto* dialog = FindDialog<CTextStylesDlg>())
            first = dialog->GetModel().GetCurrentStyle().GetName();
    });
    user.Add("Font", {"Italic=1"});
    CScore& score = *document.GetScore();
    ExpectOneUndoStep(
        score, document.GetHistory(), kLabelChangeTextStyles,
        [&] { EXPECT_TRUE(view->OnCmdMsg(33212, nullptr)); },
        [&] { EXPECT_EQ(score.GetTextStyles().GetAt(0).font.italic, 1); });
    EXPECT_EQ(first, "Default");
    frame.reset();
}

// The preview draws the sample text, or the style's name without one, in the style's colour.
TEST(TextCtrl, DrawsTheSampleInTheStylesColour) {
    CETextStyleMgr styles;
    CTextCtrl preview;
    preview.resize(200, 60);
    QImage blank = preview.grab().toImage();
    preview.SetStyles(&styles);
    preview.SetStyle(1); // Lyric, blue
    preview.SetSampleText(LoadString(45000));
    const QImage image = preview.grab().toImage();
    EXPECT_NE(image, blank);
    bool blue = false;
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_TRUE(blue);
}

// The font dialog starts on the family the painter draws the stored face with, and a face left alone keeps
// its stored name while size, weight and colour take the choice.
TEST(TextStylesFont, TheChooserShowsThePaintersFamilyAndKeepsAFaceLeftAlone) {
    const tagETextStyle lyric = CETextStyleMgr::StandardStyle(1);
    EXPECT_EQ(CFontColourDlg::ToQFont(lyric.font).family(), CQtTextMeasurer::MakeQFont(lyric.font).family());
    tagLogFont font = lyric.font;
    uint32_t colour = lyric.colour;
    CStyleUser user;
    user.Add("Font", {"Size=24", "Bold=1", "Color=Red"});
    ASSERT_TRUE(RunFontColourDialog(font, colour));
    EXPECT_EQ(font.GetFaceName(), "Times New Roman");
    EXPECT_EQ(font.height, CFirstPageDlgModel::HeightOfPointSize(24));
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.charSet, lyric.font.charSet);
    EXPECT_EQ(colour, 0x0000FFu);
}
