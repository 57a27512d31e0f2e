// Whole score files: save and load, the score record's version gates, header and damage messages, and saves
// that cannot be stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "GridTestDocument.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/PlayOrder.h"
#include "score/structure/ScoreFile.h"

#include "platform/ProgressDlg.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"

namespace {
namespace fs = std::filesystem;

// A stream over the bytes, header included, as a file would give them.
CZudWriter StreamOf(const std::vector<uint8_t>& bytes, size_t length) {
    // The stream is filled one raw byte at a time with no WriteHeader call, so the magic and
    // version come from the vector itself. A length below bytes.size() gives a file cut at that
    // point, and a larger one is held to the vector's end.
    CZudWriter stream;
    for (size_t i = 0; i < length && i < bytes.size(); ++i)
        stream.WriteU8(bytes[i]);
    return stream;
}

// Binary mode keeps the bytes as they are on platforms that translate line ends. A path that
// cannot be opened leaves the stream failed, so the iterator pair is already at its end and the
// result is an empty vector.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The structure and the saved fields of a score, without ids.
std::string Describe(const CScore& score) {
    // The score becomes plain text so that two scores can be compared with one EXPECT_EQ and a
    // mismatch shows the text that differs. A field that is not printed here is not compared by
    // the round-trip tests, so a newly saved field needs an entry below. Ids stay out because
    // loading gives the objects new ones.
    std::ostringstream out;
    int32_t unit = 0, dots = 0, rate = 0;
    // The three variables are filled by reference. Volumes are sampled at devices 0 and 31, the
    // two BuildScore changes, and a score with no drum part prints index -1, which no real part
    // index can equal.
    score.GetDefaultTempo(unit, dots, rate);
    out << "title '" << score.GetTitle() << "' composer '" << score.GetComposer() << "' tempo " << unit << '/'
        << dots << '/' << rate << " layout " << score.GetParam(0) << " volumes " << score.GetLeftVolume(0)
        << ',' << score.GetRightVolume(0) << ',' << score.GetLeftVolume(31) << ',' << score.GetRightVolume(31)
        << " drum part " << (score.GetDrumPart() ? score.GetDrumPart()->GetPartIndex() : -1) << '\n';
    // The score's tables.
    const CInstrumentTable& instruments = score.GetInstrumentTable();
    out << "instruments " << instruments.GetCount();
    for (int i = 0; i < instruments.GetCount(); ++i)
        out << " '" << instruments.GetName(i) << "'/" << instruments.GetProgram(i);
    out << "\ndrum track";
    for (const CDrumStyle& style : score.GetDrumTrackSettings().GetEntries())
        out << " '" << style.GetName() << "'@" << style.GetFirstMeasure();
    out << "\ntext styles " << score.GetTextStyles().GetStyles().size() << '\n';
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        out << "part '" << part->GetName() << "' params";
        for (int i = 0; i < 4; ++i)
            out << ' ' << part->GetParam(i);
        const CSystemManager* grid = part->GetSystemManager();
        out << " staves " << grid->GetStaffCount() << " systems " << grid->GetSystemCount() << '\n';
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            out << " staff '" << staff->GetOwnName() << "' abbr '" << staff->GetOwnAbbreviation()
                << "' ossia " << staff->GetOssiaKind() << " flags " << staff->GetGroupFlags() << " entry "
                << staff->GetInstrumentIndex() << " programs";
            DumpProgramsAndDrums(out, *staff);
            // Spanning chunks are compared by count, order and tag text; their contents are not
            // printed, so a change inside one would not show in the result.
            out << " spanning";
            for (int i = 0; i < staff->GetLongChunkCount(); ++i)
                out << ' ' << TagText(staff->GetLongChunk(i)->GetTag());
            out << '\n';
        }
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            const CSystem* system = grid->GetSystem(column);
            // The time signature pointer may be null, and such a system prints a meter of 0. The
            // barline pointers are used without a check, so each system described here must have
            // both a left and a right barline.
            const CTimeSignatureChunk* meter = system->GetTimeSignature();
            out << " system width " << system->GetStoredWidth() << " meter "
                << (meter ? meter->GetMeasureDuration() : 0) << " barlines "
                << system->GetLeftBarline()->GetType() << '/' << system->GetRightBarline()->GetType() << " #"
                << system->GetLeftBarline()->GetMeasureNumber();
            for (const CBarlineChunk* barline : {system->GetLeftBarline(), system->GetRightBarline()})
                out << " repeat " << barline->GetParam(CBarlineChunk::ParamRepeatCount) << " endings "
                    << barline->GetEndingMask() << '/' << barline->GetEndingEnd();
            out << '\n';
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                const CMeasure* measure = system->GetMeasure(row);
                out << "  measure visible " << measure->IsVisible() << " repeat " << measure->IsRepeatLast()
                    << " params";
                for (int i = 0; i < CMeasure::ParamCount; ++i)
                    out << ' ' << measure->GetParam(i);
                out << " filled " << measure->GetFilledDuration() << " chunks";
                for (int i = 0; i < measure->GetChunkCount(); ++i) {
                    const CMeasureChunk* chunk = measure->GetChunk(i);
                    out << ' ' << chunk->GetTag() << '@' << chunk->GetPosition();
                    // Chunks that are not vertical events add just their tag number and position.
                    // An event also adds its onset and voice count, values that depend on the
                    // event times having been computed before the score is described.
                    if (auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) {
                        out << "=" << event->GetOnset() << '/' << event->CountVoices(false);
                        // Slots are walked by number and empty ones skipped, but the slot number
                        // is printed with each voice. A chord that came back in another slot would
                        // therefore change the text even though the count of voices stayed the
                        // same.
                        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                            const CDurationChunk* voice = event->GetVoiceChunk(slot);
                            if (!voice)
                                continue;
                            out << " v" << slot << ' ' << TagText(voice->GetTag()) << ' '
                                << voice->GetNoteValue() << '.' << voice->GetDots();
                            // A voice that is not a stem chunk, for which the cast gives null,
                            // adds no note heads. For chords the position words are printed in
                            // note order, so a reordering of the heads counts as a difference.
                            if (const auto* chord = dynamic_cast<const CStemChunk*>(voice)) {
                                for (int n = 0; n < chord->GetNoteCount(); ++n)
                                    out << " h" << chord->GetNoteAt(n)->GetPositionWord();
                            }
                        }
                    }
                }
                out << '\n';
            }
        }
    }
    return out.str();
}

