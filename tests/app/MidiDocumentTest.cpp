// The document's MIDI side: saving a score's sequence as a standard MIDI file (the articulation question and
// its preferences, quiet exports, the export request), the MIDI document that reads a file into a sequence of
// its own and saves it again, and peers reading what we write (mido, MuseScore 3) and writing what we read.

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/MemoryProfileStore.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "tests/app/TestDocuments.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/score/PaletteManager.h"

namespace fs = std::filesystem;

namespace {

// Python with mido (Debian python3-mido) reads a MIDI file and prints one row per note, "track tick channel
// key velocity duration" (note-ons paired with their note-offs per channel and key, latest first), then tempo
// and time-signature rows; or reads a MusicXML file and prints "part key duration" per sounding note, a grace
// note with duration "grace", in document order.
constexpr const char* kPeerScript = R"PY(
import sys
if sys.argv[1] == 'mid':
    import mido
    f = mido.MidiFile(sys.argv[2])
    print('format', f.type, 'tracks', len(f.tracks), 'division', f.ticks_per_beat)
    for i, track in enumerate(f.tracks):
        tick = 0
        open_notes = {}
        rows = []
        for m in track:
            tick += m.time
            if m.type == 'note_on' and m.velocity > 0:
                row = [i, tick, m.channel, m.note, m.velocity, None]
                open_notes.setdefault((m.channel, m.note), []).append(row)
                rows.append(row)
            elif m.type in ('note_on', 'note_off'):
                stack = open_notes.get((m.channel, m.note))
                if stack:
                    row = stack.pop()
                    row[5] = tick - row[1]
            elif m.type == 'set_tempo':
                rows.append(['tempo', i, tick, m.tempo])
            elif m.type == 'time_signature':
                rows.append(['meter', i, tick, '%d/%d' % (m.numerator, m.denominator)])
        for row in rows:
            print(' '.join(str(x) for x in row))
else:
    import xml.etree.ElementTree as ET
    steps = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
    root = ET.parse(sys.argv[2]).getroot()
    for p, part in enumerate(root.findall('part')):
        for measure in part.findall('measure'):
            for note in measure.findall('note'):
                pitch = note.find('pitch')
                if pitch is None:
                    continue
                key = 12 * (int(pitch.findtext('octave')) + 1) + steps[pitch.findtext('step')] + \
                    int(float(pitch.findtext('alter') or 0))
                tie_stop = any(t.get('type') == 'stop' for t in note.findall('tie'))
                print(p, key, 'grace' if note.find('grace') is not None else note.findtext('duration'),
                      'tied' if tie_stop else '')
)PY";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool HasMido() {
    static const bool found = [] {
        const fs::path log = fs::temp_directory_path() / "quillora-mido-check.log";
        const std::string out =
            musicxml_test::RunCapture({"/usr/bin/python3", "-c", "import mido; print('mido ok')"}, log);
        fs::remove(log);
        return out.find("mido ok") != std::string::npos;
    }();
    return found;
}

// What the peer script prints for the file ("mid" or "xml").
std::vector<std::string> PeerRows(const char* kind, const fs::path& file) {
    return Lines(musicxml_test::RunCapture({"/usr/bin/python3", "-c", kPeerScript, kind, file.string()},
                                           file.string() + ".peer.log"));
}

