/*
 * Turns a page of the list into fixed-size binary records that pair a net's picture, or a linear
 * classifier's features, with the class to answer. CutPage drives the work: it reads the truth,
 * loads the page, gathers boxes from the box makers and from recorded calls labelled by
 * LabelTracedCall, then crops them with CutPicture and appends the records to its SPageCut. One
 * generator per page serves first the box makers and then the jitter, so changing the order of
 * those steps changes the examples. Calls of CutPage share only the page-load mutex and tables
 * filled once on first use.
 */
#include "tools/classifiers/ExampleCutter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/SafeSave.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/LearnedNet.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/RecogList.h"
#include "tools/classifiers/SymbolNetBoxes.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPictureBytes =
    size_t(sagacor::LearnedNet::kPictureSide) * sagacor::LearnedNet::kPictureSide;
// Ties the picture size to the literal 841 in CutPicture's signature, so a change of kPictureSide
// stops the build here instead of giving records of another layout.
static_assert(kPictureBytes == 841);
// 28 bytes of header (four single bytes, two 16-bit values, the page and four box numbers) and 841
// of picture make 869; three zero bytes pad the record to a multiple of eight.
constexpr size_t kExampleRecordBytes = 872;
// 24 bytes of header and 183 doubles of 8 bytes: 24 + 1464 = 1488, so no padding is needed.
constexpr size_t kFeatureRecordBytes = 1488;
// Copies of a training box besides the box as asked, each moved and scaled a little.
constexpr int kJitteredCopies = 2;
constexpr int kMostJitterPixels = 2;
constexpr double kMostJitterScale = 0.10;
// A recorded call is centred on a truth symbol when their centres are at most kCentreTolerance pixels apart
// in each direction, or a tenth of the box's side in that direction for larger boxes (the key-signature
// recognisers' boxes reach over a flat's stem, so their centre lies a few pixels above the flat's); the
// symbol fits the box when it lies inside the box grown by kFitSlack, and, for the nets asked about a
// symbol's own box, covers at least kOwnBoxShare of the box's width and height.
constexpr double kCentreTolerance = 2.0;
// The larger of the two tolerances counts: a box 40 wide allows max(2, 4) = 4 pixels, one 10 wide
// allows 2.
constexpr double kCentreToleranceShare = 0.1;
constexpr int kFitSlack = 2;
constexpr double kOwnBoxShare = 0.5;
// The largest worker count the command takes.
constexpr int kMostJobs = 256;

// Chooses which box maker's class function answers for a net. A net missing from this list goes to
// NoteNetClassOf, so the list has to agree with the nets SymbolNetClassOf handles.
bool IsSymbolNet(int net) {
    switch (net) {
    case kAllNet:
    case kDotNet:
    case kMusicalSymbolsNet:
    case kNetDigits:
    case kTimeSignNumbersNet:
    case kTrillNet:
    case kRestsNet:
    case kSemicircleTimeSignNet:
    case kSimileMarkNet:
    case kSingleDigitsNet:
    case kPedalsNet:
        return true;
    default:
        return false;
    }
}

// Nets whose callers ask about the symbol's own box rather than a window around it.
bool AsksAboutOwnBox(int net) {
    return net == kAllNet || net == kMusicalSymbolsNet || net == kNetDigits || net == kSingleDigitsNet;
}

int ClassOf(int net, const STruthSymbol& symbol) {
    return IsSymbolNet(net) ? SymbolNetClassOf(net, symbol) : NoteNetClassOf(net, symbol);
}

// A library built with no data, used for its nets' names and class lists alone. The static local
// is constructed once, even when several threads arrive here first together.
const sagacor::Sagacor& NetNames() {
    static const sagacor::Sagacor library(nullptr, 0);
    return library;
}

// Takes the whole text or nothing: "12a", " 12", "+12" and the empty text all fail, as does a
// number outside lowest to highest. The value may already be overwritten when the answer is false,
// so callers must look at the result first.
bool ParseNumber(std::string_view text, int64_t lowest, int64_t highest, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= lowest &&
           value <= highest;
}