// Fixture for the tests that use a score and a folder on disk. The folder is made before each test
// and removed after it, including after a failed ASSERT, because gtest still calls TearDown then.
class ScoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The path joins the run's random seed and the test's name, so two tests of this fixture
        // do not share a folder. A run that was stopped early can leave the same path behind,
        // which is why it is removed before it is created: some tests count the entries in it and
        // expect exactly one.
        folder = fs::temp_directory_path() /
                 ("quillora-scorefile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Two parts with meters, formats, names and a chord in every measure.
    void BuildScore(CGridTestDocument& document) {
        CScore& score = *document.score;
        score.SetTitleAndComposer("Sonata", "Anonymous");
        score.SetDefaultTempoDirect(3, 1, 72);
        score.SetParamDirect(0, 1);
        // Device 0 gets two different values so that swapped left and right volumes would show,
        // and device 31 gets the lowest and highest 16-bit values. Together they cover both ends
        // of the 32-device table.
        score.SetVolumes(0, 100, 200);
        score.SetVolumes(31, 0, 0xFFFF);
        // The first part has two staves and three systems, the second one staff and two systems.
        // Later tests index into this shape, for example staff 1 and system 2 of the first part,
        // so changing the sizes breaks them.
        CPart* first = document.AddPart(101, 2, 3);
        CPart* second = document.AddPart(102, 1, 2);
        first->SetName("Piano");
        first->SetParamDirect(CPart::ParamShowTitle, 1);
        first->SetParamDirect(CPart::ParamTitleOffset, 345);
        second->SetName("Violin");
        second->SetParamDirect(CPart::ParamComposerOffset, -7);
        score.SetDrumPart(second);
        first->GetSystemManager()->GetStaff(1)->SetNameText("Left hand");
        // The transaction is given no history, only the document and its counter, and no Begin or
        // End is called around the one edit made through it. The 3/4 meter goes to the middle
        // system, so the systems of the part do not all describe alike.
        COperationTransaction direct(&document, nullptr, &document.counter);
        first->GetSystemManager()->GetSystem(1)->SetTimeSignature(&direct, 3, 4);
        // Ids for the added chunks are handed out by hand from 9000, two for each measure: one for
        // the event and one for its chord. With 2 x 3 + 1 x 2 = 8 measures they run from 9000 to
        // 9015, clear of the part ids 101 and 102.
        int32_t id = 9000;
        for (CPart* part : {first, second}) {
            CSystemManager* grid = part->GetSystemManager();
            for (int column = 0; column < grid->GetSystemCount(); ++column) {
                CSystem* system = grid->GetSystem(column);
                for (int row = 0; row < system->GetMeasureCount(); ++row) {
                    CMeasure* measure = system->GetMeasure(row);
                    measure->SetParamDirect(CMeasure::ParamDistanceAbove, 1000 + row);
                    auto event = std::make_unique<CVerticalEventChunk>(id++);
                    // The position depends on the column, so system 0 has its event at 0x2000 and
                    // system 2 at 0x2200. Events that came back under the wrong system would then
                    // change the description.
                    event->SetMeasurePosition(0x2000 + 0x100 * column);
                    int32_t voice = 0;
                    EXPECT_TRUE(event->TakeVoiceChunk(new CStemChunk(id++, CDurationChunk::kHalf), voice));
                    // Ownership of the event passes to the measure here, after the chord has been
                    // put into it. The times are computed last, when the measure already holds the
                    // event with its voice.
                    measure->AddChunk(event.release());
                    measure->ComputeEventTimes(false);
                }
            }
        }
        first->GetSystemManager()->GetSystem(2)->GetMeasure(0)->SetRepeatLast(true);
    }

    fs::path folder;
};

// ---- Save and load
// ------------------------------------------------------------------------------------------

