// Older score files: the symbols of a staff block become the chunks and spanning symbols a current file
// would load, and saving such a score then reopening it with the current reader gives the same score.
//
// Every fixture is one part with one staff on a 300 dpi page: a row from x = 0 to 2000 px split by barlines
// at 1000 and 2000 px into two bar columns of 30480 page units each. A staff height of 40 px gives the staff
// spacing s = 40 × 9144 / 300 / 4 = 304 page units.

#include <cctype>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/ArpeggioChunk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/ZudLegacyReader.h"
#include "tests/score/structure/GridTestDocument.h"
#include "tests/score/structure/LegacyZudBytes.h"
#include "tests/score/structure/ScoreBytes.h"

namespace {

namespace lz = legacy_zud;
using lz::SRecord;

// The division truncates in steps: 40 × 9144 / 300 gives 1219, and a quarter of that is 304, not
// 304.8. The expected heights below divide by this truncated value, so a different rounding here
// would shift them.
constexpr int32_t kSpacing = 304;
// x positions (pixels) that fall on a quarter, half and three quarters of a bar column.
constexpr int16_t kQuarter = 250, kHalf = 500, kThreeQuarters = 750;
constexpr int16_t kSecondColumn = 1000; // add to place in the second column

// Multiplies before dividing and drops the fraction, so 170 px gives 5181 (from 5181.6) and 1000
// px gives exactly 30480. Because each conversion truncates, the expected values convert the
// coordinates one by one and combine the results afterwards; combining pixels first can come out
// one unit apart.
int32_t PageUnits(int32_t pixels) {
    return pixels * 9144 / 300;
}
// The packed height of a y in pixels, with the own-staff bit of spanning symbols when asked.
int32_t Packed(int32_t pixels, bool ownStaff = false) {
    // y = 0, the top of the staff, is 0x800800, and a staff spacing counts 512 steps downwards.
    // For 40 px that is 1219 × 512 / 304 = 2053, which gives 0x7FFFFB, close to the 0x800000 of
    // the bottom line. The own-staff bit lies above the height bits, so it cancels out when two
    // packed heights with the same flag are subtracted.
    return (0x800800 - PageUnits(pixels) * 512 / kSpacing) | (ownStaff ? 0x8000000 : 0);
}

// Record bodies written with the gates of one version.
class CSymbols {
public:
    // The version decides which optional fields the methods append. A fixture must hand the same
    // number to OneRow, which is why they pass s.v, or the bodies would not match the version the
    // file is written with.
    explicit CSymbols(uint16_t version) : v(version) {}

