// The symbol passes of the NIFF importer over one staff: measures and barlines from the system's first staff,
// clefs, key and time signatures, and the chords, notes and rests with everything that hangs on them. Every
// pass keeps the running positions of CNiffStaffWalk and hands positions mapped by the staff's scale to the
// score builder, which is the only thing that changes the score.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "exchange/niff/import/NiffImport.h"
#include "exchange/niff/import/NiffStaffWalk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/NiffScale.h"

namespace {

// Fields of the chunks read here (fixed-part offsets).
constexpr uint8_t kThickBarline = 2;              // 'barl' type byte
constexpr int16_t kRepeatDotsCode = 10;           // 'rept' graphical code of repeat dots
constexpr int32_t kRepeatDotsAfterValue = 128;    // what repeat dots after a line add to a barline-group code
constexpr int32_t kRepeatDotsBeforeValue = 1;     // what repeat dots before the first line add
constexpr int32_t kMaxBarlineGroupCode = 0x10000; // beyond every code with a meaning; keeps the sum bounded
constexpr int kMaxNoteValue = 9;                  // the 128th
constexpr int kMultiMeasureRestShape = 12;
constexpr int32_t kMultiMeasureRestCode = 0x80; // | the number of measures
constexpr int32_t kNoVoice = 255;               // voice of a stem or rest without VoiceID

// A barline found on the first staff: where it stands (NIFF units from the start of the system) and the code
// of its group of lines and repeat dots.
struct SBarlineRecord {
    int64_t x = 0;
    int32_t code = 0;
};

// Files that put a measure's start slice on its first note rather than on its barline place the barlines at
// the event before them. Moves every record but the last to the middle between the latest slice that held a
// chord or rest before the k-th measure start after the first (the latest over all staves of the system) and
// that measure start (the earliest over the staves).
void AdjustBarlinePositions(CNiffRead& reader, int cursor, std::vector<SBarlineRecord>& records) {
    const int walker = reader.CloneCursor(cursor);
    if (walker < 0)
        return;
    struct SPair {
        int64_t lastEvent = std::numeric_limits<int64_t>::min();
        int64_t measureStart = std::numeric_limits<int64_t>::max();
    };
    std::vector<SPair> pairs;
    for (int staff = 0; reader.SeekStaff(walker, staff) == staff; ++staff) {
        CNiffStaffWalk walk(reader, walker);
        int measureStarts = 0;
        bool heldEvent = false;
        int32_t lastEventX = 0;
        for (const CNiffReadChunk& object : walk.CollectObjects()) {
            switch (object.GetKind()) {
            case CNiffRead::KindTimeSlice: {
                const bool measureStart = object.GetByte(0) == CNiffStaffWalk::kMeasureStartSlice;
                walk.TimeSlice(object);
                if (!measureStart)
                    break;
                if (measureStarts >= 1) {
                    const size_t k = size_t(measureStarts - 1);
                    if (pairs.size() <= k)
                        pairs.resize(k + 1);
                    if (heldEvent)
                        pairs[k].lastEvent = std::max<int64_t>(pairs[k].lastEvent, lastEventX);
                    pairs[k].measureStart = std::min<int64_t>(pairs[k].measureStart, walk.GetMeasureStart());
                }
                ++measureStarts;
                break;
            }
            case CNiffRead::KindStem:
            case CNiffRead::KindRest:
                heldEvent = true;
                lastEventX = walk.GetX();
                break;
            default:
                break;
            }
        }
    }
    reader.CloseCursor(walker);
    for (size_t i = 0; i + 1 < records.size() && i < pairs.size(); ++i) {
        const SPair& pair = pairs[i];
        if (pair.lastEvent != std::numeric_limits<int64_t>::min() &&
            pair.measureStart != std::numeric_limits<int64_t>::max())
            records[i].x = (pair.lastEvent + pair.measureStart) / 2;
    }
}

// Clef kind (1 treble ... 10 percussion) of a 'clef' chunk; 0 for a shape the score has no clef for.
int32_t ClefKind(int shape, int staffStep, int octave) {
    switch (shape) {
    case 1: // G
        return octave == 1 ? 6 : octave == 2 ? 7 : 1;
    case 2: // F
        return octave == 1 ? 8 : octave == 2 ? 9 : 2;
    case 3: // C
        return staffStep == 2 ? 3 : staffStep == 4 ? 4 : 5;
    case 4:
        return 10;
    default:
        return 0;
    }
}

// Accidental flags of a note (CNoteChunk::SetAccidentalFlags) for an 'acdl' shape.
uint8_t NoteAccidentalFlags(int shape) {
    switch (shape) {
    case 1:
        return 0x30; // double flat
    case 2:
        return 0x20; // flat
    case 3:
        return 0x08; // natural
    case 4:
        return 0x80; // sharp
    case 5:
        return 0xC0; // double sharp
    default:
        return 0;
    }
}

// Accidental code of an ornament (0, 8 natural, 32 flat, 128 sharp) for the shape of the 'acdl' marking it.
int32_t OrnamentAccidental(int shape) {
    switch (shape) {
    case 2:
        return 32;
    case 3:
        return 8;
    case 4:
        return 128;
    default:
        return 0;
    }
}

// The voice of a stem or rest: VoiceID modulo 4 (the remainder keeps the sign of the value), 255 without one.
int32_t VoiceOf(const CNiffStaffWalk& walk, const CNiffReadChunk& chunk) {
    const CNiffReadTag voice = walk.Tag(chunk, CNiffRead::TagVoiceID);
    return voice ? voice.GetShort(0) % 4 : kNoVoice;
}

// A tie or slur direction from TieDir: -1 for 1, 1 for any other value; none when the tag is missing.
bool TieDirection(const CNiffStaffWalk& walk, const CNiffReadChunk& chunk, int& direction) {
    const CNiffReadTag tieDir = walk.Tag(chunk, CNiffRead::TagTieDir);
    if (!tieDir)
        return false;
    direction = tieDir.GetByte(0) == 1 ? -1 : 1;
    return true;
}

// An articulation ('artc') on the current chord or rest: accents, tenuto and staccato go into the chord's
// articulation record, a fermata (shape 8) onto the chord or rest.
void ApplyArticulation(const CNiffStaffWalk& walk, const CNiffReadChunk& articulation,
                       CDurationChunk* target) {
    if (!target)
        return;
    constexpr int kFermata = 8;
    const int shape = articulation.GetShort(0);
    auto* chord = dynamic_cast<CStemChunk*>(target);
    bool upper = true;
    switch (walk.LogPlaceVertical(articulation)) {
    case 1:
        break;
    case 2:
        upper = false;
        break;
    default:
        // Without a placement a marking goes to the side away from the stem.
        if (shape != kFermata && chord)
            upper = chord->IsStemDown();
        break;
    }
    if (shape == kFermata) {
        target->SetFermata(upper ? -1 : 1);
        return;
    }
    if (!chord)
        return;
    int field = -1;
    switch (shape) {
    case 1: // strong accent
        field = 2;
        break;
    case 2: // accent
        field = 1;
        break;
    case 3: // tenuto
        field = 4;
        break;
    case 4: // staccato
        field = 0;
        break;
    default:
        return;
    }
    CStemArticulations record = chord->GetArticulations();
    record.Set(field, upper ? 255 : 1);
    chord->SetArticulations(record);
}

} // namespace

