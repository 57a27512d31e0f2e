/*
 * Turns the laid-out score into NIFF chunks by walking parts, pages, systems and staff lines in
 * nested loops. A cursor holds the current place; selecting at one level clears the levels below
 * it, so selections run from part down to staff line. For each staff the cursor flattens the
 * line's measures into an ordered list of records in page units, and the staff walk writes them
 * from left to right. The handlers share the current staff's timing, the measure and event origins
 * that positions are relative to, the open grace group, and a vertical shift that grows as
 * unprinted staves are added.
 */
#include <algorithm>

#include "exchange/niff/export/Zud_FIN.h"
#include "exchange/niff/format/FinScore.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/ArcChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

// The data section of the NIFF writer: the layout cursor and its placed records, pages, printed systems,
// staff lines with the staff walk, time slices and barlines, and the Sibelius arrangement's empty staves.

namespace {

// The fine position code of the staff's top line (step 8 of the own staff, shifted as positioned symbols).
constexpr int32_t kTopLineCode = 0x8800800;
// Page units per inch.
constexpr int64_t kPageUnitsPerInch = 9144;
// NIFF absolute units per inch.
constexpr int32_t kNiffScale = 300;

// These values double as record types in the cursor's list. The clef and event tags are also
// compared with the tags of measure chunks, and the two slur tags with a marker's own tag, so
// those must keep the spelling the model uses.
constexpr uint32_t kTagBarline = MakeTag("brln");
constexpr uint32_t kTagEvent = MakeTag("vert");
constexpr uint32_t kTagChord = MakeTag("stem");
constexpr uint32_t kTagNote = MakeTag("note");
constexpr uint32_t kTagRest = MakeTag("rest");
constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagKey = MakeTag("kysg");
constexpr uint32_t kTagTime = MakeTag("tmsg");
constexpr uint32_t kTagJump = MakeTag("repe");
constexpr uint32_t kTagBeamPiece = MakeTag("bea~");
constexpr uint32_t kTagSlurStart = MakeTag("slu[");
constexpr uint32_t kTagSlurEnd = MakeTag("slu]");

// Page units to NIFF units, truncating toward zero; 64-bit so that large values do not overflow.
int32_t Scale(int32_t value, int32_t scale) {
    // Multiplying before dividing keeps the fraction until the end: 100 page units at scale 300
    // give 30000 / 9144 = 3, where dividing first would give 0.
    return int32_t(int64_t(value) * scale / kPageUnitsPerInch);
}

// Picks the chunks that BuildRecords hands to AddLongMarkerRecord as starts. Tuplet markers come
// by another route, from the chords and rests in AddVerticalEventRecords.
bool IsStartMarkerTag(uint32_t tag) {
    static constexpr uint32_t kStarts[] = {MakeTag("acc["), MakeTag("al8["), MakeTag("cre["),
                                           MakeTag("dyn["), MakeTag("slu["), MakeTag("tri[")};
    return std::find(std::begin(kStarts), std::end(kStarts), tag) != std::end(kStarts);
}

// Mirrors the start list entry for entry. A new kind of spanning line needs a tag in both, or one
// of its ends gets no record from BuildRecords.
bool IsEndMarkerTag(uint32_t tag) {
    static constexpr uint32_t kEnds[] = {MakeTag("acc]"), MakeTag("al8]"), MakeTag("cre]"),
                                         MakeTag("dyn]"), MakeTag("slu]"), MakeTag("tri]")};
    return std::find(std::begin(kEnds), std::end(kEnds), tag) != std::end(kEnds);
}

// Chunks that need nothing but their own placement on the staff line; the record takes the chunk's
// tag as its type. Clefs and events are tested apart in BuildRecords because they carry extra
// conditions or expand into several records.
bool IsPlainRecordTag(uint32_t tag) {
    static constexpr uint32_t kPlain[] = {MakeTag("brth"), MakeTag("dyns"), MakeTag("fing"), MakeTag("guch"),
                                          MakeTag("pedl"), MakeTag("temk"), MakeTag("temp"), MakeTag("text")};
    return std::find(std::begin(kPlain), std::end(kPlain), tag) != std::end(kPlain);
}

} // namespace

// ---- Layout cursor

CZud_FIN::CLayoutCursor::CLayoutCursor() : m_painter(std::make_unique<CScorePainter>()) {
    // Clearing the vector for another staff line keeps its capacity, so this one reservation
    // serves the staves that follow. A line with more than 1000 records still works, at the price
    // of a reallocation.
    m_records.reserve(1000);
}

// Defined where CScorePainter is a complete type, which the unique_ptr needs in order to delete
// it.
CZud_FIN::CLayoutCursor::~CLayoutCursor() = default;

// Must run before any selection, since SelectPart looks parts up in m_score. It leaves nothing
// selected, and with a null score it empties the painter's layout instead of collecting pages.
void CZud_FIN::CLayoutCursor::Reset(CScore* score) {
    m_score = score;
    // Forgetting the last relaid system makes BuildRecords relay the first system it meets, even
    // if its address equals that of one seen before.
    m_relaidSystem = nullptr;
    SelectPart(-1);
    m_painter->SetZoom(100.0);
    if (score)
        score->CollectPageLayouts(*m_painter, kLayoutSingle);
    else
        m_painter->ResetLayout(kLayoutSingle);
}

// An index out of range, or a missing score, selects nothing, stores -1 and returns false. The
// call to SelectPage(-1) starts a cascade through page, system and staff line down to the records,
// so no lower level can keep pointing into the part that was left.
bool CZud_FIN::CLayoutCursor::SelectPart(int i) {
    m_part = m_score && i >= 0 && i < m_score->GetPartCount() ? m_score->GetPart(i) : nullptr;
    m_partIndex = m_part ? i : -1;
    SelectPage(-1);
    return m_part != nullptr;
}

// Returns false one past the last page, which is what ends the page loop in WritePart. A
// successful call still leaves no system selected.
bool CZud_FIN::CLayoutCursor::SelectPage(int i) {
    m_page = m_part && i >= 0 && i < m_part->GetPageCount() ? m_part->GetPage(i) : nullptr;
    m_pageIndex = m_page ? i : -1;
    SelectSystem(-1);
    return m_page != nullptr;
}

