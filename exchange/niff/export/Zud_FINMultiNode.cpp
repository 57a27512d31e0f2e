/*
 * Writes each spanning symbol as a chain of chunks: the start node takes a fresh id from NewNiffId
 * and announces how many nodes follow, and the later nodes find that id again with LookUpNiffId.
 * The writers return true when there is nothing to write and false when an id, string, chunk or
 * tag cannot be made. Slur starts wait in m_slurStarts and trill marks may wait in m_trillRecords
 * until FlushSlurStarts and FlushTrills write them with a later chord. Beams, slur ends and trill
 * marks depend on m_currentChord, and tuplet ends on m_currentDuration, so the chord has to be
 * written first.
 */
#include <cstdint>
#include <deque>

#include "exchange/niff/export/Zud_FIN.h"
#include "exchange/niff/export/Zud_FINWriting.h"
#include "exchange/niff/format/FinScore.h"
#include "score/layout/ChunkHitRect.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"

// The writers of symbols that NIFF writes as several nodes sharing one ID: beams, ties, slurs, hairpins,
// octave lines, tuplets, trills, glissandos and arpeggios. The id maps and the counter live for the whole
// file, so a symbol that starts on one staff line and ends on a later one (or a later page) carries the same
// id at both ends; an end whose start was never written finds no id.

using namespace niff_writing;