// The fixture's sounding notes as a file written "as performed" holds them: per track, tick channel key
// velocity duration, the columns 0 and 1 twice through the repeat; the tie over the bar line is one note.
std::vector<std::string> FixtureNoteRows(int trebleTrack, int bassTrack) {
    const std::vector<std::vector<int>> treblePass{{0, 74, 55, 20},   {20, 71, 55, 100},  {120, 67, 55, 40},
                                                   {160, 69, 55, 40}, {200, 71, 55, 40},  {240, 74, 55, 350},
                                                   {590, 76, 55, 10}, {600, 72, 55, 120}, {720, 71, 55, 240}};
    const std::vector<std::vector<int>> bassPass{{0, 43, 85, 480}, {600, 47, 85, 120}, {720, 50, 85, 240}};
    std::vector<std::string> rows;
    auto add = [&](int track, int channel, const std::vector<int>& n, int offset) {
        rows.push_back(std::to_string(track) + ' ' + std::to_string(n[0] + offset) + ' ' +
                       std::to_string(channel) + ' ' + std::to_string(n[1]) + ' ' + std::to_string(n[2]) +
                       ' ' + std::to_string(n[3]));
    };
    for (int offset : {0, 960})
        for (const auto& n : treblePass)
            add(trebleTrack, 0, n, offset);
    add(trebleTrack, 0, {1920, 67, 80, 480}, 0);
    for (int offset : {0, 960})
        for (const auto& n : bassPass)
            add(bassTrack, 1, n, offset);
    add(bassTrack, 1, {1920, 43, 85, 480}, 0);
    return rows;
}

// The note rows of the peer's output (rows of other kinds and the header left out).
std::vector<std::string> NoteRowsOf(const std::vector<std::string>& rows) {
    std::vector<std::string> notes;
    for (const std::string& row : rows)
        if (!row.empty() && std::isdigit(static_cast<unsigned char>(row[0])))
            notes.push_back(row);
    return notes;
}

std::vector<std::string> RowsStartingWith(const std::vector<std::string>& rows, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& row : rows)
        if (row.rfind(start, 0) == 0)
            found.push_back(row);
    return found;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A format-0 file from the format's tables: division 96, a program change to 5 and one middle C of a quarter
// on channel 2, end of track.
const std::vector<uint8_t> kSmallFile{
    'M', 'T', 'h', 'd',  0,    0,    0,    6,    0,    0,    0,    1,    0,    96,   'M',  'T',  'r',  'k', 0,
    0,   0,   15,  0x00, 0xC2, 0x05, 0x00, 0x92, 0x3C, 0x64, 0x60, 0x82, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};

class MidiDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_home.Root() / "program";
        fs::create_directories(m_program / "fonts");
        std::ofstream(m_program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
        m_arguments = {"quillora"};
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argc = int(m_argv.size());
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "runtime" / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, [] { return new CTestView; });
        m_app->SetTemplateClasses(
            CQuillora4App::MidiTemplate, [] { return std::make_unique<CQuillora4Doc>(); }, nullptr, nullptr);
        ASSERT_TRUE(m_app->InitInstance());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        m_answerer.asked.clear();
    }
    void TearDown() override {
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }
    // The G-major repeat fixture saved as a score file and opened as a user opens it: the document builds the
    // sequence from the score.
    CQuillora4Doc* OpenFixture() {
        const fs::path path = m_home.Root() / "gmajor.zud";
        {
            CGMajorRepeatFixture fixture;
            fixture.Build();
            EXPECT_TRUE(CScoreFile::SaveFile(*fixture.document.score, path.string()).ok);
        }
        auto* document = static_cast<CQuillora4Doc*>(
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path.string()));
        EXPECT_NE(document, nullptr);
        if (document) {
            EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*document->GetMidi())),
                      midi_test::Lines(CGMajorRepeatFixture::Table()));
        }
        m_answerer.asked.clear();
        return document;
    }
    fs::path Path(const std::string& name) const { return m_home.Root() / name; }

    CTestHome m_home;
    fs::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 0;
    std::unique_ptr<CQuillora4App> m_app;
};