// Also serves as the end test of the system loops. Reselecting the same system drops the staff
// line, so callers have to choose one again before they build records.
bool CZud_FIN::CLayoutCursor::SelectSystem(int i) {
    m_system = m_page && i >= 0 && i < m_page->GetLineCount() ? m_page->GetLine(i) : nullptr;
    m_systemIndex = m_system ? i : -1;
    SelectStaffLine(-1);
    return m_system != nullptr;
}

// Empties the record list even when the same line is selected again; BuildRecords has to run
// afterwards before any record is read.
bool CZud_FIN::CLayoutCursor::SelectStaffLine(int i) {
    m_staffLine =
        m_system && i >= 0 && i < m_system->GetStaffLineCount() ? m_system->GetStaffLine(i) : nullptr;
    m_staffLineIndex = m_staffLine ? i : -1;
    m_records.clear();
    m_currentRecord = -1;
    return m_staffLine != nullptr;
}

int CZud_FIN::CLayoutCursor::GetStaffLineCount() const {
    return m_system ? m_system->GetStaffLineCount() : 0;
}

// Works on any line of the selected system without changing the selection. The -1 for a missing
// line is harmless to the staff counting loops: k < -1 is false, and max(k, 0) leaves k as it was.
int32_t CZud_FIN::CLayoutCursor::GetStaffNumber(int i) const {
    const CStaffLine* line =
        m_system && i >= 0 && i < m_system->GetStaffLineCount() ? m_system->GetStaffLine(i) : nullptr;
    return line ? line->GetStaffNumber() : -1;
}

// Measures line i of the selected system, which need not be the selected staff line. An index out
// of range gives a default rectangle.
CZud_FIN::CNiffRect CZud_FIN::CLayoutCursor::GetStaffRect(int32_t scale, int i) {
    const CStaffLine* line =
        m_system && i >= 0 && i < m_system->GetStaffLineCount() ? m_system->GetStaffLine(i) : nullptr;
    if (!line)
        return {};
    // The painter places every page at the origin, so its staff rectangle is already on the page: the left
    // edge includes the page's left margin and the system's indent, and the right edge is where the staff's
    // measures end.
    m_painter->SetCurrentStaffLine(line);
    const tagLayoutRect rect = m_painter->GetCurrentStaffRect();
    // Position codes are converted through the painter's current staff line, so it is put back
    // here. Otherwise later calls to TopLineOffset would measure against line i while m_topLineY
    // belongs to the selected line.
    if (m_staffLine)
        m_painter->SetCurrentStaffLine(m_staffLine);
    return {Scale(rect.left, scale), Scale(rect.top, scale), Scale(rect.right, scale),
            Scale(rect.bottom, scale)};
}

// Adds the space below line i to the space above whatever staff follows it: the next one in the
// system or, after the system's last staff, the first staff of the next system on the page. At the
// end of the page just the space below counts.
int32_t CZud_FIN::CLayoutCursor::GetStaffGap(int32_t scale, int i) const {
    if (!m_system || i < 0 || i >= m_system->GetStaffLineCount())
        return 0;
    int64_t gap = m_system->GetStaffLine(i)->GetSpaceBelow();
    if (i + 1 < m_system->GetStaffLineCount()) {
        gap += m_system->GetStaffLine(i + 1)->GetSpaceAbove();
    } else if (!m_system->IsLastOnPage() && m_page) {
        const CSystemLine* next = m_page->GetNextLine(m_system, false);
        if (next && next->GetStaffLineCount() > 0)
            gap += next->GetStaffLine(0)->GetSpaceAbove();
    }
    // The sum is scaled once, so it is truncated once. Scaling the two spaces separately could
    // lose a unit: 20 and 20 each give 0, but 40 gives 1.
    return int32_t(gap * scale / kPageUnitsPerInch);
}

// Joins the rectangles of the first and last staff. Those between are not examined, so the result
// relies on them lying inside the outer two. A system without staves gives a default rectangle.
CZud_FIN::CNiffRect CZud_FIN::CLayoutCursor::GetSystemRect(int32_t scale) {
    if (!m_system || m_system->GetStaffLineCount() == 0)
        return {};
    const CNiffRect first = GetStaffRect(scale, 0);
    const CNiffRect last = GetStaffRect(scale, m_system->GetStaffLineCount() - 1);
    return {std::min(first.left, last.left), std::min(first.top, last.top), std::max(first.right, last.right),
            std::max(first.bottom, last.bottom)};
}

// Both terms must come from the same staff line: BuildRecords sets the painter's line and
// m_topLineY together before it adds records. The code kTopLineCode itself gives 0.
int32_t CZud_FIN::CLayoutCursor::TopLineOffset(int32_t positionCode) const {
    return m_painter->PosCodeToY(positionCode) - m_topLineY;
}

// Fails without adding anything if the object is null or has no placement on the selected staff
// line. Callers in this class ignore the result, so an object that is not placed here simply has
// no record. Horizontal values are copied in page units; vertical ones arrive as position codes
// and become offsets from the top line.
bool CZud_FIN::CLayoutCursor::AddPlacedRecord(CChunk* object, uint32_t type, int32_t /*offset*/) {
    tagChunkLayoutEntry entry;
    if (!object || !object->FindPlacement(m_staffLine, entry))
        return false;
    CPlacedRecord record;
    record.object = object;
    record.type = type;
    record.x = entry.x;
    record.left = entry.left;
    record.right = entry.right;
    record.top = TopLineOffset(entry.top);
    record.bottom = TopLineOffset(entry.bottom);
    m_records.push_back(record);
    return true;
}

