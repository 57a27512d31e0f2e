#include "tools/classifiers/TruthPage.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Truth files are a few hundred kilobytes, a degradation record a few hundred bytes; anything far larger is
// not one.
constexpr std::uintmax_t kMaxTruthBytes = std::uintmax_t(64) << 20;
constexpr std::uintmax_t kMaxParamsBytes = std::uintmax_t(1) << 20;
constexpr std::string_view kTruthSuffix = ".truth.json";

// An affine map of page coordinates, x' = a x + b y + c, y' = d x + e y + f: the clean page onto the
// degraded one.
struct SPageMap {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;
};

std::optional<QJsonObject> ReadJsonObject(const std::filesystem::path& file, std::uintmax_t maxBytes,
                                          std::string& error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code || !std::filesystem::is_regular_file(file, code)) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    if (size > maxBytes) {
        error = file.string() + ": too large";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    QByteArray bytes(qsizetype(size), '\0');
    if (!in.read(bytes.data(), std::streamsize(size))) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject()) {
        error = file.string() + ": not a JSON object (" + parseError.errorString().toStdString() + ")";
        return std::nullopt;
    }
    return document.object();
}

bool ToFinite(const QJsonValue& value, double& out) {
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    out = value.toDouble();
    return true;
}

bool ToPixel(const QJsonValue& value, int32_t& out) {
    double v = 0;
    if (!ToFinite(value, v) || v != std::floor(v) || v < double(std::numeric_limits<int32_t>::min()) ||
        v > double(std::numeric_limits<int32_t>::max()))
        return false;
    out = int32_t(v);
    return true;
}

// A staff or measure index, -1 when null or not a whole number.
int ToIndex(const QJsonValue& value) {
    int32_t index = -1;
    return ToPixel(value, index) && index >= 0 ? index : -1;
}

// One box entry; nullopt when its box is malformed, empty or not wholly on the page.
std::optional<STruthSymbol> ReadSymbol(const QJsonValue& item, int32_t width, int32_t height) {
    const QJsonObject entry = item.toObject();
    const QJsonArray corners = entry.value(QLatin1String("box")).toArray();
    const QJsonValue kind = entry.value(QLatin1String("kind"));
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!kind.isString() || corners.size() != 4 || !ToPixel(corners[0], x0) || !ToPixel(corners[1], y0) ||
        !ToPixel(corners[2], x1) || !ToPixel(corners[3], y1))
        return std::nullopt;
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0 || x1 > width || y1 > height)
        return std::nullopt;
    STruthSymbol symbol;
    symbol.kind = kind.toString().toStdString();
    symbol.box = TBox{x0, y0, x1 - x0, y1 - y0};
    symbol.staff = ToIndex(entry.value(QLatin1String("staff")));
    symbol.measure = ToIndex(entry.value(QLatin1String("measure")));
    symbol.text = entry.value(QLatin1String("text")).toString().toStdString();
    symbol.role = entry.value(QLatin1String("role")).toString().toStdString();
    return symbol;
}

// One system of the page: its measures and, for each of its staves (numbered from its top), the staff's
// index in the page's staff list, -1 where the truth's lines are malformed.
struct SSystem {
    int firstMeasure = -1;
    int measureCount = 0;
    std::vector<int> staves;
};

// Every system's staves in the clean image, top first; a staff whose lines or ends are malformed is left
// out. False when "systems" is there but is not a list.
bool ReadStaves(const QJsonObject& root, std::vector<STruthStaff>& staves, std::vector<SSystem>& systems) {
    const QJsonValue list = root.value(QLatin1String("systems"));
    if (list.isUndefined() || list.isNull())
        return true;
    if (!list.isArray())
        return false;
    for (const QJsonValue& item : list.toArray()) {
        const QJsonObject system = item.toObject();
        SSystem& record = systems.emplace_back();
        int32_t first = -1, count = 0;
        if (ToPixel(system.value(QLatin1String("first_measure")), first) &&
            ToPixel(system.value(QLatin1String("measure_count")), count) && first >= 0 && count >= 0) {
            record.firstMeasure = first;
            record.measureCount = count;
        }
        const QJsonArray lines = system.value(QLatin1String("staff_lines")).toArray();
        const QJsonArray ends = system.value(QLatin1String("staff_x")).toArray();
        for (qsizetype s = 0; s < lines.size(); ++s) {
            const QJsonArray ys = lines[s].toArray();
            const QJsonArray xs = s < ends.size() ? ends[s].toArray() : QJsonArray();
            STruthStaff staff;
            bool ok = ys.size() == 5 && xs.size() == 2 && ToFinite(xs[0], staff.left) &&
                      ToFinite(xs[1], staff.right) && staff.left < staff.right;
            for (qsizetype k = 0; ok && k < 5; ++k)
                ok = ToFinite(ys[k], staff.lineY[size_t(k)]) &&
                     (k == 0 || staff.lineY[size_t(k)] > staff.lineY[size_t(k - 1)]);
            record.staves.push_back(ok ? int(staves.size()) : -1);
            if (ok)
                staves.push_back(staff);
        }
    }
    return true;
}

