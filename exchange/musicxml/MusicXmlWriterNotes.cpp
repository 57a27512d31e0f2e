// Notes of the MusicXML writer: one note element per note head of a chord, per fret number of a tablature
// chord and per rest, with pitch or unpitched position, duration, ties, instrument, voice, type, dots,
// accidental, time modification, stem, staff, beams and lyrics.

#include <algorithm>

#include "exchange/musicxml/MusicXmlWriter.h"
#include "exchange/musicxml/XmlTextWriter.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

namespace {

constexpr const char* kStepLetters = "CDEFGAB";
// Selector bits of a note head's position word: the staff it is written on.
constexpr int32_t kSelectorMask = 0x2F0000;
constexpr int32_t kSelectorStaffAbove = 0x200000;
constexpr int32_t kSelectorStaffBelow = 0x010000;
// The word's low bits hold the step plus this bias, so 0x8000 is step 0 and 0x7FFF is step -1.
constexpr int32_t kStepBase = 0x8000;
// Dynamics kinds of a chord's sforzando.
constexpr int32_t kKindSf = 11;
constexpr int32_t kKindSfz = 12;

// Rounds towards negative infinity for a positive b, where plain division rounds towards zero:
// FloorDiv(-1, 7) is -1, not 0. That keeps the remainder a - FloorDiv(a, b) * b in 0..b-1, so it
// can index kStepLetters even for negative steps.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// Index 0 is a null entry and codes outside 1..9 are turned away, so a null result means no type
// name; WriteNoteTail then leaves the type element out.
const char* CMusicXmlWriter::NoteTypeName(int code) {
    static constexpr const char* kNames[10] = {nullptr,  "breve", "whole", "half", "quarter",
                                               "eighth", "16th",  "32nd",  "64th", "128th"};
    return code >= 1 && code <= 9 ? kNames[code] : nullptr;
}

// The parentheses bit is masked off before the comparison because WriteNoteTail writes it
// separately, as an attribute.
const char* CMusicXmlWriter::AccidentalName(uint8_t code) {
    switch (code & ~CNoteChunk::kParentheses) {
    case CNoteChunk::kNatural:
        return "natural";
    case CNoteChunk::kFlat:
        return "flat";
    case CNoteChunk::kDoubleFlat:
        return "flat-flat";
    case CNoteChunk::kSharp:
        return "sharp";
    case CNoteChunk::kDoubleSharp:
        return "double-sharp";
    default:
        return nullptr;
    }
}

int64_t CMusicXmlWriter::GetDurationInDivisions(const CDurationChunk& chunk) const {
    return chunk.GetDurationScaled(int32_t(m_divisions));
}

// Writes the sforzando once, ahead of the notes, then one complete note element per head. Child
// elements must come in the order MusicXML fixes, so the calls below can't be rearranged.
void CMusicXmlWriter::WriteChord(CXmlTextWriter& xml, const CStemChunk& chord, int staffIndex, int staffCount,
                                 bool firstChunk, tagXmlScorePart& scorePart) {
    const CStemArticulations& marks = chord.GetArticulations();
    if (const uint8_t sforzando = marks.Get(CStemArticulations::Sforzato)) {
        const int32_t kind = sforzando == 1 ? kKindSf : kKindSfz;
        WriteDynamicsDirection(xml, 1, kind, CDynaSymbolChunk::GetDefaultVolume(kind), staffIndex);
    }
    const CMeasure* measure = chord.GetMeasure();
    const bool percussion = measure && measure->IsPercussion();
    const bool grace = chord.IsGrace();
    const int code = chord.GetNoteValue();
    // With a single voice on a single staff no instrument needs naming; beyond that, pitched notes
    // refer to the instrument of their voice.
    const bool namesVoices = scorePart.voicesUsed.size() >= 2 || scorePart.staves.size() >= 2;

    for (int h = 0; h < chord.GetNoteCount(); ++h) {
        const CNoteChunk* head = chord.GetNoteAt(h);
        if (!head)
            continue;
        const int32_t word = head->GetPositionWord();
        xml.StartElement("note");
        // MusicXML wants grace before chord.
        if (grace) {
            // The two flags announce an empty element with attributes: CloseStartTag finishes it,
            // and no EndElement may follow.
            xml.StartElement("grace", true, true);
            xml.WriteAttribute("slash", std::string_view(chord.IsBeamed() ? "no" : "yes"));
            xml.CloseStartTag();
        }
        // The chord element tells a reader that this note starts together with the one before it
        // instead of after it.
        if (h > 0)
            xml.StartElement("chord", true);

        std::string instrumentId;
        const int32_t key = head->GetMidiPitch(false);
        if (percussion) {
            int64_t step = int64_t(word & ~kSelectorMask) - kStepBase;
            // Shifts the step by the number of visible lines, so that the display position fits
            // the staff drawn. Step 0 comes out as F3 on two lines, D4 on four, E4 on five and A3
            // otherwise.
            switch (measure->GetVisibleLineCount()) {
            case 2:
                step -= 2;
                break;
            case 4:
                step += 3;
                break;
            case 5:
                step += 4;
                break;
            default:
                break;
            }
            // Counts diatonic steps from C0. On five lines step 0 has become 4, so t is 30, octave
            // is 4 and the remainder 2 picks E.
            const int64_t t = step + 26;
            const int64_t octave = FloorDiv(t, 7);
            if (octave < 0 || octave > 9)
                Fail("a percussion note lies outside the octaves 0 to 9", m_measureNumber);
            xml.StartElement("unpitched");
            xml.WriteElement("display-step", std::string_view(&kStepLetters[t - octave * 7], 1));
            xml.WriteElement("display-octave", std::clamp<int64_t>(octave, 0, 9));
            xml.EndElement();
            // Only a key declared for the part gets a reference, since the id must match an
            // instrument in the part list. Key 38 of a part with id P1 gives "P1-M38".
            if (key >= 0 && key < 128 && scorePart.declaredKeys[size_t(key)])
                instrumentId = scorePart.id + "-M" + std::to_string(key);
        } else {
            // Under an octave line the heads sound (and are written) an octave away from their staff place.
            const int64_t x = head->GetDiatonicIndex();
            // Diatonic index 35 gives 35 / 7 - 1 = 4, so it is C4 without a shift. The octave
            // shift changes only the octave number; the step letter comes from the unshifted
            // index.
            const int64_t octave = FloorDiv(x, 7) - 1 + chord.GetOctaveShift();
            if (octave < 0 || octave > 9)
                Fail("a note lies outside the octaves 0 to 9", m_measureNumber);
            xml.StartElement("pitch");
            xml.WriteElement("step", std::string_view(&kStepLetters[x - FloorDiv(x, 7) * 7], 1));
            // The sounding alteration is written even when no sign is printed at this head; the
            // printed sign comes from the accidental flags handed to WriteNoteTail. Zero is left
            // out, as a missing alter means an unaltered note.
            if (const int32_t alter = head->GetAccidentalInForce())
                xml.WriteElement("alter", int64_t(alter));
            xml.WriteElement("octave", std::clamp<int64_t>(octave, 0, 9));
            xml.EndElement();
            if (namesVoices) {
                // Ids are keyed by four voices per staff, so voice 2 on staff index 1 looks up 6.
                // A negative staff index counts as staff 0, and a voice with no entry leaves the
                // id empty.
                const auto found =
                    scorePart.voiceInstrumentIds.find(std::max(staffIndex, 0) * 4 + chord.GetVoice());
                if (found != scorePart.voiceInstrumentIds.end())
                    instrumentId = found->second;
            }
        }

        // A head can be written on the neighbouring staff of the same part. The offset stays 0
        // where that staff doesn't exist: above the first, below the last, or when staffIndex is
        // negative because staves aren't numbered.
        int offset = 0;
        const int32_t selector = word & kSelectorMask;
        if (staffIndex > 0 && selector == kSelectorStaffAbove)
            offset = -1;
        else if (staffIndex >= 0 && staffIndex < staffCount - 1 && selector == kSelectorStaffBelow)
            offset = 1;

        // The staff number passed includes the offset, so an unbeamed head moved to another staff
        // also takes a voice number of that staff.
        WriteNoteTail(xml, chord, head->GetTie(0) != nullptr, head->GetTie(1) != nullptr,
                      head->GetAccidentalFlags(), std::max(staffIndex, 0) + 1 + offset, grace, instrumentId);
        xml.WriteElement("stem", std::string_view(code <= CDurationChunk::kWhole ? "none"
                                                  : chord.IsStemDown()           ? "down"
                                                                                 : "up"));
        if (staffIndex >= 0)
            xml.WriteElement("staff", int64_t(staffIndex + offset + 1));
        WriteBeams(xml, chord);
        WriteNotations(xml, chord, head, h == 0);
        // Lyrics belong to the whole event, so they go on the first head of the first chunk only;
        // otherwise each head would repeat the text.
        if (h == 0 && firstChunk && chord.GetVerticalEvent())
            WriteLyrics(xml, *chord.GetVerticalEvent());
        xml.EndElement(); // note
    }
}

// Works like WriteChord but takes the pitch from the fret number's key. Whether it is a grace note
// is read from the vertical event, so a chord without an event is written with a normal duration.
void CMusicXmlWriter::WriteTabChord(CXmlTextWriter& xml, const CTabulatureStemChunk& chord, int staffIndex,
                                    bool firstChunk) {
    const CVerticalEventChunk* event = chord.GetVerticalEvent();
    const bool grace = event && event->IsGrace();
    for (int n = 0; n < chord.GetNoteCount(); ++n) {
        const CTabulatureNoteChunk* note = chord.GetNoteAt(n);
        if (!note)
            continue;
        xml.StartElement("note");
        if (grace) {
            xml.StartElement("grace", true, true);
            xml.WriteAttribute("slash", std::string_view(chord.IsBeamed() ? "no" : "yes"));
            xml.CloseStartTag();
        }
        if (n > 0)
            xml.StartElement("chord", true);
        // The pitch comes from the fret number's key, black keys spelled as sharps.
        const int64_t key = note->GetMidiPitch(false);
        const int64_t octave = FloorDiv(key, 12) - 1;
        if (octave < 0 || octave > 9)
            Fail("a fret number lies outside the octaves 0 to 9", m_measureNumber);
        // p is the semitone within the octave. There is no black key between E and F, so
        // everything from F up moves by one; then p / 2 is the letter and an odd p means a sharp.
        // Key 66 gives 6, raised to 7: letter 3 is F, with alter 1. Key 64 stays at 4, which is E.
        int64_t p = key - FloorDiv(key, 12) * 12;
        if (p >= 5)
            ++p;
        xml.StartElement("pitch");
        xml.WriteElement("step", std::string_view(&kStepLetters[p / 2], 1));
        if (p % 2 != 0)
            xml.WriteElement("alter", int64_t(1));
        xml.WriteElement("octave", std::clamp<int64_t>(octave, 0, 9));
        xml.EndElement();
        WriteNoteTail(xml, chord, note->GetTie(0) != nullptr, note->GetTie(1) != nullptr, 0,
                      std::max(staffIndex, 0) + 1, grace, std::string());
        xml.WriteElement("stem", std::string_view("none"));
        if (staffIndex >= 0)
            xml.WriteElement("staff", int64_t(staffIndex) + 1);
        WriteBeams(xml, chord);
        // The head argument is null here and the fret number goes in the last argument instead.
        WriteNotations(xml, chord, nullptr, n == 0, note);
        if (n == 0 && firstChunk && event)
            WriteLyrics(xml, *event);
        xml.EndElement(); // note
    }
}

// Rests have no ties, accidental, instrument or grace form, so the shared tail gets neutral values
// and the duration is always written.
void CMusicXmlWriter::WriteRest(CXmlTextWriter& xml, const CRestChunk& rest, int staffIndex,
                                bool firstChunk) {
    xml.StartElement("note");
    xml.StartElement("rest", true);
    WriteNoteTail(xml, rest, false, false, 0, std::max(staffIndex, 0) + 1, false, std::string());
    if (staffIndex >= 0)
        xml.WriteElement("staff", int64_t(staffIndex + 1));
    WriteNotations(xml, rest, nullptr, true);
    if (firstChunk && rest.GetVerticalEvent())
        WriteLyrics(xml, *rest.GetVerticalEvent());
    xml.EndElement();
}

// The cursor is the position within the measure in divisions. It is wound back to the start before
// the rest and left at the measure's end, so the caller can go on from there. With no chunk in any
// voice nothing is written and the cursor keeps its value.
void CMusicXmlWriter::WriteMeasureRest(CXmlTextWriter& xml, const CVerticalEventChunk& event, int64_t& cursor,
                                       int staffIndex, int staffCount, int64_t measureDuration) {
    const CDurationChunk* rest = nullptr;
    // The first occupied voice stands for the event and supplies the voice number and the
    // notations.
    for (int v = 0; v < CVerticalEventChunk::kVoiceCount && !rest; ++v)
        rest = event.GetVoiceChunk(v);
    if (!rest)
        return;
    // The rest fills the bar from its start. MusicXML 2.0 has no measure attribute for rests: a whole rest
    // whose duration is the measure's is the whole-measure rest readers know.
    WriteBackupForward(xml, -cursor);
    cursor = 0;
    const int staffNumber = std::max(staffIndex, 0) + 1;
    StartWholeMeasureRest(xml, int64_t(rest->GetVoice()) + 4 * int64_t(staffNumber) - 3, staffNumber,
                          staffCount, measureDuration);
    WriteNotations(xml, *rest, nullptr, true);
    WriteLyrics(xml, event);
    // Closes the note element that StartWholeMeasureRest left open for the notations and lyrics.
    xml.EndElement();
    cursor = measureDuration;
}

// Leaves the note element open, so the caller must end it after adding what follows the staff
// element.
void CMusicXmlWriter::StartWholeMeasureRest(CXmlTextWriter& xml, int64_t voice, int staffNumber,
                                            int staffCount, int64_t measureDuration) {
    xml.StartElement("note");
    xml.StartElement("rest", true);
    xml.WriteElement("duration", measureDuration);
    xml.WriteElement("voice", voice);
    xml.WriteElement("type", std::string_view("whole"));
    if (staffCount >= 2)
        xml.WriteElement("staff", int64_t(staffNumber));
}

// Writes the part of a note that chords, tablature and rests share, from duration to time
// modification, in the order MusicXML demands. The caller must already have written the grace,
// chord, pitch or rest elements. Grace notes take no time of their own, so they get neither a
// duration nor a time modification.
void CMusicXmlWriter::WriteNoteTail(CXmlTextWriter& xml, const CDurationChunk& chunk, bool tieStop,
                                    bool tieStart, uint8_t accidental, int staffNumber, bool grace,
                                    const std::string& instrumentId) {
    if (!grace)
        xml.WriteElement("duration", GetDurationInDivisions(chunk));
    // Side 0 is the stop and side 1 the start, so a note in the middle of a tied run ends the old
    // tie before it begins the next.
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !tieStop : !tieStart)
            continue;
        xml.StartElement("tie", true, true);
        xml.WriteAttribute("type", std::string_view(side == 0 ? "stop" : "start"));
        xml.CloseStartTag();
    }
    if (!instrumentId.empty()) {
        xml.StartElement("instrument", true, true);
        xml.WriteAttribute("id", std::string_view(instrumentId));
        xml.CloseStartTag();
    }
    // All chords of one beam share the voice of the staff on which the beam's first chord was written.
    int staff = staffNumber;
    if (const CBeamChunkData* beam = chunk.GetBeam()) {
        // emplace leaves an existing entry alone, so the first note written under a beam fixes the
        // staff and later ones read it back. A beam begun on staff 1 keeps staff 1's voice for a
        // chord that crosses to staff 2. The key is the beam's address, so entries mean something
        // only while the beam exists.
        const auto [entry, added] = m_beamStaves.emplace(beam, staffNumber);
        staff = entry->second;
    }
    // Each staff has a block of four numbers: voice 0 is 1 on staff 1 and 5 on staff 2.
    xml.WriteElement("voice", int64_t(chunk.GetVoice()) + 4 * int64_t(staff) - 3);
    if (const char* type = NoteTypeName(chunk.GetNoteValue()))
        xml.WriteElement("type", std::string_view(type));
    for (int d = 0; d < CDurationChunk::ClampDots(chunk.GetDots()); ++d)
        xml.StartElement("dot", true);
    // A byte that names no accidental writes no element.
    if (const char* name = AccidentalName(accidental)) {
        xml.StartElement("accidental", false, true);
        xml.WriteAttribute("parentheses",
                           std::string_view((accidental & CNoteChunk::kParentheses) != 0 ? "yes" : "no"));
        xml.CloseStartTag();
        xml.WriteText(std::string_view(name));
        xml.EndElement();
    }
    int32_t actual = 1, normal = 1, kind = 0;
    // For a triplet, three actual notes stand in the time of two normal ones. Values below 1 are
    // raised to 1, so a ratio never contains zero.
    if (!grace && chunk.GetTupletRatio(actual, normal, kind)) {
        xml.StartElement("time-modification");
        xml.WriteElement("actual-notes", int64_t(std::max(actual, 1)));
        xml.WriteElement("normal-notes", int64_t(std::max(normal, 1)));
        xml.EndElement();
    }
}

