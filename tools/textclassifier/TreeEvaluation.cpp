/*
 * Turns a trained tree into the two tables the program's classifier reads, measures those tables
 * on held-out glyphs and lines, and tells whether fresh figures are worse than committed ones.
 * MakeTrainedTables fills the tables that EvaluateTree and ReadHeldOutLines then load, so both
 * measure the written form, collapsed nodes included, and not the trained models in memory.
 * AddRecogniserScores puts the line figures into the report EvaluateTree built. Writing and
 * reading that report share the summary labels and the four-digit figures: ReadReportScores finds
 * a figure by its label, and ScoresWorse compares at the printed precision.
 */
#include "tools/textclassifier/TreeEvaluation.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include <QString>

#include <svm.h>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/TextRecognizer.h"

#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/SvmNodeModel.h"
#include "tools/textclassifier/SvmModelWriter.h"
#include "tools/textclassifier/TableFiles.h"

namespace {

// A tally whose meaning of "right" is the caller's. For the range test a hit is a rejection, so
// there a low share is the good one.
struct SCount {
    int64_t right = 0;
    int64_t total = 0;
    void Add(bool ok) {
        right += ok ? 1 : 0;
        ++total;
    }
    // The zero test avoids 0 / 0, which would give NaN; an empty group prints as "0.0000 of 0".
    double Share() const { return total == 0 ? 0.0 : double(right) / double(total); }
};

// Three right out of four gives "0.7500 of 4". The share has to come first, because ReadFigure
// takes the number that directly follows the label.
std::string Figure(const SCount& count) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f of %lld", count.Share(), static_cast<long long>(count.total));
    return text;
}

// The default of four digits has to match the %.4f in Figure, since ScoresWorse uses it to bring
// scores to the form the report prints.
std::string Fixed(double value, int digits = 4) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// The summary lines' texts, written by the report and read back by ReadReportScores.
constexpr const char* kTrainedClean = "tree alone, trained fonts, clean:";
// These labels are the report's file format. Changing one makes reports already written unreadable
// for ReadReportScores, and no label may occur inside another line of the report before its own,
// as the first match is taken.
constexpr const char* kTrainedDegraded = "tree alone, trained fonts, degraded:";
constexpr const char* kHeldOutClean = "tree alone, held-out family, clean:";
constexpr const char* kHeldOutDegraded = "tree alone, held-out family, degraded:";
constexpr const char* kRangeRejects = "range test, correct clean glyphs of the trained fonts rejected:";
constexpr const char* kRecogniserClean = "whole recogniser, held-out lines of the trained fonts, clean:";
constexpr const char* kRecogniserDegraded =
    "whole recogniser, held-out lines of the trained fonts, degraded:";

std::optional<double> ReadFigure(const std::string& text, const char* label) {
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    double value = 0;
    if (std::sscanf(text.c_str() + at + std::string_view(label).size(), " %lf", &value) != 1)
        return std::nullopt;
    return value;
}

// A model that sends every glyph to one side: one zero support vector with coefficient 0, so the decision is
// -rho (d > 0 votes the first label, side 0).
void AppendConstantModel(const STreeShapeNode& node, int side, std::vector<std::byte>& out) {
    const int32_t labels[2] = {node.label[0], node.label[1]};
    const int32_t counts[2] = {1, 0};
    const std::vector<double> zero(kSvmFeatureCount, 0.0);
    const double coefficient = 0.0;
    // The zero coefficient cancels the support vector whatever the features are. For side 0 rho is
    // -1 and the decision is 0 + 1 = 1, the first label; for side 1 it is -1, the second label.
    AppendSvmNodeModel(out, labels, counts, zero, std::span(&coefficient, 1), side == 0 ? -1.0 : 1.0);
}

// The characters of a text without spaces, with 0 and O read as o.
std::u32string Comparable(std::u32string_view text) {
    std::u32string out;
    for (char32_t c : text)
        if (c != U' ')
            out.push_back(c == U'0' || c == U'O' ? U'o' : c);
    return out;
}

