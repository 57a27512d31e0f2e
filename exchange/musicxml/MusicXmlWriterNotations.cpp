// Notations and directions of the MusicXML writer: the notations of a note (ties, slurs, tuplets, glissandi,
// ornaments and tremolos, technical marks with frets and strings, articulations, fermata, arpeggio) and the
// direction elements of a measure (dynamics, wedges, octave shifts, pedal marks and the steps of pedal lines,
// rehearsal marks, tempo, tempo-change and expression words, styled texts, metronome marks, jump words and
// signs at barlines).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "exchange/musicxml/MusicXmlWriter.h"
#include "exchange/musicxml/XmlTextWriter.h"
#include "score/instruments/TextStyle.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"

namespace {

// A vertical position word (1/256 staff step units) not above staff step 6 places a direction below.
constexpr int32_t kHighestBelow = 0x08800600;
// The text direction divides its page-unit distances by this in both axes, so 540 page units
// become 10 tenths, which MusicXML defines as the space between two staff lines.
constexpr double kPageUnitsPerTenthReal = 54.0;
// Index of "f" in the name table of WriteDynamicsDirection. The table and this constant have to
// change together, because the forte velocity is the base of the written percentage.
constexpr int32_t kForteKind = 8;
// As a signed byte 0xFE is -2, so the two up-bow codes are the same value with opposite signs.
// WriteTechnical reads the field unsigned and therefore compares with 0xFE and not with -2.
constexpr uint8_t kUpBowAbove = 0xFE;
constexpr uint8_t kUpBowBelow = 2;

// Placement value of a position word: 1 below, -1 above.
int PlacementOf(int32_t word) {
    // The whole word is compared, staff-selector bits included. The low part of the limit, 0x600,
    // is step 6 times 256: 0x08800600 still gives 1 (below), while 0x08800700, one step higher,
    // gives -1 (above).
    return word <= kHighestBelow ? 1 : -1;
}

void WritePlacement(CXmlTextWriter& xml, bool above) {
    xml.WriteAttribute("placement", std::string_view(above ? "above" : "below"));
}

// The second argument of StartElement marks an element without content, which closes itself and
// gets no EndElement. The third says that attributes follow, and then CloseStartTag has to end the
// tag once they are written.
void WriteEmptyWithPlacement(CXmlTextWriter& xml, const char* name, bool above) {
    xml.StartElement(name, true, true);
    WritePlacement(xml, above);
    xml.CloseStartTag();
}

// An accidental mark: placement 1 above, -1 below, 0 none. A code that names no accidental writes nothing.
void WriteAccidentalMark(CXmlTextWriter& xml, uint8_t code, int placement) {
    const char* name = CMusicXmlWriter::AccidentalName(code);
    if (!name)
        return;
    // The attribute flag has to agree with the branch below: CloseStartTag is called only when a
    // placement was announced.
    xml.StartElement("accidental-mark", false, placement != 0);
    if (placement != 0) {
        WritePlacement(xml, placement > 0);
        xml.CloseStartTag();
    }
    xml.WriteText(std::string_view(name));
    xml.EndElement();
}

// The head lies in the range of its event's arpeggio.
bool InArpeggio(const CNoteChunk& head) {
    // A head may lack a chord, its chord an event, and the event an arpeggio; a missing link means
    // no arpeggio. WriteNotations relies on these checks and follows the same chain later without
    // testing it again.
    const CStemChunk* chord = head.GetStemChunk();
    const CVerticalEventChunk* event = chord ? chord->GetVerticalEvent() : nullptr;
    const CArpeggioChunk* arpeggio = event ? event->GetArpeggio() : nullptr;
    return arpeggio && arpeggio->CoversPosition(head.GetPositionWord());
}

// A pedal element: "line" says whether the pedal is drawn as a bracket ("yes") or as "Ped." and release
// marks ("no").
void WritePedal(CXmlTextWriter& xml, const char* type, bool line) {
    xml.StartElement("pedal", false, true);
    xml.WriteAttribute("type", std::string_view(type));
    xml.WriteAttribute("line", std::string_view(line ? "yes" : "no"));
    xml.CloseStartTag();
    xml.EndElement();
}

// How far a slur's end height lies from the chord's heads: 0 inside their span, else the distance to the
// nearer one. Heights are staff steps times 256 (a head's position word without its staff-selector bits, a
// slur's end height without its own).
int64_t DistanceToHeads(const CStemChunk& chord, int32_t height) {
    // The head's word keeps its low 16 bits as a step count and is then scaled by 256, while the
    // slur's height is already scaled and keeps 24 bits. Heads on steps 4 and 8 span 1024 to 2048:
    // an end at 2304 is 256 away, an end at 1536 is at distance 0.
    constexpr int32_t kStepMask = 0xFFFF;
    constexpr int32_t kHeightMask = 0xFFFFFF;
    const CNoteChunk* lowest = chord.GetLowestNote();
    const CNoteChunk* highest = chord.GetHighestNote();
    // A chord without heads gets the largest distance, so it loses to a chord of the same event
    // that has heads.
    if (!lowest || !highest)
        return INT64_MAX;
    const int64_t bottom = int64_t(lowest->GetPositionWord() & kStepMask) * 256;
    const int64_t top = int64_t(highest->GetPositionWord() & kStepMask) * 256;
    const int64_t end = height & kHeightMask;
    return end < bottom ? bottom - end : end > top ? end - top : 0;
}

// The chord a slur's start (or stop) is written on. A slur takes every voice's chords between its ends, so
// its first (last) event may hold the chords of two voices; the slur belongs to the one whose heads its end
// stands over or under, the chord whose heads lie nearest the end's height (the first such in the slur's
// order when several lie as near).
const CStemChunk* SlurEndChord(const CSlurChunkData& slur, bool start) {
    const std::vector<CStemChunk*>& chords = slur.GetChords();
    // The null result equals no chord, so the comparison in WriteNotations fails and nothing is
    // written for such a slur.
    if (chords.empty())
        return nullptr;
    const CStemChunk* edge = start ? chords.front() : chords.back();
    const CVerticalEventChunk* event = edge->GetVerticalEvent();
    const int32_t height = slur.GetEndHeight(start);
    // The search begins with the chord at the slur's end, and another chord of the same event
    // replaces it only when strictly nearer. On equal distances the chord chosen first therefore
    // stays.
    const CStemChunk* best = edge;
    int64_t nearest = DistanceToHeads(*edge, height);
    for (const CStemChunk* chord : chords)
        if (chord != edge && chord->GetVerticalEvent() == event) {
            const int64_t distance = DistanceToHeads(*chord, height);
            if (distance < nearest) {
                best = chord;
                nearest = distance;
            }
        }
    return best;
}

// Writes the self-closing form shared by glissandi, tuplet stops, wavy lines, wedges and octave
// shifts. The number ties a start to its stop, so callers leave the element out when they hold
// number 0.
void WriteNumbered(CXmlTextWriter& xml, const char* name, const char* type, int number) {
    xml.StartElement(name, true, true);
    xml.WriteAttribute("type", std::string_view(type));
    xml.WriteAttribute("number", int64_t(number));
    xml.CloseStartTag();
}

} // namespace

