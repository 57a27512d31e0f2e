// Writing one MIDI measure as notation into one score measure: the voices' notes cut into written values and
// tied, the rests between them, the ties across bar lines, and the properties of the old notation that a
// re-written note keeps.
#include "midi/conversion/MeasureNotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "midi/conversion/MidiScoreConverter.h"
#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Notation units of a quarter.
constexpr int64_t kUnitsPerQuarter = 128;
// The shortest length a chord or rest can have (a 128th) and the longest note value (a breve); pieces whose
// value lies outside cannot be written.
constexpr int32_t kShortestValue = 4;
constexpr int32_t kLongestValue = 1024;

// trunc(ticks × 128 / ticks per quarter).
int32_t TicksToUnits(int64_t ticks, int32_t ticksPerQuarter) {
    if (ticksPerQuarter <= 0)
        return 0;
    return int32_t(ticks * kUnitsPerQuarter / ticksPerQuarter);
}

int32_t TicksPerQuarter(const CMidiMeasure& measure) {
    const CMidiSystem* system = measure.GetSystem();
    return system ? system->GetResolution() : 120;
}

// The beat grid of the measure's time signature: a whole note divided by the denominator, taken down to a
// power of two (the grid arithmetic clears the bits below it) and at least one unit.
int32_t BeatGrid(const CMidiMeasure& measure) {
    int32_t numerator = 4;
    int32_t denominator = 4;
    int32_t clocks = 0;
    int32_t thirtySeconds = 0;
    measure.GetTimeSignature(numerator, denominator, clocks, thirtySeconds);
    const int32_t grid = denominator > 0 ? kNotationWhole / denominator : kNotationWhole / 4;
    int32_t power = 1;
    while (power * 2 <= grid)
        power *= 2;
    return power;
}

// A note-on of the measure written as notation: a note with a note-on status that no performance group made.
CMidiNote* AsWrittenNote(CMidiTrackEvent* event) {
    auto* note = dynamic_cast<CMidiNote*>(event);
    if (!note || note->GetStatusValue() != CMidiTrackEvent::kStatusNoteOn || note->GetGeneratingGroup())
        return nullptr;
    return note;
}

// The end marker of a written note.
CMidiDurationEndEvent* AsWrittenEnd(CMidiTrackEvent* event) {
    auto* marker = dynamic_cast<CMidiDurationEndEvent*>(event);
    if (!marker || marker->GetGeneratingGroup())
        return nullptr;
    auto* note = dynamic_cast<CMidiNote*>(marker->GetStartEvent());
    return note && !note->GetGeneratingGroup() ? marker : nullptr;
}

// The largest dotted value not above length, made of bits of a 128th and longer (dots may reach below it);
// 0 when length is shorter than a 128th.
int32_t LargestDottedValue(int32_t length) {
    if (length < kShortestValue)
        return 0;
    int32_t top = kLongestValue;
    while (top > length)
        top >>= 1;
    int32_t value = top;
    for (int32_t bit = top >> 1; bit > 0 && value + bit <= length; bit >>= 1)
        value += bit;
    return value;
}

void Tie(COperationTransaction* transaction, CNoteBaseChunk* from, CNoteBaseChunk* to) {
    auto* head = dynamic_cast<CNoteChunk*>(from);
    if (head && to && head != to)
        head->TieWithUndo(transaction, to, false);
}

// The first and last head written for a note or a piece of it (both null when nothing was written).
struct SHeads {
    CNoteBaseChunk* first = nullptr;
    CNoteBaseChunk* last = nullptr;
    bool Empty() const { return first == nullptr; }
};

// Joins the heads of a later piece to those written so far: the last head written is tied to the piece's
// first head (unless ties is off, as on a tablature staff).
void Append(SHeads& result, const SHeads& piece, COperationTransaction* transaction, bool ties) {
    if (piece.Empty())
        return;
    if (result.Empty()) {
        result = piece;
        return;
    }
    if (ties)
        Tie(transaction, result.last, piece.first);
    result.last = piece.last;
}

// The writer of one voice of one measure: positions and lengths in notation units, the voice's split points,
// the key of the note being written.
class CVoiceWriter {
public:
    CVoiceWriter(CMeasure& measure, COperationTransaction* transaction, int32_t measureUnits, int32_t voice,
                 std::vector<int32_t> splitPoints)
        : m_measure(measure), m_transaction(transaction), m_measureUnits(measureUnits), m_voice(voice),
          m_splitPoints(std::move(splitPoints)), m_tablature(measure.IsTablature()) {}

    // The note being written: its key and its beat grid.
    void SetNote(int32_t key, int32_t voice, int32_t grid) {
        m_key = key;
        m_noteVoice = voice;
        m_noteGrid = grid;
    }

    SHeads NotatePiece(int32_t p, int32_t l, int32_t g) {
        if (g <= 0 || l <= 0)
            return {};
        if (IsDottedValue(l))
            return WriteNotePieces(p, l, g);
        return SplitNoteAtGrid(p, l, g / 2);
    }

    SHeads SplitNoteAtGrid(int32_t p, int32_t l, int32_t g) {
        if (l <= 0)
            return {};
        // A span that no grid line cuts into dotted values (whole cells of five beats, five eighths) is
        // written as the largest values from left to right rather than lost.
        if (g <= 0)
            return WriteLargestValues(p, l);
        int32_t a = 0;
        int32_t b = 0;
        FloorSpanToGrid(p, l, g, a, b);
        if (a == b)
            return NotatePiece(p, l, g);
        SHeads result;
        if (b == a + g) {
            Append(result, NotatePiece(p, b - p, g), m_transaction, !m_tablature);
            Append(result, NotatePiece(b, p + l - b, g), m_transaction, !m_tablature);
            return result;
        }
        const int32_t c = CeilToGrid(p, g);
        // An empty middle piece lets the first piece tie straight to the third.
        Append(result, NotatePiece(p, c - p, g), m_transaction, !m_tablature);
        Append(result, NotatePiece(c, b - c, g), m_transaction, !m_tablature);
        Append(result, NotatePiece(b, p + l - b, g), m_transaction, !m_tablature);
        return result;
    }

