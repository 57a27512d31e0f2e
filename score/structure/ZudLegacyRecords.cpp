/*
 * Decodes the tag-dependent part of the older symbol records and applies the value rules that go
 * with it. The record reader takes fields from a sequential reader, so its only shared state is
 * the read position, and the header must already be read with the tag set. The helpers after it
 * keep no state: they turn raw record fields into packed heights, articulation values, curve
 * points and tuplet texts. The text area class is a bounds-checked view into which text and lyric
 * records point by offset, with one private lookup behind both getters. The separator rule then
 * works on a verse's kind byte and text.
 */
#include "score/structure/ZudLegacyRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "platform/CodePage.h"
#include "score/model/StemArticulations.h"
#include "score/model/ZudReader.h"

namespace {

namespace V = ZudLegacyVersion;

// The narrowing to 16 bits comes before the widening so that the sign survives: stored 0xFFFE
// becomes -2, not 65534.
int32_t ReadI16(CZudReader& reader) {
    return int16_t(uint16_t(reader.ReadBE(2)));
}

// Used here for one or two bytes only, so the result fits an int32_t and is not negative.
int32_t ReadU(CZudReader& reader, int n) {
    return int32_t(reader.ReadBE(n));
}

// A voice field: from 291 a signed 16-bit value, below -1; kept modulo 4 with its sign.
int32_t ReadVoice(CZudReader& reader, uint16_t version, uint16_t firstVersion = V::kVoice) {
    // Nothing is consumed here, because files before the gate have no voice field at this place;
    // the -1 stands for no voice.
    if (version < firstVersion)
        return -1;
    // The C++ remainder takes the sign of the dividend: 6 gives 2, -1 gives -1, -5 gives -1 and -4
    // gives 0.
    return ReadI16(reader) % 4;
}

bool TagIs(uint32_t tag, std::initializer_list<uint32_t> tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

} // namespace

// Each branch must consume exactly the bytes its tag has in this version. The header's size byte
// is not used to realign, so one byte too many or too few shifts every record that follows.
// Skipped bytes are therefore as binding as the ones kept. Fields that a version does not store
// keep the defaults of the record, so the record passed in should be fresh.
void ReadLegacyRecordBody(CZudReader& reader, uint16_t version, SLegacySymbolRecord& r) {
    const uint32_t tag = r.tag;
    if (TagIs(tag, {LegacyTag("acct"), LegacyTag("all8"), LegacyTag("cres"), LegacyTag("ritt")})) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(2);
        // The kind grew from one byte to two at 278. With the other gates a 'cres' body takes 5
        // bytes in version 277 and 10 from 291 on (id 2, skipped 2, kind 2, extra 2, voice 2).
        r.kind = ReadU(reader, version < V::kWideKind ? 1 : 2);
        if (TagIs(tag, {LegacyTag("cres"), LegacyTag("acct")}) && version >= V::kSymbolExtra)
            reader.Skip(2);
        if (tag == LegacyTag("ritt") && version >= V::kRitardandoExtra)
            reader.Skip(2);
        if (TagIs(tag, {LegacyTag("cres"), LegacyTag("all8")}))
            r.voice = ReadVoice(reader, version);
    } else if (TagIs(tag, {LegacyTag("acc^"), LegacyTag("all^"), LegacyTag("cre^"), LegacyTag("rit^")})) {
        reader.Skip(6);
        // Here the older layout is the longer one by a byte: a 'rit^' body takes 7 bytes in 277, 6
        // in 278, 8 from 284 and 10 from 297.
        if (version < V::kWideKind)
            reader.Skip(1);
        if (version >= V::kLineExtra)
            reader.Skip(2);
        if (TagIs(tag, {LegacyTag("cre^"), LegacyTag("acc^")}) && version >= V::kSymbolExtra)
            reader.Skip(2);
        if (tag == LegacyTag("rit^") && version >= V::kRitardandoExtra)
            reader.Skip(2);
        if (TagIs(tag, {LegacyTag("cre^"), LegacyTag("all^")}))
            r.voice = ReadVoice(reader, version);
    } else if (TagIs(tag, {LegacyTag("bowg"), LegacyTag("brth"), LegacyTag("fing"), LegacyTag("pedl")})) {
        r.kind = ReadU(reader, 1);
    } else if (tag == LegacyTag("tmsg")) {
        reader.Skip(2);
        r.numerator = ReadU(reader, 1);
        r.denominator = ReadU(reader, 1);
    } else if (tag == LegacyTag("tri-")) {
        reader.Skip(3);
        r.voice = ReadVoice(reader, version);
    } else if (tag == LegacyTag("tril")) {
        r.oldId = ReadU(reader, 2);
        r.accidental = ReadU(reader, 1);
        if (version >= V::kTrillExtra)
            reader.Skip(1);
        r.voice = ReadVoice(reader, version);
    } else if (tag == LegacyTag("tupl")) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(2);
        if (version >= V::kBeamExtents)
            reader.Skip(4);
        r.actual = ReadU(reader, 1);
        r.normal = ReadU(reader, 1);
        reader.Skip(4);
    } else if (tag == LegacyTag("tup~")) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(6);
    } else if (TagIs(tag, {LegacyTag("vrte"), LegacyTag("grcn")})) {
        reader.Skip(6);
        // Before 266 the offset stays 0, which the text area rejects, so such a record yields no
        // lyric.
        if (version >= V::kLyricOffset)
            r.textOffset = ReadU(reader, 2);
    } else if (tag == LegacyTag("temk")) {
        // One 16-bit value packs two fields, the note value in the low byte and the dots in the
        // high byte: 0x0104 gives note value 4 and 1 dot.
        const int32_t note = ReadU(reader, 2);
        r.noteValue = note & 0xFF;
        r.dots = note >> 8;
        r.beatsPerMinute = ReadU(reader, 2);
    } else if (tag == LegacyTag("temp")) {
        r.kind = ReadU(reader, 1);
        reader.Skip(1);
        if (version >= V::kSymbolExtra)
            reader.Skip(4);
    } else if (tag == LegacyTag("text")) {
        r.textOffset = ReadU(reader, 2);
        reader.Skip(2);
    } else if (tag == LegacyTag("stem")) {
        r.noteValue = ReadU(reader, 1);
        r.dots = ReadU(reader, 1);
        r.stemFlags = ReadU(reader, 1);
        // The stem's voice is one unsigned byte in every version, so unlike the other voices it is
        // always 0 to 3 and never -1.
        r.voice = ReadU(reader, 1) % 4;
        reader.Skip(1);
        r.articulation[0] = uint8_t(ReadU(reader, 1));
        // Byte A exists in all versions; below 273 two bytes follow that are not kept, and B to F
        // stay 0, which reads as no marking. The whole body takes 9 bytes in 272, 12 from 273, 15
        // from 289, 16 from 293 and 20 from 296.
        if (version < V::kArticulationBytes) {
            reader.Skip(2);
        } else {
            for (size_t i = 1; i < r.articulation.size(); ++i)
                r.articulation[i] = uint8_t(ReadU(reader, 1));
            if (version >= V::kStemExtra)
                reader.Skip(3);
        }
        reader.Skip(1);
        if (version >= V::kStemExtra2)
            reader.Skip(1);
        if (version >= V::kStemExtra3)
            reader.Skip(4);
    } else if (TagIs(tag, {LegacyTag("rept"), LegacyTag("rep-")})) {
        reader.Skip(3);
    } else if (TagIs(tag, {LegacyTag("slur"), LegacyTag("slu-"), LegacyTag("tieb"), LegacyTag("tie-")})) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(1);
        // All four points are read whatever the version, since the space for them is there even
        // when only the last two are meaningful. They are signed, so a coordinate may be negative.
        for (SLegacyPoint& point : r.points) {
            point.x = ReadI16(reader);
            point.y = ReadI16(reader);
        }
        reader.Skip(4);
        const bool slur = TagIs(tag, {LegacyTag("slur"), LegacyTag("slu-")});
        // Slurs got their voice at 291 but ties only at 294: in a 292 file a slur has a voice and
        // a tie keeps -1 without consuming bytes.
        r.voice = slur ? ReadVoice(reader, version) : ReadVoice(reader, version, V::kTieVoice);
        if (slur && version >= V::kSlurExtra)
            reader.Skip(1);
    } else if (tag == LegacyTag("arpg")) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(2);
        r.arrow = ReadU(reader, 1);
        if (version >= V::kArpeggioOption)
            r.option = ReadU(reader, 1);
    } else if (tag == LegacyTag("barl")) {
        reader.Skip(4);
        r.barlineKind = uint8_t(ReadU(reader, 1));
        reader.Skip(1);
        r.endingByte = uint8_t(ReadU(reader, 1));
        r.endingCount = uint8_t(ReadU(reader, 1));
    } else if (tag == LegacyTag("beam")) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(2);
        if (version >= V::kBeamExtents)
            reader.Skip(4); // two extents, converted and never used
    } else if (tag == LegacyTag("bea~")) {
        r.oldId = ReadU(reader, 2);
        reader.Skip(2);
    } else if (tag == LegacyTag("clef")) {
        r.kind = ReadU(reader, 1);
        reader.Skip(1);
    } else if (tag == LegacyTag("dyn-")) {
        reader.Skip(3);
        if (version >= V::kSymbolExtra)
            reader.Skip(1);
        r.voice = ReadVoice(reader, version);
    } else if (tag == LegacyTag("dyna")) {
        r.oldId = ReadU(reader, 2);
        r.kind = ReadU(reader, 1);
        if (version >= V::kSymbolExtra)
            reader.Skip(1);
        r.voice = ReadVoice(reader, version);
    } else if (TagIs(tag, {LegacyTag("dyns"), LegacyTag("repe")})) {
        r.kind = ReadU(reader, 1);
        reader.Skip(1);
    } else if (tag == LegacyTag("guch")) {
        reader.ReadBytes(r.chord.data(), r.chord.size());
    } else if (tag == LegacyTag("kysg")) {
        reader.Skip(4);
        r.accidental = ReadU(reader, 1);
        r.count = ReadU(reader, 1);
        reader.Skip(1);
    } else if (tag == LegacyTag("not~")) {
        reader.Skip(1);
        r.step = ReadU(reader, 1);
        reader.Skip(2);
        r.accidental = ReadU(reader, 1);
        reader.Skip(version < V::kSymbolExtra ? 1 : 2);
        if (version >= V::kNoteExtra)
            reader.Skip(2);
    } else if (TagIs(tag, {LegacyTag("ped^"), LegacyTag("ped~")})) {
        // Both the field order and the widths changed at 275: id, index, kind, x in 6 bytes
        // before, and x, id, index, kind in 7 bytes after. Changing the record's tag does not
        // disturb the branching, which works on the local copy taken at the start.
        if (version < V::kNewPedalSteps) {
            r.oldId = ReadU(reader, 2);
            r.value = ReadU(reader, 1);
            r.kind = ReadU(reader, 1);
            r.pedalX = ReadI16(reader);
            r.tag = LegacyTag("ped^");
        } else {
            r.pedalX = ReadI16(reader);
            r.oldId = ReadU(reader, 2);
            r.value = ReadU(reader, 2);
            r.kind = ReadU(reader, 1);
        }
    } else if (tag == LegacyTag("pedd")) {
        r.oldId = ReadU(reader, 2);
        // The step count widened together with the step index of the pedal step records, so both
        // gates must stay the same.
        r.count = ReadU(reader, version < V::kNewPedalSteps ? 1 : 2);
        r.kind = ReadU(reader, 1);
    }
    // 'sbeg', 'send' and unknown tags have no body.
}

