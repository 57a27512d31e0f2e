/*
 * Generates one large synthetic score text, writes it once to a temporary file, and times parsing
 * that file over and over. The text is built and written before the timed loop, so neither cost is
 * measured. Every pass reads the same file into a new document, and the last pass supplies the
 * node count reported beside the byte throughput. The file is removed after the loop.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "exchange/musicxml/XmlDocument.h"

// Parsing a 10 MB score-partwise file into the document tree (no import): expat and the tree's nodes only.

namespace {

constexpr size_t kTargetBytes = size_t(10) << 20;

// A score-partwise text of at least kTargetBytes: one part of 4/4 measures of quarter notes with pitches,
// beams, a slur pair and a dynamic, the shape a notation program writes.
std::string BuildScoreText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                       "<score-partwise version=\"2.0\">\n"
                       "  <part-list>\n    <score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n"
                       "  </part-list>\n  <part id=\"P1\">\n";
    static const char* const kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
    // The size is tested only between measures, so a measure is never cut short and the text ends
    // slightly above the target.
    for (int measure = 1; text.size() < kTargetBytes; ++measure) {
        text += "    <measure number=\"" + std::to_string(measure) + "\">\n";
        if (measure == 1)
            text += "      <attributes><divisions>2</divisions><key><fifths>0</fifths></key>"
                    "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</"
                    "line></clef>"
                    "</attributes>\n";
        text +=
            "      <direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
            "</direction>\n";
        for (int note = 0; note < 4; ++note) {
            text += "      <note>\n        <pitch><step>";
            // The pitches climb one step per note and shift by one per measure: measure 1 has D E
            // F G, measure 6 has B C D E, all in octave 4.
            text += kSteps[(measure + note) % 7];
            text += "</step><octave>4</octave></pitch>\n        <duration>2</duration><voice>1</voice>"
                    "<type>quarter</type><stem>up</stem>\n";
            if (note == 0)
                text += "        <notations><slur type=\"start\" number=\"1\"/></notations>\n";
            if (note == 3)
                text += "        <notations><slur type=\"stop\" number=\"1\"/></notations>\n";
            text += "      </note>\n";
        }
        text += "    </measure>\n";
    }
    text += "  </part>\n</score-partwise>\n";
    return text;
}

void BM_ParseMusicXmlFile(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("quillora-musicxml-parse-bench-" + std::to_string(::getpid()) + ".xml");
    const std::string text = BuildScoreText();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first parse. Binary mode keeps its length equal to text.size(), used for the
    // throughput below.
    std::ofstream(path, std::ios::binary) << text;
    size_t nodes = 0;
    for (auto _ : state) {
        // Declared inside the loop, so building and freeing the tree count towards the measured
        // time.
        CQLXmlDocument document;
        std::string message;
        if (!ParseXmlFile(document, path, &message))
            state.SkipWithError(message.c_str());
        nodes = document.GetNodeCount();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
    state.counters["nodes"] = double(nodes);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ParseMusicXmlFile)->Unit(benchmark::kMillisecond)->Repetitions(5);