    SHeads WriteNotePieces(int32_t p, int32_t l, int32_t g) {
        SHeads result;
        for (const auto& [s, n] : CutAtSplitPoints(p, l)) {
            SHeads piece;
            if (IsTooLong(n))
                piece = WriteLongNote(s, n, g);
            else if (IsDottedValue(n))
                piece = WriteNote(s, n);
            else
                piece = SplitNoteAtGrid(s, n, g);
            Append(result, piece, m_transaction, !m_tablature);
        }
        return result;
    }

    void SplitRestAtGrid(int32_t s, int32_t l, int32_t g) {
        while (l > 0) {
            if (g <= 0) {
                WriteLargestRests(s, l);
                return;
            }
            int32_t a = 0;
            int32_t b = 0;
            FloorSpanToGrid(s, l, g, a, b);
            const int32_t h = g / 2;
            if (a == b) {
                if (IsDottedValue(l)) {
                    WriteRestPieces(s, l, g);
                    return;
                }
                g = h;
                continue;
            }
            if (b == a + g) {
                RestPiece(s, b - s, g);
            } else {
                const int32_t c = CeilToGrid(s, g);
                if (c != s)
                    RestPiece(s, c - s, g);
                if (c != b)
                    RestPiece(c, b - c, g);
            }
            const int32_t r = s + l - b;
            if (r <= 0)
                return;
            if (IsDottedValue(r)) {
                WriteRestPieces(b, r, g);
                return;
            }
            s = b;
            l = r;
            g = h;
        }
    }

    void WriteRestPieces(int32_t s, int32_t l, int32_t g) {
        for (const auto& [start, n] : CutAtSplitPoints(s, l)) {
            if (IsTooLong(n))
                WriteLongRest(start, n, g);
            else if (IsDottedValue(n))
                WriteRest(start, n);
            else
                SplitRestAtGrid(start, n, g);
        }
    }

private:
    // A piece of a rest ending on a grid line: written when dotted, else split on the finer grid.
    void RestPiece(int32_t s, int32_t l, int32_t g) {
        if (IsDottedValue(l))
            WriteRestPieces(s, l, g);
        else
            SplitRestAtGrid(s, l, g / 2);
    }

    // The span cut at the split points strictly inside it, as (start, length) pieces.
    std::vector<std::pair<int32_t, int32_t>> CutAtSplitPoints(int32_t p, int32_t l) const {
        std::vector<std::pair<int32_t, int32_t>> pieces;
        int32_t h = p;
        int32_t r = l;
        for (int32_t t : m_splitPoints) {
            if (h < t && t < h + r) {
                pieces.emplace_back(h, t - h);
                r -= t - h;
                h = t;
            }
        }
        pieces.emplace_back(h, r);
        return pieces;
    }

    double Fraction(int32_t s) const { return m_measureUnits > 0 ? double(s) / m_measureUnits : 0.0; }

    // Values shorter than a 128th or longer than a dotted breve have no symbol: nothing is written for them.
    static bool IsWritable(int32_t n) { return n >= kShortestValue && n < 2 * kLongestValue; }
    // A span longer than any dotted breve (in a measure of 5/1, 17/4, ...) is written as breves from left to
    // right until what is left has a value, all tied (rests are never tied).
    static bool IsTooLong(int32_t n) { return n >= 2 * kLongestValue; }
    SHeads WriteLongNote(int32_t s, int32_t n, int32_t g) {
        SHeads result;
        for (; IsTooLong(n); s += kLongestValue, n -= kLongestValue)
            Append(result, WriteNote(s, kLongestValue), m_transaction, !m_tablature);
        Append(result, WriteNotePieces(s, n, g), m_transaction, !m_tablature);
        return result;
    }
    void WriteLongRest(int32_t s, int32_t n, int32_t g) {
        for (; IsTooLong(n); s += kLongestValue, n -= kLongestValue)
            WriteRest(s, kLongestValue);
        WriteRestPieces(s, n, g);
    }

    SHeads WriteNote(int32_t s, int32_t n) {
        if (!IsWritable(n))
            return {};
        CNoteBaseChunk* head =
            m_tablature ? m_measure.AddTabNote(m_transaction, m_key, Fraction(s), uint32_t(n), m_noteVoice)
                        : static_cast<CNoteBaseChunk*>(
                              m_measure.AddNote(m_transaction, m_key, Fraction(s), uint32_t(n), m_noteVoice));
        return {head, head};
    }

    void WriteRest(int32_t s, int32_t n) {
        if (IsWritable(n))
            m_measure.AddRest(m_transaction, Fraction(s), uint32_t(n), m_voice);
    }

    SHeads WriteLargestValues(int32_t p, int32_t l) {
        SHeads result;
        for (int32_t value = LargestDottedValue(l); value > 0; value = LargestDottedValue(l)) {
            Append(result, WriteNotePieces(p, value, m_noteGrid), m_transaction, !m_tablature);
            p += value;
            l -= value;
        }
        return result;
    }

    void WriteLargestRests(int32_t s, int32_t l) {
        for (int32_t value = LargestDottedValue(l); value > 0; value = LargestDottedValue(l)) {
            WriteRestPieces(s, value, kNotationWhole);
            s += value;
            l -= value;
        }
    }