TEST_F(MidiDocTest, SaveAsMidiOfAScoreAsksAboutArticulationsAndWritesTheFixturesNotes) {
    if (!HasMido())
        GTEST_SKIP()
            << "/usr/bin/python3 without mido (Debian python3-mido): the MIDI file checks are skipped";
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    const std::string zudPath = document->GetPathName();
    document->SetModifiedFlag(true);
    CMidi* midi = document->GetMidi();
    ASSERT_EQ(midi->GetFileFormat(), 1);

    // Format 1, "Leave Articulations": the sounding notes, one chunk per track after the conductor track.
    m_answerer.answers = {{MessageBoxResult::No, 0, {}, 0}};
    ASSERT_TRUE(document->SaveAs(Path("one.mid").string(), CQuillora4Doc::SaveMidi1, false));
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    const SUiQuestion& question = m_answerer.asked[0];
    EXPECT_EQ(question.kind, SUiQuestion::CheckedMessageBox);
    EXPECT_EQ(question.caption, LoadString(57344));
    EXPECT_EQ(question.text, LoadString(303));
    EXPECT_EQ(question.checkText, "Do not display this dialog box in the future");
    EXPECT_EQ(question.checkState, 0);
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Remove Articulations\n(For notation programs)",
                                                          "Leave Articulations\n(For playback)"}));
    EXPECT_EQ(question.style & 0xF0u, MessageBoxStyle::IconQuestion);
    const std::vector<std::string> one = PeerRows("mid", Path("one.mid"));
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one[0], "format 1 tracks 3 division 120");
    EXPECT_EQ(midi_test::Lines(NoteRowsOf(one)), midi_test::Lines(FixtureNoteRows(1, 2)));
    EXPECT_EQ(RowsStartingWith(one, "tempo"),
              (std::vector<std::string>{"tempo 0 0 600000", "tempo 0 960 600000", "tempo 1 1920 1000000"}));
    EXPECT_EQ(RowsStartingWith(one, "meter"), (std::vector<std::string>{"meter 0 0 4/4", "meter 0 960 4/4"}));
    EXPECT_EQ(m_app->GetPreferenceInt(1442), 1);
    EXPECT_TRUE(m_app->GetPreferenceBool(1443));
    // An export keeps the score file's path and modified flag and the sequence its format.
    EXPECT_EQ(document->GetPathName(), zudPath);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(midi->GetFileFormat(), 1);
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles().front(), Path("one.mid").string());
    EXPECT_EQ(m_app->GetSettingString(267), m_home.Root().string() + "/");

    // Format 0: one chunk with the same notes. "Remove Articulations" with the box ticked: the notated values
    // are written, and the answer is kept for the saves that no longer ask.
    m_answerer.asked.clear();
    m_answerer.answers = {{MessageBoxResult::Yes, 1, {}, 0}};
    ASSERT_TRUE(document->SaveAs(Path("zero.mid").string(), CQuillora4Doc::SaveMidi0, false));
    EXPECT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_app->GetPreferenceInt(1442), 0);
    EXPECT_FALSE(m_app->GetPreferenceBool(1443));
    EXPECT_EQ(midi->GetFileFormat(), 1);
    const std::vector<std::string> zero = PeerRows("mid", Path("zero.mid"));
    ASSERT_FALSE(zero.empty());
    EXPECT_EQ(zero[0], "format 0 tracks 1 division 120");
    std::vector<std::string> zeroNotes = NoteRowsOf(zero);
    // Notated: the quarter after the grace note starts on the beat with its full length.
    EXPECT_NE(std::find(zeroNotes.begin(), zeroNotes.end(), "0 0 0 71 55 120"), zeroNotes.end());
    EXPECT_EQ(zeroNotes.size(), FixtureNoteRows(0, 0).size());

    // Asked no more; a second format-0 save writes the notated values again.
    m_answerer.asked.clear();
    ASSERT_TRUE(document->SaveAs(Path("zero2.mid").string(), CQuillora4Doc::SaveMidi0, false));
    EXPECT_TRUE(m_answerer.asked.empty());
    EXPECT_EQ(ReadBytes(Path("zero2.mid")), ReadBytes(Path("zero.mid")));

    // A quiet export asks nothing and keeps the articulations whatever 1442 says: the sounding notes, all in
    // the one chunk of format 0 in time order.
    m_app->SetPreferenceBool(1443, true);
    ASSERT_TRUE(document->SaveAs(Path("quiet.mid").string(), CQuillora4Doc::SaveMidi0, true));
    EXPECT_TRUE(m_answerer.asked.empty());
    std::vector<std::string> expected = FixtureNoteRows(0, 0);
    std::vector<std::string> quiet = NoteRowsOf(PeerRows("mid", Path("quiet.mid")));
    auto byTick = [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(2)) < std::stoi(b.substr(2));
    };
    std::stable_sort(expected.begin(), expected.end(), byTick);
    std::stable_sort(quiet.begin(), quiet.end(), byTick);
    EXPECT_EQ(midi_test::Lines(quiet), midi_test::Lines(expected));
    EXPECT_EQ(m_app->GetPreferenceInt(1442), 0);
}

