#include "tools/pagemaker/PageDegradation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/pagemaker/PageRandom.h"

namespace {

// The random streams of a page, one per step (StreamSeed).
enum EStream : uint64_t {
    kStreamParameters = 0,
    kStreamFade = 1,
    kStreamPores = 2,
    kStreamNoise = 3,
    kStreamLighting = 4,
    kStreamSpecks = 5,
};

// The ranges, each at strength 1 (the worst corner). They were set by looking at pages made at severity 1:
// staff lines thin and broken in places, every symbol still readable by eye.
constexpr double kMaxRotationDegrees = 2.0;
constexpr double kMaxScaleChange = 0.03; // ±3 %
constexpr double kMaxShiftPx = 24.0;     // 2 mm at 300 dpi
constexpr double kMaxFadeDepth = 0.15;   // ink lost at the heart of a faded patch
constexpr double kMaxPoresPerMegapixel = 150.0;
constexpr double kMinPoreRadiusPx = 0.7;
constexpr double kMinBlurSigmaPx = 0.5; // even a good scanner's optics soften the edges
constexpr double kMaxExtraBlurSigmaPx = 0.2;
constexpr double kMaxLightingDepth = 0.3;
constexpr double kMinNoiseSigma = 0.02;
constexpr double kMaxExtraNoiseSigma = 0.06;
constexpr double kMaxThresholdDown = 0.03; // a low threshold thins every stroke
constexpr double kMaxThresholdUp = 0.15;   // a high one thickens them
constexpr double kMaxPepperPerMegapixel = 300.0;
constexpr double kMaxSaltPerMegapixel = 1500.0;
constexpr double kMaxDustPerMegapixel = 20.0;
constexpr double kMaxPinholesPerMegapixel = 40.0;
// Brightness of full ink on white paper: toner reflects a little light.
constexpr float kInkDensity = 0.95f;

int64_t CountOnPage(double perMegapixel, int32_t width, int32_t height) {
    return std::llround(perMegapixel * double(width) * double(height) / 1.0e6);
}

// Calls visit(x, y) for every pixel of a width x height page whose centre lies within radius of (cx, cy).
template <class Visit>
void ForEachPixelInDisc(double cx, double cy, double radius, int32_t width, int32_t height, Visit visit) {
    const int32_t x0 = std::max(0, int32_t(std::floor(cx - radius)));
    const int32_t x1 = std::min(width - 1, int32_t(std::floor(cx + radius)));
    const int32_t y0 = std::max(0, int32_t(std::floor(cy - radius)));
    const int32_t y1 = std::min(height - 1, int32_t(std::floor(cy + radius)));
    const double radius2 = radius * radius;
    for (int32_t y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        for (int32_t x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx;
            if (dx * dx + dy * dy <= radius2)
                visit(x, y);
        }
    }
}

// A smooth random field over the page, in [0, 1], given a row at a time: random values on a grid of
// cellPx, laid over the page at a random offset and joined by smoothstep interpolation.
class CSmoothField {
public:
    CSmoothField(int32_t width, double cellPx, int32_t height, CPageRandom& random)
        : m_width(width), m_cellPx(cellPx) {
        const double offsetX = random.Uniform() * cellPx;
        m_offsetY = random.Uniform() * cellPx;
        m_columns = int32_t((width + offsetX) / cellPx) + 2;
        const int32_t rows = int32_t((height + m_offsetY) / cellPx) + 2;
        m_nodes.resize(size_t(m_columns) * size_t(rows));
        for (float& node : m_nodes)
            node = float(random.Uniform());
        m_column.resize(size_t(width));
        m_across.resize(size_t(width));
        for (int32_t x = 0; x < width; ++x) {
            const double gx = (x + 0.5 + offsetX) / cellPx;
            m_column[size_t(x)] = int32_t(gx);
            m_across[size_t(x)] = float(Smooth(gx - std::floor(gx)));
        }
    }

    // The field's values along row y into out (width values).
    void Row(int32_t y, float* out) const {
        const double gy = (y + 0.5 + m_offsetY) / m_cellPx;
        const float down = float(Smooth(gy - std::floor(gy)));
        const float* top = &m_nodes[size_t(int32_t(gy)) * size_t(m_columns)];
        const float* bottom = top + m_columns;
        for (int32_t x = 0; x < m_width; ++x) {
            const int32_t c = m_column[size_t(x)];
            const float t = m_across[size_t(x)];
            const float upper = top[c] + (top[c + 1] - top[c]) * t;
            const float lower = bottom[c] + (bottom[c + 1] - bottom[c]) * t;
            out[x] = upper + (lower - upper) * down;
        }
    }

private:
    static double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