// ---- Measures and barlines --------------------------------------------------------------------------------

bool CNiffImport::ImportBarlines(int cursor) {
    CNiffStaffWalk walk(m_reader, cursor);
    std::vector<SBarlineRecord> records;
    // A barline group is the barlines and repeat signs after one event slice.
    int groupLines = 0;
    bool groupStartsWithRepeat = false;
    // Set when an event slice at h 0 directly follows a measure-start slice: the measure starts sit on the
    // first notes, and the barlines need moving (AdjustBarlinePositions).
    bool measureStartsOnNotes = false;
    bool previousWasMeasureStart = false;
    for (const CNiffReadChunk& object : walk.CollectObjects()) {
        const bool afterMeasureStart = previousWasMeasureStart;
        previousWasMeasureStart = false;
        switch (object.GetKind()) {
        case CNiffRead::KindTimeSlice: {
            int32_t horizontal = 0;
            int32_t vertical = 0;
            if (!walk.Placement(object, horizontal, vertical)) {
                CNiffRead::ReportError(CNiffRead::ErrorGraphics, m_path);
                return false;
            }
            const int type = object.GetByte(0);
            walk.TimeSlice(type, horizontal, vertical);
            if (type == CNiffStaffWalk::kMeasureStartSlice) {
                previousWasMeasureStart = true;
            } else {
                groupLines = 0;
                groupStartsWithRepeat = false;
                if (afterMeasureStart && horizontal == 0)
                    measureStartsOnNotes = true;
            }
            break;
        }
        case CNiffRead::KindBarline:
            if (groupLines == 0)
                records.push_back({walk.GetX(), groupStartsWithRepeat ? kRepeatDotsBeforeValue : 0});
            records.back().code += NiffBarlineLineValue(groupLines, object.GetByte(0) == kThickBarline);
            // Lines after the third add nothing; the count need not grow further.
            groupLines = std::min(groupLines + 1, 3);
            break;
        case CNiffRead::KindRepeatSign:
            if (object.GetShort(0) != kRepeatDotsCode)
                break;
            if (groupLines == 0)
                groupStartsWithRepeat = true;
            else
                records.back().code =
                    std::min(records.back().code + kRepeatDotsAfterValue, kMaxBarlineGroupCode);
            break;
        default:
            // Alternate-ending graphics ('altg') and every other kind give nothing here.
            break;
        }
    }
    if (records.size() >= 2 && measureStartsOnNotes)
        AdjustBarlinePositions(m_reader, cursor, records);
    const CNiffScale scale = StaffScale(cursor);
    for (const SBarlineRecord& record : records)
        if (CBarlineChunk* barline = m_builder->FindBarlineAt(scale.ScaleX(ClampToInt32(record.x))))
            barline->SetParam(CBarlineChunk::ParamType, NiffBarlineTypeFromCode(record.code));
    return true;
}