TEST_F(MidiDocTest, AFailedMidiWriteSaysSoAndChangesNothing) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    const std::string zudPath = document->GetPathName();
    const auto recent = m_app->GetRecentFileList().GetFiles();
    const std::string folder = m_app->GetSettingString(267);
    fs::create_directories(Path("taken.mid"));
    m_answerer.answers = {{MessageBoxResult::No, 0, {}, 0}, {MessageBoxResult::Ok, 0, {}, 0}};
    EXPECT_FALSE(document->SaveAs(Path("taken.mid").string(), CQuillora4Doc::SaveMidi1, false));
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[1].text, LoadString(24902, Path("taken.mid").string()));
    EXPECT_TRUE(fs::is_directory(Path("taken.mid")));
    EXPECT_EQ(document->GetPathName(), zudPath);
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles(), recent);
    EXPECT_EQ(m_app->GetSettingString(267), folder);
}

TEST_F(MidiDocTest, TheExportRequestWritesTheScoresMidiFile) {
    const fs::path zud = Path("request.zud");
    {
        CGMajorRepeatFixture fixture;
        fixture.Build();
        ASSERT_TRUE(CScoreFile::SaveFile(*fixture.document.score, zud.string()).ok);
    }
    const fs::path out = Path("request.mid");
    EXPECT_EQ(CQuillora4Doc::AnswerExportRequest(0x806, zud.string(), out.string()), 1);
    EXPECT_TRUE(m_answerer.asked.empty());
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeNoUserInteraction));
    // Read back by our reader: the conductor track and the two staves' tracks; an export outside the
    // user's sight stays out of the recent files.
    CMidiInstrumentList instruments; // outlives the sequence that uses it
    CMidi midi;
    midi.SetOwnInstrumentList(&instruments);
    CMidiFileReader reader(out.string());
    ASSERT_TRUE(reader.Read(&midi)) << reader.GetErrorText();
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(midi.GetPart(0)->GetTrackCount(), 3);
    const auto files = m_app->GetRecentFileList().GetFiles();
    EXPECT_EQ(std::count(files.begin(), files.end(), out.string()), 0);
}

