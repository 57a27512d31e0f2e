// The symbol dispatcher's life: construction, the run, the hand-over of the leftovers and its memory.
#include "recognition/symbols/LocLostLocalizer.h"

#include <algorithm>

#include "platform/ProgressDlg.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocTrillTest.h"
#include "recognition/notes/LocWholeNoteCollector.h"
#include "recognition/notes/RestRecognizer.h"
#include "recognition/symbols/DynamicMarkMatcher.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/SymbolFeatureExtractor.h"

// Runs the symbol search over a page and hands back what no recogniser claimed. The constructor
// sizes the page rectangle and the first buffers; Run then gathers candidates and puts them
// through the main pass, and the Test methods hand single boxes to the recognisers, the classifier
// or the hub. Candidates share one array, in which a taken flag marks those that ExportCandidates
// leaves out. Export has to come before Release, which empties that array.
CLocLostLocalizer::CLocLostLocalizer(CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                                     const PageImage& pageImage, const TStaveTable& staves, CLocPageHub& hub,
                                     CLocWholeNoteCollector* noteContext)
    : m_rleImage(rleImage), m_staveLineModel(staveLineModel), m_staves(staves), m_hub(hub),
      m_pageImage(pageImage), m_noteContext(noteContext) {
    m_page = TPixelRect{0, 0, std::max(0, rleImage.GetWidth()), std::max(0, rleImage.GetHeight())};
    // The band buffer holds one count per page column; the other buffers grow with the boxes they project.
    m_bandBuffer.reset(new (std::nothrow) int16_t[size_t(std::max(1, m_page.right))]);
    if (!m_bandBuffer)
        throw CLocLostLocalizerAllocateError();
    m_bandCapacity = std::max(1, m_page.right);
    m_simileFinder.Init();
    m_digitListPass = hub.IsDigitListPass();
    Reserve(kInitialCandidates);
}

CLocLostLocalizer::~CLocLostLocalizer() = default;

void CLocLostLocalizer::Run(CProgressDlg* progress) {
    // The bands and the average spacing are formed from the staves: a page without one has nothing to cut.
    if (m_staves.staveCount <= 0)
        return;
    if (progress != nullptr)
        progress->BeginPhase(2);
    // The destructor closes the phase on each way out of Run: normal end, cancellation or an
    // exception from either pass.
    struct CPhase {
        CProgressDlg* progress;
        ~CPhase() {
            if (progress != nullptr)
                progress->EndPhase();
        }
    } phase{progress};
    FindCandidates();
    if (progress != nullptr) {
        progress->Step();
        // Cancelling is honoured here, between the passes; the candidates found so far stay in the
        // array, none of them judged by the main pass.
        if (progress->IsCancelled())
            return;
    }
    MainPass(progress);
    if (progress != nullptr)
        progress->Step();
}

// Replaces the contents of boxes with the untaken candidates, in array order. The reservation
// counts taken ones too, so it is an upper bound.
void CLocLostLocalizer::ExportCandidates(std::vector<TBox>& boxes) const {
    boxes.clear();
    boxes.reserve(size_t(m_count));
    for (int i = 0; i < m_count; ++i) {
        const TCandidate& c = m_candidates[size_t(i)];
        if (c.taken)
            continue;
        // Candidate edges are inclusive, hence the added one: left 10 and right 14 give a width of
        // 5.
        boxes.push_back(TBox{c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1});
    }
}

void CLocLostLocalizer::Release() {
    m_candidates.reset();
    m_count = m_capacity = 0;
    m_bandBuffer.reset();
    m_rowBuffer.reset();
    m_columnBuffer.reset();
    m_finalBuffer.reset();
    // The capacities fall to zero along with the buffers, so that no later size check trusts
    // memory that is gone.
    m_bandCapacity = m_rowCapacity = m_columnCapacity = m_finalCapacity = 0;
    // Without these objects the tests that depend on them answer false instead of failing.
    m_restRecognizer.reset();
    m_featureExtractor.reset();
    m_matcher.reset();
}

bool CLocLostLocalizer::HoldsBuffers() const {
    return m_candidates || m_bandBuffer || m_rowBuffer || m_columnBuffer || m_finalBuffer;
}

// Returns null when memory runs out, and the counts are not initialised; the caller checks the
// pointer and fills the buffer.
std::unique_ptr<int16_t[]> CLocLostLocalizer::AllocateCounts(size_t n) {
    return std::unique_ptr<int16_t[]>(new (std::nothrow) int16_t[n]);
}

// Grows a buffer to at least n counts and leaves it alone if it is already large enough. Growing
// discards the old counts, so a projection must be written after this call.
void CLocLostLocalizer::EnsureBuffer(std::unique_ptr<int16_t[]>& buffer, int& capacity, int n) {
    if (n <= capacity && buffer)
        return;
    buffer.reset();
    // Zeroed before the allocation, so a throw leaves an empty buffer with a matching capacity.
    capacity = 0;
    buffer = AllocateCounts(size_t(std::max(1, n)));
    if (!buffer)
        throw CLocLostLocalizerAllocateError();
    capacity = n;
}

// Adds room for n more candidates on top of the present capacity, not of the count in use. The sum
// is formed in 64 bits so that the limit check itself cannot overflow.
void CLocLostLocalizer::Reserve(int n) {
    const int64_t wanted = int64_t(m_capacity) + std::max(0, n);
    if (wanted > INT32_MAX)
        throw CLocLostLocalizerAllocateError();
    std::unique_ptr<TCandidate[]> grown(new (std::nothrow) TCandidate[size_t(wanted)]);
    if (!grown)
        throw CLocLostLocalizerAllocateError();
    // The old array is replaced only after the copy, so a failed allocation leaves the candidates
    // intact. Pointers into the old array are invalid afterwards.
    std::copy(m_candidates.get(), m_candidates.get() + m_count, grown.get());
    m_candidates = std::move(grown);
    m_capacity = int(wanted);
}

