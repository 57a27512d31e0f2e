// quillora-cut-examples: the command line, the pages cut on the workers, and the files written in the
// pages' order.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/SafeSave.h"
#include "tools/classifiers/ExampleCutter.h"

namespace fs = std::filesystem;

namespace {

// Bounds the threads and, through the window of CPageQueue, how far the cutting runs ahead of the
// writer: 2 * 256 = 512 pages.
constexpr int kMostJobs = 256;
constexpr int kWritten = 0;
// Kept apart from kBadInput, which is returned before any page is cut, whereas this follows a full
// run.
constexpr int kNotWritten = 1;
constexpr int kBadInput = 2;

struct SArguments {
    fs::path pages;
    fs::path out;
    SCutOptions options;
    int jobs = 1;
};

const char* const kUsage =
    "usage: quillora-cut-examples --pages FILE --out DIR [--traces DIR] [--seed N] [--jobs N] [--nets a,b]\n"
    "                             [--geometry-report]\n"
    "Cuts the classifier nets' examples from the listed pages into DIR/examples.bin, DIR/pages.txt and\n"
    "DIR/features.bin.\n"
    "  --pages FILE       lines <truth.json>\\t<clean|degraded>\\t<source 0..5>\\t<train|heldout>\n"
    "  --out DIR          the folder of the example files (made when missing)\n"
    "  --traces DIR       quillora-recognise --trace-classifiers files named <page id>.<clean|degraded>.tsv\n"
    "  --seed N           the seed of the boxes' jitter and of the choice of examples of \"none\" (default "
    "1)\n"
    "  --jobs N           pages cut at once, 1 to 256 (default 1); the files do not depend on it\n"
    "  --nets a,b         only these nets, by name literal (\"dotNet,restsNet\")\n"
    "  --geometry-report  for each net with recorded calls, how many of its cutter boxes equal a recorded "
    "box\n";

// A number that parses but lies out of range has already been stored in `value`, so use it only
// after true.
bool ParseNumber(const std::string& text, int64_t lowest, int64_t highest, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= lowest &&
           value <= highest;
}

bool ParseArguments(const std::vector<std::string>& argv, SArguments& arguments, std::string& error) {
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        // The one option without a value; it has to be handled before the test for a following
        // word, or it could not stand last.
        if (word == "--geometry-report") {
            arguments.options.geometryReport = true;
            continue;
        }
        // Only the last word gets here. One starting with "--" is said to lack its value even when
        // no such option exists.
        if (i + 1 >= argv.size()) {
            error = word.rfind("--", 0) == 0 ? word + " needs a value" : "unexpected argument " + word;
            return false;
        }
        const std::string& value = argv[++i];
        int64_t number = 0;
        if (word == "--pages") {
            arguments.pages = value;
        } else if (word == "--out") {
            arguments.out = value;
        } else if (word == "--traces") {
            arguments.options.tracesDir = value;
        } else if (word == "--seed") {
            if (!ParseNumber(value, 0, UINT32_MAX, number)) {
                error = "--seed takes a whole number from 0 to " + std::to_string(UINT32_MAX);
                return false;
            }
            arguments.options.seed = uint32_t(number);
        } else if (word == "--jobs") {
            if (!ParseNumber(value, 1, kMostJobs, number)) {
                error = "--jobs takes a whole number from 1 to " + std::to_string(kMostJobs);
                return false;
            }
            arguments.jobs = int(number);
        } else if (word == "--nets") {
            size_t start = 0;
            // The <= gives an empty value or a trailing comma one more pass with an empty name,
            // which is looked up like any other. For "a,b" the names start at 0 and 2, then
            // `start` becomes 4, past the size of 3, and the loop ends.
            while (start <= value.size()) {
                const size_t comma = std::min(value.find(',', start), value.size());
                const std::string name = value.substr(start, comma - start);
                const int net = NetIndexOfName(name);
                if (net < 0) {
                    error = "--nets: no net is called '" + name + "'";
                    return false;
                }
                // Nets are appended, so a second --nets adds to the first.
                arguments.options.nets.push_back(net);
                start = comma + 1;
            }
        } else {
            error = "unknown option " + word;
            return false;
        }
    }
    if (arguments.pages.empty() || arguments.out.empty()) {
        error = "--pages and --out are required";
        return false;
    }
    return true;
}

