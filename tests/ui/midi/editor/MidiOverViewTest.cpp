// The track overview on real documents: small standard MIDI files written here and opened as MIDI documents,
// and the G-major score fixture opened as a score document whose sequence follows the score.

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "app/CmdTarget.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiClipboard.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "tests/ui/ScriptedUser.h"
#include "ui/midi/MidiMeasureRect.h"
#include "ui/midi/MidiOverView.h"

namespace {

namespace fs = std::filesystem;

struct SNote {
    int32_t start;
    int32_t length;
    int key;
    int velocity = 100;
    int channel = 0;
};

struct STrack {
    std::string name;
    std::vector<SNote> notes;
};

void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 5);
    while (count > 0) {
        --count;
        out.push_back(uint8_t(bytes[count] | (count > 0 ? 0x80 : 0)));
    }
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// One track chunk of the notes (and a name when given): at one tick the ends of sounding notes come first,
// then the starts, then the ends of notes without length.
std::vector<uint8_t> TrackChunk(const std::string& name, const std::vector<SNote>& notes) {
    struct SEvent {
        int32_t tick;
        int order;
        std::vector<uint8_t> bytes;
    };
    std::vector<SEvent> events;
    if (!name.empty()) {
        std::vector<uint8_t> meta{0xFF, 0x03, uint8_t(name.size())};
        meta.insert(meta.end(), name.begin(), name.end());
        events.push_back({0, -1, meta});
    }
    for (const SNote& note : notes) {
        events.push_back(
            {note.start, 1, {uint8_t(0x90 | note.channel), uint8_t(note.key), uint8_t(note.velocity)}});
        events.push_back({note.start + note.length,
                          note.length > 0 ? 0 : 2,
                          {uint8_t(0x80 | note.channel), uint8_t(note.key), 64}});
    }
    std::stable_sort(events.begin(), events.end(), [](const SEvent& a, const SEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    int32_t last = 0;
    for (const SEvent& event : events) {
        PutVarLen(body, uint32_t(event.tick - last));
        last = event.tick;
        body.insert(body.end(), event.bytes.begin(), event.bytes.end());
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk{'M', 'T', 'r', 'k'};
    PutU32(chunk, uint32_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

// A standard MIDI file at 120 ticks per quarter in 4/4. Format 1: an empty conductor chunk (unless left out),
// then one chunk per track; format 0: every note in one chunk.
std::vector<uint8_t> MidiFileBytes(int format, const std::vector<STrack>& tracks, bool conductor = true) {
    std::vector<std::vector<uint8_t>> chunks;
    if (format == 0) {
        std::vector<SNote> all;
        for (const STrack& track : tracks)
            all.insert(all.end(), track.notes.begin(), track.notes.end());
        chunks.push_back(TrackChunk("", all));
    } else {
        if (conductor)
            chunks.push_back(TrackChunk("", {}));
        for (const STrack& track : tracks)
            chunks.push_back(TrackChunk(track.name, track.notes));
    }
    std::vector<uint8_t> bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(chunks.size()),
                               0,   120};
    for (const auto& chunk : chunks)
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

// The notes of a track in time order, first pieces of tie chains only.
std::vector<CMidiNote*> NotesOf(const CMidiTrack* track) {
    std::vector<CMidiNote*> notes;
    for (int m = 0; track && m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
            if (note && !note->IsNoteOff() && !note->GetTiedFrom())
                notes.push_back(note);
        }
    }
    return notes;
}

// The written note of the track with the key at the tick; null when none.
CMidiNote* NoteAt(const CMidiTrack* track, int key, int32_t notatedTick) {
    for (CMidiNote* note : NotesOf(track))
        if (note->GetKey() == key && note->GetNotatedTime() == notatedTick)
            return note;
    return nullptr;
}

class MidiOverViewTest : public ::testing::Test {
protected:
    // Writes the file, opens it as a MIDI document and shows its first part.
    CMidiOverView* OpenMidi(int format, const std::vector<STrack>& tracks, bool conductor = true) {
        const std::vector<uint8_t> bytes = MidiFileBytes(format, tracks, conductor);
        const fs::path path = fs::path(m_folder.path().toStdString()) / "test.mid";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(m_document.OnOpenDocument(path.string()));
        return Show();
    }
    // The G-major fixture saved as a score file and opened as the user opens it.
    CMidiOverView* OpenGMajor() {
        const fs::path path = fs::path(m_folder.path().toStdString()) / "gmajor.zud";
        {
            CGMajorRepeatFixture fixture;
            fixture.Build();
            EXPECT_TRUE(CScoreFile::SaveFile(*fixture.document.score, path).ok);
        }
        EXPECT_TRUE(m_document.OnOpenDocument(path.string()));
        return Show();
    }
    // The overview as a view is opened on a document: first part, an update with code 0.
    CMidiOverView* Show() {
        m_view = std::make_unique<CMidiOverView>();
        m_view->SetDocument(&m_document);
        m_view->SetClipboard(&m_clipboard);
        m_view->resize(800, 600);
        m_view->OnInitialUpdate();
        if (!m_view->GetPart() && Midi() && Midi()->GetPartCount() > 0)
            m_view->SetPart(Midi()->GetPart(0));
        m_view->OnUpdate(nullptr, 0, nullptr);
        return m_view.get();
    }
    CMidi* Midi() { return m_document.GetMidi(); }
    CMidiPart* Part() { return Midi()->GetPart(0); }
    CMidiTrack* Track(int i) { return Part()->GetTrack(i); }
    CCmdUI State(uint32_t id) {
        CCmdUI ui;
        ui.id = id;
        m_view->OnCmdMsg(id, &ui);
        return ui;
    }
    bool Enabled(uint32_t id) { return State(id).enabled; }
    std::string LastUndoLabel() {
        std::vector<std::string> rows;
        m_document.GetHistory().FillList(rows, COperationHistory::UndoCommand);
        return rows.empty() ? std::string() : rows.front();
    }
    // Undo as the view's Undo does it: the history steps back, the score is laid out again, views rebuild.
    void Undo() {
        m_document.GetHistory().Undo();
        if (CScore* score = m_document.GetScore())
            score->Relayout(nullptr);
        m_view->OnUpdate(nullptr, 0, nullptr);
    }
    const std::vector<std::unique_ptr<CMidiMeasureRect>>& Row(int row) {
        return m_view->GetRows()[size_t(row)];
    }
    void SavePicture(const char* name) {
        m_view->show();
        QApplication::processEvents();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(m_view->grab().save(QString::fromStdString(path)));
        std::printf("%s\n", path.c_str());
    }

    QTemporaryDir m_folder;
    CQuillora4Doc m_document;
    CMidiClipboard m_clipboard;
    std::unique_ptr<CMidiOverView> m_view;
};

std::vector<SNote> KeyRun(int firstKey, int lastKey) {
    std::vector<SNote> notes;
    for (int key = firstKey; key <= lastKey; ++key)
        notes.push_back({(key - firstKey) * 60, 50, key});
    return notes;
}

TEST_F(MidiOverViewTest, KeyRangesScaleTheRowsAndWidenThinBars) {
    CMidiOverView* view = OpenMidi(1, {{"Narrow", {{0, 100, 60}, {120, 100, 62}, {240, 100, 64}}},
                                       {"Wide", KeyRun(36, 96)},
                                       {"Widest", KeyRun(24, 96)}});
    ASSERT_EQ(Part()->GetTrackCount(), 4);
    EXPECT_EQ(view->GetFirstRow(), 1);
    ASSERT_EQ(view->GetPitchScales().size(), 4u);

    // Whole octaves around the notes and two semitones more: spans of 16 plus a multiple of 12.
    struct SRow {
        int row;
        int32_t low, high;
        bool widened;
    };
    for (const SRow& expected : {SRow{1, 58, 74, false}, SRow{2, 34, 110, false}, SRow{3, 22, 110, true}}) {
        SCOPED_TRACE(expected.row);
        const CMidiOverView::SPitchScale& scale = view->GetPitchScales()[size_t(expected.row)];
        EXPECT_EQ(scale.low, expected.low);
        EXPECT_EQ(scale.high, expected.high);
        EXPECT_DOUBLE_EQ(scale.scale, 256.0 / (expected.high - expected.low));
        std::set<int32_t> heights;
        for (const auto& cell : Row(expected.row))
            for (const auto& rect : cell->GetRects()) {
                heights.insert(rect->bottom - rect->top);
                EXPECT_GE(rect->top, 0);
                EXPECT_LE(rect->bottom, 256);
            }
        if (expected.row == 1)
            continue;
        // Bars of 6 or 7 units stay; 4 or 5 units are too thin and grow by 3 on each side.
        const std::set<int32_t> allowed =
            expected.widened ? std::set<int32_t>{6, 10, 11} : std::set<int32_t>{6, 7};
        for (int32_t height : heights)
            EXPECT_TRUE(allowed.count(height)) << height;
        EXPECT_EQ(heights.count(10) + heights.count(11) > 0, expected.widened);
    }

    // Key 60 spans units 208 to 240 of its row; higher keys lie higher.
    const CMidiRect* c4 = view->FindRect(NoteAt(Track(1), 60, 0));
    const CMidiRect* e4 = view->FindRect(NoteAt(Track(1), 64, 240));
    ASSERT_NE(c4, nullptr);
    ASSERT_NE(e4, nullptr);
    EXPECT_EQ(c4->top, 208);
    EXPECT_EQ(c4->bottom, 240);
    EXPECT_EQ(c4->left, 0);
    EXPECT_EQ(c4->right, 100);
    EXPECT_LT(e4->top, c4->top);
    EXPECT_EQ(view->GetItemTip(c4), c4->GetEvent()->GetDescription());
}

TEST_F(MidiOverViewTest, ANoteWithoutLengthHidesOnlyItself) {
    CMidiOverView* view = OpenMidi(1, {{"Piano", {{0, 100, 60}, {120, 0, 62}, {240, 100, 64}}}});
    CMidiNote* empty = NoteAt(Track(1), 62, 120);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetNotatedDuration(), 0);
    EXPECT_EQ(view->FindRect(empty), nullptr);
    EXPECT_NE(view->FindRect(NoteAt(Track(1), 60, 0)), nullptr);
    EXPECT_NE(view->FindRect(NoteAt(Track(1), 64, 240)), nullptr);
    EXPECT_EQ(Row(1).front()->GetRects().size(), 2u);
    // It takes no room in the key range either.
    EXPECT_EQ(view->GetPitchScales()[1].low, 58);
}

TEST_F(MidiOverViewTest, EditCommandsFollowTheModeAndTheMarking) {
    CMidiOverView* view = OpenMidi(1, {{"Piano", {{0, 100, 60}}}});
    m_clipboard.Copy(Part());
    EXPECT_FALSE(Enabled(57634));
    view->OnSelectAll();
    EXPECT_TRUE(Track(1)->IsMarked());
    for (uint32_t id : {57634u, 57635u, 57632u, 22465u, 57642u})
        EXPECT_TRUE(Enabled(id)) << id;
    // Showing what playback plays refuses every edit but Copy.
    view->SetMode(0);
    EXPECT_TRUE(Enabled(57634));
    for (uint32_t id : {57635u, 57632u, 57637u, 22457u, 22465u})
        EXPECT_FALSE(Enabled(id)) << id;
    const int groups = m_document.GetHistory().GetCount();
    view->OnCut();
    view->OnDelete();
    EXPECT_EQ(m_document.GetHistory().GetCount(), groups);
    EXPECT_EQ(NotesOf(Track(1)).size(), 1u);
}

TEST_F(MidiOverViewTest, PasteSpecialIntoNewTracksAppendsThem) {
    CMidiOverView* view = OpenMidi(1, {{"Piano", {{0, 100, 60}, {240, 100, 64}}}});
    view->OnSelectAll();
    view->OnCopy();
    ASSERT_FALSE(m_clipboard.IsEmpty());
    EXPECT_TRUE(Enabled(22457));
    {
        // Placement "into new tracks at the end of the part".
        CScriptedUser user({"21007"});
        ASSERT_TRUE(view->OnCmdMsg(22457, nullptr));
    }
    ASSERT_EQ(Part()->GetTrackCount(), 3);
    EXPECT_NE(NoteAt(Track(2), 60, 0), nullptr);
    EXPECT_NE(NoteAt(Track(2), 64, 240), nullptr);
    EXPECT_EQ(LastUndoLabel(), "Paste");
    Undo();
    EXPECT_EQ(Part()->GetTrackCount(), 2);
}

TEST_F(MidiOverViewTest, AHeaderClickMarksTheTrackAndDeleteTrackNeedsOneDeletableTrack) {
    CMidiOverView* view = OpenMidi(1, {{"One", {{0, 100, 60}}}, {"Two", {{0, 100, 67}}}});
    ASSERT_EQ(Part()->GetTrackCount(), 3);
    // The header of the first shown row is track 1; the data area names no track.
    const int32_t y = view->GetRulerHeight() + 10;
    EXPECT_EQ(view->TrackAt(QPoint(10, y)), Track(1));
    EXPECT_EQ(view->TrackAt(QPoint(view->GetHeaderWidth() + 10, y)), nullptr);
    // A click there marks that whole track and nothing else.
    Track(2)->MarkAll(true);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, y));
    EXPECT_TRUE(Track(1)->IsMarked());
    EXPECT_TRUE(NotesOf(Track(1)).front()->IsMarked());
    EXPECT_FALSE(Track(2)->IsMarked());
    Midi()->UnmarkAll(true);
    {
        // A right click there opens the track's dialog (cancelled here).
        CScriptedUser user({}, 2);
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(10, y));
        EXPECT_EQ(user.captions.size(), 1u);
    }

    Track(1)->MarkAll(true);
    Track(2)->MarkAll(true);
    EXPECT_EQ(view->FindSingleMarkedTrack(), nullptr);
    EXPECT_FALSE(Enabled(22460));
    view->OnDeleteTrack();
    EXPECT_EQ(Part()->GetTrackCount(), 3);

    Midi()->UnmarkAll(true);
    Track(2)->MarkAll(true);
    EXPECT_TRUE(Enabled(22460));
    view->OnDeleteTrack();
    ASSERT_EQ(Part()->GetTrackCount(), 2);
    EXPECT_EQ(Track(1)->GetName(), "One");
    Undo();
    ASSERT_EQ(Part()->GetTrackCount(), 3);
    EXPECT_EQ(Track(2)->GetName(), "Two");

    // The conductor track, once shown, may not be deleted.
    view->OnShowFirstTrack();
    EXPECT_EQ(view->GetFirstRow(), 0);
    Midi()->UnmarkAll(true);
    Track(0)->MarkAll(true);
    EXPECT_FALSE(Enabled(22460));
}

