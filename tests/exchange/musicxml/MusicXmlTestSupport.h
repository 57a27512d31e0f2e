#pragma once

// What the MusicXML tests share: an expat reader that turns an exported file into an element tree and a
// compact text form of it, the xmllint check against the MusicXML 2.0 DTD and schema (offline, through the
// catalog the build writes), and a score builder on top of the grid test document.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <expat.h>
#include <gtest/gtest.h>

#include "exchange/musicxml/MusicXmlWriter.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/exchange/musicxml/MusicXmlValidation.h"
#include "tests/score/structure/GridScoreBuilder.h"
#include "tests/score/structure/GridTestDocument.h"

namespace musicxml_test {

// One element of a parsed document: name, attributes in order, the text it holds directly (whitespace-only
// text ignored) and its child elements.
struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::unique_ptr<Node>> children;

    std::string Attr(const std::string& key) const {
        for (const auto& [k, v] : attributes) {
            if (k == key)
                return v;
        }
        return {};
    }
    const Node* Child(const std::string& childName, int index = 0) const {
        for (const auto& child : children) {
            if (child->name == childName && index-- == 0)
                return child.get();
        }
        return nullptr;
    }
    std::vector<const Node*> All(const std::string& childName) const {
        std::vector<const Node*> found;
        for (const auto& child : children) {
            if (child->name == childName)
                found.push_back(child.get());
        }
        return found;
    }
};

// The compact form: name, [k=v,...] when it has attributes, (text or children, comma-separated) when it has
// content. <duration>10</duration> is duration(10); <grace slash="yes"/> is grace[slash=yes].
inline std::string Compact(const Node& node) {
    std::string out = node.name;
    if (!node.attributes.empty()) {
        out += '[';
        for (size_t i = 0; i < node.attributes.size(); ++i)
            out += (i ? "," : "") + node.attributes[i].first + "=" + node.attributes[i].second;
        out += ']';
    }
    if (!node.children.empty()) {
        out += '(';
        for (size_t i = 0; i < node.children.size(); ++i)
            out += (i ? "," : "") + Compact(*node.children[i]);
        out += ')';
    } else if (!node.text.empty()) {
        out += '(' + node.text + ')';
    }
    return out;
}

inline std::vector<std::string> CompactChildren(const Node& node) {
    std::vector<std::string> out;
    for (const auto& child : node.children)
        out.push_back(Compact(*child));
    return out;
}

// A note, backup or forward in a short form written by hand: "C5 v1 s1 d10" (step, alter as # or b,
// octave; voice; staff when written; duration when written), with "chord " and "grace " in front when the
// note has them, "rest" in place of the pitch, "backup 10" and "forward 40".
inline std::string Summary(const Node& node) {
    if (node.name == "backup" || node.name == "forward")
        return node.name + " " + (node.Child("duration") ? node.Child("duration")->text : "?");
    if (node.name != "note")
        return Compact(node);
    std::string out;
    if (node.Child("grace"))
        out += "grace ";
    if (node.Child("chord"))
        out += "chord ";
    if (const Node* pitch = node.Child("pitch")) {
        out += pitch->Child("step")->text;
        if (const Node* alter = pitch->Child("alter"))
            out += alter->text == "1" ? "#" : alter->text == "-1" ? "b" : "(" + alter->text + ")";
        out += pitch->Child("octave")->text;
    } else if (const Node* unpitched = node.Child("unpitched")) {
        out += "u" + unpitched->Child("display-step")->text + unpitched->Child("display-octave")->text;
    } else {
        out += "rest";
    }
    out += " v" + (node.Child("voice") ? node.Child("voice")->text : "?");
    if (const Node* staff = node.Child("staff"))
        out += " s" + staff->text;
    if (const Node* duration = node.Child("duration"))
        out += " d" + duration->text;
    return out;
}

// Parses a document with expat; a null root and a failure when it is not well-formed.
inline std::unique_ptr<Node> Parse(const std::string& text) {
    struct State {
        std::unique_ptr<Node> root;
        std::vector<Node*> stack;
    } state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* s = static_cast<State*>(data);
            auto node = std::make_unique<Node>();
            node->name = name;
            for (int i = 0; attributes[i]; i += 2)
                node->attributes.emplace_back(attributes[i], attributes[i + 1]);
            Node* raw = node.get();
            if (s->stack.empty())
                s->root = std::move(node);
            else
                s->stack.back()->children.push_back(std::move(node));
            s->stack.push_back(raw);
        },
        [](void* data, const XML_Char*) { static_cast<State*>(data)->stack.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int length) {
        auto* s = static_cast<State*>(data);
        if (!s->stack.empty())
            s->stack.back()->text.append(chars, size_t(length));
    });
    const bool ok = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
    EXPECT_TRUE(ok) << "not well-formed: " << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                    << XML_GetCurrentLineNumber(parser);
    XML_ParserFree(parser);
    if (!ok)
        return nullptr;
    // Whitespace-only text is layout, not content.
    std::vector<Node*> walk{state.root.get()};
    while (!walk.empty()) {
        Node* node = walk.back();
        walk.pop_back();
        if (node->text.find_first_not_of(" \t\r\n") == std::string::npos)
            node->text.clear();
        for (auto& child : node->children)
            walk.push_back(child.get());
    }
    return std::move(state.root);
}