// ---- Clefs, key and time signatures -----------------------------------------------------------------------

void CNiffImport::ImportStaffSignatures(int cursor) {
    CNiffStaffWalk walk(m_reader, cursor);
    const CNiffScale scale = StaffScale(cursor);
    const CNiffRect staffRect = NiffStaffRect(cursor);
    const int32_t staffHeight = staffRect.Height();
    for (const CNiffReadChunk& object : walk.CollectObjects()) {
        const bool hidden = walk.IsHidden(object);
        int32_t horizontal = 0;
        int32_t vertical = 0;
        const bool placed = walk.Placement(object, horizontal, vertical);
        switch (object.GetKind()) {
        case CNiffRead::KindTimeSlice:
            walk.TimeSlice(object);
            break;
        case CNiffRead::KindClef: {
            const int32_t kind =
                ClefKind(object.GetByte(0), object.GetSignedByte(1), object.GetSignedByte(2));
            // A shape the score has no clef for is passed over.
            if (kind == 0)
                break;
            int32_t x = walk.At(horizontal);
            if (!placed)
                x = walk.GetX() != 0 ? walk.At(-staffHeight / 2) : staffHeight / 2;
            m_builder->CreateClef(scale.ScaleX(x), kind, hidden);
            break;
        }
        case CNiffRead::KindKeySignature: {
            const int code = object.GetSignedByte(0);
            const int32_t x = placed ? walk.At(horizontal) : walk.At(staffHeight / 2);
            constexpr uint8_t kSharps = 0x80;
            constexpr uint8_t kFlats = 0x20;
            if (code >= 0 && code <= 7)
                m_builder->CreateKeySignature(scale.ScaleX(x), kSharps, code, hidden);
            else if (code >= 8 && code <= 14)
                m_builder->CreateKeySignature(scale.ScaleX(x), kFlats, code - 7, hidden);
            // Negative codes and codes above 14 name no key.
            break;
        }
        case CNiffRead::KindTimeSignature: {
            const int top = object.GetSignedByte(0);
            const int bottom = object.GetSignedByte(1);
            const int32_t x = scale.ScaleX(placed ? walk.At(horizontal) : walk.At(staffHeight / 2));
            if (top == -1)
                m_builder->CreateTimeSignature(x, 4, 0, hidden); // common time
            else if (top == -2)
                m_builder->CreateTimeSignature(x, 2, 0, hidden); // cut time
            else if (top > 0 && bottom > 0)
                m_builder->CreateTimeSignature(x, top, bottom, hidden);
            // Any other pair (a zero or negative number) is no meter the measures could be timed by.
            break;
        }
        default:
            break;
        }
    }
}

