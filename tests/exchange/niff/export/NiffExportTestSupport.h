#pragma once

// What the NIFF writer tests share: a small score built in code on the grid test document and laid out on
// pages, a temporary folder, message boxes caught instead of shown, and exports read back with NiffBytes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/niff/export/Zud_FIN.h"
#include "platform/MessageBox.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/exchange/niff/export/NiffBytes.h"
#include "tests/score/structure/GridScoreBuilder.h"
#include "tests/score/structure/GridTestDocument.h"

namespace niff_test {

// Message boxes answered OK and kept.
class CCaughtMessages : public IMessageBoxPresenter {
public:
    CCaughtMessages() { SetMessageBoxPresenter(this); }
    ~CCaughtMessages() override { SetMessageBoxPresenter(nullptr); }
    int Show(const std::string& text, const std::string&, uint32_t) override {
        texts.push_back(text);
        return MessageBoxResult::Ok;
    }
    std::vector<std::string> texts;
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own under the system's temporary folder, removed with its content.
class CTempFolder {
public:
    CTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "niff-export-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~CTempFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Staff step s of the own staff as a note head's position word (step 0 is the bottom line).
constexpr int32_t Step(int32_t step) {
    return 0x88000 + step;
}

class CNiffExportTest : public ::testing::Test {
protected:
    static constexpr int32_t kColumnWidth = 20000;
    static constexpr int32_t kSpace = 1500;

    // A score part with the staves (each with a treble clef) and columns of kColumnWidth in 4/4, every
    // measure shown.
    CPart* AddPart(int staffCount, int columns, int32_t columnWidth = kColumnWidth) {
        auto owned = std::make_unique<CPart>(1 + document.score->GetPartCount());
        owned->SetScore(document.score.get());
        CSystemManager* grid = owned->GetSystemManager();
        for (int row = 0; row < staffCount; ++row)
            grid->CreateStaff(0, 0, row);
        for (int column = 0; column < columns; ++column) {
            CSystem* system = grid->InsertSystemAt(column, columnWidth, CBarlineChunk::TypeSingle);
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                CMeasure* measure = system->GetMeasure(row);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, kSpace);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, kSpace);
            }
        }
        for (int row = 0; row < grid->GetStaffCount(); ++row)
            AddClef(*grid->GetSystem(0)->GetMeasure(row), ++document.counter, 0, CClefChunk::KindTreble);
        InsertTimeSignature(nullptr, grid->GetSystem(0), ++document.counter)->SetMeter(4, 4, 1);
        grid->PropagateTimeSignatures();
        CPart* part = owned.get();
        document.score->AddPart(std::move(owned));
        return part;
    }
    CMeasure* Measure(int column, int row, int part = 0) const {
        return document.score->GetPart(part)->GetSystemManager()->GetSystem(column)->GetMeasure(row);
    }
    CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t position) {
        return CGridScoreBuilder(document).AddEvent(measure, position);
    }
    CStemChunk* AddChord(CVerticalEventChunk* event, int32_t voice, int code, std::vector<int32_t> steps,
                         int dots = 0) {
        return CGridScoreBuilder(document).AddChord(event, voice, code, std::move(steps), dots);
    }
    // Four quarter chords in the measure.
    void AddQuarters(CMeasure* measure) {
        for (int beat = 0; beat < 4; ++beat)
            AddChord(AddEvent(measure, 0x1000 + beat * 0x2000), 0, 4, {4});
    }
    // Pitches, event times and the layout of every part brought up to date.
    void LayOut() {
        CGridScoreBuilder(document).Refresh();
        document.score->Relayout(nullptr);
    }

    // Exports every score part as NIFF (6a, or 6b with long offsets) to a file in the folder; the result
    // code is kept in result and the bytes of the last file written are answered.
    std::vector<uint8_t> Export(bool longOffsets, bool sibelius = false,
                                const std::string& name = "song.nif") {
        CZud_FIN writer;
        result = writer.ExportParts(document.score.get(), folder.Path() / name, longOffsets, sibelius,
                                    sibelius, sibelius);
        message = writer.GetMessage();
        messageId = writer.GetMessageId();
        written = writer.GetWrittenFiles();
        return written.empty() ? std::vector<uint8_t>() : ReadBytes(written.back());
    }
    std::vector<uint8_t> ExportFfin(const std::string& name = "song.nif") {
        CZud_FIN writer;
        result = writer.ExportFfin(document.score.get(), folder.Path() / name);
        message = writer.GetMessage();
        messageId = writer.GetMessageId();
        written = writer.GetWrittenFiles();
        return written.empty() ? std::vector<uint8_t>() : ReadBytes(written.back());
    }

    CGridTestDocument document;
    CTempFolder folder;
    CCaughtMessages messages;
    int result = -1;
    std::string message;
    uint32_t messageId = 0;
    std::vector<std::filesystem::path> written;
};

