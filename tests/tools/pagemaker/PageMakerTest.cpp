/*
 * Runs the page maker's clean, degrade, draw and inkcheck commands on small synthetic pages and
 * checks the files, output and exit status they give. WriteRender makes the PNG input, RunTool
 * calls the command code in this process, and RunProgram starts the built program where its real
 * output streams matter. Degraded and clean TIFFs come back through LoadPage, and TransformOf
 * reads the transform that degrade recorded. The draw and inkcheck tests first run clean, because
 * they work on its TIFF. Expected pixels and boxes all follow from the rectangles in TestPageInk,
 * so moving one means reworking the numbers in the tests.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>

#include "image/ImageFiles.h"
#include "image/ImageShell.h"
#include "tests/image/ImageTestSupport.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageBoxes.h"
#include "tools/pagemaker/PageDegradation.h"
#include "tools/pagemaker/PageMaker.h"

namespace {

// A rectangle of ink on a rendered page, with fractional edges as an anti-aliased render has them.
struct SInkRect {
    // Right and bottom edges are exclusive: a rectangle from 100 to 112 fills the pixel columns
    // 100 to 111.
    double x0, y0, x1, y1;
};

// How a test render is stored: grey as LilyPond writes it, or black with alpha over a transparent page as
// MuseScore writes it.
enum class ERender { kGrey, kTransparent };

// The page the tests render: five staff lines 2.4 pixels thick, a stem, and two solid 12-pixel marks far
// from the centre, whose movement under the transform the tests follow.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 420;
// The marks lie on opposite sides of the page's centre, (320, 210), so a wrong turn or scale shows
// at both, in opposite directions.
const SInkRect kMarkA{100, 60, 112, 72};
const SInkRect kMarkB{530, 350, 542, 362};

std::vector<SInkRect> TestPageInk() {
    // The stem runs from 300.3 to 302.5: column 300 is covered by 70 %, 301 wholly and 302 by
    // half. The draw test relies on column 301 being solid ink.
    std::vector<SInkRect> ink{kMarkA, kMarkB, {300.3, 150, 302.5, 230}};
    // The first line runs from 150.3 to 152.7, which covers row 151 wholly and rows 150 and 152 by
    // 70 % each.
    for (int line = 0; line < 5; ++line)
        ink.push_back({40, 150 + 18.0 * line + 0.3, 600, 150 + 18.0 * line + 2.7});
    return ink;
}

// Writes a render of the rectangles: each pixel's ink is the share of it they cover.
void WriteRender(const std::filesystem::path& path, const std::vector<SInkRect>& rects, ERender style) {
    QImage image(kWidth, kHeight,
                 style == ERender::kGrey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    // The transparent page starts as black with alpha 0, so its ink lies in the alpha channel
    // alone.
    image.fill(style == ERender::kGrey ? QColor(255, 255, 255) : QColor(0, 0, 0, 0));
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Each rectangle adds the width times the height of its overlap with the pixel, and a
            // negative overlap counts as 0. Where the stem crosses a staff line the sum can pass
            // 1, hence the limit below.
            double cover = 0;
            for (const SInkRect& r : rects)
                cover += std::max(0.0, std::min(r.x1, x + 1.0) - std::max(r.x0, double(x))) *
                         std::max(0.0, std::min(r.y1, y + 1.0) - std::max(r.y0, double(y)));
            // Full cover gives level 255, stored as grey 0 in one style and as alpha 255 in the
            // other.
            const int level = int(std::lround(255 * std::min(cover, 1.0)));
            if (style == ERender::kGrey)
                image.scanLine(y)[x] = uchar(255 - level);
            else
                image.setPixelColor(x, y, QColor(0, 0, 0, level));
        }
    }
    // An ASSERT needs a void function and leaves only this one when it fails; the calling test
    // goes on.
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

struct SRun {
    int status;
    std::string out;
    std::string err;
};

// The arguments start with the command's name, without a program name before it. Only what
// RunPageMaker writes to the two streams is caught here; text a library prints straight to the
// process's stderr needs RunProgram.
SRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunPageMaker(args, out, err);
    return {status, out.str(), err.str()};
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the built program with args, its output streams into files of the folder; its exit status.
int RunProgram(const std::vector<std::string>& args, const CScratchFolder& folder, std::string& out,
               std::string& err) {
    // Owns the text that argv points into, so it must be filled before the pointers are taken and
    // must outlive the spawn.
    std::vector<std::string> words{QUILLORA_PAGEMAKER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened on files in the child only. O_TRUNC empties them each time,
    // so a second run in the same folder does not show the first one's text.
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns its error number directly, so anything but 0 means that no child was
    // started and there is none to wait for.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // The child must have ended before its files are read, or their text could be incomplete.
    waitpid(pid, &status, 0);
    out = ReadText(folder / "stdout.txt");
    err = ReadText(folder / "stderr.txt");
    // A child ended by a signal has no exit status. It gives -1, which no real status from 0 to
    // 255 can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The page a file holds, through the image library's loader, as the image window opens pages.
struct SLoadedPage {
    // Stays null unless the file loads and holds exactly one page, so callers test it before use.
    ImagePtr image;
    uint16_t format = 0;
};

SLoadedPage LoadPage(const std::filesystem::path& path) {
    SLoadedPage page;
    ImageShell* shell = LoadImages(path, &page.format);
    if (shell && shell->count == 1) {
        // The pixels are moved into an image of our own before FreeShell below releases the shell
        // and what it holds.
        page.image.reset(NewImage());
        *page.image = std::move(*GetShellImage(shell, 0));
    }
    FreeShell(shell);
    return page;
}

// The clean -> degraded transform of a params file.
SAffine TransformOf(const std::filesystem::path& params) {
    // The two rows hold a, b, c and d, e, f, as in x' = a*x + b*y + c and y' = d*x + e*y + f. An
    // entry that is absent reads as 0.
    const QByteArray text = QByteArray::fromStdString(ReadText(params));
    const QJsonArray rows = QJsonDocument::fromJson(text).object().value("transform").toArray();
    SAffine t;
    t.a = rows[0][0].toDouble();
    t.b = rows[0][1].toDouble();
    t.c = rows[0][2].toDouble();
    t.d = rows[1][0].toDouble();
    t.e = rows[1][1].toDouble();
    t.f = rows[1][2].toDouble();
    return t;
}

TEST(PageMaker, TheSameSeedGivesTheSameBytesAndAnotherSeedOthers) {
    CScratchFolder folder;
    const std::string render = (folder / "page.png").string();
    WriteRender(render, TestPageInk(), ERender::kGrey);
    // Returns the bytes of the image and of the params file joined together, so one comparison
    // covers both.
    const auto degrade = [&](const std::string& seed, const std::string& name) {
        const SRun run =
            RunTool({"degrade", "--in", render, "--seed", seed, "--out", (folder / (name + ".tif")).string(),
                     "--params", (folder / (name + ".json")).string()});
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadText(folder / (name + ".tif")) + ReadText(folder / (name + ".json"));
    };
    // The largest seed that fits in 64 bits, 2^64 - 1. The other seed is one less, so even
    // neighbouring seeds must give different results.
    const std::string first = degrade("18446744073709551615", "a");
    // This run writes under other file names, so equal bytes also show that neither output depends
    // on its own name.
    EXPECT_EQ(degrade("18446744073709551615", "b"), first);
    EXPECT_NE(degrade("18446744073709551614", "c"), first);
    for (const char* name : {"clean1.tif", "clean2.tif"})
        ASSERT_EQ(RunTool({"clean", "--in", render, "--out", (folder / name).string()}).status, 0);
    EXPECT_EQ(ReadText(folder / "clean1.tif"), ReadText(folder / "clean2.tif"));
}

TEST(PageMaker, TheImageLibraryOpensEveryPageAt300DpiWithItsSize) {
    CScratchFolder folder;
    // A grey render and a transparent one make the same clean page: transparency is laid on white.
    WriteRender(folder / "grey.png", TestPageInk(), ERender::kGrey);
    WriteRender(folder / "transparent.png", TestPageInk(), ERender::kTransparent);
    struct SCase {
        std::vector<std::string> args;
        int32_t height;
    };
    const std::string grey = (folder / "grey.png").string();
    const std::string out = (folder / "out.tif").string();
    const std::string params = (folder / "out.json").string();
    // Every case writes to the same out.tif, so each page is loaded and checked before the next
    // run replaces it. A crop at 240 keeps kCropMarginPx more rows below it, while a crop at 5000
    // lies past the page's end and leaves the full 420 rows.
    const SCase cases[] = {
        {{"clean", "--in", grey, "--out", out}, kHeight},
        {{"clean", "--in", (folder / "transparent.png").string(), "--out", out}, kHeight},
        {{"clean", "--in", grey, "--out", out, "--crop-below", "240"}, 240 + kCropMarginPx},
        {{"clean", "--in", grey, "--out", out, "--crop-below", "5000"}, kHeight},
        {{"degrade", "--in", grey, "--seed", "3", "--out", out, "--params", params}, kHeight},
        {{"degrade", "--in", grey, "--seed", "3", "--out", out, "--params", params, "--crop-below", "240",
          "--severity", "1"},
         240 + kCropMarginPx},
    };
    std::vector<std::string> cleanPages;
    for (const SCase& c : cases) {
        const std::string what = c.args[0] + " " + c.args[2];
        const SRun run = RunTool(c.args);
        ASSERT_EQ(run.status, 0) << what << ": " << run.err;
        const SLoadedPage page = LoadPage(out);
        ASSERT_TRUE(page.image) << what;
        EXPECT_EQ(page.format, kSaveTiffGroup4) << what;
        EXPECT_EQ(GetImageType(page.image.get()), kImageBilevel) << what;
        int32_t width = 0;
        int32_t height = 0;
        GetImageSize(page.image.get(), &width, &height);
        EXPECT_EQ(width, kWidth) << what;
        EXPECT_EQ(height, c.height) << what;
        EXPECT_EQ(GetXDpi(page.image.get()), 300) << what;
        EXPECT_EQ(GetYDpi(page.image.get()), 300) << what;
        TIFF* tif = TIFFOpen(out.c_str(), "r");
        char* date = nullptr;
        // TIFFGetField returns 0 for a tag that is not set. A stored time would make two runs with
        // the same seed differ in their bytes.
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_DATETIME, &date), 0) << what;
        TIFFClose(tif);
        // Of the four clean runs this leaves out the one cropped at 240, so three pages are
        // collected: grey, transparent and the one with its crop past the end.
        if (c.args[0] == "clean" && c.height == kHeight) {
            // Ink where the render holds half ink or more: a mark's inside, not the paper beside it.
            EXPECT_TRUE(PixelSet(page.image.get(), 105, 65)) << what;
            EXPECT_FALSE(PixelSet(page.image.get(), 95, 65)) << what;
            cleanPages.push_back(ReadText(out));
        }
    }
    // Must hold before the pages are indexed below.
    ASSERT_EQ(cleanPages.size(), 3u);
    EXPECT_EQ(cleanPages[0], cleanPages[1]);
}

TEST(PageMaker, TheTransformMapsAMarkToWhereItLandsOnTheDegradedPage) {
    CScratchFolder folder;
    WriteRender(folder / "page.png", TestPageInk(), ERender::kGrey);
    // Severity 1 is used for each seed, so the recorded transform is tested where it moves the
    // page most.
    for (const char* seed : {"1", "2", "77"}) {
        const auto tif = folder / "page.tif";
        const auto params = folder / "page.json";
        ASSERT_EQ(RunTool({"degrade", "--in", (folder / "page.png").string(), "--seed", seed, "--severity",
                           "1", "--out", tif.string(), "--params", params.string()})
                      .status,
                  0);
        const SAffine t = TransformOf(params);
        const SLoadedPage page = LoadPage(tif);
        ASSERT_TRUE(page.image);
        for (const SInkRect& mark : {kMarkA, kMarkB}) {
            // Mark A's centre is (106, 66) and mark B's is (536, 356).
            const double cx = 0.5 * (mark.x0 + mark.x1);
            const double cy = 0.5 * (mark.y0 + mark.y1);
            const double px = t.MapX(cx, cy);
            const double py = t.MapY(cx, cy);
            // At full severity the mark moves well away from where it was.
            EXPECT_GT(std::hypot(px - cx, py - cy), 6.0) << seed;
            // The centre of the ink found around the mapped point.
            double sumX = 0;
            double sumY = 0;
            int count = 0;
            // The window reaches 16 pixels each way around a mark that reaches only 6 from its
            // centre. The nearest other drawn ink is the first staff line, some 84 pixels below
            // mark A's centre, and so stays outside.
            for (int32_t y = int32_t(py) - 16; y <= int32_t(py) + 16; ++y)
                for (int32_t x = int32_t(px) - 16; x <= int32_t(px) + 16; ++x)
                    if (PixelSet(page.image.get(), x, y)) {
                        // Adding a half takes the pixel's centre, in the same coordinates as the
                        // rectangles: the columns 100 to 111 average 105.5, and the half makes
                        // that 106, the mark's centre.
                        sumX += x + 0.5;
                        sumY += y + 0.5;
                        ++count;
                    }
            // A whole mark has 12 * 12 = 144 pixels, so a little over half must survive the
            // degradation. The check also keeps the divisions below from dividing by 0.
            ASSERT_GT(count, 80) << seed;
            EXPECT_NEAR(sumX / count, px, 1.5) << seed;
            EXPECT_NEAR(sumY / count, py, 1.5) << seed;
        }
    }
}

TEST(PageMaker, BadArgumentsAndUnreadableInputFailWithOneLineAndStatusTwo) {
    CScratchFolder folder;
    const std::string png = (folder / "page.png").string();
    WriteRender(png, TestPageInk(), ERender::kGrey);
    ASSERT_EQ(RunTool({"clean", "--in", png, "--out", (folder / "page.tif").string()}).status, 0);
    const std::string tif = (folder / "page.tif").string();
    const std::string pngBytes = ReadText(png);
    // The unnamed stream closes at the end of its statement, so the file is complete before a run
    // reads it.
    std::ofstream(folder / "truncated.png", std::ios::binary) << pngBytes.substr(0, pngBytes.size() / 2);
    const std::string tifBytes = ReadText(tif);
    std::ofstream(folder / "truncated.tif", std::ios::binary) << tifBytes.substr(0, tifBytes.size() / 2);
    std::ofstream(folder / "text.png") << "not a picture\n";
    std::ofstream(folder / "boxes.json") << R"([{"kind": "dot", "box": [1, 2, 3, 4]}])";
    std::ofstream(folder / "not-a-list.json") << R"({"kind": "dot"})";
    std::ofstream(folder / "three-numbers.json") << R"([{"kind": "dot", "box": [1, 2, 3]}])";
    std::ofstream(folder / "reversed.json") << R"([{"kind": "dot", "box": [5, 2, 3, 4]}])";
    std::ofstream(folder / "no-kind.json") << R"([{"box": [1, 2, 3, 4]}])";
    std::ofstream(folder / "broken.json") << R"([{"kind": "dot", "box": [1, 2)";
    // No run may have created this path before the loop below, which takes its existence as a sign
    // that a failing run left output behind.
    const std::string out = (folder / "out.file").string();
    const std::string boxes = (folder / "boxes.json").string();
    const auto in = [&](const char* name) { return (folder / name).string(); };
    // The lists cover a missing or unknown command, options that are missing, repeated, foreign to
    // the command or without a value, numbers out of range, and files that cannot be read. The
    // seed ending in 616 is 2^64, one more than fits. The degrade cases give --params the same
    // path as --out, so one look for that file covers both.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"sharpen"},
        {"clean"},
        {"clean", "--in", png},
        {"clean", "--in", png, "--out"},
        {"clean", "--in", png, "--out", out, "--out", out},
        {"clean", "--in", png, "--out", out, "--seed", "1"},
        {"clean", "--in", png, "--out", out, "stray"},
        {"clean", "--in", png, "--out", out, "--crop-below", "0"},
        {"clean", "--in", png, "--out", out, "--crop-below", "12px"},
        {"clean", "--in", in("missing.png"), "--out", out},
        {"clean", "--in", in("text.png"), "--out", out},
        {"clean", "--in", in("truncated.png"), "--out", out},
        {"degrade", "--in", png, "--out", out, "--params", out},
        {"degrade", "--in", png, "--seed", "-1", "--out", out, "--params", out},
        {"degrade", "--in", png, "--seed", "18446744073709551616", "--out", out, "--params", out},
        {"degrade", "--in", png, "--seed", "1", "--out", out, "--params", out, "--severity", "1.5"},
        {"degrade", "--in", png, "--seed", "1", "--out", out, "--params", out, "--severity", "nan"},
        {"degrade", "--in", in("truncated.png"), "--seed", "1", "--out", out, "--params", out},
        {"draw", "--in", tif, "--boxes", in("missing.json"), "--out", out},
        {"draw", "--in", in("truncated.tif"), "--boxes", boxes, "--out", out},
        {"draw", "--in", in("text.png"), "--boxes", boxes, "--out", out},
        {"inkcheck", "--in", tif, "--boxes", in("not-a-list.json")},
        {"inkcheck", "--in", tif, "--boxes", in("three-numbers.json")},
        {"inkcheck", "--in", tif, "--boxes", in("reversed.json")},
        {"inkcheck", "--in", tif, "--boxes", in("no-kind.json")},
        {"inkcheck", "--in", tif, "--boxes", in("broken.json")},
        {"inkcheck", "--in", tif, "--boxes", boxes, "--out", out},
    };
    for (const auto& args : cases) {
        // Shortens each path to its file name for the failure message. A word without a slash
        // stays whole, since find_last_of then gives npos, and npos + 1 is 0.
        std::string what;
        for (const std::string& word : args)
            what += word.substr(word.find_last_of('/') + 1) + " ";
        const SRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << what;
        // Searching backwards from position 0 can only match at the start, so this tests for the
        // prefix.
        EXPECT_EQ(run.err.rfind("quillora-pagemaker: ", 0), 0u) << what << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << run.err;
        EXPECT_EQ(run.out, "") << what;
        EXPECT_FALSE(std::filesystem::exists(out)) << what;
    }
    // The program itself prints nothing but its one line: the PNG decoder's own complaint is kept off.
    std::string programOut;
    std::string programErr;
    EXPECT_EQ(
        RunProgram({"clean", "--in", in("truncated.png"), "--out", out}, folder, programOut, programErr), 2);
    EXPECT_EQ(programOut, "");
    EXPECT_EQ(programErr.rfind("quillora-pagemaker: cannot read ", 0), 0u) << programErr;
    EXPECT_EQ(std::count(programErr.begin(), programErr.end(), '\n'), 1) << programErr;
    // A good page must also leave stderr empty. This run comes last because it creates the output
    // file that the failing cases must not find.
    EXPECT_EQ(RunProgram({"clean", "--in", png, "--out", out}, folder, programOut, programErr), 0)
        << programErr;
    EXPECT_EQ(programErr, "");
}

TEST(PageMaker, InkCheckListsTheBoxesWithNoInkInside) {
    CScratchFolder folder;
    WriteRender(folder / "page.png", TestPageInk(), ERender::kGrey);
    const std::string tif = (folder / "page.tif").string();
    ASSERT_EQ(RunTool({"clean", "--in", (folder / "page.png").string(), "--out", tif}).status, 0);
    // Mark A covers [100, 112) x [60, 72): a box ending at x = 100 holds none of it (the end is exclusive),
    // one ending at 100.5 is widened to 101 and holds its first column.
    std::ofstream(folder / "boxes.json") << R"([
        {"kind": "notehead-solid", "box": [98, 58, 114, 74], "staff": 0, "measure": 1},
        {"kind": "dot", "box": [90, 60, 100, 72]},
        {"kind": "dot", "box": [90, 60, 100.5, 72]},
        {"kind": "text-\"word\"", "box": [200, 20, 260, 40]},
        {"kind": "slur", "box": [700, 500, 720, 520]},
        {"kind": "tie", "box": [10, 10, 10, 30]}
    ])";
    // The first box surrounds mark A and the third is widened to reach it, so neither is listed.
    // The fourth lies on blank paper above the staff, the fifth beyond the 640 by 420 page, and
    // the sixth has no width.
    const SRun run = RunTool({"inkcheck", "--in", tif, "--boxes", (folder / "boxes.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Each index is the box's place in the input list, counted from 0, and boxes counts them all,
    // not only the empty ones.
    EXPECT_EQ(run.out,
              "{\"boxes\": 6, \"empty\": [{\"index\": 1, \"kind\": \"dot\", \"box\": [90, 60, 100, 72]}, "
              "{\"index\": 3, \"kind\": \"text-\\\"word\\\"\", \"box\": [200, 20, 260, 40]}, "
              "{\"index\": 4, \"kind\": \"slur\", \"box\": [700, 500, 720, 520]}, "
              "{\"index\": 5, \"kind\": \"tie\", \"box\": [10, 10, 10, 30]}]}\n");
    // Parsing the output shows that it is valid JSON even with quotes inside a kind.
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    EXPECT_EQ(parsed.object().value("empty").toArray().size(), 4);
}

TEST(PageMaker, DrawOutlinesEachBoxInTheColourOfItsKind) {
    // No two kinds of the truth files share a colour.
    std::set<std::array<uint8_t, 3>> colours;
    // insert reports false in second when the colour is already in the set, which names the later
    // of two kinds that share one.
    for (const char* kind : KnownBoxKinds()) {
        const auto colour = KindColour(kind);
        EXPECT_TRUE(colours.insert(colour).second) << kind;
        EXPECT_LT(int(colour[0]) + colour[1] + colour[2], 3 * 240) << kind << " is too pale to see on paper";
    }

    CScratchFolder folder;
    WriteRender(folder / "page.png", TestPageInk(), ERender::kGrey);
    const std::string tif = (folder / "page.tif").string();
    ASSERT_EQ(RunTool({"clean", "--in", (folder / "page.png").string(), "--out", tif}).status, 0);
    // The first box fits mark A exactly, the second leaves 10 pixels around mark B, and the third
    // reaches over the page's top left corner.
    std::ofstream(folder / "boxes.json") << R"([{"kind": "notehead-solid", "box": [100, 60, 112, 72]},
                                               {"kind": "clef-G", "box": [520, 340, 552, 372]},
                                               {"kind": "no-such-kind", "box": [-5, -5, 3, 3]}])";
    const std::string png = (folder / "boxes.png").string();
    const SRun run =
        RunTool({"draw", "--in", tif, "--boxes", (folder / "boxes.json").string(), "--out", png});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage drawing(QString::fromStdString(png));
    // An image that could not be loaded has size 0 by 0, so this also stops the test before it
    // reads pixels.
    ASSERT_EQ(drawing.size(), QSize(kWidth, kHeight));
    const auto colourAt = [&drawing](int x, int y) {
        const QRgb pixel = drawing.pixel(x, y);
        return std::array<uint8_t, 3>{uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel))};
    };
    // The outline lies just outside the box, two pixels wide, and leaves the symbol's ink as it was.
    EXPECT_EQ(colourAt(98, 65), KindColour("notehead-solid"));
    // The bottom edge 72 is exclusive, so the outline takes rows 72 and 73.
    EXPECT_EQ(colourAt(105, 73), KindColour("notehead-solid"));
    EXPECT_EQ(colourAt(105, 65), colourAt(301, 200)); // ink inside the box, as the stem's ink
    // Without this, the check above would also pass if drawing had painted both places in the
    // kind's colour.
    EXPECT_NE(colourAt(105, 65), KindColour("notehead-solid"));
    // Columns 98 and 99 carry the outline, so column 97 must still be white paper.
    EXPECT_EQ(colourAt(97, 65), (std::array<uint8_t, 3>{255, 255, 255}));
    // The box ends at 552, so its right-hand outline takes columns 552 and 553.
    EXPECT_EQ(colourAt(553, 360), KindColour("clef-G"));
    EXPECT_EQ(colourAt(4, 0), KindColour("no-such-kind")); // a box over the page's edge is clipped
}

} // namespace