// ---- Chords, notes and rests ------------------------------------------------------------------------------

void CNiffImport::ImportTimeSlices(int cursor, bool grace) {
    CNiffStaffWalk walk(m_reader, cursor);
    const CNiffScale scale = StaffScale(cursor);
    const std::vector<CNiffReadChunk> objects = walk.CollectObjects();
    if (!grace)
        m_metGraceStems = false;
    m_tuplets.clear();
    m_tupletStack.clear();
    auto clearQueues = [this] {
        m_queuedArticulations.clear();
        m_queuedOrnaments.clear();
        m_queuedOrnamentAccidentals.clear();
        m_queuedSlurs.clear();
    };
    clearQueues();

    // The current vertical event, chord (or rest) and note.
    CVerticalEventChunk* event = nullptr;
    CStemChunk* chord = nullptr;
    CRestChunk* rest = nullptr;
    CNoteChunk* note = nullptr;
    int32_t chordX = 0;
    // Set by a time slice, cleared by the first chord or rest after it.
    bool newSlice = false;
    // Set by a taken stem, cleared by its first note; markings met meanwhile wait in the queues.
    bool firstNote = false;
    // Set at a stem or rest that is not taken: the objects up to the next taken stem belong to it.
    bool skip = false;
    CNiffReadChunk pendingBeam;
    CNiffReadChunk pendingTremolo;
    // The taken stem.
    bool stemUp = true;
    bool stemHidden = false;
    int32_t stemFlags = 0;
    int32_t stemVoice = kNoVoice;
    int32_t stemX = 0;

    for (size_t i = 0; i < objects.size(); ++i) {
        const CNiffReadChunk& object = objects[i];
        const bool hidden = walk.IsHidden(object);
        switch (object.GetKind()) {
        case CNiffRead::KindTimeSlice:
            walk.TimeSlice(object);
            newSlice = true;
            break;

        case CNiffRead::KindStem: {
            const bool graceStem = walk.HasTag(object, CNiffRead::TagGraceNote);
            if (graceStem && !grace)
                m_metGraceStems = true;
            if (graceStem != grace) {
                skip = true;
                break;
            }
            skip = false;
            firstNote = true;
            pendingBeam = CNiffReadChunk();
            pendingTremolo = CNiffReadChunk();
            clearQueues();
            const int logPlace = walk.LogPlaceVertical(object);
            // Without a placement, the first stem of a slice points up and the others down.
            stemUp = walk.HasTag(object, CNiffRead::TagLogPlace) ? logPlace == 1 : newSlice;
            const CNiffReadTag flags = walk.Tag(object, CNiffRead::TagNumFlags);
            stemFlags = flags ? flags.GetByte(0) : 0;
            stemVoice = VoiceOf(walk, object);
            stemHidden = hidden;
            stemX = scale.ScaleX(walk.PlacedX(object));
            break;
        }

        case CNiffRead::KindNotehead: {
            if (skip)
                break;
            const int32_t positionWord = 0x80000 | (0x8000 + object.GetSignedByte(1));
            if (!firstNote) {
                if (chord)
                    note = m_builder->CreateNote(chord, positionWord);
                break;
            }
            firstNote = false;
            const int shape = object.GetByte(0);
            int32_t code = shape >= 1 && shape <= 4 ? shape : 4;
            // A beam with parts on this chord's right, or on its left, gives the number of flags.
            int32_t flags = stemFlags;
            if (pendingBeam) {
                const int left = pendingBeam.GetByte(0);
                const int right = pendingBeam.GetByte(1);
                if (right != 0 || (left & 0x0F) != 0)
                    flags = std::max(left, right);
            }
            code = std::min(code + flags, kMaxNoteValue);
            if (newSlice || grace || !event)
                event = m_builder->CreateVerticalEvent(stemX, grace);
            newSlice = false;
            const bool continuesBeam = pendingBeam && pendingBeam.GetByte(0) != 0;
            chord = event
                        ? m_builder->CreateChord(event, stemVoice, code, 0, stemUp, continuesBeam, stemHidden)
                        : nullptr;
            rest = nullptr;
            note = chord ? m_builder->CreateNote(chord, positionWord) : nullptr;
            if (!chord) {
                // Beyond the last measure: the stem and what belongs to it are passed over.
                skip = true;
                clearQueues();
                break;
            }
            chordX = stemX;
            DrainTupletStack(chord);
            for (const CNiffReadChunk& articulation : m_queuedArticulations)
                ApplyArticulation(walk, articulation, chord);
            for (size_t k = 0; k < m_queuedOrnaments.size(); ++k)
                ApplyOrnament(m_queuedOrnaments[k], m_queuedOrnamentAccidentals[k], chord, chordX, scale);
            if (pendingTremolo) {
                CStemArticulations record = chord->GetArticulations();
                record.Set(CStemArticulations::TremoloStrokes, pendingTremolo.GetByte(0));
                chord->SetArticulations(record);
            }
            for (const CNiffReadChunk& slur : m_queuedSlurs)
                HandleSlur(slur, chord);
            clearQueues();
            break;
        }

        case CNiffRead::KindRest: {
            if (grace) {
                skip = true;
                break;
            }
            const int shape = object.GetByte(0);
            int32_t code = 0;
            if (shape == kMultiMeasureRestShape) {
                const CNiffReadTag measures = walk.Tag(object, CNiffRead::TagMultiMeasureRest);
                code = kMultiMeasureRestCode | (measures ? measures.GetByte(1) : 1);
            } else if (shape >= 1 && shape <= kMaxNoteValue) {
                code = shape;
            } else {
                skip = true;
                break;
            }
            // A taken rest ends what a stem passed over before it, so its own dots and fermata are read.
            skip = false;
            firstNote = false;
            clearQueues();
            if (newSlice || !event)
                event = m_builder->CreateVerticalEvent(scale.ScaleX(walk.PlacedX(object)), false);
            newSlice = false;
            rest = event ? m_builder->CreateRest(event, VoiceOf(walk, object), code, 0, hidden) : nullptr;
            chord = nullptr;
            note = nullptr;
            break;
        }

        case CNiffRead::KindBeam:
            if (!hidden)
                pendingBeam = object;
            break;
        case CNiffRead::KindTremolo:
            if (!hidden)
                pendingTremolo = object;
            break;

        case CNiffRead::KindSlur:
            if (skip)
                break;
            if (firstNote)
                m_queuedSlurs.push_back(object);
            else
                HandleSlur(object, chord);
            break;

        case CNiffRead::KindTie: {
            if (skip || !note || !walk.HasTag(object, CNiffRead::TagNumNodes))
                break;
            int direction = 0;
            TieDirection(walk, object, direction);
            m_tieBegs.push_back({note, direction, hidden});
            break;
        }

        case CNiffRead::KindAccidental:
            if (skip || hidden || !note || walk.HasTag(object, CNiffRead::TagAnchorOvr))
                break;
            note->SetAccidentalFlags(NoteAccidentalFlags(object.GetByte(0)));
            break;

        case CNiffRead::KindAugmentationDot:
            if (skip || hidden)
                break;
            // Every head of a dotted chord carries the dots: only those of a chord's first head count.
            if (rest)
                rest->SetDots(CDurationChunk::ClampDots(rest->GetDots() + 1));
            else if (chord && chord->GetNoteCount() <= 1)
                chord->SetDots(CDurationChunk::ClampDots(chord->GetDots() + 1));
            break;

        case CNiffRead::KindArticulation:
            if (skip || hidden)
                break;
            if (firstNote)
                m_queuedArticulations.push_back(object);
            else
                ApplyArticulation(walk, object, chord ? static_cast<CDurationChunk*>(chord) : rest);
            break;

        case CNiffRead::KindOrnament: {
            if (skip)
                break;
            // An 'acdl' right after the ornament and anchored to it gives the ornament's accidental.
            int32_t accidental = 0;
            if (i + 1 < objects.size() && objects[i + 1].GetKind() == CNiffRead::KindAccidental &&
                walk.IsAnchoredTo(objects[i + 1], CNiffRead::FourCC("ornm")))
                accidental = OrnamentAccidental(objects[i + 1].GetByte(0));
            if (firstNote) {
                m_queuedOrnaments.push_back(object);
                m_queuedOrnamentAccidentals.push_back(accidental);
            } else if (chord || rest) {
                ApplyOrnament(object, accidental, chord, chordX, scale);
            }
            break;
        }

        case CNiffRead::KindTuplet:
            if (!skip)
                ReadTuplet(object);
            break;

        case CNiffRead::KindParenthesis: {
            constexpr int kAccidentalParentheses = 7;
            if (skip || hidden || !note || object.GetByte(0) != kAccidentalParentheses || i == 0 ||
                objects[i - 1].GetKind() != CNiffRead::KindAccidental)
                break;
            note->SetAccidentalFlags(note->GetAccidentalFlags() | 0x04);
            break;
        }

        default:
            break;
        }
    }
    clearQueues();
}

