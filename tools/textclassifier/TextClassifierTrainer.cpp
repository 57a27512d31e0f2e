/*
 * Runs a whole training of the text classifier from the command line: it gathers lines of text,
 * trains the tree on their glyphs, scores it on held-out ones and writes the tables. Lines from
 * each source pass through one sink, which feeds both the glyph collection and a tally with sample
 * pictures. Training, evaluation and the example pictures all work from that collection, so it
 * must be filled before them. Tables reach the target folder only after their scores have been
 * compared with the report already there, a check that --accept waives.
 */
#include "tools/textclassifier/TextClassifierTrainer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharClassifier.h"
#include "tools/textclassifier/CharacterLabels.h"
#include "tools/textclassifier/GlyphSources.h"
#include "tools/textclassifier/TableFiles.h"
#include "tools/textclassifier/TrainerPictures.h"
#include "tools/textclassifier/TrainingFonts.h"
#include "tools/textclassifier/TrainingGlyphs.h"
#include "tools/textclassifier/TreeEvaluation.h"

namespace {

constexpr const char* kUsage =
    "usage: quillora-train-text-classifier [--resources DIR] [--work DIR] [--font-root DIR]\n"
    "                                      [--music-font FILE] [--train-split DIR] [--seed N] [--jobs N]\n"
    "                                      [--smoke] [--accept]\n";

// The number must take up the whole text: "12x", "-1", an empty text and a value beyond 64 bits
// are all refused.
bool ParseNumber(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// The sizes and counts of a full run and of a smoke run.
SSourcePlan MakePlan(const STrainerOptions& options) {
    SSourcePlan plan;
    plan.seed = options.seed;
    if (options.smoke) {
        plan.points = {8, 12, 20};
        plan.linesPerSize = 2;
        plan.staffSpaces = {20};
        plan.digitLinesPerSize = 3;
    } else {
        plan.points = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28};
        plan.linesPerSize = 12;
        plan.staffSpaces = {12, 15, 18, 21, 25, 30};
        plan.digitLinesPerSize = 40;
    }
    return plan;
}

// A smoke run draws two faces of each family that has them.
std::vector<STrainingFont> SmokeFonts(const std::vector<STrainingFont>& fonts) {
    std::vector<STrainingFont> chosen;
    std::map<std::string, int> perFamily;
    // The count is tested before it is raised, so the faces that see 0 and 1 are kept and the
    // third onward is dropped. The order of fonts therefore decides which two of a family remain.
    for (const STrainingFont& font : fonts)
        if (perFamily[font.family]++ < 2)
            chosen.push_back(font);
    return chosen;
}

// What the sources gave: lines per source and characters per class, and a picture of each source's first
// lines for a person to look at.
class CSourceTally {
public:
    explicit CSourceTally(std::filesystem::path samples) : m_samples(std::move(samples)) {}

    // Counts the line and its characters, and writes its picture while its face still has pictures
    // to come. False means that a picture could not be written, with the reason in error; the
    // counts include the line even then.
    bool Add(const SSourceLine& line, std::string& error) {
        const std::string key =
            std::string(SourceName(line.source)) + (line.degraded ? " degraded" : " clean");
        ++m_lines[key];
        for (char32_t c : line.text) {
            if (c == U' ')
                continue;
            // A character without a training class is still counted, under "(untrained)", so the
            // printed tally shows how much of the text trains nothing.
            const std::string_view name = TrainingClassOf(c);
            ++m_characters[name.empty() ? std::string("(untrained)") : std::string(name)];
        }
        // The first lines of each source and face, clean and degraded.
        const std::string face = std::string(SourceName(line.source)) + "-" + line.face;
        // Clean and degraded lines of all sizes share this count, so a face gets at most two
        // pictures from one source. The file name carries the size in tenths, so that 10.5 becomes
        // 105 and needs no point.
        if (m_pictured[face]++ < 2) {
            const std::filesystem::path file = m_samples / (face + "-" + std::to_string(int(line.size * 10)) +
                                                            (line.degraded ? "-d" : "-c") + ".png");
            if (!WriteBilevelPng(line.image, file, error))
                return false;
        }
        return true;
    }