TEST_F(ScoreFile, SaveThenLoadKeepsStructureAndFieldsWithFreshIds) {
    CGridTestDocument source;
    BuildScore(source);
    const fs::path path = folder / "score.zud";
    const CScoreFile::SResult saved = CScoreFile::SaveFile(*source.score, path);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(ReadAll(path).size() > 6, true);

    CGridTestDocument target;
    // The source ids, 101, 102 and the 9000 range, all lie below 50000. A loaded part whose id is
    // above 50000 therefore took it from the target's counter and not from the file.
    target.counter = 50000;
    CScoreFile::SResult result;
    std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(&target, path, result);
    ASSERT_TRUE(loaded) << result.message;
    EXPECT_EQ(result.messageId, 0u);
    EXPECT_EQ(Describe(*loaded), Describe(*source.score));
    EXPECT_TRUE(loaded->GridIsComplete());
    EXPECT_GT(loaded->GetPart(0)->GetId(), 50000);
    EXPECT_EQ(loaded->GetDrumPart(), loaded->GetPart(1));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The progress dialog is driven without a window: the factory's RunModal runs a windowless loop
// that copies each tick over the one before, so after the load the recording holds the final
// state. The expected status shows the file name without its folder.
TEST_F(ScoreFile, LoadingRunsUnderAProgressDialog) {
    CGridTestDocument source;
    BuildScore(source);
    const fs::path path = folder / "progress.zud";
    ASSERT_TRUE(CScoreFile::SaveFile(*source.score, path).ok);
    // Records what the dialog shows at its last tick.
    struct CRecording : IProgressWindowFactory {
        void RunModal(CProgressDlg& dialog) override {
            CWindowlessProgress inner(1);
            inner.onTick = [this](CProgressDlg&, const CProgressDlg::STick& tick) { last = tick; };
            inner.RunModal(dialog);
        }
        CProgressDlg::STick last;
    } recording;
    // The factory is shared by the whole process and points at a local object of this test. It is
    // set back to null before the first ASSERT after the load, since an ASSERT returns at once and
    // would leave later tests with a pointer to a dead object.
    CProgressDlg::SetWindowFactory(&recording);
    CGridTestDocument target;
    CScoreFile::SResult result;
    std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(&target, path, result);
    CProgressDlg::SetWindowFactory(nullptr);
    ASSERT_TRUE(loaded) << result.message;
    EXPECT_EQ(recording.last.status, "Loading file\nprogress.zud\nplease wait...");
    EXPECT_EQ(recording.last.barPosition, 1000);
    EXPECT_TRUE(recording.last.done);
}

// The score record is written by hand with the part ids swapped, while the part records follow in
// their old order. If loading took the record order, Piano would come first; the list puts Violin
// at index 0. The drum part is found by its id, so it is still Violin, now at the new index.
TEST_F(ScoreFile, PartOrderFollowsTheIdListNotTheRecordOrder) {
    CGridTestDocument source;
    BuildScore(source);
    CScore& score = *source.score;
    CZudWriter writer(folder / "swapped.zud");
    writer.WriteHeader();
    // The order inside the record is fixed: the part count, that many ids, then the remaining
    // score fields from WriteBody. The record has to be ended before the parts are saved, because
    // they are records of their own beside it and not inside it.
    writer.BeginRecord(MakeTag("scor"), 0);
    writer.WriteU16(2);
    writer.WriteI32(score.GetPart(1)->GetId());
    writer.WriteI32(score.GetPart(0)->GetId());
    CScoreFile::WriteBody(score, writer);
    writer.EndRecord();
    score.GetPart(0)->Save(writer, false);
    score.GetPart(1)->Save(writer, false);
    ASSERT_TRUE(writer.SaveFile());

    CGridTestDocument target;
    CScoreFile::SResult result;
    std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(&target, folder / "swapped.zud", result);
    ASSERT_TRUE(loaded) << result.message;
    ASSERT_EQ(loaded->GetPartCount(), 2);
    EXPECT_EQ(loaded->GetPart(0)->GetName(), "Violin");
    EXPECT_EQ(loaded->GetPart(1)->GetName(), "Piano");
    EXPECT_EQ(loaded->GetPart(0)->GetPartIndex(), 0);
    EXPECT_EQ(loaded->GetDrumPart(), loaded->GetPart(0));
}

// ---- Version gates
// ------------------------------------------------------------------------------------------

// A score record of the version with no parts, field by field as the record table gives it.
std::vector<uint8_t> GoldenFile(const char (&magic)[5], uint16_t version, uint8_t drumKitFill = 7) {
    // The fields are added in the exact order they are read, with a version test around each one
    // that not every version has. Strings are put in with their kind byte whatever the version, so
    // a stream before 583 must also go through WithStrings. The magic parameter is an array of
    // five chars, so a literal must have exactly four characters plus the closing zero.
    CRecordBytes body;
    body.U16(0);                         // part count
    body.Text("Title").Text("Composer"); // strings carry their kind from 583 on
    body.U16(5).U8(0).U16(90);           // tempo: eighth, no dot, 90
    body.U16(0).U16(0);                  // instrument table: count, set
    body.U32(0);                         // text styles
    body.U32(0).U32(0);                  // settings blocks
    if (version >= 581)
        body.U8(0); // palette state: not valid
    body.U16(0);    // drum-track patterns
    if (version >= 513)
        body.U32(0); // drum part id
    // This block exists up to version 575 and is gone from 576. Its 25 bytes count up from
    // drumKitFill, 7 to 31 by default, so the first value is easy to recognise after loading.
    if (version < 576)
        for (int i = 0; i < 25; ++i)
            body.U8(uint8_t(drumKitFill + i));
    // Each of the 32 devices takes two u16 values, left then right. Device 3 alone differs from
    // 0xFFFF, so a read that is off by one device or swaps the sides does not give 0x1234 as its
    // left volume.
    if (version >= 528)
        for (int device = 0; device < 32; ++device)
            body.U16(device == 3 ? 0x1234 : 0xFFFF).U16(device == 3 ? 0x0567 : 0xFFFF);
    if (version >= 525)
        body.U32(70).U32(110);
    if (version >= 516)
        body.U8(1);
    // The file header is 6 bytes, the magic and a u16 version. The record header takes 10 more:
    // tag at 6, length at 10 and id at 12. The body thus starts at 16 with the part count, and the
    // title at 18. The functions below that patch bytes rely on these offsets.
    CRecordBytes file;
    file.U32(MakeTag(magic)).U16(version);
    file.Raw(CRecordBytes::Record("scor", 1, body).bytes);
    return file.bytes;
}

std::vector<uint8_t> WithStrings(std::vector<uint8_t> bytes, uint16_t version) {
    // Before 583 a string has no kind byte: drop the kind bytes of the title and the composer.
    if (version >= 583)
        return bytes;
    // The title's kind byte is at 18. Once it is erased, the title takes 2 length bytes and 5
    // letters, 18 to 24, so the composer's kind byte is now at 25, which is title + 2 + 5. The
    // second offset is right only after the first erase and only for a five-letter title.
    const size_t title = 6 + 10 + 2; // header, record header, part count
    bytes.erase(bytes.begin() + std::ptrdiff_t(title));
    bytes.erase(bytes.begin() + std::ptrdiff_t(title + 2 + 5));
    // The record length shrinks by the two bytes.
    const uint16_t length = uint16_t((bytes[10] << 8 | bytes[11]) - 2);
    bytes[10] = uint8_t(length >> 8);
    bytes[11] = uint8_t(length);
    return bytes;
}

TEST_F(ScoreFile, ScoreRecordVersionGates) {
    struct SCase {
        uint16_t version;
        int32_t layoutFlag;
        int32_t leftVolume3;
        bool drumKitRead;
    };
    // The versions lie on both sides of the gates: 515 is before the layout flag of 516, 522
    // before the volumes of 528, 575 is the last with the drum kit bytes, and 580 and 585 lie
    // either side of the string kind byte of 583. A field the version does not have must come back
    // as its default, such as 0xFFFF for a volume.
    for (const SCase& c :
         {SCase{515, 0, 0xFFFF, true}, SCase{522, 1, 0xFFFF, true}, SCase{528, 1, 0x1234, true},
          SCase{575, 1, 0x1234, true}, SCase{580, 1, 0x1234, false}, SCase{585, 1, 0x1234, false}}) {
        CGridTestDocument document;
        const std::vector<uint8_t> bytes = WithStrings(GoldenFile("ZUD ", c.version), c.version);
        CZudWriter stream = StreamOf(bytes, bytes.size());
        CZudReader reader(stream, &document);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &document, reader);
        ASSERT_TRUE(result.ok) << c.version << ' ' << result.message;
        // Having no bytes left shows that the reader took each field at its right width. One gate
        // off by a version would leave bytes over or run past the end, even if the fields checked
        // below happened to match.
        EXPECT_TRUE(reader.AtEnd()) << c.version;
        EXPECT_EQ(score.GetTitle(), "Title") << c.version;
        EXPECT_EQ(score.GetComposer(), "Composer") << c.version;
        int32_t unit = 0, dots = 0, rate = 0;
        score.GetDefaultTempo(unit, dots, rate);
        EXPECT_EQ(rate, 90) << c.version;
        EXPECT_EQ(score.GetParam(0), c.layoutFlag) << c.version;
        EXPECT_EQ(score.GetLeftVolume(3), c.leftVolume3) << c.version;
        // The comparison works both ways: up to 575 the first of the 25 bytes, 7, must arrive in
        // this place, and from 576 the place must hold something else.
        EXPECT_EQ(reader.GetDrumKits().GetKits()[4][0] == 7, c.drumKitRead) << c.version;
    }
}

