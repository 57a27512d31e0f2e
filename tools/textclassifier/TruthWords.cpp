/*
 * Finds a split's truth files and turns each into a page record: the labelled word boxes of the
 * clean and degraded lists, plus the paths of the two images beside it. A wrong type inside one
 * list entry costs at most that entry, while an unreadable file or a list of the wrong type fails
 * the whole read. The image paths are only put together here; nothing checks that the images
 * exist.
 */
#include "tools/textclassifier/TruthWords.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Truth files are a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxTruthBytes = std::uintmax_t(64) << 20;
constexpr const char* kTruthSuffix = ".truth.json";

// Takes a JSON number as a pixel only when it is whole and between 0 and 2147483647, so the cast
// cannot overflow: 12.0 passes, 12.5 and -1 do not. On failure out keeps its value.
bool ToPixel(const QJsonValue& value, int32_t& out) {
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v > double(std::numeric_limits<int32_t>::max()))
        return false;
    out = int32_t(v);
    return true;
}

// The boxes of one list that carry a text; false when the list is there but is not a list.
bool ReadBoxList(const QJsonObject& boxes, const char* name, std::vector<STruthWord>& words, int& skipped) {
    const QJsonValue list = boxes.value(QLatin1String(name));
    if (list.isUndefined() || list.isNull())
        return true;
    if (!list.isArray())
        return false;
    for (const QJsonValue& item : list.toArray()) {
        // An item that is not an object becomes an empty one here, so it has no text and is passed
        // over without being counted.
        const QJsonObject entry = item.toObject();
        const QJsonValue text = entry.value(QLatin1String("text"));
        if (text.isUndefined() || text.isNull())
            continue; // a symbol box, or a word box the generator has not labelled
        // A box that is not an array becomes an empty one and then fails the size test.
        const QJsonArray box = entry.value(QLatin1String("box")).toArray();
        STruthWord word;
        if (!text.isString() || box.size() != 4 || !ToPixel(box[0], word.left) ||
            !ToPixel(box[1], word.top) || !ToPixel(box[2], word.right) || !ToPixel(box[3], word.bottom) ||
            word.right <= word.left || word.bottom <= word.top) {
            ++skipped;
            continue;
        }
        word.kind = entry.value(QLatin1String("kind")).toString().toStdString();
        word.text = text.toString().toStdString();
        words.push_back(std::move(word));
    }
    return true;
}

} // namespace

bool ReadTruthWords(const std::filesystem::path& truthFile, STruthPage& page, std::string& error,
                    int* skipped) {
    // Cleared first, so no words of an earlier file remain when a caller reuses the page.
    page = STruthPage();
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(truthFile, code);
    if (code || !std::filesystem::is_regular_file(truthFile, code)) {
        error = truthFile.string() + ": cannot be read";
        return false;
    }
    if (size > kMaxTruthBytes) {
        error = truthFile.string() + ": too large for a truth file";
        return false;
    }
    std::ifstream in(truthFile, std::ios::binary);
    QByteArray bytes(qsizetype(size), '\0');
    if (!in.read(bytes.data(), std::streamsize(size))) {
        error = truthFile.string() + ": cannot be read";
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON with an array at the top ends here too.
    if (!document.isObject()) {
        error = truthFile.string() + ": not a JSON object (" + parseError.errorString().toStdString() + ")";
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonValue boxes = root.value(QLatin1String("boxes"));
    int bad = 0;
    if (!boxes.isUndefined() && !boxes.isNull()) {
        if (!boxes.isObject() || !ReadBoxList(boxes.toObject(), "clean", page.cleanWords, bad) ||
            !ReadBoxList(boxes.toObject(), "degraded", page.degradedWords, bad)) {
            error = truthFile.string() + ": \"boxes\" is not an object of box lists";
            return false;
        }
    }
    if (skipped)
        *skipped = bad;
    // The page name is what precedes the suffix: "p1.truth.json" gives "p1", and a file named
    // otherwise, such as "p1.json", loses only its last extension.
    std::string name = truthFile.filename().string();
    if (name.ends_with(kTruthSuffix))
        name.resize(name.size() - std::string_view(kTruthSuffix).size());
    else
        name = truthFile.stem().string();
    // The file name stands in when page_id is missing or not a string. The image paths use the
    // file name in either case, even when page_id differs from it.
    page.pageId = root.value(QLatin1String("page_id")).toString(QString::fromStdString(name)).toStdString();
    page.cleanImage = truthFile.parent_path() / (name + ".clean.tif");
    page.degradedImage = truthFile.parent_path() / (name + ".degraded.tif");
    return true;
}

std::vector<std::filesystem::path> FindTruthFiles(const std::filesystem::path& splitDir) {
    std::vector<std::filesystem::path> files;
    std::error_code code;
    // With the error code nothing throws on a folder that cannot be read: a missing one gives an
    // empty list, and an error on the way ends the walk with the files found so far.
    for (std::filesystem::recursive_directory_iterator it(splitDir, code), end; !code && it != end;
         it.increment(code)) {
        // Depth 0 is the split's folder and depth 1 its engraver folders' contents; anything
        // deeper is neither taken nor entered.
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        // A file named just ".truth.json" would leave an empty page name, so the name must be
        // longer than the suffix.
        if (it->is_regular_file(code) && name.size() > std::string(kTruthSuffix).size() &&
            name.ends_with(kTruthSuffix))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}