    CMeasure& m_measure;
    COperationTransaction* m_transaction;
    int32_t m_measureUnits;
    int32_t m_voice;
    std::vector<int32_t> m_splitPoints;
    bool m_tablature;
    int32_t m_key = 0;
    int32_t m_noteVoice = 0;
    int32_t m_noteGrid = kNotationWhole;
};

// The measure's length in notation units.
int32_t MeasureUnits(const CMidiMeasure& midiMeasure) {
    return TicksToUnits(midiMeasure.GetLength(), TicksPerQuarter(midiMeasure));
}

// The split points of a voice: where any of its notes starts or ends, in notation units, ascending.
std::vector<int32_t> SplitPoints(const std::vector<CMidiTrackEvent*>& events,
                                 const CMidiMeasure& midiMeasure) {
    const int32_t perQuarter = TicksPerQuarter(midiMeasure);
    std::vector<int32_t> points;
    for (CMidiTrackEvent* event : events) {
        if (CMidiNote* note = AsWrittenNote(event)) {
            const int64_t start = note->GetNotatedTimeInMeasure();
            points.push_back(TicksToUnits(start, perQuarter));
            points.push_back(TicksToUnits(start + note->GetNotatedDuration(), perQuarter));
        } else if (AsWrittenEnd(event)) {
            points.push_back(TicksToUnits(event->GetNotatedTimeInMeasure(), perQuarter));
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// The note that continues a note ending at the measure end: a written note of the next MIDI measure at its
// notated time 0 with the same key and instrument that no other note ties into.
CMidiNote* FindContinuation(const CMidiNote& note, const CMidiMeasure& midiMeasure) {
    if (note.GetTiedTo() ||
        int64_t(note.GetNotatedTimeInMeasure()) + note.GetNotatedDuration() != midiMeasure.GetLength())
        return nullptr;
    const CMidiMeasure* next = midiMeasure.GetNext();
    if (!next)
        return nullptr;
    for (int i = 0; i < next->GetEventCount(); ++i) {
        CMidiNote* candidate = AsWrittenNote(next->GetEvent(i));
        if (candidate && candidate->GetNotatedTimeInMeasure() == 0 && candidate->GetKey() == note.GetKey() &&
            candidate->GetInstrument() == note.GetInstrument() && !candidate->GetTiedFrom())
            return candidate;
    }
    return nullptr;
}

// The head of the note at its place in the score measure: the chord in its voice slot of the vertical event
// at its time (the last such event for the first note of a tie, the first for the second), the head with its
// key.
CNoteChunk* FindHeadOf(const CMidiNote& note, CMeasure& measure, bool fromEnd) {
    const CMidiMeasure* midiMeasure = note.GetMeasure();
    if (!midiMeasure || midiMeasure->GetLength() <= 0)
        return nullptr;
    const int64_t beat = midiMeasure->GetTicksPerBeat();
    if (beat <= 0)
        return nullptr;
    const int64_t steps = int64_t(note.GetNotatedTimeInMeasure()) * 128 / beat;
    const double fraction = double(steps) / 128.0 * double(beat) / double(midiMeasure->GetLength());
    CVerticalEventChunk* event = measure.FindVerticalEventAt(fraction, fromEnd);
    const int32_t voice = note.GetVoice();
    if (!event || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return nullptr;
    auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(voice));
    return chord ? chord->FindNoteByMidiPitch(note.GetKey()) : nullptr;
}

// Whether the head was written into a measure of the part.
bool IsInPart(const CNoteBaseChunk& head, const CPart* part) {
    const CDurationChunk* chord = head.GetStem();
    const CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
    return measure && measure->GetPart() == part;
}

// A pair of notes of a sequence that no score follows (one being converted into a new score): their own
// notation results name the heads. The last head of the first note's tie chain is tied to the first head of
// the second note when both lie in the part.
void TieNotationResults(COperationTransaction* transaction, const CMidiNote& from, const CMidiNote& to,
                        const CPart* part) {
    CNoteBaseChunk* head = from.GetLastNotatedHead();
    CNoteBaseChunk* target = to.GetFirstNotatedHead();
    if (!head || !target || !IsInPart(*head, part) || !IsInPart(*target, part))
        return;
    for (int steps = 0; head->GetTiedToNote() && steps < 4096; ++steps)
        head = head->GetTiedToNote();
    if (head != target)
        Tie(transaction, head, target);
}

// A chord takes over the old chord's properties, each only when it differs.
void CopyChordProperties(COperationTransaction* transaction, CDurationChunk& chord,
                         const CDurationChunk& old) {
    auto* stem = dynamic_cast<CStemChunk*>(&chord);
    const auto* oldStem = dynamic_cast<const CStemChunk*>(&old);
    if (stem) {
        int32_t length = oldStem ? oldStem->GetStemLengthRaw() : 0;
        if (length == 0)
            length = chord.GetNoteValue() <= CDurationChunk::kWhole ? 0 : CStemChunk::kDefaultStemLength;
        if (stem->GetStemLengthRaw() != length)
            stem->SetStemLengthWithUndo(transaction, length);
        if (oldStem && !(stem->GetArticulations() == oldStem->GetArticulations()))
            stem->SetArticulationsWithUndo(transaction, oldStem->GetArticulations());
    }
    if (chord.GetLayoutVoice() != old.GetLayoutVoice())
        chord.SetLayoutVoiceWithUndo(transaction, old.GetLayoutVoice());
    if (chord.GetFermata() != old.GetFermata())
        chord.SetFermataWithUndo(transaction, old.GetFermata());
    if (chord.GetParam(CDurationChunk::ParamFermataPercentage) !=
        old.GetParam(CDurationChunk::ParamFermataPercentage))
        chord.SetParamWithUndo(transaction, CDurationChunk::ParamFermataPercentage,
                               old.GetParam(CDurationChunk::ParamFermataPercentage));
}

// ---- Grace notes and tuplets of the old notation
// A note linked to a head of the old notation (the scratch copy of a re-written measure) that stood in a
// grace chord is written as a grace chord again, and the notes of one old tuplet are written inside a new
// tuplet of the same ratio. Grace notes take no time from the measure: they are written once every voice is,
// each grace event before the main event it leads to.

// Head word of a new head before it takes its pitch (the middle line of the own staff).
constexpr int32_t kNewHeadWord = 0x88000;

// The chord of the old notation that the note is still linked to, or null.
const CDurationChunk* OldChordOf(const CMidiNote& note) {
    const auto* head = note.GetHead();
    return head ? head->GetStem() : nullptr;
}

bool IsOldGraceNote(const CMidiNote& note) {
    const CDurationChunk* chord = OldChordOf(note);
    return chord && chord->IsGrace();
}

// The tuplet of the old chord when it lies in exactly one (nested tuplets are written as plain notes).
const CTupletChunkData* OldTupletOf(const CMidiNote& note) {
    const CDurationChunk* chord = OldChordOf(note);
    if (!chord || chord->IsGrace() || chord->GetTupletCount() != 1)
        return nullptr;
    return chord->GetTupletAt(0);
}

// The tick at which a vertical event's notes are notated in the MIDI measure: its onset, less the lead-in
// of the grace notes sounding on its beat.
int64_t NominalTick(const CMidiMeasure& midiMeasure, const CVerticalEventChunk& event) {
    const int64_t onset = midiMeasure.ScoreUnitsToTicks(event.GetOnset());
    return event.IsGrace() ? onset : onset - midiMeasure.ScoreUnitsToTicks(event.GetGraceLeadIn());
}

// The fraction at which the measure's insertions (time = ceil(duration × fraction)) land exactly on the score
// time of the tick, rounded down: a tuplet's places are thirds, fifths, ... that a fraction of the notation
// grid does not hit.
double FractionAtTick(const CMeasure& measure, const CMidiMeasure& midiMeasure, int64_t tick) {
    const int64_t duration = measure.GetMeasureDuration();
    const int64_t length = midiMeasure.GetLength();
    if (duration <= 0 || length <= 0 || tick <= 0)
        return 0.0;
    const int64_t time = std::min(tick * duration / length, duration);
    return std::clamp((double(time) - 0.25) / double(duration), 0.0, 1.0);
}

// A head of the key added to a chord or a tablature chord; null for anything else.
CNoteBaseChunk* AddHead(COperationTransaction* transaction, CDurationChunk* chord, int32_t key) {
    if (auto* tablature = dynamic_cast<CTabulatureStemChunk*>(chord)) {
        CTabulatureNoteChunk* head =
            CTabulatureNoteChunk::InsertTabulatureNoteChunk(transaction, tablature, 0);
        if (head)
            head->SetMidiPitch(key, transaction);
        return head;
    }
    if (auto* stem = dynamic_cast<CStemChunk*>(chord)) {
        CNoteChunk* head = CNoteChunk::InsertNoteChunk(transaction, stem, kNewHeadWord);
        if (head)
            head->SetMidiPitch(key, transaction);
        return head;
    }
    return nullptr;
}

// The notes of one voice that belong to one old tuplet, with the tuplet's span in ticks of the measure.
struct STupletGroup {
    const CTupletChunkData* tuplet = nullptr;
    std::vector<CMidiNote*> notes;
    int64_t start = 0;
    int64_t end = 0;
    int64_t perQuarter = 120;

    // Ticks of actual time as notation units of the written value (× actual / normal), rounded.
    int32_t WrittenUnits(int64_t ticks) const {
        const int64_t divisor = perQuarter * tuplet->GetNormal();
        return int32_t((ticks * kUnitsPerQuarter * tuplet->GetActual() * 2 + divisor) / (2 * divisor));
    }
    // Written notation units as ticks of actual time, rounded down.
    int64_t ActualTicks(int64_t units) const {
        return units * perQuarter * tuplet->GetNormal() / (kUnitsPerQuarter * tuplet->GetActual());
    }
};

bool IsWritableValue(int32_t units) {
    return units >= kShortestValue && units < 2 * kLongestValue && IsDottedValue(units);
}

// The group of the note's old tuplet among the voice's events. False, and the notes are written as plain
// notes, when the note had no tuplet or the notes no longer fit one: the tuplet reached over the bar line, a
// note lies outside its old span or one of the voice's other notes reaches into it, notes of the tuplet
// overlap (or start together with different lengths), or a note's written value is no single value with dots.
bool CollectTupletGroup(const std::vector<CMidiTrackEvent*>& events, const CMidiNote& note,
                        const CMidiMeasure& midiMeasure, STupletGroup& group) {
    const CTupletChunkData* tuplet = OldTupletOf(note);
    const CDurationChunk* first = tuplet ? tuplet->GetFirstChunk() : nullptr;
    const CDurationChunk* last = tuplet ? tuplet->GetLastChunk() : nullptr;
    const CVerticalEventChunk* firstEvent = first ? first->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* lastEvent = last ? last->GetVerticalEvent() : nullptr;
    const CDurationChunk* chord = OldChordOf(note);
    if (!firstEvent || !lastEvent || tuplet->GetActual() <= 0 || tuplet->GetNormal() <= 0 ||
        firstEvent->GetMeasure() != chord->GetMeasure() || lastEvent->GetMeasure() != chord->GetMeasure())
        return false;
    group = {};
    group.tuplet = tuplet;
    group.perQuarter = TicksPerQuarter(midiMeasure);
    group.start = NominalTick(midiMeasure, *firstEvent);
    group.end = NominalTick(midiMeasure, *lastEvent) + midiMeasure.ScoreUnitsToTicks(last->GetDuration(true));
    if (group.start < 0 || group.start >= group.end || group.end > midiMeasure.GetLength())
        return false;
    for (CMidiTrackEvent* event : events) {
        CMidiNote* other = AsWrittenNote(event);
        if (!other || IsOldGraceNote(*other))
            continue;
        const int64_t start = other->GetNotatedTimeInMeasure();
        const int64_t end = start + other->GetNotatedDuration();
        if (OldTupletOf(*other) == tuplet) {
            if (start < group.start || end > group.end || end <= start)
                return false;
            group.notes.push_back(other);
        } else if (start < group.end && end > group.start) {
            return false;
        }
    }
    std::stable_sort(group.notes.begin(), group.notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
        return a->GetNotatedTimeInMeasure() < b->GetNotatedTimeInMeasure();
    });
    for (size_t i = 0; i < group.notes.size(); ++i) {
        const CMidiNote& current = *group.notes[i];
        if (!IsWritableValue(group.WrittenUnits(current.GetNotatedDuration())))
            return false;
        if (i == 0)
            continue;
        const CMidiNote& previous = *group.notes[i - 1];
        const int64_t previousEnd =
            int64_t(previous.GetNotatedTimeInMeasure()) + previous.GetNotatedDuration();
        const bool together = current.GetNotatedTimeInMeasure() == previous.GetNotatedTimeInMeasure();
        if (together ? current.GetNotatedDuration() != previous.GetNotatedDuration()
                     : current.GetNotatedTimeInMeasure() < previousEnd)
            return false;
    }
    return !group.notes.empty();
}

// The notes written into the event take the dynamics in force at its place again: their velocities were
// set where the event stood before it moved.
void RefreshMovedEvent(COperationTransaction* transaction, CMidiMeasure& midiMeasure, CMeasure& measure,
                       const CVerticalEventChunk& event) {
    measure.PropagateDynamics();
    for (int i = 0; i < midiMeasure.GetEventCount(); ++i) {
        CMidiNote* note = AsWrittenNote(midiMeasure.GetEvent(i));
        const CNoteBaseChunk* head = note ? note->GetFirstNotatedHead() : nullptr;
        const CDurationChunk* chord = head ? head->GetStem() : nullptr;
        if (chord && chord->GetVerticalEvent() == &event)
            CopyNoteProperties(note, transaction);
    }
}

// A position at which a new chunk, put behind the chunks already at its position, stands just before the
// event: half-way from the vertical event before it (from the measure's start). An event without room before
// it first moves right with undo, half-way to the vertical event after it (to the measure's end).
int32_t PositionBefore(COperationTransaction* transaction, CMidiMeasure& midiMeasure, CMeasure& measure,
                       CVerticalEventChunk& event) {
    CVerticalEventChunk* previous = nullptr;
    CVerticalEventChunk* next = nullptr;
    bool passed = false;
    for (int i = 0; i < measure.GetChunkCount() && !next; ++i) {
        auto* other = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!other)
            continue;
        if (other == &event)
            passed = true;
        else if (passed)
            next = other;
        else
            previous = other;
    }
    const int64_t from = previous ? previous->GetPosition() : 0;
    if (event.GetPosition() <= from) {
        const int64_t to = next ? next->GetPosition() : CMeasureChunk::kPositionEnd;
        const int64_t moved = event.GetPosition() + (to - event.GetPosition()) / 2;
        if (moved > event.GetPosition()) {
            event.SetPositionWithUndo(transaction, int32_t(moved));
            RefreshMovedEvent(transaction, midiMeasure, measure, event);
        }
    }
    return int32_t(std::max<int64_t>(from, from + (event.GetPosition() - from) / 2));
}

// A position after every vertical event of the measure, half-way to its end.
int32_t PositionAtEnd(const CMeasure& measure) {
    int64_t last = 0;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure.GetChunk(i)))
            last = std::max<int64_t>(last, event->GetPosition());
    }
    return int32_t(last + (CMeasureChunk::kPositionEnd - last) / 2);
}