// Keeps empty fields, so the field count shows a malformed line: "a\t\tb" gives three fields, a
// trailing tab gives an empty last one, and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The sums are taken in 64 bits because a trace file may hold any 32-bit position and size, and x
// + width could overflow an int32_t.
bool InsideImage(const TBox& box, const sagacor::Image& image) {
    return !box.IsEmpty() && box.x >= 0 && box.y >= 0 &&
           int64_t(box.x) + box.width <= int64_t(image.width()) &&
           int64_t(box.y) + box.height <= int64_t(image.height());
}

// ---- Records (little-endian)

void Put8(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.push_back(uint8_t(value));
}
// Put8 keeps just the low eight bits, so the higher bits passed along here and in Put32 drop out
// without masking.
void Put16(std::vector<uint8_t>& bytes, uint32_t value) {
    Put8(bytes, value), Put8(bytes, value >> 8);
}
void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
    Put16(bytes, value), Put16(bytes, value >> 16);
}
void PutBox(std::vector<uint8_t>& bytes, const TBox& box) {
    for (int32_t value : {box.x, box.y, box.width, box.height})
        Put32(bytes, uint32_t(value));
}

// Appends one record of examples.bin. The order and widths of these writes are the file format, so
// a change here must be matched by whatever reads the records.
void PutExample(std::vector<uint8_t>& bytes, int net, const SPageListEntry& entry, bool traced, int classId,
                uint32_t page, const TBox& box, const std::array<uint8_t, kPictureBytes>& picture) {
    const size_t start = bytes.size();
    Put8(bytes, uint32_t(net));
    Put8(bytes, uint32_t(entry.source));
    Put8(bytes, entry.heldOut ? 1 : 0);
    Put8(bytes, traced ? 1 : 0);
    // Stored as a signed 16-bit value: kOtherInkClass (-1) becomes the bytes FF FF, and class 171
    // becomes AB 00.
    Put16(bytes, uint32_t(uint16_t(int16_t(classId))));
    // Two zero bytes that bring the page number to offset 8, a multiple of four.
    Put16(bytes, 0);
    Put32(bytes, page);
    PutBox(bytes, box);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    // Fills up to the full record length, counted from this record's own start because the buffer
    // already holds the page's earlier records.
    bytes.resize(start + kExampleRecordBytes, 0);
}

void PutFeatures(std::vector<uint8_t>& bytes, const SFeatureExample& example, const SPageListEntry& entry,
                 uint32_t page) {
    const size_t start = bytes.size();
    Put8(bytes, uint32_t(example.classifier));
    Put8(bytes, uint32_t(entry.source));
    Put8(bytes, entry.heldOut ? 1 : 0);
    Put8(bytes, uint8_t(example.label));
    Put32(bytes, page);
    PutBox(bytes, example.box);
    for (double feature : example.features) {
        uint64_t bits = 0;
        static_assert(sizeof bits == sizeof feature);
        // Copies the double's bits into an integer so they can be written low half first, whatever
        // the byte order of the machine.
        std::memcpy(&bits, &feature, sizeof bits);
        Put32(bytes, uint32_t(bits));
        Put32(bytes, uint32_t(bits >> 32));
    }
    bytes.resize(start + kFeatureRecordBytes, 0);
}

// The page files are read one at a time, as the recognition run reads its jobs' pages under its lock.
std::mutex g_loadMutex;

} // namespace

