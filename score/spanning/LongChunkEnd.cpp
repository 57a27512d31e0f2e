/*
 * Links a marker chunk in a measure to the data object of its spanning symbol and passes selection
 * and deletion on to that object. The link begins as an id: Read stores it in the pending
 * references, ResolveReference compares it with offered objects, and WriteBody saves it again.
 * DragTo turns an x on the printed line into a position and hands it to MoveTo, which chooses the
 * measure, keeps the two markers in order and sets the position. The link may be null, so methods
 * test it before use.
 */
#include "score/spanning/LongChunkEnd.h"

#include <algorithm>
#include <cmath>

#include "midi/model/MidiMeasure.h"
#include "platform/Arithmetic.h"
#include "score/layout/StaffLine.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"

CLongChunkEnd::~CLongChunkEnd() {
    if (m_data)
        m_data->DetachEnd(this);
}

bool CLongChunkEnd::IsStart() const {
    return m_data && m_data->GetStart() == this;
}

bool CLongChunkEnd::IsEnd() const {
    return m_data && m_data->GetEnd() == this;
}

int32_t CLongChunkEnd::GetVoice() const {
    return m_data ? m_data->GetVoice() : -1;
}

void CLongChunkEnd::SetInSelection(bool inSelection) {
    CMeasureChunk::SetInSelection(inSelection);
    // The comparison stops the flag from going round: if the data object sets its markers after
    // its own flag, the call that comes back finds both equal and ends here.
    if (m_data && m_data->IsInSelection() != inSelection)
        m_data->SetInSelection(inSelection);
}

void CLongChunkEnd::SelectIfInVoices(const int32_t* voices, int count) {
    // A null list selects nothing. The loop adds to the selection only; a marker whose voice is
    // not listed keeps its flag.
    for (int i = 0; voices && i < count; ++i) {
        if (m_data && m_data->GetVoice() == voices[i])
            SetInSelection(true);
    }
}

bool CLongChunkEnd::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (m_data)
        return m_data->DeleteWithUndo(transaction);
    return CMeasureChunk::DeleteWithUndo(transaction, flag);
}

void CLongChunkEnd::PrepareReferences() {
    CMeasureChunk::PrepareReferences();
    PendingReferences()[kDataRow].assign(1, 0);
}

void CLongChunkEnd::Read(CZudReader& reader) {
    CMeasureChunk::Read(reader);
    // The index below needs row 1 with one entry, so the rows are prepared again if the base
    // class's reading left them without it.
    if (PendingReferences().size() <= size_t(kDataRow) || PendingReferences()[kDataRow].empty())
        PrepareReferences();
    reader.ReadField(PendingReferences()[kDataRow][0]);
}

void CLongChunkEnd::ResolveReference(CScoreObject* object) {
    auto* data = dynamic_cast<CLongChunkData*>(object);
    if (data && object->GetId() != 0 && object->GetId() == GetPendingDataId()) {
        // Only a data object of the marker's own stem; it checks that its record names this marker.
        if (CLongChunkData::StemOf(object->GetTag()) == CLongChunkData::StemOf(GetTag()))
            data->ResolveReference(this);
        // An object matched by id ends here even when its stem differs; the base class does not
        // see it.
        return;
    }
    CMeasureChunk::ResolveReference(object);
}

void CLongChunkEnd::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteU32(m_data ? uint32_t(m_data->GetId()) : 0u);
}

int32_t CLongChunkEnd::GetPendingDataId() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    if (rows.size() <= size_t(kDataRow) || rows[kDataRow].empty())
        return 0;
    return rows[kDataRow][0];
}

void CLongChunkEnd::MoveTo(const CStaffLine* line, int32_t position, COperationTransaction* transaction) {
    CMeasure* measure = GetMeasure();
    if (!measure)
        return;
    // Without a line the measure counts as both first and last, so neither branch below changes
    // the measure and a position such as -100 is kept.
    const bool first = !line || (line->GetMeasureCount() > 0 && line->GetMeasure(0) == measure);
    const bool last =
        !line || (line->GetMeasureCount() > 0 && line->GetMeasure(line->GetMeasureCount() - 1) == measure);
    int64_t target = position;
    if (target < 0 && !first) {
        if (CMeasure* previous = measure->GetPrev()) {
            ChangeMeasureWithUndo(transaction, previous);
            if (!previous->IsVisible())
                previous->SetVisible(transaction, true);
            // In C++ the remainder of a negative number is not positive, hence the second step:
            // -100 becomes 32668 and -0x8000 becomes 0. The marker goes back one measure however
            // far below 0 the position lies.
            target = ((target % 0x8000) + 0x8000) % 0x8000;
        } else {
            target = 0;
        }
    } else if (target > 0x8000 && !last) {
        if (CMeasure* next = measure->GetNext()) {
            ChangeMeasureWithUndo(transaction, next);
            if (!next->IsVisible())
                next->SetVisible(transaction, true);
            // Subtracting 1 first keeps 0x8000 as a measure's end instead of wrapping it to 0:
            // 0x8001 becomes 1, and 0x10000 becomes 0x8000.
            target = ((target - 1) % 0x8000) + 1;
        } else {
            target = 0x8000;
        }
    }
    // The two markers keep their order inside one measure.
    if (m_data) {
        // GetMeasure() is asked again because the marker may have changed measure above. With the
        // end at 500 in the same measure, a start sent to 700 stops at 499.
        const CLongChunkEnd* start = m_data->GetStart();
        const CLongChunkEnd* end = m_data->GetEnd();
        if (IsStart() && end && end != this && end->GetMeasure() == GetMeasure())
            target = std::min<int64_t>(target, int64_t(end->GetPosition()) - 1);
        else if (IsEnd() && start && start != this && start->GetMeasure() == GetMeasure())
            target = std::max<int64_t>(target, int64_t(start->GetPosition()) + 1);
    }
    SetPositionWithUndo(transaction, ClampToInt32(target));
    if (m_data)
        m_data->NormalizeEnds(transaction);
}

void CLongChunkEnd::DragTo(int32_t x, const CStaffLine* line, COperationTransaction* transaction) {
    CMeasure* measure = GetMeasure();
    if (!line || !measure)
        return;
    // The offset inside the marker's measure: x less the widths of the line's measures before it.
    int64_t offset = x;
    bool found = false;
    for (const CMeasure* lineMeasure : line->GetMeasures()) {
        if (lineMeasure == measure) {
            found = true;
            break;
        }
        if (lineMeasure)
            offset -= lineMeasure->GetWidth();
    }
    const int32_t content = measure->GetContentWidth();
    // Leaves before the division when the content width is 0, and when the walk ended without the
    // measure, since the offset then means nothing.
    if (!found || content == 0)
        return;
    // With offset 150, leading width 50 and content width 200 this gives 100 / 200 * 32768 =
    // 16384. An x left of the content gives a negative value, which MoveTo may carry into the
    // previous measure.
    const double fraction = double(offset - measure->GetLeadingWidth()) / double(content) * 32768.0;
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined.
    const int32_t position =
        ClampToInt32(int64_t(std::clamp(std::trunc(fraction), -2147483648.0, 2147483647.0)));
    MoveTo(line, position, transaction);
    if (m_data) {
        m_data->RebuildPieces();
        m_data->UpdatePieceExtents();
    }
    // Asks for the measure again, because MoveTo may have put the marker into a neighbouring one.
    if (GetMeasure()) {
        if (CMidiMeasure* midiMeasure = GetMeasure()->GetMidiMeasure())
            midiMeasure->ApplyChanges(true);
    }
}
