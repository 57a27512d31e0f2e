/*
 * Turns a command line into a folder of training pages for one split. RunPageRenderer parses the
 * arguments and hands them to RenderPages, which loads the faces, clears the split's earlier
 * pages, makes the text pages and then, given scores and a music font, the score pages. Each text
 * page and each score gets a new thread, started in batches of at most jobs, and writes only to
 * its own slot in a results vector; the totals and messages come after the joins. Seeds depend on
 * the run's seed, the split and an index, not on the threads.
 */
#include "tools/classifiers/PageRenderer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>
#include <vector>

#include <QImage>
#include <QPainter>

#include "platform/qt/QtDrawContext.h"
#include "score/layout/MusicFontCache.h"
#include "tools/classifiers/GlyphRecordingContext.h"
#include "tools/classifiers/ScorePages.h"
#include "tools/classifiers/TextPageFaces.h"
#include "tools/pagemaker/PageRandom.h"

namespace {

constexpr const char* kProgram = "quillora-render-pages";
constexpr const char* kUsage =
    "usage: quillora-render-pages --out DIR [--split train|heldout] [--seed N] [--pages N] [--jobs N]\n"
    "                             [--musicxml DIR] [--music-font FILE] [--font-root DIR]\n";
constexpr const char* kEngraverFolder = "renderer";
// Bounds the threads of one batch. Together with kMaxPages it also keeps first + options.jobs in
// the page loop far inside the range of int.
constexpr int kMaxJobs = 256;
constexpr int kMaxPages = 100000;

// The splits, by the stream of the run's seed their pages draw from.
constexpr const char* kSplits[] = {"train", "heldout"};

// Accepts the text only when from_chars consumes all of it, so "12x", " 12" and "+12" fail, as
// does a number too large for T. A minus sign is read for signed types only. After a failure the
// value may already have changed ("12x" stores 12), so callers must not use it.
template <class T> bool ParseWhole(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Everything other than "train" maps to stream 1, so the split has to be checked before it gets
// here; ParseRendererOptions lets only the two names through.
uint64_t SplitStream(const std::string& split) {
    return split == kSplits[0] ? 0 : 1;
}

// The index counts from 0 and the page number from 1: index 0 of train gives "train-text-p0001".
// Numbers above 9999 simply grow wider, so index 9999 gives "p10000". RenderPages removes old
// pages by the same "-text-p" prefix, so the two must change together.
std::string TextPageId(const std::string& split, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", index + 1);
    return split + "-text-p" + number;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Names the new score pages and also selects the old ones to remove, so both uses stay in step.
std::string ScorePagePrefix(const std::string& split) {
    return split + "-score-";
}

// The seed of the pages of score index (in the sorted file list) of the split: a stream of its own beside
// the text pages' two.
uint64_t ScoreSeed(uint64_t runSeed, const std::string& split, size_t index) {
    // The text pages use streams 0 and 1 of the run's seed, and the score pages 2 (train) and 3
    // (held-out). Held-out score 4 thus gets StreamSeed(StreamSeed(runSeed, 3), 4). The index is
    // the score's place in the list, so adding a file ahead of others changes the seeds of those
    // after it.
    return StreamSeed(StreamSeed(runSeed, 2 + SplitStream(split)), uint64_t(index));
}

// Removes the files of an earlier run whose names start with the prefix, so that the folder holds this run's
// pages only.
bool RemoveOldPages(const std::filesystem::path& folder, const std::string& prefix, std::string& error) {
    std::error_code code;
    // The paths are collected first and deleted afterwards, because it is unspecified whether an
    // open directory iterator sees changes made to the directory meanwhile.
    std::vector<std::filesystem::path> old;
    for (auto it = std::filesystem::directory_iterator(folder, code);
         !code && it != std::filesystem::directory_iterator(); it.increment(code))
        if (it->path().filename().string().rfind(prefix, 0) == 0)
            old.push_back(it->path());
    for (const std::filesystem::path& path : old) {
        if (!std::filesystem::remove(path, code)) {
            error = "cannot remove " + path.string() + ": " + code.message();
            return false;
        }
    }
    if (code) {
        error = "cannot read " + folder.string() + ": " + code.message();
        return false;
    }
    return true;
}

// Loads the music font for the drawing context; false, with a reason, when it cannot be loaded or is not the
// program's music font.
bool LoadMusicFont(const std::filesystem::path& file, std::string& error) {
    const std::vector<std::string> families = LoadApplicationFont(file);
    if (families.empty()) {
        error = file.string() + ": not a font Qt can load";
        return false;
    }
    // The family name has to match because TruthGlyphOf recognises music digits by this face name;
    // digits drawn in a font of another name would not get into the truth as music digits.
    if (std::find(families.begin(), families.end(), kMusicFontFace) == families.end()) {
        error = file.string() + ": not the music font " + kMusicFontFace;
        return false;
    }
    return true;
}

// Makes and writes the pages of every score under options.musicXml, each score on a thread of its own (as the
// text pages), at most jobs at a time, and prints what it made. A file the import cannot read is listed and
// passed over. Answers the number of pages that could not be made or written.
int RenderAllScorePages(const SRendererOptions& options, const std::filesystem::path& folder,
                        std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::filesystem::path> files = FindMusicXmlFiles(options.musicXml);
    // What one score's thread leaves for the summary. With read false, failure says why the score
    // was passed over; with read true, a non-empty failure counts against the exit status.
    struct SScoreResult {
        bool read = false;
        int pages = 0;
        SGlyphCounts counts;
        std::string failure;
        std::vector<std::string> incomplete;
    };
    // Sized before any thread starts and never resized, so each thread can write its own element
    // without a lock.
    std::vector<SScoreResult> results(files.size());
    // Works in batches: with 10 files and 4 jobs the threads take scores 0-3, then 4-7, then 8-9.
    // A batch starts only when the slowest score of the one before is done.
    for (size_t first = 0; first < files.size(); first += size_t(options.jobs)) {
        std::vector<std::thread> threads;
        for (size_t index = first; index < std::min(files.size(), first + size_t(options.jobs)); ++index) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs. The rest is captured by reference, which holds because the threads are joined
            // before those variables go out of scope.
            threads.emplace_back([&, index] {
                SScoreResult& result = results[index];
                std::vector<SRenderedPage> pages;
                const std::string prefix = ScorePagePrefix(options.split) + files[index].stem().string();
                const bool made =
                    RenderScorePages(files[index], prefix, options.split,
                                     ScoreSeed(options.seed, options.split, index), pages, result.failure);
                // A score the import read has its pages begun: one whose page could not be made is a failure,
                // not a score passed over.
                result.read = made || !pages.empty();
                // When making the score failed, failure is already set and the loop stops before
                // its first page, so nothing of a half-made score is written. When a write fails
                // instead, the pages written before it stay in the folder and in the counts.
                for (const SRenderedPage& page : pages) {
                    if (!result.failure.empty() || !WriteRenderedPage(folder, page, result.failure))
                        break;
                    ++result.pages;
                    result.counts += page.counts;
                    // Slurs and ties are left out of the printed figure only; the page's own
                    // incomplete list, which goes into its truth file, still names them.
                    for (const std::string& kind : page.incomplete)
                        if (kind != "slur" && kind != "tie")
                            result.incomplete.push_back(page.pageId + " (" + kind + ")");
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    int64_t read = 0, pages = 0, incomplete = 0;
    int failed = 0;
    SGlyphCounts total;
    for (size_t index = 0; index < files.size(); ++index) {
        const SScoreResult& result = results[index];
        read += result.read ? 1 : 0;
        pages += result.pages;
        total += result.counts;
        incomplete += int64_t(result.incomplete.size());
        // A score that was not read gets a message but does not add to failed, so it does not
        // change the exit status. Only a score that was read and then went wrong does.
        if (!result.read) {
            err << kProgram << ": score passed over: " << result.failure << "\n";
        } else if (!result.failure.empty()) {
            err << kProgram << ": " << result.failure << "\n";
            ++failed;
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", SecondsSince(started));
    out << "score pages: " << pages << " pages from " << read << " of " << files.size()
        << " scores read from " << options.musicXml.string() << ", written to " << folder.string() << " in "
        << seconds << " s; in the truth: " << total.symbols << " symbols, " << total.characters
        << " characters, " << total.musicDigits << " music digits; left out: " << total.noInk
        << " without ink, " << total.disagreeing << " whose ink disagrees with the box, " << total.offDegraded
        << " off the degraded page; " << incomplete
        << " page kinds incomplete (the cutter leaves those pages out of their nets)\n";
    if (!files.empty() && read == 0)
        out << "score pages are missing: the MusicXML import read none of the scores\n";
    return failed;
}

} // namespace

// Reads the arguments as pairs of name and value, so the step is two and a name in last place has
// no value. Options are stored as they are met: a repeated option keeps its last value, and after
// a false return options may be partly filled.
bool ParseRendererOptions(const std::vector<std::string>& args, SRendererOptions& options,
                          std::string& error) {
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected argument '" + name + "'";
            return false;
        }
        const std::string& value = args[i + 1];
        if (name == "--out") {
            options.out = value;
        } else if (name == "--split") {
            // Checked here because the split becomes a folder name and the start of the page ids,
            // and because SplitStream would take any other word for the held-out split.
            if (value != kSplits[0] && value != kSplits[1]) {
                error = "--split is train or heldout, not '" + value + "'";
                return false;
            }
            options.split = value;
        } else if (name == "--seed") {
            if (!ParseWhole(value, options.seed)) {
                error = "--seed needs a whole number from 0 to 2^64 - 1, not '" + value + "'";
                return false;
            }
        } else if (name == "--pages") {
            // Zero is allowed and means no text pages; RenderPages then does not ask for a Debian
            // face either.
            if (!ParseWhole(value, options.pages) || options.pages < 0 || options.pages > kMaxPages) {
                error = "--pages needs a whole number from 0 to " + std::to_string(kMaxPages) + ", not '" +
                        value + "'";
                return false;
            }
        } else if (name == "--jobs") {
            // At least 1, because the batch loops advance by jobs and would never end with 0.
            if (!ParseWhole(value, options.jobs) || options.jobs < 1 || options.jobs > kMaxJobs) {
                error = "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                        value + "'";
                return false;
            }
        } else if (name == "--musicxml") {
            options.musicXml = value;
        } else if (name == "--music-font") {
            options.musicFont = value;
        } else if (name == "--font-root") {
            options.fontRoot = value;
        } else {
            error =
                name.rfind("--", 0) == 0 ? "unknown option " + name : "unexpected argument '" + name + "'";
            return false;
        }
    }
    // The one option without a usable default. It is tested after the loop so that the options may
    // come in any order.
    if (options.out.empty()) {
        error = "--out is needed";
        return false;
    }
    return true;
}

uint64_t TextPageSeed(uint64_t runSeed, const std::string& split, int index) {
    return StreamSeed(StreamSeed(runSeed, SplitStream(split)), uint64_t(index));
}

bool RenderTextPage(const SRendererOptions& options, const STextPageFaces& faces, int index,
                    SRenderedPage& page, std::string& error) {
    // The id, split and seed are set before anything can fail: the error messages begin with the
    // id, and MakeRenderedPage draws the degradation from the seed.
    page.pageId = TextPageId(options.split, index);
    page.split = options.split;
    page.seed = TextPageSeed(options.seed, options.split, index);
    QImage image(options.geometry.width, options.geometry.height, QImage::Format_Grayscale8);
    if (image.isNull()) {
        error = page.pageId + ": no memory for a page of " + std::to_string(options.geometry.width) + " x " +
                std::to_string(options.geometry.height) + " pixels";
        return false;
    }
    // A new QImage holds undefined pixels, so the page has to be filled before painting; white is
    // paper without ink.
    image.fill(Qt::white);
    std::vector<SRecordedGlyph> glyphs;
    {
        // The block ends the painter before MakeRenderedPage reads the image, and the recorded
        // glyphs are taken out while the recorder still exists.
        QPainter painter(&image);
        CQtDrawContext qt(painter, false);
        CGlyphRecordingContext recorder(qt);
        PaintTextPage(recorder, faces, options.geometry, page.seed);
        glyphs = recorder.Glyphs();
    }
    return MakeRenderedPage(image, glyphs, page, error);
}

int RenderPages(const SRendererOptions& options, std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;

    // The faces, before any page is painted.
    STextPageFaces faces;
    faces.painter = PainterTextFaces();
    std::vector<std::string> missing;
    std::vector<std::string> unreachable;
    faces.debian = DebianTextFaces(options.fontRoot, missing, unreachable);
    for (const std::string& file : missing)
        err << kProgram << ": font not found, left out: " << file << "\n";
    for (const std::string& face : unreachable)
        err << kProgram << ": face not reachable by its name, left out: " << face << "\n";
    if (options.musicFont.empty()) {
        err << kProgram << ": no --music-font: the pages have no music digits\n";
    } else if (!LoadMusicFont(options.musicFont, error)) {
        err << kProgram << ": " << error << "\n";
        return 1;
    } else {
        faces.musicFont = true;
    }
    // The font checks come before the output folder is touched, so a run that stops at one of them
    // leaves the earlier pages in place. With --pages 0 no text face is needed and the check is
    // passed.
    if (faces.debian.empty() && options.pages > 0) {
        err << kProgram << ": no Debian text face under " << options.fontRoot.string()
            << " (run scripts/setup --train)\n";
        return 1;
    }
    out << kProgram << ": split " << options.split << ", seed " << options.seed << ", " << options.jobs
        << " jobs; faces: " << faces.painter.size() << " of the painter, " << faces.debian.size()
        << " Debian; music font " << (faces.musicFont ? "loaded" : "not given") << "\n";

    const std::filesystem::path folder = options.out / options.split / kEngraverFolder;
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        err << kProgram << ": cannot make " << folder.string() << ": " << code.message() << "\n";
        return 1;
    }
    // Both kinds are removed whatever this run makes, so a run without --musicxml leaves the split
    // without score pages.
    if (!RemoveOldPages(folder, options.split + "-text-p", error) ||
        !RemoveOldPages(folder, ScorePagePrefix(options.split), error)) {
        err << kProgram << ": " << error << "\n";
        return 1;
    }

    // Text pages: each made and written on a thread of its own, at most jobs at a time; the results are
    // gathered in page order. Qt keeps font state per thread, so a page drawn on a thread that drew others
    // before it could come out differently from the same page drawn first: a fresh thread per page keeps
    // every page the same whatever the number of jobs.
    const auto textStarted = std::chrono::steady_clock::now();
    // One slot per page, allocated before the threads start; each thread writes only to the slots
    // of its own index, so no lock is needed.
    std::vector<SGlyphCounts> counts(size_t(options.pages));
    std::vector<std::string> failures(size_t(options.pages));
    for (int first = 0; first < options.pages; first += options.jobs) {
        std::vector<std::thread> threads;
        for (int index = first; index < std::min(options.pages, first + options.jobs); ++index) {
            threads.emplace_back([&, index] {
                // The page and its images live only as long as the thread's work; just the counts
                // or the reason outlast it, so at most jobs text pages are in memory together.
                SRenderedPage page;
                std::string reason;
                if (RenderTextPage(options, faces, index, page, reason) &&
                    WriteRenderedPage(folder, page, reason))
                    counts[size_t(index)] = page.counts;
                else
                    failures[size_t(index)] = reason;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    SGlyphCounts total;
    int failed = 0;
    for (int index = 0; index < options.pages; ++index) {
        total += counts[size_t(index)];
        // A non-empty reason is what marks a page as failed. Whatever returns false on the way
        // here must therefore set a reason, or the page would be counted as written.
        if (!failures[size_t(index)].empty()) {
            err << kProgram << ": " << failures[size_t(index)] << "\n";
            ++failed;
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", SecondsSince(textStarted));
    out << "text pages: " << options.pages - failed << " written to " << folder.string() << " in " << seconds
        << " s; glyphs in the truth: " << total.characters << " characters, " << total.musicDigits
        << " music digits; left out: " << total.noInk << " without ink, " << total.disagreeing
        << " whose ink disagrees with the box, " << total.offDegraded << " off the degraded page\n";

    // Score pages.
    if (options.musicXml.empty()) {
        // Going without scores or without a music font is reported but is no failure; the exit
        // status then rests on the text pages alone.
        out << "score pages: no --musicxml given\n";
    } else if (!faces.musicFont) {
        out << "score pages: no --music-font given, none made\n";
    } else {
        failed += RenderAllScorePages(options, folder, out, err);
    }

    std::snprintf(seconds, sizeof seconds, "%.1f", SecondsSince(started));
    out << kProgram << ": done in " << seconds << " s\n";
    return failed == 0 ? 0 : 1;
}

int RunPageRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SRendererOptions options;
    std::string error;
    if (!ParseRendererOptions(args, options, error)) {
        err << kProgram << ": " << error << "\n" << kUsage;
        return 2;
    }
    return RenderPages(options, out, err);
}