// ---- Helpers of the time-slice pass -----------------------------------------------------------------------

void CNiffImport::ReadTuplet(const CNiffReadChunk& tuplet) {
    const CNiffStaffWalk walk(m_reader, -1);
    const CNiffReadTag id = walk.Tag(tuplet, CNiffRead::TagID);
    const CNiffReadTag nodes = walk.Tag(tuplet, CNiffRead::TagNumNodes);
    const CNiffReadTag description = walk.Tag(tuplet, CNiffRead::TagTupletDes);
    if (id && !nodes) {
        const auto found = m_tuplets.find(id.GetShort(0));
        if (found == m_tuplets.end())
            return;
        TupletData& data = found->second;
        ++data.nodesSeen;
        if (data.nodesSeen >= data.nodeCount)
            m_tuplets.erase(found);
        else
            m_tupletStack.push_back(data.id);
        return;
    }
    if (!description)
        return;
    TupletData data;
    data.id = id ? id.GetShort(0) : int16_t(-1);
    data.nodeCount = id && nodes ? nodes.GetShort(0) & 0xFF : 1;
    data.count = description.GetShort(0) & 0xFF;
    data.inTimeOf = description.GetShort(4) & 0xFF;
    // Only files with long offsets give tuplets a placement.
    if (m_reader.HasLongOffsets()) {
        const int vertical = walk.LogPlaceVertical(tuplet);
        data.placement = vertical == 1 || vertical == 2 ? vertical : 0;
    }
    data.hidden = walk.IsHidden(tuplet);
    m_tuplets[data.id] = data;
    m_tupletStack.push_back(data.id);
}