TEST_F(MidiDocTest, AMidiFileOpensAsADocumentWithASequenceOfItsOwnAndSavesInItsFormat) {
    WriteBytes(Path("small.mid"), kSmallFile);
    CQuillora4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Path("small.mid").string()));
    EXPECT_TRUE(m_answerer.asked.empty());
    ASSERT_NE(document.GetMidi(), nullptr);
    EXPECT_TRUE(document.IsMidiDocument());
    EXPECT_FALSE(document.HasScore());
    EXPECT_EQ(document.GetMidi()->GetScore(), nullptr);
    EXPECT_EQ(document.GetMidi()->GetFileFormat(), 0);
    EXPECT_EQ(document.GetMidi()->GetResolution(), 96);
    EXPECT_EQ(document.GetPathName(), Path("small.mid").string());
    EXPECT_FALSE(document.IsModified());
    ASSERT_GT(document.GetInstrumentList()->GetCount(), 0);

    // Save As offers the two MIDI formats only and asks nothing about articulations (there is no score); the
    // document takes the new name and is saved; its own format stays.
    document.SetModifiedFlag(true);
    m_answerer.answers = {{1, 0, Path("again").string(), 1}};
    document.OnFileSaveAs();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::SaveFileChooser);
    EXPECT_EQ(m_answerer.asked[0].filters,
              (std::vector<std::string>{"MIDI Format 0 (*.mid)", "MIDI Format 1 (*.mid)"}));
    EXPECT_EQ(document.GetPathName(), Path("again.mid").string());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(document.GetMidi()->GetFileFormat(), 0);
    EXPECT_EQ(m_app->GetSettingString(267), m_home.Root().string() + "/");
    const std::string again = ReadBytes(Path("again.mid"));
    ASSERT_GE(again.size(), 14u);
    EXPECT_EQ(again[9], 1); // format 1

    // Save writes the sequence's own format (0 here); the framework's save does the same.
    m_answerer.asked.clear();
    document.SetModifiedFlag(true);
    document.OnFileSave();
    EXPECT_TRUE(m_answerer.asked.empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(ReadBytes(Path("again.mid"))[9], 0);
    EXPECT_TRUE(document.OnSaveDocument(Path("framework.mid").string()));
    EXPECT_EQ(ReadBytes(Path("framework.mid")), ReadBytes(Path("again.mid")));

    // Read back: the one note of the file.
    CQuillora4Doc reread;
    ASSERT_TRUE(reread.OnOpenDocument(Path("framework.mid").string()));
    int notes = 0;
    const CMidiPart* part = reread.GetMidi()->GetPart(0);
    for (int t = 0; t < part->GetTrackCount(); ++t)
        for (int m = 0; m < part->GetTrack(t)->GetMeasureCount(); ++m)
            for (int e = 0; e < part->GetTrack(t)->GetMeasure(m)->GetEventCount(); ++e)
                if (auto* note =
                        dynamic_cast<const CMidiNote*>(part->GetTrack(t)->GetMeasure(m)->GetEvent(e))) {
                    ++notes;
                    EXPECT_EQ(note->GetKey(), 60);
                    EXPECT_EQ(note->GetDuration(), 96);
                }
    EXPECT_EQ(notes, 1);
}