// Gathers what the chunk, its chord, the head and the tablature note carry, and opens the element
// only if something was found. The chunk need not be a chord and the head may be null, so a part
// runs only where its object exists. Slurs and tuplets belong to the chord or chunk as a whole and
// wait for firstHead, while ties and glissandi are read from the head itself.
void CMusicXmlWriter::WriteNotations(CXmlTextWriter& xml, const CDurationChunk& chunk, const CNoteChunk* head,
                                     bool firstHead, const CTabulatureNoteChunk* tabNote) {
    const auto* chord = dynamic_cast<const CStemChunk*>(&chunk);
    // Side 0 is the tie that ends at this head and side 1 the one that begins here; GetGlissando
    // uses the same convention.
    const CTieChunkData* tieIn = head ? head->GetTie(0) : nullptr;
    const CTieChunkData* tieOut = head ? head->GetTie(1) : nullptr;
    const bool glissando = head && (head->GetGlissando(0) || head->GetGlissando(1));
    const bool arpeggio = head && InArpeggio(*head);
    // This test decides whether the element is opened at all, so it has to cover what the writers
    // below can produce. A mark added to one of them but not here would be lost on a note that has
    // nothing else.
    bool any = chunk.GetTupletCount() > 0 || tieIn || tieOut || glissando || arpeggio || tabNote ||
               chunk.GetFermata() != 0;
    if (chord) {
        const CStemArticulations& marks = chord->GetArticulations();
        any = any || chord->GetSlurCount() > 0 || chord->GetTrillCount() > 0 || chord->GetTremolo();
        // The two ornament accidentals are absent from the list because they are written only
        // along with a turn or a mordent, which are tested here.
        for (int field :
             {CStemArticulations::Turn, CStemArticulations::InvertedMordent, CStemArticulations::Mordent,
              CStemArticulations::TremoloStrokes, CStemArticulations::Bow, CStemArticulations::Accent,
              CStemArticulations::SoftAccent, CStemArticulations::Staccato, CStemArticulations::Tenuto})
            any = any || marks.Get(field) != 0;
    }
    if (!any)
        return;
    xml.StartElement("notations");
    // The incoming tie is handled first, so a head in the middle of a chain gives back the number
    // of the tie that stops before it asks for one for the tie that starts.
    for (int side = 0; side < 2; ++side) {
        const CTieChunkData* tie = side == 0 ? tieIn : tieOut;
        if (!tie)
            continue;
        const int number = side == 0 ? m_ties.Release(tie->GetId()) : m_ties.Acquire(tie->GetId());
        // Zero stands for no number, and the tie is then left out instead of being written with a
        // number that could not be paired.
        if (number == 0)
            continue;
        xml.StartElement("tied", true, true);
        xml.WriteAttribute("type", std::string_view(side == 0 ? "stop" : "start"));
        xml.WriteAttribute("number", int64_t(number));
        xml.WriteAttribute("orientation", std::string_view(tie->GetBelow() ? "under" : "over"));
        xml.CloseStartTag();
    }
    // Slurs join chords and not single heads, so a chord of three heads writes them once, on its
    // first head.
    if (chord && firstHead) {
        for (int s = 0; s < chord->GetSlurCount(); ++s) {
            const CSlurChunkData* slur = chord->GetSlurAt(s);
            // A slur that covers fewer than two events has no separate start and stop, so neither
            // end is written and no number is taken.
            if (!slur || slur->CountEvents() <= 1)
                continue;
            int number = 0;
            // A chord the slur merely passes over matches neither end and writes nothing. Both
            // ends are chosen by SlurEndChord, so among several voices of one event a single chord
            // gets the start or the stop.
            if (SlurEndChord(*slur, true) == chord) {
                number = m_slurs.Acquire(slur->GetId());
                if (number == 0)
                    continue;
                xml.StartElement("slur", false, true);
                xml.WriteAttribute("type", std::string_view("start"));
                xml.WriteAttribute("number", int64_t(number));
                xml.CloseStartTag();
                xml.EndElement();
            }
            if (SlurEndChord(*slur, false) == chord) {
                number = m_slurs.Release(slur->GetId());
                if (number == 0)
                    continue;
                xml.StartElement("slur", false, true);
                xml.WriteAttribute("type", std::string_view("stop"));
                xml.WriteAttribute("number", int64_t(number));
                xml.CloseStartTag();
                xml.EndElement();
            }
        }
    }
    if (firstHead)
        WriteTuplets(xml, chunk);
    if (head)
        WriteGlissandi(xml, *head);
    if (chord)
        WriteOrnaments(xml, *chord);
    WriteTechnical(xml, chord, tabNote);
    if (chord)
        WriteArticulations(xml, *chord);
    // The sign chooses the shape: a negative value gives the upright fermata, a positive one the
    // inverted. This matches the ornaments and articulations, where negative means above the
    // staff.
    if (chunk.GetFermata() != 0) {
        xml.StartElement("fermata", false, true);
        xml.WriteAttribute("type", std::string_view(chunk.GetFermata() < 0 ? "upright" : "inverted"));
        xml.CloseStartTag();
        xml.EndElement();
    }
    if (arpeggio) {
        // The chain needs no null checks here because InArpeggio returned true only after finding
        // the chord, the event and the arpeggio.
        const CArpeggioChunk* roll = head->GetStemChunk()->GetVerticalEvent()->GetArpeggio();
        // Direction 1 is an arpeggio rolled downwards and gets an attribute. For other directions
        // the element closes itself at once, so CloseStartTag must stay inside the branch.
        xml.StartElement("arpeggiate", true, roll->GetDirection() == 1);
        if (roll->GetDirection() == 1) {
            xml.WriteAttribute("direction", std::string_view("down"));
            xml.CloseStartTag();
        }
    }
    xml.EndElement(); // notations
}

