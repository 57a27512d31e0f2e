/*
 * Scores a picture against three linear discriminants and turns the winner into a label. The
 * constructor splits the table block into scales, offsets, weights, thresholds and labels.
 * Classify then stretches the image over the inherited grid, lets the extractor read that grid
 * back through this object, and scores the resulting raw features. ClassifyLinear reads whatever
 * the raw vector holds, so the features must be computed or filled in first.
 */
#include "recognition/classifiers/LinearGlyphClassifier.h"

#include <cstring>

#include "image/ImagePixels.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/engine/PixelRect.h"

namespace {

// Copies values.size() doubles stored from offset of table; the table may lie at any alignment.
template <size_t N>
void ReadDoubles(std::span<const std::byte> table, size_t offset, std::array<double, N>& values) {
    std::memcpy(values.data(), table.data() + offset, N * sizeof(double));
}

} // namespace

CLinearGlyphClassifier::CLinearGlyphClassifier(std::span<const std::byte> table,
                                               const std::array<char, kClassCount>& labels,
                                               char noClassAnswer)
    : m_labels(labels), m_raw(kFeatureCount), m_normalized(kFeatureCount), m_noClassAnswer(noClassAnswer) {
    // The extractor reads its pixels through this pointer on every Compute, so it must point at
    // this very object; a member-wise copy would still read the original.
    m_extractor.SetPicture(static_cast<const CPictureInterface*>(this));
    if (table.size() != kTableSize)
        return;
    ReadDoubles(table, kScalesOffset, m_scales);
    ReadDoubles(table, kOffsetsOffset, m_offsets);
    ReadDoubles(table, kWeightsOffset, m_weights);
    ReadDoubles(table, kThresholdsOffset, m_thresholds);
    std::memcpy(m_labels.data(), table.data() + kLabelsOffset, m_labels.size());
}

char CLinearGlyphClassifier::Classify(const CImage& image) {
    // Reset first, so that an image without area does not report the previous picture's score and
    // runner-up.
    m_bestScore = 0.0;
    m_runnerUp = -1;
    if (!ComputeFeatures(image))
        return m_noClassAnswer;
    const int32_t best = ClassifyLinear();
    return best < 0 ? m_noClassAnswer : m_labels[size_t(best)];
}

bool CLinearGlyphClassifier::ComputeFeatures(const CImage& image) {
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    Attach(&image);
    // Attach keeps the mode it finds, so grid mode is forced here in case a caller turned it off;
    // the features are meant for the 64 x 64 cells.
    SetGridMode(true);
    m_extractor.Compute();
    int32_t rawWidth = 0;
    int32_t rawHeight = 0;
    m_extractor.FillVector(kFeatureCount, m_raw, rawWidth, rawHeight);
    return true;
}

int32_t CLinearGlyphClassifier::ClassifyLinear() {
    for (int32_t k = 0; k < kFeatureCount; ++k)
        m_normalized.SetAt(k, m_raw.GetAt(k) * m_scales[size_t(k)] + m_offsets[size_t(k)]);
    // A class must beat the best score to become the best, and the runner-up's to become the runner-up;
    // both start at no class with score 0, so ties keep the earlier class.
    int32_t best = -1;
    double bestScore = 0.0;
    int32_t runnerUp = -1;
    double runnerUpScore = 0.0;
    for (int32_t j = 0; j < kClassCount; ++j) {
        double sum = 0.0;
        // Weights lie feature by feature: feature 2 of class 1 uses entry 3 * 2 + 1 = 7.
        for (int32_t k = 0; k < kFeatureCount; ++k)
            sum += m_normalized.GetAt(k) * m_weights[size_t(kClassCount * k + j)];
        const double score = -m_thresholds[size_t(j)] + sum;
        // The old best moves down to runner-up before it is replaced. Scores 0.5, 0.8, 0.6 make
        // class 0 best, then class 1 with runner-up 0, then runner-up 2.
        if (score > bestScore) {
            runnerUp = best;
            runnerUpScore = bestScore;
            best = j;
            bestScore = score;
        } else if (score > runnerUpScore) {
            runnerUp = j;
            runnerUpScore = score;
        }
    }
    m_bestScore = bestScore;
    m_runnerUp = runnerUp;
    return best;
}

std::unique_ptr<CImage> CutClassifierPicture(const PageImage* page, const TPixelRect& rect) {
    if (page == nullptr || rect.IsEmpty())
        return nullptr;
    PageImage* cut = ExtractSubImage(page, rect.left, rect.top, rect.Width(), rect.Height());
    if (cut == nullptr)
        return nullptr;
    InvertImage(cut);
    auto picture = std::make_unique<CImage>();
    picture->Attach(cut);
    return picture;
}