TEST_F(ScoreFile, ScoreRecordLengthIsNotUsedOnReadingButTheDataEndIs) {
    // A score record longer than 65535 bytes carries its length wrapped: whatever the length field says,
    // a complete body loads as the file it is.
    CGridTestDocument source;
    BuildScore(source);
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*source.score, whole, false));
    const std::vector<uint8_t> original = WrittenBytes(whole);
    const size_t length = size_t(original[10] << 8 | original[11]);
    // The values cover a length of nothing, one smaller than the record header, the bare header of
    // 10 bytes, one byte too few or too many, and the largest the field can hold. Each must give
    // the same score, as the fields of this record are read one after another without regard to
    // its length.
    for (size_t wrong : {size_t(0), size_t(1), size_t(10), length - 1, length + 1, size_t(0xFFFF)}) {
        std::vector<uint8_t> bytes = original;
        bytes[10] = uint8_t(wrong >> 8);
        bytes[11] = uint8_t(wrong);
        CGridTestDocument target;
        CZudWriter stream = StreamOf(bytes, bytes.size());
        CZudReader reader(stream, &target);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &target, reader);
        ASSERT_TRUE(result.ok) << wrong << ' ' << result.message;
        EXPECT_EQ(Describe(score), Describe(*source.score)) << wrong;
    }

    // A real score record past 65535 bytes (a long title and composer), its length stored wrapped.
    {
        const std::string title(40000, 'T'), composer(30000, 'C');
        CRecordBytes text;
        text.Text(title).Text(composer);
        std::vector<uint8_t> bytes = GoldenFile("ZUD ", 585);
        const size_t at = 6 + 10 + 2; // header, record header, part count
        // The two stored strings take 19 bytes: a kind byte and a u16 length for each, plus 5 and
        // 8 letters. They are cut out as one block and replaced by the long ones, whose lengths of
        // 40000 and 30000 each still fit in a u16.
        const size_t stored = 2 * 3 + 5 + 8;
        bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + stored));
        bytes.insert(bytes.begin() + std::ptrdiff_t(at), text.bytes.begin(), text.bytes.end());
        // The record is now 70183 bytes long: 10 of header, 70006 of strings and 167 of other
        // fields. Storing just the low 16 bits gives 70183 - 65536 = 4647, which is the wrapped
        // length the loader meets.
        const size_t recordLength = bytes.size() - 6;
        ASSERT_GT(recordLength, 0xFFFFu);
        bytes[10] = uint8_t(recordLength >> 8);
        bytes[11] = uint8_t(recordLength);
        CGridTestDocument target;
        CZudWriter stream = StreamOf(bytes, bytes.size());
        CZudReader reader(stream, &target);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &target, reader);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_EQ(score.GetTitle(), title);
        EXPECT_EQ(score.GetComposer(), composer);
        int32_t unit = 0, dots = 0, rate = 0;
        score.GetDefaultTempo(unit, dots, rate);
        EXPECT_EQ(rate, 90);
        EXPECT_EQ(score.GetLeftVolume(3), 0x1234);
        EXPECT_EQ(score.GetParam(0), 1);
    }

    // A file cut anywhere inside the score record fails cleanly and leaves nothing behind, even when the
    // length field claims the record ends before the cut.
    const std::vector<uint8_t> golden = GoldenFile("ZUD ", 585);
    // The cuts run from the bare 6-byte header to one byte short of the full file, so no pass sees
    // a complete record.
    for (size_t end = 6; end < golden.size(); ++end) {
        for (bool shortLength : {false, true}) {
            std::vector<uint8_t> bytes(golden.begin(), golden.begin() + std::ptrdiff_t(end));
            // The length field is at bytes 10 and 11, so it can be changed only when at least 12
            // bytes are left. With a cut at 50 the stored length becomes 44, and the record seems
            // to end exactly where the data does. The load still has to fail, because fields are
            // owed after that point.
            if (shortLength && end >= 12) {
                bytes[10] = 0;
                bytes[11] = uint8_t(std::min<size_t>(end - 6, 0xFF));
            }
            CGridTestDocument target;
            CZudWriter stream = StreamOf(bytes, bytes.size());
            CZudReader reader(stream, &target);
            CScore score;
            const CScoreFile::SResult result = CScoreFile::LoadZud(score, &target, reader);
            EXPECT_FALSE(result.ok) << end;
            EXPECT_EQ(result.messageId, CScoreFile::kMessageFileCorrupted) << end;
            EXPECT_EQ(score.GetPartCount(), 0) << end;
        }
    }
}