void CMusicXmlWriter::WriteGlissandi(CXmlTextWriter& xml, const CNoteChunk& head) {
    // As with ties, the stop comes before the start, so a head between two glissandi releases the
    // first one's number before it acquires the next.
    for (int side = 0; side < 2; ++side) {
        const CGlissChunkData* glissando = head.GetGlissando(side);
        if (!glissando)
            continue;
        const int number =
            side == 0 ? m_glissandi.Release(glissando->GetId()) : m_glissandi.Acquire(glissando->GetId());
        if (number != 0)
            WriteNumbered(xml, "glissando", side == 0 ? "stop" : "start", number);
    }
}

// Either argument may be null: a bow mark needs the chord, fret and string need the tablature
// note. With neither mark to write the element is not opened.
void CMusicXmlWriter::WriteTechnical(CXmlTextWriter& xml, const CStemChunk* chord,
                                     const CTabulatureNoteChunk* tabNote) {
    const uint8_t bow = chord ? chord->GetArticulations().Get(CStemArticulations::Bow) : 0;
    if (bow == 0 && !tabNote)
        return;
    xml.StartElement("technical");
    if (bow != 0)
        WriteEmptyWithPlacement(xml, bow == kUpBowAbove || bow == kUpBowBelow ? "up-bow" : "down-bow", true);
    if (tabNote) {
        // Strings count from the top line down: the bottom line (string 0 in the model) is the highest
        // number.
        const int64_t fret = tabNote->GetFret();
        // On six strings, model string 0 (the bottom line) becomes 6 and model string 5 becomes 1.
        // A string at or beyond the count would give 0 or less, which the next test reports.
        const int64_t string = int64_t(tabNote->GetStringCount()) - tabNote->GetString();
        if (fret < 0 || string < 1)
            Fail("a fret number lies outside the strings or below fret 0", m_measureNumber);
        // The lower bounds matter when Fail returns: fret -1 is then written as 0 and string 0 as
        // 1, so the numbers stay in the range MusicXML accepts.
        xml.WriteElement("fret", std::max<int64_t>(fret, 0));
        xml.WriteElement("string", std::max<int64_t>(string, 1));
    }
    xml.EndElement();
}

// Goes through the tuplets that hold this chunk and writes a start on a tuplet's first chunk and a
// stop on its last. Chunks in between write nothing, and a chunk that is both first and last
// writes both, the start before the stop.
void CMusicXmlWriter::WriteTuplets(CXmlTextWriter& xml, const CDurationChunk& chunk) {
    for (int t = 0; t < chunk.GetTupletCount(); ++t) {
        const CTupletChunkData* tuplet = chunk.GetTupletAt(t);
        if (!tuplet)
            continue;
        const bool first = tuplet->GetFirstChunk() == &chunk;
        const bool last = tuplet->GetLastChunk() == &chunk;
        if (!first && !last)
            continue;
        int32_t code = 0, dots = 0;
        // The unit and its type name are settled before a number is acquired, so a tuplet whose
        // note value cannot be named does not occupy one. The same test runs on the last chunk,
        // which keeps a stop from being written for such a tuplet.
        if (!tuplet->GetNotatedUnit(int32_t(m_divisions), code, dots))
            continue;
        const char* type = NoteTypeName(code);
        if (!type)
            continue;
        if (first) {
            const int number = m_tuplets.Acquire(tuplet->GetId());
            if (number != 0) {
                xml.StartElement("tuplet", false, true);
                xml.WriteAttribute("type", std::string_view("start"));
                xml.WriteAttribute("number", int64_t(number));
                xml.CloseStartTag();
                for (const char* side : {"tuplet-actual", "tuplet-normal"}) {
                    xml.StartElement(side);
                    // Character 7 is the first one after "tuplet-", so it tells "actual" from
                    // "normal".
                    const bool actual = side[7] == 'a';
                    // For a triplet of 3 in the time of 2 the first pass writes 3 and the second
                    // 2, both with the same note type and dots. Counts below 1 are raised to 1.
                    xml.WriteElement("tuplet-number", int64_t(std::max(1, actual ? tuplet->GetActual()
                                                                                 : tuplet->GetNormal())));
                    xml.WriteElement("tuplet-type", std::string_view(type));
                    for (int d = 0; d < dots; ++d) {
                        xml.StartElement("tuplet-dot");
                        xml.EndElement();
                    }
                    xml.EndElement();
                }
                xml.EndElement();
            }
        }
        if (last) {
            const int number = m_tuplets.Release(tuplet->GetId());
            if (number != 0)
                WriteNumbered(xml, "tuplet", "stop", number);
        }
    }
}