// Whether the peer reader (MuseScore 3's mscore3) is installed.
inline bool HasPeerReader() {
    static const bool found = [] {
        const char* path = getenv("PATH");
        std::istringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');) {
            if (!folder.empty() && access((std::filesystem::path(folder) / "mscore3").c_str(), X_OK) == 0)
                return true;
        }
        return false;
    }();
    return found;
}

// The "Error at line" diagnostics of the peer reader that are known and harmless, one per line of the
// reviewed list beside the fixtures (text up to a tab; the reason follows it).
inline std::vector<std::string> AcceptedPeerDiagnostics() {
    std::vector<std::string> accepted;
    std::istringstream in(
        ReadFile(std::filesystem::path(QUILLORA_TEST_DATA) / "musicxml" / "peer-reader-accepted.txt"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#')
            accepted.push_back(line.substr(0, line.find('\t')));
    }
    return accepted;
}

// Converts the file with the peer reader into `output` (its format follows the extension) in a home of its
// own inside `scratch`; answers the problems found (empty when it read the file cleanly). A fixture may
// accept further diagnostics that only its own content explains.
inline std::string ConvertWithPeerReader(const std::filesystem::path& file,
                                         const std::filesystem::path& output,
                                         const std::filesystem::path& scratch,
                                         const std::vector<std::string>& alsoAccepted = {}) {
    const std::filesystem::path home = scratch / "peer-home";
    for (const char* sub : {"", "/config", "/data", "/runtime"})
        std::filesystem::create_directories(home.string() + sub);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    const std::string log = RunCapture(
        {"mscore3", "-o", output.string(), file.string()}, scratch / "peer.log",
        {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.string(),
         "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
         "XDG_RUNTIME_DIR=" + (home / "runtime").string()});
    std::string problems;
    // MuseScore 3.2 exits with 0 even for a file it could not read, so its output is what counts.
    if (!std::filesystem::exists(output) &&
        !std::filesystem::exists(output.parent_path() / (output.stem().string() + "-1.png")))
        problems += "no output file\n";
    if (log.find("success") == std::string::npos)
        problems += "no success reported\n";
    if (log.find("is not a valid MusicXML file") != std::string::npos)
        problems += "rejected by its schema check\n";
    std::vector<std::string> accepted = AcceptedPeerDiagnostics();
    accepted.insert(accepted.end(), alsoAccepted.begin(), alsoAccepted.end());
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Error at line") == std::string::npos)
            continue;
        bool known = false;
        for (const std::string& entry : accepted)
            known = known || line.find(entry) != std::string::npos;
        if (!known)
            problems += line + "\n";
    }
    return problems.empty() ? "" : problems + "--- log:\n" + log;
}

// Limits the size of files this process writes for the scope (writes past it fail instead of raising a
// signal), to make a save fall short.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_handler = SIG_DFL;
};

// A whole-note fraction in the form Python's Fraction prints: "0", "1", "3/8".
inline std::string FractionText(int64_t numerator, int64_t denominator) {
    const int64_t divisor = std::gcd(numerator < 0 ? -numerator : numerator, denominator);
    numerator /= divisor;
    denominator /= divisor;
    return denominator == 1 ? std::to_string(numerator)
                            : std::to_string(numerator) + "/" + std::to_string(denominator);
}

