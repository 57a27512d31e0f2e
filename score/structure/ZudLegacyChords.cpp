// Older score files: vertical events with their lyrics, rests, chords and note heads, and the symbols
// anchored on them (ties, beams, tuplets, arpeggios).

#include <memory>

#include "score/model/ArpeggioChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/structure/ZudLegacyReader.h"
#include "score/structure/ZudLegacyRecords.h"

namespace {

// Positions on the own staff carry this bit: in staff position words, and in packed heights.
constexpr int32_t kOwnStaffWord = 0x80000;
constexpr int32_t kOwnStaffHeight = 0x8000000;
// Note values above this one in a rest record count bars of a multi-bar rest.
constexpr int32_t kLastNoteValue = 9;
// A rest up to a half note stands on its box's bottom, longer ones on the middle of the box.
constexpr int32_t kLastBottomRestValue = 3;
// The middle line's staff position word, and the words next to it that round onto it.
constexpr int32_t kMiddleLineWord = 0x8004;

// Hands the duration chunk to the event in the voice slot (the first free slot when it is taken or none is
// given); false when every slot is taken.
bool JoinEvent(CVerticalEventChunk* event, CDurationChunk* chunk, int32_t voice) {
    // A zero id marks a free slot. The row must already hold kVoiceCount entries, as it is indexed
    // without a size check. Nothing is linked when the answer is false, so the caller can still
    // drop its chunk.
    std::vector<int32_t>& slots = event->PendingReferences()[CVerticalEventChunk::kVoiceIdRow];
    int32_t slot =
        voice >= 0 && voice < CVerticalEventChunk::kVoiceCount && slots[size_t(voice)] == 0 ? voice : -1;
    for (int32_t i = 0; slot < 0 && i < CVerticalEventChunk::kVoiceCount; ++i) {
        if (slots[size_t(i)] == 0)
            slot = i;
    }
    if (slot < 0)
        return false;
    chunk->SetPendingOwnerId(event->GetId());
    event->SetPendingVoiceId(chunk->GetId(), slot);
    return true;
}

} // namespace

// Builds the event with its lyrics, places it and makes it the one that following stems, tuplets
// and arpeggios attach to. The event cursor is cleared before the placement, so that after a
// failure those records are refused instead of joining the previous event.
bool CZudLegacyReader::ConvertVerticalEvent(const SLegacySymbolRecord& record, int staffIndex) {
    auto event = std::make_unique<CVerticalEventChunk>(NextId());
    event->SetGrace(record.tag == LegacyTag("grcn"));
    if (record.textOffset != 0) {
        std::vector<CZudLegacyTextArea::SVerse> verses;
        if (CZudLegacyTextArea(m_textArea).GetLyric(record.textOffset, verses)) {
            for (size_t line = 0; line < verses.size(); ++line) {
                std::string text = verses[line].text;
                const char separator = LegacyLyricSeparator(verses[line].kind, text);
                event->SetLyric(CVeLyric(text, separator, int(line)), int(line));
            }
        }
    }
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
    CVerticalEventChunk* placed = event.get();
    SLocation where;
    m_symbols.event = nullptr;
    if (!PlaceChunk(std::move(event), staffIndex, record.left + record.offset, record.IsHidden(), &where))
        return false;
    m_symbols.event = placed;
    m_symbols.eventMeasure = where.measure;
    m_symbols.eventFraction = where.fraction;
    m_symbols.eventColumn = where.column;
    return true;
}