void CZud_FIN::CLayoutCursor::AddLongMarkerRecord(CChunk* marker, bool start, int32_t lineWidth) {
    auto* end = dynamic_cast<CLongChunkEnd*>(marker);
    CLongChunkData* data = end ? end->GetData() : nullptr;
    if (!data)
        return;
    CLongChunk* first = data->GetFirstPiece();
    CLongChunk* last = data->GetLastPiece();
    tagChunkLayoutEntry firstEntry;
    tagChunkLayoutEntry lastEntry;
    // The entries may be read only where the matching flag is true; each use below is guarded by
    // it.
    const bool firstHere = first && first->FindPlacement(m_staffLine, firstEntry);
    const bool lastHere = last && last->FindPlacement(m_staffLine, lastEntry);
    CPlacedRecord record;
    record.object = marker;
    record.type = marker->GetTag();
    if (start) {
        if (!firstHere)
            return;
        record.x = record.left = firstEntry.left;
        record.top = TopLineOffset(firstEntry.top);
        record.bottom = TopLineOffset(firstEntry.bottom);
        record.right = lastHere ? lastEntry.right : lineWidth;
    } else {
        if (!lastHere)
            return;
        record.right = lastEntry.right;
        record.top = TopLineOffset(lastEntry.top);
        record.bottom = TopLineOffset(lastEntry.bottom);
        record.x = record.left = firstHere ? firstEntry.left : 0;
    }
    // Four x, y pairs run from the start to the end of the slur. The first inner point is counted
    // rightwards from the left end and the second leftwards from the right end: with left 100,
    // right 500, out.x 40 and in.x 60, the x values are 100, 140, 440 and 500. The heights are
    // position codes, so out.y and in.y are added before the conversion.
    if (record.type == kTagSlurStart || record.type == kTagSlurEnd) {
        if (auto* slur = dynamic_cast<CArcChunkData*>(data)) {
            const CArcChunkData::SPoint out = slur->GetPoint(1);
            const CArcChunkData::SPoint in = slur->GetPoint(2);
            const int32_t startHeight = slur->GetEndHeight(true);
            const int32_t endHeight = slur->GetEndHeight(false);
            record.points = {record.left,         TopLineOffset(startHeight),
                             record.left + out.x, TopLineOffset(startHeight + out.y),
                             record.right - in.x, TopLineOffset(endHeight + in.y),
                             record.right,        TopLineOffset(endHeight)};
            record.hasPoints = true;
        }
    }
    m_records.push_back(record);
}

// Expands one event into a run of records: the event itself, then for each voice its chord or
// rest, the beam piece, the tuplet markers and the notes. WriteStaff handles records in this
// order, so the event is dealt with before the symbols that belong to its time.
void CZud_FIN::CLayoutCursor::AddVerticalEventRecords(CChunk* object, int32_t /*offset*/) {
    auto* event = dynamic_cast<CVerticalEventChunk*>(object);
    if (!event)
        return;
    AddPlacedRecord(event, kTagEvent, 0);
    for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* chunk = event->GetVoiceChunk(slot);
        if (!chunk)
            continue;
        auto* chord = dynamic_cast<CStemChunk*>(chunk);
        auto* rest = dynamic_cast<CRestChunk*>(chunk);
        if (!chord && !rest)
            continue;
        AddPlacedRecord(chunk, chord ? kTagChord : kTagRest, 0);
        if (chord && chord->IsBeamed()) {
            // The beam's piece in the chord's measure, else any of its pieces placed on this line.
            CLongChunk* piece = nullptr;
            for (CLongChunk* candidate : chord->GetBeam()->GetPieceList()) {
                tagChunkLayoutEntry entry;
                if (candidate && candidate->FindPlacement(m_staffLine, entry) &&
                    (!piece || candidate->GetMeasure() == event->GetMeasure()))
                    piece = candidate;
            }
            if (piece)
                AddPlacedRecord(piece, kTagBeamPiece, 0);
        }
        // Rests take part in tuplets too: a tuplet that begins or ends on a rest still gets its nodes.
        for (int t = 0; t < chunk->GetTupletCount(); ++t) {
            CTupletChunkData* tuplet = chunk->GetTupletAt(t);
            if (!tuplet)
                continue;
            CLongChunkEnd* marker = tuplet->GetFirstChunk() == chunk ? tuplet->GetStart() : tuplet->GetEnd();
            // The marker is passed in the end form, which requires the tuplet's last piece on this
            // line. The 0 is not read in that form, since just the start form uses the line width.
            if (marker)
                AddLongMarkerRecord(marker, false, 0);
        }
        if (chord) {
            for (int h = 0; h < chord->GetNoteCount(); ++h)
                AddPlacedRecord(chord->GetNoteAt(h), kTagNote, 0);
        }
    }
}

