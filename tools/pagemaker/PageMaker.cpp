/*
 * Runs one of four page jobs from a command line: thresholding a render to a 1-bit page, degrading
 * it from a seed, drawing boxes on a page, or listing the boxes that hold no ink. RunPageMaker
 * finds the mode in the table of Modes, ParseOptions checks the words against that mode's entry,
 * and the mode's Run function loads its input, computes and writes. The Run functions fetch
 * required options with options.at, so they must come after ParseOptions has succeeded. A failure
 * comes back as a filled optional and is printed in RunPageMaker alone; an empty optional means
 * success.
 */
#include "tools/pagemaker/PageMaker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include <QImage>
#include <QString>

#include "platform/SafeSave.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageBoxes.h"
#include "tools/pagemaker/PageDegradation.h"

namespace {

constexpr const char* kUsage =
    "usage: quillora-pagemaker clean|degrade|draw|inkcheck --in FILE ... (see tools/pagemaker/PageMaker.h)";

// A failure of the command: its exit status and its one line.
struct SFailure {
    int status;
    std::string message;
};

// The options of one mode: which it takes and which of them it needs.
struct SModeOptions {
    std::vector<std::string> required;
    std::vector<std::string> optional;
};

// Option names stand here without their dashes, as ParseOptions stores them. A new mode needs a
// branch in RunPageMaker as well, because its last else sends every mode it does not name to
// RunInkCheck.
const std::map<std::string, SModeOptions>& Modes() {
    static const std::map<std::string, SModeOptions> modes = {
        {"clean", {{"in", "out"}, {"crop-below"}}},
        {"degrade", {{"in", "seed", "out", "params"}, {"crop-below", "severity"}}},
        {"draw", {{"in", "boxes", "out"}, {}}},
        {"inkcheck", {{"in", "boxes"}, {}}},
    };
    return modes;
}

// Reads "--name value" pairs for the mode into options; every option once, none unknown, none missing.
std::optional<SFailure> ParseOptions(const std::vector<std::string>& args, const SModeOptions& mode,
                                     std::map<std::string, std::string>& options) {
    const auto takes = [&mode](const std::string& name) {
        return std::find(mode.required.begin(), mode.required.end(), name) != mode.required.end() ||
               std::find(mode.optional.begin(), mode.optional.end(), name) != mode.optional.end();
    };
    // args[0] is the mode, so the pairs start at 1: in clean --in a.png --out b.tif the names sit
    // at 1 and 3 and the values at 2 and 4.
    for (size_t i = 1; i < args.size(); i += 2) {
        const std::string& word = args[i];
        if (word.size() < 3 || word.compare(0, 2, "--") != 0)
            return SFailure{kPageMakerBadInput, "unexpected argument '" + word + "'"};
        const std::string name = word.substr(2);
        if (!takes(name))
            return SFailure{kPageMakerBadInput, "'" + args[0] + "' takes no option " + word};
        if (i + 1 >= args.size())
            return SFailure{kPageMakerBadInput, "option " + word + " needs a value"};
        if (!options.emplace(name, args[i + 1]).second)
            return SFailure{kPageMakerBadInput, "option " + word + " is given twice"};
    }
    // Options may come in any order, so a missing one is known only after the last pair.
    for (const std::string& name : mode.required)
        if (!options.count(name))
            return SFailure{kPageMakerBadInput, "'" + args[0] + "' needs --" + name};
    return std::nullopt;
}

// A whole decimal number that uses every character of text.
template <class T> bool ParseWhole(const std::string& text, T& value) {
    // from_chars skips no spaces, takes no plus sign and reports overflow, and the end check
    // refuses leftovers: 12px stops at p. An unsigned T refuses a minus sign as well.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

std::optional<SFailure> ParseCropBelow(const std::map<std::string, std::string>& options,
                                       std::optional<int32_t>& cropBelow) {
    const auto found = options.find("crop-below");
    if (found == options.end())
        return std::nullopt;
    int32_t y = 0;
    if (!ParseWhole(found->second, y) || y < 1)
        return SFailure{kPageMakerBadInput,
                        "--crop-below needs a whole number of pixels above 0, not '" + found->second + "'"};
    cropBelow = y;
    return std::nullopt;
}

// The engraver's page, cropped when asked.
std::optional<SFailure> LoadRender(const std::map<std::string, std::string>& options, SInkPage& page) {
    std::optional<int32_t> cropBelow;
    // The crop value is checked before the image is read, so a bad number fails without loading
    // the page.
    if (auto failure = ParseCropBelow(options, cropBelow))
        return failure;
    std::string error;
    if (!LoadInkPage(options.at("in"), page, error))
        return SFailure{kPageMakerBadInput, error};
    // Cropping comes before thresholding or degrading, so both work on the cropped page, and
    // RunDegrade draws its parameters for the cropped size.
    if (cropBelow)
        CropInkPageBelow(page, *cropBelow);
    return std::nullopt;
}

std::optional<SFailure> WritePage(const std::string& path, const PageImage& page) {
    std::string error;
    if (!WriteGroup4Page(path, page, error))
        return SFailure{kPageMakerWriteFailed, error};
    return std::nullopt;
}

std::optional<SFailure> RunClean(const std::map<std::string, std::string>& options) {
    SInkPage render;
    if (auto failure = LoadRender(options, render))
        return failure;
    PageImage page;
    // A failure here counts as bad input, status 2, and is found before the output is touched.
    if (ThresholdAtHalfInk(render, page) != kImageOk)
        return SFailure{kPageMakerBadInput, "the page " + options.at("in") + " is too large"};
    return WritePage(options.at("out"), page);
}

std::optional<SFailure> RunDegrade(const std::map<std::string, std::string>& options) {
    uint64_t seed = 0;
    if (!ParseWhole(options.at("seed"), seed))
        return SFailure{kPageMakerBadInput,
                        "--seed needs a whole number from 0 to 2^64 - 1, not '" + options.at("seed") + "'"};
    std::optional<double> severity;
    if (const auto found = options.find("severity"); found != options.end()) {
        double value = 0;
        // from_chars can read nan into a double; written as a negated range test, the check
        // refuses it, where value < 0 || value > 1 would let it through.
        if (!ParseWhole(found->second, value) || !(value >= 0.0 && value <= 1.0))
            return SFailure{kPageMakerBadInput,
                            "--severity needs a number from 0 to 1, not '" + found->second + "'"};
        severity = value;
    }
    SInkPage render;
    if (auto failure = LoadRender(options, render))
        return failure;
    // The optional keeps a given severity of 0 apart from none given: only when it is empty does
    // the seed decide the severity.
    const SDegradeParams params = DrawDegradeParams(seed, render.width, render.height, severity);
    PageImage page;
    if (DegradePage(render, params, page) != kImageOk)
        return SFailure{kPageMakerBadInput, "the page " + options.at("in") + " is too large"};
    // The page goes out before its parameters, so a failed page write leaves the parameters file
    // untouched.
    if (auto failure = WritePage(options.at("out"), page))
        return failure;
    const std::string json = DegradeParamsJson(params);
    if (!WriteFileSafely(options.at("params"), reinterpret_cast<const uint8_t*>(json.data()), json.size()))
        return SFailure{kPageMakerWriteFailed, "cannot write " + options.at("params")};
    return std::nullopt;
}

// The 1-bit page and the boxes of the draw and inkcheck modes.
std::optional<SFailure> LoadPageAndBoxes(const std::map<std::string, std::string>& options, PageImage& page,
                                         std::vector<SPageBox>& boxes) {
    std::string error;
    if (!LoadBilevelPage(options.at("in"), page, error))
        return SFailure{kPageMakerBadInput, error};
    if (!ReadBoxesFile(options.at("boxes"), boxes, error))
        return SFailure{kPageMakerBadInput, error};
    return std::nullopt;
}

std::optional<SFailure> RunDraw(const std::map<std::string, std::string>& options) {
    PageImage page;
    std::vector<SPageBox> boxes;
    if (auto failure = LoadPageAndBoxes(options, page, boxes))
        return failure;
    const QImage drawing = DrawBoxes(page, boxes);
    CSafeSave target(options.at("out"));
    // The format is named because QImage would otherwise guess it from the suffix, and the
    // temporary path need not end in .png. The tests run left to right, so Commit is reached only
    // after the PNG has been saved.
    if (!target.IsReady() || !drawing.save(QString::fromStdString(target.TempPath().string()), "PNG") ||
        !target.Commit())
        return SFailure{kPageMakerWriteFailed, "cannot write " + options.at("out")};
    return std::nullopt;
}

std::optional<SFailure> RunInkCheck(const std::map<std::string, std::string>& options, std::ostream& out) {
    PageImage page;
    std::vector<SPageBox> boxes;
    if (auto failure = LoadPageAndBoxes(options, page, boxes))
        return failure;
    // Boxes without ink are a result and not a failure: the status stays 0 and the caller has to
    // read the JSON.
    out << EmptyBoxesJson(boxes, BoxesWithoutInk(page, boxes)) << '\n';
    return std::nullopt;
}

} // namespace

int RunPageMaker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto fail = [&err](const SFailure& failure) {
        err << "quillora-pagemaker: " << failure.message << '\n';
        return failure.status;
    };
    if (args.empty())
        return fail({kPageMakerBadInput, kUsage});
    const auto mode = Modes().find(args[0]);
    if (mode == Modes().end())
        return fail({kPageMakerBadInput, "unknown mode '" + args[0] + "'; " + kUsage});
    std::map<std::string, std::string> options;
    std::optional<SFailure> failure = ParseOptions(args, mode->second, options);
    if (!failure) {
        if (args[0] == "clean")
            failure = RunClean(options);
        else if (args[0] == "degrade")
            failure = RunDegrade(options);
        else if (args[0] == "draw")
            failure = RunDraw(options);
        else
            failure = RunInkCheck(options, out);
    }
    return failure ? fail(*failure) : kPageMakerDone;
}