// The notes of an exported file as the second reader (a Python script written from the standard's timing
// rules) sees them, one line each, sorted.
inline std::vector<std::string> ReadWithSecondReader(const std::filesystem::path& file) {
    const std::string output =
        RunCapture({"python3", QUILLORA_MUSICXML_READER, file.string()}, file.string() + ".reader.log");
    std::filesystem::remove(file.string() + ".reader.log");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A temporary folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-musicxml-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Staff step s on the own staff as a note head's position word (step 0 is the bottom line).
constexpr int32_t OwnStep(int32_t step) {
    return 0x88000 + step;
}

// Treble-clef staff steps (0 is the bottom line, E4), and bass-clef C3, for the fixture scores.
namespace treble {
constexpr int32_t kE4 = 0, kG4 = 2, kA4 = 3, kB4 = 4, kC5 = 5, kD5 = 6, kE5 = 7;
} // namespace treble
namespace bass {
constexpr int32_t kC3 = 3;
} // namespace bass
// A position word of a positioned symbol: staff step s in 1/256 steps.
constexpr int32_t kSymbolStep0 = 0x08800000;

// A score built in code: a grid test document with the shared builder's helpers that add events, chords and
// rests, and an export that writes, parses and validates the file.
class CMusicXmlFixture : public ::testing::Test {
protected:
    CPart* BuildPart(int staffCount, int systemCount) { return builder.BuildPart(staffCount, systemCount); }
    // A part whose staves have the ossia kinds (0 a regular staff), each starting with a treble clef.
    CPart* BuildPart(const std::vector<int32_t>& ossiaKinds, int systemCount) {
        return builder.BuildPart(ossiaKinds, systemCount);
    }
    CMeasure* Measure(int column, int row, int part = 0) const {
        return document.score->GetPart(part)->GetSystemManager()->GetSystem(column)->GetMeasure(row);
    }
    CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t position) {
        return builder.AddEvent(measure, position);
    }
    CStemChunk* AddChord(CVerticalEventChunk* event, int32_t voice, int code, std::vector<int32_t> steps,
                         int dots = 0) {
        return builder.AddChord(event, voice, code, std::move(steps), dots);
    }
    CRestChunk* AddRest(CVerticalEventChunk* event, int32_t voice, int code, int dots = 0) {
        return builder.AddRest(event, voice, code, dots);
    }
    // Brings pitches and event times up to date after the score was built.
    void Refresh() { builder.Refresh(); }

    // Exports part `partIndex` to a file in the temporary folder, checks that it validates and answers its
    // element tree (null when the export failed).
    std::unique_ptr<Node> Export(int partIndex = 0, const std::string& name = "score.xml") {
        Refresh();
        CMusicXmlWriter writer(document.score.get(), folder.Path() / name);
        writer.SetDateSource([](int& y, int& m, int& d) { y = 2024, m = 1, d = 2; });
        const bool written = writer.Write(nullptr, partIndex);
        message = writer.GetMessage();
        divisions = writer.GetDivisions();
        if (!written)
            return nullptr;
        lastFile = document.score->GetPartCount() < 2
                       ? folder.Path() / name
                       : CMusicXmlWriter::GetPartPath(folder.Path() / name, partIndex);
        const std::string text = ReadFile(lastFile);
        EXPECT_EQ(Validate(lastFile), "") << "file " << lastFile;
        // Every exported file also goes through the peer reader when it is installed.
        if (checkWithPeerReader && HasPeerReader()) {
            EXPECT_EQ(
                ConvertWithPeerReader(lastFile, folder.Path() / "peer.mscz", folder.Path(), peerAlsoAccepts),
                "")
                << "file " << lastFile;
        }
        return Parse(text);
    }

    // The children of measure `index` (0-based) of the score part with that id, in compact form.
    static std::vector<std::string> MeasureContent(const Node& root, int index,
                                                   const std::string& partId = "P1") {
        for (const Node* part : root.All("part")) {
            if (part->Attr("id") != partId)
                continue;
            const Node* measure = part->Child("measure", index);
            return measure ? CompactChildren(*measure) : std::vector<std::string>{};
        }
        return {};
    }
    // Only the notes, backups and forwards of a measure's content.
    static std::vector<std::string> Timing(const std::vector<std::string>& content) {
        std::vector<std::string> out;
        for (const std::string& item : content) {
            if (item.rfind("note", 0) == 0 || item.rfind("backup", 0) == 0 || item.rfind("forward", 0) == 0)
                out.push_back(item);
        }
        return out;
    }
    // The measure (0-based) of the score part, as a node.
    static const Node* MeasureNode(const Node& root, int index, const std::string& partId = "P1") {
        for (const Node* part : root.All("part")) {
            if (part->Attr("id") == partId)
                return part->Child("measure", index);
        }
        return nullptr;
    }
    // The notes, backups and forwards of a measure in summary form.
    static std::vector<std::string> Notes(const Node& root, int index, const std::string& partId = "P1") {
        std::vector<std::string> out;
        const Node* measure = MeasureNode(root, index, partId);
        if (!measure)
            return out;
        for (const auto& child : measure->children) {
            if (child->name == "note" || child->name == "backup" || child->name == "forward")
                out.push_back(Summary(*child));
        }
        return out;
    }
    // The names of a measure's children in order.
    static std::vector<std::string> Names(const Node& measure) {
        std::vector<std::string> out;
        for (const auto& child : measure.children)
            out.push_back(child->name);
        return out;
    }

    // The same lines as ReadWithSecondReader, built from the model: every non-grace chord head and rest of
    // part `partIndex`, with its measure number, staff and voice by the score-part grouping, its event's
    // onset, its note value and its head's pitch.
    std::vector<std::string> NotesFromModel(int partIndex = 0) const {
        constexpr int64_t kWhole = 4 * CDurationChunk::kQuarterDuration;
        std::vector<std::string> lines;
        const CPart* part = document.score->GetPart(partIndex);
        for (const auto& scorePart : CMusicXmlWriter::CollectScoreParts(*part)) {
            for (size_t j = 0; j < scorePart->staves.size(); ++j) {
                const CStaff* staff = scorePart->staves[j];
                for (int i = 0; i < staff->GetMeasureCount(); ++i) {
                    const CMeasure* measure = staff->GetMeasure(i);
                    const std::string number =
                        std::to_string(measure->GetSystem()->GetLeftBarline()->GetMeasureNumber());
                    for (int c = 0; c < measure->GetChunkCount(); ++c) {
                        const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c));
                        if (!event || event->IsGrace())
                            continue;
                        for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
                            const CDurationChunk* chunk = event->GetVoiceChunk(v);
                            if (!chunk)
                                continue;
                            const std::string prefix = scorePart->id + " " + number + " " +
                                                       std::to_string(j + 1) + " " +
                                                       std::to_string(v + 4 * int(j + 1) - 3) + " " +
                                                       FractionText(event->GetOnset(), kWhole) + " " +
                                                       FractionText(chunk->GetDuration(true), kWhole) + " ";
                            if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk)) {
                                for (int h = 0; h < chord->GetNoteCount(); ++h)
                                    lines.push_back(prefix +
                                                    std::to_string(chord->GetNoteAt(h)->GetMidiPitch(true)));
                            } else {
                                lines.push_back(prefix + "-1");
                            }
                        }
                    }
                }
            }
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The second reader's notes of the last exported file equal the model's.
    void ExpectSecondReaderAgrees() const {
        const std::vector<std::string> model = NotesFromModel();
        ASSERT_FALSE(model.empty());
        EXPECT_EQ(ReadWithSecondReader(lastFile), model);
    }