    // The right edge comes last and may be left out: a negative value stands for a box of no width
    // at the left edge. A box with a negative right edge can therefore not be made here. Points
    // takes its edges in another order (left, top, right, bottom).
    SRecord Box(const char* tag, int16_t left, int16_t top, int16_t bottom, int16_t right = -1) const {
        SRecord r;
        r.tag = tag;
        r.left = left;
        r.top = top;
        r.bottom = bottom;
        r.right = right < 0 ? left : right;
        return r;
    }
    // The body is six zero bytes, followed from 266 by the lyric offset. That offset counts back
    // from the end of the block's text area, and 0 names no lyric. Below 266 a given offset is
    // silently left out, so a lyric fixture needs 266 or later.
    SRecord Event(int16_t left, bool grace = false, uint16_t lyricOffset = 0) const {
        SRecord r = Box(grace ? "grcn" : "vrte", left, 0, 0);
        r.body.assign(6, 0);
        if (v >= 266)
            lz::PutBE(r.body, lyricOffset, 2);
        return r;
    }
    // With flags of 0 the fixtures expect a rest, with 8 a chord whose stem points up, and with 1
    // a chord whose stem points down. Bit 0x80 of the value makes a rest cover several bars, with
    // the number of bars in the low bits: 0x80 | 4 is four bars. The top and bottom matter too,
    // since beams take their heights and rests their staff position from them.
    SRecord Stem(int16_t left, uint8_t value, uint8_t flags, std::array<uint8_t, 6> bytes = {},
                 int16_t top = 10, int16_t bottom = 30, uint8_t voice = 0) const {
        // The length grows with the version: 9 bytes below 273 (six, two and one) and 20 from 296
        // (six, five, three, one, one and four). A missing or extra byte would shift whatever is
        // read after it.
        SRecord r = Box("stem", left, top, bottom);
        r.body = {value, 0, flags, voice, 0, bytes[0]};
        if (v < 273) {
            // Below 273 there is room for byte A alone, so bytes B to F of the argument are
            // dropped without notice. Fixtures about the other articulation bytes need a later
            // version.
            r.body.insert(r.body.end(), 2, 0);
        } else {
            r.body.insert(r.body.end(), bytes.begin() + 1, bytes.end());
            if (v >= 289)
                r.body.insert(r.body.end(), 3, 0);
        }
        r.body.push_back(0);
        if (v >= 293)
            r.body.push_back(0);
        if (v >= 296)
            r.body.insert(r.body.end(), 4, 0);
        return r;
    }
    // A head has no box of its own; it belongs to the chord record before it, so it must follow
    // its Stem in the list. The staff step is byte 1 and the accidental byte 4. At 298 the body
    // has nine bytes: these five, two more since 290 and two since 274.
    SRecord Note(uint8_t step, uint8_t accidental = 0) const {
        SRecord r;
        r.tag = "not~";
        r.body = {0, step, 0, 0, accidental};
        r.body.insert(r.body.end(), v < 290 ? 1 : 2, 0);
        if (v >= 274)
            r.body.insert(r.body.end(), 2, 0);
        return r;
    }
    // The eight values are the x and y of P1 to P4 in turn. At 298 a slur body takes 26 bytes: id
    // 2, one byte, points 16, four bytes, voice 2 and one last byte. A tie lacks that last byte
    // and takes 25.
    SRecord Points(const char* tag, uint16_t oldId, std::array<int16_t, 8> points, int16_t left = 0,
                   int16_t top = 0, int16_t right = 0, int16_t bottom = 0) const {
        SRecord r = Box(tag, left, top, bottom, right);
        lz::PutBE(r.body, oldId, 2);
        r.body.push_back(0);
        for (int16_t value : points)
            lz::PutBE(r.body, uint16_t(value), 2);
        r.body.insert(r.body.end(), 4, 0);
        // The first letter is enough to tell the kinds apart, as the tags passed here are 'slur',
        // 'tieb' and 'tie-'. The distinction matters because slurs store a voice from 291 and ties
        // from 294.
        const bool slur = r.tag[0] == 's';
        if (slur ? v >= 291 : v >= 294)
            lz::PutBE(r.body, 0, 2);
        if (slur && v >= 295)
            r.body.push_back(0);
        return r;
    }
    // 'beam' opens a beam at the chord before it and 'bea~' continues it at a later chord; the
    // shared old id joins them. From 280 the opening record has eight bytes while the continuing
    // one stays at four, hence the test of the tag below.
    SRecord Beam(const char* tag, uint16_t oldId) const {
        SRecord r = Box(tag, 0, 0, 0);
        lz::PutBE(r.body, oldId, 2);
        r.body.insert(r.body.end(), 2, 0);
        if (r.tag == "beam" && v >= 280)
            r.body.insert(r.body.end(), 4, 0);
        return r;
    }
    // The box has no width and stands at the first event, so the tuplet's end cannot be taken from
    // it. The body is 14 bytes from 280 and 10 below, with the two numbers of the ratio always in
    // front of the last four bytes.
    SRecord Tuplet(uint16_t oldId, uint8_t actual, uint8_t normal) const {
        SRecord r = Box("tupl", kQuarter, 0, 20);
        lz::PutBE(r.body, oldId, 2);
        r.body.insert(r.body.end(), v >= 280 ? 6 : 2, 0);
        r.body.push_back(actual);
        r.body.push_back(normal);
        r.body.insert(r.body.end(), 4, 0);
        return r;
    }
    // 'dyna', 'all8' and 'tril' over the first column, from a quarter to three quarters.
    SRecord Line(const char* tag, uint16_t oldId, uint16_t kind) const {
        // The tag picks one of three layouts. 'dyna' and 'tril' hold the kind in one byte right
        // after the id. The others put two bytes in between, and 'acct' and 'ritt' end without a
        // voice. At 298 this makes six bytes for 'dyna', ten for 'cres' and eight for 'acct'.
        SRecord r = Box(tag, kQuarter, 40, 60, kThreeQuarters);
        lz::PutBE(r.body, oldId, 2);
        if (r.tag == "dyna") {
            r.body.push_back(uint8_t(kind));
            if (v >= 290)
                r.body.push_back(0);
        } else if (r.tag == "tril") {
            r.body.push_back(uint8_t(kind));
            if (v >= 292)
                r.body.push_back(0);
        } else {
            r.body.insert(r.body.end(), 2, 0);
            // Below 278 the kind is a single byte, so a kind such as the 4096 of the 8va fixture
            // can be stored from 278 on but would lose its high bits in an earlier version.
            lz::PutBE(r.body, kind, v < 278 ? 1 : 2);
            if ((r.tag == "cres" || r.tag == "acct") && v >= 290)
                r.body.insert(r.body.end(), 2, 0);
            if (r.tag == "ritt" && v >= 297)
                r.body.insert(r.body.end(), 2, 0);
            if (r.tag == "acct" || r.tag == "ritt")
                return r; // no voice
        }
        if (v >= 291)
            lz::PutBE(r.body, 0, 2);
        return r;
    }
    // The step count includes the pedal's two ends, so 3 stands for a single step between them. It
    // takes one byte below 275 and two from there on, the same version at which the step records
    // change their layout.
    SRecord Pedal(uint16_t oldId, uint16_t steps, uint8_t kind) const {
        SRecord r = Box("pedd", kQuarter, 50, 70, kThreeQuarters);
        lz::PutBE(r.body, oldId, 2);
        lz::PutBE(r.body, steps, v < 275 ? 1 : 2);
        r.body.push_back(kind);
        return r;
    }
    // Below 275 the order is id, index, kind and x, with the index in one byte. From 275 it is x,
    // id, index and kind, with the index in two. The tag can be chosen because below 275 a 'ped~'
    // record is read as 'ped^'. Steps have no box, so x travels in the body, and the cast keeps
    // the bits of a negative one.
    SRecord PedalStep(uint16_t oldId, uint16_t index, int16_t x, uint8_t kind,
                      const char* tag = "ped^") const {
        SRecord r;
        r.tag = tag;
        if (v < 275) {
            lz::PutBE(r.body, oldId, 2);
            r.body.push_back(uint8_t(index));
            r.body.push_back(kind);
            lz::PutBE(r.body, uint16_t(x), 2);
            return r;
        }
        lz::PutBE(r.body, uint16_t(x), 2);
        lz::PutBE(r.body, oldId, 2);
        lz::PutBE(r.body, index, 2);
        r.body.push_back(kind);
        return r;
    }
    // Must follow the event it belongs to, at the same left edge. The box reaches from 0 to 38 px,
    // which is where the expected top and bottom come from, and the arrow flag of 1 comes back as
    // direction 1.
    SRecord Arpeggio(int16_t left, uint16_t oldId) const {
        SRecord r = Box("arpg", left, 0, 38);
        lz::PutBE(r.body, oldId, 2);
        r.body.insert(r.body.end(), {0, 0, 1}); // two bytes, then the arrow flag
        if (v >= 299)
            r.body.push_back(0);
        return r;
    }
    // The offset counts back from the end of the text area, as TextArea returns it. The box's top
    // of 5 px is the height the loaded text is expected at, so a change here changes the expected
    // pitch.
    SRecord Text(int16_t left, uint16_t offset) const {
        SRecord r = Box("text", left, 5, 15);
        lz::PutBE(r.body, offset, 2);
        r.body.insert(r.body.end(), 2, 0);
        return r;
    }

    uint16_t v;
};

// A file of one part with one staff and one row: sbeg, the first column's records, a barline, the second
// column's records, a barline, send.
std::vector<uint8_t> OneRow(uint16_t version, const std::vector<SRecord>& first,
                            const std::vector<SRecord>& second, std::vector<uint8_t> textArea = {},
                            int16_t resolution = 300) {
    // The x values of the second list are not shifted here: its records must already have
    // kSecondColumn added. The order of the block matters as much as the positions, since heads,
    // beams and lyrics attach to records read before them, and the barline at 1000 px separates
    // the two lists. All coordinates are pixels and become page units through the resolution.
    lz::SBlock block;
    block.left = 0;
    block.right = 2000;
    block.bottom = 200;
    block.records.push_back(lz::Marker("sbeg", 0));
    block.records.insert(block.records.end(), first.begin(), first.end());
    block.records.push_back(lz::Barline(kSecondColumn));
    block.records.insert(block.records.end(), second.begin(), second.end());
    block.records.push_back(lz::Barline(2000));
    block.records.push_back(lz::Marker("send", 2000));
    block.textArea = std::move(textArea);
    lz::SRow row;
    row.entries.push_back({0, 0, 100});
    row.blocks.push_back(block);
    lz::SPage page;
    page.resolution = resolution;
    page.rows.push_back(row);
    lz::SPart part;
    part.staves.resize(1);
    part.pages.push_back(page);
    lz::SScore score;
    score.styles.resize(3); // below 298 the table gets 6 entries, so a stored index 2 (now 5) exists
    score.parts.push_back(part);
    return lz::WriteLegacyScore(version, score);
}

// Measure 0 is the one staff of the fixtures. Nothing is checked on the way, so the score must
// have loaded and the column must be 0 or 1.
const CMeasure* MeasureAt(const CScore& score, int column) {
    return score.GetPart(0)->GetSystemManager()->GetSystem(column)->GetMeasure(0);
}
const CStaff* FirstStaff(const CScore& score) {
    return score.GetPart(0)->GetSystemManager()->GetStaff(0);
}
// The chunks of a tag in the column's measure.
template <typename T> std::vector<const T*> ChunksOf(const CScore& score, int column) {
    // The selection goes by C++ type rather than by the stored tag, and keeps the order of the
    // measure. The pointers are borrowed from the score and end with it. Chords and rests sit
    // inside the voice slots of an event, so they are reached through the event with ChordOf or
    // GetVoiceChunk.
    std::vector<const T*> found;
    const CMeasure* measure = MeasureAt(score, column);
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        if (auto* chunk = dynamic_cast<const T*>(measure->GetChunk(i)))
            found.push_back(chunk);
    }
    return found;
}
// Spanning symbols belong to the staff and not to a measure, so a tie over the barline is found
// once and no column is asked for. Accelerando and ritardando lines share one class and come back
// together, in staff order.
template <typename T> std::vector<const T*> SpanningOf(const CScore& score) {
    std::vector<const T*> found;
    const CStaff* staff = FirstStaff(score);
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        if (auto* data = dynamic_cast<const T*>(staff->GetLongChunk(i)))
            found.push_back(data);
    }
    return found;
}
// Gives null both for an empty voice slot and for a slot that holds a rest, because the cast fails
// in either case. Callers that go on to use the chord should assert it first.
const CStemChunk* ChordOf(const CVerticalEventChunk* event, int voice = 0) {
    return dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(voice));
}

