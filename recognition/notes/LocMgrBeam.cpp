#include "recognition/notes/LocMgrBeam.h"

#include <algorithm>
#include <stdexcept>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/LocUsedArea.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Staff.h"

namespace {

// A stem end's trace joins a group whose line comes within a sixth of the stave height (H / 6) of it.
constexpr int kJoinToleranceDivisor = 6;
// The painted beam band reaches a third of the mean beam thickness (T / 3) beyond the beam rows.
constexpr int kBandMarginDivisor = 3;

// True when the stem holds a beam level on either side of either end.
bool HoldsAnyLevel(const CLocStem& stem) {
    for (const TLocEndBeams& beams : stem.endBeams)
        if (beams.leftCount > 0 || beams.rightCount > 0)
            return true;
    return false;
}

// The parameters of stave n's record; throws CLocExc_BadNumStave without one.
CLocStaveParams& StaveParams(CLocPageHub& hub, int stave) {
    CLocStave* record = hub.GetStave(stave);
    if (record == nullptr)
        throw CLocExc_BadNumStave(stave);
    return record->GetParams();
}

// Orders the group's slots left to right by their stems' boxes; answers the stave whose beam thickness
// sizes the painted band.
int SortSlotsByLeft(CLocBeamPage& group) {
    // Selection sort by the stem box's left edge, the first of equal minima taken. The stave whose beam
    // thickness sizes the painted band is the one at the next-to-last place when the last pass begins.
    const int count = std::min<int>(group.stemCount, CLocBeamPage::kMaxStems);
    int markStave = group.GetSlot(0).stave;
    for (int i = 0; i + 1 < count; ++i) {
        if (i == count - 2)
            markStave = group.GetSlot(i).stave;
        int best = i;
        int bestLeft = group.GetStemRecord(i).stemBox.left;
        for (int k = i + 1; k < count; ++k) {
            const int left = group.GetStemRecord(k).stemBox.left;
            if (left < bestLeft)
                best = k, bestLeft = left;
        }
        if (best != i) {
            const TLocBeamStemRef a = group.GetSlot(i);
            const TLocBeamStemRef b = group.GetSlot(best);
            group.SetStemRef(i, b.stave, b.stem, b.end);
            group.SetStemRef(best, a.stave, a.stem, a.end);
        }
    }
    return markStave;
}

// A chord joins its beam before its heads and stem are filed, and the beam sets the stem ends of its chords
// only as each chord joins: the last chord's end was reckoned without its heads and may stand on the wrong
// side of them, turning the chord's stem. Once every chord holds its heads the ends are set again.
void RefitStemEnds(CLocBeamPage& group) {
    if (group.beamData != nullptr && group.beamData->GetStemCount() >= 2)
        group.beamData->UpdatePieceExtents();
}

void DropUnjoinedBeam(CLocBeamPage& group) {
    // A score beam holds at least two chords. When fewer of the group's stems could be filed (no head, no
    // measure, filed with another group), the beam goes: its chords stay as unbeamed chords.
    CBeamChunkData* beam = group.beamData;
    if (beam == nullptr || beam->GetStemCount() >= 2)
        return;
    group.beamData = nullptr;
    if (CStaff* staff = beam->GetStaff())
        staff->RemoveLongChunkData(beam); // the returned owner deletes the beam, which releases its chords
}

} // namespace

void CLocMgrBeam::RemoveStem(int stave, int stem) {
    for (size_t g = m_groups.size(); g-- > 0;) {
        CLocBeamPage& group = m_groups[g];
        bool removed = false;
        for (int i = group.stemCount - 1; i >= 0; --i) {
            TLocBeamStemRef& ref = group.stems[size_t(i)];
            if (ref.stave != stave)
                continue;
            if (ref.stem == stem) {
                group.RemoveStemAt(i);
                removed = true;
            } else if (ref.stem > stem) {
                --ref.stem;
            }
        }
        if (removed && group.stemCount == 0)
            RemoveGroup(int(g));
    }
}

void CLocMgrBeam::ShiftStems(int stave, int stem, bool onlyBottomEnd) {
    for (CLocBeamPage& group : m_groups) {
        for (int i = 0; i < group.stemCount && i < CLocBeamPage::kMaxStems; ++i) {
            TLocBeamStemRef& ref = group.stems[size_t(i)];
            if (ref.stave != stave)
                continue;
            if (ref.stem > stem || (ref.stem == stem && (!onlyBottomEnd || ref.end == 1)))
                ++ref.stem;
        }
    }
}

// ---- Group building, painting and filing