// Gives each beam level of a chord its own element. The first pair of counts is treated as beams
// joining the neighbours on the left and right, the second as hooks that end in the air.
void CMusicXmlWriter::WriteBeams(CXmlTextWriter& xml, const CDurationChunk& chord) {
    if (!chord.IsBeamed())
        return;
    int32_t left = 0, right = 0, hookLeft = 0, hookRight = 0;
    chord.GetPartialBeamCounts(left, right, true);
    chord.GetPartialBeamCounts(hookLeft, hookRight, false);
    const int32_t levels = std::min(6, std::max({left, right, hookLeft, hookRight}));
    for (int n = 1; n <= levels; ++n) {
        // Joined beams are tested before hooks, since a level that reaches a neighbour is no hook.
        // With left 1, right 0 and hookLeft 2, level 1 is "end" and level 2 is "backward hook".
        // The initial value remains when only hookRight reaches the level.
        const char* value = "forward hook";
        if (n <= left && n <= right)
            value = "continue";
        else if (n <= left)
            value = "end";
        else if (n <= right)
            value = "begin";
        else if (n <= hookLeft)
            value = "backward hook";
        xml.StartElement("beam", false, true);
        xml.WriteAttribute("number", int64_t(n));
        xml.CloseStartTag();
        xml.WriteText(std::string_view(value));
        xml.EndElement();
    }
}