// The first character sits in the highest byte: 0x6E6F7465 becomes "note". The text is built from
// exactly four characters, so it needs no terminator.
std::string TagText(uint32_t tag) {
    return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

// What the symbols of a loaded score are: every measure's chunks with their positions and values, and the
// staff's spanning symbols with their markers.
std::string DumpSymbols(const CScore& score) {
    // The test compares this text before saving and after reopening, so a value that is not
    // printed is not covered by that comparison. Accidentals, tied heads, beam heights, curve
    // points and barline jumps are among those left out; the fixtures' own checks look at them. A
    // new value that must survive saving should be added here or checked there.
    std::ostringstream out;
    const CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        const CSystem* system = grid->GetSystem(column);
        out << "system " << column << " multirest " << system->GetMultiRestCount() << '\n';
        const CMeasure* measure = system->GetMeasure(0);
        out << " repeat " << measure->IsRepeatLast();
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = measure->GetChunk(i);
            out << ' ' << TagText(chunk->GetTag()) << '@' << chunk->GetPosition() << " p" << chunk->GetPitch()
                << " h" << chunk->IsHidden();
            if (auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) {
                out << " grace " << event->IsGrace();
                // An empty lyric line prints nothing, but a filled one prints its line number, so
                // a lyric that moves to another line still shows as a difference.
                for (int line = 0; line < 3; ++line) {
                    const CVeLyric lyric = event->GetLyric(line);
                    if (!lyric.IsEmpty())
                        out << " lyric " << line << " '" << lyric.GetText() << "' "
                            << char(lyric.GetSeparator());
                }
                // The slot number is printed for the same reason: a chord that changed its voice
                // would otherwise leave the text unchanged.
                for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                    const CDurationChunk* voice = event->GetVoiceChunk(slot);
                    if (!voice)
                        continue;
                    out << " v" << slot << ' ' << TagText(voice->GetTag()) << ' ' << voice->GetNoteValue()
                        << " fermata " << voice->GetFermata();
                    if (auto* rest = dynamic_cast<const CRestChunk*>(voice))
                        out << " word " << std::hex << rest->GetPositionWord() << std::dec;
                    if (auto* chord = dynamic_cast<const CStemChunk*>(voice)) {
                        out << " stem " << chord->GetStemLengthRaw() << " art";
                        // The cast is needed because a stream writes a uint8_t as a character,
                        // which would put raw bytes such as 0xFF into the dump instead of 255.
                        for (uint8_t byte : chord->GetArticulations().GetBytes())
                            out << ' ' << int(byte);
                        // Heads are printed in hexadecimal, where the staff bits can be read off:
                        // 0x88004 is the own-staff bit 0x80000 plus the step 0x8004. The stream
                        // keeps its base until told otherwise, so std::dec must follow or later
                        // numbers would change their form.
                        for (int n = 0; n < chord->GetNoteCount(); ++n)
                            out << " head " << std::hex << chord->GetNoteAt(n)->GetPositionWord() << std::dec;
                    }
                }
                if (const CArpeggioChunk* arpeggio = event->GetArpeggio())
                    out << " arpeggio " << std::hex << arpeggio->GetTop() << '/' << arpeggio->GetBottom()
                        << std::dec << " dir " << arpeggio->GetDirection();
            }
            if (auto* text = dynamic_cast<const CTextChunk*>(chunk))
                out << " text '" << text->GetTextData().GetLine(0) << "' style "
                    << text->GetTextData().GetStyle();
        }
        out << '\n';
    }
    const CStaff* staff = grid->GetStaff(0);
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const CLongChunkData* data = staff->GetLongChunk(i);
        out << TagText(data->GetTag()) << " voice " << data->GetVoice() << " base " << std::hex
            << data->GetBasePitch() << std::dec << " type " << data->GetType() << " hidden "
            << data->IsHidden();
        // Either marker may be null and is then left out, so losing one in saving still changes
        // the text. The tag in front of the position tells the markers apart.
        for (const CLongChunkEnd* marker : {data->GetStart(), data->GetEnd()}) {
            if (marker)
                out << ' ' << TagText(marker->GetTag()) << '@' << marker->GetPosition();
        }
        out << " associated " << data->GetAssociatedCount() << '\n';
    }
    return out.str();
}

// Loads the bytes into the document; whether the load succeeded.
bool Open(const std::vector<uint8_t>& bytes, CGridTestDocument& document) {
    return LoadScoreBytes(bytes, document);
}

// write builds the file for the given version, and check runs twice, on the loaded score and on
// the one saved and reopened. It must therefore hold for both. An ASSERT inside check leaves that
// lambda alone: the test goes on to the dump and the saving afterwards.
struct SFixture {
    const char* name;
    uint16_t version;
    std::function<std::vector<uint8_t>(const CSymbols&)> write;
    std::function<void(const CScore&)> check;
};

// Bytes A to F. In A = 0xEA the pair 128 and 64 is complete and gives 1, while 32, 8 and 2 stand
// without their lower partners and give 0xFF. E = 0x83 holds 128 for the last field, and its low
// two bits, 3, are the fermata above.
const std::array<uint8_t, 6> kArticulationsAbove = {0xEA, 0x80, 0xC0, 0x80, 0x83, 3};
// The opposite choice for most fields. A = 0x3F lacks 128, so the first field is 0, and its pairs
// 32 with 16, 8 with 4 and 2 with 1 each give 1. E = 0x42 gives 0xFE from its bit 64 and the
// fermata below from its low bits, 2. F = 0x0F keeps the low three bits, 7.
const std::array<uint8_t, 6> kArticulationsBelow = {0x3F, 0xC0, 0x80, 0xC0, 0x42, 0x0F};