// Levenshtein distance kept in a single row: after pass i, row[j] is the distance between the
// first i characters of a and the first j of b. "ab" against "b" starts with the row 0 1, becomes
// 1 1, then 2 1, and the result is 1. An empty text gives the other's length.
size_t EditDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left is overwritten before it is needed, so it is carried along
        // here, and above saves each old row[j] for the next column.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

bool MakeTrainedTables(const CTrainedTree& tree, const STreeTrainingSet& set, STrainedTables& tables,
                       std::string& error) {
    // The steps below append, so results of an earlier call must go first. After a failure tables
    // holds the nodes written before it and no ranges.
    tables = STrainedTables();
    // Which nodes are written collapsed: those above kMaxStoredSupportVectors, then the largest of the rest
    // until the whole tree fits its budget (the collapsed form makes the same decision).
    std::vector<int32_t> stored(tree.nodes.size(), 1);
    std::vector<bool> collapse(tree.nodes.size(), false);
    // Nodes without a program model keep the stored count 1 set above, which matches the single
    // zero vector AppendConstantModel writes for them.
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (const svm_model* model = tree.nodes[i].ProgramModel()) {
            collapse[i] = model->l > kMaxStoredSupportVectors;
            stored[i] = collapse[i] ? 1 : model->l;
        }
    const auto treeSize = [&] {
        size_t size = 0;
        for (int32_t l : stored)
            size += SvmNodeModelSize(l);
        return size;
    };
    // Each pass collapses the node with the most stored vectors, as that frees the most bytes.
    // With counts 900, 400 and 1 the first node drops to 1, then the second if the table is still
    // too large. Once the largest count is 1 nothing can shrink further, and the break keeps the
    // loop from running forever.
    while (treeSize() > kMaxTreeTableBytes) {
        const size_t largest = size_t(std::max_element(stored.begin(), stored.end()) - stored.begin());
        if (stored[largest] <= 1)
            break;
        collapse[largest] = true;
        stored[largest] = 1;
    }

    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const std::string& name = tree.shape->nodes[i].name;
        const svm_model* model = tree.nodes[i].ProgramModel();
        // Only a node that was given a constant side may go without a model. One that has neither
        // is an error below, since skipping it would shift every later node in a table that is
        // read by position.
        if (!model && tree.ConstantSide(int(i)) >= 0) {
            AppendConstantModel(tree.shape->nodes[i], tree.ConstantSide(int(i)), tables.tree);
            tables.constant.push_back(name);
            continue;
        }
        if (!model) {
            error = name + ": the node was not trained";
            return false;
        }
        const std::string problem = WriteSvmNodeModel(
            *model, collapse[i] ? SvmNodeForm::Collapsed : SvmNodeForm::AsTrained, tables.tree);
        if (!problem.empty()) {
            error = name + ": " + problem;
            return false;
        }
        // The list names the trained support vector count, not the one vector that was written, so
        // the report shows how much was folded together.
        if (collapse[i])
            tables.collapsed.push_back(name + " (l " + std::to_string(model->l) + ")");
    }
    // The ranges in the range table's class order, over every training glyph of each class.
    std::vector<std::vector<const FeatureRow*>> perClass;
    // A class without training glyphs still gets an empty entry, because the position in perClass
    // is what ties a range to its class.
    for (const std::string& name : RangeClassNames()) {
        const auto it = std::find(set.classNames.begin(), set.classNames.end(), name);
        perClass.push_back(it == set.classNames.end() ? std::vector<const FeatureRow*>()
                                                      : set.perClass[size_t(it - set.classNames.begin())]);
    }
    tables.ranges = MakeRangeTable(perClass);
    return true;
}

std::string ClassifierAnswerOf(const std::string& className) {
    return className == "gs" ? std::string("\u00DF") : className;
}

