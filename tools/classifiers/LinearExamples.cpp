// The examples of the two linear glyph classifiers on one page: the pictures their callers cut, with the
// glyph features the classifiers compute from them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogNotifier.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/notes/GraceStemSearch.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/GraceNoteTruth.h"
#include "tools/classifiers/LinearExamples.h"

namespace {

constexpr char kCoda = 'C';
constexpr char kSegno = 'S';
constexpr char kNoSign = '0';
constexpr char kGraceNote = '1';
constexpr char kNoPrefix = '0';

// A head narrower than this share of the page's median head is a grace note's (cue-size) head.
constexpr double kGraceHeadShare = 0.8;
// Pixels a found stem column may lie beside its grace head's box.
constexpr int kGraceColumnSlack = 3;

TPixelRect RectOf(const TBox& box) {
    return TPixelRect{box.x, box.y, box.x + box.width, box.y + box.height};
}

TBox BoxOf(const TPixelRect& rect) {
    return TBox{rect.left, rect.top, rect.Width(), rect.Height()};
}

// Rectangles held with their last column and row, as the run-length page's box growing reads them.
TPixelRect RectOfInclusive(const TShortRect& box) {
    return TPixelRect{box.left, box.top, box.right + 1, box.bottom + 1};
}

bool Meet(const TPixelRect& a, const TPixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TPixelRect Grown(const TPixelRect& rect, int dx, int dy) {
    return TPixelRect{rect.left - dx, rect.top - dy, rect.right + dx, rect.bottom + dy};
}

// The page's run-length tables, built from the loaded 1-bit page (set bits paper) as the recogniser builds
// them.
class CRunLengthPage {
public:
    explicit CRunLengthPage(const PageImage& page) : m_rle(&m_bitmap, &m_sixth, &m_unit) {
        const SBitmapInfoHeader* header = page.header;
        if (header == nullptr || page.bits == nullptr || header->biBitCount != 1 ||
            !SetPageBitmapSize(m_bitmap, header->biWidth, std::abs(header->biHeight)) ||
            m_bitmap.bytesPerRow != page.bytesPerRow)
            return;
        m_bitmap.polarity = 1;
        m_built = m_rle.Rebuild(m_bitmap, page.bits);
    }
    CRunLengthPage(const CRunLengthPage&) = delete;
    CRunLengthPage& operator=(const CRunLengthPage&) = delete;

    bool IsBuilt() const { return m_built; }
    const CRleImage& Get() const { return m_rle; }

private:
    TPageBitmap m_bitmap;
    int m_sixth = 50;
    int m_unit = 4;
    CRleImage m_rle;
    bool m_built = false;
};

// The box shrunk to the ink inside it: false when it holds none.
bool ShrinkToInk(const CRleImage& rle, TShortRect& box) {
    rle.ClipShortRectToPage(box);
    if (box.IsEmpty())
        return false;
    std::vector<int16_t> columns(size_t(box.Width())), rows(size_t(box.Height()));
    int min = 0, max = 0, mean = 0;
    rle.GetColumnProjection(box, min, max, mean, columns);
    rle.GetRowProjection(box, min, max, mean, rows);
    const auto inked = [](int16_t count) { return count > 0; };
    const auto left = std::find_if(columns.begin(), columns.end(), inked);
    const auto top = std::find_if(rows.begin(), rows.end(), inked);
    if (left == columns.end() || top == rows.end())
        return false;
    const auto right = std::find_if(columns.rbegin(), columns.rend(), inked);
    const auto bottom = std::find_if(rows.rbegin(), rows.rend(), inked);
    box.Set(box.left + int(left - columns.begin()), box.top + int(top - rows.begin()),
            box.right - int(right - columns.rbegin()), box.bottom - int(bottom - rows.rbegin()));
    return true;
}

// The features of the picture of rect.
std::optional<SLinearPicture> PictureOf(const PageImage& page, const TPixelRect& rect) {
    const std::unique_ptr<CImage> picture = CutClassifierPicture(&page, rect);
    SLinearPicture result;
    result.rect = rect;
    if (!picture || !ComputeLinearFeatures(*picture, result.features))
        return std::nullopt;
    return result;
}

// ---- Jump signs

class CSilentNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage&) override {}
};

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// Keeps the features of every picture the segno and coda search hands its classifier, and stops the run once
// the stave loop, where the search runs, is over.
class CJumpSignCandidates : public ISymbolPassTrace {
public:
    explicit CJumpSignCandidates(CProgressDlg& progress) : m_progress(progress) {}

    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds) override {
        // The first stage after the stave loop: nothing later asks the jump-sign classifier.
        if (event == EEvent::Begin && std::string_view(name) == "S6 stem widths")
            m_progress.Cancel();
    }
    void OnJumpSignPicture(const TPixelRect& rect, const CImage& picture) override {
        SLinearPicture candidate;
        candidate.rect = rect;
        if (ComputeLinearFeatures(picture, candidate.features))
            candidates.push_back(candidate);
    }

    std::vector<SLinearPicture> candidates;

