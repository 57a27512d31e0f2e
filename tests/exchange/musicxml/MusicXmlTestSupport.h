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
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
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
};

} // namespace musicxml_test
