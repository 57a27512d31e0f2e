/*
 * Flattens a part into lines of text in two passes over its grid of staves and columns. The first
 * pass gives each chord and rest a name made from its place and keeps it by pointer; the second
 * writes the lines, and the spanning symbols look their chords up in that map. Lines are appended
 * in walking order, so the order within a category is part of what a comparison sees. A reference
 * that cannot be resolved becomes a name with a question mark, which keeps the line and shows up
 * as a difference.
 */
#include "tests/exchange/ScoreSummary.h"

#include <map>
#include <sstream>
#include <string>

#include "score/model/BarlineChunk.h"
#include "score/model/BreathChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Serves for one run: the result is moved out at the end. It holds a reference into the part,
// which must outlive it.
class CSummarizer {
public:
    // The system manager is dereferenced unchecked, so the part must have one.
    explicit CSummarizer(const CPart& part) : m_grid(*part.GetSystemManager()) {}

    // Naming comes first because later steps only look names up. After the lines for the whole
    // part, each staff gives its measures from left to right and then its spanning symbols.
    CPartSummary Run() {
        NameDurationObjects();
        Structure();
        for (int s = 0; s < m_grid.GetStaffCount(); ++s) {
            for (int m = 0; m < m_grid.GetSystemCount(); ++m)
                Measure(s, m);
            Spanning(s);
        }
        // A member is not moved implicitly on return; without the move the whole map would be
        // copied.
        return std::move(m_out);
    }

private:
    // Staff 0 and column 2 give "s0m2", the prefix of every object name in that measure.
    static std::string Place(int s, int m) { return "s" + std::to_string(s) + "m" + std::to_string(m); }
    void Add(const std::string& category, const std::string& line) { m_out[category].push_back(line); }
    // Null also ends as "?", since the naming pass stores no null key.
    std::string NameOf(const CDurationChunk* chunk) const {
        auto found = m_names.find(chunk);
        return found == m_names.end() ? "?" : found->second;
    }
    // Names a head by its chord and its index there, such as "s0m2e5v0h1". A null note, or one
    // whose stem is missing or no CStemChunk, gives "?"; a stem that does not list the note gives
    // the chord's name with "h?".
    std::string NameOf(const CNoteChunk* note) const {
        const CDurationChunk* chord = note ? note->GetStem() : nullptr;
        const auto* stem = dynamic_cast<const CStemChunk*>(chord);
        if (!stem)
            return "?";
        for (int h = 0; h < stem->GetNoteCount(); ++h) {
            if (stem->GetNoteAt(h) == note)
                return NameOf(chord) + "h" + std::to_string(h);
        }
        return NameOf(chord) + "h?";
    }
    // A spanning symbol may lack an end, or an end may lack its measure; both print "m?".
    std::string MeasureOf(const CLongChunkEnd* end) const {
        const CMeasure* measure = end ? end->GetMeasure() : nullptr;
        return measure ? "m" + std::to_string(measure->GetIndexInStaff()) : "m?";
    }