// Writes trills, turns, mordents and tremolos inside one element. Accidental marks in MusicXML
// belong to the ornament before them, so each has to follow its ornament directly, and nothing may
// be put between the two.
void CMusicXmlWriter::WriteOrnaments(CXmlTextWriter& xml, const CStemChunk& chord) {
    const CStemArticulations& marks = chord.GetArticulations();
    // The bytes are read as signed numbers because the sign holds the side: 0xFF becomes -1, which
    // is above, and 1 is below. Zero means that the mark is absent.
    const auto turn = int8_t(marks.Get(CStemArticulations::Turn));
    const auto invertedMordent = int8_t(marks.Get(CStemArticulations::InvertedMordent));
    const auto mordent = int8_t(marks.Get(CStemArticulations::Mordent));
    const uint8_t strokes = marks.Get(CStemArticulations::TremoloStrokes);
    const uint8_t upper = marks.Get(CStemArticulations::UpperOrnamentAccidental);
    const uint8_t lower = marks.Get(CStemArticulations::LowerOrnamentAccidental);
    const CLongTremoloChunkData* tremolo = chord.GetTremolo();
    // Without this return a chord that has only ties or articulations would get an empty element.
    // The accidentals are not tested, since alone they write nothing.
    if (chord.GetTrillCount() == 0 && turn == 0 && invertedMordent == 0 && mordent == 0 && strokes == 0 &&
        !tremolo)
        return;
    xml.StartElement("ornaments");
    for (int t = 0; t < chord.GetTrillCount(); ++t) {
        const CTrillChunkData* trill = chord.GetTrillAt(t);
        if (!trill || trill->GetChords().empty())
            continue;
        // The position in the trill's own chord list decides the role: the first chord carries the
        // trill sign and its accidental, while the wavy line runs on to the last.
        const bool first = trill->GetChords().front() == &chord;
        const bool last = trill->GetChords().back() == &chord;
        if (first) {
            xml.StartElement("trill-mark", true);
            WriteAccidentalMark(xml, trill->GetExtraFlag(), 1);
        }
        // A trill on a single chord has the sign but no wavy line. On three chords the line is
        // written as start, continue and stop.
        if (trill->GetChordCount() >= 2) {
            const char* type = first ? "start" : last ? "stop" : "continue";
            // The first chord acquires the number and the last releases it. Chords in between only
            // look it up, so it stays held until the line ends.
            const int number = first  ? m_wavyLines.Acquire(trill->GetId())
                               : last ? m_wavyLines.Release(trill->GetId())
                                      : m_wavyLines.Find(trill->GetId());
            if (number != 0)
                WriteNumbered(xml, "wavy-line", type, number);
        }
    }
    // A turn touches the notes on both sides of the main note, so it takes both accidentals, the
    // upper one above and the lower one below.
    if (turn != 0) {
        WriteEmptyWithPlacement(xml, "turn", turn < 0);
        WriteAccidentalMark(xml, upper, 1);
        WriteAccidentalMark(xml, lower, -1);
    }
    // The inverted mordent takes the upper accidental and the mordent the lower one. Each has a
    // single accidental, written without a placement.
    if (invertedMordent != 0) {
        WriteEmptyWithPlacement(xml, "inverted-mordent", invertedMordent < 0);
        WriteAccidentalMark(xml, upper, 0);
    }
    if (mordent != 0) {
        WriteEmptyWithPlacement(xml, "mordent", mordent < 0);
        WriteAccidentalMark(xml, lower, 0);
    }
    if (strokes != 0) {
        // MusicXML counts at most eight tremolo marks; the program writes at most six.
        if (strokes > 6)
            Fail("a chord has more than 6 tremolo marks", m_measureNumber);
        // The minimum matters when Fail returns: a count of 7 is then written as 6.
        xml.WriteElement("tremolo", int64_t(std::min<uint8_t>(strokes, 6)));
    }
    // A tremolo between two chords is written on both, as start on the first and stop on the
    // second, with the same stroke count. Another chord that refers to it writes nothing.
    if (tremolo && (tremolo->GetFirstChord() == &chord || tremolo->GetSecondChord() == &chord)) {
        // Inside this block the name is the stroke count and hides the articulations of the same
        // name above.
        const int64_t marks = tremolo->GetStrokes();
        if (marks < 0 || marks > 6)
            Fail("a two-chord tremolo has more than 6 tremolo marks", m_measureNumber);
        xml.StartElement("tremolo", false, true);
        xml.WriteAttribute("type", std::string_view(tremolo->GetFirstChord() == &chord ? "start" : "stop"));
        xml.CloseStartTag();
        xml.WriteText(std::clamp<int64_t>(marks, 0, 6));
        xml.EndElement();
    }
    xml.EndElement();
}