    int32_t m_width;
    double m_cellPx;
    double m_offsetY = 0;
    int32_t m_columns = 0;
    std::vector<float> m_nodes;
    std::vector<int32_t> m_column; // grid column left of each pixel
    std::vector<float> m_across;   // smoothed position between it and the next
};

// Steps 1 and 2, a row of the page at a time: the clean page's ink seen through the transform (bilinear;
// outside the clean page is paper), then toner dropout: faded patches take ink away where a smooth field is
// high, pores take it away in small discs. The page is made a row at a time, so no page-sized buffer of
// working values is ever filled.
class CWornPage {
public:
    CWornPage(const SInkPage& clean, const SDegradeParams& params)
        : m_clean(clean), m_back(params.transform.Inverse()), m_params(params),
          m_fadeRow(static_cast<size_t>(clean.width)) {
        if (params.fadeDepth > 0) {
            CPageRandom random(StreamSeed(params.seed, kStreamFade));
            m_fade.emplace(clean.width, params.fadeCellPx, clean.height, random);
        }
        // Each pore is listed under every row its disc touches, in the order the pores were drawn.
        CPageRandom random(StreamSeed(params.seed, kStreamPores));
        m_poresByRow.resize(size_t(clean.height));
        for (int64_t i = 0; i < params.poreCount; ++i) {
            SPore pore;
            pore.cx = random.Uniform() * clean.width;
            pore.cy = random.Uniform() * clean.height;
            pore.radius = random.Uniform(kMinPoreRadiusPx, std::max(kMinPoreRadiusPx, params.poreRadiusMax));
            pore.keep = float(1.0 - random.Uniform(params.poreDepthMin, 1.0));
            const int32_t top = std::max(0, int32_t(std::floor(pore.cy - pore.radius)));
            const int32_t bottom = std::min(clean.height - 1, int32_t(std::floor(pore.cy + pore.radius)));
            for (int32_t y = top; y <= bottom; ++y)
                m_poresByRow[size_t(y)].push_back(uint32_t(m_pores.size()));
            m_pores.push_back(pore);
        }
    }

    int32_t Width() const { return m_clean.width; }
    int32_t Height() const { return m_clean.height; }

    // Row y of the worn page (0 paper .. 1 full ink) into out.
    void Row(int32_t y, float* out) {
        Transform(y, out);
        if (m_fade) {
            m_fade->Row(y, m_fadeRow.data());
            const float start = float(1.0 - m_params.fadeCoverage);
            const float ramp = float(0.5 * m_params.fadeCoverage);
            const float depth = float(m_params.fadeDepth);
            for (int32_t x = 0; x < Width(); ++x) {
                const float patch = std::clamp((m_fadeRow[size_t(x)] - start) / ramp, 0.0f, 1.0f);
                out[x] *= 1.0f - depth * patch;
            }
        }
        for (const uint32_t index : m_poresByRow[size_t(y)]) {
            const SPore& pore = m_pores[index];
            ForEachPixelInDisc(pore.cx, pore.cy, pore.radius, Width(), Height(), [&](int32_t x, int32_t row) {
                if (row == y)
                    out[x] *= pore.keep;
            });
        }
    }

private:
    struct SPore {
        double cx = 0;
        double cy = 0;
        double radius = 0;
        float keep = 1; // share of the ink a pore leaves
    };

    void Transform(int32_t y, float* out) const {
        const SInkPage& clean = m_clean;
        const auto inkAt = [&clean](int32_t x, int32_t row) {
            return (x < 0 || row < 0 || x >= clean.width || row >= clean.height) ? 0.0f
                                                                                 : float(clean.At(x, row));
        };
        for (int32_t x = 0; x < clean.width; ++x) {
            // The output pixel's centre in the clean page, as the index of the pixel whose centre it is.
            const double sx = m_back.MapX(x + 0.5, y + 0.5) - 0.5;
            const double sy = m_back.MapY(x + 0.5, y + 0.5) - 0.5;
            out[x] = 0.0f;
            if (sx <= -1.0 || sy <= -1.0 || sx >= clean.width || sy >= clean.height)
                continue;
            const int32_t x0 = int32_t(std::floor(sx));
            const int32_t y0 = int32_t(std::floor(sy));
            const float fx = float(sx - x0);
            const float fy = float(sy - y0);
            const float upper = inkAt(x0, y0) + (inkAt(x0 + 1, y0) - inkAt(x0, y0)) * fx;
            const float lower = inkAt(x0, y0 + 1) + (inkAt(x0 + 1, y0 + 1) - inkAt(x0, y0 + 1)) * fx;
            out[x] = (upper + (lower - upper) * fy) * (1.0f / 255.0f);
        }
    }

