// Copying the selected content of a part into a clipboard score, and trimming the copy to the selection.

#include "score/structure/PartClipboard.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "score/model/MeasureChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");

// Takes every part out of the score.
void RemoveAllParts(CScore& score) {
    for (int i = score.GetPartCount() - 1; i >= 0; --i)
        score.RemovePartAt(i);
}

// Restores the destruction watch that was set before, on every way out.
class CDestructionWatch {
public:
    explicit CDestructionWatch(CScoreObject::WatchedObjects* watched)
        : m_previous(CScoreObject::WatchDestruction(watched)) {}
    ~CDestructionWatch() { CScoreObject::WatchDestruction(m_previous); }
    CDestructionWatch(const CDestructionWatch&) = delete;
    CDestructionWatch& operator=(const CDestructionWatch&) = delete;

private:
    CScoreObject::WatchedObjects* m_previous;
};

// Position of the first (fromEnd: last) vertical event of the measure; none when it has no event.
bool FindEdgeEvent(const CMeasure& measure, bool fromEnd, int32_t& position) {
    const int count = measure.GetChunkCount();
    for (int n = 0; n < count; ++n) {
        const CMeasureChunk* chunk = measure.GetChunk(fromEnd ? count - 1 - n : n);
        if (chunk && chunk->GetTag() == kTagVertical) {
            position = chunk->GetPosition();
            return true;
        }
    }
    return false;
}

// Removes the spanning-symbol markers of the measure that lie before (fromEnd: after) the position; all of
// them without a limit.
void RemoveMarkers(CMeasure& measure, bool fromEnd, bool limited, int32_t limit) {
    std::vector<CMeasureChunk*> markers;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (!chunk || !chunk->IsLongChunkEnd())
            continue;
        const bool outside =
            !limited || (fromEnd ? chunk->GetPosition() > limit : chunk->GetPosition() < limit);
        if (outside)
            markers.push_back(chunk);
    }
    for (CMeasureChunk* marker : markers)
        measure.RemoveChunk(marker, true, nullptr);
}

// A selection that starts or ends inside a bar leaves the markers of symbols that begin or end outside it:
// from each end of every staff, the markers go up to the first (last) vertical event.
void TrimStaffEdges(CStaff& staff) {
    const int count = staff.GetMeasureCount();
    for (int n = 0; n < count; ++n) {
        CMeasure* measure = staff.GetMeasure(n);
        if (!measure)
            continue;
        int32_t position = 0;
        const bool found = FindEdgeEvent(*measure, false, position);
        RemoveMarkers(*measure, false, found, position);
        if (found)
            break;
    }
    for (int n = count - 1; n >= 0; --n) {
        CMeasure* measure = staff.GetMeasure(n);
        if (!measure)
            continue;
        int32_t position = 0;
        const bool found = FindEdgeEvent(*measure, true, position);
        RemoveMarkers(*measure, true, found, position);
        if (found)
            break;
    }
}

// A column without content: all its measures empty and no spanning symbol anchored in them.
bool IsEmptyColumn(const CSystem& system) {
    if (!system.IsEmpty())
        return false;
    for (int row = 0; row < system.GetMeasureCount(); ++row) {
        const CMeasure* measure = system.GetMeasure(row);
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            if (measure->GetChunk(i) && measure->GetChunk(i)->IsLongChunkEnd())
                return false;
        }
    }
    return true;
}

// Drops the empty columns before the first and after the last column with content; the empty columns
// between stay. A grid without content keeps its columns (the copy is then dropped as a whole).
void TrimEdgeColumns(CSystemManager& grid) {
    const int count = grid.GetSystemCount();
    std::vector<bool> empty(size_t(count), true);
    int first = -1;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        const CSystem* system = grid.GetSystem(i);
        empty[size_t(i)] = !system || IsEmptyColumn(*system);
        if (!empty[size_t(i)]) {
            last = i;
            if (first < 0)
                first = i;
        }
    }
    if (first < 0)
        return;
    // From the end first, so that the indices of the leading columns stay.
    for (int i = count - 1; i > last; --i)
        grid.RemoveSystem(grid.GetSystem(i), false, nullptr).reset();
    for (int i = 0; i < first; ++i)
        grid.RemoveSystem(grid.GetFirstSystem(), true, nullptr).reset();
}

bool HasContent(const CSystemManager& grid) {
    for (int i = 0; i < grid.GetSystemCount(); ++i) {
        if (grid.GetSystem(i) && !IsEmptyColumn(*grid.GetSystem(i)))
            return true;
    }
    return false;
}

