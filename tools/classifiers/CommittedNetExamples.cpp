/*
 * Picks a small, repeatable set of held-out answers per net, stores their pictures beside a
 * tab-separated index, and reads such a folder back. WriteCommittedNetExamples gets positions in a
 * net's answers from PickCommittedExamples, and the record number in each picked answer leads to
 * its picture in the example file. The pictures are written before the index, so a new index names
 * only pictures already in place. ReadCommittedNetExamples checks the index and the picture sizes
 * for itself and does not rely on the writer having made them.
 */
#include "tools/classifiers/CommittedNetExamples.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/SafeSave.h"

namespace fs = std::filesystem;

namespace {

// How many of `counts` (each class's answers) each class gives, `count` in all: one a class in turn while a
// whole turn fits, then one each to classes evenly spaced among those with answers left.
std::vector<size_t> ShareOut(const std::vector<size_t>& counts, size_t count) {
    std::vector<size_t> shares(counts.size(), 0);
    // With counts {5, 1, 3} and 7 to share, the turns give {1, 1, 1}, {2, 1, 2} and {3, 1, 3}; the
    // second class drops out after its only answer.
    while (count > 0) {
        std::vector<size_t> open;
        for (size_t c = 0; c < counts.size(); ++c)
            if (shares[c] < counts[c])
                open.push_back(c);
        // Every class is used up, so the shares add up to less than was asked for. Without this
        // the loop would not end, since a turn over no classes takes nothing off `count`.
        if (open.empty())
            break;
        if (count >= open.size()) {
            for (size_t c : open)
                ++shares[c];
            count -= open.size();
        } else {
            // The middle of each of `count` equal parts of the open classes.
            for (size_t j = 0; j < count; ++j)
                ++shares[open[(2 * j + 1) * open.size() / (2 * count)]];
            count = 0;
        }
    }
    return shares;
}

// The whole text has to be the number: "3a" stops early and is refused. A minus sign is accepted.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end && !text.empty();
}

// The fields of a line split at its tabs.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    // What follows the last tab is a field even when empty, so a line ending in a tab has one more
    // field than its visible ones.
    fields.push_back(line.substr(start));
    return fields;
}