// A file of records: an 8-byte header (magic, record count) written last, through a temporary file renamed
// over the target when everything is written.
class CRecordFile {
public:
    // The array type admits a literal of exactly four characters and its terminator. Only the
    // pointer is kept, so the magic must live as long as the file object, as a literal does.
    CRecordFile(const fs::path& path, const char (&magic)[5]) : m_save(path), m_magic(magic) {
        // If the save is not ready the stream stays closed; the writes then only set its error
        // state, and Commit answers false.
        if (m_save.IsReady())
            m_out.open(m_save.TempPath(), std::ios::binary | std::ios::trunc);
        // Holds the header's place, as the record count is not known yet. A file that was never
        // committed thus starts with zeros and not with the magic.
        m_out.write("\0\0\0\0\0\0\0\0", 8);
    }
    // `count` is taken on trust from the caller and not worked out from the bytes, so the two must
    // belong together.
    void Append(const std::vector<uint8_t>& records, uint32_t count) {
        m_out.write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size()));
        m_count += count;
    }
    bool Commit() {
        // The count is stored lowest byte first whatever the machine's own order: 300 becomes 44,
        // 1, 0, 0.
        const uint8_t header[8] = {uint8_t(m_magic[0]),    uint8_t(m_magic[1]),   uint8_t(m_magic[2]),
                                   uint8_t(m_magic[3]),    uint8_t(m_count),      uint8_t(m_count >> 8),
                                   uint8_t(m_count >> 16), uint8_t(m_count >> 24)};
        m_out.seekp(0);
        m_out.write(reinterpret_cast<const char*>(header), sizeof header);
        m_out.close();
        // Closing flushes the last bytes, so fail() is asked only afterwards and also sees an
        // error from that flush. The && order keeps the target from being replaced when a write
        // has failed.
        return m_save.IsReady() && !m_out.fail() && m_save.Commit();
    }
    uint32_t Count() const { return m_count; }

private:
    CSafeSave m_save;
    const char* m_magic;
    // Declared after m_save and so destroyed before it: the stream lets go of the temporary file
    // first.
    std::ofstream m_out;
    uint32_t m_count = 0;
};

// The pages cut by the workers, handed to the writer in list order; a worker waits while it is too far ahead
// of the writer, so only a few pages' examples are held at once.
class CPageQueue {
public:
    // Keeps references to `pages` and `options`, so both must outlive the queue. The threads start
    // in the body, when the mutex, the condition and the counters they use have been built.
    CPageQueue(const std::vector<SPageListEntry>& pages, const SCutOptions& options, int jobs)
        : m_pages(pages), m_options(options), m_cuts(pages.size()), m_window(size_t(2 * jobs)) {
        for (int i = 0; i < jobs; ++i)
            m_workers.emplace_back([this] { Work(); });
    }
    // The flag is set under the lock so that a worker about to sleep cannot miss the wake-up. Each
    // worker finishes the page in hand and leaves; destroying a thread that was not joined would
    // end the program.
    ~CPageQueue() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }
    // The cut of page i, once it is ready; pages must be taken in order.
    SPageCut Take(size_t i) {
        std::unique_lock lock(m_mutex);
        // Taking pages out of order could wait here forever, for a page beyond the window that no
        // worker may start.
        m_changed.wait(lock, [&] { return m_cuts[i].has_value(); });
        SPageCut cut = std::move(*m_cuts[i]);
        m_cuts[i].reset();
        // Moves the window on. With 4 jobs it is 8 pages wide, so taking page 0 allows page 8 to
        // start.
        m_taken = i + 1;
        m_changed.notify_all();
        return cut;
    }

private:
    void Work() {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock lock(m_mutex);
                // A worker wakes to stop, to find no pages left, or to take a page within the
                // window; the test after the wait sorts the first two from the third.
                m_changed.wait(
                    lock, [&] { return m_stop || m_next >= m_pages.size() || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_pages.size())
                    return;
                // Claimed under the lock, so no two workers get the same page; the cutting itself
                // runs outside it and therefore in parallel.
                i = m_next++;
            }
            SPageCut cut;
            // An exception leaving a thread's function would end the program, so it becomes a cut
            // that carries only a page id and a message. The slot has to be filled in either case,
            // because Take waits for it.
            try {
                cut = CutPage(m_pages[i], uint32_t(i), m_options);
            } catch (const std::exception& error) {
                cut = SPageCut{};
                cut.pageId = m_pages[i].truth.filename().string();
                cut.message = m_pages[i].truth.string() + ": " + error.what();
            }
            {
                std::lock_guard lock(m_mutex);
                m_cuts[i] = std::move(cut);
            }
            // The writer and the workers wait on one condition, so all are woken; a single wake-up
            // might reach a worker with nothing to do while the writer slept on.
            m_changed.notify_all();
        }
    }

    const std::vector<SPageListEntry>& m_pages;
    const SCutOptions& m_options;
    // One slot a page, never resized: filled by the worker that claimed the page and emptied by
    // Take. The slots, m_next, m_taken and m_stop are used only under m_mutex once the workers
    // run.
    std::vector<std::optional<SPageCut>> m_cuts;
    size_t m_window;
    size_t m_next = 0;
    size_t m_taken = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
};

} // namespace

int RunCutExamplesCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    SArguments arguments;
    std::string error;
    if (!ParseArguments(argv, arguments, error)) {
        err << "quillora-cut-examples: " << error << "\n" << kUsage;
        return kBadInput;
    }
    std::vector<SPageListEntry> pages;
    // Read before the output folder is made, so a bad list leaves no new folder behind.
    if (!ReadPageList(arguments.pages, pages, error)) {
        err << "quillora-cut-examples: " << error << "\n";
        return kBadInput;
    }
    std::error_code code;
    fs::create_directories(arguments.out, code);
    if (!fs::is_directory(arguments.out, code)) {
        err << "quillora-cut-examples: " << arguments.out.string() << ": not a folder\n";
        return kBadInput;
    }
    if (!arguments.options.tracesDir.empty() && !fs::is_directory(arguments.options.tracesDir, code)) {
        err << "quillora-cut-examples: --traces " << arguments.options.tracesDir.string()
            << ": not a folder\n";
        return kBadInput;
    }

    CRecordFile examples(arguments.out / "examples.bin", "QNEX");
    CRecordFile features(arguments.out / "features.bin", "QLEX");
    std::string pageList;
    // Keyed by net index first, so the report below meets all the entries of one net in a row.
    std::map<std::pair<int, int>, int> counts;
    std::map<int, SGeometryCount> geometry;
    std::vector<std::string> notLoaded;
    int skippedTruthBoxes = 0, skippedBoxes = 0, skippedCalls = 0;
    {
        // In a scope of its own, so the workers are joined before the files are committed.
        CPageQueue queue(pages, arguments.options, arguments.jobs);
        for (size_t i = 0; i < pages.size(); ++i) {
            // Only this thread appends to the files and totals, and it takes the pages in list
            // order, so the order of the records does not depend on which worker finishes first.
            const SPageCut cut = queue.Take(i);
            // Added before the test for loading, so a skipped page keeps its line and the lines
            // stay in step with the page index given to CutPage.
            pageList += cut.pageId + "\t" + cut.imagePath + "\n";
            if (!cut.loaded) {
                notLoaded.push_back(cut.message);
                continue;
            }
            examples.Append(cut.examples, cut.exampleCount);
            features.Append(cut.features, cut.featureCount);
            for (const auto& [key, count] : cut.counts)
                counts[key] += count;
            for (const auto& [net, count] : cut.geometry) {
                SGeometryCount& total = geometry[net];
                total.symbols += count.symbols, total.exact += count.exact, total.nearly += count.nearly;
                total.traced += count.traced;
            }
            skippedTruthBoxes += cut.skippedTruthBoxes;
            skippedBoxes += cut.skippedBoxes;
            skippedCalls += cut.skippedCalls;
        }
    }
    // Stops at the first failure: when the examples cannot be committed, the features are not
    // committed and pages.txt is not written.
    const bool written = examples.Commit() && features.Commit() &&
                         WriteFileSafely(arguments.out / "pages.txt",
                                         reinterpret_cast<const uint8_t*>(pageList.data()), pageList.size());

    // Skipped pages are named here but do not change the exit status.
    for (const std::string& message : notLoaded)
        err << "quillora-cut-examples: skipped page: " << message << "\n";
    // NetIndexOfName uses negative numbers for no net, so -1 makes the first entry open a line of
    // its own.
    int net = -1;
    for (const auto& [key, count] : counts) {
        if (key.first != net) {
            net = key.first;
            out << NetNameOfIndex(net) << ":";
        }
        out << " " << key.second << "=" << count;
        // The entry after this one; the line ends when it belongs to another net or does not
        // exist. Keys (0,1), (0,2) and (1,0) with counts 5, 3 and 7 print " 1=5 2=3" after the
        // first net's name and " 0=7" after the second's.
        const auto next = counts.upper_bound(key);
        if (next == counts.end() || next->first.first != net)
            out << "\n";
    }
    if (arguments.options.geometryReport) {
        for (const auto& [index, count] : geometry)
            out << "geometry " << NetNameOfIndex(index) << ": " << count.traced << " recorded calls; "
                << count.symbols << " cutter boxes of its classes, " << count.exact
                << " equal to a recorded box, " << count.nearly << " within 1 px\n";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds);
    // A page adds at most one message to notLoaded, so the unsigned subtraction cannot wrap.
    out << "pages: " << pages.size() - notLoaded.size() << " cut, " << notLoaded.size()
        << " skipped; examples: " << examples.Count() << "; feature examples: " << features.Count()
        << "; skipped boxes: " << skippedBoxes << " cut, " << skippedTruthBoxes << " truth, " << skippedCalls
        << " recorded calls; " << time << " s\n";
    // Tested after the report, so the figures are printed even when writing failed; they tell what
    // was cut, not what is on disk.
    if (!written) {
        err << "quillora-cut-examples: " << arguments.out.string()
            << ": the example files cannot be written\n";
        return kNotWritten;
    }
    return kWritten;
}