private:
    CProgressDlg& m_progress;
};

// The line spacing the recogniser gives the truth staff of a symbol; 0 when the symbol has no staff.
int SpacingOf(const STruthPage& truth, const STruthSymbol& symbol) {
    if (symbol.staff < 0 || symbol.staff >= int(truth.staves.size()))
        return 0;
    return int(std::lround(truth.staves[size_t(symbol.staff)].Spacing()));
}

void AddJumpSignExamples(const SPageContext& context, const CRunLengthPage& rle,
                         std::vector<SFeatureExample>& examples) {
    std::vector<TPixelRect> signs;
    for (const STruthSymbol& symbol : context.truth.symbols) {
        if (symbol.kind != "segno" && symbol.kind != "coda")
            continue;
        signs.push_back(RectOf(symbol.box));
        std::optional<SLinearPicture> picture =
            CutJumpSignPicture(context.page, rle.Get(), symbol.box, SpacingOf(context.truth, symbol));
        if (!picture)
            continue;
        SFeatureExample example;
        example.classifier = kJumpSignClassifier;
        example.label = symbol.kind == "segno" ? kSegno : kCoda;
        example.box = BoxOf(picture->rect);
        example.features = picture->features;
        examples.push_back(example);
    }
    if (signs.empty())
        return;
    // The search's other candidates on a page that holds a sign: every one that meets no sign, once (the
    // areas of neighbouring staves may hand the search one box twice).
    std::set<std::tuple<int, int, int, int>> taken;
    for (const SLinearPicture& candidate : CollectJumpSignCandidates(context.page)) {
        const TPixelRect& rect = candidate.rect;
        if (std::any_of(signs.begin(), signs.end(),
                        [&](const TPixelRect& sign) { return Meet(Grown(sign, 2, 2), rect); }) ||
            !taken.insert({rect.left, rect.top, rect.right, rect.bottom}).second)
            continue;
        SFeatureExample example;
        example.classifier = kJumpSignClassifier;
        example.label = kNoSign;
        example.box = BoxOf(candidate.rect);
        example.features = candidate.features;
        examples.push_back(example);
    }
}

// ---- Grace notes

bool IsHead(const STruthSymbol& symbol) {
    return symbol.kind.rfind("notehead", 0) == 0;
}

struct SHeads {
    std::vector<TPixelRect> grace;  // heads of grace notes
    std::vector<TPixelRect> unsure; // small heads of measures whose grace notes do not match them
    std::vector<const STruthSymbol*> chordHeads; // every other head
    int width = 0;                               // the mean width of the ordinary heads
};