TEST_F(MidiOverViewTest, ASnapValueSnapsMarkedNotesAsOneStep) {
    CMidiOverView* view = OpenMidi(1, {{"Piano", {{10, 100, 60}, {250, 50, 64}}}});
    const int groups = m_document.GetHistory().GetCount();
    // Nothing marked: only the grid changes.
    view->OnSnap(22406);
    EXPECT_EQ(Midi()->GetSnapCommand(), 22406);
    EXPECT_EQ(Midi()->GetSnap(), 120);
    EXPECT_EQ(m_document.GetHistory().GetCount(), groups);
    ASSERT_NE(NoteAt(Track(1), 60, 10), nullptr);

    view->OnSelectAll();
    view->OnSnap(22406);
    EXPECT_EQ(m_document.GetHistory().GetCount(), groups + 1);
    EXPECT_EQ(LastUndoLabel(), "Snap notes");
    // Starts to the nearest quarter, lengths up to whole quarters.
    CMidiNote* first = NoteAt(Track(1), 60, 0);
    CMidiNote* second = NoteAt(Track(1), 64, 240);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTiedDuration(), 120);
    EXPECT_EQ(second->GetTiedDuration(), 120);
    EXPECT_NE(view->FindRect(first), nullptr);
    Undo();
    EXPECT_NE(NoteAt(Track(1), 60, 10), nullptr);
    EXPECT_NE(NoteAt(Track(1), 64, 250), nullptr);
}