bool ReadPageList(const fs::path& file, std::vector<SPageListEntry>& pages, std::string& error) {
    pages.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::string line;
    // The number counts skipped lines too, so an error names the line as an editor shows it. On a
    // bad line, pages still holds the entries read before it.
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is opened in binary mode, so a Windows line ending leaves its '\r' here; left
        // in place it would make the last field differ from "train" or "heldout".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = SplitTabs(line);
        SPageListEntry entry;
        int64_t source = 0;
        const bool ok =
            fields.size() == 4 && !fields[0].empty() && (fields[1] == "clean" || fields[1] == "degraded") &&
            ParseNumber(fields[2], 0, 5, source) && (fields[3] == "train" || fields[3] == "heldout");
        if (!ok) {
            error = file.string() + ":" + std::to_string(number) +
                    ": not <truth.json>\\t<clean|degraded>\\t<source 0..5>\\t<train|heldout>";
            return false;
        }
        entry.truth = fields[0];
        entry.variant = fields[1] == "clean" ? EPageVariant::Clean : EPageVariant::Degraded;
        entry.source = int(source);
        entry.heldOut = fields[3] == "heldout";
        pages.push_back(entry);
    }
    return true;
}

int NetIndexOfName(std::string_view name) {
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
        if (NetNames().GetNet(i).GetName() == name)
            return i;
    return -1;
}

std::string_view NetNameOfIndex(int net) {
    return net >= 0 && net < sagacor::Sagacor::kNetCount ? NetNames().GetNet(net).GetName()
                                                         : std::string_view();
}

bool NetServedByPage(int net, const std::vector<std::string>& incomplete) {
    // The kinds each net's boxes need complete on a page; nets not listed need none.
    static const std::map<int, std::vector<std::string>> kNeeds = {
        {kFlagNet, {"notehead", "flag"}},
        {kNoteheadsNet, {"notehead"}},
        {kShortTieNet, {"notehead", "tie", "slur"}},
        {kSolidNoteheadsNet, {"notehead"}},
        {kStemMiddlesNet, {"notehead", "flag"}},
        {kStemNotesLinesNet, {"notehead"}},
        {kStemNotesSpacesNet, {"notehead"}},
        {kWholeNotesOnLineNet, {"notehead"}},
        {kWholeNotesOnSpaceNet, {"notehead"}},
        {kWholeNotesNet, {"notehead"}},
    };
    const auto needs = kNeeds.find(net);
    if (needs == kNeeds.end())
        return true;
    // One incomplete kind is enough to turn the net away: a page with "flag" incomplete gives
    // nothing for FlagNet and StemMiddlesNet but still serves NoteheadsNet.
    return std::none_of(needs->second.begin(), needs->second.end(), [&](const std::string& kind) {
        return std::find(incomplete.begin(), incomplete.end(), kind) != incomplete.end();
    });
}

bool NetHasNoneClass(int net) {
    if (net < 0 || net >= sagacor::Sagacor::kNetCount)
        return false;
    const sagacor::ClassListNet& list = NetNames().GetNet(net);
    for (int i = 0; i < list.GetOutputCount(); ++i)
        if (list.GetClassId(i) == kNoneClass)
            return true;
    return false;
}

// Appends to calls and adds to skipped without resetting either, so the caller starts them off.
// Lines need eight tab-separated fields, of which the last two are not looked at; an empty line
// counts as skipped.
bool ReadTraceFile(const fs::path& file, const std::string& imageName, std::vector<STracedCall>& calls,
                   int& skipped, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitTabs(line);
        STracedCall call;
        int64_t v[4] = {};
        // The field count is tested first because the later tests index the fields. Positions may
        // be negative, since a caller can ask about a box reaching off the page, but sizes may
        // not.
        const bool ok = fields.size() == 8 && fs::path(fields[0]).filename() == imageName &&
                        (call.net = NetIndexOfName(fields[1])) >= 0 &&
                        ParseNumber(fields[2], INT32_MIN, INT32_MAX, v[0]) &&
                        ParseNumber(fields[3], INT32_MIN, INT32_MAX, v[1]) &&
                        ParseNumber(fields[4], 0, INT32_MAX, v[2]) &&
                        ParseNumber(fields[5], 0, INT32_MAX, v[3]);
        if (!ok) {
            ++skipped;
            continue;
        }
        call.box = TBox{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
        calls.push_back(call);
    }
    return true;
}