// Tells the grace notes' heads by their cue size: narrower than 0.8 of the page's median head. A measure
// whose small heads are not as many as the truth's grace notes in it keeps them as unsure.
SHeads SortHeads(const STruthPage& truth) {
    SHeads heads;
    std::vector<int> widths;
    for (const STruthSymbol& symbol : truth.symbols)
        if (IsHead(symbol) && symbol.kind != "notehead-whole")
            widths.push_back(symbol.box.width);
    if (widths.empty())
        return heads;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
    const int median = widths[widths.size() / 2];
    const std::map<int, int> graceNotes =
        ReadGraceNotesPerMeasure(truth.image.parent_path() / (truth.pageId + ".truth.json"));
    std::map<int, std::vector<TPixelRect>> small;
    int64_t sum = 0, count = 0;
    for (const STruthSymbol& symbol : truth.symbols) {
        if (!IsHead(symbol))
            continue;
        if (symbol.box.width < kGraceHeadShare * median) {
            small[symbol.measure].push_back(RectOf(symbol.box));
            continue;
        }
        heads.chordHeads.push_back(&symbol);
        if (symbol.kind != "notehead-whole") {
            sum += symbol.box.width;
            ++count;
        }
    }
    heads.width = count > 0 ? int((sum + count / 2) / count) : median;
    for (const auto& [measure, rects] : small) {
        const auto notes = graceNotes.find(measure);
        const bool match = notes != graceNotes.end() && notes->second == int(rects.size());
        std::vector<TPixelRect>& into = match ? heads.grace : heads.unsure;
        into.insert(into.end(), rects.begin(), rects.end());
    }
    // A grace note stands before a chord of its own too: the search also runs left of it.
    for (const STruthSymbol& symbol : truth.symbols)
        if (IsHead(symbol) && symbol.box.width < kGraceHeadShare * median)
            heads.chordHeads.push_back(&symbol);
    return heads;
}

// The chords of the truth: heads of one staff whose columns overlap by at least half a head stand on one
// stem. Each chord's box, and with the accidentals right before it its box with them.
std::vector<std::pair<int, TShortRect>> ChordBoxes(const STruthPage& truth, const SHeads& heads) {
    std::vector<const STruthSymbol*> sorted = heads.chordHeads;
    std::stable_sort(sorted.begin(), sorted.end(), [](const STruthSymbol* a, const STruthSymbol* b) {
        return std::tie(a->staff, a->box.x) < std::tie(b->staff, b->box.x);
    });
    std::vector<std::pair<int, TPixelRect>> chords;
    for (const STruthSymbol* head : sorted) {
        const TPixelRect rect = RectOf(head->box);
        if (!chords.empty() && chords.back().first == head->staff) {
            TPixelRect& chord = chords.back().second;
            const int overlap = std::min(chord.right, rect.right) - std::max(chord.left, rect.left);
            if (2 * overlap >= rect.Width()) {
                chord = TPixelRect{std::min(chord.left, rect.left), std::min(chord.top, rect.top),
                                   std::max(chord.right, rect.right), std::max(chord.bottom, rect.bottom)};
                continue;
            }
        }
        chords.emplace_back(head->staff, rect);
    }
    std::vector<std::pair<int, TShortRect>> boxes;
    for (const auto& [staff, chord] : chords) {
        TShortRect box;
        box.Set(chord.left, chord.top, chord.right, chord.bottom);
        boxes.emplace_back(staff, box);
        int left = chord.left;
        for (const STruthSymbol& symbol : truth.symbols) {
            if (symbol.staff != staff || symbol.kind.rfind("accidental", 0) != 0)
                continue;
            const TPixelRect accidental = RectOf(symbol.box);
            if (accidental.bottom > chord.top && chord.bottom > accidental.top &&
                accidental.right <= chord.left + 2 && accidental.right >= chord.left - 3 * heads.width / 2)
                left = std::min(left, accidental.left);
        }
        if (left < chord.left) {
            box.left = ClampToShort(left);
            boxes.emplace_back(staff, box);
        }
    }
    return boxes;
}