// Writes the group's notes at their written values, rests in its gaps, and a tuplet of the old ratio over
// them in the voice. The pieces are written from the last to the first: before the tuplet exists its chords
// last their full written values and push the later events of the voice on, so a later piece written first
// keeps its place in the measure's order.
void NotateTuplet(const STupletGroup& group, CMidiMeasure& midiMeasure, CMeasure& measure,
                  COperationTransaction* transaction, int32_t voice, int32_t keyOffset) {
    // One piece: a chord of the notes (none for a rest) at the tick, of the written value.
    struct SPiece {
        int64_t tick = 0;
        int32_t units = 0;
        std::vector<CMidiNote*> notes;
    };
    std::vector<SPiece> pieces;
    auto addRests = [&](int64_t from, int64_t to) {
        int32_t units = group.WrittenUnits(to - from);
        int32_t done = 0;
        for (int32_t value = LargestDottedValue(units); value > 0; value = LargestDottedValue(units)) {
            pieces.push_back({from + group.ActualTicks(done), value, {}});
            done += value;
            units -= value;
        }
    };
    int64_t cursor = group.start;
    for (CMidiNote* note : group.notes) {
        const int64_t start = note->GetNotatedTimeInMeasure();
        if (!pieces.empty() && !pieces.back().notes.empty() && pieces.back().tick == start) {
            pieces.back().notes.push_back(note);
            continue;
        }
        if (cursor < start)
            addRests(cursor, start);
        pieces.push_back({start, group.WrittenUnits(note->GetNotatedDuration()), {note}});
        cursor = start + note->GetNotatedDuration();
    }
    if (cursor < group.end)
        addRests(cursor, group.end);

    const bool tablature = measure.IsTablature();
    CVerticalEventChunk* firstEvent = nullptr;
    CVerticalEventChunk* lastEvent = nullptr;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const double fraction = FractionAtTick(measure, midiMeasure, piece->tick);
        CDurationChunk* written = nullptr;
        if (piece->notes.empty())
            written = measure.AddRest(transaction, fraction, uint32_t(piece->units), voice);
        for (CMidiNote* note : piece->notes) {
            note->ClearNotationResult();
            const int32_t key = note->GetKey() - keyOffset;
            CNoteBaseChunk* head =
                written     ? AddHead(transaction, written, key)
                : tablature ? measure.AddTabNote(transaction, key, fraction, uint32_t(piece->units), voice)
                            : static_cast<CNoteBaseChunk*>(
                                  measure.AddNote(transaction, key, fraction, uint32_t(piece->units), voice));
            if (!head)
                continue;
            written = head->GetStem();
            note->SetNotationResult(head, head);
            CopyNoteProperties(note, transaction);
        }
        CVerticalEventChunk* event = written ? written->GetVerticalEvent() : nullptr;
        if (!event)
            continue;
        if (!lastEvent)
            lastEvent = event;
        firstEvent = event;
    }
    if (!firstEvent || !lastEvent)
        return;
    // The markers stand just before the first event and just after the last (behind the chunks at its
    // position); the tuplet takes the voice's chunks between them at the old ratio, and the measure is timed
    // with it.
    const int32_t startPosition = PositionBefore(transaction, midiMeasure, measure, *firstEvent);
    CTupletChunkData* tuplet =
        CreateTuplet(transaction, &measure, startPosition, &measure, lastEvent->GetPosition());
    if (!tuplet)
        return;
    tuplet->SetRatioWithUndo(transaction, group.tuplet->GetActual(), group.tuplet->GetNormal(),
                             group.tuplet->GetText());
    tuplet->SetVoiceWithUndo(transaction, voice);
    for (int32_t end = 0; end < 2; ++end) {
        if (tuplet->GetBracketHeight(end) != group.tuplet->GetBracketHeight(end))
            tuplet->SetBracketHeightWithUndo(transaction, end, group.tuplet->GetBracketHeight(end));
    }
    tuplet->RebuildChunkList();
    if (CSystem* system = measure.GetSystem())
        system->ComputeEventTimes(false);
    else
        measure.ComputeEventTimes(false);
}

