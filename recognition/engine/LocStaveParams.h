#pragma once

#include <array>
#include <cstdint>

#include "recognition/engine/ShortRect.h"

struct TPageBitmap;
struct TStave;

// The measured parameters of one stave that the symbol localisers share: the stave's height and slope,
// running means of the two kinds of note-head width, a weighted running size (beam thickness), the stem
// width and the scratch projection buffers lent to the run-length image. Index and set-up errors throw the
// localiser exceptions.
class CLocStaveParams {
public:
    static constexpr int kTrBufCount = 11;

    // Not set up; every measure 0, no stave, page or buffers.
    void Clear();
    // Sets the parameters up from the stave (a and b seed the two head means, sizeValue is kept); throws
    // CLocExc_BadStaveParamsCut for a stave of fewer than two sections, with the height, size and means set.
    void Init(const TStave* stave, const TPageBitmap* page, int a, int b, int sizeValue);

    // Running means of head widths: the new mean, rounded.
    int AddFirstHeadWidth(int width);
    int AddSecondHeadWidth(int width);
    // Adds v with weight 4 - q to the weighted size and answers its new value; with no positive weight
    // nothing changes and the weight (0 or less) is answered.
    int AddWeightedSize(int v, int q);
    void ResetWeightedSize(int v);

    // The rectangle clamped into the page.
    TShortRect ClipToPage(const TShortRect& rect) const;
    // The stave's line-band level per mille of its lines' extent, and whether it is low (< 110) or high
    // (> 230).
    int GetLineBandPermille() const;
    bool IsLineBandLow() const { return GetLineBandPermille() < 110; }
    bool IsLineBandHigh() const { return GetLineBandPermille() > 230; }
    // The stave's left end and the y of its top line at the first section; throws CLocExc_BadStaveParamsCut
    // without a stave or with at most one section.
    void GetStaveOrigin(int& x, int& y) const;
    // Scratch buffer n (0..10); throws CLocExc_BadStaveParamsTrBuf without buffers and
    // CLocExc_BadStaveParamsTrBufNum(n) outside the range.
    int16_t* GetTrBuf(int n) const;
    // The buffers and the number of values each holds (0: not known).
    void SetTrBufs(std::array<int16_t*, kTrBufCount>* buffers, int length = 0) {
        m_trBufs = buffers;
        m_trBufLength = length;
    }
    int GetTrBufLength() const { return m_trBufLength; }

    bool IsSetUp() const { return m_setUp != 0; }
    int GetStaveHeight() const { return m_staveHeight; }
    int GetStemWidth() const { return m_stemWidth; }
    void SetStemWidth(int width) { m_stemWidth = width; }
    int GetFirstHeadMean() const { return m_firstMean.value; }
    int GetSecondHeadMean() const { return m_secondMean.value; }
    int GetWeightedSize() const { return m_weighted.value; }
    int GetWeightedSizeWeight() const { return m_weighted.weight; }
    int GetSizeValue() const { return m_sizeValue; }
    void SetSizeValue(int value) { m_sizeValue = value; }
    double GetSlope() const { return m_slope; }
    const TStave* GetStave() const { return m_stave; }
    const TPageBitmap* GetPage() const { return m_page; }

private:
    struct SMean {
        int value = 0;
        int count = 0;
        int sum = 0;
        int Add(int width);
        void Seed(int v) { value = v, count = 1, sum = v; }
    };
    struct SWeighted {
        int value = 0;
        int weight = 0;
        int sum = 0;
    };

    int m_setUp = 0;
    const TStave* m_stave = nullptr;
    const TPageBitmap* m_page = nullptr;
    int m_staveHeight = 0;
    int m_stemWidth = 0;
    SMean m_firstMean;
    SMean m_secondMean;
    SWeighted m_weighted;
    int m_sizeValue = 0;
    std::array<int16_t*, kTrBufCount>* m_trBufs = nullptr;
    int m_trBufLength = 0;
    double m_slope = 0;
};