void AddNotePrefixExamples(const SPageContext& context, const CRunLengthPage& rle,
                           std::vector<SFeatureExample>& examples) {
    const STruthPage& truth = context.truth;
    const SHeads heads = SortHeads(truth);
    if (heads.width <= 0)
        return;
    std::set<std::tuple<int, int, int, int>> found;
    for (const auto& [staff, chord] : ChordBoxes(truth, heads)) {
        if (staff < 0 || staff >= int(truth.staves.size()))
            continue;
        const STruthStaff& lines = truth.staves[size_t(staff)];
        const TGraceSearchMeasures measures{heads.width, int(std::lround(lines.Spacing()))};
        const TShortRect area = GraceSearchRect(chord, int(std::lround(lines.lineY[0])),
                                                int(std::lround(lines.lineY[4])), measures);
        std::optional<SLinearPicture> picture = CutGraceNotePicture(context.page, rle.Get(), area, measures);
        if (!picture ||
            !found.insert({picture->rect.left, picture->rect.top, picture->rect.right, picture->rect.bottom})
                 .second)
            continue;
        // The stem's column stands in the middle of the picture: on a grace head's edge it is the grace
        // note's stem. A picture that only meets a grace head (or a small head the truth does not explain) is
        // neither.
        const int column = (picture->rect.left + picture->rect.right - 1) / 2;
        const auto ownStem = [&](const TPixelRect& head) {
            return column >= head.left - kGraceColumnSlack && column < head.right + kGraceColumnSlack &&
                   Meet(Grown(head, 0, measures.spacing), picture->rect);
        };
        const auto touches = [&](const TPixelRect& head) {
            return Meet(Grown(head, heads.width, measures.spacing), picture->rect);
        };
        char label = kNoPrefix;
        if (std::any_of(heads.grace.begin(), heads.grace.end(), ownStem))
            label = kGraceNote;
        else if (std::any_of(heads.grace.begin(), heads.grace.end(), touches) ||
                 std::any_of(heads.unsure.begin(), heads.unsure.end(), touches))
            continue;
        SFeatureExample example;
        example.classifier = kNotePrefixClassifier;
        example.label = label;
        example.box = BoxOf(picture->rect);
        example.features = picture->features;
        examples.push_back(example);
    }
}

} // namespace

bool ComputeLinearFeatures(const CImage& picture, std::array<double, kGlyphFeatureCount>& features) {
    // The features do not depend on the classifier's table: any linear classifier computes them.
    CJumpSignClassifier classifier{std::span<const std::byte>{}};
    if (!classifier.ComputeFeatures(picture))
        return false;
    const CVector& raw = classifier.GetRawFeatures();
    for (int k = 0; k < kGlyphFeatureCount; ++k)
        features[size_t(k)] = raw.GetAt(k);
    return true;
}

std::vector<SLinearPicture> CollectJumpSignCandidates(const PageImage& page) {
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    // A classifier without a table files no sign, so no candidate is dropped for overlapping one. The
    // grace-note classifier has none either, so the candidates depend on no trained block.
    recognizer.GetHub().SetJumpSignTable({});
    recognizer.GetHub().GetGraceNotesManager().SetClassifierTable({});
    CProgressDlg progress;
    CJumpSignCandidates trace(progress);
    recognizer.SetSymbolPassTrace(&trace);
    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecogPageResult result(&score, 0);
    result.CreatePart();
    TRecogJob job;
    job.pageImage = &page;
    job.page = 1;
    recognizer.RecognizePage(job, &progress, result);
    recognizer.SetSymbolPassTrace(nullptr);
    return std::move(trace.candidates);
}

std::optional<SLinearPicture> CutJumpSignPicture(const PageImage& page, const CRleImage& rle, const TBox& box,
                                                 int spacing) {
    TShortRect ink = ShortRectFromBox(box);
    if (spacing < 1 || !ShrinkToInk(rle, ink))
        return std::nullopt;
    // The search's boxes hold their last column and row.
    TShortRect grown = ink;
    grown.right = int16_t(grown.right - 1);
    grown.bottom = int16_t(grown.bottom - 1);
    if (!CLocPageHub::GrowJumpSignBox(rle, spacing, grown))
        return std::nullopt;
    return PictureOf(page, RectOfInclusive(grown));
}

std::optional<SLinearPicture> CutGraceNotePicture(const PageImage& page, const CRleImage& rle,
                                                  const TShortRect& area,
                                                  const TGraceSearchMeasures& measures) {
    TShortRect stem = area;
    if (!FindGraceStem(rle, stem, measures))
        return std::nullopt;
    return PictureOf(page, RectOfInclusive(stem));
}

void AddLinearExamples(const SPageContext& context, std::vector<SFeatureExample>& examples) {
    const CRunLengthPage rle(context.page);
    if (!rle.IsBuilt())
        return;
    AddJumpSignExamples(context, rle, examples);
    AddNotePrefixExamples(context, rle, examples);
}