// The written value of a grace note: three times its sounding length (a grace chord sounds a third of its
// value), else the value of its old chord.
void GraceValue(const CMidiNote& note, const CMidiMeasure& midiMeasure, int& noteValue, int& dots) {
    const int64_t perQuarter = TicksPerQuarter(midiMeasure);
    const int64_t units =
        perQuarter > 0
            ? (int64_t(note.GetNotatedDuration()) * 3 * kUnitsPerQuarter * 2 + perQuarter) / (2 * perQuarter)
            : 0;
    if (units <= INT32_MAX && IsWritableValue(int32_t(units))) {
        CMeasure::DecodeValueBits(uint32_t(units), noteValue, dots);
        return;
    }
    const CDurationChunk* old = OldChordOf(note);
    noteValue = old ? old->GetNoteValue() : CDurationChunk::kEighth;
    dots = old ? old->GetDots() : 0;
}

// The first main event of the measure notated at or after the tick, one that holds the voice when there is
// one; null when none.
CVerticalEventChunk* FindGraceTarget(CMeasure& measure, const CMidiMeasure& midiMeasure, int64_t tick,
                                     int32_t voice) {
    CVerticalEventChunk* any = nullptr;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(i));
        if (!event || event->IsGrace() || NominalTick(midiMeasure, *event) < tick)
            continue;
        if (event->GetVoiceChunk(voice))
            return event;
        if (!any)
            any = event;
    }
    return any;
}