// The lyric item of the text area: verses "la" with a hyphen and "" as an extender; its offset from the end.
std::vector<uint8_t> LyricArea(uint16_t& offset) {
    // A verse is a kind byte followed by its text; 4 ends a verse that has another behind it and 0
    // ends the last. The second verse, of kind 15, has no text at all.
    std::vector<uint8_t> area = {12, 'l', 'a', 4, 15, 0};
    const size_t p = area.size();
    // Here p is 6, so the length is 11 and 6 - 11 + 5 = 0. The constant is 5 because the item
    // starts at its kind byte, one before the verse text.
    const uint16_t length = uint16_t(p + 5); // the item starts at p - length + 5 = 0
    // The low byte goes first, unlike the numbers in the record bodies, which PutBE writes with
    // the high byte first.
    area.push_back(uint8_t(length));
    area.push_back(uint8_t(length >> 8));
    // The offset leads from the end of the area back to the length field, not to the item: 8 - 6 =
    // 2. It is right only while this item is the last thing in the area, because bytes added
    // behind it would increase the distance.
    offset = uint16_t(area.size() - p);
    return area;
}

// A text "Allegro" with a style index; its offset from the end.
std::vector<uint8_t> TextArea(uint16_t style, uint16_t& offset) {
    // The eight bytes with the closing zero put p at 8 and make the length 14. The style index
    // follows the length, both low byte first, so the field is four bytes from the end and the
    // offset is 4.
    std::vector<uint8_t> area = {'A', 'l', 'l', 'e', 'g', 'r', 'o', 0};
    const size_t p = area.size();
    const uint16_t length = uint16_t(p + 6); // the text starts at p - length + 6 = 0
    for (uint16_t value : {length, style}) {
        area.push_back(uint8_t(value));
        area.push_back(uint8_t(value >> 8));
    }
    offset = uint16_t(area.size() - p);
    return area;
}

