#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/NormalizedPictureInterfaceOld.h"

class CImage;
struct PageImage;
struct TPixelRect;

// A three-class classifier with one linear discriminant over the 183 glyph features of a whole picture
// stretched over the 64 x 64 grid. Each class of classifier (CJumpSignClassifier, CNotePrefixClassifier)
// brings its trained table block and the answer it gives when no class scores above 0. A classifier is made
// on the caller's stack for one picture, asked once and dropped.
//
// The table block is 7347 bytes of little-endian values:
//
//   offset  size  content
//   0       1464  183 feature scales (double)
//   1464    1464  183 feature offsets (double)
//   2928    4392  549 weights (double), three per feature: weight[3k + j] for feature k and class j
//   7320    24    3 class thresholds (double)
//   7344    3     the class labels (char), class 0 first
//
// A block of any other length counts as no table: every value is 0, so every score is 0 and every picture
// gets the no-class answer.
class CLinearGlyphClassifier : public CNormalizedPictureInterfaceOld {
public:
    static constexpr int32_t kClassCount = 3;
    static constexpr int32_t kFeatureCount = CGlyphFeatureExtractor::kFeatureCount;
    static constexpr size_t kTableSize = 7347;
    static constexpr size_t kScalesOffset = 0;
    static constexpr size_t kOffsetsOffset = 1464;
    static constexpr size_t kWeightsOffset = 2928;
    static constexpr size_t kThresholdsOffset = 7320;
    static constexpr size_t kLabelsOffset = 7344;

    CLinearGlyphClassifier(const CLinearGlyphClassifier&) = delete;
    CLinearGlyphClassifier& operator=(const CLinearGlyphClassifier&) = delete;

    // The label of the best class for the whole image, or the no-class answer. An image without width or
    // height gets the no-class answer without being read.
    char Classify(const CImage& image);
    // The raw features of the whole image stretched over the 64 x 64 grid, as Classify reads them (the
    // classifiers' training computes its features here too). False, the features untouched, for an image
    // without width or height.
    bool ComputeFeatures(const CImage& image);
    // Normalises the raw features, scores the three classes and answers the best class index, -1 when no
    // class scored above 0. Keeps the best score and the runner-up class.
    int32_t ClassifyLinear();

    // Of the last classification: the best score (0 when no class scored above 0) and the runner-up class
    // (-1 for none).
    double GetBestScore() const { return m_bestScore; }
    int32_t GetRunnerUp() const { return m_runnerUp; }
    const CVector& GetRawFeatures() const { return m_raw; }
    CVector& GetRawFeatures() { return m_raw; }
    const CVector& GetNormalizedFeatures() const { return m_normalized; }
    // The label of class j (0 .. 2).
    char GetLabel(int32_t j) const { return m_labels[size_t(j)]; }
    char GetNoClassAnswer() const { return m_noClassAnswer; }

protected:
    // table: the class's block (see above); labels: the class's own labels, kept when there is no table.
    CLinearGlyphClassifier(std::span<const std::byte> table, const std::array<char, kClassCount>& labels,
                           char noClassAnswer);

private:
    CGlyphFeatureExtractor m_extractor;
    std::array<double, size_t(kFeatureCount)> m_scales{};
    std::array<double, size_t(kFeatureCount)> m_offsets{};
    std::array<double, size_t(kClassCount)> m_thresholds{};
    std::array<double, size_t(kClassCount* kFeatureCount)> m_weights{};
    std::array<char, size_t(kClassCount)> m_labels{};
    CVector m_raw;
    CVector m_normalized;
    double m_bestScore = 0.0;
    int32_t m_runnerUp = -1;
    char m_noClassAnswer;
};

// The picture a linear glyph classifier is asked about: the rectangle (right and bottom exclusive) cut out of
// the page (set bits paper, clipped to it) and inverted, so that its ink is the set bits. Null when nothing
// could be cut.
std::unique_ptr<CImage> CutClassifierPicture(const PageImage* page, const TPixelRect& rect);
