/*
 * Runs chosen nets over the held-out examples, writes their raw outputs and answers, and can
 * compare them with the trainer's outputs. CheckHeldOutExamples reads the example file twice:
 * first to validate every record and count the held-out ones per net, then to run the nets. The
 * counts fix the length each trainer file must have, and its rows are consumed in record order, so
 * both passes must see the same sequence. Raw outputs go to temporary files that are committed
 * only after the last example, net by net, each followed by its answers file.
 */
#include "tools/classifiers/HeldOutNetCheck.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/SafeSave.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

namespace fs = std::filesystem;

// The output files hold the floats as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the output files hold little-endian floats");

namespace {

// The label of other ink.
constexpr int kOtherInkLabel = -1;

// A float as ClassifyBest reports it and as a reader gets the same float back.
std::string FormatFloat(float value) {
    // Nine significant digits are enough to tell any two floats apart: 0.1f prints as 0.100000001
    // and reads back unchanged.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// One net under check while the examples pass: where its outputs go and where the trainer's come from.
struct SNetRun {
    sagacor::ClassListNet* net = nullptr;
    // An index stays valid when result.nets grows and moves its elements; a pointer would not.
    size_t figures = 0; // index in the result's nets
    // Declared before the stream, so on an early return the stream is closed before the save
    // object is destroyed.
    std::unique_ptr<CSafeSave> outputsSave;
    std::ofstream outputs;
    std::ifstream compare; // open only with a comparison
    std::vector<float> trainerOutputs;
};

// Opens the trainer's outputs of a net and checks that they hold exactly `examples` rows of the net's
// outputs.
bool OpenComparison(const fs::path& path, size_t examples, int outputCount, std::ifstream& file,
                    std::string& error) {
    std::error_code fsError;
    uintmax_t size = 0;
    if (fs::is_regular_file(path, fsError)) {
        size = fs::file_size(path, fsError);
        file.open(path, std::ios::binary);
    }
    if (fsError || !file.is_open()) {
        error = path.string() + ": cannot be read";
        return false;
    }
    // For example, 100 examples of 30 outputs need 100 * 30 * 4 = 12,000 bytes. A net with no
    // held-out example needs an empty file.
    const uintmax_t expected = uintmax_t(examples) * uintmax_t(outputCount) * sizeof(float);
    if (size != expected) {
        error = path.string() + ": has " + std::to_string(size) + " bytes; " + std::to_string(examples) +
                " held-out examples of " + std::to_string(outputCount) + " outputs need " +
                std::to_string(expected);
        return false;
    }
    return true;
}

// Sets the program's outputs of one example beside the trainer's.
void CompareOutputs(std::span<const float> program, std::span<const float> trainer,
                    const sagacor::ClassListNet& net, const SHeldOutAnswer& answer,
                    SNetCheckFigures& figures) {
    // An example counts once, however many of its outputs differ too much. Both spans are indexed
    // by k, so the trainer's must be at least as long as the program's.
    bool beyond = false;
    for (size_t k = 0; k < program.size(); ++k) {
        const double difference = std::fabs(double(program[k]) - double(trainer[k]));
        // A NaN on either side disagrees and makes the largest difference NaN.
        if (!(difference <= kOutputTolerance))
            beyond = true;
        // std::max could drop a NaN, so it is handled apart; once the largest difference is NaN it
        // stays NaN.
        if (std::isnan(difference) || std::isnan(figures.largestDifference))
            figures.largestDifference = std::nan("");
        else
            figures.largestDifference = std::max(figures.largestDifference, difference);
    }
    if (beyond)
        ++figures.examplesBeyondTolerance;
    // The trainer's file holds outputs only, so its class is that of its best output. Where its
    // two best outputs are too close to call, another answer from the program is excused instead
    // of listed.
    const SBestOutput best = FindBestOutput(trainer);
    if (net.GetClassId(int(best.index)) != answer.classId) {
        if (best.tie)
            ++figures.tiesExcused;
        else
            figures.classDisagreements.push_back(answer.record);
    }
}

// The answers file of a net: a header line, then record, class and margin of each held-out example.
bool WriteAnswers(const fs::path& path, const std::vector<SHeldOutAnswer>& answers, std::string& error) {
    std::string text = "record\tclass\tmargin\n";
    for (const SHeldOutAnswer& answer : answers)
        text += std::to_string(answer.record) + '\t' + std::to_string(answer.classId) + '\t' +
                FormatFloat(answer.margin) + '\n';
    if (!WriteFileSafely(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        error = path.string() + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace

// Other ink has no class to hit: it is right when the margin stays below kSureMargin, whichever
// class came out best. For a real class only the class matters, even at a low margin.
bool IsRightAnswer(const SHeldOutAnswer& answer) {
    return answer.label == kOtherInkLabel ? answer.margin < kSureMargin : answer.classId == answer.label;
}

// Finds the best output, then the runner-up in a second pass, to tell whether the two are too
// close to call. Among equal outputs the first wins, since only a strictly greater one replaces
// it: 0.2, 0.9, 0.9 gives index 1 and a tie.
SBestOutput FindBestOutput(std::span<const float> outputs) {
    // NaN compares as nothing; it ranks below every number.
    auto below = [](float a, float b) { return std::isnan(a) ? !std::isnan(b) : a < b; };
    SBestOutput best;
    for (size_t k = 1; k < outputs.size(); ++k)
        if (below(outputs[best.index], outputs[k]))
            best.index = k;
    std::optional<float> second;
    for (size_t k = 0; k < outputs.size(); ++k)
        if (k != best.index && (!second || below(*second, outputs[k])))
            second = outputs[k];
    // With fewer than two outputs there is no runner-up and so no tie. If either of the two is NaN
    // the comparison fails, which is no tie either.
    best.tie = second && std::fabs(double(outputs[best.index]) - double(*second)) <= kOutputTolerance;
    return best;
}

sagacor::SymbolData RunNetOnPicture(sagacor::LearnedNet& net,
                                    std::span<const uint8_t, kExamplePictureBytes> picture) {
    constexpr int side = sagacor::LearnedNet::kPictureSide;
    // std::copy does not check the room in the image, so the two sizes are tied together here.
    static_assert(size_t(side) * size_t(side) == kExamplePictureBytes);
    // Both hold pixel (x, y) at y * side + x.
    sagacor::Image image(side, side, 1, 1);
    std::copy(picture.begin(), picture.end(), image.data());
    sagacor::SymbolData answer;
    net.ClassifyBest(image, TBox{0, 0, side, side}, answer);
    return answer;
}

bool CheckHeldOutExamples(const sagacor::INetTableSource& tables, const std::vector<int>& nets,
                          const SNetCheckRequest& request, SNetCheckResult& result, std::string& error) {
    // Clears figures left from an earlier call. After a false return the result may be partly
    // filled.
    result = SNetCheckResult{};
    std::unique_ptr<CExampleFileReader> reader = CExampleFileReader::Open(request.examples, error);
    if (!reader)
        return false;
    sagacor::Sagacor library(&tables, 1);
    library.LoadNets();

    // Every record is checked before any net runs, and the held-out examples are counted for the comparison.
    std::vector<size_t> heldOut(sagacor::Sagacor::kNetCount, 0);
    SNetExample example;
    for (uint32_t i = 0; i < reader->GetCount(); ++i) {
        if (!reader->Read(i, example, error))
            return false;
        if (example.split == kHeldOutSplit)
            ++heldOut[size_t(example.net)];
    }
    result.records = reader->GetCount();

    std::error_code fsError;
    fs::create_directories(request.out, fsError);
    // The folder's presence decides, not the error of create_directories, so an existing folder is
    // accepted.
    if (!fs::is_directory(request.out, fsError)) {
        error = request.out.string() + ": cannot be made as a folder";
        return false;
    }
    // The runs by net index; null for a net that is not checked.
    std::vector<std::unique_ptr<SNetRun>> runs(sagacor::Sagacor::kNetCount);
    for (const int index : nets) {
        // Indices out of range and repeats are skipped, so a net's files are opened once and it
        // has one entry in the result.
        if (index < 0 || index >= sagacor::Sagacor::kNetCount || runs[size_t(index)])
            continue;
        sagacor::ClassListNet& net = library.GetNet(index);
        const std::string name(net.GetName());
        // Only requested nets must load; a failure in another one does not stop the check.
        if (!net.IsLoaded()) {
            error = name + ": its table does not load (a header or length other than the net's)";
            return false;
        }
        auto run = std::make_unique<SNetRun>();
        run->net = &net;
        run->figures = result.nets.size();
        SNetCheckFigures& figures = result.nets.emplace_back();
        figures.net = index;
        figures.name = name;
        figures.outputCount = net.GetOutputCount();
        figures.answers.reserve(heldOut[size_t(index)]);
        if (!request.compare.empty()) {
            figures.compared = true;
            run->trainerOutputs.resize(size_t(net.GetOutputCount()));
            // The expected row count comes from the first pass, so a file made from another
            // example set is usually refused here, before any net runs.
            if (!OpenComparison(request.compare / (name + ".heldout-outputs.bin"), heldOut[size_t(index)],
                                net.GetOutputCount(), run->compare, error))
                return false;
        }
        run->outputsSave = std::make_unique<CSafeSave>(request.out / (name + ".program-outputs.bin"));
        if (run->outputsSave->IsReady())
            run->outputs.open(run->outputsSave->TempPath(), std::ios::binary);
        if (!run->outputs.is_open()) {
            error = run->outputsSave->Target().string() + ": cannot be written";
            return false;
        }
        runs[size_t(index)] = std::move(run);
    }

    // The reader stands at the end after the first pass; reading record 0 makes it seek back.
    for (uint32_t i = 0; i < reader->GetCount(); ++i) {
        if (!reader->Read(i, example, error))
            return false;
        if (example.split != kHeldOutSplit)
            continue;
        ++result.heldOut;
        SNetRun* run = runs[size_t(example.net)].get();
        // Examples of nets not asked for are still part of heldOut and are counted apart, so the
        // totals add up.
        if (run == nullptr) {
            ++result.heldOutUnchecked;
            continue;
        }
        const sagacor::SymbolData best = RunNetOnPicture(*run->net, example.picture);
        const SHeldOutAnswer answer{i, example.classId, best.classId, best.margin};
        SNetCheckFigures& figures = result.nets[run->figures];
        figures.answers.push_back(answer);
        if (IsRightAnswer(answer))
            ++figures.right;
        // Taken right after the run, so that they belong to this example. A failed write leaves
        // the stream's error state set, which is tested once after the loop.
        const std::span<const float> outputs = run->net->GetOutputs();
        run->outputs.write(reinterpret_cast<const char*>(outputs.data()),
                           std::streamsize(outputs.size_bytes()));
        if (figures.compared) {
            // Each held-out example of this net takes the next row, so the trainer must have
            // written its rows in record order.
            if (!run->compare.read(reinterpret_cast<char*>(run->trainerOutputs.data()),
                                   std::streamsize(run->trainerOutputs.size() * sizeof(float)))) {
                error =
                    request.compare.string() + ": " + figures.name + ".heldout-outputs.bin cannot be read";
                return false;
            }
            CompareOutputs(outputs, run->trainerOutputs, *run->net, answer, figures);
        }
    }

    for (const std::unique_ptr<SNetRun>& run : runs) {
        if (!run)
            continue;
        // Closing flushes the last buffered bytes and sets the fail bit if that goes wrong, so it
        // has to come before the test and the commit.
        run->outputs.close();
        if (!run->outputs || !run->outputsSave->Commit()) {
            error = run->outputsSave->Target().string() + ": cannot be written";
            return false;
        }
        const SNetCheckFigures& figures = result.nets[run->figures];
        // If this fails, the outputs of this net and of those before it are already committed.
        if (!WriteAnswers(request.out / (figures.name + ".program-answers.txt"), figures.answers, error))
            return false;
    }
    return true;
}