    const SInkPage& m_clean;
    SAffine m_back; // degraded page -> clean page
    const SDegradeParams& m_params;
    std::optional<CSmoothField> m_fade;
    std::vector<float> m_fadeRow;
    std::vector<SPore> m_pores;
    std::vector<std::vector<uint32_t>> m_poresByRow;
};

// The taps of a Gaussian of sigma pixels, out to three sigma, summing to 1.
std::vector<float> GaussianTaps(double sigma) {
    const int32_t radius = std::max(1, int32_t(std::ceil(3.0 * sigma)));
    std::vector<double> weights(size_t(2 * radius + 1));
    double total = 0;
    for (int32_t k = -radius; k <= radius; ++k) {
        weights[size_t(k + radius)] = PortableExp(-0.5 * double(k) * double(k) / (sigma * sigma));
        total += weights[size_t(k + radius)];
    }
    std::vector<float> taps;
    for (const double w : weights)
        taps.push_back(float(w / total));
    return taps;
}

// Step 3: the worn page under a Gaussian blur, as two separable passes with the page's edge pixels repeated
// past it, a row at a time. The rows blurred along their length are kept in a ring as tall as the taps.
class CBlurredPage {
public:
    CBlurredPage(CWornPage& worn, double sigma)
        : m_worn(worn), m_taps(GaussianTaps(sigma)), m_radius(int32_t(m_taps.size() / 2)),
          m_ring(m_taps.size() * size_t(worn.Width())), m_padded(size_t(worn.Width() + 2 * m_radius)) {}

    // Row y of the blurred page into out; rows are asked for from the top down.
    void Row(int32_t y, float* out) {
        const int32_t width = m_worn.Width();
        const int32_t last = m_worn.Height() - 1;
        while (m_nextRow <= std::min(last, y + m_radius))
            BlurAlong(m_nextRow++);
        std::fill(out, out + width, 0.0f);
        for (int32_t k = -m_radius; k <= m_radius; ++k) {
            const float* in = RingRow(std::clamp(y + k, 0, last));
            const float tap = m_taps[size_t(k + m_radius)];
            for (int32_t x = 0; x < width; ++x)
                out[x] += tap * in[x];
        }
    }

private:
    float* RingRow(int32_t row) { return &m_ring[size_t(row) % m_taps.size() * size_t(m_worn.Width())]; }

    void BlurAlong(int32_t row) {
        const int32_t width = m_worn.Width();
        float* padded = m_padded.data();
        m_worn.Row(row, padded + m_radius);
        std::fill(padded, padded + m_radius, padded[m_radius]);
        std::fill(padded + m_radius + width, padded + 2 * m_radius + width, padded[m_radius + width - 1]);
        float* out = RingRow(row);
        for (int32_t x = 0; x < width; ++x) {
            const float* in = padded + x;
            float sum = 0.0f;
            for (size_t k = 0; k < m_taps.size(); ++k)
                sum += m_taps[k] * in[k];
            out[x] = sum;
        }
    }