// The page-template set of a new part as a stream of the version stores it: mode 1, paper kind 4 and
// orientation 2 (u16 each); four default templates (Letter 77724 x 100584, half-inch margins, paper kind 4,
// orientation 2, empty name, side value 5, no adjustments); no page templates.
std::vector<uint8_t> DefaultPageTemplateSetBytes(uint16_t version) {
    // The block's size depends on the version because the gates apply inside each of the four
    // templates. A template takes 21 bytes in version 517, where margins are u16, and 46 in 585,
    // so the whole block is 6 + 4 x 21 + 4 = 94 or 6 + 4 x 46 + 4 = 194 bytes.
    CRecordBytes set;
    set.U16(1).U16(4).U16(2);
    for (int i = 0; i < 4; ++i) {
        set.U32(77724).U32(100584);
        for (int margin = 0; margin < 4; ++margin) {
            if (version >= 518)
                set.U32(4572);
            else
                set.U16(4572);
        }
        set.U8(4).U8(2);
        if (version >= 583)
            set.U8(3); // the name's kind
        set.U16(0).U8(5);
        if (version >= 518)
            set.U32(0).U32(0);
        if (version >= 578)
            set.U32(0).U32(0);
    }
    set.U32(0);
    return set.bytes;
}

// A file of the version with one part record (id 77, "Solo", title shown, offsets 40 and 50 where the version
// has them, the given page-template block, no staves and no systems) that the score lists.
std::vector<uint8_t> FileWithPart(uint16_t version, const std::vector<uint8_t>& pageTemplates) {
    // The part's body is built first, then the score record is changed to list it, and last the
    // part record is appended. The id 77 must be the same in the score's list and in the record
    // header, as that is how the two are matched.
    CRecordBytes part;
    // The part's own name is a string of the version's form too.
    if (version >= 583)
        part.U8(3);
    part.U16(4);
    part.bytes.insert(part.bytes.end(), {'S', 'o', 'l', 'o'});
    part.U8(1).U8(0);
    if (version >= 523)
        part.U32(40).U32(50);
    part.Raw(pageTemplates);
    part.U16(0).U16(0); // no staves, no systems
    part.U16(0);        // no source page images
    // WithStrings has to run before the part count and id are patched in, since it expects the
    // title right behind the count at byte 18. The id then goes in at 18, ahead of the title, and
    // the record length grows by its 4 bytes.
    std::vector<uint8_t> bytes = WithStrings(GoldenFile("ZUD ", version), version);
    // The score lists the part: part count 1 and its id.
    bytes[16] = 0;
    bytes[17] = 1;
    bytes.insert(bytes.begin() + 18, {0, 0, 0, 77});
    const uint16_t length = uint16_t((bytes[10] << 8 | bytes[11]) + 4);
    bytes[10] = uint8_t(length >> 8);
    bytes[11] = uint8_t(length);
    const std::vector<uint8_t> record = CRecordBytes::Record("part", 77, part).bytes;
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// Versions 522 and 523 stand on either side of the offsets' gate, so the earlier one must give 0
// for both. Version 517 adds the u16 margins of the page templates. Comparing with a default-built
// set checks the whole block, and a wrong size there would also upset what follows it.
TEST_F(ScoreFile, PartOffsetsFromVersion523) {
    for (uint16_t version : {517, 522, 523, 585}) {
        const std::vector<uint8_t> bytes = FileWithPart(version, DefaultPageTemplateSetBytes(version));
        CGridTestDocument document;
        CZudWriter stream = StreamOf(bytes, bytes.size());
        CZudReader reader(stream, &document);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &document, reader);
        ASSERT_TRUE(result.ok) << version << ' ' << result.message;
        ASSERT_EQ(score.GetPartCount(), 1);
        EXPECT_EQ(score.GetPart(0)->GetName(), "Solo");
        EXPECT_EQ(score.GetPart(0)->GetParam(CPart::ParamShowTitle), 1);
        EXPECT_EQ(score.GetPart(0)->GetParam(CPart::ParamTitleOffset), version >= 523 ? 40 : 0);
        EXPECT_EQ(score.GetPart(0)->GetParam(CPart::ParamComposerOffset), version >= 523 ? 50 : 0);
        EXPECT_TRUE(score.GetPart(0)->GetPageTemplates() == CPageTemplateSet()) << version;
    }
}

// A file that ends inside a part's page-template block fails the load with a message.
TEST_F(ScoreFile, FileCutInsideThePageTemplateBlockFailsTheLoad) {
    const std::vector<uint8_t> block = DefaultPageTemplateSetBytes(585);
    const std::vector<uint8_t> whole = FileWithPart(585, block);
    // The block is found by its contents, so no offset has to be kept in step with the record
    // layout. If it were not found, the search would give whole.size(), which the ASSERT stops
    // before a cut is made.
    const size_t blockStart =
        size_t(std::search(whole.begin(), whole.end(), block.begin(), block.end()) - whole.begin());
    ASSERT_LT(blockStart, whole.size());
    // The cuts fall after the first byte, within the first template, and 192 bytes into the
    // 194-byte block. The last one splits the closing u32 count, so the four default templates are
    // complete and the load must still fail.
    for (size_t cut : {size_t(1), size_t(40), block.size() - 2}) {
        CGridTestDocument document;
        CZudWriter stream = StreamOf(whole, blockStart + cut);
        CZudReader reader(stream, &document);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &document, reader);
        EXPECT_FALSE(result.ok) << cut;
        EXPECT_FALSE(result.message.empty()) << cut;
    }
}

