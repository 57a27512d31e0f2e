// The MIDI editor's window and the document's side of its views: the "MIDI Views" dialog and its entries,
// MIDI updates told to every view but the sender and to the playback console's hidden view, playback updates
// heard once, a window closed from inside a broadcast closing afterwards, the new MIDI document's sequence,
// and the MIDI window's menus.

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/PlayHighlight.h"
#include "tests/ui/midi/MidiDialogsTestTools.h"
#include "ui/midi/MidiBaseFrame.h"
#include "ui/midi/MidiConsoleViewProxy.h"
#include "ui/midi/MidiNewView.h"

namespace {

// One MIDI update as a view heard it: the code, and for a part removal whether the part was still in the
// sequence.
struct SHeard {
    int32_t code;
    bool partListed;
    bool operator==(const SHeard&) const = default;
};

// A MIDI view that keeps what it hears through the MIDI entry and through the framework's update.
class CHearingView : public CView, public CMidiView, public CMidiPerPartView {
public:
    CMidi* GetMidi() const override {
        auto* document = dynamic_cast<CQuillora4Doc*>(GetDocument());
        return document != nullptr ? document->GetMidi() : nullptr;
    }
    void OnMidiUpdate(CView* /*sender*/, int32_t hint, CMidiHint* data) override {
        bool listed = false;
        if (auto* removal = dynamic_cast<CMidiPartRemoveHint*>(data))
            listed = GetMidi() != nullptr && GetMidi()->IndexOfPart(removal->part) >= 0;
        heard.push_back({hint, listed});
        if (onHeard)
            onHeard(hint);
    }
    void OnUpdate(CView* /*sender*/, intptr_t hint, void* /*data*/) override { direct.push_back(int(hint)); }
    CMidiPart* GetPart() const override { return part; }
    void SetPart(CMidiPart* shown) override { part = shown; }

    std::vector<SHeard> heard;
    std::vector<int> direct;
    std::function<void(int32_t)> onHeard;
    CMidiPart* part = nullptr;
};

// A score view stands for every view that is not a MIDI view.
class CPlainView : public CView {
public:
    void OnUpdate(CView* /*sender*/, intptr_t hint, void* /*data*/) override { direct.push_back(int(hint)); }
    std::vector<int> direct;
};

// The console's hidden view with the console's entry replaced by a record of the codes.
class CHearingProxy : public CMidiConsoleViewProxy {
public:
    std::vector<int32_t> codes;

protected:
    void ForwardToConsole(int32_t code, CMidiHint* /*data*/) override { codes.push_back(code); }
};

std::vector<int32_t> Codes(const std::vector<SHeard>& heard) {
    std::vector<int32_t> codes;
    for (const SHeard& each : heard)
        codes.push_back(each.code);
    return codes;
}

std::vector<std::string> Entries(const QListWidget& list) {
    std::vector<std::string> entries;
    for (int row = 0; row < list.count(); ++row)
        entries.push_back(list.item(row)->text().toStdString());
    return entries;
}

std::string Selected(const QListWidget& list) {
    const QList<QListWidgetItem*> items = list.selectedItems();
    return items.isEmpty() ? std::string() : items.front()->text().toStdString();
}

// A track with its own name appended to the part.
CMidiTrack* AddTrack(CMidiPart& part, const std::string& name) {
    auto track = std::make_unique<CMidiTrack>(part.GetMidi()->NewObjectId(), &part);
    CMidiTrack* added = track.get();
    added->SetNameRaw(name);
    EXPECT_TRUE(part.AppendTrack(std::move(track)));
    return added;
}

// A new MIDI document's sequence (part 0: its first track and one empty track, one system).
class MidiDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { document.InitMidiDocument(false); }
    CMidi& Midi() { return *document.GetMidi(); }
    CMidiPart& Part(int index) { return *Midi().GetPart(index); }

    CQuillora4Doc document;
};

} // namespace