    CWornPage& m_worn;
    std::vector<float> m_taps;
    int32_t m_radius;
    std::vector<float> m_ring; // rows blurred along their length, row r in slot r % taps
    std::vector<float> m_padded;
    int32_t m_nextRow = 0;
};

// Steps 1 to 4: the worn, blurred page's brightness under the lighting field, with noise, thresholded into
// the 1-bit page, a row at a time.
void ExposeAndThreshold(const SInkPage& clean, const SDegradeParams& params, PageImage& page) {
    CWornPage worn(clean, params);
    CBlurredPage blurred(worn, params.blurSigma);
    CPageRandom lightingRandom(StreamSeed(params.seed, kStreamLighting));
    const CSmoothField blotches(clean.width, params.lightingCellPx, clean.height, lightingRandom);
    CPageRandom noise(StreamSeed(params.seed, kStreamNoise));
    // Half the lighting field is a gradient across the page, half the blotches.
    double sine = 0;
    double cosine = 0;
    PortableSinCos(params.lightingAngle / (2.0 * std::numbers::pi), sine, cosine);
    const double halfDiagonal = std::max(
        1.0, 0.5 * std::sqrt(double(clean.width) * clean.width + double(clean.height) * clean.height));
    const double cx = 0.5 * clean.width;
    const double cy = 0.5 * clean.height;
    const float depth = float(params.lightingDepth);
    const float noiseSigma = float(params.noiseSigma);
    const float threshold = float(params.threshold);
    std::vector<float> ink(size_t(clean.width));
    std::vector<float> light(size_t(clean.width));
    for (int32_t y = 0; y < clean.height; ++y) {
        blurred.Row(y, ink.data());
        blotches.Row(y, light.data());
        for (int32_t x = 0; x < clean.width; ++x) {
            const double along = ((x + 0.5 - cx) * cosine + (y + 0.5 - cy) * sine) / halfDiagonal;
            const float gradient = float(0.5 * (1.0 + std::clamp(along, -1.0, 1.0)));
            const float lighting = 1.0f - depth * (0.5f * gradient + 0.5f * light[size_t(x)]);
            const float brightness =
                lighting * (1.0f - kInkDensity * ink[size_t(x)]) + noiseSigma * float(noise.Gaussian());
            if (brightness < threshold)
                SetInk(page, x, y, true);
        }
    }
}

// Step 5: specks, dust and pin-holes on the 1-bit page.
void AddSpecks(const SDegradeParams& params, PageImage& page) {
    CPageRandom random(StreamSeed(params.seed, kStreamSpecks));
    const int32_t width = params.width;
    const int32_t height = params.height;
    const auto anyPixel = [&](bool ink) {
        const auto x = int32_t(random.Below(uint64_t(width)));
        const auto y = int32_t(random.Below(uint64_t(height)));
        SetInk(page, x, y, ink);
    };
    for (int64_t i = 0; i < params.pepperCount; ++i)
        anyPixel(true);
    for (int64_t i = 0; i < params.saltCount; ++i)
        anyPixel(false);
    // Dust: one to three overlapping discs.
    for (int64_t i = 0; i < params.dustCount; ++i) {
        const double cx = random.Uniform() * width;
        const double cy = random.Uniform() * height;
        const uint64_t discs = 1 + random.Below(3);
        for (uint64_t k = 0; k < discs; ++k) {
            const double dx = random.Uniform(-1.5, 1.5);
            const double dy = random.Uniform(-1.5, 1.5);
            const double radius = random.Uniform(0.8, 2.4);
            ForEachPixelInDisc(cx + dx, cy + dy, radius, width, height,
                               [&page](int32_t x, int32_t y) { SetInk(page, x, y, true); });
        }
    }
    for (int64_t i = 0; i < params.pinholeCount; ++i) {
        const double cx = random.Uniform() * width;
        const double cy = random.Uniform() * height;
        const double radius = random.Uniform(0.7, 1.6);
        ForEachPixelInDisc(cx, cy, radius, width, height,
                           [&page](int32_t x, int32_t y) { SetInk(page, x, y, false); });
    }
}

// Appends a number in its shortest form that reads back as the same double.
void AppendNumber(std::string& out, double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, result.ptr);
}

void AppendNumber(std::string& out, int64_t value) {
    out += std::to_string(value);
}

} // namespace

SAffine SAffine::Inverse() const {
    const double determinant = a * e - b * d;
    if (determinant == 0)
        return {};
    SAffine inverse;
    inverse.a = e / determinant;
    inverse.b = -b / determinant;
    inverse.d = -d / determinant;
    inverse.e = a / determinant;
    inverse.c = -(inverse.a * c + inverse.b * f);
    inverse.f = -(inverse.d * c + inverse.e * f);
    return inverse;
}