// Produces the list the staff walk consumes: the opening barline, then for each measure its clef,
// key and time signature, its chunks, and its closing barline. WriteStaff relies on this order
// when it looks for a key directly after a clef. With no system, staff line or measures the list
// stays empty.
void CZud_FIN::CLayoutCursor::BuildRecords() {
    m_records.clear();
    m_currentRecord = -1;
    if (!m_system || !m_staffLine)
        return;
    // One relayout per printed system: its staff lines' layout entries are then current.
    if (m_relaidSystem != m_system) {
        m_system->Relayout(false);
        m_relaidSystem = m_system;
    }
    m_painter->SetCurrentStaffLine(m_staffLine);
    // Taken after the relayout and after the painter has been pointed at this line, because every
    // record added below has its vertical offsets measured from it.
    m_topLineY = m_painter->PosCodeToY(kTopLineCode);
    const std::vector<CMeasure*>& measures = m_staffLine->GetMeasures();
    if (measures.empty())
        return;
    // The total width is needed before the walk begins, as the right edge for lines that continue
    // on the next system.
    int32_t lineWidth = 0;
    for (const CMeasure* measure : measures)
        lineWidth += measure->GetWidth();

    // A barline has a single x and no width. Its jumps follow it directly in the list, and a null
    // barline adds neither.
    auto addBarline = [this](CBarlineChunk* barline, int32_t x) {
        if (!barline)
            return;
        CPlacedRecord record;
        record.object = barline;
        record.type = kTagBarline;
        record.x = record.left = record.right = x;
        m_records.push_back(record);
        for (int32_t j = 0; j < barline->GetJumpCount(); ++j)
            AddPlacedRecord(barline->GetJumpAt(j), kTagJump, 0);
    };

    addBarline(measures.front()->GetBarline(true), 0);
    // a is the left edge of the current measure, in page units from the start of the line.
    // Measures 3000 and 2000 wide put barlines at 0, 3000 and 5000, which matches a lineWidth of
    // 5000.
    int32_t a = 0;
    for (CMeasure* measure : measures) {
        // At the start of the line the clef in force is recorded even if an earlier measure owns
        // it; further on, a clef is recorded where the measure owns it. The key signature follows
        // the same pattern.
        if (CClefChunk* clef = measure->GetStartClef(); clef && (a == 0 || measure->OwnsStartClef()))
            AddPlacedRecord(clef, kTagClef, a);
        if (CKeySignatureChunk* key = measure->GetKeySignature();
            key && (a == 0 || key->IsFirstMeasure(measure)))
            AddPlacedRecord(key, kTagKey, a);
        // Unlike clef and key, there is no exception for a == 0: a time signature is recorded
        // where it begins and is not repeated at the start of each line.
        if (CTimeSignatureChunk* time = measure->GetTimeSignature();
            time && time->IsFirstMeasure(measure->GetSystem()))
            AddPlacedRecord(time, kTagTime, a);
        for (int c = 0; c < measure->GetChunkCount(); ++c) {
            CMeasureChunk* chunk = measure->GetChunk(c);
            if (!chunk)
                continue;
            // Chunks with other tags get no record. A clef at position 0 is also passed over here,
            // since the clef at the start of a measure comes from GetStartClef above.
            const uint32_t tag = chunk->GetTag();
            if (IsStartMarkerTag(tag))
                AddLongMarkerRecord(chunk, true, lineWidth);
            else if (IsEndMarkerTag(tag))
                AddLongMarkerRecord(chunk, false, lineWidth);
            else if (IsPlainRecordTag(tag))
                AddPlacedRecord(chunk, tag, a);
            else if (tag == kTagClef && chunk->GetPosition() != 0)
                AddPlacedRecord(chunk, tag, a);
            else if (tag == kTagEvent)
                AddVerticalEventRecords(chunk, a);
        }
        // The width is added first, so the closing barline lands on the right edge of its measure,
        // which is also the left edge of the next.
        a += measure->GetWidth();
        addBarline(measure->GetBarline(false), a);
    }
}

// The index is not checked and must be below GetRecordCount(). Each edge is truncated on its own,
// so the width of the box can differ from the scaled width: edges 20 and 40 become 0 and 1, while
// a width of 20 alone would scale to 0.
CZud_FIN::CNiffRect CZud_FIN::CLayoutCursor::GetRecordBox(int i) const {
    const CPlacedRecord& r = m_records[size_t(i)];
    return {Scale(r.left, kNiffScale), Scale(r.top, kNiffScale), Scale(r.right, kNiffScale),
            Scale(r.bottom, kNiffScale)};
}

int32_t CZud_FIN::CLayoutCursor::GetRecordX(int i) const {
    return Scale(m_records[size_t(i)].x, kNiffScale);
}

// Reads one of the four slur points, stored as x, y pairs: k = 2 takes elements 4 and 5. Values of
// k outside 0 to 3 are moved to the nearest end. The points are filled in just for records with
// hasPoints set.
void CZud_FIN::CLayoutCursor::GetRecordPoint(int i, int k, int32_t& x, int32_t& y) const {
    const CPlacedRecord& r = m_records[size_t(i)];
    k = std::clamp(k, 0, 3);
    x = Scale(r.points[size_t(2 * k)], kNiffScale);
    y = Scale(r.points[size_t(2 * k + 1)], kNiffScale);
}

// The search begins one past after, so -1 begins at the first record and passing the previous
// result continues from it. Type 0 matches any record; -1 means none was found.
int CZud_FIN::CLayoutCursor::FindNextRecord(int after, uint32_t type) const {
    for (int i = std::max(after + 1, 0); i < GetRecordCount(); ++i) {
        if (type == 0 || m_records[size_t(i)].type == type)
            return i;
    }
    return -1;
}

// Compares addresses, not contents, and returns the earliest record if the object has several.
int CZud_FIN::CLayoutCursor::FindRecord(const CChunk* object) const {
    for (int i = 0; i < GetRecordCount(); ++i) {
        if (m_records[size_t(i)].object == object)
            return i;
    }
    return -1;
}

// ---- Pages, systems and staves

bool CZud_FIN::WriteData(int partIndex) {
    // The cursor has to know the score before WritePart can select anything. A part index of 0 or
    // more exports that part alone; a negative one exports them all, with part ids as soon as
    // there are at least two.
    m_cursor.Reset(m_score);
    if (partIndex >= 0)
        return WritePart(partIndex, false);
    const bool withIds = m_score->GetPartCount() >= 2;
    for (int i = 0; i < m_score->GetPartCount(); ++i) {
        if (!WritePart(i, withIds))
            return false;
    }
    return true;
}

// Makes the staff's timing current as well as returning it. Entries are keyed by staff number and
// last for the whole part, so a staff's time runs on from one system to the next. Growing the
// vector can move its elements, so references from earlier calls must not be kept; m_timing is set
// after the resize for that reason. A negative number uses entry 0.
CZud_FIN::CStaffTiming& CZud_FIN::TimingFor(int32_t staffNumber) {
    if (staffNumber < 0)
        staffNumber = 0;
    if (size_t(staffNumber) >= m_timings.size())
        m_timings.resize(size_t(staffNumber) + 1);
    m_timing = &m_timings[size_t(staffNumber)];
    return *m_timing;
}