TEST_F(MidiDocumentTest, ANewMidiDocumentHoldsOnePartWithOneTrackAndOneSystem) {
    ASSERT_NE(document.GetMidi(), nullptr);
    EXPECT_TRUE(document.IsMidiDocument());
    EXPECT_FALSE(document.HasScore());
    ASSERT_EQ(Midi().GetPartCount(), 1);
    EXPECT_EQ(Part(0).GetTrackCount(true), 1);
    EXPECT_TRUE(Part(0).GetTrack(0)->IsConductor());
    EXPECT_FALSE(Part(0).GetTrack(1)->IsConductor());
    EXPECT_EQ(Part(0).GetSystemCount(), 1);
    EXPECT_EQ(Part(0).GetTrack(1)->GetMeasureCount(), 1);
    EXPECT_FALSE(document.IsRecordArmed());

    // Asked for MIDI input, the new track is the record target.
    CQuillora4Doc input;
    input.InitMidiDocument(true);
    ASSERT_NE(input.GetMidi(), nullptr);
    EXPECT_TRUE(input.IsRecordArmed());
    EXPECT_EQ(input.GetRecordingState().recordTrack, input.GetMidi()->GetPart(0)->GetTrack(1));
    // Without a MIDI view on its part there is no record view.
    EXPECT_EQ(input.GetRecordView(), nullptr);
}

TEST_F(MidiDocumentTest, EveryMidiViewButTheSenderHearsEveryCodeAndTheConsolesViewHearsThemAll) {
    CHearingView sender, other;
    CPlainView score;
    CHearingProxy proxy;
    for (CView* view : std::initializer_list<CView*>{&sender, &other, &score, &proxy})
        view->SetDocument(&document);
    EXPECT_EQ(proxy.objectName(), "MidiConsoleViewProxy");
    EXPECT_TRUE(proxy.size().isEmpty());
    EXPECT_FALSE(proxy.isVisible());
    EXPECT_EQ(proxy.GetMidi(), document.GetMidi());

    std::vector<int32_t> all;
    for (int32_t code = 0; code <= 19; ++code) {
        document.UpdateMidiViews(&sender, code, nullptr);
        all.push_back(code);
    }
    EXPECT_TRUE(sender.heard.empty());
    EXPECT_EQ(Codes(other.heard), all);
    EXPECT_EQ(proxy.codes, all) << "the console hears the codes the views ignore too";
    EXPECT_TRUE(score.direct.empty()) << "a score view is not a MIDI view";
    // The framework's update reaches the console through its hidden view as well.
    document.UpdateAllViews(&sender, 14, nullptr);
    EXPECT_EQ(proxy.codes.back(), 14);

    // Playback is heard once by every view: the MIDI views through their MIDI entry, the others directly.
    sender.heard.clear();
    other.heard.clear();
    sender.direct.clear();
    other.direct.clear();
    score.direct.clear();
    proxy.codes.clear();
    CPlayTimeHint time;
    document.UpdatePlaybackViews(kHintPlayTime, &time);
    for (CHearingView* view : {&sender, &other}) {
        EXPECT_EQ(Codes(view->heard), std::vector<int32_t>{kHintPlayTime});
        EXPECT_TRUE(view->direct.empty());
    }
    EXPECT_EQ(score.direct, std::vector<int>{kHintPlayTime});
    EXPECT_EQ(proxy.codes, std::vector<int32_t>{kHintPlayTime});
}

TEST_F(MidiDocumentTest, APartRemovalIsHeardBeforeAndAfterItLeavesTheSequence) {
    CMidiPart* second = Midi().NewPart(1);
    ASSERT_NE(second, nullptr);
    CHearingView first, other;
    first.SetDocument(&document);
    other.SetDocument(&document);
    Midi().RemovePart(second).reset();
    // The model's removal has no sending view: both views hear 7 while the part is listed and 8 after.
    const std::vector<SHeard> expected{{kHintPartRemoving, true}, {kHintPartRemoved, false}};
    EXPECT_EQ(first.heard, expected);
    EXPECT_EQ(other.heard, expected);
    // A view's own removal is not told back to it.
    CMidiPart* third = Midi().NewPart(1);
    first.heard.clear();
    other.heard.clear();
    CMidiPartRemoveHint before(third, third->GetId());
    document.UpdateMidiViews(&first, kHintPartRemoving, &before);
    EXPECT_TRUE(first.heard.empty());
    EXPECT_EQ(Codes(other.heard), std::vector<int32_t>{kHintPartRemoving});
}

