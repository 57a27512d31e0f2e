/*
 * Turns a JSON list of symbol boxes into checked pixel rectangles, paints them as coloured
 * outlines over a 1-bit page, and reports the ones with no ink under them. ReadBoxesFile fills the
 * vector that DrawBoxes and BoxesWithoutInk take; EmptyBoxesJson then needs that same vector with
 * the indices BoxesWithoutInk returned. Rectangles are half-open throughout and may reach past the
 * page, so the code that touches pixels clips them first. Colours depend only on the kind's text,
 * so a kind looks the same on every page.
 */
#include "tools/pagemaker/PageBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "tools/pagemaker/InkPage.h"

namespace {

// The position in this list is the colour index, so inserting or reordering entries recolours the
// kinds after them. The list's length is also where the colours of other kinds start.
constexpr const char* kKnownKinds[] = {
    "notehead-solid",
    "notehead-open",
    "notehead-whole",
    "rest-whole",
    "rest-half",
    "rest-quarter",
    "rest-8th",
    "rest-16th",
    "rest-32nd",
    "accidental-sharp",
    "accidental-flat",
    "accidental-natural",
    "accidental-double-sharp",
    "accidental-double-flat",
    "flag",
    "dot",
    "clef-G",
    "clef-F",
    "clef-C",
    "key-sharp",
    "key-flat",
    "key-natural",
    "time-digit",
    "time-common",
    "time-cut",
    "dynamic",
    "pedal-start",
    "pedal-stop",
    "trill",
    "tie",
    "slur",
    "hairpin",
    "segno",
    "coda",
    "measure-repeat",
    "lyric-word",
    "text-word",
    "fermata",
    "staccato",
    "accent",
    "octave-line",
};

// A colour from a hue (degrees) at full saturation and the given value (0..1).
std::array<uint8_t, 3> ColourOfHue(double hue, double value) {
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double x = value * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    // A hue of zero or more gives h in [0, 6), one sector per 60 degrees, so default is the sixth
    // sector.
    switch (int(h)) {
    case 0:
        r = value, g = x;
        break;
    case 1:
        r = x, g = value;
        break;
    case 2:
        g = value, b = x;
        break;
    case 3:
        g = x, b = value;
        break;
    case 4:
        r = x, b = value;
        break;
    default:
        r = value, b = x;
        break;
    }
    return {uint8_t(std::lround(r * 255)), uint8_t(std::lround(g * 255)), uint8_t(std::lround(b * 255))};
}

// Hues spread by the golden angle, in three brightnesses, so neighbours in the table differ plainly.
std::array<uint8_t, 3> TableColour(uint64_t index) {
    constexpr double kGoldenAngle = 137.50776405003785;
    constexpr double kValues[] = {0.95, 0.70, 0.50};
    // Index 3 gives hue 412.52, which wraps to 52.52 degrees at value 0.95: h is 0.875, x is
    // 0.832, and the colour is (242, 212, 0).
    return ColourOfHue(double(index) * kGoldenAngle, kValues[index % 3]);
}

// Whether a JSON value is a finite number.
bool IsNumber(const QJsonValue& value) {
    return value.isDouble() && std::isfinite(value.toDouble());
}

// Converting a double outside the int32_t range is undefined, so huge corners are pulled in first.
// NaN would pass through clamp; IsNumber has to reject it beforehand.
int32_t ClampToInt(double value) {
    return int32_t(std::clamp(value, -2.0e9, 2.0e9));
}

} // namespace

std::span<const char* const> KnownBoxKinds() {
    return kKnownKinds;
}

bool ReadBoxesFile(const std::filesystem::path& path, std::vector<SPageBox>& boxes, std::string& error) {
    QFile file(QString::fromStdString(path.string()));
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code) || !file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path.string() + ": no such file";
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = "cannot read " + path.string() + ": " + parse.errorString().toStdString() + " at byte " +
                std::to_string(parse.offset);
        return false;
    }
    if (!document.isArray()) {
        error = path.string() + " is no list of boxes";
        return false;
    }
    // Cleared only once the text is known to be a list: earlier failures leave the caller's boxes
    // alone, while a bad entry further on leaves the boxes read before it.
    boxes.clear();
    const QJsonArray list = document.array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Qt gives an empty object or array for a value of another type, so these lookups can run
        // ahead of the checks below.
        const QJsonObject entry = list[i].toObject();
        const QJsonArray box = entry.value("box").toArray();
        const std::string where = path.string() + ": box " + std::to_string(i);
        if (!list[i].isObject() || !entry.value("kind").isString()) {
            error = where + " has no kind";
            return false;
        }
        // The count is tested too because all_of is true for an empty array.
        if (box.size() != 4 || !std::all_of(box.begin(), box.end(), IsNumber)) {
            error = where + " is not four numbers";
            return false;
        }
        SPageBox page;
        page.kind = entry.value("kind").toString().toStdString();
        // Rounding outwards keeps partly covered pixels: [10.2, 5, 19.1, 8.5] becomes [10, 20) x
        // [5, 9).
        page.x0 = ClampToInt(std::floor(box[0].toDouble()));
        page.y0 = ClampToInt(std::floor(box[1].toDouble()));
        page.x1 = ClampToInt(std::ceil(box[2].toDouble()));
        page.y1 = ClampToInt(std::ceil(box[3].toDouble()));
        // Equal corners pass; such a box has no pixels and is later listed as empty.
        if (page.x1 < page.x0 || page.y1 < page.y0) {
            error = where + " has its corners out of order";
            return false;
        }
        boxes.push_back(std::move(page));
    }
    return true;
}