// One staff spacing covers two steps, hence the factor 512. With spacing 100, y = 0 gives 0x800800
// (step 8), y = 50 gives 0x800700 (step 7) and y = 100 gives 0x800600 (step 6).
bool LegacyPackedHeight(int32_t y, int32_t spacing, int32_t& packed) {
    packed = 0;
    if (spacing <= 0)
        return false;
    // The product is formed in 64 bits because y * 512 can exceed 32 bits.
    packed = int32_t(0x800800 - int64_t(y) * 512 / spacing);
    return true;
}

void LegacyArticulations(const std::array<uint8_t, 6>& bytes, CStemArticulations& articulations,
                         int32_t& fermata) {
    const uint8_t a = bytes[0], b = bytes[1], c = bytes[2], d = bytes[3], e = bytes[4], f = bytes[5];
    // A marking is above (0xFF) when its bit is set, below (1) when the next lower bit is set as well.
    auto marking = [](uint8_t byte, uint8_t bit, uint8_t below) -> uint8_t {
        // The lower bit counts only together with the upper one. For the pair 128 and 64: 128
        // gives 0xFF, 192 gives 1, and 64 alone gives 0.
        if (!(byte & bit))
            return 0;
        return (byte & below) ? 1 : 0xFF;
    };
    // Same rule as above for the top two bits: 0x80 gives 0xFF, 0xC0 gives 1, and 0x40 or less
    // than that gives 0.
    auto topBits = [](uint8_t byte) -> uint8_t {
        switch (byte >> 6) {
        case 2:
            return 0xFF;
        case 3:
            return 1;
        default:
            return 0;
        }
    };
    articulations.Set(0, marking(a, 128, 64));
    articulations.Set(1, marking(a, 8, 4));
    articulations.Set(2, marking(a, 2, 1));
    articulations.Set(3, marking(d, 128, 64));
    articulations.Set(4, marking(a, 32, 16));
    articulations.Set(5, topBits(b));
    articulations.Set(6, topBits(c));
    articulations.Set(7, uint8_t(f & 7));
    // Unlike the paired markings, the higher bit wins here: 192 gives 0xFF just as 128 does, and
    // 0xFE needs bit 64 alone.
    articulations.Set(8, (e & 128) ? 0xFF : (e & 64) ? 0xFE : 0);
    // The fermata follows the same pairing in the low two bits of E: 3 gives 1, 2 gives -1, and 1
    // without the upper bit gives none.
    switch (e & 3) {
    case 3:
        fermata = 1;
        break;
    case 2:
        fermata = -1;
        break;
    default:
        fermata = 0;
        break;
    }
}