// Writes the grace notes (in notated order) as grace chords: the notes of one old grace event share a new
// grace event, put before the main event they lead to. The events are written from the last: the earlier
// graces of one main event go before the later ones.
void NotateGraceNotes(const std::vector<CMidiNote*>& graces, CMidiMeasure& midiMeasure, CMeasure& measure,
                      COperationTransaction* transaction, int32_t keyOffset) {
    std::vector<std::vector<CMidiNote*>> events;
    std::vector<const CVerticalEventChunk*> oldEvents;
    for (CMidiNote* note : graces) {
        const CDurationChunk* old = OldChordOf(*note);
        const CVerticalEventChunk* oldEvent = old ? old->GetVerticalEvent() : nullptr;
        const auto found = std::find(oldEvents.begin(), oldEvents.end(), oldEvent);
        if (oldEvent && found != oldEvents.end()) {
            events[size_t(found - oldEvents.begin())].push_back(note);
        } else {
            events.push_back({note});
            oldEvents.push_back(oldEvent);
        }
    }
    const bool tablature = measure.IsTablature();
    // The grace event written last for each main event: the next one goes before it.
    std::vector<std::pair<CVerticalEventChunk*, CVerticalEventChunk*>> anchors;
    for (auto notes = events.rbegin(); notes != events.rend(); ++notes) {
        CMidiNote& lead = *notes->front();
        CVerticalEventChunk* target =
            FindGraceTarget(measure, midiMeasure, lead.GetNotatedTimeInMeasure(), lead.GetVoice());
        auto anchor = std::find_if(anchors.begin(), anchors.end(),
                                   [target](const auto& pair) { return pair.first == target; });
        CVerticalEventChunk* before = anchor != anchors.end() ? anchor->second : target;
        const int32_t position =
            before ? PositionBefore(transaction, midiMeasure, measure, *before) : PositionAtEnd(measure);
        CVerticalEventChunk* event =
            CVerticalEventChunk::InsertVerticalEvent(transaction, &measure, position);
        if (!event)
            continue;
        event->SetGraceWithUndo(transaction, true);
        for (CMidiNote* note : *notes) {
            note->ClearNotationResult();
            const int32_t voice = note->GetVoice();
            if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
                continue;
            CDurationChunk* chord = event->GetVoiceChunk(voice);
            if (!chord) {
                int noteValue = CDurationChunk::kEighth;
                int dots = 0;
                GraceValue(*note, midiMeasure, noteValue, dots);
                chord = tablature ? CTabulatureStemChunk::InsertTabulatureStemChunk(transaction, event, voice,
                                                                                    noteValue)
                                  : CStemChunk::InsertStemChunk(transaction, event, voice, noteValue);
                if (chord && dots != 0)
                    chord->SetDotsWithUndo(transaction, dots, false);
            }
            CNoteBaseChunk* head = chord ? AddHead(transaction, chord, note->GetKey() - keyOffset) : nullptr;
            if (!head)
                continue;
            note->SetNotationResult(head, head);
            CopyNoteProperties(note, transaction);
        }
        if (!event->HasVoices()) {
            measure.DeleteEmptyVerticals(transaction);
            continue;
        }
        if (anchor != anchors.end())
            anchor->second = event;
        else
            anchors.emplace_back(target, event);
    }
}

} // namespace