TEST_F(MidiOverViewTest, AFormatZeroFileShowsItsFirstTrack) {
    CMidiOverView* view = OpenMidi(0, {{"", {{0, 100, 60}, {120, 100, 64, 100, 1}}}});
    ASSERT_EQ(Midi()->GetFileFormat(), 0);
    EXPECT_TRUE(view->GetShowFirstTrack());
    EXPECT_EQ(view->GetFirstRow(), 0);
    ASSERT_FALSE(view->GetRows().empty());
    EXPECT_FALSE(Row(0).empty());
    const CCmdUI state = State(32940);
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.checked, 1);
}

// A format-1 file whose first track holds notes instead of only the tempo map: that track is shown too.
TEST_F(MidiOverViewTest, AFirstTrackWithNotesIsShown) {
    CMidiOverView* view = OpenMidi(1, {{"Melody", {{0, 100, 72}}}, {"Bass", {{0, 100, 48}}}}, false);
    ASSERT_NE(Midi()->GetFileFormat(), 0);
    EXPECT_TRUE(view->GetShowFirstTrack());
    EXPECT_EQ(view->GetFirstRow(), 0);
    ASSERT_FALSE(view->GetRows().empty());
    EXPECT_FALSE(Row(0).empty());
    const CCmdUI state = State(32940);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.checked, 1);
}

