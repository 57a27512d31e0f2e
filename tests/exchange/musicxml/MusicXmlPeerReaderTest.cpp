// The peer reader (MuseScore 3) opens what the writer exports. Every export of the other tests also goes
// through it when it is installed; these tests add the rendered page and the truncated file.

#include "midi/model/MidiInstrument.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

// Runs exports of a two-staff score through the external reader and judges the result by its
// output: a rendered page, a refusal of a cut file, and the notes of a MIDI file. Each test builds
// the score, then calls Export, which leaves the file to convert in lastFile.
// ConvertWithPeerReader gives an empty string on success and a non-empty one otherwise. For the
// MIDI test, ReadNoteOns turns the bytes into onset and key pairs per track, compared with pairs
// computed from the document. Without the reader, SetUp skips the test bodies.
class MusicXmlPeerReaderTest : public CMusicXmlFixture {
protected:
    void SetUp() override {
        if (!HasPeerReader())
            GTEST_SKIP()
                << "mscore3 (Debian package musescore3) is not installed: the peer-reader checks are skipped";
    }
};

TEST_F(MusicXmlPeerReaderTest, FirstPageIsRenderedForALook) {
    BuildTwoStaves();
    ASSERT_NE(Export(), nullptr) << message;
    const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / "two-staves.png";
    // A page left by an earlier run would satisfy the exists check below, so it goes first. The
    // page number "-1" is added to the requested name by the reader.
    std::filesystem::remove(std::filesystem::path(QUILLORA_BUILD_DIR) / "two-staves-1.png");
    EXPECT_EQ(ConvertWithPeerReader(lastFile, png, folder.Path()), "");
    const std::filesystem::path page = std::filesystem::path(QUILLORA_BUILD_DIR) / "two-staves-1.png";
    ASSERT_TRUE(std::filesystem::exists(page));
    std::cout << "first page as the peer reader renders it: " << page.string() << std::endl;
}

TEST_F(MusicXmlPeerReaderTest, TruncatedFileIsCaught) {
    BuildTwoStaves();
    ASSERT_NE(Export(), nullptr) << message;
    const std::string text = ReadFile(lastFile);
    const std::filesystem::path cut = folder.Path() / "cut.xml";
    // The temporary stream closes at the end of this statement, so the cut file is complete on
    // disk before the reader opens it. Of 900 bytes the first 600 stay, without the closing tags.
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() * 2 / 3);
    EXPECT_NE(ConvertWithPeerReader(cut, folder.Path() / "cut.mscz", folder.Path()), "");
}

} // namespace