// Negative values lose their fraction and are never moved further, as the rest is then negative:
// 2.5 gives 3, but -2.5 gives -2 and -2.7 gives -2.
int32_t LegacyRound(double value) {
    const double truncated = std::trunc(value);
    return int32_t(truncated) + (value - truncated >= 0.5 ? 1 : 0);
}

// Traced for a slur with P3 (0, 50), P4 (200, 50) and box top 10: no end touches the top, so it
// runs left to right, the apex is (100, -30) and t is 0.5. The inner points become (50, 10) and
// (150, 10), and the result is (200, 50), (150, 10), (50, 10), (0, 50).
void ComputeLegacyCurvePoints(std::array<SLegacyPoint, 4>& points, int32_t boxTop, bool tie) {
    const SLegacyPoint p3 = points[2];
    const SLegacyPoint p4 = points[3];
    // The curve hangs below when an end touches the box's top; it then runs from its right-hand end.
    const bool below = p4.y == boxTop || p3.y == boxTop;
    const bool p3Left = p3.x <= p4.x;
    const SLegacyPoint left = p3Left ? p3 : p4;
    const SLegacyPoint right = p3Left ? p4 : p3;
    const SLegacyPoint start = below ? right : left;
    const SLegacyPoint end = below ? left : right;

    SLegacyPoint nearP3{0, 0};
    SLegacyPoint nearP4{0, 0};
    const double dx = double(end.x) - start.x;
    const double dy = double(end.y) - start.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Coinciding ends have no direction and would divide by zero below; the inner points then stay
    // at 0, 0.
    if (d > 0) {
        // The apex lies off the middle of the chord, at right angles to it, by 0.4 of its length.
        // Running left to right gives it a smaller y and running right to left a larger one, so
        // the choice of start and end alone decides the side of the bulge. The middle is an
        // integer division, which drops a half pixel.
        const double apexX = (start.x + end.x) / 2 + LegacyRound(0.4 * dy);
        const double apexY = (start.y + end.y) / 2 - LegacyRound(0.4 * dx);
        double t;
        if (tie) {
            // Short ties, up to a length of 140, get 0.6. Between 140 and 1400 the ratio is
            // squeezed from the range 0.1 to 1 into 0.1 to 0.5: a length of 200 gives 0.7, then
            // about 0.37. Longer ones use the plain ratio.
            t = 140 / d;
            if (t > 0.1 && t < 1)
                t = (t - 0.1) * 0.4 / 0.9 + 0.1;
            t = std::min(t, 0.6);
        } else {
            t = std::min(130 / d, 0.5);
        }
        auto near = [&](const SLegacyPoint& at) {
            // Goes the fraction t of the way from an end to the apex, so a larger t makes the
            // curve fuller.
            return SLegacyPoint{int32_t(std::trunc(at.x + t * (apexX - at.x))),
                                int32_t(std::trunc(at.y + t * (apexY - at.y)))};
        };
        nearP3 = near(p3);
        nearP4 = near(p4);
    }
    if (below)
        points = {p3, nearP3, nearP4, p4};
    else
        points = {p4, nearP4, nearP3, p3};
    // The older program kept these points in 16 bits.
    for (SLegacyPoint& point : points) {
        // Values beyond the 16-bit range wrap around instead of being clamped: 40000 becomes
        // -25536.
        point.x = int16_t(uint16_t(point.x));
        point.y = int16_t(uint16_t(point.y));
    }
}