void CMusicXmlWriter::WriteArticulations(CXmlTextWriter& xml, const CStemChunk& chord) {
    const CStemArticulations& marks = chord.GetArticulations();
    const auto accent = int8_t(marks.Get(CStemArticulations::Accent));
    // The field called SoftAccent is written as MusicXML's strong-accent, so the element name and
    // not the field name tells what a reader of the file will see.
    const auto strong = int8_t(marks.Get(CStemArticulations::SoftAccent));
    const auto staccato = int8_t(marks.Get(CStemArticulations::Staccato));
    const auto tenuto = int8_t(marks.Get(CStemArticulations::Tenuto));
    if (accent == 0 && strong == 0 && staccato == 0 && tenuto == 0)
        return;
    xml.StartElement("articulations");
    if (accent != 0)
        WriteEmptyWithPlacement(xml, "accent", accent < 0);
    if (strong != 0)
        WriteEmptyWithPlacement(xml, "strong-accent", strong < 0);
    // Staccato and tenuto compare with exactly -1, whereas the accents test the sign. A value of
    // -2 would put an accent above but a staccato below.
    if (staccato != 0)
        WriteEmptyWithPlacement(xml, "staccato", staccato == -1);
    if (tenuto != 0)
        WriteEmptyWithPlacement(xml, "tenuto", tenuto == -1);
    xml.EndElement();
}

// Closes the direction completely, unlike EndDirection, so callers must not close it again. The
// offset goes before the staff because MusicXML fixes the order of a direction's children. It is
// counted from the cursor, and a positive value lies later.
void CMusicXmlWriter::EndPedalDirection(CXmlTextWriter& xml, int staffIndex, int64_t offset) {
    xml.EndElement(); // direction-type
    // A pedal that belongs to another time than the cursor's says how far off it is; the pedal sounds there
    // too, not only shows there.
    if (offset != 0) {
        xml.StartElement("offset", false, true);
        xml.WriteAttribute("sound", std::string_view("yes"));
        xml.CloseStartTag();
        xml.WriteText(offset);
        xml.EndElement();
    }
    if (staffIndex >= 0)
        xml.WriteElement("staff", int64_t(staffIndex) + 1);
    xml.EndElement(); // direction
}

// Opens two elements, and the caller writes its content inside the inner one. Positive placement
// means below here, as PlacementOf returns it, which is the reverse of WriteAccidentalMark; 0
// leaves the attribute out.
void CMusicXmlWriter::StartDirection(CXmlTextWriter& xml, int placement) {
    xml.StartElement("direction", false, true);
    if (placement != 0)
        WritePlacement(xml, placement < 0);
    xml.CloseStartTag();
    xml.StartElement("direction-type");
}

// Closes the inner element and adds the staff, but leaves the direction open, because a sound
// element may still have to follow the staff. The caller closes the direction itself. Staff
// indexes count from 0 and the file counts from 1; a negative index writes no staff.
void CMusicXmlWriter::EndDirection(CXmlTextWriter& xml, int staffIndex) {
    xml.EndElement(); // direction-type
    if (staffIndex >= 0)
        xml.WriteElement("staff", int64_t(staffIndex) + 1);
}

void CMusicXmlWriter::WriteDynamicsDirection(CXmlTextWriter& xml, int placement, int32_t kind,
                                             int32_t velocity, int staffIndex) {
    static constexpr const char* kNames[16] = {nullptr, nullptr, nullptr, "ppp", "pp",  "p",    "mp",   "mf",
                                               "f",     "ff",    "fff",   "sf",  "sfz", "pppp", "ffff", "fp"};
    StartDirection(xml, placement);
    xml.StartElement("dynamics");
    // A kind outside the table, or one without a name in it, leaves the dynamics element empty,
    // but the sound below is still written.
    if (kind >= 0 && kind < 16 && kNames[kind])
        xml.StartElement(kNames[kind], true);
    xml.EndElement();
    EndDirection(xml, staffIndex);
    // The sound's dynamics are a percentage of the forte velocity; a forte of no velocity leaves them out.
    const int64_t forte = (int64_t(CDynaSymbolChunk::GetDefaultVolume(kForteKind) & 0xFF) * 85) / 100;
    xml.StartElement("sound", true, forte != 0);
    if (forte != 0) {
        // Both velocities are scaled by 85/100 and cut to whole numbers before the division. With
        // a forte volume of 100 the base is 85: velocity 100 gives exactly 100, and velocity 50
        // becomes 42 and then 4200 / 85 = 49.
        xml.WriteAttribute("dynamics", ((int64_t(velocity) * 85 / 100) * 100) / forte);
        xml.CloseStartTag();
    }
    xml.EndElement(); // direction
}