// The truth numbers a box's staff within its system (the system of its measure); the page's staff list
// numbers the staves of all systems. A box whose measure is unknown is given the system nearest to it.
int PageStaffIndex(const STruthSymbol& symbol, const std::vector<SSystem>& systems,
                   const std::vector<STruthStaff>& staves) {
    if (symbol.staff < 0)
        return -1;
    const SSystem* found = nullptr;
    for (const SSystem& system : systems)
        if (symbol.measure >= system.firstMeasure &&
            symbol.measure < system.firstMeasure + system.measureCount)
            found = &system;
    if (found == nullptr) {
        const double y = symbol.box.y + 0.5 * symbol.box.height;
        double best = 0;
        for (const SSystem& system : systems) {
            for (int index : system.staves) {
                if (index < 0)
                    continue;
                const STruthStaff& staff = staves[size_t(index)];
                const double distance = y < staff.lineY[0]   ? staff.lineY[0] - y
                                        : y > staff.lineY[4] ? y - staff.lineY[4]
                                                             : 0.0;
                if (found == nullptr || distance < best)
                    found = &system, best = distance;
            }
        }
    }
    return found != nullptr && size_t(symbol.staff) < found->staves.size()
               ? found->staves[size_t(symbol.staff)]
               : -1;
}

// The clean-to-degraded map recorded beside the truth (<page>.degraded.json, "transform": [[a, b, c],
// [d, e, f]]), when there is one.
std::optional<SPageMap> ReadRecordedMap(const std::filesystem::path& paramsFile) {
    std::string ignored;
    const std::optional<QJsonObject> params = ReadJsonObject(paramsFile, kMaxParamsBytes, ignored);
    if (!params)
        return std::nullopt;
    const QJsonArray rows = params->value(QLatin1String("transform")).toArray();
    if (rows.size() != 2)
        return std::nullopt;
    const QJsonArray top = rows[0].toArray();
    const QJsonArray bottom = rows[1].toArray();
    SPageMap map;
    if (top.size() != 3 || bottom.size() != 3 || !ToFinite(top[0], map.a) || !ToFinite(top[1], map.b) ||
        !ToFinite(top[2], map.c) || !ToFinite(bottom[0], map.d) || !ToFinite(bottom[1], map.e) ||
        !ToFinite(bottom[2], map.f))
        return std::nullopt;
    return map;
}

// Solves the 3 x 3 system m v = r by Cramer's rule; false when it is (nearly) singular.
bool Solve3(const double m[3][3], const double r[3], double v[3]) {
    auto det = [](const double k[3][3]) {
        return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) -
               k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0]) +
               k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
    };
    const double whole = det(m);
    if (!std::isfinite(whole) || std::fabs(whole) < 1e-9)
        return false;
    for (int column = 0; column < 3; ++column) {
        double k[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                k[i][j] = j == column ? r[i] : m[i][j];
        v[column] = det(k) / whole;
    }
    return true;
}