// Writes one lyric element per line with text of its own. m_lyricState remembers for each line,
// from one event to the next, whether a word is still open, so events must be written in score
// order.
void CMusicXmlWriter::WriteLyrics(CXmlTextWriter& xml, const CVerticalEventChunk& event) {
    const CVerticalEventChunk* next = event.GetNextVe(false, false);
    for (int line = 0; line < event.GetLyricCount(); ++line) {
        const CVeLyric lyric = event.GetLyric(line);
        // Skipped lines don't touch the state, so a word stays open across notes without a
        // syllable of their own.
        if (lyric.IsEmpty() || lyric.IsExtenderOnly())
            continue;
        if (!CheckText(lyric.GetText()))
            continue;
        xml.StartElement("lyric", false, true);
        xml.WriteAttribute("number", int64_t(line) + 1);
        xml.CloseStartTag();
        bool& state = m_lyricState[line];
        const bool previous = state;
        const bool continues = lyric.GetSeparator() != CVeLyric::kSeparatorWordEnd;
        state = continues;
        // For a word of two syllables, the first finds no open word and continues, giving "begin";
        // the second finds it open and ends it, giving "end".
        const char* syllabic = previous ? (continues ? "middle" : "end") : (continues ? "begin" : "single");
        xml.WriteElement("syllabic", std::string_view(syllabic));
        xml.WriteElement("text", lyric.GetText());
        // A line holding only an extender gets no lyric element of its own, so the syllable before
        // it has to carry the extend mark.
        if (next && line < next->GetLyricCount() && next->GetLyric(line).IsExtenderOnly())
            xml.StartElement("extend", true);
        xml.EndElement();
    }
}