// The (type, numerator/denominator) of every time slice of a staff list, in order: "1 0/4".
inline std::vector<std::string> TimeSlices(const NiffBytes& file, const NiffChunk& staff) {
    std::vector<std::string> slices;
    for (const NiffChunk* slice : NiffBytes::Children(staff, Fourcc("tmsl")))
        slices.push_back(std::to_string(file.Byte(*slice, 0)) + " " + std::to_string(file.Short(*slice, 1)) +
                         "/" + std::to_string(file.Short(*slice, 3)));
    return slices;
}

// The 6a and 6b files of one score agree everywhere but in the version text, the length table and the width
// of the string offsets in the long layouts ('part', 'fntd', 'text', 'lyrc', 'tmpo', 'octv').
inline void ExpectOnlyOffsetWidthsDiffer(const NiffBytes& a, const NiffBytes& b) {
    ASSERT_TRUE(a.Ok()) << a.Error();
    ASSERT_TRUE(b.Ok()) << b.Error();
    // Offset fields of the long layouts: their place in the 6b fixed part.
    const std::map<uint32_t, std::vector<size_t>> longOffsets = {
        {Fourcc("part"), {2, 6}}, {Fourcc("fntd"), {0}}, {Fourcc("text"), {0}},
        {Fourcc("lyrc"), {0}},    {Fourcc("tmpo"), {0}}, {Fourcc("octv"), {3}}};
    // A 6b body narrowed to the 6a layout: the high half of each long offset (0 or, for -1, 0xFFFF) dropped.
    auto narrowed = [&](const NiffChunk& chunk, const std::vector<size_t>& offsets) {
        std::vector<uint8_t> body = b.Body(chunk);
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
            EXPECT_TRUE((body[*it] == 0 && body[*it + 1] == 0) ||
                        (body[*it] == 0xFF && body[*it + 1] == 0xFF));
            body.erase(body.begin() + long(*it), body.begin() + long(*it) + 2);
        }
        return body;
    };
    int compared = 0;
    std::function<void(const NiffChunk&, const NiffChunk&, const std::string&)> compare =
        [&](const NiffChunk& x, const NiffChunk& y, const std::string& path) {
            ASSERT_EQ(FourccText(x.Name()), FourccText(y.Name())) << path;
            if (x.IsList()) {
                ASSERT_EQ(x.children.size(), y.children.size()) << path;
                for (size_t i = 0; i < x.children.size(); ++i)
                    compare(x.children[i], y.children[i], path + "/" + FourccText(x.children[i].Name()));
                return;
            }
            ++compared;
            if (x.id == Fourcc("clt ") || x.id == Fourcc("nnfo"))
                return;
            auto wide = longOffsets.find(x.id);
            if (wide == longOffsets.end())
                EXPECT_EQ(a.Body(x), b.Body(y)) << path;
            else
                EXPECT_EQ(a.Body(x), narrowed(y, wide->second)) << path;
        };
    compare(a.Root(), b.Root(), "");
    EXPECT_GT(compared, 20);
    EXPECT_EQ(a.Version(), "6a");
    EXPECT_EQ(b.Version(), "6b");
    EXPECT_EQ(a.FixedSize(Fourcc("part")), 10);
    EXPECT_EQ(b.FixedSize(Fourcc("part")), 14);
}

} // namespace niff_test