// ---- Header and damage
// --------------------------------------------------------------------------------------

TEST_F(ScoreFile, HeaderMessages) {
    struct SCase {
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t messageId;
        const char* text;
    };
    // Version 585 loads and 586 is refused as incorrect, while 511 is reported as a corrupted file
    // and not as a version problem. Two bytes are too few for the magic, so they count as no score
    // file. A null text means the wording is not compared, just that a message is there.
    const SCase cases[] = {
        {GoldenFile("ROZU", 585), true, 0, ""},
        {GoldenFile("ZUD ", 585), true, 0, ""},
        {GoldenFile("ZUD ", 586), false, CScoreFile::kMessageIncorrectVersion, "Incorrect file version"},
        {GoldenFile("ZUDX", 585), false, CScoreFile::kMessageNotScoreFile, nullptr},
        {GoldenFile("ZUD ", 511), false, CScoreFile::kMessageFileCorrupted, "File corrupted"},
        {{'Z', 'U'}, false, CScoreFile::kMessageNotScoreFile, nullptr},
    };
    for (const SCase& c : cases) {
        CGridTestDocument document;
        CZudWriter stream = StreamOf(c.bytes, c.bytes.size());
        CZudReader reader(stream, &document);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &document, reader);
        EXPECT_EQ(result.ok, c.ok) << c.messageId;
        EXPECT_EQ(result.messageId, c.messageId);
        if (c.text) {
            EXPECT_EQ(result.message, c.text);
        }
        EXPECT_EQ(result.message.empty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(score.GetTitle(), "Title");
        }
    }
}

// A record's length includes its own 10-byte header, so zero is not a possible value, and stepping
// by it would not move forward in the file. The damage is tried through LoadFile, which must
// return null, and through LoadZud, which is given a score of the caller's and must leave it
// without parts.
TEST_F(ScoreFile, ZeroLengthRecordIsACorruptedFileAndNothingStays) {
    CGridTestDocument source;
    BuildScore(source);
    const fs::path path = folder / "score.zud";
    ASSERT_TRUE(CScoreFile::SaveFile(*source.score, path).ok);
    std::vector<uint8_t> bytes = ReadAll(path);
    // The length field of the first record after the score record.
    const size_t scoreLength = size_t(bytes[10] << 8 | bytes[11]);
    const size_t next = 6 + scoreLength;
    ASSERT_LT(next + 6, bytes.size());
    bytes[next + 4] = 0;
    bytes[next + 5] = 0;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and
    // LoadFile below opens a file that is fully written.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    CGridTestDocument target;
    CScoreFile::SResult result;
    EXPECT_EQ(CScoreFile::LoadFile(&target, path, result), nullptr);
    EXPECT_EQ(result.messageId, CScoreFile::kMessageFileCorrupted);
    EXPECT_EQ(result.message, "File corrupted");

    // Loaded into a given score, the failure leaves it without parts.
    CZudWriter stream = StreamOf(bytes, bytes.size());
    CZudReader reader(stream, &target);
    CScore score;
    EXPECT_FALSE(CScoreFile::LoadZud(score, &target, reader).ok);
    EXPECT_EQ(score.GetPartCount(), 0);
}

TEST_F(ScoreFile, EveryTruncationAndRandomDamageFailsCleanly) {
    CGridTestDocument source;
    BuildScore(source);
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*source.score, whole, false));
    const std::vector<uint8_t> original = WrittenBytes(whole);

    // Each call uses a new document and score, so no load can affect the next. It checks what must
    // hold whichever way the load ends: a success gives a complete grid, and a failure gives a
    // message, no parts and the same number of instruments as before. The caller decides whether
    // success itself was expected.
    auto load = [](const std::vector<uint8_t>& bytes, size_t length) {
        CGridTestDocument target;
        CZudWriter stream = StreamOf(bytes, length);
        CZudReader reader(stream, &target);
        CScore score;
        const int instrumentsBefore = target.instruments.GetCount();
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &target, reader);
        if (result.ok) {
            EXPECT_TRUE(score.GridIsComplete());
        } else {
            EXPECT_FALSE(result.message.empty()) << length;
            EXPECT_EQ(score.GetPartCount(), 0);
            // The instruments the staves read took leave the document's list with them.
            EXPECT_EQ(target.instruments.GetCount(), instrumentsBefore) << length;
        }
        return result.ok;
    };
    for (size_t length = 0; length < original.size(); ++length) {
        // A cut at the end of a part's records still gives a file of whole parts; any other cut fails.
        load(original, length);
    }
    EXPECT_TRUE(load(original, original.size()));
    EXPECT_FALSE(load(original, original.size() - 1));

    // The seed is fixed and the standard defines the output of mt19937, so a round that fails can
    // be repeated with the same damage.
    std::mt19937 random(6061);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> damaged = original;
        // From 1 to 6 bytes are overwritten in each round, at offsets from 6 up, so the magic and
        // version stay intact and the damage reaches the record reading. The result is not
        // asserted, because a changed byte may still give a valid score, such as one with another
        // letter in a name.
        const int flips = 1 + int(random() % 6);
        for (int i = 0; i < flips; ++i)
            damaged[6 + random() % (damaged.size() - 6)] = uint8_t(random());
        load(damaged, damaged.size());
    }
}

// ---- Saves that cannot be stored
// ----------------------------------------------------------------------------

TEST_F(ScoreFile, StaffRecordPastTheLengthLimitFailsAndLeavesTheFile) {
    CGridTestDocument source;
    BuildScore(source);
    const fs::path path = folder / "score.zud";
    ASSERT_TRUE(CScoreFile::SaveFile(*source.score, path).ok);
    const std::vector<uint8_t> before = ReadAll(path);

    // A staff whose record would need more than 65535 bytes.
    source.score->GetPart(0)->GetSystemManager()->GetStaff(0)->SetNameText(std::string(65530, 'x'));
    // The name alone takes 65530 bytes, and with the 10-byte record header that makes 65540, over
    // the u16 limit. Unlike the score record, whose length may wrap, a staff record of this size
    // makes the save fail. The file from the first save must keep its bytes, and nothing else may
    // be left in the folder.
    const CScoreFile::SResult result = CScoreFile::SaveFile(*source.score, path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messageId, CScoreFile::kMessageScoreTooLarge);
    EXPECT_EQ(result.message, "The score is too large to be saved");
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
} // namespace