// ---- The recognisers' questions

bool CLocLostLocalizer::TestRest(TPixelRect& rect, int stave, int& code) {
    if (!m_restRecognizer)
        return false;
    int confidence = 0;
    return m_restRecognizer->Recognize(rect, stave, code, confidence);
}

bool CLocLostLocalizer::TestWholeNote(const TBox& box, int stave) {
    if (!m_featureExtractor)
        return false;
    const CLocStave* record = m_hub.GetStave(stave);
    if (record == nullptr)
        return false;
    int kind = 0, aux = 0;
    if (!m_featureExtractor->FindHeads(box, stave, kind, aux, record->GetParams()))
        return false;
    if (m_noteContext != nullptr) {
        try {
            m_noteContext->AddHeads(stave, m_featureExtractor->GetHeads());
        } catch (const CLocExc&) {
            // The heads that could not be filed are lost; the candidate still counts as taken.
        }
    }
    return true;
}

// Moves the box to a half-open rectangle for clipping and the wavy line test, then back to
// inclusive edges. The caller's box changes only on success, and may then come back smaller
// because of the clipping.
bool CLocLostLocalizer::TestTallStroke(TPixelRect& box, int stave) {
    const CPageRecognizer* owner = m_hub.GetOwner();
    const CLocStave* record = m_hub.GetStave(stave);
    if (owner == nullptr || record == nullptr)
        return false;
    TShortRect rect;
    rect.Set(box.left, box.top, box.right + 1, box.bottom + 1);
    m_rleImage.ClipShortRectToPage(rect);
    if (rect.IsEmpty())
        return false;
    if (!owner->IsWavyLine(rect, m_bandCapacity, record->GetParams().GetSizeValue() / 4))
        return false;
    box = TPixelRect{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
    return true;
}

bool CLocLostLocalizer::TestDynamics(TBox& box, int stave) {
    return m_matcher && m_matcher->Test(box, stave);
}

// Needs both the geometric finder and the network to agree; box and weak are written only when
// they do.
bool CLocLostLocalizer::TestSimileMark(TBox& box, int stave, bool& weak) {
    if (!m_simileFinder.Test(stave, box))
        return false;
    const TBox found = m_simileFinder.GetBox();
    if (stave < 0 || stave >= std::min<int>(m_staves.staveCount, TStaveTable::kCapacity))
        return false;
    // The network reads a square as tall as the stave at the mark, centred on the mark.
    TStaveLines lines;
    lines.x = found.x + found.width / 2;
    if (InterpolateStaveLines(lines, m_staves.staves[size_t(stave)]) < 0)
        return false;
    // The clamp keeps the index of the last line inside the array; a single line gives a side of
    // 1.
    const int lineCount = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines);
    const int side = lines.y[size_t(lineCount - 1)] - lines.y[0] + 1;
    // With outer lines at 100 and 140 the side is 41; a mark at x 200, 20 wide, has its centre at
    // 210, so the square starts at 190.
    const TBox square{found.x + found.width / 2 - side / 2, found.y + found.height / 2 - side / 2, side,
                      side};
    sagacor::Sagacor* net = m_hub.GetClassifier();
    // A square that crosses the page edge is rejected, not clipped, so marks close to the border
    // can fail here.
    if (!IsInPage(square) || net == nullptr || net->ClassifySimileMark(square).classId != kSimileClass)
        return false;
    box = found;
    weak = m_simileFinder.IsWeak();
    return true;
}

sagacor::SymbolData CLocLostLocalizer::TestRestNet(const TBox& box, int stave, int& code) {
    const CLocStave* record = m_hub.GetStave(stave);
    if (!m_restRecognizer || record == nullptr)
        return {};
    return m_restRecognizer->ConfirmWithRestsNet(box, *record, code);
}

TTrillResult CLocLostLocalizer::TestTrill(const TBox& box) {
    CLocTrillTest test(m_hub);
    return test.Test(box);
}

bool CLocLostLocalizer::TestDigit(const TBox& box, int stave) {
    return m_hub.GetStaveStartClearance().IsCandidateClear(box, stave);
}

// The far edges are summed in 64 bits to avoid overflow. On a page 1000 wide, x 990 with width 10
// fits and width 11 does not.
bool CLocLostLocalizer::IsInPage(const TBox& box) const {
    return box.width > 0 && box.height > 0 && box.x >= m_page.left && box.y >= m_page.top &&
           int64_t(box.x) + box.width <= m_page.right && int64_t(box.y) + box.height <= m_page.bottom;
}

// Turns inclusive edges into a box cut to the page: left -3 and right 4 become x 0 and width 5. A
// candidate wholly outside yields a default box, so callers should check for that before using it.
TBox CLocLostLocalizer::ClippedBox(const TCandidate& c) const {
    const int64_t left = std::max<int64_t>(c.left, m_page.left);
    const int64_t top = std::max<int64_t>(c.top, m_page.top);
    const int64_t right = std::min<int64_t>(int64_t(c.right) + 1, m_page.right);
    const int64_t bottom = std::min<int64_t>(int64_t(c.bottom) + 1, m_page.bottom);
    if (right <= left || bottom <= top)
        return TBox{};
    return TBox{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}