TEST_F(MidiDocumentTest, AWindowClosedWhileTheViewsAreToldClosesAfterwards) {
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    auto* frame = new CMidiBaseFrame;
    auto* closing = new CHearingView;
    closing->SetDocument(&document);
    frame->SetView(closing);
    area.addSubWindow(frame);
    frame->show();
    CHearingView later;
    later.SetDocument(&document);
    QPointer<CMidiBaseFrame> watched(frame);
    bool closedMeanwhile = true;
    // The view closes its window as it hears the removal; the view after it is still told.
    closing->onHeard = [&](int32_t code) {
        if (code == kHintPartRemoving) {
            frame->close();
            closedMeanwhile = frame->IsClosed();
        }
    };
    CMidiPartRemoveHint hint(Midi().GetPart(0), 0);
    document.UpdateMidiViews(nullptr, kHintPartRemoving, &hint);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_EQ(Codes(later.heard), std::vector<int32_t>{kHintPartRemoving});
    for (int i = 0; i < 3 && watched != nullptr; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(watched == nullptr || watched->IsClosed());
    EXPECT_EQ(document.GetViews().size(), 1u) << "only the view outside the window is left";
}

TEST_F(MidiDocumentTest, TheMidiViewsDialogListsPartsForTheOverviewAndTracksForTheOtherKinds) {
    using namespace midi_dialog_test;
    CMidiTrack* violin = Part(0).GetTrack(1);
    violin->SetNameRaw("Violin");
    CMidiTrack* viola = AddTrack(Part(0), "Viola");
    Part(0).SetName("Strings");

    // One part: the tracks carry the short form of their names; the piano roll leaves the part's first
    // track out (a format-1 sequence).
    CMidiNewView dialog(&document);
    dialog.InitDialog();
    auto* kinds = Control<QComboBox>(dialog, CMidiNewView::kKindCombo);
    auto* list = Control<QListWidget>(dialog, CMidiNewView::kEntryList);
    ASSERT_TRUE(kinds && list);
    EXPECT_EQ(kinds->count(), 3) << "the karaoke entry is taken out";
    EXPECT_EQ(kinds->currentIndex(), 0);
    EXPECT_EQ(Entries(*list), (std::vector<std::string>{"1: Violin", "2: Viola"}));
    EXPECT_EQ(Selected(*list), "1: Violin");
    EXPECT_EQ(dialog.GetTrack(), violin);
    Choose(dialog, CMidiNewView::kKindCombo, "Event List");
    EXPECT_EQ(Entries(*list), (std::vector<std::string>{"0", "1: Violin", "2: Viola"}));
    EXPECT_EQ(Selected(*list), "0") << "the event list starts at the sequence's first track";

    // Two parts: "Part, Track: name"; a later part's first track is never listed; the overview lists the
    // parts, a part without a name by its caption.
    CMidiPart* second = Midi().NewPart(1);
    ASSERT_NE(second, nullptr);
    CMidiTrack* bass = AddTrack(*second, "Bass");
    Choose(dialog, CMidiNewView::kKindCombo, "Event List");
    EXPECT_EQ(Entries(*list),
              (std::vector<std::string>{"Part  1, Track  0", "Part  1, Track  1: Violin",
                                        "Part  1, Track  2: Viola", "Part  2, Track  1: Bass"}));
    Choose(dialog, CMidiNewView::kKindCombo, "Piano Roll");
    EXPECT_EQ(Entries(*list),
              (std::vector<std::string>{"Part  1, Track  1: Violin", "Part  1, Track  2: Viola",
                                        "Part  2, Track  1: Bass"}));
    Choose(dialog, CMidiNewView::kKindCombo, "Track Overview");
    EXPECT_EQ(Entries(*list), (std::vector<std::string>{"Strings", "Score Part  2"}));
    EXPECT_EQ(Selected(*list), "Strings");
    EXPECT_TRUE(list->isEnabled());

    // OK takes the kind and the selected entry's track: the part's first track for the overview.
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setSelected(row == 1);
    dialog.accept();
    EXPECT_EQ(dialog.GetKind(), 2);
    EXPECT_EQ(dialog.GetTrack(), second->GetTrack(0));
    (void)bass;
    (void)viola;

    // Preset to the overview, as the Overview command opens it; its picture.
    CMidiNewView preset(&document);
    preset.SetKind(2);
    preset.InitDialog();
    EXPECT_EQ(Control<QComboBox>(preset, CMidiNewView::kKindCombo)->currentText().toStdString(),
              "Track Overview");
    SavePicture(preset, "midi-views-dialog.png");
}

TEST_F(MidiDocumentTest, AFormatZeroSequenceOffersItsOnlyTrackToEveryKind) {
    using namespace midi_dialog_test;
    // A format-0 file's events are all in the part's first track.
    Midi().SetFileFormat(0);
    CMidiNewView dialog(&document);
    dialog.InitDialog();
    auto* list = Control<QListWidget>(dialog, CMidiNewView::kEntryList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Entries(*list), (std::vector<std::string>{"0", "1"}));
    // The piano roll's default is the first track that is not a part's first track.
    EXPECT_EQ(Selected(*list), "1");

    // Without a sequence the lists are empty and OK chooses no track.
    CQuillora4Doc empty;
    CMidiNewView nothing(&empty);
    nothing.SetKind(2);
    nothing.InitDialog();
    EXPECT_EQ(Control<QListWidget>(nothing, CMidiNewView::kEntryList)->count(), 0);
    nothing.accept();
    EXPECT_EQ(nothing.GetTrack(), nullptr);
    EXPECT_EQ(nothing.GetKind(), 2);
}

TEST(MidiWindowMenus, TheMidiWindowShowsTheScoreWindowsPlaybackCommandsAndTheViewsCommands) {
    CMainFrame main;
    CMidiBaseFrame midiFrame;
    CZudFrame scoreFrame;
    const std::vector<QMenu*> midiMenus = midiFrame.CreateMenus(main);
    const std::vector<QMenu*> scoreMenus = scoreFrame.CreateMenus(main);
    std::vector<std::string> titles;
    for (QMenu* menu : midiMenus)
        titles.push_back(menu->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&Edit", "&MIDI", "&Playback"}));
    auto ids = [](const QMenu* menu) {
        std::vector<uint32_t> found;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator() && action->menu() == nullptr)
                found.push_back(action->data().toUInt());
        return found;
    };
    ASSERT_FALSE(scoreMenus.empty());
    const std::vector<uint32_t> playback = ids(midiMenus.back());
    EXPECT_EQ(playback, ids(scoreMenus.back()));
    for (uint32_t id : {33133u, 33131u, 33132u, 22411u, 32869u, 32870u, 32871u})
        EXPECT_NE(std::find(playback.begin(), playback.end(), id), playback.end()) << id;
    // The views' commands: the clipboard, the snap grid and the shown part.
    for (uint32_t id : {57643u, 57634u, 57637u, 22457u, 22460u, 22465u, 33216u, 22400u, 32940u, 22418u,
                        32924u, 32808u, 32807u, 22401u, 22410u}) {
        const QString name = QString("menu%1command%2").arg(CMidiBaseFrame::kMenuId).arg(id);
        EXPECT_TRUE(std::any_of(midiMenus.begin(), midiMenus.end(), [&](QMenu* menu) {
            return menu->findChild<QAction*>(name) != nullptr;
        })) << id;
    }
    for (QMenu* menu : midiMenus)
        delete menu;
    for (QMenu* menu : scoreMenus)
        delete menu;
}