namespace {
// Saving does not create folders. The message has to contain the full path, so the user can see
// where the write was tried, and the folder must still be absent afterwards.
TEST_F(ScoreFile, SaveIntoAMissingFolderFailsWithThePath) {
    CGridTestDocument source;
    BuildScore(source);
    const fs::path path = folder / "missing" / "score.zud";
    const CScoreFile::SResult result = CScoreFile::SaveFile(*source.score, path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messageId, CScoreFile::kMessageCannotWriteFile);
    EXPECT_NE(result.message.find(path.string()), std::string::npos) << result.message;
    EXPECT_FALSE(fs::exists(folder / "missing"));
}
} // namespace

namespace {
TEST_F(ScoreFile, RozuMagicLoadsLikeZud) {
    CGridTestDocument source;
    BuildScore(source);
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*source.score, whole, false));
    std::vector<uint8_t> bytes = WrittenBytes(whole);
    std::string described[2];
    // The first pass loads the bytes as saved, and the second changes the four magic bytes and
    // nothing else. Any difference between the two descriptions can then come only from the magic.
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            std::copy_n("ROZU", 4, bytes.begin());
        CGridTestDocument target;
        CZudWriter stream = StreamOf(bytes, bytes.size());
        CZudReader reader(stream, &target);
        CScore score;
        ASSERT_TRUE(CScoreFile::LoadZud(score, &target, reader).ok) << i;
        described[i] = Describe(score);
    }
    EXPECT_EQ(described[1], described[0]);
    EXPECT_EQ(described[0], Describe(*source.score));
}
} // namespace

namespace {
// Records repeated in the file (a copy of the same id) can never be claimed: the id map hands out the last
// record of an id. A copy placed before its original must not take the original's contents, and no object
// that stays may keep a link to a freed copy; the score loads as it was saved.
TEST_F(ScoreFile, RepeatedRecordsLoadAsTheOriginal) {
    CGridTestDocument source;
    BuildScore(source);
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*source.score, whole, false));
    const std::vector<uint8_t> original = WrittenBytes(whole);
    const size_t firstAfterScore = 6 + size_t(original[10] << 8 | original[11]);
    // The first record of each tag after the score record.
    std::map<uint32_t, std::vector<uint8_t>> firstRecord;
    // The loop needs 10 bytes for a record header and then steps by the record's length. The
    // ASSERT on a length of at least 10 also makes sure that it moves forward. As emplace does not
    // replace an entry that exists, the map keeps the first record of each tag.
    for (size_t at = firstAfterScore; at + 10 <= original.size();) {
        const uint32_t tag =
            uint32_t(original[at] << 24 | original[at + 1] << 16 | original[at + 2] << 8 | original[at + 3]);
        const size_t length = size_t(original[at + 4] << 8 | original[at + 5]);
        ASSERT_GE(length, 10u);
        firstRecord.emplace(tag, std::vector<uint8_t>(original.begin() + std::ptrdiff_t(at),
                                                      original.begin() + std::ptrdiff_t(at + length)));
        at += length;
    }
    struct SCopy {
        const char* tag;
        bool atEnd;
    };
    // A copy at the end comes after its original and is the last record of its id, while one at
    // the front comes before it. The cases therefore cover both the copy and the original as the
    // record that is not claimed.
    const std::vector<std::vector<SCopy>> cases = {
        {{"part", true}},
        {{"staf", true}},
        {{"syst", false}},
        {{"meas", false}},
        // The copy of the system takes the measures the copy of the staff links as well.
        {{"syst", false}, {"staf", true}},
    };
    for (const std::vector<SCopy>& copies : cases) {
        std::vector<uint8_t> bytes = original;
        std::string label;
        for (const SCopy& copy : copies) {
            const uint32_t tag = uint32_t(copy.tag[0]) << 24 | uint32_t(copy.tag[1]) << 16 |
                                 uint32_t(copy.tag[2]) << 8 | uint32_t(copy.tag[3]);
            const std::vector<uint8_t>& record = firstRecord.at(tag);
            // Copies go in behind the score record or at the very end, so its bytes and length
            // stay untouched. The bytes come from the map and not from the vector being changed,
            // so the insert cannot invalidate its own source.
            bytes.insert(copy.atEnd ? bytes.end() : bytes.begin() + std::ptrdiff_t(firstAfterScore),
                         record.begin(), record.end());
            label += std::string(copy.tag) + (copy.atEnd ? "@end " : "@front ");
        }
        CGridTestDocument target;
        CZudWriter stream = StreamOf(bytes, bytes.size());
        CZudReader reader(stream, &target);
        CScore score;
        const CScoreFile::SResult result = CScoreFile::LoadZud(score, &target, reader);
        ASSERT_TRUE(result.ok) << label << result.message;
        EXPECT_EQ(Describe(score), Describe(*source.score)) << label;
        // The loaded score is saved and loaded once more because a link to a freed copy may not
        // show in the first description. Saving walks the objects again, and the result must still
        // describe the same score.
        CZudWriter again;
        ASSERT_TRUE(CScoreFile::SaveZud(score, again, false)) << label;
        CGridTestDocument reloaded;
        CZudReader second(again, &reloaded);
        CScore copyOfCopy;
        ASSERT_TRUE(CScoreFile::LoadZud(copyOfCopy, &reloaded, second).ok) << label;
        EXPECT_EQ(Describe(copyOfCopy), Describe(*source.score)) << label;
    }
}
} // namespace