void CLocMgrBeam::Finish() {
    CollectGroups();
    if (m_groups.empty())
        return;
    // Refinement. After this every group holds the stems its beam joins, with lines cut to its stems.
    AttachCrossingStems();
    JoinBrokenStems();
    MergeJoinedGroups();
    TrimToStems();
    DropAndJoinGroups();
    UnifyBeamThickness();
    ReestimateBeamCounts();
    VerifyStems();
}

void CLocMgrBeam::CollectGroups() {
    // Every stem end that traced a beam line joins the group whose line it continues, or founds one. After
    // this the groups are ordered by their lines' left ends.
    CLocPageHub* hub = GetHub();
    for (int n = 0; n < CLocPageHub::kStaveSlots; ++n) {
        CLocStave* stave = hub->GetStave(n);
        if (stave == nullptr)
            break;
        for (int j = 0; j < stave->GetStemCount(); ++j) {
            CLocStem& stem = stave->GetStem(j);
            if (stem.GetEndTrace(0).present || stem.GetEndTrace(1).present)
                AddStemBeams(stem, stave->GetParams(), n, j);
        }
    }
}

void CLocMgrBeam::ApplyAll(CRecogPageResult& pageResult, int cursor) {
    CLocPageHub* hub = GetHub();
    for (size_t i = 0; i < m_groups.size();) {
        try {
            CLocBeamPage& group = m_groups[i];
            int stave = -1, bottomEnd = 0;
            group.GetPrevailingStem(stave, bottomEnd);
            // Without the stave in the page result no later group can be filed either.
            if (!pageResult.SelectStaveByNumber(cursor, stave))
                return;
            // Stems that hold no beam level at either end are no part of the beam.
            for (int k = group.stemCount - 1; k >= 0; --k) {
                const CLocStem& stem = group.GetStemRecord(k);
                if (!HoldsAnyLevel(stem))
                    group.RemoveStemAt(k);
            }
            if (group.stemCount < 2) {
                for (int k = 0; k < group.stemCount; ++k)
                    group.GetStemRecord(k).ClearEndBeams(group.GetSlot(k).end);
                RemoveGroup(int(i));
                continue;
            }
            group.beamData = pageResult.InsertBeam(cursor, group.line.y0, group.line.y1);
            CLocStaveParams& params = StaveParams(*hub, stave);
            for (int k = 0; k < group.stemCount; ++k) {
                const TLocBeamStemRef ref = group.GetSlot(k);
                CLocStem& stem = group.GetStemRecord(k);
                // A stem with beams at both ends stands in two groups; it is one chord, filed once.
                if (stem.filed != 0)
                    continue;
                stem.FileChord(pageResult, cursor, params, ref.stave - stave, int(i), bottomEnd, ref.end,
                               group.beamData);
            }
            RefitStemEnds(group);
            DropUnjoinedBeam(group);
        } catch (const CLocExc&) {
            // The failed group stays; a beam it began with fewer than two chords goes.
            DropUnjoinedBeam(m_groups[i]);
        }
        ++i;
    }
}

void CLocMgrBeam::RemoveAll() {
    std::vector<CLocBeamPage>().swap(m_groups);
    CLocMgr::RemoveAll();
}

void CLocMgrBeam::MarkBeamAreas(CLocUsedArea& usedArea) {
    try {
        for (CLocBeamPage& group : m_groups) {
            if (group.stemCount < 1)
                continue;
            try {
                const int markStave = SortSlotsByLeft(group);
                // The band reaches a third of a beam beyond the beam rows on both sides.
                const int margin = StaveParams(*GetHub(), markStave).GetWeightedSize() / kBandMarginDivisor;
                for (int k = 0; k + 1 < group.stemCount; ++k) {
                    const TLocBeamStemRef left = group.GetSlot(k);
                    const TLocBeamStemRef right = group.GetSlot(k + 1);
                    int x0 = 0, top0 = 0, bottom0 = 0, x1 = 0, top1 = 0, bottom1 = 0;
                    if (group.GetStemRecord(k).GetBeamSpan(left.end, 1, x0, top0, bottom0) &&
                        group.GetStemRecord(k + 1).GetBeamSpan(right.end, 0, x1, top1, bottom1))
                        usedArea.AddSlopedBand(x0, top0 - margin, bottom0 + margin, x1, top1 - margin,
                                               bottom1 + margin);
                }
            } catch (const CLocExc&) {
            }
        }
    } catch (const CLocExc&) {
    }
}