SEvaluation EvaluateTree(const CTrainedTree& tree, const STrainedTables& tables,
                         const CTrainingGlyphs& glyphs) {
    SEvaluation evaluation;
    const CMemoryCharClassifierTables source(tables.tree, std::as_bytes(std::span(tables.ranges)));
    CCharClassifier classifier(&source);

    const std::vector<std::string>& classes = glyphs.ClassNames();
    const std::vector<std::string>& families = glyphs.FamilyNames();
    // Per class, family and clean (0) or degraded (1).
    std::map<std::tuple<int, int, int>, SCount> perClass;
    SCount trained[2], heldOutFamily[2], ranges;
    std::map<std::pair<std::string, std::string>, int64_t> confusions;
    CVector features(kTrainedFeatureCount);
    // One slot per sample, skipped ones included, so that answers[i] belongs to Samples()[i]. For
    // the same reason the index below advances before the skip.
    evaluation.answers.resize(glyphs.Samples().size());
    size_t index = 0;
    for (const SGlyphSample& sample : glyphs.Samples()) {
        const size_t at = index++;
        if (!sample.heldOut || sample.classIndex < 0)
            continue;
        features.Set(kTrainedFeatureCount, sample.features.data());
        // When the tables cannot be loaded every held-out glyph is answered "*", so the run still
        // ends with a report.
        const std::string answer = classifier.IsLoaded() ? classifier.Classify(features) : "*";
        evaluation.answers[at] = answer;
        const std::string& name = classes[size_t(sample.classIndex)];
        const bool ok = answer == ClassifierAnswerOf(name);
        const int kind = sample.degraded ? 1 : 0;
        // Every held-out glyph counts here. One that is neither of a trained font nor of the
        // held-out family shows up only in the per-class table, not in the summary figures or the
        // confusions.
        perClass[{sample.classIndex, sample.family, kind}].Add(ok);
        const bool heldOutFamilyGlyph = families[size_t(sample.family)] == kHeldOutFamily;
        if (sample.trainedFont)
            trained[kind].Add(ok);
        else if (heldOutFamilyGlyph)
            heldOutFamily[kind].Add(ok);
        if ((sample.trainedFont || heldOutFamilyGlyph) && !ok)
            ++confusions[{name, answer}];
        // Only right answers on clean glyphs are tested, so each rejection counted is a good
        // reading the range test would throw away. The class name is split for the call: "a"
        // becomes prefix 0 and letter 'a', "gs" becomes prefix 'g' and letter 's'.
        if (sample.trainedFont && kind == 0 && ok) {
            const char prefix = name.size() == 1 ? 0 : name[0];
            const char letter = name.size() == 1 ? name[0] : name[1];
            ranges.Add(classifier.IsOutsideClassRanges(features, prefix, letter));
        }
    }
    SHeldOutScores& scores = evaluation.scores;
    scores.trainedClean = trained[0].Share();
    scores.trainedDegraded = trained[1].Share();
    scores.heldOutFamilyClean = heldOutFamily[0].Share();
    scores.heldOutFamilyDegraded = heldOutFamily[1].Share();
    scores.rangeRejects = ranges.Share();

    std::ostringstream out;
    out << "Character classifier tree: trained tables and held-out figures\n\n";
    out << kTrainedClean << " " << Figure(trained[0]) << "\n";
    out << kTrainedDegraded << " " << Figure(trained[1]) << "\n";
    out << kHeldOutClean << " " << Figure(heldOutFamily[0]) << " (" << kHeldOutFamily << ", never trained)\n";
    out << kHeldOutDegraded << " " << Figure(heldOutFamily[1]) << "\n";
    out << kRangeRejects << " " << Figure(ranges) << "\n";
    out << "tree table: " << tables.tree.size() << " bytes; ranges: " << tables.ranges.size() << " bytes\n";

    // The map hands over the pairs sorted by class and answer, and the stable sort by count keeps
    // that order among ties, so equal results give the same three lines on each run.
    std::vector<std::pair<int64_t, std::pair<std::string, std::string>>> largest;
    for (const auto& [pair, count] : confusions)
        largest.emplace_back(count, pair);
    std::stable_sort(largest.begin(), largest.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    out << "\nlargest confusions (held-out single glyphs, trained fonts and held-out family):\n";
    for (size_t i = 0; i < std::min<size_t>(3, largest.size()); ++i)
        out << "  " << largest[i].second.first << " read as " << largest[i].second.second << ": "
            << largest[i].first << "\n";

    out << "\ncollapsed nodes (written as one linear vector):";
    if (tables.collapsed.empty())
        out << " none";
    for (const std::string& node : tables.collapsed)
        out << " " << node;
    out << "\nnodes without glyphs on a side (every glyph goes to the other side):";
    if (tables.constant.empty())
        out << " none";
    for (const std::string& node : tables.constant)
        out << " " << node;
    out << "\n\nnodes: name, l, glyphs per side, C, held-out accuracy (one glyph in " << kHeldOutEvery
        << " of each side held out while C is chosen)\n";
    // The l shown is the trained model's count even where the table holds the collapsed form; a
    // node written as a constant shows l 0.
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const CTrainedNode& node = tree.nodes[i];
        const svm_model* model = node.ProgramModel();
        out << "  " << tree.shape->nodes[i].name << "  l " << (model ? model->l : 0) << "  "
            << node.trainCount[0] << " / " << node.trainCount[1] << "  C " << node.c << "  "
            << Fixed(node.heldOutAccuracy) << "\n";
    }

    out << "\nper class: held-out single glyphs right, clean | degraded, per family\n";
    for (size_t c = 0; c < classes.size(); ++c) {
        out << "  " << classes[c] << ":";
        for (size_t f = 0; f < families.size(); ++f) {
            const auto clean = perClass.find({int(c), int(f), 0});
            const auto degraded = perClass.find({int(c), int(f), 1});
            // A family with no held-out glyph of this class is left out. If only one kind is
            // missing it prints as zero: 19 of 20 clean and no degraded glyphs give "0.950|0.000".
            if (clean == perClass.end() && degraded == perClass.end())
                continue;
            const SCount none;
            out << "  " << families[f] << " "
                << Fixed((clean == perClass.end() ? none : clean->second).Share(), 3) << "|"
                << Fixed((degraded == perClass.end() ? none : degraded->second).Share(), 3);
        }
        out << "\n";
    }

    out << "\nlines (used / skipped because glyphs and characters did not match one to one):\n";
    for (const auto& [source, counts] : glyphs.LineCounts())
        out << "  " << source << ": " << counts.first << " / " << counts.second << "\n";
    evaluation.report = out.str();
    return evaluation;
}