// Writes the pages of one part and, for each, its systems in order. A part that cannot be selected
// counts as nothing to write, not as a failure. The final test catches refusals recorded in
// m_failed by a step that did not itself return false.
bool CZud_FIN::WritePart(int i, bool withPartIds) {
    if (!m_cursor.SelectPart(i))
        return true;
    const int staffCount = m_cursor.GetPart()->GetSystemManager()->GetStaffCount();
    // Every part starts with fresh timings, so its time begins anew.
    m_timings.assign(size_t(std::max(100, staffCount)), CStaffTiming());
    m_timing = &m_timings[0];
    m_extraPageHeight = 0;
    m_systemHeight = 0;
    for (int p = 0; m_cursor.SelectPage(p); ++p) {
        m_extraPageHeight = 0;
        if (m_sibB)
            ComputeSibeliusHeights();
        // The part is identified on its first page; later pages pass -1 and get no part id.
        if (!WritePageHeader(withPartIds && p == 0 ? i : -1))
            return false;
        // The field changes its role here. Up to the page header it holds the total height that
        // the added staves need on the page; from now on it is the running shift applied to
        // systems and staves, and it starts from zero.
        m_extraPageHeight = 0;
        for (int s = 0; m_cursor.SelectSystem(s); ++s) {
            ClearSibeliusCounters();
            m_systemHeight = m_sibB && size_t(s) < m_systemHeights.size() ? m_systemHeights[size_t(s)] : 0;
            if (!WriteSystemHeader() || !WriteSystemStaves())
                return false;
        }
    }
    return !m_failed;
}

// A negative result means there is no instrument for that staff number, and the callers then add
// no staff for it.
int32_t CZud_FIN::SibeliusInstrument(int32_t staffNumber) const {
    return staffNumber >= 0 && size_t(staffNumber) < m_sibStaffInstrument.size()
               ? m_sibStaffInstrument[size_t(staffNumber)]
               : -1;
}

// The vertical room one staff takes, modelled on printed line i: its height plus the gap below it.
// Each part that is not positive is replaced by 10, so a staff 32 high without a gap takes 42, and
// every added staff moves the following ones down.
int32_t CZud_FIN::MissingStaffHeight(int line) {
    const CNiffRect rect = m_cursor.GetStaffRect(kNiffScale, line);
    int32_t gap = m_cursor.GetStaffGap(kNiffScale, line);
    if (gap <= 0)
        gap = 10;
    int32_t height = rect.bottom - rect.top;
    if (height <= 0)
        height = 10;
    return height + gap;
}

int32_t CZud_FIN::PartStaffCount() const {
    return m_cursor.GetPart() ? m_cursor.GetPart()->GetSystemManager()->GetStaffCount() : 0;
}

// A dry run of WriteSystemStaves that has to count the same staves, since the page and system
// headers are written before the staves are. With staves 0 and 3 printed and instruments for 1 and
// 2, both missing staves are added with the measurements of staff 3's line. Added staves count
// towards page and system height; printed ones count towards the system height alone.
void CZud_FIN::ComputeSibeliusHeights() {
    m_systemHeights.clear();
    const int32_t staffCount = PartStaffCount();
    for (int s = 0; m_cursor.SelectSystem(s); ++s) {
        ClearSibeliusCounters();
        int32_t systemHeight = 0;
        int32_t k = 0;
        const int lines = m_cursor.GetStaffLineCount();
        for (int e = 0; e < lines; ++e) {
            const int32_t n = m_cursor.GetStaffNumber(e);
            for (; k < n; ++k) {
                if (SibeliusInstrument(k) >= 0) {
                    const int32_t added = MissingStaffHeight(e);
                    m_extraPageHeight += added;
                    systemHeight += added;
                }
            }
            // Taking the maximum keeps k from moving back when staff numbers do not rise, so no
            // missing staff is counted twice.
            k = std::max(k, n + 1);
            systemHeight += MissingStaffHeight(e);
        }
        // Staves after the last printed one are stacked below it.
        if (lines > 0) {
            for (; k < staffCount; ++k) {
                if (SibeliusInstrument(k) >= 0) {
                    const int32_t added = MissingStaffHeight(lines - 1);
                    m_extraPageHeight += added;
                    systemHeight += added;
                }
            }
        }
        m_systemHeights.push_back(systemHeight);
    }
    // Leaves the page selected but no system; the loop in WritePart selects the systems again from
    // 0.
    m_cursor.SelectSystem(-1);
}

// Sizes are converted to 300 units per inch: a page 77724 by 100584 page units becomes 2550 by
// 3300. A negative partIndex leaves the part id out.
bool CZud_FIN::WritePageHeader(int partIndex) {
    finscore& score = *m_container;
    finlist* page = score.NewPage();
    chk_PageHdr* header = page ? score.NewPageHdr(page) : nullptr;
    if (!header)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    m_cursor.GetPage()->GetSize(width, height);
    tag_Width* widthTag = score.NewTag_Width(header);
    tag_Height* heightTag = widthTag ? score.NewTag_Height(header) : nullptr;
    if (!heightTag)
        return false;
    widthTag->SetWidth(int16_t(Scale(width, kNiffScale)));
    heightTag->SetHeight(int16_t(Scale(height, kNiffScale) + m_extraPageHeight));
    if (partIndex >= 0) {
        const std::string& name = m_cursor.GetPart()->GetName();
        // An unnamed part keeps -1 as its name offset and adds no string. A negative result from
        // AddString, by contrast, is a failure.
        int32_t offset = -1;
        if (!name.empty()) {
            offset = AddString(name);
            if (offset < 0)
                return false;
        }
        // The two tags differ in the width of the name offset: the long form takes it whole, the
        // short one as 16 bits.
        if (m_longOffsets) {
            tag_lSPartID* id = score.NewTag_lSPartID(header);
            if (!id)
                return false;
            id->SetIndex(int16_t(partIndex));
            id->SetName(offset);
        } else {
            tag_SPartID* id = score.NewTag_SPartID(header);
            if (!id)
                return false;
            id->SetIndex(int16_t(partIndex));
            id->SetName(int16_t(offset));
        }
    }
    return true;
}

