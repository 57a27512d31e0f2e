#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRecogItem;
struct PageImage;
namespace sagacor {
class INetTableSource;
struct ClassifyCall;
} // namespace sagacor

// Receives the classify operations of every page a run recognises, for tools that collect the boxes the
// recognisers ask the classifier nets about. Called from the worker threads, once per symbol pass.
class IClassifyCallSink {
public:
    virtual ~IClassifyCallSink() = default;
    // The calls of one page in the order made. turnDegrees is the turn the run gave the page's images
    // (width x height pixels) before recognising it, 0 for none: the boxes then lie on the turned page.
    virtual void AddPage(const std::string& path, int page, double turnDegrees, int32_t width, int32_t height,
                         std::vector<sagacor::ClassifyCall> calls) = 0;
};

// The options a recognition run reads while it recognises pages: a snapshot taken when the job list is made,
// so that workers never read the settings store while the user changes it.
struct TRecogOptions {
    int32_t partLinking = 0;           // "Add new parts to top" (0) or link staves below (non-zero)
    int32_t ossias = 0;                // look for ossia staves
    int32_t fourLinesToPercussion = 0; // "Convert 4-line staff to percussion" when finishing the score
    int32_t limitToTriplets = 0;       // "Limit to Triplets": only tuplets of three are made
    int32_t joinOffsetVoices = 1;      // "Join Offset Voices" choice, negative for none
    int32_t hymnalFonts = 0;           // "&Hymnal Fonts": flags are counted as bands beside the stem
    int32_t bowings = 0;               // "&Bowings": look for bowing marks at the heads
    int32_t digitList = 0;             // setting 515: the dispatcher offers its leftovers to the digit list
    int32_t tuplets = 1;               // setting 517 "Tuplets": the long-symbol search looks for tuplets
    int32_t pedals = 1;                // setting 522 "Pedals": the matcher also looks for pedal marks
    // "MIDI Instrument defaults" of the finished score's staves, by staff count (see TRecognitionFinish)
    std::array<int32_t, 10> staffTemplates{9, 0, 1, 21, 0, 1, 66, 67, 0, 1};
    // The classifier nets' tables of every page's classifier library and the linear glyph classifiers'
    // blocks; null for the compiled-in ones (or those a test gave the recogniser's hub). Shared read-only by
    // the workers.
    std::shared_ptr<const sagacor::INetTableSource> classifierTables;
    // Where every page's classify operations go; null (the default) records none.
    std::shared_ptr<IClassifyCallSink> classifyCalls;
};

// The page a worker took from the job list: its file and page, its working images (the 1-bit page in the
// recognisers' form, set bits paper, and the grey page), the skew retry state and the option snapshot.
struct TRecogJob {
    std::string path;
    int page = 0;                         // 1-based page number inside the file
    const PageImage* pageImage = nullptr; // 1-bit working image, set bits paper
    const PageImage* greyImage = nullptr; // 8-bit grey image, ink 0 and paper 255
    int skewRetryAllowed = 0;             // 1 on a first attempt, 0 on the retry after a turn
    int skewFigure = 0;                   // page skew found on a first attempt, 0 none
    double turnDegrees = 0;               // the turn given to the page's images for the retry, 0 none
    CRecogItem* item = nullptr;
    uint8_t newPart = 0; // a group item (or an unreadable page) was passed over on the way to this job
    TRecogOptions options;
};
