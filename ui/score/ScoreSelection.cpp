/*
 * Holds a score selection as three independent lists of non-owning pointers: placed symbol
 * records, score objects and measures. Callers fill the lists through the Add methods, and
 * FilterByTool then derives the objects from the placed records, while CollectMeasuresOfObjects
 * derives the measures from the objects. A measure selection can be widened to a full block of
 * staves and systems, and the index and number queries read the measure list as it stands at that
 * moment. Difference compares two states of a selection, so that HighlightAll can be applied to
 * the changed entries alone.
 */
#include "ui/score/ScoreSelection.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "app/SelectionRect.h"
#include "score/layout/ChunkHitRect.h"
#include "score/model/Chunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteBaseChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

// The Add methods refuse neither null nor an entry that is already listed. The passes below
// therefore test each pointer before using it, and a caller that wants an entry once has to ask
// the matching Contains method first.
void CScoreSelection::AddPlacedChunk(CChunkHitRect* record) {
    m_placed.push_back(record);
}

void CScoreSelection::AddObject(CScoreObject* object) {
    m_objects.push_back(object);
}

void CScoreSelection::AddMeasure(CMeasure* measure) {
    m_measures.push_back(measure);
}

void CScoreSelection::Clear() {
    m_placed.clear();
    m_objects.clear();
    m_measures.clear();
}

void CScoreSelection::ClearPlacedChunks() {
    m_placed.clear();
}

void CScoreSelection::ClearObjects() {
    m_objects.clear();
}

bool CScoreSelection::IsEmpty() const {
    return m_placed.empty() && m_objects.empty() && m_measures.empty();
}

// Compares addresses in a linear search, so two records of the same symbol count as different
// entries.
bool CScoreSelection::ContainsPlacedChunk(const CChunkHitRect* record) const {
    return std::find(m_placed.begin(), m_placed.end(), record) != m_placed.end();
}

bool CScoreSelection::ContainsMeasure(const CMeasure* measure) const {
    return std::find(m_measures.begin(), m_measures.end(), measure) != m_measures.end();
}

CSelectionRect* CScoreSelection::SetRubberBand(CSelectionRect* band) {
    m_band = band;
    if (band == nullptr)
        return nullptr;
    // The corners are copied as they are now and not sorted: after a drag to the left, m_left is
    // larger than m_right. Movement of the band after this call shows up here only when the method
    // is called again.
    m_left = band->GetStartPoint().deviceX;
    m_top = band->GetStartPoint().deviceY;
    m_right = band->GetEndPoint().deviceX;
    m_bottom = band->GetEndPoint().deviceY;
    return band;
}

void CScoreSelection::SetRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

// Reduces the palette's mode to its exclusive bits before asking each record, so other mode flags
// have no influence on the match. Placed records stay listed even when their chunk is rejected,
// which lets the filter run again with another tool.
void CScoreSelection::FilterByTool(const CPaletteManager& palette) {
    m_objects.clear();
    const uint32_t mode = palette.GetToolMode() & CPaletteManager::ExclusiveModes;
    const uint32_t tool = palette.GetCurrentTool();
    for (const CChunkHitRect* record : m_placed) {
        if (record != nullptr && record->GetChunk() != nullptr && record->MatchesFilter(mode, tool, 0))
            m_objects.push_back(record->GetChunk());
    }
}

int32_t CScoreSelection::GetCommonVoice() const {
    if (m_objects.empty())
        return -2;
    // -2 doubles as the mark for "no voice seen yet", so the first object sets the value and the
    // later ones are compared with it. Voices 1, 1 give 1; voices 1, 2 give -1, and so does a
    // chunk of voice 1 together with a measure.
    int32_t common = -2;
    for (const CScoreObject* object : m_objects) {
        // Objects without a voice (measures, spanning symbols) answer -1 like unvoiced chunks.
        const CChunk* chunk = dynamic_cast<const CChunk*>(object);
        const int32_t voice = chunk != nullptr ? chunk->GetVoice() : -1;
        if (common == -2)
            common = voice;
        else if (voice != common)
            return -1;
    }
    return common;
}

namespace {
// Gives -1 for a measure that is in no staff, which WidenToMeasureRectangle uses to skip it.
int StaffIndexOf(const CMeasure& measure) {
    return measure.GetStaff() != nullptr ? measure.GetStaff()->GetIndex() : -1;
}

// The stored column index, which the grid keeps equal to the column's place (a lookup without a search).
int SystemIndexOf(const CMeasure& measure) {
    return measure.GetSystem() != nullptr ? measure.GetSystem()->GetColumnIndex() : -1;
}
} // namespace

// Finds the smallest and largest staff and system index first, then refills the list from the
// grid. Measures at staff 1, system 4 and staff 3, system 2 span staves 1 to 3 and systems 2 to 4,
// up to nine measures. They are listed staff by staff, each staff in system order.
int32_t CScoreSelection::WidenToMeasureRectangle(CSystemManager& grid) {
    int firstStaff = std::numeric_limits<int>::max();
    int lastStaff = -1;
    int firstSystem = std::numeric_limits<int>::max();
    int lastSystem = -1;
    for (const CMeasure* measure : m_measures) {
        if (measure == nullptr)
            continue;
        const int staff = StaffIndexOf(*measure);
        const int system = SystemIndexOf(*measure);
        if (staff < 0 || system < 0)
            continue;
        firstStaff = std::min(firstStaff, staff);
        lastStaff = std::max(lastStaff, staff);
        firstSystem = std::min(firstSystem, system);
        lastSystem = std::max(lastSystem, system);
    }
    // The bounds are complete by now, so the old list can go; the block contains its measures
    // again, and keeping them would list them twice.
    m_measures.clear();
    // The four bounds are updated together, so this one test also covers the system range. The
    // list stays empty in this case.
    if (lastStaff < 0)
        return -1;
    for (int staff = firstStaff; staff <= lastStaff; ++staff) {
        for (int system = firstSystem; system <= lastSystem; ++system) {
            const CSystem* column = grid.GetSystem(system);
            CMeasure* measure = column != nullptr ? column->GetMeasure(staff) : nullptr;
            // A place in the block without a column or a measure is left out, so the list may be
            // shorter than staves times systems.
            if (measure == nullptr)
                continue;
            measure->HighlightMeasure();
            m_measures.push_back(measure);
        }
    }
    return firstStaff;
}