// Turns a record into a multi-bar rest count, a rest or a chord; stemFlags of 0 selects the first
// two. The chord cursor is cleared before anything can fail in either branch, so note heads that
// follow a rest or a refused chord do not join an earlier chord.
bool CZudLegacyReader::ConvertStem(const SLegacySymbolRecord& record, int32_t staffSpacing) {
    CVerticalEventChunk* event = m_symbols.event;
    if (!event)
        return false;
    CStemArticulations articulations;
    int32_t fermata = 0;
    LegacyArticulations(record.articulation, articulations, fermata);

    if (record.stemFlags == 0) {
        m_symbols.chord = nullptr;
        if (record.noteValue > kLastNoteValue) {
            const int column = m_symbols.eventColumn;
            if (column < 0 || size_t(column) >= m_rowSystems.size())
                return false;
            // The low seven bits hold the bar count: 132 gives 4. The count goes to the system and
            // no rest chunk is made.
            m_rowSystems[size_t(column)]->SetMultiRestCount(record.noteValue & 127);
            return true;
        }
        const int32_t y =
            record.noteValue <= kLastBottomRestValue ? record.bottom : (record.top + record.bottom) / 2;
        if (staffSpacing <= 0)
            return false;
        // Two steps per staffSpacing, counted down from 0x8008 in 1/256 steps, with 0x77 added for
        // rounding. With spacing 100 and y 240, 240 * 512 / 100 is 1228 and the shift gives
        // 0x8003, which the next test moves onto 0x8004.
        int32_t word = int32_t((0x800800 - int64_t(y) * 512 / staffSpacing + 0x77) >> 8);
        if (word >= kMiddleLineWord - 1 && word <= kMiddleLineWord + 1)
            word = kMiddleLineWord;
        auto rest = std::make_unique<CRestChunk>(NextId(), record.noteValue, record.dots);
        if (!JoinEvent(event, rest.get(), record.voice))
            return false;
        // A rest takes only the fermata; the other decoded articulations are not used for it.
        rest->SetFermata(fermata);
        rest->SetPosition(word | kOwnStaffWord);
        if (record.IsHidden())
            rest->SetHidden(true);
        // The unique_ptr lets go only after every step that can return false; an earlier return
        // deletes the rest.
        m_objects.push_back(rest.release());
        return true;
    }

    auto chord = std::make_unique<CStemChunk>(NextId(), record.noteValue, record.dots);
    m_symbols.chord = nullptr;
    if (!JoinEvent(event, chord.get(), record.voice))
        return false;
    chord->SetArticulations(articulations);
    // The heads are arranged again once they are linked (UpdateLegacyChords after the load resolves them).
    if (event->IsGrace())
        chord->SetStemLength(chord->GetStemLength() * 3 / 4);
    chord->SetFermata(fermata);
    // The sign of the length carries the direction, so a stem without the up flag gets it negated.
    if ((record.stemFlags & SLegacySymbolRecord::kStemUp) == 0)
        chord->SetStemLength(-chord->GetStemLengthRaw());
    if (record.IsHidden())
        chord->SetHidden(true);
    m_symbols.chord = chord.get();
    // Kept for later records: ConvertBeam reads the stem's ends from it and ConvertTuplet the
    // voice.
    m_symbols.chordRecord = record;
    m_objects.push_back(chord.release());
    return true;
}

bool CZudLegacyReader::ConvertNote(const SLegacySymbolRecord& record) {
    CStemChunk* chord = m_symbols.chord;
    if (!chord)
        return false;
    // An accidental byte the model does not know reads as none, as in current files.
    const auto accidental = uint8_t(record.accidental);
    // The step byte becomes a staff position word: 128 gives 0x8000, and 132 the middle line's
    // 0x8004.
    auto note = std::make_unique<CNoteChunk>(
        NextId(), (record.step + 0x7F80) | kOwnStaffWord,
        CNoteChunk::IsValidAccidental(accidental) ? accidental : CNoteChunk::kAccidentalNone);
    note->PrepareReferences();
    note->PendingReferences()[CNoteChunk::kStemRow].assign(1, chord->GetId());
    chord->AddPendingNoteId(note->GetId());
    if (record.IsHidden())
        note->SetHidden(true);
    // Tie records that follow attach to this note.
    m_symbols.note = note.get();
    m_objects.push_back(note.release());
    return true;
}

// A "tieb" record creates a tie starting at the current note; any other tag ends the tie stored
// under the same oldId there. An end whose start is not in the map is refused.
bool CZudLegacyReader::ConvertTie(const SLegacySymbolRecord& record, int staffIndex) {
    CNoteChunk* note = m_symbols.note;
    if (!note)
        return false;
    if (record.tag == LegacyTag("tieb")) {
        auto* tie = new CTieChunkData(NextId());
        AddSpanningToStaff(tie, staffIndex);
        m_symbolMaps.ties[record.oldId] = tie;
        tie->SetBelow(record.points[0].y < record.points[1].y);
        if (record.IsHidden())
            tie->SetHidden(true);
        // The flags are crossed: the tie keeps its first note under true, while that note keeps
        // the tie under false. The end record below uses the reverse pair.
        tie->SetPendingNoteId(true, note->GetId());
        note->SetPendingTieId(false, tie->GetId());
        return true;
    }
    const auto found = m_symbolMaps.ties.find(record.oldId);
    if (found == m_symbolMaps.ties.end())
        return false;
    found->second->SetPendingNoteId(false, note->GetId());
    note->SetPendingTieId(true, found->second->GetId());
    return true;
}

// A "beam" record creates the beam and then runs on like a continuation, so that its own chord
// joins too. Continuations find the beam by oldId, and each adds the current chord.
bool CZudLegacyReader::ConvertBeam(const SLegacySymbolRecord& record, int staffIndex, int32_t staffSpacing) {
    if (record.tag == LegacyTag("beam")) {
        auto* beam = new CBeamChunkData(NextId());
        AddSpanningToStaff(beam, staffIndex);
        if (record.IsHidden())
            beam->SetHidden(true);
        m_symbolMaps.beams[record.oldId] = {beam, 0};
    }
    const auto found = m_symbolMaps.beams.find(record.oldId);
    if (found == m_symbolMaps.beams.end())
        return false;
    // A beam record without a chord still makes its beam; a continuation without one is lost.
    CStemChunk* chord = m_symbols.chord;
    if (!chord)
        return record.tag == LegacyTag("beam");
    const SLegacySymbolRecord& chordRecord = m_symbols.chordRecord;
    // The beam meets a stem at its free end: the top of an upward stem, the bottom of a downward
    // one.
    const bool up = (chordRecord.stemFlags & SLegacySymbolRecord::kStemUp) != 0;
    int32_t height = 0;
    if (!LegacyPackedHeight(up ? chordRecord.top : chordRecord.bottom, staffSpacing, height))
        return false;
    SLegacySymbolMaps::SBeam& entry = found->second;
    // The first joined chord sets the begin height and each later one overwrites the end height,
    // so the last decides. As only joined chords are counted, a beam record without a chord leaves
    // the begin height to the next chord.
    if (entry.stems == 0)
        entry.beam->SetBeginHeight(height | kOwnStaffHeight);
    else
        entry.beam->SetEndHeight(height | kOwnStaffHeight);
    ++entry.stems;
    entry.beam->PendingReferences()[CLongChunkData::kChunkRow].push_back(chord->GetId());
    chord->AddPendingPartnerId(entry.beam->GetId());
    return true;
}