TEST_F(MidiOverViewTest, VelocitiesAndDurationsScaleAsOneStep) {
    CMidiOverView* view = OpenMidi(1, {{"Piano", {{0, 100, 60, 100}, {240, 30, 64, 1}, {480, 100, 67, 90}}}});
    // The last note is not marked and keeps its values.
    NoteAt(Track(1), 60, 0)->Mark();
    NoteAt(Track(1), 64, 240)->Mark();
    const int groups = m_document.GetHistory().GetCount();
    view->ScaleMarkedNotes(100, 100);
    EXPECT_EQ(m_document.GetHistory().GetCount(), groups);

    {
        // The dialog's percentages, as the user types them.
        CScriptedUser user({"20903=50", "21017=200"});
        ASSERT_TRUE(view->OnCmdMsg(22465, nullptr));
    }
    EXPECT_EQ(m_document.GetHistory().GetCount(), groups + 1);
    EXPECT_EQ(LastUndoLabel(), "Change velocities/durations");
    struct SRow {
        int key;
        int32_t tick;
        int velocity;
        int32_t length;
    };
    for (const SRow& row : {SRow{60, 0, 50, 200}, SRow{64, 240, 1, 60}, SRow{67, 480, 90, 100}}) {
        CMidiNote* note = NoteAt(Track(1), row.key, row.tick);
        ASSERT_NE(note, nullptr) << row.key;
        EXPECT_EQ(note->GetNotatedVelocity(), row.velocity) << row.key;
        EXPECT_EQ(note->GetTiedDuration(true), row.length) << row.key;
    }
    Undo();
    EXPECT_EQ(NoteAt(Track(1), 60, 0)->GetNotatedVelocity(), 100);
    EXPECT_EQ(NoteAt(Track(1), 60, 0)->GetTiedDuration(true), 100);
    EXPECT_EQ(NoteAt(Track(1), 64, 240)->GetTiedDuration(true), 30);
}