// The names also become test names and must stay distinct once characters other than letters and
// digits are turned into underscores. The version is not part of the test name, so the same symbol
// at two versions needs two names, as the two text fixtures have.
const SFixture kFixtures[] = {
    {"chords with every articulation byte", 298,
     [](const CSymbols& s) {
         return OneRow(s.v,
                       {s.Event(kQuarter), s.Stem(kQuarter, 4, 8, kArticulationsAbove), s.Note(132, 0x80),
                        s.Event(kHalf), s.Stem(kHalf, 5, 0x08 | 1, kArticulationsBelow), s.Note(130, 0x42)},
                       {});
     },
     [](const CScore& score) {
         const auto events = ChunksOf<CVerticalEventChunk>(score, 0);
         ASSERT_EQ(events.size(), 2u);
         // A bar column is 32768 positions wide. 250 px is 7620 of 30480 page units, and 7620 ×
         // 32768 / 30480 = 8192 = 0x2000; 500 px gives 0x4000.
         EXPECT_EQ(events[0]->GetPosition(), 0x2000);
         EXPECT_EQ(events[1]->GetPosition(), 0x4000);
         const CStemChunk* above = ChordOf(events[0]);
         const CStemChunk* below = ChordOf(events[1]);
         ASSERT_TRUE(above && below);
         // The fields are in the order of CStemArticulations and not of the bytes: fields 0, 1, 2
         // and 4 come from byte A, 3 from D, 5 from B, 6 from C, 7 from F and 8 from E.
         const std::array<uint8_t, 9> expectAbove = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 3, 0xFF};
         const std::array<uint8_t, 9> expectBelow = {0, 1, 1, 1, 1, 1, 0xFF, 7, 0xFE};
         for (int i = 0; i < 9; ++i) {
             EXPECT_EQ(above->GetArticulations().Get(i), expectAbove[size_t(i)]) << i;
             EXPECT_EQ(below->GetArticulations().Get(i), expectBelow[size_t(i)]) << i;
         }
         EXPECT_EQ(above->GetFermata(), 1);
         EXPECT_EQ(below->GetFermata(), -1);
         ASSERT_EQ(above->GetNoteCount(), 1);
         EXPECT_EQ(above->GetNoteAt(0)->GetPositionWord(), 0x88004); // step 132 + 0x7F80, own staff
         EXPECT_EQ(above->GetNoteAt(0)->GetAccidentalFlags(), 0x80);
         ASSERT_EQ(below->GetNoteCount(), 1);
         EXPECT_EQ(below->GetNoteAt(0)->GetAccidentalFlags(), 0); // a byte no accidental has
     }},
    {"a grace event and a stem down", 298,
     [](const CSymbols& s) {
         // A grace chord with its stem up, then a plain chord whose stem-up bit is clear.
         return OneRow(s.v,
                       {s.Event(kQuarter, true), s.Stem(kQuarter, 5, 8), s.Note(132), s.Event(kHalf),
                        s.Stem(kHalf, 5, 1), s.Note(132)},
                       {});
     },
     [](const CScore& score) {
         const auto events = ChunksOf<CVerticalEventChunk>(score, 0);
         ASSERT_EQ(events.size(), 2u);
         EXPECT_TRUE(events[0]->IsGrace());
         EXPECT_FALSE(events[1]->IsGrace());
         ASSERT_TRUE(ChordOf(events[0]) && ChordOf(events[1]));
         // The full stem length is taken from a chunk built directly, so the expectations follow
         // the model's default instead of repeating it. It has to be positive, or the stem down,
         // expected as its negative, could not be told from a stem up.
         const int32_t length = CStemChunk(0, 5, 0).GetStemLength();
         ASSERT_GT(length, 0);
         EXPECT_EQ(ChordOf(events[0])->GetStemLengthRaw(), length * 3 / 4);
         EXPECT_EQ(ChordOf(events[1])->GetStemLengthRaw(), -length);
         EXPECT_TRUE(ChordOf(events[1])->IsStemDown());
     }},
    {"a rest and a multi-bar rest of 4", 298,
     [](const CSymbols& s) {
         // A quarter rest's box around the middle line (y = 20 px), then a 4-bar rest in the second column.
         return OneRow(s.v, {s.Event(kHalf), s.Stem(kHalf, 4, 0, {}, 19, 21)},
                       {s.Event(kSecondColumn + kHalf), s.Stem(kSecondColumn + kHalf, 0x80 | 4, 0)});
     },
     [](const CScore& score) {
         const auto events = ChunksOf<CVerticalEventChunk>(score, 0);
         ASSERT_EQ(events.size(), 1u);
         const auto* rest = dynamic_cast<const CRestChunk*>(events[0]->GetVoiceChunk(0));
         ASSERT_NE(rest, nullptr);
         EXPECT_EQ(rest->GetNoteValue(), 4);
         // The box from 19 to 21 px is centred on 20 px, or 609 page units. A step is half a staff
         // spacing, so 609 × 2 / 304 = 4 steps down from 0x8008 gives 0x8004, plus the own-staff
         // bit.
         EXPECT_EQ(rest->GetPositionWord(), 0x88004);
         EXPECT_EQ(score.GetPart(0)->GetSystemManager()->GetSystem(1)->GetMultiRestCount(), 4);
     }},
    {"rests round onto the middle line", 298,
     [](const CSymbols& s) {
         // Rest boxes centred at 15, 25 and 10 px give the staff words 0x8005, 0x8003 and 0x8006.
         return OneRow(s.v,
                       {s.Event(kQuarter), s.Stem(kQuarter, 4, 0, {}, 15, 15), s.Event(kHalf),
                        s.Stem(kHalf, 4, 0, {}, 25, 25), s.Event(kThreeQuarters),
                        s.Stem(kThreeQuarters, 4, 0, {}, 10, 10)},
                       {});
     },
     [](const CScore& score) {
         const auto events = ChunksOf<CVerticalEventChunk>(score, 0);
         ASSERT_EQ(events.size(), 3u);
         // The first two boxes lie one step above and one step below the middle line, and both
         // land on it: 0x8005 goes down and 0x8003 goes up. The third, two steps away at 0x8006,
         // stays where it is.
         const int32_t expected[] = {0x88004, 0x88004, 0x88006};
         for (size_t i = 0; i < events.size(); ++i) {
             const auto* rest = dynamic_cast<const CRestChunk*>(events[i]->GetVoiceChunk(0));
             ASSERT_NE(rest, nullptr);
             EXPECT_EQ(rest->GetPositionWord(), expected[i]) << i;
         }
     }},
    {"stave-start symbols, a jump and a repeated measure", 298,
     [](const CSymbols& s) {
         // Clef, key and meter stand before the first event and end at 60, 120 and 170 px. The
         // last of these edges fixes where the measure's own space begins, so moving the meter
         // also moves the expected positions of the event and of the later clef.
         SRecord clef = s.Box("clef", 10, 0, 40, 60);
         clef.body = {3, 0};
         SRecord key = s.Box("kysg", 70, 0, 40, 120);
         key.body = {0, 0, 0, 0, 16, 2, 0};
         SRecord meter = s.Box("tmsg", 130, 0, 40, 170);
         meter.body = {0, 0, 3, 4};
         SRecord repeatLast = s.Box("repe", kSecondColumn + 400, 0, 40, kSecondColumn + 600);
         repeatLast.body = {10, 0};
         SRecord jump = s.Box("repe", kSecondColumn + 800, 0, 40, kSecondColumn + 900);
         jump.body = {3, 0};
         // A clef change in the middle of the first measure: placed at its x, the lead unchanged.
         SRecord change = s.Box("clef", 600, 0, 40, 640);
         // Bit 0x80 is not part of the kind: the loaded clef is expected to be of kind 4.
         change.body = {0x80 | 4, 0};
         return OneRow(s.v, {clef, key, meter, s.Event(kHalf), s.Stem(kHalf, 4, 8), s.Note(132), change},
                       {repeatLast, jump});
     },
     [](const CScore& score) {
         const CMeasure* first = MeasureAt(score, 0);
         const auto clefs = ChunksOf<CClefChunk>(score, 0);
         ASSERT_EQ(clefs.size(), 2u);
         EXPECT_EQ(clefs[0]->GetKind(), 3);
         EXPECT_EQ(clefs[0]->GetPosition(), 0);
         // 170 px is 5181 page units, leaving 25299 up to the barline. The clef at 600 px then
         // stands at 13107 × 32768 / 25299 = 16976, and the event at 500 px at 13028 instead of
         // the 16384 it would have without a lead.
         const int32_t meterEdge = PageUnits(170);
         EXPECT_EQ(clefs[1]->GetKind(), 4);
         EXPECT_EQ(clefs[1]->GetPosition(),
                   int32_t(double(PageUnits(600) - meterEdge) * 32768 / (PageUnits(1000) - meterEdge)));
         ASSERT_NE(first->GetKeySignature(), nullptr);
         EXPECT_EQ(first->GetKeySignature()->GetCount(), 2);
         EXPECT_EQ(first->GetKeySignature()->GetKind(), 128);
         const CSystem* system = score.GetPart(0)->GetSystemManager()->GetSystem(0);
         ASSERT_NE(system->GetTimeSignature(), nullptr);
         EXPECT_EQ(system->GetTimeSignature()->GetNumerator(), 3);
         EXPECT_EQ(system->GetTimeSignature()->GetDenominator(), 4);
         // The event's fraction is taken after the lead, which the meter's right edge (170 px) set.
         const int32_t lead = PageUnits(170);
         EXPECT_EQ(ChunksOf<CVerticalEventChunk>(score, 0)[0]->GetPosition(),
                   int32_t(double(PageUnits(500) - lead) * 32768 / (PageUnits(1000) - lead)));
         // Kind 10 marks the second measure as a repeat of the first and adds no chunk; the other kind is a
         // jump at the right barline (its x lies in the second half).
         const CMeasure* second = MeasureAt(score, 1);
         EXPECT_TRUE(second->IsRepeatLast());
         EXPECT_EQ(second->GetChunkCount(), 0);
         const CSystem* last = score.GetPart(0)->GetSystemManager()->GetSystem(1);
         EXPECT_EQ(last->GetRightBarline()->GetJumpCount(), 1);
         EXPECT_EQ(last->GetLeftBarline()->GetJumpCount(), 0);
     }},
    {"a tie across a barline", 298,
     [](const CSymbols& s) {
         // The two records share old id 7, which joins the end in the second column to the start
         // in the first. The box from 750 to 1100 px crosses the barline at 1000 px, and both
         // heads have step 132, so the tie has a head of equal height at either end.
         return OneRow(s.v,
                       {s.Event(kThreeQuarters), s.Stem(kThreeQuarters, 4, 8), s.Note(132),
                        s.Points("tieb", 7, {0, 10, 5, 12, 10, 12, 15, 10}, kThreeQuarters, 8, 1100, 14)},
                       {s.Event(kSecondColumn + kQuarter), s.Stem(kSecondColumn + kQuarter, 4, 8),
                        s.Note(132), s.Points("tie-", 7, {}, 1100, 8, 1100, 14)});
     },
     [](const CScore& score) {
         const auto ties = SpanningOf<CTieChunkData>(score);
         ASSERT_EQ(ties.size(), 1u);
         // The heads are compared by address, which proves that the links point at the chunks
         // inside the measures and not at copies. Both directions are tested, since each head
         // stores its own link.
         const CNoteChunk* first = ChordOf(ChunksOf<CVerticalEventChunk>(score, 0)[0])->GetNoteAt(0);
         const CNoteChunk* second = ChordOf(ChunksOf<CVerticalEventChunk>(score, 1)[0])->GetNoteAt(0);
         EXPECT_EQ(first->GetTiedToHead(), second);
         EXPECT_EQ(second->GetTiedFromHead(), first);
     }},
    {"a beam of three chords", 298,
     [](const CSymbols& s) {
         // Each beam record follows the chord it belongs to. The tops of the three stems differ
         // (0, 2 and 4 px), so a height taken from the wrong chord would show; the middle one must
         // not appear in the result.
         return OneRow(s.v,
                       {s.Event(kQuarter), s.Stem(kQuarter, 5, 8, {}, 0, 30), s.Note(132), s.Beam("beam", 3),
                        s.Event(kHalf), s.Stem(kHalf, 5, 8, {}, 2, 30), s.Note(133), s.Beam("bea~", 3),
                        s.Event(kThreeQuarters), s.Stem(kThreeQuarters, 5, 8, {}, 4, 30), s.Note(134),
                        s.Beam("bea~", 3)},
                       {});
     },
     [](const CScore& score) {
         const auto beams = SpanningOf<CBeamChunkData>(score);
         ASSERT_EQ(beams.size(), 1u);
         EXPECT_EQ(beams[0]->GetStemCount(), 3);
         // Stems up: the heights of the chords' tops, the first as the begin height, the last as the end.
         EXPECT_EQ(beams[0]->GetBeginHeight(), Packed(0, true));
         EXPECT_EQ(beams[0]->GetEndHeight(), Packed(4, true));
     }},
    {"a triplet", 298,
     [](const CSymbols& s) {
         // The tuplet record follows the first chord and the 'tup~' record the third; its body
         // begins with 0, 4, the same old id 4. The chord in between has no record of its own for
         // the tuplet.
         return OneRow(s.v,
                       {s.Event(kQuarter), s.Stem(kQuarter, 5, 8), s.Note(132), s.Tuplet(4, 3, 2),
                        s.Event(kHalf), s.Stem(kHalf, 5, 8), s.Note(132), s.Event(kThreeQuarters),
                        s.Stem(kThreeQuarters, 5, 8), s.Note(132),
                        SRecord{"tup~", 16, 0, 0, 0, 0, 0, 0, {0, 4, 0, 0, 0, 0, 0, 0}}},
                       {});
     },
     [](const CScore& score) {
         const auto tuplets = SpanningOf<CTupletChunkData>(score);
         ASSERT_EQ(tuplets.size(), 1u);
         EXPECT_EQ(tuplets[0]->GetActual(), 3);
         EXPECT_EQ(tuplets[0]->GetNormal(), 2);
         EXPECT_EQ(tuplets[0]->GetText(), "3");
         ASSERT_TRUE(tuplets[0]->GetStart() && tuplets[0]->GetEnd());
         // The markers stand one position outside the outer events, at 0x1FFF and 0x6001, so all
         // three events lie between them.
         EXPECT_EQ(tuplets[0]->GetStart()->GetPosition(), 0x2000 - 1);
         EXPECT_EQ(tuplets[0]->GetEnd()->GetPosition(), 0x6000 + 1); // moved to the last event
     }},
    {"a hairpin, an 8va line and a trill with a sharp", 298,
     [](const CSymbols& s) {
         // The kinds stored in the file are not the loaded values: 4096 becomes octave type 5 and
         // the trill's 2 becomes the extra flag 128, while the hairpin's 1 stays 1. The flag is
         // set on one line only, so the check can also show that it does not spread to the others.
         SRecord trill = s.Line("tril", 3, 2);
         trill.flags = 2; // hidden
         return OneRow(s.v, {s.Line("dyna", 1, 1), s.Line("all8", 2, 4096), trill}, {});
     },
     [](const CScore& score) {
         const auto hairpins = SpanningOf<CHairpinChunkData>(score);
         const auto octaves = SpanningOf<CAll8ChunkData>(score);
         const auto trills = SpanningOf<CTrillChunkData>(score);
         ASSERT_EQ(hairpins.size(), 1u);
         ASSERT_EQ(octaves.size(), 1u);
         ASSERT_EQ(trills.size(), 1u);
         // The order of rounding shows in the height below. 40 and 60 px become 1219 and 1828,
         // their middle is 1523, and 1523 × 512 / 304 = 2565. Converting 50 px directly gives 1524
         // and 2566, so Packed(50, true) would be off by one.
         EXPECT_EQ(hairpins[0]->GetType(), 1);
         // The middle of the box's top and bottom, each converted to page units first.
         EXPECT_EQ(hairpins[0]->GetBasePitch(),
                   (0x800800 - (PageUnits(40) + PageUnits(60)) / 2 * 512 / kSpacing) | 0x8000000);
         EXPECT_EQ(octaves[0]->GetType(), 5);
         EXPECT_EQ(octaves[0]->GetBasePitch(), Packed(60, true));
         EXPECT_EQ(trills[0]->GetExtraFlag(), 128);
         EXPECT_TRUE(trills[0]->IsHidden());
         EXPECT_FALSE(hairpins[0]->IsHidden());
         // The casts give the list a common pointer type, without which the loop could not run
         // over a hairpin and an octave line. Both boxes reach from 250 to 750 px, a quarter and
         // three quarters of the column.
         for (const CLongChunkData* data : {static_cast<const CLongChunkData*>(hairpins[0]),
                                            static_cast<const CLongChunkData*>(octaves[0])}) {
             ASSERT_TRUE(data->GetStart() && data->GetEnd());
             EXPECT_EQ(data->GetStart()->GetPosition(), 0x2000);
             EXPECT_EQ(data->GetEnd()->GetPosition(), 0x6000);
         }
     }},
    {"crescendo, accelerando and ritardando lines", 298,
     [](const CSymbols& s) {
         return OneRow(s.v, {s.Line("cres", 1, 1), s.Line("acct", 2, 4), s.Line("ritt", 3, 0)}, {});
     },
     [](const CScore& score) {
         const auto crescendos = SpanningOf<CCrescendoChunkData>(score);
         const auto tempoLines = SpanningOf<CAccelerandoChunkData>(score);
         ASSERT_EQ(crescendos.size(), 1u);
         // Both tempo lines are of one class, so they are told apart by their order, which follows
         // the records: the accelerando first.
         ASSERT_EQ(tempoLines.size(), 2u);
         EXPECT_EQ(crescendos[0]->GetType(), 1);
         EXPECT_EQ(crescendos[0]->GetBasePitch(), Packed(60, true));
         EXPECT_EQ(tempoLines[0]->GetType(), 3); // accelerando of kind 4
         EXPECT_EQ(tempoLines[1]->GetType(), 9); // ritardando
         for (const CLongChunkData* line : {static_cast<const CLongChunkData*>(crescendos[0]),
                                            static_cast<const CLongChunkData*>(tempoLines[1])})
             ASSERT_TRUE(line->GetStart() && line->GetEnd());
     }},
    {"a pedal with three steps", 298,
     [](const CSymbols& s) {
         // n = 3: the two end steps, and one step at 250 px right of the pedal's left edge.
         return OneRow(s.v, {s.Pedal(5, 3, 16), s.PedalStep(5, 0, kQuarter, 16), s.PedalStep(5, 2, 100, 16)},
                       {});
     },
     [](const CScore& score) {
         const auto pedals = SpanningOf<CLongPedalChunkData>(score);
         ASSERT_EQ(pedals.size(), 1u);
         // The number expected is the count stored in the pedal record. The two step records must
         // not add to it, or the ends would be counted again.
         EXPECT_EQ(pedals[0]->GetSteps().size(), 3u);
         EXPECT_EQ(pedals[0]->GetKind(), CLongPedalChunkData::kKindBracket);
     }},
    {"an early pedal whose middle step is stored as 'ped~'", 274,
     [](const CSymbols& s) {
         // At 274 the count is a single byte and the steps are written id first. The step tagged
         // 'ped~' has to be taken for a 'ped^' step to contribute.
         return OneRow(
             s.v, {s.Pedal(5, 3, 16), s.PedalStep(5, 0, kQuarter, 16, "ped~"), s.PedalStep(5, 0, 10, 0)}, {});
     },
     [](const CScore& score) {
         const auto pedals = SpanningOf<CLongPedalChunkData>(score);
         ASSERT_EQ(pedals.size(), 1u);
         // The second step record is not of the bracket kind and adds nothing.
         EXPECT_EQ(pedals[0]->GetSteps().size(), 3u);
     }},
    {"an arpeggio", 298,
     [](const CSymbols& s) {
         return OneRow(
             s.v, {s.Event(kHalf), s.Stem(kHalf, 4, 8), s.Note(132), s.Note(136), s.Arpeggio(kHalf, 9)}, {});
     },
     [](const CScore& score) {
         // The top at y = 0 is step 0x8008. The bottom at 38 px is 1158 page units, and 1158 × 2 /
         // 304 = 7 whole half-spacings down, so 0x8001. These steps are far coarser than the
         // packed heights with their 512 to a spacing.
         const CArpeggioChunk* arpeggio = ChunksOf<CVerticalEventChunk>(score, 0)[0]->GetArpeggio();
         ASSERT_NE(arpeggio, nullptr);
         EXPECT_EQ(arpeggio->GetDirection(), 1);
         EXPECT_EQ(arpeggio->GetTop(), 0x8008 | 0x80000);
         EXPECT_EQ(arpeggio->GetBottom(), (0x8008 - PageUnits(38) * 2 / kSpacing) | 0x80000);
     }},
    {"a guitar chord", 298,
     [](const CSymbols& s) {
         SRecord chord = s.Box("guch", 200, 0, 10, 300);
         chord.body.assign(56, 0);
         chord.body[0] = 3;   // E
         chord.body[2] = 'm'; // quality
         chord.body[22] = 0x65;
         return OneRow(s.v, {chord}, {});
     },
     [](const CScore& score) {
         const auto chords = ChunksOf<CGuitarChordChunk>(score, 0);
         ASSERT_EQ(chords.size(), 1u);
         EXPECT_EQ(chords[0]->GetDescription().root, 3);
         EXPECT_EQ(chords[0]->GetDescription().quality[0], 'm');
         EXPECT_EQ(chords[0]->GetDescription().GetStringCount(), 6);
         EXPECT_EQ(chords[0]->GetPosition(), 0x2000);        // the middle of 200 and 300 px
         EXPECT_EQ(chords[0]->GetPitch(), Packed(10, true)); // its bottom, on the own staff
     }},
    {"lyrics with a hyphen and an extender", 298,
     [](const CSymbols& s) {
         // The area must be built before the event, because LyricArea fills in the offset that the
         // event record stores. The same area has to go to OneRow, or the offset would point into
         // nothing.
         uint16_t offset = 0;
         std::vector<uint8_t> area = LyricArea(offset);
         return OneRow(s.v, {s.Event(kHalf, false, offset), s.Stem(kHalf, 4, 8), s.Note(132)}, {}, area);
     },
     [](const CScore& score) {
         const CVerticalEventChunk* event = ChunksOf<CVerticalEventChunk>(score, 0)[0];
         EXPECT_EQ(event->GetLyric(0).GetText(), "la");
         EXPECT_EQ(event->GetLyric(0).GetSeparator(), '-');
         EXPECT_EQ(event->GetLyric(1).GetText(), "_");
         EXPECT_EQ(event->GetLyric(1).GetSeparator(), '_');
     }},
    {"a text with style 2 below 298", 297,
     [](const CSymbols& s) {
         uint16_t offset = 0;
         std::vector<uint8_t> area = TextArea(2, offset);
         return OneRow(s.v, {s.Text(kQuarter, offset)}, {}, area);
     },
     [](const CScore& score) {
         // The stored index 2 is expected as 5, three entries further on, where the styles of the
         // file come after those added in front. The pitch comes from 5 px: 152 × 512 / 304 = 256
         // below 0x800800.
         const auto texts = ChunksOf<CTextChunk>(score, 0);
         ASSERT_EQ(texts.size(), 1u);
         EXPECT_EQ(texts[0]->GetTextData().GetLine(0), "Allegro");
         EXPECT_EQ(texts[0]->GetTextData().GetStyle(), 5);
         EXPECT_EQ(texts[0]->GetPitch(), Packed(5, true)); // texts stand on their box's top
     }},
    {"a text with style 2 from 298", 298,
     [](const CSymbols& s) {
         // The bytes of the text area are the same as in the fixture before; the version alone
         // decides whether the style index is shifted or kept.
         uint16_t offset = 0;
         std::vector<uint8_t> area = TextArea(2, offset);
         return OneRow(s.v, {s.Text(kQuarter, offset)}, {}, area);
     },
     [](const CScore& score) { EXPECT_EQ(ChunksOf<CTextChunk>(score, 0)[0]->GetTextData().GetStyle(), 2); }},
    {"a slur below 266 with its two ends", 265,
     [](const CSymbols& s) {
         // Ends at (300, 40) and (700, 40); the box's top is 20, so the slur arches above.
         return OneRow(s.v, {s.Points("slur", 2, {0, 0, 0, 0, 300, 40, 700, 40}, 300, 20, 700, 40)}, {});
     },
     [](const CScore& score) {
         // Both ends lie at 40 px, so the heights of the outer points cannot show which way the
         // curve runs. The inner point is what proves the computation: the record holds zeros for
         // P1 and P2, and a curve that merely copied them would fail.
         const auto slurs = SpanningOf<CSlurChunkData>(score);
         ASSERT_EQ(slurs.size(), 1u);
         // Above: the curve runs from P4 (the old P3 = (300, 40)) ... here the computed P1 is (700, 40).
         EXPECT_EQ(slurs[0]->GetPoint(0).y, Packed(40, true));
         EXPECT_EQ(slurs[0]->GetPoint(3).y, Packed(40, true));
         EXPECT_NE(slurs[0]->GetPoint(1), (CArcChunkData::SPoint{0, 0}));
     }},
    {"a slur from 266 with four points", 298,
     [](const CSymbols& s) {
         return OneRow(s.v, {s.Points("slur", 2, {300, 40, 350, 20, 650, 20, 700, 40}, 300, 20, 700, 40)},
                       {});
     },
     [](const CScore& score) {
         const auto slurs = SpanningOf<CSlurChunkData>(score);
         ASSERT_EQ(slurs.size(), 1u);
         // The outer points hold heights, while the inner ones are offsets from the nearer end. At
         // the second end x is measured backwards, P4 minus P3, so this symmetrical curve gives
         // both inner points the same x of 1524 and the same height difference of 1028.
         EXPECT_EQ(slurs[0]->GetPoint(0).y, Packed(40, true));
         EXPECT_EQ(slurs[0]->GetPoint(1), (CArcChunkData::SPoint{PageUnits(350) - PageUnits(300),
                                                                 Packed(20, true) - Packed(40, true)}));
         EXPECT_EQ(slurs[0]->GetPoint(2), (CArcChunkData::SPoint{PageUnits(700) - PageUnits(650),
                                                                 Packed(20, true) - Packed(40, true)}));
         EXPECT_EQ(slurs[0]->GetPoint(3).y, Packed(40, true));
         // The shift of one spacing is 304 page units: (9144 - 304) × 32768 / 30480 = 9503, where
         // the box's edge itself would give 9830.
         ASSERT_TRUE(slurs[0]->GetStart());
         // The start marker stands one staff spacing left of the box.
         EXPECT_EQ(slurs[0]->GetStart()->GetPosition(),
                   int32_t(double(PageUnits(300) - kSpacing) * 32768 / PageUnits(1000)));
     }},
};

