#include "recognition/notes/LocBeamPage.h"

#include <algorithm>

#include "recognition/engine/LocExc.h"
#include "recognition/notes/LocBeamRuns.h"
#include "recognition/symbols/LocPageHub.h"

CLocBeamPage::CLocBeamPage(CLocPageHub* hub) {
    line.Init(hub);
    Reset();
}

void CLocBeamPage::Reset() {
    stemCount = 0;
    tracedCount = 0;
    stems.fill(TLocBeamStemRef{});
}

int CLocBeamPage::AddStem(int stave, int stem, int end) {
    if (stemCount >= kMaxStems)
        return -1;
    stems[size_t(stemCount)] = TLocBeamStemRef{stave, stem, end};
    return stemCount++;
}

void CLocBeamPage::RemoveStemAt(int i) {
    if (i < 0 || i >= stemCount)
        throw CLocExc_BadNumStem(i);
    std::copy(stems.begin() + i + 1, stems.begin() + stemCount, stems.begin() + i);
    --stemCount;
    stems[size_t(stemCount)] = TLocBeamStemRef{};
}

const TLocBeamStemRef& CLocBeamPage::GetSlot(int i) const {
    if (i < 0 || i >= stemCount || i >= kMaxStems)
        throw CLocExc_BadNumStem(i);
    return stems[size_t(i)];
}

void CLocBeamPage::GetStemRef(int i, int& stave, int& stem, int& end) const {
    const TLocBeamStemRef& ref = GetSlot(i);
    stave = ref.stave;
    stem = ref.stem;
    end = ref.end;
}

void CLocBeamPage::SetStemRef(int i, int stave, int stem, int end) {
    GetSlot(i);
    stems[size_t(i)] = TLocBeamStemRef{stave, stem, end};
}

bool CLocBeamPage::ContainsStem(int stave, int stem) const {
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    return std::any_of(stems.begin(), stems.begin() + count,
                       [&](const TLocBeamStemRef& ref) { return ref.stave == stave && ref.stem == stem; });
}

int CLocBeamPage::FindStem(int stave, int stem, int end) const {
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    for (int i = 0; i < count; ++i) {
        const TLocBeamStemRef& ref = stems[size_t(i)];
        if (ref.stave == stave && ref.stem == stem && ref.end == end)
            return i;
    }
    return -1;
}

void CLocBeamPage::MergeStems(const CLocBeamPage& other) {
    const int count = std::clamp<int>(other.stemCount, 0, kMaxStems);
    for (int i = 0; i < count; ++i) {
        const TLocBeamStemRef ref = other.stems[size_t(i)];
        if (!ContainsStem(ref.stave, ref.stem))
            AddStem(ref.stave, ref.stem, ref.end);
    }
}

void CLocBeamPage::SortStems() {
    // Selection sort: of equal keys the first stays in front, as the group's other passes expect.
    const auto before = [](const TLocBeamStemRef& a, const TLocBeamStemRef& b) {
        return a.stave != b.stave ? a.stave < b.stave : a.stem > b.stem;
    };
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    for (int i = 0; i + 1 < count; ++i) {
        int best = i;
        for (int j = i + 1; j < count; ++j) {
            if (before(stems[size_t(j)], stems[size_t(best)]))
                best = j;
        }
        if (best != i)
            std::swap(stems[size_t(i)], stems[size_t(best)]);
    }
}

CLocStem& CLocBeamPage::GetStemRecord(int i) const {
    const TLocBeamStemRef& ref = GetSlot(i);
    if (line.hub == nullptr)
        throw CLocExc_BadNumStave(ref.stave);
    return line.hub->GetStemOfStave(ref.stave, ref.stem);
}

void CLocBeamPage::GetPrevailingStem(int& stave, int& bottomEnd) const {
    if (stemCount < 1)
        throw CLocExc_NoStemsInBeam();
    const int count = std::min<int>(stemCount, kMaxStems);
    int best = -1;
    int bestCount = 0;
    for (int i = 0; i < count; ++i) {
        const int candidate = stems[size_t(i)].stave;
        if (candidate == best)
            continue;
        const int n = int(std::count_if(stems.begin(), stems.begin() + count,
                                        [&](const TLocBeamStemRef& ref) { return ref.stave == candidate; }));
        if (n > bestCount) {
            best = candidate;
            bestCount = n;
        }
    }
    const int topEnds = int(std::count_if(stems.begin(), stems.begin() + count,
                                          [](const TLocBeamStemRef& ref) { return ref.end == 0; }));
    stave = best;
    bottomEnd = topEnds <= count - topEnds ? 1 : 0;
}

// Built with the group refinement.
int CLocBeamPage::GetHomeStave() const {
    return -1;
}

// Built with the group refinement.
bool CLocBeamPage::StemMeetsBeam(const TBox&, int, int&, const CLocStaveParams&) const {
    return false;
}

CLocBeamRuns CLocBeamPage::GetRuns(int level) const {
    return CLocBeamRuns(this, level);
}

CLocBeamRuns CLocBeamPage::GetRunsEnd(const CLocBeamRuns& runs) const {
    CLocBeamRuns end = runs;
    const int n = end.m_stems ? int(end.m_stems->size()) : 0;
    end.m_first = n;
    end.m_end = n;
    return end;
}

TBox SquareBoxAround(const TBox& box) {
    const int side = std::max(box.width, box.height);
    TBox square{box.x + (box.width - side) / 2, box.y + (box.height - side) / 2, side, side};
    const int grow = side / 8;
    square.x -= grow;
    square.y -= grow;
    square.width += 2 * grow;
    square.height += 2 * grow;
    return square;
}