namespace {

// The data object of a start or end marker record; null for anything else.
CLongChunkData* MarkerData(CChunk* object) {
    // A missing object and one of another class both make the cast null, which callers take as
    // nothing to write rather than as a failure.
    const auto* marker = dynamic_cast<const CLongChunkEnd*>(object);
    return marker ? marker->GetData() : nullptr;
}

// The staff position word 0x8800600 (step 6 of the own staff) in the shifted form of positioned symbols:
// marks whose height lies above it are written above the staff.
constexpr int32_t kFourthLineShifted = 0x8800600;

// Horizontal distance of the extra tie nodes at a system break from their notes: 1/5 inch.
constexpr int32_t kTieBreakOffset = 60;

// The 'acdl' shape of a trill's accidental mark.
uint8_t TrillAccidentalShape(uint8_t mark) {
    // The caller has already skipped mark 0, so shape 0 is reached only by a mark that is neither
    // natural, flat nor sharp.
    switch (mark) {
    case CNoteChunk::kNatural:
        return 3;
    case CNoteChunk::kFlat:
        return 2;
    case CNoteChunk::kSharp:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// ---- Beams

bool CZud_FIN::WriteBeam(int /*record*/) {
    // The beam is found through the current chord and the record is ignored. A chord without a
    // beam counts as success.
    CStemChunk* chord = m_currentChord;
    CLongChunkData* beam = chord ? static_cast<CLongChunkData*>(chord->GetBeam()) : nullptr;
    if (!beam)
        return true;
    finscore& s = *m_container;
    int32_t left = 0;
    int32_t right = 0;
    chord->GetPartialBeamCounts(left, right, true);
    chk_Beam* chunk = s.NewBeam();
    if (!chunk)
        return false;
    chunk->SetPartsLeft(uint8_t(left));
    chunk->SetPartsRight(uint8_t(right));
    // The first listed chord makes the id and states the node count; each later chord only repeats
    // the id. For a beam over four chords the first node carries the id and the count 4, and the
    // other three carry the id alone.
    if (beam->IsFirstListed(chord)) {
        const int count = beam->GetAssociatedCount();
        // A beam over one chord is one node: no id to share.
        if (count == 1)
            return true;
        const int32_t id = NewNiffId(kIdBeam, beam->GetId());
        return id >= 0 && AddId(s, chunk, id) && AddNumNodes(s, chunk, count);
    }
    // The id is copied out before the last chord drops the map entry. In the other order the last
    // node would find nothing.
    const int32_t id = LookUpNiffId(kIdBeam, beam->GetId());
    if (beam->IsLastListed(chord))
        ForgetNiffId(kIdBeam, beam->GetId());
    return AddIdUnlessNegative(s, chunk, id);
}

// ---- Ties

bool CZud_FIN::WriteTie(CTieChunkData* tie, CNoteChunk* note) {
    // The note decides which end is written: the tie's start note opens the id and its end note
    // closes it, so the same tie is passed in once for each of its notes.
    if (!tie || !note)
        return true;
    finscore& s = *m_container;
    const CNoteChunk* start = tie->GetStartNote();
    const CNoteChunk* end = tie->GetEndNote();
    // A note without a hit rectangle is treated like one on another staff line, so the tie gets
    // four nodes.
    const CChunkHitRect* startRect = start ? start->GetFirstHitRect() : nullptr;
    const CChunkHitRect* endRect = end ? end->GetFirstHitRect() : nullptr;
    // Two nodes when both notes stand on one staff line, four across a system break.
    const int nodes = startRect && endRect && startRect->GetStaffLine() == endRect->GetStaffLine() ? 2 : 4;
    // Makes one tie node with its place and id, or returns null at the first step that fails. The
    // vertical offset is 0 for all tie nodes.
    auto node = [&](int32_t horizontal, int32_t id) -> chk_Tie* {
        chk_Tie* chunk = s.NewTie();
        return chunk && AddAbsPlace(s, chunk, horizontal, 0) && AddId(s, chunk, id) ? chunk : nullptr;
    };
    if (note == start) {
        const int32_t id = NewNiffId(kIdTie, tie->GetId());
        if (id < 0)
            return false;
        // The first node alone carries the node count, the direction and the hidden flag. Across a
        // break the four nodes are the start, a node at +60 marked as system end, a node at -60
        // marked as system start, and the end.
        chk_Tie* first = node(0, id);
        tag_TieDir* direction = first && AddNumNodes(s, first, nodes) ? s.NewTag_TieDir(first) : nullptr;
        if (!direction)
            return false;
        direction->SetDirection(tie->GetBelow() ? 2 : 1);
        if (!AddInvisible(s, first, tie->IsHidden()))
            return false;
        if (nodes == 4) {
            chk_Tie* breakNode = node(kTieBreakOffset, id);
            if (!breakNode || !s.NewTag_MEndSys(breakNode))
                return false;
        }
        return true;
    }
    // A note that is neither end of the tie writes nothing.
    if (note != end)
        return true;
    const int32_t id = LookUpNiffId(kIdTie, tie->GetId());
    ForgetNiffId(kIdTie, tie->GetId());
    // The node for the start of the new system goes before the end node, so the nodes stay in the
    // order in which the curve runs.
    if (nodes == 4) {
        chk_Tie* breakNode = node(-kTieBreakOffset, id);
        if (!breakNode || !s.NewTag_MStartSys(breakNode))
            return false;
    }
    return node(0, id) != nullptr;
}

// ---- Slurs

bool CZud_FIN::WriteSlurMarker(int record) {
    // A start marker is only queued here, for FlushSlurStarts to write. An end marker is written
    // at once, placed relative to the current chord.
    CLongChunkData* slur = MarkerData(m_cursor.GetRecordObject(record));
    if (!slur)
        return true;
    if (m_cursor.GetRecordType(record) == MakeTag("slu[")) {
        // The start node is anchored on the next chord.
        m_slurStarts.push_back(slur);
        return true;
    }
    // Without a current chord, or with one that has no record in the cursor, there is no point to
    // measure from and the end is dropped without an error.
    const int chordRecord = m_currentChord ? m_cursor.FindRecord(m_currentChord) : -1;
    if (chordRecord < 0)
        return true;
    const int32_t id = LookUpNiffId(kIdSlur, slur->GetId());
    // An id whose low 16 bits are all set equals -1 once cut to 16 bits, so it is treated as no
    // id.
    if (id < 0 || (uint32_t(id) & 0xFFFFu) == 0xFFFFu)
        return true;
    finscore& s = *m_container;
    int32_t cx = 0;
    int32_t cy = 0;
    GetChordReferencePoint(chordRecord, cx, cy);
    int32_t x2 = 0;
    int32_t y2 = 0;
    int32_t x3 = 0;
    int32_t y3 = 0;
    // Point 3 is where the curve ends and point 2 is the control point before it. With the chord
    // at (100, 40), point 3 at (130, 20) and point 2 at (120, 10), the node is placed at (30, -20)
    // and its incoming handle is (-10, -10).
    m_cursor.GetRecordPoint(record, 2, x2, y2);
    m_cursor.GetRecordPoint(record, 3, x3, y3);
    chk_Slur* chunk = s.NewSlur();
    tag_BezierIn* bezier = chunk && AddAbsPlace(s, chunk, x3 - cx, y3 - cy) && AddId(s, chunk, id)
                               ? s.NewTag_BezierIn(chunk)
                               : nullptr;
    if (!bezier)
        return false;
    bezier->SetOffset(Low16(x2 - x3), Low16(y2 - y3));
    // The id is dropped only after the end node is complete.
    ForgetNiffId(kIdSlur, slur->GetId());
    return true;
}

// Writes the waiting slur starts relative to the chord whose record is passed. The queue is
// swapped into a local first, so m_slurStarts is already empty when a step fails and no start is
// written twice.
bool CZud_FIN::FlushSlurStarts(int chordRecord) {
    finscore& s = *m_container;
    std::deque<CLongChunkData*> waiting;
    waiting.swap(m_slurStarts);
    for (CLongChunkData* slur : waiting) {
        // The curve comes from the start marker's record, or from the end marker's when the start is not on
        // this staff line.
        int record = m_cursor.FindRecord(slur->GetStart());
        if (record < 0)
            record = m_cursor.FindRecord(slur->GetEnd());
        // A slur with neither marker on this line gets no id. Its end marker then finds none
        // either and is skipped in WriteSlurMarker, so no half slur is left.
        if (record < 0)
            continue;
        int32_t cx = 0;
        int32_t cy = 0;
        GetChordReferencePoint(chordRecord, cx, cy);
        int32_t x0 = 0;
        int32_t y0 = 0;
        int32_t x1 = 0;
        int32_t y1 = 0;
        // Point 0 is the start of the curve and point 1 the control point after it. A start at
        // (50, 60) with the control point at (70, 40) gives the handle (20, -20) and direction 1,
        // because y grows downward and 60 is not less than 40.
        m_cursor.GetRecordPoint(record, 0, x0, y0);
        m_cursor.GetRecordPoint(record, 1, x1, y1);
        const int32_t id = NewNiffId(kIdSlur, slur->GetId());
        if (id < 0)
            return false;
        chk_Slur* chunk = s.NewSlur();
        if (!chunk || !AddAbsPlace(s, chunk, x0 - cx, y0 - cy) || !AddId(s, chunk, id) ||
            !AddNumNodes(s, chunk, 2))
            return false;
        tag_TieDir* direction = s.NewTag_TieDir(chunk);
        if (!direction)
            return false;
        // A first control point below the start bends the curve downward.
        direction->SetDirection(y0 < y1 ? 2 : 1);
        tag_BezierOut* bezier = s.NewTag_BezierOut(chunk);
        if (!bezier)
            return false;
        bezier->SetOffset(Low16(x1 - x0), Low16(y1 - y0));
        if (!AddInvisible(s, chunk, slur->IsHidden()))
            return false;
    }
    return true;
}

// ---- Hairpins and octave lines

bool CZud_FIN::WriteHairpin(int record) {
    // Both ends of a hairpin come here and the record type tells them apart.
    CLongChunkData* hairpin = MarkerData(m_cursor.GetRecordObject(record));
    if (!hairpin)
        return true;
    finscore& s = *m_container;
    chk_Hairpin* chunk = s.NewHairpin();
    if (!chunk)
        return false;
    // The end node has shape 0 and only an id, since the start node has already given the width
    // and height of the whole hairpin.
    if (m_cursor.GetRecordType(record) == MakeTag("dyn]")) {
        chunk->SetShape(0);
        const int32_t id = LookUpNiffId(kIdHairpin, hairpin->GetId());
        ForgetNiffId(kIdHairpin, hairpin->GetId());
        return AddIdUnlessNegative(s, chunk, id);
    }
    // Kind 1 becomes shape 2 and any other kind shape 1.
    chunk->SetShape(hairpin->GetType() == 1 ? 2 : 1);
    const int32_t id = NewNiffId(kIdHairpin, hairpin->GetId());
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return id >= 0 && AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.top - m_staffHeight) &&
           AddWidth(s, chunk, box.right - box.left) && AddHeight(s, chunk, box.bottom - box.top) &&
           AddId(s, chunk, id) && AddNumNodes(s, chunk, 2) && AddInvisible(s, chunk, hairpin->IsHidden());
}

// Both ends share the code below. A start sets the octave count and kind to 1 and has a text and a
// direction, while an end leaves count, kind and direction at 0 and text at -1.
bool CZud_FIN::WriteOctaveLine(int record) {
    CLongChunkData* line = MarkerData(m_cursor.GetRecordObject(record));
    if (!line)
        return true;
    finscore& s = *m_container;
    const bool start = m_cursor.GetRecordType(record) == MakeTag("al8[");
    int32_t id = -1;
    int32_t text = -1;
    uint8_t direction = 0;
    if (start) {
        id = NewNiffId(kIdOctaveLine, line->GetId());
        if (id < 0)
            return false;
        // Kind 5 raises the written octave.
        direction = line->GetType() == 5 ? 1 : 2;
        text = AddString(direction == 1 ? "8va" : "8vb");
        if (text < 0)
            return false;
    } else {
        id = LookUpNiffId(kIdOctaveLine, line->GetId());
        ForgetNiffId(kIdOctaveLine, line->GetId());
    }
    finchunkbase* chunk = nullptr;
    // The two chunk forms differ in the room for the string offset: the long one takes it whole,
    // the short one only its low 16 bits. If either cannot be made, chunk stays null and the test
    // below reports the failure.
    if (m_longOffsets) {
        if (chk_lOctaveSign* sign = s.NewlOctaveSign()) {
            sign->SetNumOctaves(start ? 1 : 0);
            sign->SetDirection(direction);
            sign->SetKind(start ? 1 : 0);
            sign->SetText(text);
            chunk = sign;
        }
    } else if (chk_OctaveSign* sign = s.NewOctaveSign()) {
        sign->SetNumOctaves(start ? 1 : 0);
        sign->SetDirection(direction);
        sign->SetKind(start ? 1 : 0);
        sign->SetText(Low16(text));
        chunk = sign;
    }
    if (!chunk || !AddId(s, chunk, id))
        return false;
    if (!start)
        return true;
    // Only the start is placed and sized. Its vertical place is the bottom of the box, where a
    // hairpin uses the top.
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddWidth(s, chunk, box.right - box.left) && AddNumNodes(s, chunk, 2) &&
           AddInvisible(s, chunk, line->IsHidden());
}

// ---- Tuplets

bool CZud_FIN::WriteTuplet(int record) {
    // The marker's data must also be tuplet data; any other spanning kind is passed over.
    auto* tuplet = dynamic_cast<CTupletChunkData*>(MarkerData(m_cursor.GetRecordObject(record)));
    if (!tuplet)
        return true;
    finscore& s = *m_container;
    const bool start = m_cursor.GetRecordType(record) == MakeTag("tup[");
    const int count = tuplet->GetAssociatedCount();
    // This test comes before the scaling below, so a start without chords leaves the timing as it
    // was.
    if (start && count == 0)
        return true;
    // With three in the time of two, a last duration of 1/8 becomes 1/8 × 2/3 = 1/12. If either
    // number is zero or negative the duration stays unscaled, which also keeps zero out of the
    // denominator.
    const int32_t actual = tuplet->GetActual();
    const int32_t normal = tuplet->GetNormal();
    // The next event slice moves by the tuplet-scaled value.
    if (actual > 0 && normal > 0)
        m_timing->lastDuration =
            (m_timing->lastDuration * CRatio(uint64_t(normal), uint64_t(actual))).Reduced();
    chk_Tuplet* chunk = s.NewTuplet();
    if (!chunk)
        return false;
    if (!start) {
        // The id stays in the map until the current chord or rest is the last one listed, because
        // nodes written before that still need it.
        const int32_t id = LookUpNiffId(kIdTuplet, tuplet->GetId());
        if (tuplet->IsLastListed(m_currentDuration))
            ForgetNiffId(kIdTuplet, tuplet->GetId());
        return AddId(s, chunk, id);
    }
    const int32_t id = NewNiffId(kIdTuplet, tuplet->GetId());
    if (id < 0)
        return false;
    tag_TupletDes* description = s.NewTag_TupletDes(chunk);
    if (!description)
        return false;
    // Each half of the ratio is stored as a fraction over 1, so a triplet is written as 3/1 and
    // 2/1.
    description->SetFirst(Low16(actual), 1);
    description->SetSecond(Low16(normal), 1);
    description->SetBytes(0, 0);
    // A bracket higher than the fourth line gives side 1, above, and any other gives 2, below. The
    // node count is one more than the associated chords, so a tuplet of three announces 4.
    return AddLogPlace(s, chunk, 0, tuplet->GetBracketHeight(0) > kFourthLineShifted ? 1 : 2) &&
           AddInvisible(s, chunk, tuplet->IsHidden()) && AddId(s, chunk, id) &&
           AddNumNodes(s, chunk, count + 1);
}

// ---- Trills

bool CZud_FIN::QueueTrillStart(int record) {
    // A start is matched to a chord by the left edge of its box, an end by the right edge.
    CLongChunkData* trill = MarkerData(m_cursor.GetRecordObject(record));
    if (!trill)
        return true;
    return WriteOrQueueTrillMark(record, m_cursor.GetRecordBox(record).left);
}

// A trill start written as a single node takes no id, so an end without one has no partner node
// and is skipped.
bool CZud_FIN::QueueTrillEnd(int record) {
    CLongChunkData* trill = MarkerData(m_cursor.GetRecordObject(record));
    if (!trill || LookUpNiffId(kIdTrill, trill->GetId()) < 0)
        return true;
    return WriteOrQueueTrillMark(record, m_cursor.GetRecordBox(record).right);
}

// The distance is measured from x to the left edges of the two chord boxes. With the current chord
// at 100 and the next at 200, x = 160 is queued because 40 < 60, while x = 150 is written now
// because a tie stays with the current chord. The 64-bit differences cannot overflow.
bool CZud_FIN::WriteOrQueueTrillMark(int record, int32_t x) {
    // The mark goes with the chord it stands nearer to: the current one now, or the next one when that chord
    // is written.
    const int next = m_cursor.FindNextRecord(record, MakeTag("stem"));
    const int current = m_currentChord ? m_cursor.FindRecord(m_currentChord) : -1;
    if (current >= 0) {
        if (next >= 0 && int64_t(m_cursor.GetRecordBox(next).left) - x <
                             int64_t(x) - m_cursor.GetRecordBox(current).left) {
            m_trillRecords.push_back(record);
            return true;
        }
        return WriteTrill(record);
    }
    // Before the first chord the mark can only wait for a following one. If there is none it is
    // dropped and the export goes on.
    if (next >= 0)
        m_trillRecords.push_back(record);
    return true;
}

// Takes the whole queue into a local before writing, so the member is free for new marks. A
// failure stops the loop and the marks after it are not kept.
bool CZud_FIN::FlushTrills(int /*chordRecord*/) {
    std::deque<int> waiting;
    waiting.swap(m_trillRecords);
    for (int record : waiting) {
        if (!WriteTrill(record))
            return false;
    }
    return true;
}

// Writes one mark, either straight from WriteOrQueueTrillMark or later from FlushTrills.
bool CZud_FIN::WriteTrill(int record) {
    auto* trill = dynamic_cast<CTrillChunkData*>(MarkerData(m_cursor.GetRecordObject(record)));
    if (!trill)
        return true;
    finscore& s = *m_container;
    chk_Ornament* chunk = s.NewOrnament();
    if (!chunk)
        return false;
    // The end node repeats the wavy shape 10 and the id; width, side and accidental belong to the
    // start node.
    if (m_cursor.GetRecordType(record) == MakeTag("tri]")) {
        chunk->SetShape(10);
        const int32_t id = LookUpNiffId(kIdTrill, trill->GetId());
        ForgetNiffId(kIdTrill, trill->GetId());
        return AddId(s, chunk, id);
    }
    // A wavy line that reaches past the next chord makes the trill a two-node symbol.
    const CNiffRect box = m_cursor.GetRecordBox(record);
    // The search starts at the cursor's current record, not the trill's own, because a queued mark
    // is written while the walk is at a later chord. It goes to the next event first and then to
    // that event's chord, so other stems of the current event do not count. A box from 100 to 260
    // with the next chord at 240 makes two nodes; with that chord at 300 it makes one.
    const int event = m_cursor.FindNextRecord(m_cursor.GetCurrentRecord(), MakeTag("vert"));
    const int chord = event >= 0 ? m_cursor.FindNextRecord(event, MakeTag("stem")) : -1;
    if (chord >= 0 && m_cursor.GetRecordBox(chord).left < box.right) {
        chunk->SetShape(10);
        // An id is made only in this branch, and QueueTrillEnd relies on that to tell whether an
        // end node is due.
        const int32_t id = NewNiffId(kIdTrill, trill->GetId());
        if (id < 0 || !AddWidth(s, chunk, box.right - box.left) || !AddNumNodes(s, chunk, 2) ||
            !AddId(s, chunk, id))
            return false;
    } else {
        chunk->SetShape(7);
    }
    if (!AddInvisible(s, chunk, trill->IsHidden()) ||
        !AddLogPlace(s, chunk, 0, trill->GetBasePitch() < kFourthLineShifted ? 2 : 1))
        return false;
    // The accidental is a chunk of its own after the ornament, reduced in size, anchored to it by
    // the 'ornm' code and set above it.
    if (const uint8_t mark = trill->GetExtraFlag(); mark != 0) {
        chk_Accidental* sign = s.NewAccidental();
        if (!sign)
            return false;
        sign->SetShape(TrillAccidentalShape(mark));
        return s.NewTag_SmallSize(sign) && AddAnchor(s, sign, MakeFourCC("ornm")) &&
               AddLogPlace(s, sign, 0, 1);
    }
    return true;
}

// ---- Glissandos and arpeggios

bool CZud_FIN::WriteGlissando(CNoteChunk* note, uint32_t& anchor) {
    // Side 0 is handled before side 1, so a note that ends one glissando and starts another writes
    // the end first. The anchor is read and updated: 0 means that none is added, and after a
    // glissando it becomes 'glis', so the second one, and the arpeggio that WriteNoteHead writes
    // next, are anchored to that.
    finscore& s = *m_container;
    for (int32_t side = 0; side < 2; ++side) {
        const CGlissChunkData* glissando = note->GetGlissando(side);
        if (!glissando)
            continue;
        int32_t id = -1;
        if (side == 0) {
            // The glissando ends at the note.
            id = LookUpNiffId(kIdGlissando, glissando->GetId());
            ForgetNiffId(kIdGlissando, glissando->GetId());
        } else {
            id = NewNiffId(kIdGlissando, glissando->GetId());
            if (id < 0)
                return false;
        }
        chk_Glissando* chunk = s.NewGlissando();
        if (!chunk || !AddId(s, chunk, id) || (anchor != 0 && !AddAnchor(s, chunk, anchor)))
            return false;
        anchor = MakeFourCC("glis");
    }
    return true;
}

// Called for the outer notes of an arpeggio chain, once for each node.
bool CZud_FIN::WriteArpeggio(CArpeggioChunk* arpeggio, uint32_t anchor) {
    if (!arpeggio)
        return true;
    finscore& s = *m_container;
    // The arpeggios of one chain across staves share the id of the chain's first.
    const int32_t key = arpeggio->GetChainFirst()->GetId();
    // The first call for a chain finds no id and makes one, and later calls reuse it. Unlike the
    // other writers, this one leaves the id in the map, because it does not know which call is the
    // last.
    int32_t id = LookUpNiffId(kIdArpeggio, key);
    if (id < 0) {
        id = NewNiffId(kIdArpeggio, key);
        if (id < 0)
            return false;
    }
    chk_Arpeggio* chunk = s.NewArpeggio();
    if (!chunk)
        return false;
    chunk->SetShape(0);
    return AddId(s, chunk, id) && (anchor == 0 || AddAnchor(s, chunk, anchor));
}