// Works in one direction only: entries found just in the other selection need a second call with
// the roles swapped. The order of this selection is kept, and the result has its kind but neither
// its band nor its corners.
std::unique_ptr<CScoreSelection> CScoreSelection::Difference(const CScoreSelection& other) const {
    // Sets, so that a drag over a page of symbols stays linear in their number.
    const std::unordered_set<const CChunkHitRect*> otherPlaced(other.m_placed.begin(), other.m_placed.end());
    const std::unordered_set<const CMeasure*> otherMeasures(other.m_measures.begin(), other.m_measures.end());
    auto result = std::make_unique<CScoreSelection>();
    result->m_kind = m_kind;
    for (CChunkHitRect* record : m_placed) {
        if (otherPlaced.count(record) == 0)
            result->m_placed.push_back(record);
    }
    for (CMeasure* measure : m_measures) {
        if (otherMeasures.count(measure) == 0)
            result->m_measures.push_back(measure);
    }
    return result;
}

void CScoreSelection::CollectMeasuresOfObjects() {
    std::vector<CMeasure*> measures;
    // The set only answers whether a measure was met before; the vector keeps the order in which
    // the objects led to them. Three heads of one chord thus add its measure once.
    std::unordered_set<const CMeasure*> seen;
    for (CScoreObject* object : m_objects) {
        CMeasure* measure = nullptr;
        if (const auto* duration = dynamic_cast<const CDurationChunk*>(object)) {
            measure = duration->GetMeasure();
        } else if (const auto* head = dynamic_cast<const CNoteBaseChunk*>(object)) {
            // A note head counts with its chord.
            const CDurationChunk* chord = head->GetStem();
            measure = chord != nullptr ? chord->GetMeasure() : nullptr;
        }
        if (measure != nullptr && seen.insert(measure).second)
            measures.push_back(measure);
    }
    if (!measures.empty())
        m_measures = std::move(measures);
}

CMeasure* CScoreSelection::GetFirstMeasure(int32_t staff) const {
    CMeasure* first = nullptr;
    int firstStaff = 0;
    int firstSystem = 0;
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr)
            continue;
        const int staffIndex = StaffIndexOf(*measure);
        if (staff >= 0 && staffIndex != staff)
            continue;
        const int systemIndex = SystemIndexOf(*measure);
        // The staff decides before the system: staff 0, system 5 wins over staff 1, system 2. Both
        // comparisons are strict, so of two equal places the one listed first stays.
        if (first == nullptr || staffIndex < firstStaff ||
            (staffIndex == firstStaff && systemIndex < firstSystem)) {
            first = measure;
            firstStaff = staffIndex;
            firstSystem = systemIndex;
        }
    }
    return first;
}

// Measures without a system have no number and are passed over. When none has one, the result lies
// above that of GetLastMeasureNumber, so a loop from first to last does not run.
int32_t CScoreSelection::GetFirstMeasureNumber() const {
    int32_t first = std::numeric_limits<int32_t>::max();
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->GetSystem() != nullptr)
            first = std::min(first, measure->GetSystem()->GetMeasureNumber());
    }
    return first;
}

int32_t CScoreSelection::GetLastMeasureNumber() const {
    int32_t last = -1;
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->GetSystem() != nullptr)
            last = std::max(last, measure->GetSystem()->GetMeasureNumber());
    }
    return last;
}

int32_t CScoreSelection::GetFirstSystemIndex() const {
    int32_t first = -1;
    for (const CMeasure* measure : m_measures) {
        const int32_t index = measure != nullptr ? SystemIndexOf(*measure) : -1;
        // A negative first means that nothing was found yet, so it must be tested before the
        // comparison; otherwise no index could ever be smaller than -1.
        if (index >= 0 && (first < 0 || index < first))
            first = index;
    }
    return first;
}

int32_t CScoreSelection::GetLastSystemIndex() const {
    int32_t last = -1;
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr)
            last = std::max(last, int32_t(SystemIndexOf(*measure)));
    }
    return last;
}

// Works on the objects and measures, not on the placed records, so the symbols must have been
// turned into objects before, for example by FilterByTool.
void CScoreSelection::SelectAll() const {
    for (CScoreObject* object : m_objects) {
        if (object != nullptr)
            object->Select();
    }
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr)
            measure->SelectMeasure();
    }
}

// Draws from the placed records, the counterpart of SelectAll: an object without a placed record
// in the list gets no highlight here.
void CScoreSelection::HighlightAll(CScoreEditor& editor, bool on) const {
    for (CChunkHitRect* record : m_placed) {
        if (record != nullptr)
            editor.DrawSelectionEntry(record, on);
    }
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr)
            editor.HighlightMeasure(measure, on);
    }
}