// A bare file name: no folder part, and not one of the folder entries "." and "..".
bool IsBareFileName(const std::string& name) {
    // Both separators are refused whatever the platform, so an index is judged alike everywhere.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// The net name of a picture file name <net>-<i>.raw, empty for any other name.
std::string PictureNet(const std::string& name) {
    constexpr std::string_view kExtension = ".raw";
    if (!name.ends_with(kExtension))
        return {};
    const std::string stem = name.substr(0, name.size() - kExtension.size());
    // Splitting at the last dash lets a net name hold dashes itself: "a-b-12.raw" belongs to
    // "a-b".
    const size_t dash = stem.rfind('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == stem.size() ||
        !std::all_of(stem.begin() + std::ptrdiff_t(dash + 1), stem.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return stem.substr(0, dash);
}

// Removes the pictures <net>-<i>.raw of the folder that `kept` does not name.
void RemoveStalePictures(const fs::path& folder, const std::set<std::string>& kept) {
    // The names of the whole library, not just of the nets in this run, so the pictures of a net
    // that was not checked this time go too.
    std::set<std::string, std::less<>> netNames;
    const sagacor::Sagacor library;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
        netNames.emplace(library.GetNet(i).GetName());
    std::error_code fsError;
    // Failures are passed over: a folder that cannot be listed gives an empty loop. A leftover
    // picture does not disturb the reader, which opens only what the index lists.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, fsError)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(fsError) && netNames.contains(PictureNet(name)) && !kept.contains(name))
            fs::remove(entry.path(), fsError);
    }
}

} // namespace

std::vector<size_t> PickCommittedExamples(std::span<const SHeldOutAnswer> answers, int count) {
    // Each class's right and sure answers, in record order.
    std::map<int, std::vector<size_t>> byClass;
    for (size_t i = 0; i < answers.size(); ++i)
        if (answers[i].label != -1 && IsRightAnswer(answers[i]) && answers[i].margin >= kSureMargin)
            byClass[answers[i].label].push_back(i);
    // The map walks its classes by id both here and below, which is what pairs each share with its
    // class.
    std::vector<size_t> counts;
    for (const auto& [classId, positions] : byClass)
        counts.push_back(positions.size());
    // A negative count cast to size_t would become huge and pick every sure answer, hence the
    // floor of 0.
    const std::vector<size_t> shares = ShareOut(counts, size_t(std::max(count, 0)));
    std::vector<size_t> picks;
    size_t c = 0;
    for (const auto& [classId, positions] : byClass) {
        // A share never exceeds the class's answers, so the positions below are distinct. Ten
        // answers with a share of 3 give 10 / 6 = 1, 30 / 6 = 5 and 50 / 6 = 8.
        const size_t share = shares[c++];
        // The middle of each of `share` equal parts of the class's answers.
        for (size_t j = 0; j < share; ++j)
            picks.push_back(positions[(2 * j + 1) * positions.size() / (2 * share)]);
    }
    // The picks were gathered class by class; this puts them in record order, which the writer's
    // file numbers then follow.
    std::sort(picks.begin(), picks.end(),
              [&answers](size_t a, size_t b) { return answers[a].record < answers[b].record; });
    return picks;
}

bool WriteCommittedNetExamples(const std::vector<SNetCheckFigures>& nets, const fs::path& examples,
                               const fs::path& folder, int perNet, std::vector<SCommittedNetExample>& written,
                               std::string& error) {
    // After a failure this holds the entries of this run so far, which can include one whose
    // picture was not written.
    written.clear();
    std::unique_ptr<CExampleFileReader> reader = CExampleFileReader::Open(examples, error);
    if (!reader)
        return false;
    std::error_code fsError;
    // The outcome is judged by the is_directory test that follows, so a folder that already exists
    // is no error.
    fs::create_directories(folder, fsError);
    if (!fs::is_directory(folder, fsError)) {
        error = folder.string() + ": cannot be made as a folder";
        return false;
    }
    std::string index =
        "# The held-out examples the compiled-in nets must answer: net, picture file (29 x 29 "
        "grey values, rows top first), class.\n";
    std::set<std::string> files;
    SNetExample example;
    for (const SNetCheckFigures& figures : nets) {
        // Counts a net's picks from 0 and not its records, so later runs reuse the same file
        // names.
        int number = 0;
        for (size_t pick : PickCommittedExamples(figures.answers, perNet)) {
            const SHeldOutAnswer& answer = figures.answers[pick];
            if (!reader->Read(answer.record, example, error))
                return false;
            SCommittedNetExample& entry = written.emplace_back();
            entry.net = figures.name;
            entry.file = figures.name + "-" + std::to_string(number++) + ".raw";
            entry.classId = answer.classId;
            entry.picture = example.picture;
            if (!WriteFileSafely(folder / entry.file, entry.picture.data(), entry.picture.size())) {
                error = (folder / entry.file).string() + ": cannot be written";
                return false;
            }
            files.insert(entry.file);
            index += entry.net + '\t' + entry.file + '\t' + std::to_string(entry.classId) + '\n';
        }
    }
    const fs::path indexPath = folder / kCommittedExampleIndex;
    if (!WriteFileSafely(indexPath, reinterpret_cast<const uint8_t*>(index.data()), index.size())) {
        error = indexPath.string() + ": cannot be written";
        return false;
    }
    // Done only once the new index is in place; if an earlier removal were followed by a failed
    // write, the old index would name pictures that are gone.
    RemoveStalePictures(folder, files);
    return true;
}

bool ReadCommittedNetExamples(const fs::path& folder, std::vector<SCommittedNetExample>& examples,
                              std::string& error) {
    examples.clear();
    const fs::path indexPath = folder / kCommittedExampleIndex;
    std::error_code fsError;
    std::ifstream index;
    if (fs::is_regular_file(indexPath, fsError))
        index.open(indexPath);
    if (!index.is_open()) {
        error = indexPath.string() + ": cannot be read";
        return false;
    }
    std::string line;
    // Comments and empty lines are counted too, so the number in an error is the line an editor
    // shows.
    for (int number = 1; std::getline(index, line); ++number) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = indexPath.string() + ": line " + std::to_string(number);
        const std::vector<std::string> fields = SplitTabs(line);
        SCommittedNetExample entry;
        if (fields.size() != 3 || fields[0].empty() || !ParseInt(fields[2], entry.classId)) {
            error = where + " is not <net><tab><file><tab><class>";
            return false;
        }
        entry.net = fields[0];
        entry.file = fields[1];
        if (!IsBareFileName(entry.file)) {
            error = where + " names '" + entry.file + "', not a file of the folder";
            return false;
        }
        const fs::path path = folder / entry.file;
        uintmax_t size = 0;
        std::ifstream picture;
        if (fs::is_regular_file(path, fsError)) {
            size = fs::file_size(path, fsError);
            picture.open(path, std::ios::binary);
        }
        // The size is compared as well, because the read alone would accept a longer file and
        // ignore its tail.
        if (fsError || !picture.is_open() || size != entry.picture.size() ||
            !picture.read(reinterpret_cast<char*>(entry.picture.data()),
                          std::streamsize(entry.picture.size()))) {
            error =
                path.string() + ": is not a picture of " + std::to_string(entry.picture.size()) + " bytes";
            return false;
        }
        examples.push_back(std::move(entry));
    }
    // The loop ends alike at the end of the file and on a read error; this keeps a half-read index
    // from passing as a short one.
    if (index.bad()) {
        error = indexPath.string() + ": cannot be read";
        return false;
    }
    return true;
}