// A fixture's name in lower case with dashes, for file names.
std::string SeedName(const char* name) {
    // A run of other characters becomes one dash, and a run at the start none, so "a rest and a
    // multi-bar rest of 4" gives "a-rest-and-a-multi-bar-rest-of-4". The cast to uint8_t is needed
    // because isalnum and tolower are undefined for negative values, which a plain char can hold.
    std::string seed;
    for (const char* c = name; *c; ++c) {
        if (std::isalnum(uint8_t(*c)))
            seed += char(std::tolower(uint8_t(*c)));
        else if (!seed.empty() && seed.back() != '-')
            seed += '-';
    }
    // A name that ends in a quote or a bracket leaves a dash behind, which would double with the
    // one put before the version.
    while (!seed.empty() && seed.back() == '-')
        seed.pop_back();
    return seed;
}

// GoogleTest finds this function through the namespace of SFixture and uses it in failure
// messages; without it the parameter would be printed as raw bytes.
void PrintTo(const SFixture& fixture, std::ostream* out) {
    *out << fixture.name << " (version " << fixture.version << ')';
}

class LegacySymbols : public ::testing::TestWithParam<SFixture> {};

TEST_P(LegacySymbols, OpensAndSurvivesSaving) {
    const SFixture& fixture = GetParam();
    const std::vector<uint8_t> bytes = fixture.write(CSymbols(fixture.version));
    // The file is handed over before the load is tried, so the bytes of a fixture that fails to
    // open are available too. The version is part of the name, which keeps fixtures of different
    // versions apart.
    lz::WriteSeedFile(
        "legacy-symbols-" + SeedName(fixture.name) + "-" + std::to_string(fixture.version) + ".zud", bytes);
    CGridTestDocument document;
    ASSERT_TRUE(Open(bytes, document));
    fixture.check(*document.score);
    // The dump is taken before saving, so a save that changed the score in memory would show up as
    // a difference as well.
    const std::string loaded = DumpSymbols(*document.score);

    CGridTestDocument reopened;
    ASSERT_TRUE(LoadScoreBytes(SaveScoreBytes(*document.score), reopened));
    // Two comparisons complete each other: the dump finds differences in values the fixture does
    // not mention, and the repeated check covers links and shapes that the dump leaves out.
    EXPECT_EQ(DumpSymbols(*reopened.score), loaded);
    fixture.check(*reopened.score);
}