bool CZud_FIN::WriteSystemHeader() {
    finscore& score = *m_container;
    finlist* system = score.NewSystem();
    chk_SystemHdr* header = system ? score.NewSystemHdr(system) : nullptr;
    if (!header)
        return false;
    CNiffRect rect = m_cursor.GetSystemRect(kNiffScale);
    // The layout knows nothing of the added staves, so the system is moved down by what earlier
    // systems on this page have added.
    rect.top += m_extraPageHeight;
    rect.bottom += m_extraPageHeight;
    // Each step runs only if the one before it succeeded, so the single test of the last pointer
    // covers all three.
    tag_AbsPlace* place = score.NewTag_AbsPlace(header);
    tag_Width* width = place ? score.NewTag_Width(header) : nullptr;
    tag_Height* height = width ? score.NewTag_Height(header) : nullptr;
    if (!height)
        return false;
    place->SetPlace(int16_t(rect.left), int16_t(rect.top));
    width->SetWidth(int16_t(rect.right - rect.left));
    // With added staves, the printed rectangle is too short, so the height computed beforehand for
    // this system is used. Staff groups are then left out, as the last line shows.
    height->SetHeight(int16_t(m_sibB ? m_systemHeight : rect.bottom - rect.top));
    return m_sibB || WriteStaffGroups();
}

// Turns per-staff flags into groups of first and last staff, counted among the non-ossia staves
// and not by staff number. The list is created just when some staff carries a group flag.
bool CZud_FIN::WriteStaffGroups() {
    const CSystemLine* line = m_cursor.GetSystem();
    const int count = line->CountNonOssiaStaves();
    bool any = false;
    for (int j = 0; j < count && !any; ++j)
        any = (line->GetNonOssiaStaffLine(j)->GetGroupFlags() & 0x770) != 0;
    if (!any)
        return true;
    finscore& score = *m_container;
    finlist* groups = score.NewList(score.GetSystemList(), MakeFourCC("grup"));
    if (!groups)
        return false;
    int16_t bracketFirst = 0;
    int16_t braceFirst = 0;
    auto addGroup = [&](uint8_t kind, int16_t first, int16_t last) {
        chk_StaffGrp* group = score.NewStaffGrp(groups);
        if (!group)
            return false;
        group->SetKind(kind);
        group->SetFirstStaff(first);
        group->SetLastStaff(last);
        return true;
    };
    // An opening flag remembers the staff and a closing flag writes the group. Flags 0x20, 0 and
    // 0x40 on staves 0 to 2 give one group from 0 to 2. Opening is tested before closing, so a
    // staff with both flags forms a group of its own. The 0x200 and 0x400 pair works alike with
    // its own start.
    for (int j = 0; j < count; ++j) {
        const uint32_t flags = line->GetNonOssiaStaffLine(j)->GetGroupFlags();
        if (flags & 0x20)
            bracketFirst = int16_t(j);
        if ((flags & 0x40) && !addGroup(3, bracketFirst, int16_t(j)))
            return false;
        if (flags & 0x200)
            braceFirst = int16_t(j);
        if ((flags & 0x400) && !addGroup(2, braceFirst, int16_t(j)))
            return false;
    }
    return true;
}

// Before each staff, its line must be selected and its timing made current, because the header and
// the staff walk read both from members. Without m_sibB the printed staves are written as they
// stand; otherwise staves that have an instrument but no printed line are added between and after
// them.
bool CZud_FIN::WriteSystemStaves() {
    const int lines = m_cursor.GetStaffLineCount();
    if (!m_sibB) {
        for (int e = 0; e < lines; ++e) {
            m_cursor.SelectStaffLine(e);
            TimingFor(m_cursor.GetStaffNumber(e));
            if (!WriteStaffHeader() || !WriteStaff())
                return false;
        }
        return true;
    }
    int32_t k = 0;
    for (int e = 0; e < lines; ++e) {
        const int32_t n = m_cursor.GetStaffNumber(e);
        for (; k < n; ++k) {
            const int32_t instrument = SibeliusInstrument(k);
            if (instrument < 0)
                continue;
            m_cursor.SelectStaffLine(e);
            // Tells WriteEmptyStaffHeader which printed line lends its rectangle.
            m_emptyStaffLine = e;
            const int32_t added = MissingStaffHeight(e);
            TimingFor(k);
            if (!WriteEmptyStaffHeader(instrument, k) || !WriteEmptyStaff())
                return false;
            // The shift grows after the staff is written, so the added staff takes the place of
            // the printed one and pushes it down. If the printed staff lies at 500 and 80 is
            // added, the new staff goes to 500 and the printed one to 580.
            m_extraPageHeight += added;
        }
        k = std::max(k, n + 1);
        m_cursor.SelectStaffLine(e);
        TimingFor(n);
        if (!WriteStaffHeader() || !WriteStaff())
            return false;
    }
    // Staves after the last printed one: each goes one staff height and gap below the previous one, with the
    // last printed staff's measure structure.
    if (lines > 0) {
        for (const int32_t staffCount = PartStaffCount(); k < staffCount; ++k) {
            const int32_t instrument = SibeliusInstrument(k);
            if (instrument < 0)
                continue;
            // Here the shift grows before writing, the reverse of the loop above, because the new
            // staff must land below the last printed one and not in its place.
            m_extraPageHeight += MissingStaffHeight(lines - 1);
            m_cursor.SelectStaffLine(lines - 1);
            m_emptyStaffLine = lines - 1;
            TimingFor(k);
            if (!WriteEmptyStaffHeader(instrument, k) || !WriteEmptyStaff())
                return false;
        }
    }
    return true;
}

// Shared by printed and added staves. Calling NewStaff first makes the chunks that follow belong
// to this staff's list.
bool CZud_FIN::WriteStaffHeaderChunk(const CNiffRect& rect, int32_t partId, int32_t staffNumber) {
    finscore& score = *m_container;
    finlist* staff = score.NewStaff();
    chk_StaffHdr* header = staff ? score.NewStaffHdr(staff) : nullptr;
    if (!header)
        return false;
    tag_AnchorOvr* anchor = score.NewTag_AnchorOvr(header);
    tag_AbsPlace* place = anchor ? score.NewTag_AbsPlace(header) : nullptr;
    tag_Width* width = place ? score.NewTag_Width(header) : nullptr;
    tag_Height* height = width ? score.NewTag_Height(header) : nullptr;
    tag_PartID* part = height ? score.NewTag_PartID(header) : nullptr;
    tag_ID* id = part ? score.NewTag_ID(header) : nullptr;
    if (!id)
        return false;
    // The rectangle is measured on the page and not from the system, so the anchor is overridden
    // with the page header's tag. The running shift then applies to the page position directly.
    anchor->SetAnchor(MakeFourCC("pghd"));
    place->SetPlace(int16_t(rect.left), int16_t(rect.top + m_extraPageHeight));
    width->SetWidth(int16_t(rect.right - rect.left));
    height->SetHeight(int16_t(rect.bottom - rect.top));
    part->SetPartID(int16_t(partId));
    id->SetID(int16_t(staffNumber));
    return true;
}