// ---- The score-linked fixture

TEST_F(MidiOverViewTest, ATieOverTheBarLineShowsAsJoinedPieces) {
    CMidiOverView* view = OpenGMajor();
    CMidiNote* tied = NoteAt(Track(1), 74, 240);
    ASSERT_NE(tied, nullptr);
    ASSERT_NE(tied->GetTiedTo(), nullptr);
    CMidiRect* first = view->FindRect(tied);
    CMidiRect* second = view->FindRect(tied->GetTiedTo());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->GetCell(), second->GetCell());
    EXPECT_EQ(first->GetNextPiece(), second);
    EXPECT_EQ(second->GetPreviousPiece(), first);
    second->Highlight(true);
    EXPECT_EQ(first->GetHighlightCount(), 1);
    second->Highlight(false);
    EXPECT_EQ(first->GetHighlightCount(), 0);
    SavePicture("midi-overview-gmajor.png");
}

TEST_F(MidiOverViewTest, TwoCopiedBarsPastedAtBarThreeGoIntoTheScore) {
    CMidiOverView* view = OpenGMajor();
    Track(1)->MarkTimeRange(0, 960, 0xFFFFFFFFu);
    view->OnCopy();
    ASSERT_FALSE(m_clipboard.IsEmpty());
    Midi()->UnmarkAll(true);
    Midi()->SetPlayStartTime(960);
    view->OnPaste();
    EXPECT_EQ(LastUndoLabel(), "Paste");
    // The sequence is built from the score again: what it holds now is in the score.
    EXPECT_NE(NoteAt(Track(1), 67, 960 + 120), nullptr) << midi_test::Lines(midi_test::TableRows(*Midi()));
    EXPECT_NE(NoteAt(Track(1), 72, 960 + 600), nullptr);
    const CSystemManager* grid = m_document.GetScore()->GetPart(0)->GetSystemManager();
    EXPECT_GE(grid->GetStaff(0)->GetMeasureCount(), 4);
}