    void Print(std::ostream& out) const {
        for (const auto& [key, count] : m_lines)
            out << "  " << key << ": " << count << " lines\n";
        out << "  characters per class:";
        int column = 0;
        // Eight classes to a row: columns 0, 8, 16 and so on begin a new line.
        for (const auto& [name, count] : m_characters)
            out << (column++ % 8 == 0 ? "\n    " : "  ") << name << " " << count;
        out << "\n";
    }

private:
    std::filesystem::path m_samples;
    std::map<std::string, int64_t> m_lines;
    std::map<std::string, int64_t> m_characters;
    std::map<std::string, int> m_pictured;
};

constexpr const char* kTreeFile = "text-tree.bin";
constexpr const char* kRangeFile = "text-ranges.bin";
constexpr const char* kReportFile = "text-report.txt";
constexpr const char* kChecksumFile = "SHA256SUMS";

int64_t Seconds(std::chrono::steady_clock::time_point since) {
    // Adding a half before the cut to an integer rounds to the nearest second: 2.6 s gives 3.
    return int64_t(std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() + 0.5);
}

// The whole file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every table file of the folder (*.bin), sorted: the checksum list covers the other trainers' tables too.
std::vector<std::string> TableFileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code code;
    // A folder that cannot be opened gives an empty list here, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, code))
        if (entry.is_regular_file(code) && entry.path().extension() == ".bin")
            names.push_back(entry.path().filename().string());
    // The directory is read in no particular order; sorting keeps the checksum list the same from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The two tables, the report and the checksums of the folder's tables, each replaced whole.
bool WriteTables(const STrainedTables& tables, const std::string& report, const std::filesystem::path& folder,
                 std::string& error) {
    const std::string_view tree(reinterpret_cast<const char*>(tables.tree.data()), tables.tree.size());
    const std::string_view ranges(reinterpret_cast<const char*>(tables.ranges.data()), tables.ranges.size());
    std::string checksums;
    // The order matters: MakeChecksumList reads the tables back from the folder, so both must
    // already be in place. The first failure stops the chain with its reason in error, and files
    // written before it stay replaced.
    return WriteFileSafely(folder / kTreeFile, tree, error) &&
           WriteFileSafely(folder / kRangeFile, ranges, error) &&
           WriteFileSafely(folder / kReportFile, report, error) &&
           MakeChecksumList(folder, TableFileNames(folder), checksums, error) &&
           WriteFileSafely(folder / kChecksumFile, checksums, error);
}

// A mosaic of training glyphs per class, and the example glyphs (held out, one per class) with the list of
// the classes the trained tree gives them.
bool WritePictures(const CTrainingGlyphs& glyphs, const SEvaluation& evaluation,
                   const std::filesystem::path& work, std::string& error) {
    const std::filesystem::path mosaics = work / "mosaics";
    const std::filesystem::path examples = work / "examples";
    std::error_code code;
    // A folder that cannot be made is noticed at the latest by the WriteFileSafely at the end,
    // which cannot open its temporary file in a missing examples folder.
    std::filesystem::create_directories(mosaics, code);
    std::filesystem::create_directories(examples, code);
    // A class that received no glyphs has no mosaic, and that is no error.
    for (size_t c = 0; c < glyphs.ClassNames().size(); ++c)
        if (!glyphs.Mosaics()[c].empty() &&
            !WriteGlyphMosaic(glyphs.Mosaics()[c], mosaics / (glyphs.ClassNames()[c] + ".png"), error))
            return false;
    std::string list;
    for (const SGlyphExample& example : glyphs.Examples()) {
        const std::string& name = glyphs.ClassNames()[size_t(example.classIndex)];
        const std::string file = "glyph-" + name + ".png";
        if (!WriteBilevelPng(*example.image->GetPageImage(), examples / file, error))
            return false;
        // Each line holds the file, the true class and the tree's answer. The answer is looked up
        // by sample index, so evaluation must have been made from this same glyph collection.
        list += file + " " + name + " " + evaluation.answers[example.sample] + "\n";
    }
    return WriteFileSafely(examples / "glyph-examples.txt", list, error);
}

} // namespace