// Chooses the writer by the chunk's tag; a tag without a case writes nothing. The walk's place is
// passed on to texts and pedals, which have to state how far they lie from the cursor.
void CMusicXmlWriter::DispatchChunk(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex, int i,
                                    int staffCount, const tagXmlWalkPlace& place) {
    // The start and end of a spanning line are separate chunks that point to shared data. That
    // data supplies the id by which both ends find the same number, so a marker without data is
    // skipped.
    const auto* marker = dynamic_cast<const CLongChunkEnd*>(&chunk);
    const CLongChunkData* data = marker ? marker->GetData() : nullptr;
    switch (chunk.GetTag()) {
    case CHairpinChunkData::kStartTag:
    case CCrescendoChunkData::kStartTag:
        if (data)
            WriteWedgeStart(xml, *data, staffIndex);
        break;
    case CHairpinChunkData::kEndTag:
    case CCrescendoChunkData::kEndTag:
        if (data)
            WriteWedgeStop(xml, *data, staffIndex);
        break;
    case CAll8ChunkData::kStartTag:
        if (data)
            WriteOctaveShiftStart(xml, *data, staffIndex);
        break;
    case CAll8ChunkData::kEndTag:
        if (data)
            WriteOctaveShiftStop(xml, *data, staffIndex);
        break;
    // Only the start of a tempo change has a case, since it is written as plain words that need no
    // stop.
    case CAccelerandoChunkData::kStartTag:
        if (data)
            WriteTempoChangeWords(xml, *data, staffIndex);
        break;
    case CTextChunk::kTag:
        WriteTextDirection(xml, chunk, staffIndex, place.cursor, place.measureDuration);
        break;
    case CDynaSymbolChunk::kTag:
        if (const auto* mark = dynamic_cast<const CDynaSymbolChunk*>(&chunk))
            WriteDynamicsDirection(xml, PlacementOf(mark->GetPitch()), mark->GetKind(), mark->GetVolume(),
                                   staffIndex);
        break;
    case CTempoMarkChunk::kTag:
        WriteMetronomeDirection(xml, chunk, staffIndex);
        break;
    case CTempoSymbolChunk::kTag:
    case CExpressionChunk::kTag:
    case CRehearsalChunk::kTag:
        WriteSimpleDirection(xml, chunk, staffIndex);
        break;
    case CPedalChunk::kTag:
        WritePedalDirection(xml, chunk, staffIndex, place);
        break;
    case CLongPedalStepChunk::kTag:
        if (const auto* step = dynamic_cast<const CLongPedalStepChunk*>(&chunk))
            WritePedalStepDirection(xml, *step, staffIndex, place);
        break;
    case CClefChunk::kTag:
        if (const auto* clef = dynamic_cast<const CClefChunk*>(&chunk)) {
            // A clef is skipped only if its position is 0 and i is 0 as well. Any other is a clef
            // change and gets an attributes element of its own at this place.
            if (clef->GetPosition() != 0 || i != 0) {
                xml.StartElement("attributes");
                // The staff number is given only when there are two or more staves; 0 stands for
                // none.
                WriteClef(xml, clef->GetKind(), true, staffCount >= 2 ? staffIndex + 1 : 0);
                xml.EndElement();
            }
        }
        break;
    default:
        break;
    }
}

// The returns all come before StartDirection, so a chunk that is not written leaves no element
// open. The kinds that are written share the closing calls at the end.
void CMusicXmlWriter::WriteSimpleDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex) {
    const int placement = PlacementOf(chunk.GetPitch());
    switch (chunk.GetTag()) {
    case CTempoSymbolChunk::kTag:
    case CExpressionChunk::kTag: {
        std::string text;
        if (const auto* word = dynamic_cast<const CTempoSymbolChunk*>(&chunk))
            text = word->GetDisplayedText();
        else if (const auto* expression = dynamic_cast<const CExpressionChunk*>(&chunk))
            text = expression->GetText();
        if (!CheckText(text))
            return;
        StartDirection(xml, placement);
        xml.StartElement("words", false, true);
        xml.WriteAttribute("font-weight", std::string_view("bold"));
        xml.CloseStartTag();
        xml.WriteText(text);
        xml.EndElement();
        break;
    }
    case CRehearsalChunk::kTag: {
        const auto* mark = dynamic_cast<const CRehearsalChunk*>(&chunk);
        if (!mark)
            return;
        StartDirection(xml, placement);
        xml.StartElement("rehearsal", false, true);
        xml.WriteAttribute("enclosure", std::string_view("circle"));
        xml.CloseStartTag();
        // Rehearsal kinds count from 0, so kind 0 is shown as 1.
        xml.WriteText(int64_t(mark->GetKind()) + 1);
        xml.EndElement();
        break;
    }
    default:
        return;
    }
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

void CMusicXmlWriter::WritePedalDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex,
                                          const tagXmlWalkPlace& place) {
    const auto* mark = dynamic_cast<const CPedalChunk*>(&chunk);
    if (!mark)
        return;
    StartDirection(xml, PlacementOf(mark->GetPitch()));
    WritePedal(xml, mark->GetKind() != 0 ? "start" : "stop", false);
    // Both times are on the same scale, so the difference is 0 for a pedal mark exactly at the
    // cursor, and then no offset is written.
    EndPedalDirection(xml, staffIndex, GetPedalTime(place, mark->GetPosition()) - place.cursor);
}

void CMusicXmlWriter::WritePedalStepDirection(CXmlTextWriter& xml, const CLongPedalStepChunk& step,
                                              int staffIndex, const tagXmlWalkPlace& place) {
    // The first step of a bracket presses the pedal, the last releases it, and every step between them is a
    // notch where the pedal is released and pressed again. A step of no line, or one its line does not list,
    // plays nothing and is not written.
    const CLongPedalChunkData* pedal = step.GetPedal();
    if (!pedal)
        return;
    const std::vector<CLongPedalStepChunk*>& steps = pedal->GetSteps();
    if (std::find(steps.begin(), steps.end(), &step) == steps.end())
        return;
    // The test for the first step comes before that for the last, so a step that is both counts as
    // a start.
    const char* type = pedal->IsFirstStep(&step) ? "start" : pedal->IsLastStep(&step) ? "stop" : "change";
    StartDirection(xml, PlacementOf(pedal->GetBasePitch()));
    WritePedal(xml, type, true);
    EndPedalDirection(xml, staffIndex, GetPedalTime(place, step.GetPosition()) - place.cursor);
}

