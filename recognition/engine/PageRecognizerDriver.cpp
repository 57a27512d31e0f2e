// The page driver: the steps that recognise one page, in their fixed order.
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "score/layout/PageTemplate.h"

namespace {
bool Cancelled(const CProgressDlg* progress) {
    return progress != nullptr && progress->IsCancelled();
}
} // namespace

int CPageRecognizer::RecognizePage(TRecogJob& job, CProgressDlg* progress, CRecogPageResult& result) {
    bool started = false;
    int outcome = 0;
    try {
        // 1. The job's page and 2. no tables left from an earlier page.
        ReleasePage();
        GetBarlineManager().RemoveAll();
        const PageImage* image = job.pageImage;
        if (image == nullptr || image->header == nullptr || Cancelled(progress))
            return 0;
        const int pageNumber = job.page;
        // 3. and 4. Resolution and the page bitmap (a page too large for the run format fails with its
        // message).
        if (!SetPage(*image))
            return 0;
        // 5. The page template of the page's size.
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(m_pageBitmap.width, m_pageBitmap.height, m_resolution);
        // 6. Run-length page, staves and systems.
        outcome = PrepareRunLengthPage(image->bits);
        // 7. A skewed page fails its first attempt so that the run turns it; the page skew counts also when
        // the slope cost every stave.
        const int pageSkew = m_staveTable ? m_staveTable->pageSkew : 0;
        if (pageSkew != 0 && job.skewRetryAllowed != 0) {
            job.skewFigure = pageSkew;
            outcome = 0;
        } else if (outcome != 0 && !Cancelled(progress)) {
            result.StartPage(&job, pageNumber, pageTemplate, m_resolution);
            started = true;
            outcome = GetBarlines();
            result.BuildMeasures(*m_staveTable);
        } else {
            outcome = 0;
        }
        // 8. Measures, barline items, ossias and symbols.
        if (outcome != 0 && !Cancelled(progress)) {
            outcome = 0;
            if (BuildMeasureBarlines(result) != 0 && !Cancelled(progress)) {
                AddBarlineItems();
                if (job.options.ossias != 0) {
                    CSymbolPassTimer timer(m_symbolTrace, "ossia pass");
                    FindOssias(result);
                }
                if (!Cancelled(progress))
                    outcome = RecognizeSymbols(job, result, progress) != 0 ? 1 : 0;
            }
        } else {
            outcome = 0;
        }
    } catch (const std::exception&) {
        // A stage's own exception (or memory exhaustion) fails the page; the run reports it.
        outcome = 0;
    }
    // 9. A started page is finished also when it failed; 10. every per-page table is released.
    if (started)
        result.FinishPage();
    ReleasePage();
    return outcome;
}

void CPageRecognizer::AddBarlineItems() {
    if (!m_staveTable || !m_barLines || !m_spaceBarLines)
        return;
    const int staves = std::clamp(int(m_staveTable->staveCount), 0, TStaveTable::kCapacity);
    const int near = 2 * m_unit;
    for (int j = 0; j < staves; ++j) {
        const TBarlineTable& bars = (*m_barLines)[size_t(j)];
        const TBarlineTable& spaces = (*m_spaceBarLines)[size_t(j)];
        for (int k = 1; k <= bars.Count(); ++k) {
            const TBarline& bar = bars[k];
            GetBarlineManager().AddBarline(j, TShortRect{bar.left, bar.top, bar.right, bar.bottom}, 1, 1);
            // Gap pieces at the same x join the barline's item.
            for (int m = 1; m <= spaces.Count(); ++m) {
                const int x = spaces[m].left;
                if (x > bar.left + near)
                    break;
                if (std::abs(x - bar.left) <= near) {
                    const TBarline& piece = spaces[m];
                    GetBarlineManager().AddBarline(
                        j, TShortRect{piece.left, piece.top, piece.right, piece.bottom}, 1, 1);
                }
            }
        }
    }
}