bool IsDottedValue(int32_t x) {
    if (x < 0)
        return false;
    const uint32_t value = uint32_t(x);
    // Adding the lowest set bit carries through the run of ones: a dotted value becomes a power of two.
    const uint32_t sum = value + (value & (~value + 1));
    return (sum & (sum - 1)) == 0;
}

int32_t CeilToGrid(int32_t x, int32_t g) {
    if (g <= 0 || x % g == 0)
        return x;
    return (x + g) & ~(g - 1);
}

void FloorSpanToGrid(int32_t x, int32_t l, int32_t g, int32_t& a, int32_t& b) {
    const int32_t mask = g > 0 ? ~(g - 1) : ~0;
    a = x & mask;
    b = (x + l) & mask;
}

CMeasure* NotateMeasure(CMidiMeasure* midiMeasure, CMeasure* measure, COperationTransaction* transaction,
                        const NotationPostSteps& postSteps, int32_t keyOffset, MidiTieList& ties) {
    if (!midiMeasure || !measure)
        return nullptr;
    midiMeasure->SortByNotatedTime();
    ApplyMidiKeySignature(midiMeasure, measure, transaction);

    std::array<std::vector<CMidiTrackEvent*>, CVerticalEventChunk::kVoiceCount> voices;
    // Grace notes take no time from their voices; they are written once the voices are.
    std::vector<CMidiNote*> graces;
    bool holdsNote = false;
    for (int i = 0; i < midiMeasure->GetEventCount(); ++i) {
        CMidiTrackEvent* event = midiMeasure->GetEvent(i);
        if (CMidiNote* note = AsWrittenNote(event)) {
            const int32_t voice = note->GetVoice();
            if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
                continue;
            holdsNote = true;
            if (IsOldGraceNote(*note)) {
                graces.push_back(note);
                continue;
            }
            if (CMidiNote* next = FindContinuation(*note, *midiMeasure)) {
                next->SetVoice(voice);
                ties.emplace_back(note, next);
            }
            voices[size_t(voice)].push_back(event);
        } else if (CMidiDurationEndEvent* marker = AsWrittenEnd(event)) {
            const auto* note = static_cast<CMidiNote*>(marker->GetStartEvent());
            const int32_t voice = note->GetVoice();
            if (voice >= 0 && voice < CVerticalEventChunk::kVoiceCount && !IsOldGraceNote(*note))
                voices[size_t(voice)].push_back(event);
        }
    }

    midiMeasure->ComputeVoicesUsed();
    bool anyVoice = false;
    for (int32_t voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
        if (midiMeasure->IsVoiceUsed(voice)) {
            anyVoice = true;
            NotateVoice(voices[size_t(voice)], midiMeasure, measure, transaction, voice, keyOffset);
        }
    }
    if (!anyVoice)
        NotateVoice(voices[0], midiMeasure, measure, transaction, 0, keyOffset);
    if (!graces.empty()) {
        NotateGraceNotes(graces, *midiMeasure, *measure, transaction, keyOffset);
        // The grace events take the dynamics in force at their places.
        measure->PropagateDynamics();
    }

    if (postSteps[kPostRenumberVoices])
        measure->ReorderOwnVoices(transaction);
    if (postSteps[kPostFlipStems])
        measure->FlipOddVoiceStems(transaction);
    if (postSteps[kPostAutoBeam])
        measure->BeamAllVoices(transaction);
    if (measure->IsVisible() != holdsNote)
        measure->SetVisible(transaction, holdsNote);
    midiMeasure->SortByTime();
    return measure;
}