void CLocMgrBeam::RecheckMinorityStems() {
    CLocPageHub* hub = GetHub();
    for (CLocBeamPage& group : m_groups) {
        try {
            int stave = -1, bottomEnd = 0;
            group.GetPrevailingStem(stave, bottomEnd);
            for (int k = 0; k < group.stemCount; ++k) {
                const TLocBeamStemRef ref = group.GetSlot(k);
                if (ref.end != bottomEnd)
                    group.GetStemRecord(k).SearchBeamLevels(ref.end, StaveParams(*hub, ref.stave));
            }
        } catch (const CLocExc&) {
        }
    }
}

void CLocMgrBeam::AddGroup(const CLocBeamPage& group) {
    m_groups.push_back(group);
    ResortGroup(int(m_groups.size()) - 1);
}

const CLocBeamPage& CLocMgrBeam::GetGroup(int i) const {
    return m_groups.at(size_t(i));
}

CLocBeamPage& CLocMgrBeam::GetGroup(int i) {
    return m_groups.at(size_t(i));
}

int CLocMgrBeam::GetGroupStart(int i, int& x, int& y) const {
    if (i < 0 || size_t(i) >= m_groups.size())
        return -1;
    x = m_groups[size_t(i)].line.x0;
    y = m_groups[size_t(i)].line.y0;
    return 0;
}

int CLocMgrBeam::GetGroupEnd(int i, int& x, int& y) const {
    if (i < 0 || size_t(i) >= m_groups.size())
        return -1;
    x = m_groups[size_t(i)].line.x1;
    y = m_groups[size_t(i)].line.y1;
    return 0;
}

CLocStaveParams& CLocMgrBeam::GetGroupParams(int i) {
    const CLocBeamPage& group = GetGroup(i);
    try {
        return GetHub()->GetOrCreateStave(group.GetSlot(0).stave).GetParams();
    } catch (const CLocExc&) {
        return GetHub()->GetOrCreateStave(0).GetParams();
    }
}

// ---- Collection

void CLocMgrBeam::AddStemBeams(CLocStem& stem, CLocStaveParams& params, int stave, int index) {
    try {
        for (int end = 0; end < 2; ++end) {
            if (!stem.GetEndTrace(end).present)
                continue;
            const TLocBeamTrace& trace = stem.GetRecognizedEndTrace(end);
            const int tolerance = params.GetStaveHeight() / kJoinToleranceDivisor;
            const int pageWidth = params.GetPage() != nullptr ? params.GetPage()->width : 0;
            const int limit =
                std::min(std::max<int>(trace.x1, stem.stemBox.right) + tolerance, pageWidth - 1);
            bool taken = false;
            const size_t count = m_groups.size();
            for (size_t g = 0; g < count; ++g) {
                CLocBeamPage& group = m_groups[g];
                if (group.line.x0 > limit)
                    break;
                // The two ends of one stem never join one group.
                if (group.ContainsStem(stave, index))
                    break;
                // A full group keeps the merged line; the trace goes on to the next group.
                if (group.line.TryJoin(trace, tolerance, params) && group.AddStem(stave, index, end) >= 0) {
                    ResortGroup(int(g));
                    taken = true;
                    break;
                }
            }
            if (!taken)
                NewGroup(trace, stave, index, end);
        }
    } catch (const CLocExc&) {
    }
}

void CLocMgrBeam::NewGroup(const TLocBeamTrace& trace, int stave, int stem, int end) {
    CLocBeamPage group(GetHub());
    group.SetLine(trace);
    group.line.hub = GetHub(); // the group reaches its stems through the manager's hub
    group.AddStem(stave, stem, end);
    m_groups.push_back(group);
    ResortGroup(int(m_groups.size()) - 1);
}

void CLocMgrBeam::ResortGroup(int j) {
    const int count = int(m_groups.size());
    if (j < 0 || j >= count)
        return;
    const CLocBeamPage moving = m_groups[size_t(j)];
    const int key = moving.line.x0;
    const int from = j;
    // Ties stay where they are: moving down stops after equal left ends, moving up before them.
    while (j > 0 && m_groups[size_t(j - 1)].line.x0 > key) {
        m_groups[size_t(j)] = m_groups[size_t(j - 1)];
        --j;
    }
    if (j == from) {
        while (j < count - 1 && m_groups[size_t(j + 1)].line.x0 < key) {
            m_groups[size_t(j)] = m_groups[size_t(j + 1)];
            ++j;
        }
    }
    m_groups[size_t(j)] = moving;
}

void CLocMgrBeam::RemoveGroup(int j) {
    if (j < 0 || size_t(j) >= m_groups.size())
        throw std::out_of_range("beam group index");
    m_groups.erase(m_groups.begin() + std::ptrdiff_t(j));
}