// Picks the nearest symbol that has a class for the net and passes the centre and fit tests. For
// example, a box at 100,50 of 40 x 20 has its centre at 120,60 and tolerances of 4 and 2; a symbol
// at 106,51 of 34 x 18 has its centre at 123,60, lies inside and covers more than half of each
// side, so its class is taken.
std::optional<int> LabelTracedCall(const STracedCall& call, const std::vector<STruthSymbol>& symbols) {
    const TBox& box = call.box;
    const double cx = box.x + 0.5 * box.width, cy = box.y + 0.5 * box.height;
    int best = 0;
    double bestDistance = 0;
    for (const STruthSymbol& symbol : symbols) {
        const int classId = ClassOf(call.net, symbol);
        // Class 0 means the symbol is none of this net's classes. Skipping it here also lets best
        // == 0 stand for "nothing found yet" below.
        if (classId == 0)
            continue;
        const TBox& s = symbol.box;
        const double dx = s.x + 0.5 * s.width - cx, dy = s.y + 0.5 * s.height - cy;
        if (std::fabs(dx) > std::max(kCentreTolerance, kCentreToleranceShare * box.width) ||
            std::fabs(dy) > std::max(kCentreTolerance, kCentreToleranceShare * box.height))
            continue;
        const bool inside = s.x >= box.x - kFitSlack && s.y >= box.y - kFitSlack &&
                            s.x + s.width <= box.x + box.width + kFitSlack &&
                            s.y + s.height <= box.y + box.height + kFitSlack;
        // Without this test a small symbol that happens to lie at the centre of a large box would
        // give the box its class; nets that read a window around the symbol expect that and are
        // let through.
        const bool covers = !AsksAboutOwnBox(call.net) ||
                            (s.width >= kOwnBoxShare * box.width && s.height >= kOwnBoxShare * box.height);
        const double distance = dx * dx + dy * dy;
        // The comparison is strict, so of two symbols equally near, the earlier one in the list
        // wins.
        if (inside && covers && (best == 0 || distance < bestDistance)) {
            best = classId;
            bestDistance = distance;
        }
    }
    if (best != 0)
        return best;
    // Tested before the "none" class because this net is trained towards -1 on other ink.
    if (call.net == kMusicalSymbolsNet)
        return kOtherInkClass;
    if (NetHasNoneClass(call.net))
        return kNoneClass;
    return std::nullopt;
}

// Takes exactly four draws, in the order dx, dy, width scale, height scale. With dx = 1, dy = -2
// and scales 0.9 and 1.05, the box 10,20 of 30 x 40 becomes 27 x 42 about the centre 26,38, which
// gives 13,17 after rounding. A side never shrinks below one pixel, but the result may lie off the
// page, so the caller has to check it.
TBox JitterBox(const TBox& box, std::mt19937& random) {
    // Whole draws of the generator, mapped by hand, so the copies are the same on every standard library.
    const auto shift = [&random] { return int(random() % (2 * kMostJitterPixels + 1)) - kMostJitterPixels; };
    const auto scale = [&random] {
        return 1.0 + kMostJitterScale * (2.0 * (double(random()) / 4294967296.0) - 1.0);
    };
    const int dx = shift(), dy = shift();
    const double sx = scale(), sy = scale();
    const int width = std::max(1, int(std::lround(box.width * sx)));
    const int height = std::max(1, int(std::lround(box.height * sy)));
    const double cx = box.x + 0.5 * box.width + dx, cy = box.y + 0.5 * box.height + dy;
    return TBox{int(std::lround(cx - 0.5 * width)), int(std::lround(cy - 0.5 * height)), width, height};
}