TEST_F(MidiDocTest, ADamagedMidiFileIsReportedWithItsPositionAndNothingIsKept) {
    struct SCase {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    std::vector<uint8_t> badStatus = kSmallFile;
    badStatus[26] = 0xF4; // the note-on's status byte: a status no file may hold
    const SCase cases[] = {
        {"header.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 0}, "This is not MIDI file at position 8"},
        {"junk.mid",
         {'M', 'T', 'r', 'k', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
         "This is not MIDI file at position 0"},
        {"status.midi", badStatus, "Wrong MIDI status byte at position 1A"},
        {"short.rmi", {'M', 'T', 'h'}, "MIDI File does not exist. at position 0"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(c.name), c.bytes);
        m_answerer.asked.clear();
        CQuillora4Doc document;
        EXPECT_FALSE(document.OnOpenDocument(Path(c.name).string()));
        ASSERT_EQ(m_answerer.asked.size(), 1u);
        EXPECT_EQ(m_answerer.asked[0].text, c.text);
        EXPECT_EQ(m_answerer.asked[0].caption, "MIDI file");
        EXPECT_EQ(m_answerer.asked[0].style & 0xF0u, MessageBoxStyle::IconHand);
        EXPECT_EQ(document.GetMidi(), nullptr);
        EXPECT_EQ(document.GetInstrumentList()->GetCount(), 0);
        EXPECT_TRUE(document.IsReady());
    }
    // Through the template a MIDI file still needs the MIDI window, which is not built: it says so.
    WriteBytes(Path("small.mid"), kSmallFile);
    m_answerer.asked.clear();
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::MidiTemplate)->OpenDocumentFile(Path("small.mid").string()),
              nullptr);
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_NE(m_answerer.asked[0].text.find(LoadString(47312)), std::string::npos);
}

// MuseScore 3 reads our MIDI file, and writes a MIDI file from our MusicXML export that we read.
TEST_F(MidiDocTest, ThePeerNotationProgramReadsOurMidiAndWritesMidiWeRead) {
    if (!musicxml_test::HasPeerReader())
        GTEST_SKIP()
            << "mscore3 (Debian package musescore3) is not installed: the MIDI peer checks are skipped";
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    // The fixture's pitches in playing order: the treble through the repeat, then the bass.
    const std::vector<int> treble{74, 71, 67, 69, 71, 74, 76, 72, 71};
    const std::vector<int> bass{43, 47, 50};

    // Our MIDI file into MusicXML: each track a part, the pitches in order (the tie over the bar line may
    // come back as two tied notes).
    ASSERT_TRUE(document->SaveAs(Path("peer.mid").string(), CQuillora4Doc::SaveMidi1, true));
    ASSERT_EQ(
        musicxml_test::ConvertWithPeerReader(Path("peer.mid"), Path("peer-from-mid.xml"), m_home.Root()), "");
    std::map<int, std::vector<int>> parts;
    for (const std::string& row : PeerRows("xml", Path("peer-from-mid.xml"))) {
        std::istringstream in(row);
        int part = -1, key = -1;
        std::string duration, tied;
        if (!(in >> part >> key >> duration))
            continue;
        in >> tied;
        if (tied != "tied")
            parts[part].push_back(key);
    }
    std::vector<int> trebleTwice = treble;
    trebleTwice.insert(trebleTwice.end(), treble.begin(), treble.end());
    trebleTwice.push_back(67);
    std::vector<int> bassTwice = bass;
    bassTwice.insert(bassTwice.end(), bass.begin(), bass.end());
    bassTwice.push_back(43);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.begin()->second, trebleTwice);
    EXPECT_EQ(std::next(parts.begin())->second, bassTwice);

    // Our MusicXML export into a MIDI file that our reader reads: the same pitches in order, and the
    // durations of the notes (in quarters of the file's resolution) as the score gives them.
    ASSERT_TRUE(document->ExportMusicXml(Path("peer.xml").string()));
    ASSERT_EQ(
        musicxml_test::ConvertWithPeerReader(Path("peer.xml"), Path("peer-from-xml.mid"), m_home.Root()), "");
    CMidiInstrumentList instruments; // outlives the sequence that uses it
    CMidi midi;
    midi.SetOwnInstrumentList(&instruments);
    CMidiFileReader reader(Path("peer-from-xml.mid").string());
    ASSERT_TRUE(reader.Read(&midi)) << reader.GetErrorText();
    std::vector<std::vector<std::pair<int, int>>> tracks; // key and duration per note, in time order
    for (int p = 0; p < midi.GetPartCount(); ++p)
        for (int t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t) {
            std::vector<std::pair<int, int>> notes;
            const CMidiTrack* track = midi.GetPart(p)->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m)
                for (int e = 0; e < track->GetMeasure(m)->GetEventCount(); ++e)
                    // A note over a bar line is read as a tie chain: its first piece stands for it.
                    if (auto* note = dynamic_cast<const CMidiNote*>(track->GetMeasure(m)->GetEvent(e));
                        note && !note->GetTiedFrom())
                        notes.emplace_back(note->GetKey(),
                                           int(int64_t(note->GetDuration()) * 120 / midi.GetResolution()));
            if (!notes.empty())
                tracks.push_back(notes);
        }
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<int> keys;
    for (const auto& [key, duration] : tracks[0])
        keys.push_back(key);
    EXPECT_EQ(keys, trebleTwice);
    keys.clear();
    for (const auto& [key, duration] : tracks[1])
        keys.push_back(key);
    EXPECT_EQ(keys, bassTwice);
    // The bass has no grace notes near it: its durations are the score's. The peer ends every note a
    // moment (one tick of its 480) early, so they are compared to the nearest 10 ticks of 120.
    std::vector<int> durations;
    for (const auto& [key, duration] : tracks[1])
        durations.push_back((duration + 5) / 10 * 10);
    EXPECT_EQ(durations, (std::vector<int>{480, 120, 240, 480, 120, 240, 480}));
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