// GoogleTest accepts letters, digits and underscores in these names and requires them to be
// unique. Each other character gives its own underscore here, unlike in SeedName, where runs
// collapse.
INSTANTIATE_TEST_SUITE_P(Fixtures, LegacySymbols, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<SFixture>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

// Symbols with nothing to hang on are dropped and counted; a file that lost nothing counts none.
TEST(LegacySymbolsTest, UnplacedSymbolsAreCounted) {
    // The count is asked of the legacy reader itself, so this test drives the reader step by step
    // instead of using LoadScoreBytes.
    const CSymbols s(298);
    struct Case {
        const char* name;
        std::vector<SRecord> records;
        int unplaced;
        int16_t resolution = 300;
    };
    // A head with no chord counts one; a chord with no event also takes its head along, which
    // makes two. In the last case event, stem and head make three, while the barlines and markers
    // that OneRow adds are not counted.
    const Case cases[] = {
        {"nothing lost", {s.Event(kHalf), s.Stem(kHalf, 4, 8), s.Note(132)}, 0},
        {"a head before any chord", {s.Note(132), s.Event(kHalf), s.Stem(kHalf, 4, 8)}, 1},
        {"a chord before any event", {s.Stem(kHalf, 4, 8), s.Note(132)}, 2},
        {"a tie end without its start",
         {s.Event(kHalf), s.Stem(kHalf, 4, 8), s.Note(132), s.Points("tie-", 9, {}, kHalf, 0, kHalf, 10)},
         1},
        // Without a resolution no coordinate can be converted: every symbol is skipped.
        {"a page without a resolution", {s.Event(kHalf), s.Stem(kHalf, 4, 8), s.Note(132)}, 3, 0},
    };
    for (const Case& c : cases) {
        CGridTestDocument document;
        const std::vector<uint8_t> bytes = OneRow(298, c.records, {}, {}, c.resolution);
        // The reader is built from a writer, so the finished bytes are first copied into one.
        CZudWriter writer;
        for (uint8_t byte : bytes)
            writer.WriteU8(byte);
        CZudReader reader(writer, &document);
        // The header has to be read before the legacy reader takes over, since it continues from
        // the position this reader has reached.
        reader.ReadHeader();
        ScoreObjectList objects;
        std::vector<int32_t> partIds;
        {
            // The braces end the legacy reader before the object list it was given is freed below.
            // Dropped symbols are not an error: Read still succeeds, and the count is the only
            // sign of the loss.
            CZudLegacyReader legacy(reader, *document.score, objects, partIds);
            EXPECT_TRUE(legacy.Read()) << c.name;
            EXPECT_EQ(legacy.GetUnplacedCount(), c.unplaced) << c.name;
        }
        DeleteScoreObjectList(objects);
    }
}

} // namespace