// Hairpins and crescendo lines both come here. The number is acquired before the direction is
// opened, so returning without one leaves the document balanced.
void CMusicXmlWriter::WriteWedgeStart(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex) {
    const int number = m_wedges.Acquire(data.GetId());
    if (number == 0)
        return;
    StartDirection(xml, PlacementOf(data.GetBasePitch()));
    // Any type other than louder is written as a diminuendo.
    WriteNumbered(xml, "wedge",
                  data.GetType() == CDynamicsChunkData::kTypeLouder ? "crescendo" : "diminuendo", number);
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

// Uses the same id as the start and thereby gets the start's number back. Placement comes from the
// shared data too, so both ends lie on the same side of the staff.
void CMusicXmlWriter::WriteWedgeStop(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex) {
    const int number = m_wedges.Release(data.GetId());
    if (number == 0)
        return;
    StartDirection(xml, PlacementOf(data.GetBasePitch()));
    WriteNumbered(xml, "wedge", "stop", number);
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

void CMusicXmlWriter::WriteOctaveShiftStart(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex) {
    const int number = m_octaveShifts.Acquire(data.GetId());
    if (number == 0)
        return;
    // An ottava alta shows the notes an octave below where they sound: the shift of the display is down.
    StartDirection(xml, PlacementOf(data.GetBasePitch()));
    // No size is written, so MusicXML's default of 8, one octave, applies.
    WriteNumbered(xml, "octave-shift", data.GetType() == CAll8ChunkData::kTypeAlta ? "down" : "up", number);
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

void CMusicXmlWriter::WriteOctaveShiftStop(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex) {
    const int number = m_octaveShifts.Release(data.GetId());
    if (number == 0)
        return;
    StartDirection(xml, PlacementOf(data.GetBasePitch()));
    WriteNumbered(xml, "octave-shift", "stop", number);
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

void CMusicXmlWriter::WriteTempoChangeWords(CXmlTextWriter& xml, const CLongChunkData& data, int staffIndex) {
    // The line shows the user's own text in place of its word; the file shows the same.
    std::string text = data.GetUncommonName();
    if (text.empty()) {
        switch (data.GetType()) {
        case CAccelerandoChunkData::kTypeAccelerando:
            text = "accel.";
            break;
        case CAccelerandoChunkData::kTypeDecelerando:
            text = "decel.";
            break;
        case CAccelerandoChunkData::kTypeRitenuto:
            text = "rit.";
            break;
        default:
            break;
        }
    }
    if (!CheckText(text))
        return;
    // The words go above the staff whatever the line's own height, unlike wedges and octave
    // shifts, which follow their base pitch.
    StartDirection(xml, -1);
    xml.StartElement("words", false, true);
    xml.WriteAttribute("font-style", std::string_view("italic"));
    xml.CloseStartTag();
    xml.WriteText(text);
    xml.EndElement();
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

// Joins the text's lines with newlines into one words element and gives its place relative to the
// cursor and the staff. The attributes all have to be written before CloseStartTag, since the text
// follows it.
void CMusicXmlWriter::WriteTextDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk, int staffIndex,
                                         int64_t cursor, int64_t measureDuration) {
    const auto* textChunk = dynamic_cast<const CTextChunk*>(&chunk);
    if (!textChunk)
        return;
    const CTextData data = textChunk->GetTextData();
    std::string text;
    for (int32_t n = 0; n < data.GetLineCount(); ++n) {
        if (n > 0)
            text += '\n';
        text += data.GetLine(n);
    }
    if (!CheckText(text))
        return;
    const CMeasure* measure = chunk.GetMeasure();
    const CSystem* system = measure ? measure->GetSystem() : nullptr;

    StartDirection(xml, PlacementOf(chunk.GetPitch()));
    xml.StartElement("words", false, true);
    // Horizontal offset from the cursor's place in the measure to the text's place, in tenths; a measure of
    // no duration has no cursor place to measure from.
    double fraction = double(chunk.GetPosition()) / 32768.0;
    // Positions are 1/32768 of the measure. A text at 16384 lies at 0.5; with the cursor at 1 of 4
    // units the difference is 0.25, and a width of 21600 page units then gives 0.25 * 21600 / 54 =
    // 100 tenths.
    if (measureDuration != 0)
        fraction -= double(cursor) / double(measureDuration);
    // Without a system there is no width to scale by, and the horizontal offset becomes 0.
    const double width = system ? double(system->GetLaidOutWidth()) : 0.0;
    xml.WriteAttribute("relative-x", fraction * width / kPageUnitsPerTenthReal);
    if (measure) {
        // Height of the text's top above the staff's top line, in tenths.
        const int64_t lineBase = measure->GetParam(CMeasure::ParamLineBase);
        const int64_t lineCount = measure->GetParam(CMeasure::ParamLineCount);
        // Staff lines are two steps apart, so five lines on base 0 have their top line at step 8,
        // or 2048. The mask cuts it to the same 24 bits as the text's position, so the two can be
        // subtracted.
        const int64_t topLine = ((lineBase + 2 * lineCount - 2) * 256) & 0xFFFFFF;
        const int64_t position = int64_t(chunk.GetPitch()) & 0xFFFFFF;
        const double spacing = double(measure->GetParam(CMeasure::ParamLineSpacing));
        // Dividing by 512, two steps of 256, turns the difference into line spaces. A text at 2560
        // over a top line at 2048 is one space up; with a spacing of 540 page units that is 540 /
        // 54 = 10 tenths.
        xml.WriteAttribute("default-y",
                           double(position - topLine) * spacing / 512.0 / kPageUnitsPerTenthReal);
    }
    // A style index outside the table writes the words without style attributes.
    const CScore* score = m_score;
    if (score && score->GetTextStyles().IsValidIndex(data.GetStyle())) {
        const tagETextStyle& style = score->GetTextStyles().GetAt(data.GetStyle());
        const std::string face = style.GetFaceName();
        if (CheckText(face) && !face.empty())
            xml.WriteAttribute("font-family", std::string_view(face));
        xml.WriteAttribute("font-style", std::string_view(style.font.italic != 0 ? "italic" : "normal"));
        // The sign of the font height is dropped, as a size must be positive. Widening to 64 bits
        // first keeps the smallest 32-bit value from overflowing in abs.
        xml.WriteAttribute("font-size", int64_t(std::abs(int64_t(style.font.height))));
        xml.WriteAttribute("font-weight", std::string_view(style.font.weight >= 700 ? "bold" : "normal"));
        xml.WriteColorAttribute("color", style.colour);
    }
    xml.CloseStartTag();
    xml.WriteText(text);
    xml.EndElement(); // words
    EndDirection(xml, staffIndex);
    xml.EndElement(); // direction
}

// Writes the mark as it is shown, in its own beat unit, and then a sound element with the same
// tempo in quarter notes per minute, which is the unit MusicXML uses for playback.
void CMusicXmlWriter::WriteMetronomeDirection(CXmlTextWriter& xml, const CMeasureChunk& chunk,
                                              int staffIndex) {
    const auto* mark = dynamic_cast<const CTempoMarkChunk*>(&chunk);
    if (!mark)
        return;
    int32_t unit = 0, dots = 0, perMinute = 0;
    mark->GetTempo(unit, dots, perMinute);
    // The dots drive both the loop and the exponent below, so they are brought into range before
    // either uses them.
    dots = CDurationChunk::ClampDots(dots);
    // beat-unit is required: a unit code that names no note value is written (and counted) as a quarter.
    const bool known = unit >= 1 && unit <= 9;
    StartDirection(xml, PlacementOf(mark->GetPitch()));
    xml.StartElement("metronome");
    xml.WriteElement("beat-unit", std::string_view(NoteTypeName(known ? unit : CDurationChunk::kQuarter)));
    for (int d = 0; d < dots; ++d)
        xml.StartElement("beat-unit-dot", true);
    xml.WriteElement("per-minute", int64_t(perMinute));
    xml.EndElement();
    EndDirection(xml, staffIndex);
    // Unit 4 is the quarter and gives 1; each step down the codes doubles the factor and each step
    // up halves it, so unit 3 gives 2 and unit 5 gives 0.5.
    const float factor = known ? std::ldexp(1.0f, 4 - unit) : 1.0f;
    // The last factor is the length added by the dots: 1 for none, 1.5 for one, 1.75 for two. With
    // unit 5, one dot and 120 per minute the tempo is 120 * 0.5 * 1.5 = 90.
    const float tempo = float(perMinute) * factor * (2.0f - std::ldexp(1.0f, -dots));
    xml.StartElement("sound", true, true);
    // Adding a half before the cut rounds to the nearest whole number: 49.5 becomes 50.
    xml.WriteAttribute("tempo", int64_t(tempo + 0.5f));
    xml.CloseStartTag();
    xml.EndElement(); // direction
}

// A barline may hold several jumps, and each kind found gets a direction of its own, in the
// table's order. Kinds 6 and 8 are missing here because WriteLeftJumps writes them as signs.
void CMusicXmlWriter::WriteRightJumps(CXmlTextWriter& xml, const CBarlineChunk& barline) {
    static constexpr std::pair<int32_t, const char*> kWords[] = {
        {1, "D.C. al Coda"}, {2, "D.S. al Coda"}, {3, "D.C. al Fine"}, {4, "D.C. al Segno"}, {5, "Fine"},
        {7, "D.S. al Fine"}, {9, "To Coda"},      {11, "D.C."},        {12, "D.S."}};
    for (const auto& [kind, words] : kWords) {
        if (!barline.HasJumpOfKind(kind))
            continue;
        // Jumps stand above the staff, and the index of -1 given to EndDirection leaves out the
        // staff element, so they are not tied to one staff.
        StartDirection(xml, -1);
        xml.WriteElement("words", std::string_view(words));
        EndDirection(xml, -1);
        xml.EndElement();
    }
}

// Writes the places that jumps lead to as the empty coda and segno elements and not as words. If a
// barline has both, the coda comes first.
void CMusicXmlWriter::WriteLeftJumps(CXmlTextWriter& xml, const CBarlineChunk& barline) {
    for (const auto& [kind, sign] : {std::pair<int32_t, const char*>{8, "coda"}, {6, "segno"}}) {
        if (!barline.HasJumpOfKind(kind))
            continue;
        StartDirection(xml, -1);
        xml.StartElement(sign, true);
        EndDirection(xml, -1);
        xml.EndElement();
    }
}