namespace {

// Note-ons of a standard MIDI file: per track, (time as a fraction of a whole note, key), in time order.
using NoteOns = std::vector<std::vector<std::pair<std::string, int>>>;

// Walks the chunks after the header and gives one list per track that has notes, ordered by key
// and, within a key, by time. Bytes without a MIDI header give an empty result.
NoteOns ReadNoteOns(const std::string& bytes) {
    NoteOns tracks;
    size_t at = 0;
    auto u32 = [&](size_t p) {
        return p + 4 <= bytes.size()
                   ? (uint32_t(uint8_t(bytes[p])) << 24) | (uint32_t(uint8_t(bytes[p + 1])) << 16) |
                         (uint32_t(uint8_t(bytes[p + 2])) << 8) | uint32_t(uint8_t(bytes[p + 3]))
                   : 0u;
    };
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0)
        return tracks;
    const int64_t ticksPerQuarter = (uint8_t(bytes[12]) << 8) | uint8_t(bytes[13]);
    at = 8 + u32(4);
    // A zero time division ends the walk, since it would be the denominator of every onset.
    while (at + 8 <= bytes.size() && ticksPerQuarter > 0) {
        const size_t length = u32(at + 4);
        // Clamped to the file, so an overlong chunk length cannot lead the reads past the last
        // byte.
        const size_t end = std::min(bytes.size(), at + 8 + length);
        size_t p = at + 8;
        int64_t tick = 0;
        uint8_t status = 0;
        std::vector<std::pair<std::string, int>> ons;
        // Seven bits per byte, high bit set on all but the last: 83 60 gives 3 * 128 + 96 = 480.
        auto varlen = [&]() {
            uint32_t value = 0;
            for (int i = 0; i < 4 && p < end; ++i) {
                const uint8_t byte = uint8_t(bytes[p++]);
                value = (value << 7) | (byte & 0x7F);
                if (!(byte & 0x80))
                    break;
            }
            return value;
        };
        while (p < end) {
            tick += varlen();
            if (p >= end)
                break;
            uint8_t byte = uint8_t(bytes[p]);
            // A byte below 0x80 is already data under running status: the previous status holds
            // and p stays on it.
            if (byte & 0x80) {
                status = byte;
                ++p;
            }
            if (status == 0xFF) {
                ++p; // meta type
                // varlen moves p past the length bytes before the sum is stored (C++17 evaluates
                // the right side first), so p lands behind the payload.
                p += varlen();
                status = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                p += varlen();
                status = 0;
            } else if ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) {
                p += 1;
            } else {
                // A note-on with velocity 0 is a note-off and is not counted.
                if ((status & 0xF0) == 0x90 && p + 1 < end && bytes[p + 1] != 0)
                    ons.emplace_back(FractionText(tick, 4 * ticksPerQuarter), int(uint8_t(bytes[p])));
                p += 2;
            }
        }
        std::stable_sort(ons.begin(), ons.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        // A track without notes is dropped, so list indexes need not equal track numbers in the
        // file.
        if (!ons.empty())
            tracks.push_back(ons);
        at = end;
    }
    return tracks;
}

TEST_F(MusicXmlPeerReaderTest, PeerMidiPlaysOurOnsetsAndTransposition) {
    BuildTwoStaves();
    // Both staves are written for an instrument that sounds a whole tone lower (one score part has one
    // transposition).
    for (int row = 0; row < 2; ++row) {
        CStaff* staff = document.Grid()->GetStaff(row);
        CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(0);
        if (!instrument)
            instrument = staff->CreateVoiceInstrument(&document, 0);
        instrument->SetTransposition(-2);
    }
    ASSERT_NE(Export(), nullptr) << message;
    const std::filesystem::path midi = folder.Path() / "peer.mid";
    EXPECT_EQ(ConvertWithPeerReader(lastFile, midi, folder.Path()), "");

    // Our side: per staff, every head at its measure's start plus its event's onset, written pitch plus the
    // staff's transposition.
    constexpr int64_t kWhole = 4 * CDurationChunk::kQuarterDuration;
    NoteOns expected;
    for (int row = 0; row < 2; ++row) {
        std::vector<std::pair<std::string, int>> ons;
        const CStaff* staff = document.Grid()->GetStaff(row);
        // Must equal the value given to SetTransposition above.
        const int transposition = -2;
        for (int i = 0; i < staff->GetMeasureCount(); ++i) {
            const CMeasure* measure = staff->GetMeasure(i);
            for (int c = 0; c < measure->GetChunkCount(); ++c) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c));
                for (int v = 0; event && v < CVerticalEventChunk::kVoiceCount; ++v) {
                    if (const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(v))) {
                        // i * kWhole holds only while every measure lasts one whole note.
                        for (int h = 0; h < chord->GetNoteCount(); ++h)
                            ons.emplace_back(FractionText(i * kWhole + event->GetOnset(), kWhole),
                                             chord->GetNoteAt(h)->GetMidiPitch(true) + transposition);
                    }
                }
            }
        }
        // Times are compared as text here, not as numbers. The played side gets the same two
        // sorts, so both orders agree, chords included.
        std::stable_sort(ons.begin(), ons.end());
        std::stable_sort(ons.begin(), ons.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        expected.push_back(ons);
    }
    NoteOns played = ReadNoteOns(ReadFile(midi));
    for (auto& track : played)
        std::stable_sort(track.begin(), track.end());
    for (auto& track : played)
        std::stable_sort(track.begin(), track.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(played, expected);
}

} // namespace