// Only the exact pairs in the table shorten to one number: 3 in 2 gives "3", while 7 in 4 is not
// listed and gives "7:4".
std::string LegacyTupletText(int32_t actual, int32_t normal) {
    static constexpr struct {
        int32_t actual, normal;
        const char* text;
    } kTexts[] = {{2, 3, "2"}, {3, 2, "3"}, {4, 3, "4"}, {5, 4, "5"}, {6, 4, "6"}, {7, 2, "7"}};
    for (const auto& entry : kTexts) {
        if (entry.actual == actual && entry.normal == normal)
            return entry.text;
    }
    // Two 32-bit numbers of up to 11 characters, the colon and the ending zero need at most 24
    // bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%i:%i", int(actual), int(normal));
    return text;
}

// In an area of 100 bytes, offset 10 gives position 90. Offset 0 is refused, which is also the
// value of a record that stores none. The field size must be at least 2, because the two length
// bytes are read right after the check.
bool CZudLegacyTextArea::Locate(int32_t offset, size_t fieldBytes, size_t& position, int32_t& length) const {
    const int64_t p = int64_t(m_bytes.size()) - offset;
    if (offset <= 0 || p < 0 || size_t(p) + fieldBytes > m_bytes.size())
        return false;
    position = size_t(p);
    length = int32_t(m_bytes[position]) | (int32_t(m_bytes[position + 1]) << 8);
    return true;
}

