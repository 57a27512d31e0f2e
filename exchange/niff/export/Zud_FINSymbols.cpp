/*
 * Translates one record at a time into chunks, with offsets measured from m_eventOriginX and
 * m_staffHeight. WriteChord comes before its note heads: it advances m_timing, whose eventDuration
 * the heads reuse, and sets m_currentChord and m_currentDuration. MeasureGraceGroup must have
 * filled m_grace before the grace chords, since a positive count switches chords and heads to
 * scaled grace values. A record of an unexpected class is skipped with true, while false means
 * that something could not be written. Lyrics also carry state from one event to the next in
 * m_lyricLines.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "exchange/niff/export/Zud_FIN.h"
#include "exchange/niff/export/Zud_FINWriting.h"
#include "exchange/niff/format/FinScore.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TextData.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"

// The writers of single symbols: chords and their marks, note heads, rests, grace groups, clefs, key and
// time signatures, jumps, dynamics, tempo words and marks, pedals, fingerings, breath marks, texts and
// lyrics. Each reads its record's object and box and appends chunks to the current staff list.

using namespace niff_writing;

namespace {

// Clef kinds 1..10 as NIFF shape, staff step of the reference line and octave; any other kind is written
// as a treble clef.
struct SClefShape {
    uint8_t shape;
    // Steps count lines and spaces upward from the bottom line, so 2 is the second line and 6 the
    // fourth.
    int8_t step;
    // 0 is no octave shift, 1 an octave up and 2 an octave down.
    int8_t octave;
};
// The row for a kind is kind - 1, unlike the two tables below, which are indexed by the kind
// itself. WriteClef has the limits 1 and 10 written out, so they must change together with the
// rows.
constexpr SClefShape kClefShapes[] = {
    {1, 2, 0}, // 1 treble (and any other)
    {2, 6, 0}, // 2 bass
    {3, 2, 0}, // 3 mezzo-soprano
    {3, 4, 0}, // 4 alto
    {3, 6, 0}, // 5 tenor
    {1, 2, 1}, // 6 treble, octave up
    {1, 2, 2}, // 7 treble, octave down
    {2, 6, 1}, // 8 bass, octave up
    {2, 6, 2}, // 9 bass, octave down
    {4, 4, 0}, // 10 percussion
};

// Jump kinds 0..13 as the graphical code of 'rept'.
constexpr int16_t kJumpCodes[] = {0, 20, 21, 12, 13, 17, 1, 16, 2, 19, 7, 11, 15, 0};

// Dynamics kinds 0..15 as the 'dynm' code.
constexpr uint8_t kDynamicCodes[] = {0, 17, 19, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 1, 10, 20};

// Tempo words by kind; kinds 0 and 10 (and any other) have no word.
const char* TempoWordText(int32_t kind) {
    // The kind is the index. The limit 9 below is the last entry, so a new word needs a new limit
    // too.
    static const char* const kWords[] = {"",        "Lento",      "Largo",  "Adagio",      "Andante",
                                         "Allegro", "Allegretto", "Presto", "Prestissimo", "a tempo"};
    return kind >= 1 && kind <= 9 ? kWords[kind] : "";
}

// Accelerando kinds: 3 accelerando, 4 decelerando, 9 ritenuto.
const char* AccelerandoText(int32_t kind) {
    switch (kind) {
    case 3:
        return "accel.";
    case 4:
        return "decel.";
    case 9:
        return "rit.";
    default:
        return "";
    }
}

// The 'acdl' shape of a note's accidental flags (parentheses and the two lowest bits left out).
uint8_t NoteAccidentalShape(uint8_t flags) {
    // Only the four altered signs are tested. Whatever else is left after masking, a natural
    // included, becomes 3.
    switch (flags & ~0x07u) {
    case CNoteChunk::kFlat:
        return 2;
    case CNoteChunk::kDoubleFlat:
        return 1;
    case CNoteChunk::kSharp:
        return 4;
    case CNoteChunk::kDoubleSharp:
        return 5;
    default:
        return 3;
    }
}

// The 'acdl' shape of an ornament's accidental mark.
uint8_t OrnamentAccidentalShape(uint8_t mark) {
    return mark == CNoteChunk::kSharp ? 4 : mark == CNoteChunk::kFlat ? 2 : 3;
}

// LogPlace vertical of a mark: 1 above (negative values), 2 below.
uint8_t MarkSide(int value) {
    // Zero would come out as below, so the callers test for zero, meaning no mark, before they ask
    // for a side.
    return value < 0 ? 1 : 2;
}

// The lyric lines whose words the writer follows.
constexpr int kMaxLyricLines = 8;
// The largest NIFF id an ID tag tells apart from "no id", and the message when ids run out (two symbols
// would share one).
constexpr int32_t kMaxNiffId = 0x7FFF;
constexpr uint32_t kTextDuplicateId = 61522;

} // namespace

// ---- Chords, note heads and rests

void CZud_FIN::GetChordReferencePoint(int record, int32_t& x, int32_t& y) const {
    // Gives the point of a chord from which its stem and slur ends are measured. A record that is
    // not a chord or rest falls back to the top left corner of its box.
    const CNiffRect box = m_cursor.GetRecordBox(record);
    const auto* chord = dynamic_cast<const CDurationChunk*>(m_cursor.GetRecordObject(record));
    if (!chord) {
        x = box.left;
        y = box.top;
        return;
    }
    const int code = chord->GetNoteValue();
    const bool down = chord->IsStemDown();
    // The vertical point is the stem's far end: the bottom of the box for a stem down, the top for
    // a stem up.
    y = down ? box.bottom : box.top;
    // Stems down and values without a stem use the left edge. An up stem with flags uses the
    // middle of the box and any other up stem the right edge: in a box from 100 to 120, an
    // unbeamed code 5 gives 110 and a beamed one 120.
    if (down || code < 3)
        x = box.left;
    else if (code > 4 && !chord->IsBeamed())
        x = int32_t((int64_t(box.left) + box.right) / 2);
    else
        x = box.right;
}

// Writes the stem with all marks that belong to the chord as a whole; the heads follow through
// WriteNoteHead.
bool CZud_FIN::WriteChord(int record) {
    auto* chord = dynamic_cast<CStemChunk*>(m_cursor.GetRecordObject(record));
    if (!chord)
        return true;
    finscore& s = *m_container;
    const int code = chord->GetNoteValue();
    // Grace chords do not advance the event time. Their place in time comes from the running
    // offset further down.
    const bool grace = m_grace.count > 0;
    if (!grace)
        m_timing->AdvanceEvent(GetChordDuration(code, chord->GetDots(), false, m_timing->meter));

    const CNiffRect box = m_cursor.GetRecordBox(record);
    int32_t refX = 0;
    int32_t refY = 0;
    GetChordReferencePoint(record, refX, refY);
    const bool down = chord->IsStemDown();
    // The stem is placed at the reference point, the same point the slur writers subtract, so slur
    // offsets are relative to it. Codes below 3 have no stem and get height 0.
    chk_Stem* stem = s.NewStem();
    if (!stem || !AddAbsPlace(s, stem, refX - m_eventOriginX, refY - m_staffHeight) ||
        !AddHeight(s, stem, code < 3 ? 0 : box.bottom - box.top) || !AddLogPlace(s, stem, 0, down ? 2 : 1))
        return false;
    // Each code above 4 adds one flag, so code 5 has one and code 6 two. A beamed chord gets none,
    // as its beam nodes show the value.
    if (code > 4 && !chord->IsBeamed()) {
        tag_NumFlags* flags = s.NewTag_NumFlags(stem);
        if (!flags)
            return false;
        flags->SetCount(uint8_t(code - 4));
    }
    tag_VoiceID* voice = s.NewTag_VoiceID(stem);
    if (!voice)
        return false;
    voice->SetVoice(Low16(chord->GetVoice()));
    if (!AddInvisible(s, stem, chord->IsHidden()))
        return false;

    // Articulations: fermata, accent, strong accent, staccato, tenuto. Staccato and tenuto stand above only
    // for the value -1 that the tools store.
    const CStemArticulations& marks = chord->GetArticulations();
    // A value of 0 means that the mark is absent. With a stored -3 an accent goes above, but a
    // staccato goes below, because only -1 puts that above.
    auto articulation = [&](int value, int16_t shape, bool aboveOnlyForMinusOne) {
        if (value == 0)
            return true;
        chk_Articln* mark = s.NewArticln();
        if (!mark)
            return false;
        mark->SetShape(shape);
        const uint8_t side = aboveOnlyForMinusOne ? (value == -1 ? 1 : 2) : MarkSide(value);
        return AddLogPlace(s, mark, 0, side);
    };
    // The marks are stored as bytes whose sign carries the side, so a stored 255 has to be read as
    // -1 to mean above.
    auto marking = [&marks](int field) { return int(int8_t(marks.Get(field))); };
    if (!articulation(chord->GetFermata(), 8, false) ||
        !articulation(marking(CStemArticulations::Accent), 2, false) ||
        !articulation(marking(CStemArticulations::SoftAccent), 1, false) ||
        !articulation(marking(CStemArticulations::Staccato), 4, true) ||
        !articulation(marking(CStemArticulations::Tenuto), 3, true))
        return false;

    // Ornaments: turn, inverted mordent, mordent; the mordents with their accidental marks.
    auto ornament = [&](int value, int16_t shape, uint8_t accidental) {
        // Writes the ornament first and then, if it has one, a small accidental on the same side.
        // The accidental refers back to the ornament by the 'ornm' anchor, so the order matters.
        if (value == 0)
            return true;
        chk_Ornament* mark = s.NewOrnament();
        if (!mark)
            return false;
        mark->SetShape(shape);
        if (!AddLogPlace(s, mark, 0, MarkSide(value)))
            return false;
        if (accidental == 0)
            return true;
        chk_Accidental* sign = s.NewAccidental();
        if (!sign)
            return false;
        sign->SetShape(OrnamentAccidentalShape(accidental));
        return s.NewTag_SmallSize(sign) && AddAnchor(s, sign, MakeFourCC("ornm")) &&
               AddLogPlace(s, sign, 0, MarkSide(value));
    };
    if (!ornament(marking(CStemArticulations::Turn), 5, 0) ||
        !ornament(marking(CStemArticulations::InvertedMordent), 1,
                  marks.Get(CStemArticulations::UpperOrnamentAccidental)) ||
        !ornament(marking(CStemArticulations::Mordent), 2,
                  marks.Get(CStemArticulations::LowerOrnamentAccidental)))
        return false;

    // Zero strokes means no tremolo, and then no chunk is written.
    if (const uint8_t strokes = marks.Get(CStemArticulations::TremoloStrokes); strokes != 0) {
        chk_Tremolo* tremolo = s.NewTremolo();
        if (!tremolo)
            return false;
        tremolo->SetStrokes(strokes);
        tremolo->SetSecondValue(0);
    }

    if (grace) {
        // The offset is written before this chord's share is added, so the first grace chord
        // stands at 0. For grace eighths at a ratio of 1/4 each share is 1/8 × 1/4 = 1/32, and the
        // offsets run 0, 1/32, 1/16.
        int16_t num = 0;
        int16_t den = 0;
        if (!s.NewTag_Slashed(stem) || !s.NewTag_SmallSize(stem) ||
            !FitRatio(m_grace.runningOffset.Reduced(), num, den))
            return false;
        tag_GraceNote* offset = s.NewTag_GraceNote(stem);
        if (!offset)
            return false;
        offset->SetValue(num, den);
        m_grace.runningOffset = m_grace.runningOffset + BaseValue(code) * m_grace.ratio;
    }
    // Set only after the stem and its marks succeeded. Heads without a stem of their own, beams,
    // slur ends and trills read the first, tuplet ends the second.
    m_currentChord = chord;
    m_currentDuration = chord;
    return true;
}

// Writes one head, then its accidental, dots, glissandos, arpeggio and ties, in that order.
bool CZud_FIN::WriteNoteHead(int record) {
    auto* note = dynamic_cast<CNoteChunk*>(m_cursor.GetRecordObject(record));
    // The note's own stem is preferred, and the chord written last stands in when it has none.
    const CStemChunk* chord = note && note->GetStemChunk() ? note->GetStemChunk() : m_currentChord;
    if (!note || !chord)
        return true;
    finscore& s = *m_container;
    const int code = chord->GetNoteValue();
    chk_Notehead* head = s.NewNotehead();
    if (!head)
        return false;
    // Codes 1 to 3 have a head shape of their own; all other values share shape 4.
    head->SetShape(uint8_t(code >= 1 && code <= 3 ? code : 4));
    // Only the low byte of the position word is the staff step, and it is signed: 0xFE becomes -2,
    // two steps below the bottom line.
    head->SetStaffStep(int8_t(uint8_t(note->GetPositionWord())));
    // A grace head takes its undotted value times the group's ratio. Any other head takes the
    // event duration that WriteChord has just set, so all heads of a chord agree.
    const CRatio duration =
        m_grace.count > 0 ? (BaseValue(code) * m_grace.ratio).Reduced() : m_timing->eventDuration;
    int16_t num = 0;
    int16_t den = 0;
    if (!FitRatio(duration, num, den))
        return false;
    head->SetDuration(num, den);
    // A head on the far side of the stem: right of an up stem, left of a down stem.
    const uint8_t normalSide = chord->IsStemDown() ? CNoteChunk::kSideRight : CNoteChunk::kSideLeft;
    // The horizontal place is 1 for a head on its normal side of the stem and 2 for one pushed to
    // the other side.
    if (!AddLogPlace(s, head, note->GetHeadSide() == normalSide ? 1 : 2, 0))
        return false;

    // Holds the code of the last chunk written after the head, for the glissando or arpeggio that
    // follows to anchor to. It stays 0 when nothing came between, and then no anchor is added.
    uint32_t last = 0;
    if (const uint8_t flags = note->GetAccidentalFlags(); flags != 0) {
        chk_Accidental* sign = s.NewAccidental();
        if (!sign)
            return false;
        sign->SetShape(NoteAccidentalShape(flags));
        last = MakeFourCC("acdl");
        // The parentheses follow the accidental they enclose and replace it as the anchor.
        if (flags & CNoteChunk::kParentheses) {
            chk_Parenthesis* parentheses = s.NewParenthesis();
            if (!parentheses)
                return false;
            parentheses->SetShape(7);
            last = MakeFourCC("pren");
        }
    }
    // Each dot is a chunk of its own, so a double-dotted note writes two.
    for (int dot = 0; dot < chord->GetDots(); ++dot) {
        if (!s.NewAugmnDot())
            return false;
        last = MakeFourCC("augd");
    }

    // This call may change last to 'glis', so it has to come before the arpeggio, which uses the
    // new value.
    if (!WriteGlissando(note, last))
        return false;
    if (note->IsInArpeggio()) {
        CArpeggioChunk* arpeggio = chord->GetVerticalEvent()->GetArpeggio();
        // Only the outer notes of the chain write a node, and WriteArpeggio gives both the same
        // id. The notes between them add nothing.
        if (note == arpeggio->GetChainBottomNote() || note == arpeggio->GetChainTopNote()) {
            if (!WriteArpeggio(arpeggio, last))
                return false;
        }
    }
    // A tie left incomplete does not end the export.
    for (int32_t side = 0; side < 2; ++side) {
        if (CTieChunkData* tie = note->GetTie(side))
            WriteTie(tie, note);
    }
    return true;
}

bool CZud_FIN::WriteRest(int record) {
    auto* rest = dynamic_cast<CDurationChunk*>(m_cursor.GetRecordObject(record));
    // Chords are duration objects too, so those that can hold notes are turned away here and left
    // to WriteChord.
    if (!rest || rest->CanHoldNotes())
        return true;
    finscore& s = *m_container;
    const int code = rest->GetNoteValue();
    // This has to come before the duration is written, because the value below is read from
    // eventDuration.
    m_timing->AdvanceEvent(GetChordDuration(code, rest->GetDots(), true, m_timing->meter));

    const CNiffRect box = m_cursor.GetRecordBox(record);
    // The staff step is taken from the edge that touches a line: a whole rest hangs from its top
    // and a half rest stands on its bottom. Other rests use the middle. The absolute place further
    // down uses the middle of the box for all of them.
    const int32_t y = code == CDurationChunk::kWhole  ? box.top
                      : code == CDurationChunk::kHalf ? box.bottom
                                                      : Middle(box.top, box.bottom);
    chk_Rest* chunk = s.NewRest();
    if (!chunk)
        return false;
    chunk->SetShape(uint8_t(code));
    chunk->SetStaffStep(RestStaffStep(m_staffHeight, y));
    int16_t num = 0;
    int16_t den = 0;
    if (!FitRatio(m_timing->eventDuration, num, den))
        return false;
    chunk->SetDuration(num, den);
    if (!AddAbsPlace(s, chunk, Middle(box.left, box.right) - m_eventOriginX,
                     Middle(box.top, box.bottom) - m_staffHeight))
        return false;
    for (int dot = 0; dot < rest->GetDots(); ++dot) {
        if (!s.NewAugmnDot())
            return false;
    }
    // The same articulation shape as for a chord's fermata, with the sign again giving the side.
    if (const int fermata = rest->GetFermata(); fermata != 0) {
        chk_Articln* mark = s.NewArticln();
        if (!mark)
            return false;
        mark->SetShape(8);
        if (!AddLogPlace(s, mark, 0, MarkSide(fermata)))
            return false;
    }
    tag_VoiceID* voice = s.NewTag_VoiceID(chunk);
    if (!voice)
        return false;
    voice->SetVoice(Low16(rest->GetVoice()));
    if (!AddInvisible(s, chunk, rest->IsHidden()))
        return false;
    // Only the current duration moves to the rest. m_currentChord is left alone, so a slur end met
    // after the rest is still measured from the chord before it.
    m_currentDuration = rest;
    return true;
}

// Looks ahead from the record, without writing, to count the grace events, find where the main
// event stands and work out how much time the grace notes get.
void CZud_FIN::MeasureGraceGroup(int record) {
    m_grace.Clear();
    bool inGrace = true;
    bool haveMain = false;
    CRatio sum(0, 1);
    CRatio main(0, 1);
    const int count = m_cursor.GetRecordCount();
    // The scan stops at a bar line, so a grace group at the end of a measure finds no main chord
    // and keeps the ratio 1/4. A negative record skips the loop with the same result.
    for (int r = record; r >= 0 && r < count; ++r) {
        const uint32_t type = m_cursor.GetRecordType(r);
        if (type == MakeTag("brln"))
            break;
        if (type == MakeTag("vert")) {
            if (!inGrace)
                continue;
            // The first event that is not a grace ends the group and fixes mainX. Later events are
            // passed over while the scan goes on for a chord, so the main chord may belong to an
            // event after mainX.
            if (IsGraceEvent(r)) {
                ++m_grace.count;
            } else {
                m_grace.mainX = m_cursor.GetRecordBox(r).left;
                inGrace = false;
            }
        } else if (type == MakeTag("stem")) {
            const auto* chord = dynamic_cast<const CDurationChunk*>(m_cursor.GetRecordObject(r));
            if (!chord)
                continue;
            if (inGrace) {
                // Grace values are summed without their dots, matching the undotted values that
                // WriteChord and WriteNoteHead scale.
                sum = sum + BaseValue(chord->GetNoteValue());
            } else {
                main = GetChordDuration(chord->GetNoteValue(), chord->GetDots(), false, m_timing->meter);
                haveMain = true;
                break;
            }
        }
    }
    m_grace.noMainChord = !haveMain;
    m_grace.ratio = CRatio(1, 4);
    m_grace.runningOffset = CRatio(0, 1);
    // With a main chord of 1/8 and grace notes adding up to 1/2, scaled is 1/16 × 8 = 1/2 and the
    // ratio 1/8, so the group lasts 1/16, half the main chord. With a main chord of 1/4 and a sum
    // of 1/8, scaled is 4, is cut to 1 and leaves 1/4. A zero sum would put zero in the
    // denominator and is kept out.
    if (haveMain && sum.num != 0) {
        // min(2 × main / sum, 1) / 4, computed as (main / 2) × (4 / sum) without reduction.
        CRatio scaled = CRatio(main.num, main.den * 2) * CRatio(4 * sum.den, sum.num);
        // The cap keeps the ratio from rising above 1/4, so short groups are not stretched to fill
        // half of the main chord.
        if (scaled > CRatio(1, 1))
            scaled = CRatio(1, 1);
        m_grace.ratio = CRatio(scaled.num, scaled.den * 4);
    }
}

// ---- Staff signatures and jumps

bool CZud_FIN::WriteClef(int record) {
    const auto* clef = dynamic_cast<const CClefChunk*>(m_cursor.GetRecordObject(record));
    if (!clef)
        return true;
    finscore& s = *m_container;
    const int32_t kind = clef->GetKind();
    // The range test guards the table access, and a kind outside it falls back to the first row.
    const SClefShape& shape = kind >= 1 && kind <= 10 ? kClefShapes[kind - 1] : kClefShapes[0];
    chk_Clef* chunk = s.NewClef();
    if (!chunk)
        return false;
    chunk->SetShape(shape.shape);
    chunk->SetStaffStep(shape.step);
    chunk->SetOctave(shape.octave);
    const CNiffRect box = m_cursor.GetRecordBox(record);
    // The clef's reference line lies this far down its box.
    const double share = shape.shape == 1 ? 0.616 : shape.shape == 2 ? 0.313 : 0.5;
    // For a treble clef in a box from 100 to 200 the line lies at 100 + 61 = 161, as the fraction
    // of 61.6 is cut off.
    const int32_t vertical = box.top + TruncateToInt(double(box.bottom - box.top) * share);
    // A clef at any position other than 0 is written in small size.
    return AddAbsPlace(s, chunk, Middle(box.left, box.right) - m_eventOriginX, vertical - m_staffHeight) &&
           (clef->GetPosition() == 0 || s.NewTag_SmallSize(chunk)) &&
           AddInvisible(s, chunk, clef->IsHidden());
}

bool CZud_FIN::WriteKeySignature(int record) {
    const auto* key = dynamic_cast<const CKeySignatureChunk*>(m_cursor.GetRecordObject(record));
    if (!key)
        return true;
    finscore& s = *m_container;
    // Sharps are coded by their count and flats by their count plus 7, so three sharps give 3 and
    // three flats give 10. A count of zero, or a kind that is neither, gives 0.
    const int32_t count = key->GetEffectiveCount();
    int8_t code = 0;
    if (count > 0 && key->GetKind() == CKeySignatureChunk::kSharps)
        code = int8_t(count);
    else if (count > 0 && key->GetKind() == CKeySignatureChunk::kFlats)
        code = int8_t(count + 7);
    chk_KeySgn* chunk = s.NewKeySgn();
    if (!chunk)
        return false;
    chunk->SetCode(code);
    // The vertical place is that of y = 0 and the box height plays no part; time signatures are
    // placed the same way.
    return AddAbsPlace(s, chunk, m_cursor.GetRecordBox(record).left - m_eventOriginX, -m_staffHeight);
}

bool CZud_FIN::WriteTimeSignature(int record) {
    const auto* time = dynamic_cast<const CTimeSignatureChunk*>(m_cursor.GetRecordObject(record));
    if (!time)
        return true;
    finscore& s = *m_container;
    const int32_t numerator = time->GetNumerator();
    const int32_t denominator = time->GetDenominator();
    // A symbol (denominator 0) counts its numerator as the beat: C is 4/4, cut time 2/2. A meter without a
    // beat keeps the one before.
    const int32_t beat = denominator != 0 ? denominator : numerator;
    // Stored before anything is written, because the chord, rest and grace durations that follow
    // are worked out with this meter.
    if (numerator > 0 && beat > 0)
        m_timing->meter = CRatio(uint64_t(numerator), uint64_t(beat));
    chk_TimeSgn* chunk = s.NewTimeSgn();
    if (!chunk)
        return false;
    // Numbers are written as they stand. A symbol uses negative codes instead: -1 over -1 for a
    // numerator of 4, and -2 over -1 for any other.
    if (denominator != 0) {
        chunk->SetTopNumber(int8_t(uint8_t(numerator)));
        chunk->SetBottomNumber(int8_t(uint8_t(denominator)));
    } else {
        chunk->SetTopNumber(numerator == 4 ? -1 : -2);
        chunk->SetBottomNumber(-1);
    }
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return AddAbsPlace(s, chunk, Middle(box.left, box.right) - m_eventOriginX, -m_staffHeight);
}

bool CZud_FIN::WriteJump(int record) {
    const auto* jump = dynamic_cast<const CJumpChunk*>(m_cursor.GetRecordObject(record));
    if (!jump)
        return true;
    finscore& s = *m_container;
    const int32_t kind = jump->GetKind();
    chk_RepeatSign* chunk = s.NewRepeatSign();
    if (!chunk)
        return false;
    // A kind outside the table gets code 0. The horizontal place below comes from the record's x,
    // not from its box.
    chunk->SetGraphicalCode(kind >= 0 && kind <= 13 ? kJumpCodes[kind] : 0);
    chunk->SetLogicalCode(6);
    return AddAbsPlace(s, chunk, m_cursor.GetRecordX(record) - m_eventOriginX,
                       m_cursor.GetRecordBox(record).top - m_staffHeight) &&
           AddInvisible(s, chunk, jump->IsHidden());
}

// ---- Dynamics and tempo

bool CZud_FIN::WriteDynamic(int record) {
    const auto* dynamic = dynamic_cast<const CDynaSymbolChunk*>(m_cursor.GetRecordObject(record));
    if (!dynamic)
        return true;
    finscore& s = *m_container;
    const int32_t kind = dynamic->GetKind();
    chk_Dynamic* chunk = s.NewDynamic();
    if (!chunk)
        return false;
    // The range test keeps unknown kinds out of the table, and they are written with code 0.
    chunk->SetCode(kind >= 0 && kind <= 15 ? kDynamicCodes[kind] : 0);
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddInvisible(s, chunk, dynamic->IsHidden());
}

// Written as a dynamic chunk, although the record is a marker of a spanning symbol. It makes no
// id, so the text is a single node.
bool CZud_FIN::WriteCrescendoText(int record) {
    const auto* marker = dynamic_cast<const CLongChunkEnd*>(m_cursor.GetRecordObject(record));
    const CLongChunkData* data = marker ? marker->GetData() : nullptr;
    if (!data)
        return true;
    // Only the louder and softer kinds have a NIFF code; any other kind is left out.
    const int32_t kind = data->GetType();
    if (kind != 1 && kind != 2)
        return true;
    finscore& s = *m_container;
    chk_Dynamic* chunk = s.NewDynamic();
    if (!chunk)
        return false;
    // These are the codes that kDynamicCodes holds for kinds 1 and 2.
    chunk->SetCode(kind == 1 ? 17 : 19);
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddInvisible(s, chunk, data->IsHidden());
}

// Shared by tempo words and accelerando texts. The text is stored first, so a failure there leaves
// no chunk behind, and the beat and tempo numbers stay 0 because the mark is words only.
bool CZud_FIN::WriteTempoText(const std::string& text, const CNiffRect& box, bool hidden) {
    finscore& s = *m_container;
    const int32_t offset = AddString(text);
    if (offset < 0)
        return false;
    finchunkbase* chunk = NewTempoChunk(s, m_longOffsets, offset, 0, 0, 0);
    return chunk && AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddInvisible(s, chunk, hidden);
}

bool CZud_FIN::WriteTempoWord(int record) {
    const auto* word = dynamic_cast<const CTempoSymbolChunk*>(m_cursor.GetRecordObject(record));
    if (!word)
        return true;
    return WriteTempoText(TempoWordText(word->GetKind()), m_cursor.GetRecordBox(record), word->IsHidden());
}

// The counterpart of WriteTempoText: it passes -1 for the text offset and fills in the beat unit
// and the tempo.
bool CZud_FIN::WriteMetronomeMark(int record) {
    const auto* mark = dynamic_cast<const CTempoMarkChunk*>(m_cursor.GetRecordObject(record));
    if (!mark)
        return true;
    finscore& s = *m_container;
    int32_t beat = 0;
    int32_t dots = 0;
    int32_t beatsPerMinute = 0;
    mark->GetTempo(beat, dots, beatsPerMinute);
    int32_t unitNum = 0;
    int32_t unitDen = 1;
    mark->GetBeatFraction(unitNum, unitDen);
    int16_t num = 0;
    int16_t den = 0;
    // CRatio takes unsigned numbers, so a negative numerator is raised to 0 and a denominator
    // below 1 to 1 before the conversion. Otherwise a negative value would wrap to a huge one.
    if (!FitRatio(CRatio(uint64_t(std::max(unitNum, 0)), uint64_t(std::max(unitDen, 1))), num, den))
        return false;
    finchunkbase* chunk = NewTempoChunk(s, m_longOffsets, -1, num, den, Low16(beatsPerMinute));
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return chunk && AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddInvisible(s, chunk, mark->IsHidden());
}

bool CZud_FIN::FindNextEventX(int record, int32_t& x) const {
    const int next = m_cursor.FindNextRecord(record, MakeTag("vert"));
    // When no event follows, x is left untouched, so callers must test the result before they use
    // it.
    if (next < 0)
        return false;
    x = m_cursor.GetRecordBox(next).left;
    return true;
}

// fromWalk is true when the record is met for the first time and false when it comes from the
// queue. In the second case the distance test is left out, so a waiting word is written and cannot
// be queued again.
bool CZud_FIN::WriteAccelerando(int record, bool fromWalk) {
    const auto* marker = dynamic_cast<const CLongChunkEnd*>(m_cursor.GetRecordObject(record));
    const CLongChunkData* data = marker ? marker->GetData() : nullptr;
    if (!data)
        return true;
    const CNiffRect box = m_cursor.GetRecordBox(record);
    int32_t nextX = 0;
    // A word nearer to the next event than to the current one belongs to the next event slice.
    if (fromWalk && FindNextEventX(record, nextX) &&
        std::llabs(int64_t(nextX) - box.left) < std::llabs(int64_t(m_eventOriginX) - box.left)) {
        // With the current event at 100 and the next at 200, a word at 170 waits because 30 < 70,
        // and one at 150 is written now. A waiting word is later measured from the m_eventOriginX
        // in force at the flush.
        m_accelerandoRecords.push_back(record);
        return true;
    }
    return WriteTempoText(AccelerandoText(data->GetType()), box, data->IsHidden());
}

// Empties the queue into a local and writes each word.
bool CZud_FIN::FlushAccelerandos() {
    std::deque<int> waiting;
    waiting.swap(m_accelerandoRecords);
    // The write stands before the && in the loop, so it runs for every word even after one has
    // failed. The result still reports the failure.
    bool ok = true;
    for (int record : waiting)
        ok = WriteAccelerando(record, false) && ok;
    return ok;
}

// ---- Pedals, fingerings, breath marks

bool CZud_FIN::WritePedal(int record) {
    const auto* pedal = dynamic_cast<const CPedalChunk*>(m_cursor.GetRecordObject(record));
    if (!pedal)
        return true;
    finscore& s = *m_container;
    chk_PedalPiano* chunk = s.NewPedalPiano();
    if (!chunk)
        return false;
    // Kind 1 keeps shape 1, and any other kind is written as shape 2.
    chunk->SetShape(pedal->GetKind() == 1 ? 1 : 2);
    const CNiffRect box = m_cursor.GetRecordBox(record);
    return AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddInvisible(s, chunk, pedal->IsHidden());
}

bool CZud_FIN::WriteFingering(int record) {
    const auto* fingering = dynamic_cast<const CRehearsalChunk*>(m_cursor.GetRecordObject(record));
    if (!fingering)
        return true;
    finscore& s = *m_container;
    chk_Fingering* chunk = s.NewFingering();
    if (!chunk)
        return false;
    // Kinds count from 0 and the written values from 1, so kind 0 becomes 1.
    chunk->SetValue(uint8_t(fingering->GetKind() + 1));
    const CNiffRect box = m_cursor.GetRecordBox(record);
    // The fingering is anchored to the time slice rather than to a note head.
    return AddAnchor(s, chunk, MakeFourCC("tmsl")) &&
           AddAbsPlace(s, chunk, box.left - m_eventOriginX, box.bottom - m_staffHeight) &&
           AddInvisible(s, chunk, fingering->IsHidden());
}

bool CZud_FIN::WriteBreath(int record) {
    // The object is not cast to a class of its own, because only its hidden flag is needed besides
    // the box.
    const CChunk* breath = m_cursor.GetRecordObject(record);
    if (!breath)
        return true;
    finscore& s = *m_container;
    const CNiffRect box = m_cursor.GetRecordBox(record);
    chk_Rest* chunk = s.NewRest();
    if (!chunk)
        return false;
    // A breath mark is written as a rest of shape 14 that lasts 0/1. It takes no time, and so
    // AdvanceEvent is not called as it is for a real rest.
    chunk->SetShape(14);
    chunk->SetStaffStep(RestStaffStep(m_staffHeight, Middle(box.top, box.bottom)));
    chunk->SetDuration(0, 1);
    return AddAbsPlace(s, chunk, Middle(box.left, box.right) - m_eventOriginX,
                       Middle(box.top, box.bottom) - m_staffHeight) &&
           AddInvisible(s, chunk, breath->IsHidden());
}

// ---- Texts

bool CZud_FIN::WriteStaffText(int record) {
    // Each line of the text becomes a text chunk of its own, all at the same left edge.
    const auto* text = dynamic_cast<const CTextChunk*>(m_cursor.GetRecordObject(record));
    if (!text)
        return true;
    const CTextData data = text->GetTextData();
    const int32_t lines = data.GetLineCount();
    if (lines < 1)
        return true;
    const CNiffRect box = m_cursor.GetRecordBox(record);
    // The lines divide the box into equal parts. Two lines in a box from 100 to 160 give a spacing
    // of 20 and stand at 120 and 140. As lines is at least 1 here, the divisor is never zero.
    const int32_t spacing = (box.bottom - box.top) / (lines + 1);
    bool ok = true;
    for (int32_t i = 0; i < lines; ++i) {
        const CNiffPlace place{box.left - m_eventOriginX,
                               int32_t(int64_t(box.top) + int64_t(i + 1) * spacing - m_staffHeight)};
        // A line that fails does not stop the lines after it, but the result turns false.
        ok = WriteText(data.GetLine(i), false, text->IsHidden(), &place, data.GetStyle()) && ok;
    }
    return ok;
}

// Writes one string, with the staff name tag if asked for. Without a place the chunk gets no
// position.
bool CZud_FIN::WriteText(const std::string& text, bool staffName, bool hidden, const CNiffPlace* place,
                         int32_t font) {
    finscore& s = *m_container;
    const int32_t offset = AddString(text);
    if (offset < 0)
        return false;
    finchunkbase* chunk = nullptr;
    // The string offset needs the long chunk to be stored whole; the short one keeps only its low
    // 16 bits.
    if (m_longOffsets) {
        if (chk_lText* text4 = s.NewlText()) {
            text4->SetText(offset);
            chunk = text4;
        }
    } else if (chk_Text* text2 = s.NewText()) {
        text2->SetText(Low16(offset));
        chunk = text2;
    }
    if (!chunk || (staffName && !s.NewTag_StaffName(chunk)))
        return false;
    if (place && !AddAbsPlace(s, chunk, place->horizontal, place->vertical))
        return false;
    if (!AddInvisible(s, chunk, hidden))
        return false;
    // A font number with bit 0x8000 set, as in -1, means that no font is named, and the tag is
    // left out.
    if ((font & 0x8000) == 0) {
        tag_FontID* id = s.NewTag_FontID(chunk);
        if (!id)
            return false;
        id->SetFont(Low16(font));
    }
    return true;
}

// ---- Lyrics

bool CZud_FIN::WriteLyrics(int record) {
    // Writes the syllables under one event, line by line. A hyphenated word is written whole at
    // its first syllable, and its later events add nodes without text.
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(m_cursor.GetRecordObject(record));
    if (!event)
        return true;
    const int lineCount = event->GetLyricCount();
    // An event without lyrics ends any joined word on every line, so the next syllable starts a
    // new one.
    if (lineCount == 0) {
        for (CLyricLine& line : m_lyricLines)
            line.continuation = false;
        return true;
    }
    bool ok = true;
    // The writer follows words on the first eight lyric lines.
    for (int i = 0; i < std::min(lineCount, kMaxLyricLines); ++i) {
        CLyricLine& line = m_lyricLines[size_t(i)];
        const CVeLyric lyric = event->GetLyric(i);
        const std::string text = lyric.GetText();
        // An empty syllable also ends the word on its line, but the other lines go on.
        if (text.empty()) {
            line.continuation = false;
            continue;
        }
        const bool hyphen = lyric.GetSeparator() == CVeLyric::kSeparatorHyphen;
        // This syllable's text is already part of the string written at the start of the word, so
        // repeating it here would double it.
        if (line.continuation) {
            // A later syllable of a joined word: a node without text.
            finscore& s = *m_container;
            finchunkbase* chunk = NewLyricChunk(s, m_longOffsets, -1, uint8_t(i));
            ok = chunk && AddAnchor(s, chunk, MakeFourCC("tmsl")) && AddId(s, chunk, line.niffId) && ok;
        } else {
            std::string joined = text;
            int nodes = 1;
            // Gathers the rest of the word from the following events: "Al", "le", "lu" and "ia"
            // become "Al\-le\-lu\-ia" with four nodes. The loop stops at the same conditions that
            // clear continuation in later calls: a missing line, an empty syllable or one without
            // a hyphen. The two must stay in step, or the announced node count would differ from
            // the nodes written.
            if (hyphen && !m_sibC) {
                for (int next = m_cursor.FindNextRecord(record, MakeTag("vert")); next >= 0;
                     next = m_cursor.FindNextRecord(next, MakeTag("vert"))) {
                    const auto* following =
                        dynamic_cast<const CVerticalEventChunk*>(m_cursor.GetRecordObject(next));
                    if (!following || following->GetLyricCount() <= i)
                        break;
                    const CVeLyric syllable = following->GetLyric(i);
                    if (syllable.GetText().empty())
                        break;
                    joined += "\\-" + syllable.GetText();
                    ++nodes;
                    if (syllable.GetSeparator() != CVeLyric::kSeparatorHyphen)
                        break;
                }
            }
            // An id is taken only for a word of several nodes. When m_ffin is not set the count
            // falls back to 1, though the joined text stays.
            if (m_ffin) {
                if (nodes > 1) {
                    line.niffId = int16_t(NewLyricId());
                    if (line.niffId < 0)
                        return false;
                }
            } else if (nodes > 1 || m_sibC) {
                nodes = 1;
            }
            ok = WriteLyric(joined, i, line.niffId, nodes) && ok;
        }
        // Tells the next event whether its syllable belongs to this word. With m_sibC each
        // syllable stands alone, so the flag stays false.
        line.continuation = hyphen && !m_sibC;
    }
    // Lines that this event does not have are closed too. With three lyric lines, the entries 3 to
    // 7 are cleared.
    for (int i = lineCount; i < kMaxLyricLines; ++i)
        m_lyricLines[size_t(i)].continuation = false;
    return ok;
}

// Writes the chunk that carries the text of a word or syllable, anchored to the time slice.
bool CZud_FIN::WriteLyric(const std::string& text, int verse, int32_t id, int nodes) {
    finscore& s = *m_container;
    const int32_t offset = AddString(text);
    if (offset < 0)
        return false;
    // Verses are numbered from 0 when m_ffin is set and from 1 otherwise.
    finchunkbase* chunk = NewLyricChunk(s, m_longOffsets, offset, uint8_t(m_ffin ? verse : verse + 1));
    if (!chunk || !AddAnchor(s, chunk, MakeFourCC("tmsl")))
        return false;
    // A word of several nodes needs both the id and the count. A single node gets an id only with
    // m_sibC, and never a count.
    if (nodes > 1) {
        if (!AddId(s, chunk, id) || !AddNumNodes(s, chunk, nodes))
            return false;
    } else if (m_sibC && !AddId(s, chunk, id)) {
        return false;
    }
    tag_FontID* font = s.NewTag_FontID(chunk);
    if (!font)
        return false;
    // Lyrics use font 1 throughout, where staff texts bring their own font number.
    font->SetFont(1);
    return true;
}

// Draws lyric ids from the counter m_lastNiffId and returns -1 when it cannot give one, which
// WriteLyrics passes on as a failure.
int32_t CZud_FIN::NewLyricId() {
    if (m_failed)
        return -1;
    // The test comes before the increment, so 0x7FFF is the last id given out. The next request
    // reports the error instead of wrapping to a value that a 16-bit id would read as negative.
    if (m_lastNiffId >= kMaxNiffId) {
        Fail(kTextDuplicateId);
        return -1;
    }
    return ++m_lastNiffId;
}