// The start record makes a tuplet that spans just the current event, and a later "tup~" record
// with the same oldId stretches it by moving the end marker. With a start at fraction 100 the
// markers stand at 99 and 101; an end record at fraction 300 moves the second to 301.
bool CZudLegacyReader::ConvertTuplet(const SLegacySymbolRecord& record, int staffIndex,
                                     int32_t staffSpacing) {
    if (!m_symbols.event || !m_symbols.eventMeasure)
        return false;
    CMeasure* measure = m_symbols.eventMeasure;
    const int32_t fraction = m_symbols.eventFraction;
    if (record.tag == LegacyTag("tup~")) {
        // The end marker moves to the current event.
        const auto found = m_symbolMaps.tupletEnds.find(record.oldId);
        if (found == m_symbolMaps.tupletEnds.end())
            return false;
        CLongChunkEnd* end = found->second;
        // The end can lie in another measure than the start, so the marker's measure reference is
        // replaced along with its position.
        end->PendingReferences()[0].assign(1, measure->GetId());
        measure->AddChunkIdRef(end->GetId());
        end->SetMeasurePosition(fraction + 1);
        return true;
    }
    int32_t height = 0;
    // Checked before the tuplet is created, so a failure leaves nothing behind.
    if (!LegacyPackedHeight((record.top + record.bottom) / 2, staffSpacing, height))
        return false;
    auto* tuplet = new CTupletChunkData(NextId());
    AddSpanningToStaff(tuplet, staffIndex);
    tuplet->SetBracketHeight(0, height | kOwnStaffHeight);
    tuplet->SetBracketHeight(1, height | kOwnStaffHeight);
    tuplet->SetRatio(record.actual, record.normal, LegacyTupletText(record.actual, record.normal));
    if (m_symbols.chord)
        tuplet->SetVoice(m_symbols.chordRecord.voice);
    // One unit before and after the event, so that the event itself lies between the markers.
    PlaceMarkerAt(tuplet, true, measure, fraction - 1);
    m_symbolMaps.tupletEnds[record.oldId] = PlaceMarkerAt(tuplet, false, measure, fraction + 1);
    if (record.IsHidden())
        tuplet->SetHidden(true);
    return true;
}

bool CZudLegacyReader::ConvertArpeggio(const SLegacySymbolRecord& record, int32_t staffSpacing) {
    CVerticalEventChunk* event = m_symbols.event;
    if (!event || staffSpacing <= 0)
        return false;
    auto arpeggio = std::make_unique<CArpeggioChunk>(NextId(), record.arrow != 0 ? 1 : 0);
    arpeggio->PrepareReferences();
    arpeggio->PendingReferences()[CArpeggioChunk::kOwnerRow].assign(1, event->GetId());
    event->SetPendingVoiceId(arpeggio->GetId(), CVerticalEventChunk::kArpeggioSlot);
    // Two steps per staffSpacing down from 0x8008, as for rests but without rounding: a top of
    // twice the spacing gives 0x8004. The 64-bit product keeps large coordinates from overflowing.
    const int32_t top = int32_t(0x8008 - int64_t(record.top) * 2 / staffSpacing) | kOwnStaffWord;
    const int32_t bottom = int32_t(0x8008 - int64_t(record.bottom) * 2 / staffSpacing) | kOwnStaffWord;
    arpeggio->SetRange(top, bottom);
    // The lookup inserts a null pointer for a new oldId, so the first arpeggio connects to nothing
    // and each later one is joined to its predecessor. Being a reference, previous also updates
    // the map when it is set below.
    CArpeggioChunk*& previous = m_symbolMaps.arpeggios[record.oldId];
    if (previous)
        previous->ConnectTo(arpeggio.get(), true);
    // An option of 0 leaves the arpeggio's own roll length in place.
    if (record.option != 0)
        arpeggio->SetRollLength(uint8_t(record.option));
    if (record.IsHidden())
        arpeggio->SetHidden(true);
    previous = arpeggio.get();
    m_objects.push_back(arpeggio.release());
    return true;
}