SRecogniserScore ReadHeldOutLines(const STrainedTables& tables, const std::vector<SHeldOutLine>& lines,
                                  int jobs) {
    const CMemoryCharClassifierTables source(tables.tree, std::as_bytes(std::span(tables.ranges)));
    // Each worker writes only the slot of its own line, so no lock is needed. Lines that are
    // skipped or cannot be converted keep 0 and 0 and change neither sum.
    std::vector<std::pair<int64_t, int64_t>> perLine(lines.size());
    RunParallel(int(lines.size()), jobs, [&](int i) {
        const SHeldOutLine& line = lines[size_t(i)];
        if (!line.trainedFont || !line.image)
            return;
        // The recognisers' normal form: set bits are paper.
        PageImage page;
        // The inversion is done on a copy, because the line's image belongs to the caller and has
        // to stay as it is.
        if (CopyImage(&page, line.image.get()) != kImageOk || InvertImage(&page) != kImageOk)
            return;
        int32_t width = 0;
        int32_t height = 0;
        GetImageSize(&page, &width, &height);
        CTextRecognizer recognizer(nullptr, 0, &source);
        recognizer.Run(&page, 0, 0, width, height);
        std::string read;
        for (const tagOcrChar& c : recognizer.GetCharList())
            read += c.text;
        const std::u32string expected = Comparable(line.text);
        // The text is gathered as UTF-8 bytes and decoded before comparing, so that a character of
        // several bytes such as ß counts as one and not as two errors.
        const std::u32string got = Comparable(QString::fromStdString(read).toStdU32String());
        // Extra characters can push the distance above the expected length. Three expected
        // characters read as five different ones give distance 5, capped to 3, so the line scores
        // 0 right and the subtraction below cannot wrap around.
        const size_t wrong = std::min(EditDistance(expected, got), expected.size());
        perLine[size_t(i)] = {int64_t(expected.size() - wrong), int64_t(expected.size())};
    });
    SRecogniserScore score;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The sums are taken after the parallel part has ended. They weigh lines by their
        // characters, so a long line counts for more than a short one.
        const int kind = lines[i].degraded ? 1 : 0;
        score.right[kind] += perLine[i].first;
        score.total[kind] += perLine[i].second;
    }
    return score;
}