std::array<uint8_t, 3> KindColour(const std::string& kind) {
    const auto known = std::find(std::begin(kKnownKinds), std::end(kKnownKinds), kind);
    if (known != std::end(kKnownKinds))
        return TableColour(uint64_t(known - std::begin(kKnownKinds)));
    // FNV-1a of the name picks a place in the same spread, past the known kinds.
    uint64_t hash = 0xcbf29ce484222325ULL;
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the hash. The multiplication wraps modulo 2^64.
    for (const char c : kind)
        hash = (hash ^ uint8_t(c)) * 0x100000001b3ULL;
    // With 41 known kinds this gives indices 41 to 1037, so two unlisted names can share a colour.
    return TableColour(std::size(kKnownKinds) + hash % 997);
}

QImage DrawBoxes(const PageImage& page, const std::vector<SPageBox>& boxes) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&page, &width, &height);
    QImage image(width, height, QImage::Format_RGB32);
    constexpr QRgb kPaper = 0xffffffff;
    constexpr QRgb kInk = 0xff505050;
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x)
            row[x] = HasInk(page, x, y) ? kInk : kPaper;
    }
    // Two pixels wide just outside [x0, x1) x [y0, y1), so the outline covers none of the symbol's ink.
    constexpr int32_t kLine = 2;
    // Clips to the page before painting. A bar wholly off the right edge ends with x0 above x1,
    // and the max below turns that into an empty range.
    const auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, QRgb colour) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width);
        y1 = std::min(y1, height);
        for (int32_t y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(row + x0, row + std::max(x0, x1), colour);
        }
    };
    for (const SPageBox& box : boxes) {
        const std::array<uint8_t, 3> rgb = KindColour(box.kind);
        const QRgb colour = qRgb(rgb[0], rgb[1], rgb[2]);
        // Widened to 64 bits so that adding the line width cannot overflow for corners near the
        // int32_t limits.
        const int64_t left = int64_t(box.x0) - kLine;
        const int64_t top = int64_t(box.y0) - kLine;
        const int64_t right = int64_t(box.x1) + kLine;
        const int64_t bottom = int64_t(box.y1) + kLine;
        const auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The top and bottom bars include the corners, and the side bars fill only the rows
        // between. For [10, 20) x [5, 9), the top bar covers columns 8 to 21 of rows 3 and 4, the
        // left bar columns 8 and 9 of rows 5 to 8. Later boxes paint over earlier ones.
        fill(c(left), c(top), c(right), box.y0, colour);
        fill(c(left), box.y1, c(right), c(bottom), colour);
        fill(c(left), box.y0, box.x0, box.y1, colour);
        fill(box.x1, box.y0, c(right), box.y1, colour);
    }
    return image;
}

std::vector<size_t> BoxesWithoutInk(const PageImage& page, const std::vector<SPageBox>& boxes) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&page, &width, &height);
    std::vector<size_t> empty;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const SPageBox& box = boxes[i];
        bool ink = false;
        // Both loops stop at the first ink pixel. A box without area or off the page never enters
        // the inner loop and so counts as empty.
        for (int32_t y = std::max(box.y0, 0); y < std::min(box.y1, height) && !ink; ++y)
            for (int32_t x = std::max(box.x0, 0); x < std::min(box.x1, width) && !ink; ++x)
                ink = HasInk(page, x, y);
        if (!ink)
            empty.push_back(i);
    }
    return empty;
}

std::string EmptyBoxesJson(const std::vector<SPageBox>& boxes, const std::vector<size_t>& empty) {
    std::string out = "{\"boxes\": " + std::to_string(boxes.size()) + ", \"empty\": [";
    for (size_t k = 0; k < empty.size(); ++k) {
        const SPageBox& box = boxes[empty[k]];
        if (k > 0)
            out += ", ";
        // The kind goes out as a JSON string: quotes, backslashes and control characters escaped.
        std::string kind;
        for (const char c : box.kind) {
            if (c == '"' || c == '\\') {
                kind += '\\';
                kind += c;
            } else if (uint8_t(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", unsigned(uint8_t(c)));
                kind += escaped;
            } else {
                kind += c;
            }
        }
        out += "{\"index\": " + std::to_string(empty[k]) + ", \"kind\": \"" + kind + "\", \"box\": [" +
               std::to_string(box.x0) + ", " + std::to_string(box.y0) + ", " + std::to_string(box.x1) + ", " +
               std::to_string(box.y1) + "]}";
    }
    out += "]}";
    return out;
}