// Needs a selected staff line. If that line has no staff, instrument index 0 and an empty name are
// used, and the name text is still written.
bool CZud_FIN::WriteStaffHeader() {
    const int line = m_cursor.GetStaffLineIndex();
    const CStaffLine* staffLine = m_cursor.GetStaffLine();
    const CStaff* staff = staffLine->GetStaff();
    const CNiffRect rect = m_cursor.GetStaffRect(kNiffScale, line);
    if (!WriteStaffHeaderChunk(rect, MapPartId(staff ? staff->GetInstrumentIndex() : 0),
                               staffLine->GetStaffNumber()))
        return false;
    // The staff's name, as a text marked as one, without position or font.
    const int32_t offset = AddString(staff ? staff->GetName() : std::string());
    if (offset < 0)
        return false;
    finscore& score = *m_container;
    finchunkbase* text = nullptr;
    // The chunk type depends on the width of the string offset. Both are kept through the common
    // base pointer, so that the staff name tag can be attached in one place and a failed creation
    // is caught there too.
    if (m_longOffsets) {
        chk_lText* chunk = score.NewlText();
        if (chunk)
            chunk->SetText(offset);
        text = chunk;
    } else {
        chk_Text* chunk = score.NewText();
        if (chunk)
            chunk->SetText(int16_t(offset));
        text = chunk;
    }
    return text && score.NewTag_StaffName(text);
}

// Takes position and size from the printed line in m_emptyStaffLine, which the caller sets first.
// Unlike a printed staff, it gets no name text.
bool CZud_FIN::WriteEmptyStaffHeader(int32_t instrument, int32_t staffNumber) {
    const CNiffRect rect = m_cursor.GetStaffRect(kNiffScale, m_emptyStaffLine);
    return WriteStaffHeaderChunk(rect, MapPartId(instrument), staffNumber);
}

// Common start of both staff walks; the staff line must already be selected. Origins go back to 0,
// the left end of the line, and the grace group and current chord are dropped so that nothing
// carries over from the staff before.
void CZud_FIN::StartStaffWalk() {
    const CNiffRect rect = m_cursor.GetStaffRect(kNiffScale, m_cursor.GetStaffLineIndex());
    m_cursor.BuildRecords();
    m_staffHeight = rect.bottom - rect.top;
    m_measureOriginX = 0;
    m_eventOriginX = 0;
    m_grace.Clear();
    m_currentChord = nullptr;
    m_currentDuration = nullptr;
}

// Replays just the barlines of the printed line that is selected, so the added staff gets the same
// measures without any events. The times go to the added staff's own timing, made current by the
// caller. A barline counts as the opening one if it is record 0.
bool CZud_FIN::WriteEmptyStaff() {
    StartStaffWalk();
    for (int i = 0; i < m_cursor.GetRecordCount(); ++i) {
        if (m_cursor.GetRecordType(i) != kTagBarline)
            continue;
        m_cursor.SetCurrentRecord(i);
        if (!WriteBarline(i, i == 0))
            return false;
    }
    return !m_failed;
}

// Writes the records in list order. An opening barline is treated apart, since it closes no
// earlier measure; if the line has none, the walk begins with record 0 as an ordinary record.
bool CZud_FIN::WriteStaff() {
    StartStaffWalk();
    const int count = m_cursor.GetRecordCount();
    int first = 0;
    if (count > 0 && m_cursor.GetRecordType(0) == kTagBarline) {
        m_cursor.SetCurrentRecord(0);
        if (!WriteBarline(0, true))
            return false;
        first = 1;
    }
    for (int i = first; i < count; ++i) {
        m_cursor.SetCurrentRecord(i);
        bool stop = false;
        // A false result ends the export only if the handler also set stop. Otherwise the record
        // is passed over and the walk goes on.
        if (!HandleRecord(i, stop) && stop)
            return false;
        // A refusal (a value the file cannot hold, a shared id) ends the export whichever handler met it.
        if (m_failed)
            return false;
        // A clef with no key record right after it gets an empty key signature at its right edge.
        // The sequence clef, key adds nothing; clef, event adds one between the two.
        if (m_cursor.GetRecordType(i) == kTagClef &&
            (i + 1 >= count || m_cursor.GetRecordType(i + 1) != kTagKey)) {
            if (!WriteEmptyKeySignature(m_cursor.GetRecordBox(i).right))
                return false;
        }
    }
    return !m_failed;
}

// Records of other kinds fail the cast and count as not grace.
bool CZud_FIN::IsGraceEvent(int record) const {
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(m_cursor.GetRecordObject(record));
    return event && event->IsGrace();
}

// Barlines and events set stop, so a failure in them ends the export; for other symbols the
// decision is left to HandleSymbolRecord. A grace event returns with its group still open, while a
// barline or an ordinary event closes the group.
bool CZud_FIN::HandleRecord(int record, bool& stop) {
    const uint32_t type = m_cursor.GetRecordType(record);
    if (type == kTagBarline) {
        stop = true;
        const bool written = WriteBarline(record, false);
        m_grace.Clear();
        return written;
    }
    if (type == kTagEvent) {
        stop = true;
        if (IsGraceEvent(record))
            return WriteGraceSlice(record);
        const bool written = WriteEventSlice(record);
        // Cleared after the slice and not before: WriteEventSlice looks at the grace count to tell
        // whether a slice is already open for this event.
        m_grace.Clear();
        return written && FlushDeferredAccelerandos();
    }
    bool handled = false;
    return HandleSymbolRecord(record, type, stop, handled);
}