    // Every chord and rest gets its name before the spanning symbols refer to them.
    void NameDurationObjects() {
        for (int s = 0; s < m_grid.GetStaffCount(); ++s) {
            for (int m = 0; m < m_grid.GetSystemCount(); ++m) {
                const CMeasure* measure = m_grid.GetSystem(m)->GetMeasure(s);
                int e = 0;
                // The null check sits in the loop condition, so a staff without a measure in this
                // column is passed over.
                for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                    if (!event)
                        continue;
                    bool any = false;
                    for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
                        if (const CDurationChunk* chunk = event->GetVoiceChunk(v)) {
                            m_names[chunk] = Place(s, m) + "e" + std::to_string(e) + "v" + std::to_string(v);
                            any = true;
                        }
                    }
                    // Only events with something in a voice slot are counted. If the first event
                    // has no chord or rest and the second has a chord, that chord is e0. Chords in
                    // different voices of one event share the number and differ in v.
                    e += any ? 1 : 0;
                }
            }
        }
    }

    void Structure() {
        Add("staves", std::to_string(m_grid.GetStaffCount()));
        Add("measures", std::to_string(m_grid.GetSystemCount()));
        // A staff whose barline group is itself alone is grouped with nothing.
        constexpr uint32_t kAlone =
            CStaff::GroupBarline | CStaff::GroupBarlineStart | CStaff::GroupBarlineEnd;
        for (int s = 0; s < m_grid.GetStaffCount(); ++s) {
            // Both zero and exactly the three barline bits mean no group, so a part that stores
            // one form equals a part that stores the other. Any other value is printed as a plain
            // number.
            const uint32_t flags = m_grid.GetStaff(s)->GetGroupFlags();
            if (flags != 0 && flags != kAlone)
                Add("staff groups", "s" + std::to_string(s) + " " + std::to_string(flags));
        }
        for (int m = 0; m < m_grid.GetSystemCount(); ++m) {
            const CSystem* system = m_grid.GetSystem(m);
            const std::string at = "m" + std::to_string(m);
            // The left barline is read for the first column alone; after that each column adds its
            // right one, so the boundary between two columns gives a single entry.
            if (m == 0)
                Barline(system->GetLeftBarline(), at + " left");
            Barline(system->GetRightBarline(), at + " right");
            const CTimeSignatureChunk* time = system->GetTimeSignature();
            // The time signature is listed where it is owned: a 4/4 owned by column 0 and merely
            // in force in column 1 gives one line, "m0 4/4".
            if (time && system->OwnsTimeSignature())
                Add("times", at + " " + std::to_string(time->GetNumerator()) + "/" +
                                 std::to_string(time->GetDenominator()));
        }
    }
    // A missing barline adds nothing, while an existing one always gives its type. The ending line
    // appears when either the mask or the end is set, with the mask in decimal: bits 0 and 1
    // together print as 3.
    void Barline(const CBarlineChunk* barline, const std::string& at) {
        if (!barline)
            return;
        Add("barlines", at + " " + std::to_string(barline->GetType()));
        if (barline->GetEndingMask() != 0 || barline->GetEndingEnd())
            Add("endings", at + " mask " + std::to_string(barline->GetEndingMask()) + " end " +
                               std::to_string(barline->GetEndingEnd()));
        for (int j = 0; j < barline->GetJumpCount(); ++j)
            Add("jumps", at + " " + std::to_string(barline->GetJumpAt(j)->GetKind()));
    }

    void Measure(int s, int m) {
        const CMeasure* measure = m_grid.GetSystem(m)->GetMeasure(s);
        const std::string at = Place(s, m);
        // A missing measure leaves this one line and stops below. A hidden one is listed here and
        // then summarised like any other, so its content still counts.
        if (!measure || !measure->IsVisible())
            Add("hidden measures", at + (measure ? " hidden" : " missing"));
        if (!measure)
            return;
        const CClefChunk* clef = measure->GetStartClef();
        // The starting clef is written for every existing measure, changed or not, so a clef
        // change that lands one measure off alters a line.
        Add("clefs", at + " " + (clef ? std::to_string(clef->GetKind()) : "none"));
        const CKeySignatureChunk* key = measure->GetKeySignature();
        // A key signature with a count of zero prints "none", the same as no key signature at all.
        Add("keys", at + " " +
                        (key && key->GetCount() != 0
                             ? std::to_string(key->GetCount()) + "/" + std::to_string(key->GetKind())
                             : "none"));
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure->GetChunk(i);
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk))
                Event(*event);
            else
                Mark(at, *chunk);
        }
    }

    // Voices are taken in slot order. Note value, dots and voice are written for rests as well as
    // chords, and dots even when zero; heads, articulations and ornaments belong to chords alone.
    void Event(const CVerticalEventChunk& event) {
        for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
            const CDurationChunk* chunk = event.GetVoiceChunk(v);
            if (!chunk)
                continue;
            const std::string name = NameOf(chunk);
            Add("note values", name + " " + std::to_string(chunk->GetNoteValue()));
            Add("dots", name + " " + std::to_string(chunk->GetDots()));
            Add("voices", name + " " + std::to_string(v));
            if (event.IsGrace())
                Add("graces", name);
            // The sign carries the side: negative is above, positive is below, and zero means no
            // fermata.
            if (chunk->GetFermata() != 0)
                Add("fermatas", name + " " + (chunk->GetFermata() < 0 ? "above" : "below"));
            const auto* chord = dynamic_cast<const CStemChunk*>(chunk);
            if (!chord) {
                Add("rests", name);
                continue;
            }
            for (int h = 0; h < chord->GetNoteCount(); ++h) {
                const CNoteChunk* note = chord->GetNoteAt(h);
                const std::string head = name + "h" + std::to_string(h);
                // The step is the low 16 bits of the position word less a bias of 0x8000, so that
                // it can be negative: 0x8003 gives 3 and 0x7FFE gives -2. The bits above are
                // masked off first.
                Add("pitches", head + " step " + std::to_string((note->GetPositionWord() & 0xFFFF) - 0x8000) +
                                   " midi " + std::to_string(note->GetMidiPitch(true)));
                if (note->GetAccidentalFlags() != 0)
                    Add("accidentals", head + " " + std::to_string(note->GetAccidentalFlags()));
            }
            const CStemArticulations marks = chord->GetArticulations();
            // Both tables are indexed by the marking number that GetPlacement takes, so their
            // order must follow it and they need an entry for each number below kMarkingCount.
            static const char* const kMarkNames[] = {"staccato", "accent",  "strong accent",   "turn",
                                                     "tenuto",   "mordent", "inverted mordent"};
            // Turns and mordents are ornaments; the others are articulations.
            static const bool kOrnament[] = {false, false, false, true, false, true, true};
            for (int f = 0; f < CStemArticulations::kMarkingCount; ++f) {
                if (marks.GetPlacement(f) != 0)
                    Add(kOrnament[f] ? "ornaments" : "articulations",
                        name + " " + kMarkNames[f] + (marks.GetPlacement(f) < 0 ? " above" : " below"));
            }
            // These two slots hold a value rather than a side. The slot number is printed before
            // it, which keeps the upper accidental apart from the lower one.
            for (int f :
                 {CStemArticulations::UpperOrnamentAccidental, CStemArticulations::LowerOrnamentAccidental}) {
                if (marks.Get(f) != 0)
                    Add("ornaments",
                        name + " accidental " + std::to_string(f) + " " + std::to_string(marks.Get(f)));
            }
        }
        for (int line = 0; line < event.GetLyricCount(); ++line) {
            const CVeLyric lyric = event.GetLyric(line);
            if (!lyric.IsEmpty())
                Add("lyrics", "line " + std::to_string(line) + " " + lyric.GetText() + " " +
                                  std::string(1, char(lyric.GetSeparator())));
        }
    }

    // Handles what stands in a measure outside the vertical events. The tag picks the branch and
    // is also what the static casts rely on. A tag without a branch adds nothing.
    void Mark(const std::string& at, const CMeasureChunk& chunk) {
        const uint32_t tag = chunk.GetTag();
        const auto* simple = dynamic_cast<const CSimpleMeasureChunk*>(&chunk);
        const std::string kind = simple ? std::to_string(simple->GetKind()) : "";
        // A clef at position 0 is left out here, because Measure already writes the starting clef;
        // the word "inside" marks a change within the measure.
        if (tag == CClefChunk::kTag && chunk.GetPosition() != 0)
            Add("clefs", at + " inside " + std::to_string(static_cast<const CClefChunk&>(chunk).GetKind()));
        else if (tag == CDynaSymbolChunk::kTag)
            Add("dynamics", at + " " + kind);
        else if (tag == CTempoSymbolChunk::kTag)
            Add("tempo words", at + " " + kind);
        else if (tag == CTempoMarkChunk::kTag) {
            // Beat 4 with one dot at 96 prints as "4.1 = 96".
            int32_t beat = 0, dots = 0, bpm = 0;
            static_cast<const CTempoMarkChunk&>(chunk).GetTempo(beat, dots, bpm);
            Add("metronome marks",
                at + " " + std::to_string(beat) + "." + std::to_string(dots) + " = " + std::to_string(bpm));
        } else if (tag == CPedalChunk::kTag)
            Add("pedal marks", at + " " + kind);
        else if (tag == CBreathChunk::kTag)
            Add("breath marks", at);
        else if (tag == CRehearsalChunk::kTag)
            Add("fingerings", at + " " + kind);
        else if (tag == CExpressionChunk::kTag)
            Add("text symbols", at + " " + static_cast<const CExpressionChunk&>(chunk).GetText());
        else if (tag == CGuitarChordChunk::kTag)
            Add("guitar chords",
                at + " mode " +
                    std::to_string(static_cast<const CGuitarChordChunk&>(chunk).GetDisplayMode()));
        else if (tag == CTextChunk::kTag) {
            std::string lines;
            const CTextData data = static_cast<const CTextChunk&>(chunk).GetTextData();
            // A bar goes before each line, so the breaks stay visible: "Con" and "moto" give
            // "|Con|moto", and an empty line still leaves its bar.
            for (const std::string& line : data.GetLines())
                lines += "|" + line;
            Add("texts", at + " " + lines);
        }
    }

    // Symbols with chords or notes are named through the map from the first pass. The others can
    // only be told by the measures of their ends, their type and whether they are hidden, which
    // the span text holds.
    void Spanning(int s) {
        const CStaff* staff = m_grid.GetStaff(s);
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            const CLongChunkData* data = staff->GetLongChunk(i);
            const uint32_t tag = data->GetTag();
            const std::string span = "s" + std::to_string(s) + " " + MeasureOf(data->GetStart()) + "-" +
                                     MeasureOf(data->GetEnd()) + " type " + std::to_string(data->GetType()) +
                                     (data->IsHidden() ? " hidden" : "");
            if (const auto* beam = dynamic_cast<const CBeamChunkData*>(data)) {
                std::string chords;
                for (const CDurationChunk* chord : beam->GetStems())
                    chords += (chords.empty() ? "" : " ") + NameOf(chord);
                Add("beams", chords);
            } else if (const auto* tie = dynamic_cast<const CTieChunkData*>(data)) {
                Add("ties", NameOf(tie->GetStartNote()) + " -> " + NameOf(tie->GetEndNote()));
            } else if (const auto* slur = dynamic_cast<const CSlurChunkData*>(data)) {
                const auto& chords = slur->GetChords();
                // Only the first and last chord are named, with the count standing for those
                // between: three chords give "first -> last (3 chords)". A slur without chords
                // falls back to its span, since front and back need a chord to be there.
                Add("slurs", chords.empty() ? span
                                            : NameOf(chords.front()) + " -> " + NameOf(chords.back()) + " (" +
                                                  std::to_string(chords.size()) + " chords)");
            } else if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data)) {
                std::string chunks;
                for (const CDurationChunk* chunk : tuplet->GetChunks())
                    chunks += " " + NameOf(chunk);
                // The ratio comes first and each member follows after a space, so a triplet begins
                // "3:2 " and then names its chords and rests in order.
                Add("tuplets",
                    std::to_string(tuplet->GetActual()) + ":" + std::to_string(tuplet->GetNormal()) + chunks);
            } else if (const auto* trill = dynamic_cast<const CTrillChunkData*>(data)) {
                std::string chords;
                for (const CStemChunk* chord : trill->GetChords())
                    chords += " " + NameOf(chord);
                Add("trills", span + chords);
            } else if (const auto* octave = dynamic_cast<const CAll8ChunkData*>(data)) {
                std::string chords;
                for (const CStemChunk* chord : octave->GetChords())
                    chords += " " + NameOf(chord);
                Add("octave lines", span + chords);
            } else if (tag == MakeTag("dyn-")) {
                Add("hairpins", span);
            } else if (tag == MakeTag("cre-")) {
                Add("crescendo lines", span);
            } else if (tag == MakeTag("acc-")) {
                Add("tempo lines", span);
            }
        }
    }

    const CSystemManager& m_grid;
    // The keys are addresses and serve for lookup only; the map is not walked, so its order, which
    // can differ from run to run, does not reach the summary.
    std::map<const CDurationChunk*, std::string> m_names;
    CPartSummary m_out;
};

} // namespace

CPartSummary SummarizePart(const CPart& part) {
    return CSummarizer(part).Run();
}

// Uses find because the summary is const and a lookup must not add an empty category. The lines
// are returned as a copy.
std::vector<std::string> SummaryLines(const CPartSummary& summary, const std::string& category) {
    auto found = summary.find(category);
    return found == summary.end() ? std::vector<std::string>{} : found->second;
}

// Categories come out in the map's alphabetical order and the lines within each in walking order,
// so equal summaries give equal text. An empty summary gives an empty string.
std::string SummaryText(const CPartSummary& summary) {
    std::ostringstream out;
    for (const auto& [category, lines] : summary)
        for (const std::string& line : lines)
            out << category << ": " << line << '\n';
    return out.str();
}