void CNiffImport::DrainTupletStack(CStemChunk* chord) {
    while (!m_tupletStack.empty()) {
        const int16_t id = m_tupletStack.back();
        m_tupletStack.pop_back();
        const auto found = m_tuplets.find(id);
        if (found == m_tuplets.end())
            continue;
        const TupletData& data = found->second;
        if (data.nodesSeen > 0) {
            m_builder->ExtendTuplet(id, chord);
            continue;
        }
        // A ratio with a 0 in it times nothing. A tuplet that could not start is forgotten, so that its
        // later nodes cannot extend another tuplet the builder still knows under the same id.
        const bool started =
            data.count > 0 && data.inTimeOf > 0 &&
            m_builder->StartTuplet(id, chord, data.count, data.inTimeOf, data.placement != 2);
        if (!started)
            m_tuplets.erase(found);
    }
}

void CNiffImport::ApplyOrnament(const CNiffReadChunk& ornament, int32_t accidental, CStemChunk* chord,
                                int32_t chordX, const CNiffScale& scale) {
    // Only chords carry ornaments; a trill on a rest has no chord position and is passed over.
    if (!chord)
        return;
    const CNiffStaffWalk walk(m_reader, -1);
    const int shape = ornament.GetShort(0);
    const bool hidden = walk.IsHidden(ornament);
    constexpr int kTrill = 7;
    constexpr int kWavyTrill = 10;
    if (shape == kTrill || shape == kWavyTrill) {
        const CNiffReadTag id = walk.Tag(ornament, CNiffRead::TagID);
        const CNiffReadTag width = walk.Tag(ornament, CNiffRead::TagWidth);
        const bool nodes = walk.HasTag(ornament, CNiffRead::TagNumNodes);
        TrillData trill;
        trill.accidental = accidental;
        trill.hidden = hidden;
        if (!nodes && id) {
            // The end node: the open trill of the id ends here.
            const int16_t trillId = id.GetShort(0);
            const auto open =
                std::find_if(m_trills.rbegin(), m_trills.rend(),
                             [trillId](const TrillData& data) { return data.id == trillId && data.end < 0; });
            if (open == m_trills.rend())
                return;
            trill = *open;
            trill.end = chordX;
        } else if (!nodes) {
            trill.start = chordX;
            trill.end = chordX;
        } else if (width) {
            trill.start = chordX;
            // A negative width counts as 0: the line never ends before the chord it starts at.
            trill.end = ClampToInt32(int64_t(chordX) + scale.ScaleX(std::max<int32_t>(width.GetShort(0), 0)));
        } else if (id) {
            trill.start = chordX;
            trill.id = id.GetShort(0);
        } else {
            return;
        }
        m_trills.push_back(trill);
        return;
    }
    if (hidden)
        return;
    bool upper = chord->IsStemDown();
    const int vertical = walk.LogPlaceVertical(ornament);
    if (vertical == 1 || vertical == 2)
        upper = vertical == 1;
    const uint8_t value = upper ? 255 : 1;
    CStemArticulations record = chord->GetArticulations();
    // The inverted mordent's auxiliary note lies above, so its accidental is the upper one; the mordent's
    // lies below.
    switch (shape) {
    case 1:
        record.Set(CStemArticulations::InvertedMordent, value);
        if (accidental != 0)
            record.Set(CStemArticulations::UpperOrnamentAccidental, uint8_t(accidental));
        break;
    case 2:
        record.Set(CStemArticulations::Mordent, value);
        if (accidental != 0)
            record.Set(CStemArticulations::LowerOrnamentAccidental, uint8_t(accidental));
        break;
    case 5:
        record.Set(CStemArticulations::Turn, value);
        break;
    default:
        return;
    }
    chord->SetArticulations(record);
}

void CNiffImport::HandleSlur(const CNiffReadChunk& slur, CStemChunk* chord) {
    const CNiffStaffWalk walk(m_reader, -1);
    const CNiffReadTag id = walk.Tag(slur, CNiffRead::TagID);
    if (!chord || !id)
        return;
    if (walk.HasTag(slur, CNiffRead::TagNumNodes)) {
        SlurData& data = m_slurs[id.GetShort(0)];
        data.start = chord;
        if (!TieDirection(walk, slur, data.direction))
            data.direction = chord->IsStemDown() ? -1 : 1;
        data.hidden = walk.IsHidden(slur);
        return;
    }
    // An end whose start this system never saw ends nothing.
    const auto found = m_slurs.find(id.GetShort(0));
    if (found != m_slurs.end())
        found->second.end = chord;
}