// ---- Time slices and barlines

bool CZud_FIN::WriteTimeSlice(int type, const CRatio& start, int32_t horizontal, int32_t vertical) {
    // Callers pass type 1 with a measure's start time and type 2 with an event time. The
    // horizontal place is relative to the current measure's origin, and a start time that FitRatio
    // rejects makes the write fail.
    finscore& score = *m_container;
    chk_TimeSlice* slice = score.NewTimeSlice();
    tag_AbsPlace* place = slice ? score.NewTag_AbsPlace(slice) : nullptr;
    if (!place)
        return false;
    int16_t num = 0;
    int16_t den = 0;
    if (!FitRatio(start, num, den))
        return false;
    slice->SetType(uint8_t(type));
    slice->SetStartTime(num, den);
    place->SetPlace(int16_t(horizontal), int16_t(vertical));
    return true;
}

// Ends one measure and begins the next. Except at the opening barline, an event slice at the
// closing time comes first; then come repeat signs and lines, and last the slice that starts the
// new measure. A record that is not a barline is passed over without failing.
bool CZud_FIN::WriteBarline(int record, bool first) {
    auto* barline = dynamic_cast<CBarlineChunk*>(m_cursor.GetRecordObject(record));
    if (!barline)
        return true;
    finscore& score = *m_container;
    CStaffTiming& timing = *m_timing;
    const int32_t x = m_cursor.GetRecordX(record);
    // Both slices are placed from the origin of the measure that is ending, so the origins change
    // only at the end. With barlines at 98 and 164 the second one is placed at 66.
    const int32_t horizontal = x - m_measureOriginX;
    const int32_t vertical = m_staffHeight;
    if (!first) {
        timing.NextEvent(barline->GetMeasureNumber());
        if (!WriteTimeSlice(2, timing.eventTime, horizontal, vertical))
            return false;
    }
    auto repeatSign = [&score](uint8_t logical) {
        chk_RepeatSign* sign = score.NewRepeatSign();
        if (!sign)
            return false;
        sign->SetGraphicalCode(10);
        sign->SetLogicalCode(logical);
        return true;
    };
    // The opening barline is written as a single thin line whatever its own type, and gets no
    // repeat sign.
    const int32_t kind = first ? 1 : barline->GetType();
    // Signs stand on either side of the lines: logical code 2 before them for kinds 5 and 6, code
    // 1 after them for 4, 6, 7 and 8. Kind 6 therefore gets both.
    if (!first && (kind == 5 || kind == 6) && !repeatSign(2))
        return false;
    static constexpr uint8_t kThin = 1;
    static constexpr uint8_t kThick = 2;
    std::vector<uint8_t> lines;
    switch (kind) {
    case 1:
        lines = {kThin};
        break;
    case 2:
        lines = {kThick, kThick};
        break;
    case 3:
        // A final barline is a thin line and a thick one: a thick line alone reads back as a single barline.
        lines = {kThin, kThick};
        break;
    case 4:
    case 7:
    case 8:
        lines = {kThick, kThin};
        break;
    case 5:
        lines = {kThin, kThick};
        break;
    case 6:
        lines = {kThin, kThick, kThin};
        break;
    // An unlisted kind draws no line, but the new measure below is still started.
    default:
        break;
    }
    for (uint8_t type : lines) {
        chk_Barline* chunk = score.NewBarline();
        if (!chunk)
            return false;
        chunk->SetType(type);
        chunk->SetExtendsTo(2);
        chunk->SetNumStaves(1);
    }
    if ((kind == 4 || kind == 6 || kind == 7 || kind == 8) && !repeatSign(1))
        return false;
    // Has to come before the slice, which takes its time from measureStart.
    timing.StartMeasure(barline->GetMeasureNumber(), uint32_t(barline->GetEndingMask()),
                        barline->GetEndingEnd());
    if (!WriteTimeSlice(1, timing.measureStart, horizontal, vertical))
        return false;
    // From here on, positions count from this barline. The event origin moves too, so a symbol
    // that precedes the measure's first event is placed from the barline.
    m_measureOriginX = x;
    m_eventOriginX = x;
    return true;
}

// When a grace group is open, WriteGraceSlice has already moved the time on and written the slice
// this event shares, so just the lyrics remain. A second NextEvent here would advance the timing
// twice for one event.
bool CZud_FIN::WriteEventSlice(int record) {
    if (m_grace.count > 0)
        return WriteEventLyrics(record);
    m_timing->NextEvent(0);
    const int32_t left = m_cursor.GetRecordBox(record).left;
    if (!WriteTimeSlice(2, m_timing->eventTime, left - m_measureOriginX, m_staffHeight))
        return false;
    m_eventOriginX = left;
    return WriteEventLyrics(record);
}

// The first grace event opens the group and writes one slice for it; those that follow find the
// count above 0 and return at once.
bool CZud_FIN::WriteGraceSlice(int record) {
    if (m_grace.count > 0)
        return true;
    if (!OpenGraceGroup(record))
        return false;
    m_timing->NextEvent(0);
    // The slice stands at the main chord's position, because that chord will use it as well.
    // Without a main chord it stands at the grace event's own left edge.
    const int32_t x =
        m_grace.count > 0 && !m_grace.noMainChord ? m_grace.mainX : m_cursor.GetRecordBox(record).left;
    if (!WriteTimeSlice(2, m_timing->eventTime, x - m_measureOriginX, m_staffHeight))
        return false;
    m_eventOriginX = x;
    return true;
}

bool CZud_FIN::WriteEmptyKeySignature(int32_t x) {
    finscore& score = *m_container;
    chk_KeySgn* key = score.NewKeySgn();
    tag_AbsPlace* place = key ? score.NewTag_AbsPlace(key) : nullptr;
    if (!place)
        return false;
    key->SetCode(0);
    // Placed relative to the last slice. Slices sit at m_staffHeight, so the negative height
    // cancels that: with a staff 32 high, 32 - 32 = 0.
    place->SetPlace(int16_t(x - m_eventOriginX), int16_t(-m_staffHeight));
    return true;
}