// The clean-to-degraded map told from the boxes themselves, for a truth without its degradation record:
// each degraded box is the whole-pixel box around its clean box's moved corners, so the box centres move
// with the page to within a pixel, and a least-squares affine fit over all of them recovers the map. With
// too few boxes for a fit, the mean shift alone.
SPageMap FitMapFromBoxes(const QJsonArray& clean, const QJsonArray& degraded) {
    struct SPair {
        double x, y, u, v;
    };
    std::vector<SPair> pairs;
    if (clean.size() == degraded.size()) {
        for (qsizetype i = 0; i < clean.size(); ++i) {
            const std::optional<STruthSymbol> from = ReadSymbol(clean[i], std::numeric_limits<int32_t>::max(),
                                                                std::numeric_limits<int32_t>::max());
            const std::optional<STruthSymbol> to = ReadSymbol(
                degraded[i], std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
            if (from && to && from->kind == to->kind)
                pairs.push_back({from->box.x + 0.5 * from->box.width, from->box.y + 0.5 * from->box.height,
                                 to->box.x + 0.5 * to->box.width, to->box.y + 0.5 * to->box.height});
        }
    }
    SPageMap map;
    if (pairs.empty())
        return map;
    // Normal equations over (x, y, 1), centred on the mean for a well-conditioned system.
    double mx = 0, my = 0, mu = 0, mv = 0;
    for (const SPair& p : pairs) {
        mx += p.x, my += p.y, mu += p.u, mv += p.v;
    }
    const double n = double(pairs.size());
    mx /= n, my /= n, mu /= n, mv /= n;
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, n}};
    double ru[3] = {0, 0, 0};
    double rv[3] = {0, 0, 0};
    for (const SPair& p : pairs) {
        const double x = p.x - mx, y = p.y - my, u = p.u - mu, v = p.v - mv;
        m[0][0] += x * x, m[0][1] += x * y, m[1][1] += y * y;
        ru[0] += x * u, ru[1] += y * u;
        rv[0] += x * v, rv[1] += y * v;
    }
    m[1][0] = m[0][1];
    double pu[3] = {1, 0, 0};
    double pv[3] = {0, 1, 0};
    if (pairs.size() < 3 || !Solve3(m, ru, pu) || !Solve3(m, rv, pv)) {
        pu[0] = 1, pu[1] = 0, pv[0] = 0, pv[1] = 1;
    }
    // u - mu = a (x - mx) + b (y - my): c = mu - a mx - b my.
    map.a = pu[0], map.b = pu[1], map.c = mu - pu[0] * mx - pu[1] * my;
    map.d = pv[0], map.e = pv[1], map.f = mv - pv[0] * mx - pv[1] * my;
    return map;
}

// The staff as the map moves it: its lines at its middle column, their slope, and its moved ends.
STruthStaff MoveStaff(const STruthStaff& staff, const SPageMap& map) {
    const double middleX = 0.5 * (staff.left + staff.right);
    const double middleY = 0.5 * (staff.lineY[0] + staff.lineY[4]);
    STruthStaff moved;
    for (size_t i = 0; i < 5; ++i)
        moved.lineY[i] = map.d * middleX + map.e * staff.lineY[i] + map.f;
    moved.left = map.a * staff.left + map.b * middleY + map.c;
    moved.right = map.a * staff.right + map.b * middleY + map.c;
    // A horizontal line (x, y0) moves to (a x + ..., d x + ...): it rises d per a columns.
    moved.slope = std::fabs(map.a) > 1e-9 ? map.d / map.a : 0.0;
    return moved;
}

// The numerator and denominator of every measure's time signature on every staff of a system, as texts
// ("6", "8"), by measure index then staff within the system; empty where the truth does not say.
std::vector<std::vector<std::pair<std::string, std::string>>> ReadTimeSignatures(const QJsonObject& root) {
    std::vector<std::vector<std::pair<std::string, std::string>>> times;
    for (const QJsonValue& measure : root.value(QLatin1String("measures")).toArray()) {
        std::vector<std::pair<std::string, std::string>>& staves = times.emplace_back();
        for (const QJsonValue& staff : measure.toObject().value(QLatin1String("staves")).toArray()) {
            const QJsonObject time = staff.toObject().value(QLatin1String("time")).toObject();
            const auto text = [](const QJsonValue& value) {
                return value.isString() ? value.toString().toStdString()
                       : value.isDouble() && value.toDouble() >= 0 && value.toDouble() < 1000
                           ? std::to_string(int(value.toDouble()))
                           : std::string();
            };
            staves.emplace_back(text(time.value(QLatin1String("beats"))),
                                text(time.value(QLatin1String("beat_type"))));
        }
    }
    return times;
}

// Gives the time digits of the truth their digit: the digits of a signature (one staff and measure) above
// the staff's middle line spell its numerator from left to right, those below its denominator. A group whose
// digit count does not match the signature keeps no text.
// systemStaves holds each symbol's staff number within its system, the symbols' staff their page index.
void TellTimeDigits(const QJsonObject& root, const std::vector<STruthStaff>& staves,
                    const std::vector<int>& systemStaves, std::vector<STruthSymbol>& symbols) {
    const auto times = ReadTimeSignatures(root);
    std::map<std::pair<int, int>, std::vector<STruthSymbol*>> groups;
    for (size_t i = 0; i < symbols.size(); ++i) {
        STruthSymbol& symbol = symbols[i];
        if (symbol.kind == "time-digit" && symbol.staff >= 0 && symbol.measure >= 0 &&
            size_t(symbol.staff) < staves.size() && size_t(symbol.measure) < times.size() &&
            size_t(systemStaves[i]) < times[size_t(symbol.measure)].size())
            groups[{symbol.staff, symbol.measure}].push_back(&symbol);
    }
    for (auto& [key, digits] : groups) {
        const auto [staff, measure] = key;
        const size_t inSystem = size_t(systemStaves[size_t(digits.front() - symbols.data())]);
        const auto& [numerator, denominator] = times[size_t(measure)][inSystem];
        std::vector<STruthSymbol*> upper, lower;
        for (STruthSymbol* digit : digits) {
            const double x = digit->box.x + 0.5 * digit->box.width,
                         y = digit->box.y + 0.5 * digit->box.height;
            (y < staves[size_t(staff)].LineYAt(2, x) ? upper : lower).push_back(digit);
        }
        for (auto [part, text] : {std::pair{&upper, &numerator}, std::pair{&lower, &denominator}}) {
            if (part->size() != text->size() ||
                !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::sort(part->begin(), part->end(),
                      [](const STruthSymbol* a, const STruthSymbol* b) { return a->box.x < b->box.x; });
            for (size_t i = 0; i < part->size(); ++i)
                (*part)[i]->text = std::string(1, (*text)[i]);
        }
    }
}

} // namespace