// The offset leads to a length and a style, and the text is found by going back from there: at
// position 90 with length 20 it starts at 76. It runs to a zero byte or the end of the area. When
// the computed start is outside, the style has been set already but the text is untouched.
bool CZudLegacyTextArea::GetText(int32_t offset, std::string& text, int32_t& style) const {
    size_t p = 0;
    int32_t length = 0;
    if (!Locate(offset, 4, p, length))
        return false;
    style = int32_t(m_bytes[p + 2]) | (int32_t(m_bytes[p + 3]) << 8);
    const int64_t start = int64_t(p) - length + 6;
    if (start < 0 || size_t(start) >= m_bytes.size())
        return false;
    std::string stored;
    for (size_t i = size_t(start); i < m_bytes.size() && m_bytes[i] != 0; ++i)
        stored.push_back(char(m_bytes[i]));
    text.clear();
    EncodingToUtf8(stored, kEncodingWindows1252, text);
    return true;
}

// Only the length is needed at the offset, and the start lies one byte earlier than for a text:
// position 90 with length 20 gives 75. On failure the list is left empty; on success it holds at
// least one verse.
bool CZudLegacyTextArea::GetLyric(int32_t offset, std::vector<SVerse>& verses) const {
    verses.clear();
    size_t p = 0;
    int32_t length = 0;
    if (!Locate(offset, 2, p, length))
        return false;
    const int64_t start = int64_t(p) - length + 5;
    if (start < 0 || size_t(start) >= m_bytes.size())
        return false;
    // Verses: a kind byte, then text up to a 0 (the item ends) or a 4 (another verse follows).
    constexpr size_t kMaxVerses = 255;
    size_t i = size_t(start);
    // The bytes 12, 'l', 'a', 4, 14, 'l', 'o', 0 give two verses, kind 12 with "la" and kind 14
    // with "lo". The kind byte is taken before the search for a terminator, so a kind of 0 or 4
    // does not end anything. Each pass consumes at least that byte, and the limit bounds the list
    // for damaged data.
    while (i < m_bytes.size() && verses.size() < kMaxVerses) {
        SVerse verse;
        verse.kind = m_bytes[i++];
        std::string stored;
        while (i < m_bytes.size() && m_bytes[i] != 0 && m_bytes[i] != 4)
            stored.push_back(char(m_bytes[i++]));
        EncodingToUtf8(stored, kEncodingWindows1252, verse.text);
        verses.push_back(std::move(verse));
        if (i >= m_bytes.size() || m_bytes[i] == 0)
            break;
        ++i; // the 4 before the next verse
    }
    return true;
}

char LegacyLyricSeparator(uint8_t kind, std::string& text) {
    // Only the low four bits select the rule, so a kind of 28 acts like 12.
    switch (kind & 0x0F) {
    case 12:
        if (text.empty())
            text = "-";
        return '-';
    case 14:
        return '-';
    case 15:
        if (text.empty())
            text = "_";
        return '_';
    default:
        return ' ';
    }
}