// Reads the arguments from left to right into options. Settings that are not named keep the value
// they came with, and a repeated one takes its last value. On failure the options before the
// faulty one are already set, so the caller should drop the whole structure.
bool ParseTrainerOptions(const std::vector<std::string>& args, STrainerOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the option and moves i onto it, so that the loop's own step
        // passes over the value and does not read it as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--smoke") {
            options.smoke = true;
        } else if (arg == "--accept") {
            options.accept = true;
        } else if (arg == "--resources" || arg == "--work" || arg == "--font-root" || arg == "--music-font" ||
                   arg == "--train-split") {
            if (!value(text))
                return false;
            if (arg == "--resources")
                options.resources = text;
            else if (arg == "--work")
                options.work = text;
            else if (arg == "--font-root")
                options.fontRoot = text;
            else if (arg == "--music-font")
                options.musicFont = text;
            else
                options.trainSplit = text;
        } else if (arg == "--seed" || arg == "--jobs") {
            uint64_t number = 0;
            if (!value(text))
                return false;
            // The limit on jobs also keeps the cast to int below in range. A seed may be any
            // 64-bit value, 0 included.
            if (!ParseNumber(text, number) || (arg == "--jobs" && (number < 1 || number > 256))) {
                error = arg + ": not a valid number: " + text;
                return false;
            }
            if (arg == "--seed")
                options.seed = number;
            else
                options.jobs = int(number);
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

// Answers the exit code: 2 for bad arguments, 1 when a step fails or the new tables are refused, 0
// once the tables are written. Progress goes to out; warnings and errors go to err.
int RunTextClassifierTrainer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    STrainerOptions options;
    std::string error;
    if (!ParseTrainerOptions(args, options, error)) {
        err << "quillora-train-text-classifier: " << error << "\n" << kUsage;
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();

    std::vector<std::string> missing;
    std::vector<STrainingFont> fonts = FindTrainingFonts(options.fontRoot, missing);
    // A missing font only narrows the training and is reported; the run ends here only when no
    // font at all was found.
    for (const std::string& file : missing)
        err << "quillora-train-text-classifier: font not found, left out: " << file << "\n";
    if (fonts.empty()) {
        err << "quillora-train-text-classifier: no training font under " << options.fontRoot.string()
            << " (run scripts/setup --train)\n";
        return 1;
    }
    if (options.smoke)
        fonts = SmokeFonts(fonts);
    const SSourcePlan plan = MakePlan(options);

    const std::filesystem::path samples = options.work / "samples";
    std::error_code code;
    std::filesystem::create_directories(samples, code);
    // A folder that already exists sets no error, so a work folder can be used again.
    if (code) {
        err << "quillora-train-text-classifier: cannot make " << samples.string() << ": " << code.message()
            << "\n";
        return 1;
    }

    // The classes are the leaves of the program's own tree, in the order of its nodes, so the
    // glyphs are sorted into exactly the classes the tree can answer. Nodes that are not leaves
    // carry no class of their own here.
    const STreeShape shape = ProgramTreeShape();
    std::vector<std::string> classNames;
    for (const STreeShapeNode& node : shape.nodes)
        if (node.IsLeaf())
            classNames.push_back(node.className);
    CTrainingGlyphs glyphs(classNames);

    CSourceTally tally(samples);
    // Kept apart from error, which the drawing functions fill themselves, so that a failed picture
    // can still be told from a failed source after the sources have run.
    std::string sinkError;
    // The glyph collection takes the line first and the tally second; the tally's answer goes back
    // to the source, false when a picture could not be written. The lambda holds references to
    // glyphs, tally and sinkError, so it must not outlive them.
    const LineSink sink = [&](SSourceLine& line) {
        glyphs.AddLine(line);
        return tally.Add(line, sinkError);
    };
    // The sources run one after another and a failure skips the rest. The music font and the page
    // words are optional: an empty path leaves that source out.
    bool ok = DrawSyntheticLines(fonts, plan, sink, error);
    if (ok && !options.musicFont.empty())
        ok = DrawMusicFontLines(options.musicFont, plan, sink, error);
    if (ok && !options.trainSplit.empty()) {
        std::vector<std::string> skipped;
        ok = CutTrainPageWords(options.trainSplit, sink, skipped);
        // Pages that were left out are warnings and do not fail the run by themselves.
        for (const std::string& reason : skipped)
            err << "quillora-train-text-classifier: page left out: " << reason << "\n";
    }
    // A picture that could not be written fails the run even when the source itself answered true.
    if (ok && !sinkError.empty()) {
        ok = false;
        error = sinkError;
    }
    if (!ok) {
        err << "quillora-train-text-classifier: " << error << "\n";
        return 1;
    }
    out << "training sources (" << fonts.size() << " faces):\n";
    tally.Print(out);
    out << "pictures of the first lines: " << samples.string() << "\n";
    // Flushed so that these lines are visible while the training runs.
    out << "glyphs read: " << glyphs.Samples().size() << " in " << Seconds(started) << " s\n" << std::flush;

    // Training.
    const auto trainingStarted = std::chrono::steady_clock::now();
    const STreeTrainingSet set = glyphs.MakeTrainingSet(options.seed);
    std::vector<double> scale;
    // One factor per feature, in feature order, as TrainNode expects: with a full scale of 64, a
    // value of 32 is trained as 0.5.
    for (int32_t full : kGlyphFeatureFullScale)
        scale.push_back(1.0 / double(full));
    STreeTrainingLimits limits;
    limits.jobs = options.jobs;
    const CTrainedTree tree = TrainTree(shape, set, scale, limits);
    // Problems met in training are only reported; whether the tree can still be stored is decided
    // by MakeTrainedTables below.
    for (const std::string& problem : tree.problems)
        err << "quillora-train-text-classifier: " << problem << "\n";
    STrainedTables tables;
    if (!MakeTrainedTables(tree, set, tables, error)) {
        err << "quillora-train-text-classifier: " << error << "\n";
        return 1;
    }
    out << "tree trained in " << Seconds(trainingStarted) << " s\n" << std::flush;

    SEvaluation evaluation = EvaluateTree(tree, tables, glyphs);
    const SRecogniserScore lines = ReadHeldOutLines(tables, glyphs.HeldOutLines(), options.jobs);
    // With no held-out lines of a kind the share is 0, where the plain division would give NaN and
    // carry it into the scores.
    const auto share = [](int64_t right, int64_t total) {
        return total == 0 ? 0.0 : double(right) / double(total);
    };
    // The line scores have to be added before evaluation is compared with the stored report and
    // written out below.
    AddRecogniserScores(evaluation, share(lines.right[0], lines.total[0]), lines.total[0],
                        share(lines.right[1], lines.total[1]), lines.total[1]);
    // Written before the scores are compared, so the pictures are there to look at even when the
    // new tables are refused.
    if (!WritePictures(glyphs, evaluation, options.work, error)) {
        err << "quillora-train-text-classifier: " << error << "\n";
        return 1;
    }
    out << "class mosaics and example glyphs: " << (options.work / "mosaics").string() << ", "
        << (options.work / "examples").string() << "\n";

    // A smoke run's tables are not for use: they go to the work folder, never over the committed ones.
    const std::filesystem::path target = options.smoke ? options.work / "smoke-tables" : options.resources;
    std::filesystem::create_directories(target, code);
    // The scores to beat come from the report in the target folder, so a smoke run is measured
    // against the previous smoke run in the same work folder. When no scores can be read, as there
    // may be none on a first run, the comparison is skipped and the tables are written.
    const std::optional<SHeldOutScores> committed = ReadReportScores(ReadWholeFile(target / kReportFile));
    // A refusal leaves the target folder's files as they were and puts the new report in the work
    // folder for comparison. --accept lifts only this check; the failures above still end the run.
    if (committed && ScoresWorse(evaluation.scores, *committed) && !options.accept) {
        WriteFileSafely(options.work / kReportFile, evaluation.report, error);
        err << "quillora-train-text-classifier: the new tables score worse on the held-out glyphs than the "
               "committed ones; not written (their report: "
            << (options.work / kReportFile).string() << "; --accept writes them)\n";
        return 1;
    }
    if (!WriteTables(tables, evaluation.report, target, error)) {
        err << "quillora-train-text-classifier: " << error << "\n";
        return 1;
    }
    // Prints the report up to its second blank line: the inner find gives the first one and the
    // outer search starts just past it. With only one blank line the outer find gives npos, and
    // substr then keeps the whole report.
    out << evaluation.report.substr(0, evaluation.report.find("\n\n", evaluation.report.find("\n\n") + 2))
        << "\n";
    out << "tables, checksums and report written to " << target.string() << "\n";
    out << "took " << Seconds(started) << " s\n";
    return 0;
}