void AddRecogniserScores(SEvaluation& evaluation, double clean, int64_t cleanCount, double degraded,
                         int64_t degradedCount) {
    evaluation.scores.recogniserClean = clean;
    evaluation.scores.recogniserDegraded = degraded;
    std::ostringstream out;
    out << kRecogniserClean << " " << Fixed(clean) << " of " << cleanCount << " characters\n";
    out << kRecogniserDegraded << " " << Fixed(degraded) << " of " << degradedCount << " characters\n";
    // After the summary figures, before the tree's size line.
    const size_t at = evaluation.report.find("tree table:");
    // Without that line in the report the figures go to the end. ReadReportScores finds them in
    // either place, as it searches by label.
    evaluation.report.insert(at == std::string::npos ? evaluation.report.size() : at, out.str());
}

std::optional<SHeldOutScores> ReadReportScores(const std::string& text) {
    const auto trainedClean = ReadFigure(text, kTrainedClean);
    const auto trainedDegraded = ReadFigure(text, kTrainedDegraded);
    const auto heldOutClean = ReadFigure(text, kHeldOutClean);
    const auto heldOutDegraded = ReadFigure(text, kHeldOutDegraded);
    const auto rangeRejects = ReadFigure(text, kRangeRejects);
    // The five figures EvaluateTree writes are all required; a single missing one means the text
    // is no usable report.
    if (!trainedClean || !trainedDegraded || !heldOutClean || !heldOutDegraded || !rangeRejects)
        return std::nullopt;
    SHeldOutScores scores;
    scores.trainedClean = *trainedClean;
    scores.trainedDegraded = *trainedDegraded;
    scores.heldOutFamilyClean = *heldOutClean;
    scores.heldOutFamilyDegraded = *heldOutDegraded;
    scores.rangeRejects = *rangeRejects;
    // These two stay empty for a report that AddRecogniserScores never extended.
    scores.recogniserClean = ReadFigure(text, kRecogniserClean);
    scores.recogniserDegraded = ReadFigure(text, kRecogniserDegraded);
    return scores;
}

bool ScoresWorse(const SHeldOutScores& fresh, const SHeldOutScores& committed) {
    // Figures are compared as the report prints them, so a rerun that only differs below the fourth digit
    // is not worse.
    const auto below = [](double a, double b) { return std::stod(Fixed(a)) < std::stod(Fixed(b)); };
    // Rounding both sides matters because committed scores read from a report have four digits and
    // fresh ones have more: 0.98756 against 0.9876 would otherwise count as worse. The range share
    // is passed the other way round, since a higher share of rejections is the worse one. One
    // figure below is enough, whatever the others gained.
    if (below(fresh.trainedClean, committed.trainedClean) ||
        below(fresh.trainedDegraded, committed.trainedDegraded) ||
        below(fresh.heldOutFamilyClean, committed.heldOutFamilyClean) ||
        below(fresh.heldOutFamilyDegraded, committed.heldOutFamilyDegraded) ||
        below(committed.rangeRejects, fresh.rangeRejects))
        return true;
    // A recogniser figure missing on either side is not compared, so it cannot make the fresh
    // scores worse.
    const auto optionalBelow = [&](const std::optional<double>& a, const std::optional<double>& b) {
        return a && b && below(*a, *b);
    };
    return optionalBelow(fresh.recogniserClean, committed.recogniserClean) ||
           optionalBelow(fresh.recogniserDegraded, committed.recogniserDegraded);
}