TEST_F(MidiOverViewTest, SnappedNotesAreWrittenBackAndUndoneAsOneStep) {
    CMidiOverView* view = OpenGMajor();
    const std::vector<std::string> before = midi_test::TableRows(*Midi());
    // The triplet G4 A4 B4 at 120, 160 and 200 snapped to quarters.
    for (auto [key, tick] : {std::pair{67, 120}, std::pair{69, 160}, std::pair{71, 200}}) {
        CMidiNote* note = NoteAt(Track(1), key, tick);
        ASSERT_NE(note, nullptr) << key;
        note->Mark();
    }
    view->OnSnap(22406);
    EXPECT_EQ(LastUndoLabel(), "Snap notes");
    EXPECT_NE(NoteAt(Track(1), 67, 120), nullptr);
    EXPECT_NE(NoteAt(Track(1), 69, 120), nullptr);
    EXPECT_NE(NoteAt(Track(1), 71, 240), nullptr);
    Undo();
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*Midi())), midi_test::Lines(before));
}

TEST_F(MidiOverViewTest, SelectAllCopyAndPasteAtTheStartPositionUndoAsOneStep) {
    CMidiOverView* view = OpenGMajor();
    const std::vector<std::string> before = midi_test::TableRows(*Midi());
    view->OnSelectAll();
    view->OnCopy();
    // Moving the start position snaps it and unmarks nothing.
    Midi()->SetSnap(22406);
    view->SetStartPosition(1450);
    EXPECT_EQ(Midi()->GetPlayStartTime(), 1440);
    view->OnPaste();
    EXPECT_EQ(LastUndoLabel(), "Paste");
    EXPECT_EQ(Part()->GetEndTick(), 2880);
    EXPECT_NE(NoteAt(Track(1), 67, 1440 + 960), nullptr) << midi_test::Lines(midi_test::TableRows(*Midi()));
    EXPECT_NE(NoteAt(Track(2), 43, 1440), nullptr);
    Undo();
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*Midi())), midi_test::Lines(before));
}

TEST_F(MidiOverViewTest, DeletingTheTripletsA4KeepsTheOtherTwo) {
    CMidiOverView* view = OpenGMajor();
    CMidiNote* a4 = NoteAt(Track(1), 69, 160);
    ASSERT_NE(a4, nullptr);
    a4->Mark();
    view->OnDelete();
    EXPECT_EQ(LastUndoLabel(), "Cut");
    EXPECT_EQ(NoteAt(Track(1), 69, 160), nullptr);
    EXPECT_NE(NoteAt(Track(1), 67, 120), nullptr);
    EXPECT_NE(NoteAt(Track(1), 71, 200), nullptr) << midi_test::Lines(midi_test::TableRows(*Midi()));
}

} // namespace