public:
    // ---- The scores the export tests build, by name, so that other tests (the round trips) build them
    // again.

    struct FixtureScore {
        const char* name;
        void (CMusicXmlFixture::*build)();
        friend void PrintTo(const FixtureScore& score, std::ostream* out) { *out << score.name; }
    };
    static const std::vector<FixtureScore>& FixtureScores() {
        static const std::vector<FixtureScore> scores = {
            {"TwoVoicesOnTwoStaves", &CMusicXmlFixture::BuildTwoVoicesOnTwoStaves},
            {"TwoStaves", &CMusicXmlFixture::BuildTwoStaves},
            {"FilledMeasures", &CMusicXmlFixture::BuildFilledMeasures},
            {"LoneWholeRest", &CMusicXmlFixture::BuildLoneWholeRest},
            {"MultiMeasureRest", &CMusicXmlFixture::BuildMultiMeasureRest},
            {"RepeatBarlines", &CMusicXmlFixture::BuildRepeatBarlines},
            {"Endings", &CMusicXmlFixture::BuildEndings},
            {"Jumps", &CMusicXmlFixture::BuildJumps},
            {"KeyChanges", &CMusicXmlFixture::BuildKeyChanges},
            {"CutTimeAndClefChange", &CMusicXmlFixture::BuildCutTimeAndClefChange},
            {"TablatureStaff", &CMusicXmlFixture::BuildTablatureStaff},
            {"HiddenTablatureStaff", &CMusicXmlFixture::BuildHiddenTablatureStaff},
            {"ChordWithSpanners", &CMusicXmlFixture::BuildChordWithSpanners},
            {"DottedAndTupletValues", &CMusicXmlFixture::BuildDottedAndTupletValues},
            {"GraceChords", &CMusicXmlFixture::BuildGraceChords},
            {"Accidentals", &CMusicXmlFixture::BuildAccidentals},
            {"CrossStaffBeam", &CMusicXmlFixture::BuildCrossStaffBeam},
            {"HookedSixteenth", &CMusicXmlFixture::BuildHookedSixteenth},
            {"Lyrics", &CMusicXmlFixture::BuildLyrics},
            {"TieChain", &CMusicXmlFixture::BuildTieChain},
            {"NestedTuplets", &CMusicXmlFixture::BuildNestedTuplets},
            {"DynamicsAndSforzando", &CMusicXmlFixture::BuildDynamicsAndSforzando},
            {"DynamicsKinds", &CMusicXmlFixture::BuildDynamicsKinds},
            {"MeasureSymbols", &CMusicXmlFixture::BuildMeasureSymbols},
            {"TurnWithMarks", &CMusicXmlFixture::BuildTurnWithMarks},
            {"OddScore", &CMusicXmlFixture::BuildOddScore},
            {"Percussion", &CMusicXmlFixture::BuildPercussion},
            {"QuartersWithHairpin", &CMusicXmlFixture::BuildQuartersWithHairpin},
            {"QuartersUnderOctaveLines", &CMusicXmlFixture::BuildQuartersUnderOctaveLines},
            {"QuartersWithHairpinAcrossTheBarline",
             &CMusicXmlFixture::BuildQuartersWithHairpinAcrossTheBarline},
            {"QuartersWithWrittenDecrescendo", &CMusicXmlFixture::BuildQuartersWithWrittenDecrescendo},
            {"QuartersWithPedalMarks", &CMusicXmlFixture::BuildQuartersWithPedalMarks},
        };
        return scores;
    }

    // Two voices on the upper staff of a grand staff, a whole note in the bass clef on the lower one.
    void BuildTwoVoicesOnTwoStaves() {
        using namespace treble;
        BuildPart(2, 1);
        document.Grid()->GetStaff(1)->SetGroupFlags(0x100);
        Measure(0, 1)->GetStartClef()->SetKind(CClefChunk::KindBass);
        CVerticalEventChunk* beat1 = AddEvent(Measure(0, 0), 1000);
        CVerticalEventChunk* beat2 = AddEvent(Measure(0, 0), 9000);
        CVerticalEventChunk* beat3 = AddEvent(Measure(0, 0), 17000);
        AddChord(beat1, 0, CDurationChunk::kQuarter, {kC5});
        AddChord(beat1, 1, CDurationChunk::kHalf, {kA4});
        AddChord(beat2, 0, CDurationChunk::kQuarter, {kD5});
        AddChord(beat3, 0, CDurationChunk::kHalf, {kE5});
        AddChord(beat3, 1, CDurationChunk::kHalf, {kB4});
        AddChord(AddEvent(Measure(0, 1), 1000), 0, CDurationChunk::kWhole, {bass::kC3});
    }
    // The peer reader's two-staff fixture: two voices on the upper staff, a whole note on the lower one, and
    // a column with a chord above a whole rest.
    void BuildTwoStaves() {
        using namespace treble;
        BuildPart(2, 2);
        document.Grid()->GetStaff(1)->SetGroupFlags(0x100);
        document.Grid()->GetStaff(0)->SetNameText("Piano");
        Measure(0, 1)->GetStartClef()->SetKind(CClefChunk::KindBass);
        CVerticalEventChunk* beat1 = AddEvent(Measure(0, 0), 1000);
        CVerticalEventChunk* beat3 = AddEvent(Measure(0, 0), 17000);
        AddChord(beat1, 0, CDurationChunk::kQuarter, {kC5});
        AddChord(beat1, 1, CDurationChunk::kHalf, {kA4});
        AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kQuarter, {kD5});
        AddChord(beat3, 0, CDurationChunk::kHalf, {kE5});
        AddChord(beat3, 1, CDurationChunk::kHalf, {kB4});
        AddChord(AddEvent(Measure(0, 1), 1000), 0, CDurationChunk::kWhole, {bass::kC3});
        AddChord(AddEvent(Measure(1, 0), 1000), 0, CDurationChunk::kWhole, {kC5, kE5});
        AddRest(AddEvent(Measure(1, 1), 1000), 0, CDurationChunk::kWhole);
    }
    // A whole rest in 4/4, then a half note in a 3/4 measure.
    void BuildFilledMeasures() {
        BuildPart(1, 2);
        AddRest(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kWhole);
        document.Grid()->GetSystem(1)->SetTimeSignature(nullptr, 3, 4);
        AddChord(AddEvent(Measure(1, 0), 1000), 0, CDurationChunk::kHalf, {treble::kC5});
    }
    // A 3/4 grand staff whose lower staff holds a lone whole rest.
    void BuildLoneWholeRest() {
        BuildPart(2, 1);
        document.Grid()->GetStaff(1)->SetGroupFlags(0x100);
        document.Grid()->GetSystem(0)->SetTimeSignature(nullptr, 3, 4);
        AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kHalf, {treble::kC5});
        AddRest(AddEvent(Measure(0, 1), 1000), 0, CDurationChunk::kWhole);
    }
    // A rest of four measures in the fifth column, closed by a final barline.
    void BuildMultiMeasureRest() {
        BuildPart(1, 5);
        document.Grid()->GetSystem(4)->SetMultiRestCount(4);
        Barline(4, false)->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
    }
    // Four empty measures with a repeat on both sides of the third one's end.
    void BuildRepeatBarlines() {
        BuildPart(1, 4);
        Barline(2, false)->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatBoth);
    }
    // An ending for the first and second time over the second measure, and a closing barline without one.
    void BuildEndings() {
        BuildPart(1, 4);
        Barline(1, true)->SetEndingMask(0b11);
        Barline(1, false)->SetEndingEnd(true);
        Barline(2, false)->SetEndingEnd(true);
    }
    // A final barline with three jumps after the first measure.
    void BuildJumps() {
        BuildPart(1, 3);
        CBarlineChunk* barline = Barline(0, false);
        barline->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeFinal);
        for (int32_t kind : {5, 6, 2})
            (new CJumpChunk(++document.counter, kind))->AttachToBarline(barline);
    }
    // Three sharps, then one flat in the second measure.
    void BuildKeyChanges() {
        BuildPart(1, 3);
        Measure(0, 0)->SetKeySignature(nullptr, 3, CKeySignatureChunk::kSharps, false);
        Measure(1, 0)->SetKeySignature(nullptr, 1, CKeySignatureChunk::kFlats, false);
    }
    // Cut time, and a bass clef inside the second measure.
    void BuildCutTimeAndClefChange() {
        BuildPart(1, 2);
        document.Grid()->GetSystem(0)->SetTimeSignature(nullptr, 2, 0);
        AddClef(*Measure(1, 0), ++document.counter, 16000, CClefChunk::KindBass);
    }
    // One measure of a six-line tablature staff.
    void BuildTablatureStaff() {
        BuildPart(1, 1);
        Measure(0, 0)->GetStartClef()->SetKind(CClefChunk::KindTablature);
        Measure(0, 0)->SetLineCount(6);
    }
    // The tablature staff with four lines, its measure hidden.
    void BuildHiddenTablatureStaff() {
        BuildTablatureStaff();
        Measure(0, 0)->SetLineCount(4);
        Measure(0, 0)->SetVisibleDirect(false);
    }
    // A three-head eighth chord beamed to the next eighth, under a slur and a triplet, with a lyric.
    void BuildChordWithSpanners() {
        using namespace treble;
        BuildPart(1, 1);
        CVerticalEventChunk* first = AddEvent(Measure(0, 0), 1000);
        CStemChunk* chord = AddChord(first, 0, CDurationChunk::kEighth, {kE4, kG4, kB4});
        CStemChunk* next = AddChord(AddEvent(Measure(0, 0), 5000), 0, CDurationChunk::kEighth, {kC5});
        AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kEighth, {kD5});
        Beam(Staff(0), {chord, next});
        first->SetLyric(CVeLyric("la", ' ', 0), 0);
        EXPECT_NE(CreateSlurWithUndo(nullptr, Measure(0, 0), 500, Measure(0, 0), 6000), nullptr);
        EXPECT_NE(CreateTuplet(nullptr, Measure(0, 0), 500, Measure(0, 0), 10000), nullptr);
    }
    // A dotted eighth and a double-dotted quarter, then a triplet of eighths.
    void BuildDottedAndTupletValues() {
        using namespace treble;
        BuildPart(1, 2);
        AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kEighth, {kC5}, 1);
        AddChord(AddEvent(Measure(0, 0), 5000), 0, CDurationChunk::kQuarter, {kC5}, 2);
        for (int32_t position : {1000, 4000, 8000})
            AddChord(AddEvent(Measure(1, 0), position), 0, CDurationChunk::kEighth, {kC5});
        EXPECT_NE(CreateTuplet(nullptr, Measure(1, 0), 500, Measure(1, 0), 9000), nullptr);
    }
    // A grace chord between quarters, and two beamed graces before a half note.
    void BuildGraceChords() {
        using namespace treble;
        BuildPart(1, 1);
        AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kQuarter, {kC5});
        CVerticalEventChunk* grace = AddEvent(Measure(0, 0), 5000);
        grace->SetGrace(true);
        AddChord(grace, 0, CDurationChunk::kEighth, {kE4, kG4});
        AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kQuarter, {kD5});
        CVerticalEventChunk* beamed = AddEvent(Measure(0, 0), 13000);
        beamed->SetGrace(true);
        CStemChunk* a = AddChord(beamed, 0, CDurationChunk::kEighth, {kE5});
        CVerticalEventChunk* beamed2 = AddEvent(Measure(0, 0), 14000);
        beamed2->SetGrace(true);
        CStemChunk* b = AddChord(beamed2, 0, CDurationChunk::kEighth, {kD5});
        Beam(Staff(0), {a, b});
        AddChord(AddEvent(Measure(0, 0), 17000), 0, CDurationChunk::kHalf, {kC5});
    }
    // A sharp in parentheses, and flags that name no accidental.
    void BuildAccidentals() {
        using namespace treble;
        BuildPart(1, 1);
        CStemChunk* chord = AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kQuarter, {kC5});
        chord->GetNoteAt(0)->SetAccidentalFlags(0x84);
        CStemChunk* odd = AddChord(AddEvent(Measure(0, 0), 5000), 0, CDurationChunk::kQuarter, {kD5});
        odd->GetNoteAt(0)->SetAccidentalFlags(0x28);
    }
    // Two beamed eighths of the lower staff, the first head written on the staff above.
    void BuildCrossStaffBeam() {
        using namespace treble;
        BuildPart(2, 1);
        Staff(1)->SetGroupFlags(0x100);
        AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kWhole, {kC5});
        CStemChunk* a = AddChord(AddEvent(Measure(0, 1), 1000), 0, CDurationChunk::kEighth, {kC5});
        CStemChunk* b = AddChord(AddEvent(Measure(0, 1), 5000), 0, CDurationChunk::kEighth, {kC5});
        a->GetNoteAt(0)->SetPosition(0x200000 | 0x8000 | kC5, true);
        Beam(Staff(1), {a, b});
    }
    // A sixteenth between eighths under one beam, its half beam hooked forward.
    void BuildHookedSixteenth() {
        using namespace treble;
        BuildPart(1, 1);
        CStemChunk* a = AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kEighth, {kC5});
        CStemChunk* b = AddChord(AddEvent(Measure(0, 0), 5000), 0, 6, {kC5});
        CStemChunk* c = AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kEighth, {kC5});
        Beam(Staff(0), {a, b, c});
        b->SetHalfBeamSide(1);
    }
    // Syllables of a word, a single one with an extender, and an extender alone in the next measure.
    void BuildLyrics() {
        BuildPart(1, 2);
        const std::pair<const char*, int> syllables[] = {
            {"a", '-'}, {"b", '-'}, {"c", ' '}, {"d", ' '}, {"_", ' '}};
        for (int i = 0; i < 5; ++i) {
            CVerticalEventChunk* event = AddEvent(Measure(i < 4 ? 0 : 1, 0), 1000 + 4000 * (i % 4));
            AddChord(event, 0, CDurationChunk::kQuarter, {treble::kC5});
            event->SetLyric(CVeLyric(syllables[i].first, char(syllables[i].second), 0), 0);
        }
    }
    // Three quarters tied in a chain.
    void BuildTieChain() {
        BuildPart(1, 1);
        std::vector<CStemChunk*> chords;
        for (int32_t position : {1000, 5000, 9000})
            chords.push_back(
                AddChord(AddEvent(Measure(0, 0), position), 0, CDurationChunk::kQuarter, {treble::kC5}));
        EXPECT_NE(CreateTie(nullptr, chords[0]->GetNoteAt(0), chords[1]->GetNoteAt(0)), nullptr);
        EXPECT_NE(CreateTie(nullptr, chords[1]->GetNoteAt(0), chords[2]->GetNoteAt(0)), nullptr);
    }
    // A quarter triplet whose first quarter is an eighth triplet.
    void BuildNestedTuplets() {
        BuildPart(1, 1);
        int32_t position = 1000;
        for (int i = 0; i < 3; ++i, position += 1000)
            AddChord(AddEvent(Measure(0, 0), position), 0, CDurationChunk::kEighth, {treble::kC5});
        for (int i = 0; i < 2; ++i, position += 1000)
            AddChord(AddEvent(Measure(0, 0), position), 0, CDurationChunk::kQuarter, {treble::kC5});
        EXPECT_NE(CreateTuplet(nullptr, Measure(0, 0), 900, Measure(0, 0), 3100), nullptr);
        EXPECT_NE(CreateTuplet(nullptr, Measure(0, 0), 800, Measure(0, 0), 5500), nullptr);
    }
    // "f" below and "p" above before a whole note with a sforzato mark.
    void BuildDynamicsAndSforzando() {
        BuildPart(1, 1);
        auto* forte = new CDynaSymbolChunk(++document.counter, 8);
        forte->SetVolume(95);
        forte->SetPitch(kSymbolStep0 + 6 * 256);
        forte->SetMeasurePosition(500);
        Measure(0, 0)->AddChunk(forte);
        auto* piano = new CDynaSymbolChunk(++document.counter, 5);
        piano->SetVolume(45);
        piano->SetPitch(kSymbolStep0 + 6 * 256 + 1);
        piano->SetMeasurePosition(600);
        Measure(0, 0)->AddChunk(piano);
        CStemChunk* chord = AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kWhole, {treble::kC5});
        CStemArticulations marks = chord->GetArticulations();
        marks.Set(CStemArticulations::Sforzato, 2);
        chord->SetArticulations(marks);
    }
    // The dynamics kinds the recogniser files: pp to ff, fp, sf and sfz, in that order.
    static const std::vector<std::pair<int32_t, std::string>>& DynamicsKinds() {
        static const std::vector<std::pair<int32_t, std::string>> kinds = {
            {4, "pp"}, {5, "p"},   {6, "mp"},  {7, "mf"},  {8, "f"},
            {9, "ff"}, {15, "fp"}, {11, "sf"}, {12, "sfz"}};
        return kinds;
    }
    void BuildDynamicsKinds() {
        BuildPart(1, 1);
        const auto& kinds = DynamicsKinds();
        for (size_t k = 0; k < kinds.size(); ++k) {
            auto* mark = new CDynaSymbolChunk(++document.counter, kinds[k].first);
            mark->SetPitch(kSymbolStep0);
            mark->SetMeasurePosition(int32_t(100 * (k + 1)));
            Measure(0, 0)->AddChunk(mark);
        }
    }
    // A metronome mark, a rehearsal mark, a tempo word, an expression and a pedal mark in an empty measure.
    void BuildMeasureSymbols() {
        BuildPart(1, 1);
        auto* metronome = new CTempoMarkChunk(++document.counter);
        metronome->SetTempo(CDurationChunk::kQuarter, 1, 60, true);
        metronome->SetPitch(kSymbolStep0 + 10 * 256);
        metronome->SetMeasurePosition(100);
        Measure(0, 0)->AddChunk(metronome);
        auto* rehearsal = new CRehearsalChunk(++document.counter, 2);
        rehearsal->SetPitch(kSymbolStep0 + 10 * 256);
        rehearsal->SetMeasurePosition(200);
        Measure(0, 0)->AddChunk(rehearsal);
        auto* word = new CTempoSymbolChunk(++document.counter, 5);
        word->SetPitch(kSymbolStep0 + 10 * 256);
        word->SetMeasurePosition(300);
        Measure(0, 0)->AddChunk(word);
        auto* expression = new CExpressionChunk(++document.counter);
        expression->SetUncommonName("dolce & <cantabile>");
        expression->SetPitch(kSymbolStep0);
        expression->SetMeasurePosition(400);
        Measure(0, 0)->AddChunk(expression);
        auto* pedal = new CPedalChunk(++document.counter, CPedalChunk::kKindDown);
        pedal->SetPitch(kSymbolStep0 - 6 * 256);
        pedal->SetMeasurePosition(500);
        Measure(0, 0)->AddChunk(pedal);
    }
    // A whole note with a turn and both ornament accidentals, a staccato, an up-bow and a fermata.
    void BuildTurnWithMarks() {
        BuildPart(1, 1);
        CStemChunk* chord = AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kWhole, {treble::kC5});
        CStemArticulations marks = chord->GetArticulations();
        marks.Set(CStemArticulations::Turn, 0xFF);
        marks.Set(CStemArticulations::UpperOrnamentAccidental, 0x80);
        marks.Set(CStemArticulations::LowerOrnamentAccidental, 0x20);
        marks.Set(CStemArticulations::Staccato, 0xFF);
        marks.Set(CStemArticulations::Bow, 2);
        chord->SetArticulations(marks);
        chord->SetFermata(-1);
    }
    // An empty measure, a measure of 0 beats, a hidden staff, a staff without a clef and a voice that starts
    // after a gap.
    void BuildOddScore() {
        using namespace treble;
        BuildPart(3, 3);
        Staff(1)->SetGroupFlags(0x100);
        Staff(2)->SetGroupFlags(0x100);
        document.Grid()->GetSystem(1)->SetTimeSignature(nullptr, 0, 0);
        for (int column = 0; column < 3; ++column)
            Measure(column, 1)->SetVisibleDirect(false);
        Measure(0, 2)->RemoveChunk(Measure(0, 2)->GetStartClef(), true, nullptr);
        AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kQuarter, {kC5});
        CVerticalEventChunk* late = AddEvent(Measure(0, 0), 9000);
        AddChord(late, 0, CDurationChunk::kQuarter, {kD5});
        AddChord(late, 1, CDurationChunk::kQuarter, {kG4});
        AddChord(AddEvent(Measure(1, 0), 1000), 0, CDurationChunk::kQuarter, {kC5});
    }
    // Two half notes on a percussion clef.
    void BuildPercussion() {
        BuildPart(1, 1);
        Measure(0, 0)->GetStartClef()->SetKind(CClefChunk::KindPercussion);
        AddChord(AddEvent(Measure(0, 0), 1000), 0, CDurationChunk::kHalf, {treble::kE4});
        AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kHalf, {treble::kC5});
    }
    // One staff, two 4/4 measures of four quarter notes C5 each.
    void BuildQuarters() {
        BuildPart(1, 2);
        for (int column = 0; column < 2; ++column) {
            for (int beat = 0; beat < 4; ++beat)
                quarters.push_back(AddChord(AddEvent(Measure(column, 0), 1000 + 8000 * beat), 0,
                                            CDurationChunk::kQuarter, {treble::kC5}));
        }
    }
    // The quarters with a decrescendo hairpin between the first two events.
    void BuildQuartersWithHairpin() {
        BuildQuarters();
        EXPECT_NE(CreateHairpin(nullptr, Measure(0, 0), 0x2000, Measure(0, 0), 0x4000, 2), nullptr);
    }
    // The quarters with an ottava alta over the first quarter and an ottava bassa over the fifth.
    void BuildQuartersUnderOctaveLines() {
        BuildQuarters();
        EXPECT_NE(CreateOctaveLine(nullptr, Measure(0, 0), 0x0100, Measure(0, 0), 0x1000,
                                   CAll8ChunkData::kTypeAlta),
                  nullptr);
        EXPECT_NE(CreateOctaveLine(nullptr, Measure(1, 0), 0x0100, Measure(1, 0), 0x1000,
                                   CAll8ChunkData::kTypeBassa),
                  nullptr);
    }

    void BuildQuartersWithHairpinAcrossTheBarline() {
        BuildQuarters();
        AddHairpinAcrossTheBarline();
    }
    void BuildQuartersWithWrittenDecrescendo() {
        BuildQuarters();
        AddWrittenDecrescendo();
    }
    void BuildQuartersWithPedalMarks() {
        BuildQuarters();
        AddPedalMarksAroundTheEvents();
    }
    // A crescendo hairpin from 0x2000 in the first measure to 0x1000 in the second.
    void AddHairpinAcrossTheBarline() {
        EXPECT_NE(CreateHairpin(nullptr, Measure(0, 0), 0x2000, Measure(1, 0), 0x1000, 1), nullptr);
    }
    // A written decrescendo line below the staff from 0x2000 to 0x6000 in the first measure.
    void AddWrittenDecrescendo() {
        CCrescendoChunkData* line = CreateCrescendo(nullptr, Measure(0, 0), 0x2000, Measure(0, 0), 0x6000, 2);
        EXPECT_NE(line, nullptr);
        if (line)
            line->SetBasePitch(kSymbolStep0 + 6 * 256);
    }
    // Pedal presses and releases around the first and last quarters of the first measure.
    void AddPedalMarksAroundTheEvents() {
        AddPedalMark(CPedalChunk::kKindDown, 500);
        AddPedalMark(CPedalChunk::kKindUp, 1200);
        AddPedalMark(CPedalChunk::kKindDown, 24000);
        AddPedalMark(CPedalChunk::kKindUp, 26000);
        AddPedalMark(CPedalChunk::kKindDown, 31000);
    }
    // A pedal mark of the kind at the position of the first measure, below the staff.
    void AddPedalMark(int32_t kind, int32_t position) {
        auto* mark = new CPedalChunk(++document.counter, kind);
        mark->SetPitch(kSymbolStep0 - 6 * 256);
        mark->SetMeasurePosition(position);
        EXPECT_TRUE(Measure(0, 0)->AddChunk(mark));
    }
    CBeamChunkData* Beam(CStaff* staff, std::initializer_list<CDurationChunk*> chords) {
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
        EXPECT_NE(beam, nullptr);
        for (CDurationChunk* chord : chords)
            EXPECT_TRUE(beam->AddStem(chord));
        return beam;
    }
    CStaff* Staff(int row) const { return document.Grid()->GetStaff(row); }
    CBarlineChunk* Barline(int system, bool left) const {
        CSystem* s = document.Grid()->GetSystem(system);
        return left ? s->GetLeftBarline() : s->GetRightBarline();
    }

protected:
    CGridTestDocument document;
    CGridScoreBuilder builder{document};
    TempFolder folder;
    // Exports also go through the peer reader (when installed) unless a test turns this off.
    bool checkWithPeerReader = true;
    // Peer-reader diagnostics that this fixture's content explains (see the reviewed list for the others).
    std::vector<std::string> peerAlsoAccepts;
    std::string message;
    int64_t divisions = 0;
    std::filesystem::path lastFile;
    // The quarters of BuildQuarters, in order.
    std::vector<CStemChunk*> quarters;
};

} // namespace musicxml_test