bool ReadTruthPage(const std::filesystem::path& truthFile, EPageVariant variant, STruthPage& page,
                   std::string& error, int* skipped) {
    page = STruthPage();
    if (skipped)
        *skipped = 0;
    const std::optional<QJsonObject> read = ReadJsonObject(truthFile, kMaxTruthBytes, error);
    if (!read)
        return false;
    const QJsonObject& root = *read;
    const QJsonValue boxes = root.value(QLatin1String("boxes"));
    if (!boxes.isObject()) {
        error = truthFile.string() + ": no \"boxes\" object, not a truth file";
        return false;
    }
    const QJsonValue clean = boxes.toObject().value(QLatin1String("clean"));
    const QJsonValue degraded = boxes.toObject().value(QLatin1String("degraded"));
    const QJsonValue list = variant == EPageVariant::Clean ? clean : degraded;
    if (!list.isArray()) {
        error = truthFile.string() + ": \"boxes\" has no " +
                (variant == EPageVariant::Clean ? "\"clean\"" : "\"degraded\"") + " list";
        return false;
    }
    if (!ToPixel(root.value(QLatin1String("width_px")), page.width) ||
        !ToPixel(root.value(QLatin1String("height_px")), page.height) || page.width <= 0 ||
        page.height <= 0) {
        error = truthFile.string() + ": no page size (\"width_px\", \"height_px\")";
        return false;
    }
    std::vector<STruthStaff> staves;
    std::vector<SSystem> systems;
    if (!ReadStaves(root, staves, systems)) {
        error = truthFile.string() + ": \"systems\" is not a list";
        return false;
    }

    std::string name = truthFile.filename().string();
    if (name.ends_with(kTruthSuffix))
        name.resize(name.size() - kTruthSuffix.size());
    else
        name = truthFile.stem().string();
    page.pageId = root.value(QLatin1String("page_id")).toString(QString::fromStdString(name)).toStdString();
    page.engraver = root.value(QLatin1String("engraver")).toString().toStdString();
    page.variant = variant;
    page.image =
        truthFile.parent_path() / (name + (variant == EPageVariant::Clean ? ".clean.tif" : ".degraded.tif"));

    int bad = 0;
    for (const QJsonValue& item : list.toArray()) {
        if (std::optional<STruthSymbol> symbol = ReadSymbol(item, page.width, page.height))
            page.symbols.push_back(std::move(*symbol));
        else
            ++bad;
    }
    if (skipped)
        *skipped = bad;

    // The staff lines are recorded for the clean image; the degraded image is the clean one turned, scaled
    // and shifted, so its staves move with the same map as its boxes.
    if (variant == EPageVariant::Degraded) {
        const std::filesystem::path paramsFile = truthFile.parent_path() / (name + ".degraded.json");
        const std::optional<SPageMap> recorded = ReadRecordedMap(paramsFile);
        const SPageMap map = recorded ? *recorded : FitMapFromBoxes(clean.toArray(), degraded.toArray());
        for (STruthStaff& staff : staves)
            staff = MoveStaff(staff, map);
    }
    page.staves = std::move(staves);
    for (const QJsonValue& kind : root.value(QLatin1String("incomplete")).toArray())
        if (kind.isString())
            page.incomplete.push_back(kind.toString().toStdString());
    std::vector<int> systemStaves;
    for (STruthSymbol& symbol : page.symbols) {
        systemStaves.push_back(symbol.staff);
        symbol.staff = PageStaffIndex(symbol, systems, page.staves);
    }
    TellTimeDigits(root, page.staves, systemStaves, page.symbols);
    return true;
}