void NotateVoice(const std::vector<CMidiTrackEvent*>& events, CMidiMeasure* midiMeasure, CMeasure* measure,
                 COperationTransaction* transaction, int32_t voice, int32_t keyOffset) {
    if (!midiMeasure || !measure)
        return;
    const int32_t perQuarter = TicksPerQuarter(*midiMeasure);
    const int64_t length = midiMeasure->GetLength();
    std::vector<int32_t> splitPoints = SplitPoints(events, *midiMeasure);
    CVoiceWriter rests(*measure, transaction, MeasureUnits(*midiMeasure), voice, splitPoints);

    int64_t written = 0;
    // Notes written with their tuplet.
    std::set<const CMidiNote*> inTuplets;
    for (CMidiTrackEvent* event : events) {
        if (CMidiNote* note = AsWrittenNote(event)) {
            if (inTuplets.count(note) != 0 || IsOldGraceNote(*note))
                continue;
            STupletGroup group;
            if (CollectTupletGroup(events, *note, *midiMeasure, group)) {
                if (written < group.start)
                    rests.SplitRestAtGrid(TicksToUnits(written, perQuarter),
                                          TicksToUnits(group.start - written, perQuarter), kNotationWhole);
                NotateTuplet(group, *midiMeasure, *measure, transaction, voice, keyOffset);
                inTuplets.insert(group.notes.begin(), group.notes.end());
                written = std::max(written, group.end);
                continue;
            }
            const int64_t start = note->GetNotatedTimeInMeasure();
            if (written < start) {
                rests.SplitRestAtGrid(TicksToUnits(written, perQuarter),
                                      TicksToUnits(start - written, perQuarter), kNotationWhole);
                written = start;
            }
            NotateNote(note, midiMeasure, measure, transaction, keyOffset, splitPoints);
            // A note reaches to its end whether or not its end marker lies in this measure (the earlier
            // pieces of a tie chain have none).
            written = std::max(written, start + note->GetNotatedDuration());
        } else if (AsWrittenEnd(event)) {
            written = std::max(written, int64_t(event->GetNotatedTimeInMeasure()));
        }
    }
    if (written == 0 && splitPoints.empty())
        measure->AddMeasureRest(transaction);
    else if (written < length)
        rests.SplitRestAtGrid(TicksToUnits(written, perQuarter), TicksToUnits(length - written, perQuarter),
                              kNotationWhole);
}

CNoteBaseChunk* NotateNote(CMidiNote* note, CMidiMeasure* midiMeasure, CMeasure* measure,
                           COperationTransaction* transaction, int32_t keyOffset,
                           const std::vector<int32_t>& splitPoints) {
    if (!note)
        return nullptr;
    note->ClearNotationResult();
    if (!midiMeasure || !measure)
        return nullptr;
    const int32_t perQuarter = TicksPerQuarter(*midiMeasure);
    const int32_t measureUnits = MeasureUnits(*midiMeasure);
    const int32_t p = TicksToUnits(note->GetNotatedTimeInMeasure(), perQuarter);
    // A note is written inside its measure: a piece reaching past the bar line is cut there.
    const int32_t l = std::min(TicksToUnits(note->GetNotatedDuration(), perQuarter), measureUnits - p);
    const int32_t g = BeatGrid(*midiMeasure);
    const int32_t voice = note->GetVoice();
    if (p < 0 || l <= 0 || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return nullptr;

    CVoiceWriter writer(*measure, transaction, measureUnits, voice, splitPoints);
    writer.SetNote(note->GetKey() - keyOffset, voice, g);
    const SHeads heads = IsDottedValue(l) ? writer.NotatePiece(p, l, g) : writer.SplitNoteAtGrid(p, l, g);
    note->SetNotationResult(heads.first, heads.last);
    CopyNoteProperties(note, transaction);
    return heads.first;
}

void TieAcrossMeasures(COperationTransaction* transaction, const MidiTieList& ties, CPart* part) {
    for (const auto& [from, to] : ties) {
        if (!from || !to || !from->GetMeasure() || !to->GetMeasure())
            continue;
        CMeasure* first = from->GetMeasure()->GetScoreMeasure();
        CMeasure* second = to->GetMeasure()->GetScoreMeasure();
        if (!first && !second) {
            TieNotationResults(transaction, *from, *to, part);
            continue;
        }
        if (!first || !second)
            continue;
        const bool firstInside = first->GetPart() == part;
        const bool secondInside = second->GetPart() == part;
        if (!firstInside && secondInside)
            first = second->GetPrev();
        else if (firstInside && !secondInside)
            second = first->GetNext();
        if (!first || !second)
            continue;
        CNoteBaseChunk* head = FindHeadOf(*from, *first, true);
        CNoteBaseChunk* target = FindHeadOf(*to, *second, false);
        if (!head || !target)
            continue;
        // The last head of the tie chain the first note starts.
        for (int steps = 0; head->GetTiedToNote() && steps < 4096; ++steps)
            head = head->GetTiedToNote();
        if (head != target)
            Tie(transaction, head, target);
    }
}

void CopyNoteProperties(CMidiNote* note, COperationTransaction* transaction) {
    const auto* old = note ? note->GetHead() : nullptr;
    const CDurationChunk* oldChord = old ? old->GetStem() : nullptr;
    if (!oldChord || !note->GetFirstNotatedHead())
        return;
    const auto* oldHead = dynamic_cast<const CNoteChunk*>(old);
    if (transaction)
        transaction->Begin(0);
    int steps = 0;
    for (CNoteBaseChunk* head = note->GetFirstNotatedHead(); head && steps < 4096;
         head = head->GetTiedToNote(), ++steps) {
        if (head == old)
            break;
        if (CDurationChunk* chord = head->GetStem())
            CopyChordProperties(transaction, *chord, *oldChord);
        auto* noteHead = dynamic_cast<CNoteChunk*>(head);
        if (noteHead && oldHead && noteHead->GetHeadShape() != oldHead->GetHeadShape())
            noteHead->SetHeadShapeWithUndo(transaction, oldHead->GetHeadShape());
        // The old head's stored velocity when it still sounds the note's velocity here: going back through
        // the dynamics mark's percentage would round it.
        if (head->GetEffectiveVelocity() != note->GetNotatedVelocity() &&
            head->GetVelocity() != old->GetVelocity())
            head->SetVelocityWithUndo(transaction, old->GetVelocity());
        if (head->GetEffectiveVelocity() != note->GetNotatedVelocity())
            head->SetEffectiveVelocityWithUndo(transaction, note->GetNotatedVelocity());
        if (head == note->GetLastNotatedHead())
            break;
    }
    if (transaction)
        transaction->End();
}