SDegradeParams DrawDegradeParams(uint64_t seed, int32_t width, int32_t height,
                                 std::optional<double> severity) {
    SDegradeParams p;
    p.seed = seed;
    p.width = width;
    p.height = height;
    CPageRandom random(StreamSeed(seed, kStreamParameters));
    // Every draw is made whether or not the severity is given, so the other parameters stay the seed's.
    const double drawnSeverity = random.Uniform();
    p.severityGiven = severity.has_value();
    p.severity = severity ? std::clamp(*severity, 0.0, 1.0) : drawnSeverity;
    const auto strength = [&]() {
        const double spread = random.Uniform(0.5, 1.0);
        return p.severityGiven ? p.severity : p.severity * spread;
    };

    const double rotation = strength();
    p.rotationDegrees = random.Sign() * kMaxRotationDegrees * rotation;
    const double scale = strength();
    p.scale = 1.0 + random.Sign() * kMaxScaleChange * scale;
    const double shift = strength();
    p.shiftX = random.Uniform(-1.0, 1.0) * kMaxShiftPx * shift;
    p.shiftY = random.Uniform(-1.0, 1.0) * kMaxShiftPx * shift;
    // Turned and scaled about the page's centre, then shifted.
    double sine = 0;
    double cosine = 0;
    PortableSinCos(p.rotationDegrees / 360.0, sine, cosine);
    const double cx = 0.5 * width;
    const double cy = 0.5 * height;
    SAffine& t = p.transform;
    t.a = p.scale * cosine;
    t.b = -p.scale * sine;
    t.d = p.scale * sine;
    t.e = p.scale * cosine;
    t.c = cx + p.shiftX - t.a * cx - t.b * cy;
    t.f = cy + p.shiftY - t.d * cx - t.e * cy;

    const double fade = strength();
    p.fadeDepth = kMaxFadeDepth * fade;
    p.fadeCoverage = random.Uniform(0.25, 0.45);
    p.fadeCellPx = random.Uniform(80.0, 240.0);
    const double pores = strength();
    p.poresPerMegapixel = kMaxPoresPerMegapixel * pores;
    p.poreRadiusMax = 0.9 + 1.1 * pores;
    p.poreDepthMin = 0.9 - 0.4 * pores;
    p.poreCount = CountOnPage(p.poresPerMegapixel, width, height);

    p.blurSigma = kMinBlurSigmaPx + kMaxExtraBlurSigmaPx * strength();

    p.lightingDepth = kMaxLightingDepth * strength();
    p.lightingCellPx = random.Uniform(400.0, 1200.0);
    p.lightingAngle = random.Uniform(0.0, 2.0 * std::numbers::pi);
    p.noiseSigma = kMinNoiseSigma + kMaxExtraNoiseSigma * strength();
    const double threshold = strength();
    p.threshold = 0.5 + threshold * random.Uniform(-kMaxThresholdDown, kMaxThresholdUp);

    const double specks = strength();
    p.pepperCount = CountOnPage(kMaxPepperPerMegapixel * specks, width, height);
    p.saltCount = CountOnPage(kMaxSaltPerMegapixel * specks, width, height);
    p.dustCount = CountOnPage(kMaxDustPerMegapixel * specks, width, height);
    p.pinholeCount = CountOnPage(kMaxPinholesPerMegapixel * specks, width, height);
    return p;
}

int DegradePage(const SInkPage& clean, const SDegradeParams& params, PageImage& page) {
    const int status = AllocBilevelPage(page, clean.width, clean.height);
    if (status != kImageOk)
        return status;
    ExposeAndThreshold(clean, params, page);
    AddSpecks(params, page);
    return kImageOk;
}

std::string DegradeParamsJson(const SDegradeParams& p) {
    std::string out = "{\n";
    bool first = true;
    const auto key = [&](const char* name) {
        out += first ? " \"" : ",\n \"";
        first = false;
        out += name;
        out += "\": ";
    };
    const auto number = [&](const char* name, auto value) {
        key(name);
        AppendNumber(out, value);
    };
    number("format", int64_t(1));
    key("seed");
    out += std::to_string(p.seed);
    number("width_px", int64_t(p.width));
    number("height_px", int64_t(p.height));
    number("severity", p.severity);
    key("severity_given");
    out += p.severityGiven ? "true" : "false";
    number("rotation_deg", p.rotationDegrees);
    number("scale", p.scale);
    number("shift_x_px", p.shiftX);
    number("shift_y_px", p.shiftY);
    number("fade_depth", p.fadeDepth);
    number("fade_coverage", p.fadeCoverage);
    number("fade_cell_px", p.fadeCellPx);
    number("pores_per_megapixel", p.poresPerMegapixel);
    number("pore_radius_max_px", p.poreRadiusMax);
    number("pore_depth_min", p.poreDepthMin);
    number("pore_count", p.poreCount);
    number("blur_sigma_px", p.blurSigma);
    number("lighting_depth", p.lightingDepth);
    number("lighting_cell_px", p.lightingCellPx);
    number("lighting_angle_rad", p.lightingAngle);
    number("noise_sigma", p.noiseSigma);
    number("threshold", p.threshold);
    number("pepper_count", p.pepperCount);
    number("salt_count", p.saltCount);
    number("dust_count", p.dustCount);
    number("pinhole_count", p.pinholeCount);
    // The clean -> degraded map as rows [a, b, c] and [d, e, f]: x' = a x + b y + c, y' = d x + e y + f.
    key("transform");
    const SAffine& t = p.transform;
    const double rows[2][3] = {{t.a, t.b, t.c}, {t.d, t.e, t.f}};
    out += "[";
    for (int r = 0; r < 2; ++r) {
        out += r == 0 ? "[" : ", [";
        for (int k = 0; k < 3; ++k) {
            if (k > 0)
                out += ", ";
            AppendNumber(out, rows[r][k]);
        }
        out += "]";
    }
    out += "]\n}\n";
    return out;
}