// Edits are made through one transaction with a history, then saved and loaded. The loaded score
// must match the edited one in its description, and a few staff properties and the play order,
// which the description does not print as such, are checked separately.
TEST_F(ScoreFile, StructureEditsSurviveSaveAndLoad) {
    CGridTestDocument source;
    BuildScore(source);
    COperationHistory history;
    history.SetOwner(&source);
    COperationTransaction transaction(&source, &history, &source.counter);
    CSystemManager* grid = source.score->GetPart(0)->GetSystemManager();
    const std::array<int32_t, 2> swap{1, 0};
    transaction.Begin(1);
    grid->GetStaff(0)->ConvertToTablature(&transaction, 6, nullptr, false, nullptr);
    grid->GetStaff(1)->MakePercussion(&transaction, nullptr);
    grid->GetStaff(1)->SetNames(&transaction, "Drums", "Dr.");
    grid->GetSystem(2)->PermuteStaves(swap.data(), 2, &transaction, 0);
    // This puts a new staff at row 1 and moves the percussion staff from row 1 to row 2. The lines
    // above therefore use row 1 for it and the lines below use row 2, as do the checks after
    // loading. Moving this call means changing those rows too.
    grid->GetStaff(0)->EnsureOssiaBelow(&transaction, 0, grid->GetStaff(0));
    grid->PropagateTempo();
    // A measure edit, staff settings, the grouping, a repeat for the play order and the drum track.
    CPart* violin = source.score->GetPart(1);
    ASSERT_NE(violin->GetSystemManager()->GetSystem(0)->GetMeasure(0)->InsertNoteAt(&transaction, 67, 0.5,
                                                                                    0x180, 1),
              nullptr);
    violin->GetSystemManager()->GetStaff(0)->ChangeVoiceProgram(&transaction, 2, 71);
    CDrumKitTable kits;
    kits.SetDrumNote(5, CDrumKitTable::kFirstPosition + 8, 41);
    grid->GetStaff(2)->SetDrumSet(&transaction, kits);
    grid->SetTwoStaffBrace(&transaction);
    // The repeat opens at system 1 with a count of 3 and closes at the right barline of system 2.
    // System 0 is played once and systems 1 and 2 three times each, which gives the 1 + 3 * 2 = 7
    // entries expected of the play order below.
    grid->GetSystem(1)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
    grid->GetSystem(1)->GetLeftBarline()->SetParam(CBarlineChunk::ParamRepeatCount, 3);
    grid->GetSystem(2)->GetRightBarline()->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatEnd);
    CDrumTrackSettings rhythm;
    rhythm.InsertRange("Rock", 1, 2);
    source.score->SetDrumTrack(&rhythm, violin);
    transaction.End();
    ASSERT_TRUE(source.score->GridIsComplete());

    const fs::path path = folder / "edited.zud";
    ASSERT_TRUE(CScoreFile::SaveFile(*source.score, path).ok);
    CGridTestDocument target;
    CScoreFile::SResult result;
    std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(&target, path, result);
    ASSERT_TRUE(loaded) << result.message;
    EXPECT_EQ(Describe(*loaded), Describe(*source.score));
    EXPECT_TRUE(loaded->GridIsComplete());
    const CSystemManager* loadedGrid = loaded->GetPart(0)->GetSystemManager();
    EXPECT_TRUE(loadedGrid->GetStaff(0)->IsTablature());
    EXPECT_EQ(loadedGrid->GetStaff(0)->GetInstrumentIndex(), 9);
    EXPECT_TRUE(loadedGrid->GetStaff(2)->IsPercussion());
    EXPECT_EQ(loadedGrid->GetStaff(1)->GetOssiaKind(), 2);
    for (int p = 0; p < loaded->GetPartCount(); ++p) {
        // Both play orders are built anew from their parts and compared entry by entry, by column
        // and pass. The counts are asserted to be equal first, so the loop's index is in range for
        // both.
        CPlayOrder before, after;
        source.score->GetPart(p)->BuildPlayOrder(before);
        loaded->GetPart(p)->BuildPlayOrder(after);
        if (p == 0) {
            EXPECT_EQ(before.GetCount(), 1 + 3 * 2);
        }
        ASSERT_EQ(before.GetCount(), after.GetCount());
        for (int i = 0; i < before.GetCount(); ++i) {
            EXPECT_EQ(before.GetAt(i).columnIndex, after.GetAt(i).columnIndex);
            EXPECT_EQ(before.GetAt(i).pass, after.GetAt(i).pass);
        }
    }
}

// A damaged file can give an arpeggio to an event without chords: the event leaves on loading and takes its
// arpeggio with it, which the load must not visit afterwards.
TEST(ScoreFileDamage, EmptyEventWithAnArpeggioLeavesCleanly) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Grid()->GetSystem(0)->GetMeasure(0);
    COperationTransaction direct(&document, nullptr, &document.counter);
    // The event is put in with no voice chunk, so it stays empty, and the arpeggio attached next
    // is all it holds. The document is saved in that state to give the loader the case to be
    // tested.
    CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 1000);
    ASSERT_NE(event, nullptr);
    auto arpeggio = std::make_unique<CArpeggioChunk>(++document.counter, 1);
    // The unique_ptr gives up the arpeggio only after the attach has succeeded. If the ASSERT
    // fails, the test returns while the pointer still owns the chunk and frees it.
    ASSERT_TRUE(arpeggio->AttachToVe(event));
    arpeggio.release();
    const std::vector<uint8_t> bytes = SaveScoreBytes(*document.score);

    CGridTestDocument reopened;
    ASSERT_TRUE(LoadScoreBytes(bytes, reopened));
    // The measure itself must survive the load; what must be gone is the event. The loop looks for
    // vertical events among the chunks that are left and also passes when there are none.
    const CMeasure* loaded = reopened.score->GetPart(0)->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    for (int i = 0; i < loaded->GetChunkCount(); ++i)
        EXPECT_EQ(dynamic_cast<const CVerticalEventChunk*>(loaded->GetChunk(i)), nullptr);
}