bool CutPicture(const sagacor::Image& grey, const TBox& box, std::array<uint8_t, 841>& picture) {
    const sagacor::CImgHolder cut = sagacor::CutNetPicture(grey, box);
    // The size is checked before the copy because the loops below read the full 29 x 29 pixels; on
    // failure picture keeps its former content.
    if (!cut || cut->width() != unsigned(sagacor::LearnedNet::kPictureSide) ||
        cut->height() != unsigned(sagacor::LearnedNet::kPictureSide))
        return false;
    for (int y = 0; y < sagacor::LearnedNet::kPictureSide; ++y)
        for (int x = 0; x < sagacor::LearnedNet::kPictureSide; ++x)
            picture[size_t(y * sagacor::LearnedNet::kPictureSide + x)] = (*cut)(unsigned(x), unsigned(y));
    return true;
}

SPageCut CutPage(const SPageListEntry& entry, uint32_t index, const SCutOptions& options) {
    SPageCut cut;
    STruthPage truth;
    std::string error;
    // A failure here or in loading returns early with loaded still false and the reason in
    // message; the file name of the truth stands in for the page id, which is not known yet.
    if (!ReadTruthPage(entry.truth, entry.variant, truth, error, &cut.skippedTruthBoxes)) {
        cut.pageId = entry.truth.filename().string();
        cut.imagePath = entry.truth.string();
        cut.message = error;
        return cut;
    }
    cut.pageId = truth.pageId;
    cut.imagePath = truth.image.string();

    // The page as a recognition job loads it, and the grey page as the symbol pass makes it.
    CRecogItem item(truth.image.string(), 1, nullptr);
    bool loaded = false;
    {
        // The lock covers the loading alone, so other threads can cut their pages while one reads
        // its file.
        std::lock_guard lock(g_loadMutex);
        loaded = item.LoadPageImage(true);
    }
    const std::shared_ptr<sagacor::Image> grey =
        loaded ? sagacor::MakeGreyPageImage(*item.GetGreyImage()) : nullptr;
    if (!grey) {
        cut.message = truth.image.string() + ": the page cannot be loaded";
        return cut;
    }
    cut.loaded = true;

    // One generator per page, from the seed and the page's place in the list.
    std::seed_seq seeds{options.seed, index};
    std::mt19937 random(seeds);
    const SPageContext context{truth, *item.GetWorkingImage(), *grey, random};
    std::vector<SExampleBox> boxes;
    // The box makers run for all their nets before unwanted boxes are dropped, so the net choice
    // does not alter the generator's state when they draw from it.
    AddSymbolNetBoxes(context, boxes);
    AddNoteNetBoxes(context, boxes);
    // Nets asked for, and that the page's truth serves.
    const auto wanted = [&options, &truth](int net) {
        return (options.nets.empty() ||
                std::find(options.nets.begin(), options.nets.end(), net) != options.nets.end()) &&
               NetServedByPage(net, truth.incomplete);
    };
    std::erase_if(boxes, [&](const SExampleBox& box) { return !wanted(box.net); });
    // Taken after the filtering and before recorded boxes are added: boxes below this index were
    // placed by the truth, those from it on came from a trace. The geometry report and the traced
    // flag both rely on that split.
    const size_t geometryBoxes = boxes.size();

    // The callers' recorded calls, labelled by the truth.
    std::vector<STracedCall> calls;
    if (!options.tracesDir.empty()) {
        const fs::path traceFile =
            options.tracesDir /
            (truth.pageId + (entry.variant == EPageVariant::Clean ? ".clean.tsv" : ".degraded.tsv"));
        std::error_code code;
        // A page without a trace file is no error; it simply gives the boxes placed by the truth.
        if (fs::is_regular_file(traceFile, code))
            ReadTraceFile(traceFile, truth.image.filename().string(), calls, cut.skippedCalls, error);
        // Calls to nets not wanted are dropped without being added to skippedCalls.
        std::erase_if(calls, [&](const STracedCall& call) { return !wanted(call.net); });
        std::vector<STruthSymbol> symbols = truth.symbols;
        const std::vector<STruthSymbol> joined = JoinedTruthSymbols(truth);
        symbols.insert(symbols.end(), joined.begin(), joined.end());
        std::vector<SExampleBox> recorded;
        for (const STracedCall& call : calls) {
            const std::optional<int> label = LabelTracedCall(call, symbols);
            if (label)
                recorded.push_back(SExampleBox{call.net, call.box, *label});
            else
                ++cut.skippedCalls;
        }
        // Stems and short ties are not truth symbols: their nets' calls are labelled from the page's ink.
        LabelNoteNetRecordedBoxes(context, recorded);
        boxes.insert(boxes.end(), recorded.begin(), recorded.end());
    }

    // Compares the boxes placed by the truth with the recorded calls. The calls are counted first,
    // since that creates the geometry entries by which the next loop tells which nets have calls
    // on this page; the others are left out rather than counted as unmatched.
    if (options.geometryReport) {
        for (const STracedCall& call : calls)
            ++cut.geometry[call.net].traced;
        for (size_t i = 0; i < geometryBoxes; ++i) {
            const SExampleBox& box = boxes[i];
            if (box.classId == kNoneClass || box.classId == kOtherInkClass ||
                cut.geometry.count(box.net) == 0)
                continue;
            SGeometryCount& count = cut.geometry[box.net];
            ++count.symbols;
            bool paired = false, exact = false, nearly = false;
            for (const STracedCall& call : calls) {
                if (call.net != box.net)
                    continue;
                const double dx = (call.box.x + 0.5 * call.box.width) - (box.box.x + 0.5 * box.box.width);
                const double dy = (call.box.y + 0.5 * call.box.height) - (box.box.y + 0.5 * box.box.height);
                // The tolerance follows the size of the placed box, while LabelTracedCall uses the
                // recorded one.
                paired =
                    paired ||
                    (std::fabs(dx) <= std::max(kCentreTolerance, kCentreToleranceShare * box.box.width) &&
                     std::fabs(dy) <= std::max(kCentreTolerance, kCentreToleranceShare * box.box.height));
                exact = exact || call.box == box.box;
                // An exact match also counts as nearly, since all its differences are zero.
                nearly = nearly ||
                         (std::abs(call.box.x - box.box.x) <= 1 && std::abs(call.box.y - box.box.y) <= 1 &&
                          std::abs(call.box.width - box.box.width) <= 1 &&
                          std::abs(call.box.height - box.box.height) <= 1);
            }
            count.paired += paired ? 1 : 0;
            count.exact += exact ? 1 : 0;
            count.nearly += nearly ? 1 : 0;
        }
    }

    // Each box as asked, and on training pages two jittered copies, cut as the net cuts it.
    std::array<uint8_t, kPictureBytes> picture{};
    for (size_t i = 0; i < boxes.size(); ++i) {
        const SExampleBox& box = boxes[i];
        const bool traced = i >= geometryBoxes;
        // A training box gives up to three records, a held-out box just one, so held-out examples
        // show the boxes unaltered. Copies keep the class of the box they were made from.
        for (int copy = 0; copy <= (entry.heldOut ? 0 : kJitteredCopies); ++copy) {
            const TBox cutBox = copy == 0 ? box.box : JitterBox(box.box, random);
            // Skips are counted per copy, so one box at the page edge can add up to three. The
            // bounds are checked before the crop, and a rejected copy has already used its four
            // draws.
            if (!InsideImage(cutBox, *grey) || !CutPicture(*grey, cutBox, picture)) {
                ++cut.skippedBoxes;
                continue;
            }
            // The record holds the moved box, not the one asked, so its picture can be cut again
            // from the page.
            PutExample(cut.examples, box.net, entry, traced, box.classId, index, cutBox, picture);
            ++cut.exampleCount;
            ++cut.counts[{box.net, box.classId}];
        }
    }

    // The linear classifiers' examples are not limited by options.nets and get no jittered copies:
    // one record is written for each.
    std::vector<SFeatureExample> features;
    AddLinearExamples(context, features);
    for (const SFeatureExample& example : features) {
        PutFeatures(cut.features, example, entry, index);
        ++cut.featureCount;
    }
    return cut;
}