// The spanning symbols of the grid that are anchored by both their start and end markers.
std::vector<CLongChunkData*> CollectAnchoredSpans(const CSystemManager& grid) {
    std::vector<CLongChunkData*> anchored;
    for (CStaff* staff : grid.GetStaves()) {
        for (int i = 0; staff && i < staff->GetLongChunkCount(); ++i) {
            CLongChunkData* data = staff->GetLongChunk(i);
            if (data && data->GetStart() && data->GetEnd())
                anchored.push_back(data);
        }
    }
    return anchored;
}

// A spanning symbol that lost a marker (with the trimming, or because only one end lay in the selection)
// goes with it. Symbols without markers (beams, ties) are left to their own emptiness test.
void RemoveBrokenSpans(CSystemManager& grid, const std::vector<CLongChunkData*>& anchored,
                       const CScoreObject::WatchedObjects& alive) {
    std::vector<CLongChunkData*> broken;
    for (CLongChunkData* data : anchored) {
        if (alive.count(data) != 0 && (!data->GetStart() || !data->GetEnd()))
            broken.push_back(data);
    }
    for (CStaff* staff : grid.GetStaves()) {
        for (int i = 0; staff && i < staff->GetLongChunkCount(); ++i) {
            CLongChunkData* data = staff->GetLongChunk(i);
            if (data && (data->GetStart() == nullptr) != (data->GetEnd() == nullptr) &&
                std::find(broken.begin(), broken.end(), data) == broken.end())
                broken.push_back(data);
        }
    }
    for (CLongChunkData* data : broken) {
        if (alive.count(data) != 0)
            data->DeleteFromStaff(nullptr);
    }
}

} // namespace

CPart* CopyPartSelection(CPart& source, CScore& clipboard, const SPartCopyRequest& request) {
    RemoveAllParts(clipboard);

    // 1-2. The selection through the record stream, in processing order.
    CZudWriter writer;
    if (request.columns.empty())
        source.Save(writer, true);
    else
        source.SaveColumns(writer, request.columns);
    if (writer.Failed())
        return nullptr;
    CZudReader reader(writer, clipboard.GetDocument());
    // 4-5, 7. The part record, its grid on the clipboard's counter and the links on the stream's ids.
    ObjectIdCounter* counter = clipboard.GetIdCounter();
    ScoreObjectList list;
    std::unique_ptr<CPart> owned = CPart::ReadCopy(reader, counter, list);
    if (!owned)
        return nullptr;
    CPart* copy = owned.get();
    clipboard.AddPart(std::move(owned));

    // 6. The tables the copied staves and texts refer to.
    if (const CScore* from = source.GetScore())
        clipboard.CopyTablesFrom(*from);

    // 8. Cached state.
    CSystemManager* grid = copy->GetSystemManager();
    grid->RenumberMeasures();
    for (CScoreObject* object : list)
        object->Update();

    // From here objects are removed; the watch tells which of the list are gone.
    CScoreObject::WatchedObjects alive(list.begin(), list.end());
    CDestructionWatch watch(&alive);
    COperationTransaction transaction(clipboard.GetDocument(), nullptr, counter);
    transaction.Begin(0);
    const std::vector<CLongChunkData*> anchored = CollectAnchoredSpans(*grid);

    // 9. Markers outside each staff's first and last event.
    for (CStaff* staff : grid->GetStaves()) {
        if (staff)
            TrimStaffEdges(*staff);
    }
    // 10. Empty columns at the edges.
    if (request.trimEdgeSystems)
        TrimEdgeColumns(*grid);
    // 11. Staves: the wanted one alone, or those with content.
    if (request.onlyStaff >= 0) {
        int wanted = request.onlyStaff;
        for (CStaff* staff : grid->GetStaves()) {
            if (grid->IndexOfStaff(staff) != wanted) {
                grid->RemoveStaff(staff);
                --wanted;
            }
        }
    } else if (request.dropEmptyStaves) {
        for (CStaff* staff : grid->GetStaves()) {
            if (staff && staff->IsEmpty() && grid->GetStaffCount() > 1)
                grid->RemoveStaff(staff);
        }
    }
    // 12. What became empty removes itself.
    RemoveBrokenSpans(*grid, anchored, alive);
    for (CScoreObject* object : list) {
        if (alive.count(object) != 0 && object != copy)
            object->RemoveIfEmpty(&transaction);
    }
    transaction.End();

    // 13. The objects that remain.
    std::erase_if(list, [&alive](CScoreObject* object) { return alive.count(object) == 0; });

    // 14. Fresh ids, or nothing on the clipboard.
    const bool kept = grid->GetStaffCount() > 0 && grid->GetSystemCount() > 0 &&
                      (request.onlyStaff >= 0 || HasContent(*grid));
    if (!kept) {
        RemoveAllParts(clipboard);
        return nullptr;
    }
    RenumberObjectIds(list, counter);
    grid->RenumberMeasures();
    return copy;
}
