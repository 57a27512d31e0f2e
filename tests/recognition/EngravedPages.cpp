/*
 * Parses the line-based text that describes an engraved page, runs the page recogniser over a
 * clean, skewed or noisy copy of the page image, and brings both sides into one comparable form.
 * ReadExpectedText splits lines into words and ReadLine files them under the latest system line.
 * CEngravedRun owns the recogniser, the score and the result; its trace copies the stave and
 * barline tables while the symbol pass runs. FoundLongSymbols and FoundMarks walk the result,
 * ExpectedLongSymbols and ExpectedMarks the parsed page, and both sides give sorted lists with
 * systems, staves and measures counted from 1. Chords are compared as words by ChordDifferences.
 */
#include "tests/recognition/EngravedPages.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageRotation.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/BarlineTable.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace engraved {

namespace {

// Reads a whole number of at most six digits from word, within [low, high].
bool Number(const std::string& word, int low, int high, int& value) {
    // Six digits give at most 999999, which fits an int, so the loop below needs no overflow test.
    // The empty word has to be refused here, since the loop would turn it into 0.
    if (word.empty() || word.size() > 6)
        return false;
    int result = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    if (result < low || result > high)
        return false;
    // value is written only after the whole word has passed, so a refused word leaves the caller's
    // field as it was.
    value = result;
    return true;
}

// The code lands in TExpectedStave::clef, the same field that MeasureStart fills from a clef
// chunk's GetKind, so both have to use one numbering. An unknown word returns false and leaves
// code alone.
bool Clef(const std::string& word, int& code) {
    static const struct {
        const char* name;
        int code;
    } clefs[] = {{"treble", 1}, {"bass", 2}, {"mezzo", 3}, {"alto", 4}, {"tenor", 5}, {"percussion", 10}};
    for (const auto& clef : clefs)
        if (word == clef.name) {
            code = clef.code;
            return true;
        }
    return false;
}

// "0", "3#" or "2b".
bool Key(const std::string& word, TExpectedStave& stave) {
    if (word == "0") {
        // A stave without a signature has both fields at 0; "0#" and "0b" are refused below
        // because the count there starts at 1.
        stave.keyCount = stave.keyKind = 0;
        return true;
    }
    if (word.size() < 2)
        return false;
    // The last character is the kind and all before it the count: "3#" gives keyCount 3 and
    // keyKind 0x80, "2b" gives 2 and 0x20.
    const char kind = word.back();
    if ((kind != '#' && kind != 'b') || !Number(word.substr(0, word.size() - 1), 1, 7, stave.keyCount))
        return false;
    stave.keyKind = kind == '#' ? 0x80 : 0x20;
    return true;
}

// "3/4", "C", "cut" or "-".
bool Time(const std::string& word, TExpectedStave& stave) {
    // The flag tells whether a signature stands here at all. With "-" it is false and the two
    // numbers are left untouched.
    stave.time = word != "-";
    if (word == "-")
        return true;
    // Denominator 0 marks the two sign forms, and a fraction cannot produce it because its
    // denominator starts at 1. So "C" gives 4 and 0 while "4/4" gives 4 and 4, and the two stay
    // distinguishable.
    if (word == "C" || word == "cut") {
        stave.numerator = word == "C" ? 4 : 2;
        stave.denominator = 0;
        return true;
    }
    const size_t slash = word.find('/');
    // The npos test has to come first: npos + 1 wraps to 0, and the whole word would then be read
    // as the denominator.
    return slash != std::string::npos && Number(word.substr(0, slash), 1, 32, stave.numerator) &&
           Number(word.substr(slash + 1), 1, 64, stave.denominator);
}

// The type is the name's place in the list plus 1, from 1 for single to 6 for double-repeat. The
// order of the names therefore carries meaning, and the loop bound has to follow their count.
bool BarlineType(const std::string& word, int& type) {
    static const char* const names[] = {"single",      "double",       "final",
                                        "left-repeat", "right-repeat", "double-repeat"};
    for (int i = 0; i < 6; ++i)
        if (word == names[i]) {
            type = i + 1;
            return true;
        }
    return false;
}

// "0", "3" or "7/16": a fraction of at most 4 wholes with a denominator of 1 to 256.
bool Onset(const std::string& word, TExpectedChord& chord) {
    const size_t slash = word.find('/');
    if (slash == std::string::npos) {
        // A whole number becomes a fraction over 1, so that ExpectedOrders can cross-multiply any
        // two onsets without a special case.
        chord.onsetDenominator = 1;
        return Number(word, 0, 4, chord.onsetNumerator);
    }
    // The denominator is read first because the numerator's upper bound is computed from it:
    // "7/16" stores 16, allows 0 to 64 and then stores 7. The lower bound of 1 keeps zero
    // denominators out of the cross products in ExpectedOrders.
    return Number(word.substr(slash + 1), 1, 256, chord.onsetDenominator) &&
           Number(word.substr(0, slash), 0, 4 * chord.onsetDenominator, chord.onsetNumerator);
}

// "4..u" or "5ug": note value, dots, stem direction and the grace mark.
bool ChordKind(const std::string& word, TExpectedChord& chord) {
    if (word.size() < 2 || word[0] < '2' || word[0] > '8')
        return false;
    // The digit is stored as it stands, with 2 for a whole note. In "4..u" the value is 4, the
    // loop below counts two dots and at ends on the 'u'.
    chord.noteValue = word[0] - '0';
    size_t at = 1;
    chord.dots = 0;
    // The loop stops after three dots. A fourth one stays in the word and is refused by the letter
    // tests that follow.
    while (at < word.size() && word[at] == '.' && chord.dots < 3) {
        ++chord.dots;
        ++at;
    }
    // A rest: 'r' and, where two voices share the stave, its voice's stem direction; no grace rest.
    chord.rest = at < word.size() && word[at] == 'r';
    if (chord.rest) {
        ++at;
        // The direction is optional for a rest. Without it down is false, the same as for 'u'.
        chord.down = at < word.size() && word[at] == 'd';
        if (at < word.size() && (word[at] == 'u' || word[at] == 'd'))
            ++at;
        // A rest takes the values 2 to 7, one fewer than a chord, and nothing may follow its
        // direction: "4ru" passes and "4rg" is refused.
        return chord.noteValue <= 7 && at == word.size();
    }
    // A whole note has no stem: '-' in place of the direction.
    const bool stemless = at < word.size() && word[at] == '-' && chord.noteValue == 2;
    if (at >= word.size() || (word[at] != 'u' && word[at] != 'd' && !stemless))
        return false;
    // The increment moves at past the direction, so the next line looks at the character where the
    // grace mark may stand.
    chord.down = word[at++] == 'd';
    chord.grace = at < word.size() && word[at] == 'g';
    // The word has to end here. For "5ug" at is 2 and the grace mark adds 1, which equals its
    // length of 3; "5ugx" has length 4 and fails.
    return at + (chord.grace ? 1 : 0) == word.size();
}

// "130", "129#", "134bb" or "133-1".
bool Head(const std::string& word, TExpectedHead& head) {
    size_t at = 0;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9')
        ++at;
    if (!Number(word.substr(0, at), 100, 160, head.position))
        return false;
    // The first match wins, so "bb" has to stand before "b". Otherwise "134bb" would be read as a
    // single flat with a "b" left over, and the offset test would refuse it.
    static const struct {
        const char* mark;
        int code;
    } accidentals[] = {{"bb", 48}, {"n", 8}, {"b", 32}, {"#", 128}, {"x", 192}};
    head.accidental = 0;
    for (const auto& accidental : accidentals)
        if (word.compare(at, std::string(accidental.mark).size(), accidental.mark) == 0) {
            head.accidental = accidental.code;
            at += std::string(accidental.mark).size();
            break;
        }
    // Whatever follows the accidental has to be empty, "+1" or "-1". An offset of 0 beside a
    // non-empty remainder is the sign of an unreadable ending, and the return below tests for
    // exactly that.
    const std::string offset = word.substr(at);
    head.staveOffset = offset == "+1" ? 1 : offset == "-1" ? -1 : 0;
    return offset.empty() || head.staveOffset != 0;
}

// "b3" (a beam group), "staccato^" (a mark and its side), "trill" or "arpeggio[+1|-1]". A rest takes marks
// only.
bool ChordField(const std::string& field, TExpectedChord& chord) {
    // A 'b' starts a beam group only with a digit after it. Group 0 stands for no beam, so "b0" is
    // out of range and a second group on the same chord is refused.
    if (!chord.rest && field.size() >= 2 && field[0] == 'b' && field[1] >= '0' && field[1] <= '9')
        return chord.beam == 0 && Number(field.substr(1), 1, kMaxBeamGroup, chord.beam);
    // exchange sets the flag and hands back its former value. The first trill gives true; a
    // repeated one gives false and makes the whole chord word invalid.
    if (!chord.rest && field == "trill")
        return !std::exchange(chord.trill, true);
    if (!chord.rest && field == "tie")
        return !std::exchange(chord.tie, true);
    if (!chord.rest && field.rfind("arpeggio", 0) == 0) {
        // 8 is the length of "arpeggio". The remainder becomes 0, 1 or -1, the values
        // CollectMeasureChords gives an arpeggio that stands alone, goes on into the stave below
        // or goes on into the one above.
        const std::string link = field.substr(8);
        if (chord.arpeggio || (!link.empty() && link != "+1" && link != "-1"))
            return false;
        chord.arpeggio = true;
        chord.arpeggioLink = link.empty() ? 0 : link == "+1" ? 1 : -1;
        return true;
    }
    // What is left has to be a mark name followed by '^' for above or '_' for below. A rest skips
    // the tests further up, so a rest's "tie" or "b3" arrives here and fails for want of a side.
    if (field.size() < 2 || (field.back() != '^' && field.back() != '_') ||
        int(chord.marks.size()) >= kMaxMarksPerChord)
        return false;
    const std::string name = field.substr(0, field.size() - 1);
    // The words come from MarkName, so the spelling read here and the spelling printed elsewhere
    // cannot drift apart.
    for (int k = 0; k < kMarkKinds; ++k)
        if (name == MarkName(EMark(k))) {
            chord.marks.push_back(TExpectedMark{EMark(k), field.back() == '^'});
            return true;
        }
    return false;
}

// "<onset>:<kind>:<head>,<head>…[:<field>…]".
bool Chord(const std::string& word, TExpectedChord& chord) {
    // The colons cut the word into its sections: "1/4:4u:130#,134:b2" gives the onset "1/4", the
    // kind "4u", the heads "130#,134" and one field, "b2". The first two colons are required, the
    // third only when fields follow.
    const size_t first = word.find(':');
    const size_t second = first == std::string::npos ? first : word.find(':', first + 1);
    if (second == std::string::npos || !Onset(word.substr(0, first), chord) ||
        !ChordKind(word.substr(first + 1, second - first - 1), chord))
        return false;
    const size_t third = word.find(':', second + 1);
    std::istringstream heads(
        word.substr(second + 1, third == std::string::npos ? third : third - second - 1));
    // Heads are appended, so the chord passed in has to arrive without heads. ReadLine ensures
    // this by starting each word from a fresh copy of its stave and measure.
    for (std::string text; std::getline(heads, text, ',');) {
        TExpectedHead head;
        if (int(chord.heads.size()) >= kMaxHeadsPerChord || !Head(text, head))
            return false;
        chord.heads.push_back(head);
    }
    if (chord.heads.empty())
        return false;
    // A rest stands at one position of its own stave, without an accidental.
    if (chord.rest &&
        (chord.heads.size() != 1 || chord.heads[0].accidental != 0 || chord.heads[0].staveOffset != 0))
        return false;
    // at stands on the colon before a field and next on the one after it, or at npos, which ends
    // the loop. A colon at the very end of the word yields an empty field, which ChordField
    // refuses.
    for (size_t at = third; at != std::string::npos;) {
        const size_t next = word.find(':', at + 1);
        if (!ChordField(word.substr(at + 1, next == std::string::npos ? next : next - at - 1), chord))
            return false;
        at = next;
    }
    return true;
}

// "<measure>:<onset>", the measure counted from 1 in the system.
bool Place(const std::string& word, TExpectedPlace& place) {
    const size_t colon = word.find(':');
    // A scratch chord lets Onset do the parsing, and only its two onset numbers are taken over.
    // "2:3/4" gives measure 2 and the onset 3 over 4.
    TExpectedChord onset;
    if (colon == std::string::npos ||
        !Number(word.substr(0, colon), 1, kMaxBarlinesPerSystem, place.measure) ||
        !Onset(word.substr(colon + 1), onset))
        return false;
    place.onsetNumerator = onset.onsetNumerator;
    place.onsetDenominator = onset.onsetDenominator;
    return true;
}

// above is overwritten even when the word is neither of the two, so only the return value tells
// whether it means anything.
bool Side(const std::string& word, bool& above) {
    above = word == "above";
    return above || word == "below";
}

// The slur, hairpin, tuplet, octave and pedal lines: <stave> <place> <place> after the words before them.
bool LongLine(const std::vector<std::string>& words, const TExpectedSystem& system, TExpectedLong& item,
              std::string& problem) {
    // The returns of the form "problem = text, false" use the comma operator: the message is
    // stored and false is returned, in one statement.
    const std::string& head = words[0];
    // A slur and a pedal name their stave right after the head. A hairpin and an octave have their
    // form there instead, so they move at to 2.
    size_t at = 1; // the stave word
    if (head == "slur") {
        item.kind = ELongKind::Slur;
        if (words.size() != 5 || !Side(words[4], item.above))
            return problem = "expected: slur <stave> <place> <place> <above|below>", false;
    } else if (head == "hairpin") {
        item.kind = ELongKind::Hairpin;
        item.crescendo = words.size() > 1 && words[1] == "cresc";
        // The word count is tested first, which is why words[1] and words[5] can be read in the
        // same condition.
        if (words.size() != 6 || (!item.crescendo && words[1] != "dim") || !Side(words[5], item.above))
            return problem = "expected: hairpin <cresc|dim> <stave> <place> <place> <above|below>", false;
        at = 2;
    } else if (head == "tuplet") {
        item.kind = ELongKind::Tuplet;
        // A seventh word other than "bracket" leaves the flag false, and the count test below then
        // refuses the line.
        item.bracket = words.size() == 7 && words[6] == "bracket";
        if ((words.size() != 6 && !item.bracket) || !Number(words[2], 2, 10, item.number) ||
            !Side(words[5], item.above))
            return problem = "expected: tuplet <stave> <number> <place> <place> <above|below> [bracket]",
                   false;
        // The places follow the number.
        if (!Number(words[1], 1, system.staves, item.stave) || !Place(words[3], item.start) ||
            !Place(words[4], item.stop) || item.stop < item.start)
            return problem = "a tuplet needs a stave of the system and its first and last chord", false;
        return true;
    } else if (head == "octave") {
        item.kind = ELongKind::Octave;
        item.alta = words.size() > 1 && words[1] == "8va";
        if (words.size() != 5 || (!item.alta && words[1] != "8vb"))
            return problem = "expected: octave <8va|8vb> <stave> <place> <place>", false;
        at = 2;
    } else {
        // ReadLine hands over five heads only, so what reaches this branch is a pedal.
        item.kind = ELongKind::Pedal;
        // Five words would be "notch" with no place after it, so that count is refused. The upper
        // limit is 21 words: the four fixed ones, "notch" and 16 places.
        if (words.size() < 4 || (words.size() > 4 && (words[4] != "notch" || words.size() == 5)) ||
            words.size() > 4 + 1 + 16)
            return problem = "expected: pedal <stave> <place> <place> [notch <place>…]", false;
        for (size_t i = 5; i < words.size(); ++i) {
            TExpectedPlace notch;
            if (!Place(words[i], notch))
                return problem = "a notch is <measure>:<onset>, not " + words[i], false;
            item.notches.push_back(notch);
        }
    }
    // This part serves every kind but the tuplet, which has returned. The count tests above
    // guarantee that words[at + 2] exists: a pedal has at least four words with at on 1, an octave
    // five with at on 2.
    if (!Number(words[at], 1, system.staves, item.stave) || !Place(words[at + 1], item.start) ||
        !Place(words[at + 2], item.stop) || item.stop < item.start)
        return problem = head + " needs a stave of the system and two places in order", false;
    // A notch has to lie strictly between the two ends. FoundLongSymbols likewise counts only the
    // pedal steps that are neither first nor last, so the two numbers match.
    for (const TExpectedPlace& notch : item.notches)
        if (!(item.start < notch) || !(notch < item.stop))
            return problem = "a pedal notch outside its bracket", false;
    return true;
}

// "ending <numbers> <first measure> <last measure> [closed]".
bool EndingLine(const std::vector<std::string>& words, TExpectedEnding& ending) {
    // The first measure is read before the last because it serves as the last one's lower bound;
    // an ending that runs backwards is refused that way. One over a single measure has both
    // numbers equal.
    if ((words.size() != 4 && words.size() != 5) || (words.size() == 5 && words[4] != "closed") ||
        !Number(words[2], 1, kMaxBarlinesPerSystem, ending.first) ||
        !Number(words[3], ending.first, kMaxBarlinesPerSystem, ending.last))
        return false;
    ending.closed = words.size() == 5;
    std::istringstream numbers(words[1]);
    for (std::string text; std::getline(numbers, text, ',');) {
        int number = 0;
        if (!Number(text, 1, 31, number))
            return false;
        // Ending n sets bit n - 1, so "1,2" gives 1 | 2 = 3. With 31 as the highest number the
        // shift is at most 30 and the mask stays a positive int. FoundLongSymbols files a
        // barline's GetEndingMask in the same place.
        ending.numbers |= 1 << (number - 1);
    }
    return ending.numbers != 0;
}

// The dynamics kind of a mark's word ("pp", "sfz"…).
bool DynamicKind(const std::string& word, int& kind) {
    // The word is compared with what DynamicName spells. A kind added to that function also has to
    // be added to this list before the text can use it.
    for (int each :
         {DynamicPP, DynamicP, DynamicMP, DynamicMF, DynamicF, DynamicFF, DynamicFP, DynamicSF, DynamicSFZ})
        if (word == DynamicName(each)) {
            kind = each;
            return true;
        }
    return false;
}

// The dynamic, pedalmark, measure-repeat and ossia lines; false with the problem for anything else.
bool MarkLine(const std::vector<std::string>& words, TExpectedSystem& system, std::string& problem) {
    const std::string& head = words[0];
    if (head == "dynamic") {
        // Each kind of line is parsed into a local object and appended only when all its words
        // have passed, so a refused line adds nothing to the system.
        TExpectedDynamic dynamic;
        if (words.size() != 5 || !DynamicKind(words[1], dynamic.kind) ||
            !Number(words[2], 1, system.staves, dynamic.stave) || !Place(words[3], dynamic.place) ||
            !Side(words[4], dynamic.above))
            return problem = "expected: dynamic <pp|p|mp|mf|f|ff|fp|sf|sfz> <stave> <place> <above|below>",
                   false;
        if (system.dynamics.size() >= size_t(kMaxChordsPerSystem))
            return problem = "too many dynamics", false;
        system.dynamics.push_back(dynamic);
        return true;
    }
    if (head == "pedalmark") {
        TExpectedPedalMark mark;
        mark.down = words.size() > 1 && words[1] == "down";
        if (words.size() != 4 || (!mark.down && words[1] != "up") ||
            !Number(words[2], 1, system.staves, mark.stave) || !Place(words[3], mark.place))
            return problem = "expected: pedalmark <down|up> <stave> <place>", false;
        if (system.pedalMarks.size() >= size_t(kMaxChordsPerSystem))
            return problem = "too many pedal marks", false;
        system.pedalMarks.push_back(mark);
        return true;
    }
    if (head == "measure-repeat") {
        TExpectedMeasureRepeat repeat;
        if (words.size() != 3 || !Number(words[1], 1, system.staves, repeat.stave) ||
            !Number(words[2], 1, kMaxBarlinesPerSystem, repeat.measure))
            return problem = "expected: measure-repeat <stave> <measure>", false;
        if (system.measureRepeats.size() >= size_t(kMaxBarlinesPerSystem))
            return problem = "too many measure repeats", false;
        system.measureRepeats.push_back(repeat);
        return true;
    }
    // ReadLine sends four heads here and three have been dealt with, so the rest reads the line as
    // an ossia.
    TExpectedOssia ossia;
    if (words.size() != 4 || !Number(words[1], 1, system.staves, ossia.stave) ||
        !Number(words[2], 1, kMaxBarlinesPerSystem, ossia.first) ||
        !Number(words[3], ossia.first, kMaxBarlinesPerSystem, ossia.last))
        return problem = "expected: ossia <stave> <first measure> <last measure>", false;
    if (system.ossias.size() >= size_t(kMaxStavesPerSystem))
        return problem = "too many ossia staves", false;
    system.ossias.push_back(ossia);
    return true;
}

// The first word picks the branch, so words must not be empty; ReadExpectedText skips blank lines
// before it calls. A system line opens a new entry and the other lines add to the last one, which
// makes the order of lines part of the format.
bool ReadLine(const std::vector<std::string>& words, TExpectedPage& page, std::string& problem) {
    const std::string& head = words[0];
    if (head == "system") {
        if (int(page.systems.size()) >= kMaxSystems)
            return problem = "too many systems", false;
        TExpectedSystem system;
        if (words.size() < 4 || words.size() > 5 ||
            !Number(words[1], 1, kMaxStavesPerSystem, system.staves) || words[2] != "row" ||
            !Number(words[3], 0, 32767, system.row))
            return problem = "expected: system <staves> row <y> [brace|bracket]", false;
        if (words.size() == 5) {
            system.brace = words[4] == "brace";
            system.bracket = words[4] == "bracket";
            if (!system.brace && !system.bracket)
                return problem = "unknown group word " + words[4], false;
        }
        page.systems.push_back(system);
        return true;
    }
    if (page.systems.empty())
        return problem = head + " before the first system", false;
    // The reference stays valid to the end of the call: only the system branch adds to
    // page.systems, and it has already returned.
    TExpectedSystem& system = page.systems.back();
    if (head == "stave") {
        TExpectedStave stave;
        if (words.size() != 6 || !Clef(words[1], stave.clef) || words[2] != "key" || !Key(words[3], stave) ||
            words[4] != "time" || !Time(words[5], stave))
            return problem = "expected: stave <clef> key <0|n#|nb> time <n/d|C|cut|->", false;
        if (int(system.starts.size()) >= system.staves)
            return problem = "more staves than the system holds", false;
        system.starts.push_back(stave);
        return true;
    }
    if (head == "change") {
        TExpectedChange change;
        // good carries the verdict through the branches: with a bad stave or measure none of the
        // three kinds is tried and the last branch is taken. Measures start at 2 because the stave
        // lines already give the clef, key and time at the system's start.
        bool good = words.size() == 5 && Number(words[1], 1, system.staves, change.stave) &&
                    Number(words[2], 2, kMaxBarlinesPerSystem, change.measure);
        if (good && words[3] == "key") {
            change.what = TExpectedChange::EWhat::Key;
            good = Key(words[4], change.value);
        } else if (good && words[3] == "time") {
            change.what = TExpectedChange::EWhat::Time;
            good = Time(words[4], change.value);
        } else if (good && words[3] == "clef") {
            change.what = TExpectedChange::EWhat::Clef;
            good = Clef(words[4], change.value.clef);
        } else {
            good = false;
        }
        if (!good || system.changes.size() >= size_t(kMaxBarlinesPerSystem))
            return problem = "expected: change <stave> <measure> key|time|clef <value>", false;
        system.changes.push_back(change);
        return true;
    }
    if (head == "joins") {
        // words includes the head, so a count equal to the staves means one join fewer than
        // staves. Three staves need two, as in "joins 1 0", and a single stave takes the bare
        // word.
        if (int(words.size()) != system.staves)
            return problem = "joins needs one word per gap between the staves", false;
        for (size_t i = 1; i < words.size(); ++i) {
            int join = 0;
            if (!Number(words[i], 0, 1, join))
                return problem = "a join is 0 or 1", false;
            system.joins.push_back(join);
        }
        return true;
    }
    if (head == "barlines") {
        if (words.size() - 1 > size_t(kMaxBarlinesPerSystem))
            return problem = "too many barlines", false;
        for (size_t i = 1; i < words.size(); ++i) {
            // The part before the colon is the barline's x on the page and the part after it its
            // type: "500:final" gives x 500 and type 3.
            const size_t colon = words[i].find(':');
            TExpectedBarline barline;
            if (colon == std::string::npos || !Number(words[i].substr(0, colon), 0, 32767, barline.x) ||
                !BarlineType(words[i].substr(colon + 1), barline.type))
                return problem = "expected: <x>:<barline type>, not " + words[i], false;
            system.barlines.push_back(barline);
        }
        return true;
    }
    if (head == "multirest") {
        TExpectedMultiRest rest;
        // The count starts at 2 to agree with FoundSymbols, which reports a column only when its
        // rest count is above 1.
        if (words.size() != 3 || !Number(words[1], 1, kMaxBarlinesPerSystem, rest.measure) ||
            !Number(words[2], 2, 999, rest.count))
            return problem = "expected: multirest <measure> <count of 2..999>", false;
        if (system.multiRests.size() >= size_t(kMaxBarlinesPerSystem))
            return problem = "too many multi-measure rests", false;
        system.multiRests.push_back(rest);
        return true;
    }
    if (head == "jump") {
        TExpectedJump jump;
        // The measure may be one past the usual limit, because a sign is numbered by the measure
        // its barline opens. One on the closing barline of measure 4 is filed under 5, and
        // FoundSymbols counts the same way.
        if (words.size() != 3 || (words[1] != "segno" && words[1] != "coda") ||
            !Number(words[2], 1, kMaxBarlinesPerSystem + 1, jump.measure))
            return problem = "expected: jump <segno|coda> <measure>", false;
        if (system.jumps.size() >= size_t(kMaxBarlinesPerSystem))
            return problem = "too many jump signs", false;
        jump.kind = words[1] == "segno" ? EJump::Segno : EJump::Coda;
        system.jumps.push_back(jump);
        return true;
    }
    if (head == "slur" || head == "hairpin" || head == "tuplet" || head == "octave" || head == "pedal") {
        TExpectedLong item;
        if (!LongLine(words, system, item, problem))
            return false;
        if (system.longs.size() >= size_t(kMaxChordsPerSystem))
            return problem = "too many long symbols", false;
        system.longs.push_back(item);
        return true;
    }
    if (head == "dynamic" || head == "pedalmark" || head == "measure-repeat" || head == "ossia")
        return MarkLine(words, system, problem);
    if (head == "ending") {
        TExpectedEnding ending;
        if (!EndingLine(words, ending))
            return problem = "expected: ending <numbers 1..31 joined by commas> <first> <last> [closed]",
                   false;
        if (system.endings.size() >= size_t(kMaxBarlinesPerSystem))
            return problem = "too many endings", false;
        system.endings.push_back(ending);
        return true;
    }
    if (head == "notes") {
        // Holds the stave and measure that all chords of the line share. Each chord starts as a
        // copy of it, so nothing from one word carries over into the next.
        TExpectedChord place;
        if (words.size() < 4 || !Number(words[1], 1, system.staves, place.stave) ||
            !Number(words[2], 1, kMaxBarlinesPerSystem, place.measure))
            return problem = "expected: notes <stave> <measure> <chord>…", false;
        for (size_t i = 3; i < words.size(); ++i) {
            TExpectedChord chord = place;
            if (!Chord(words[i], chord))
                return problem = "expected: "
                                 "<onset>:<value><dots><u|d|r>[g]:<head>,…[:b<group>|:<mark><^|_>…], not " +
                                 words[i],
                       false;
            // An offset points to the neighbouring stave and has to stay inside the system. With
            // two staves, a chord on stave 2 may use "-1" and reach stave 1, while "+1" would mean
            // stave 3 and is refused.
            for (const TExpectedHead& head : chord.heads)
                if (chord.stave + head.staveOffset < 1 || chord.stave + head.staveOffset > system.staves)
                    return problem = "a head on a stave the system does not hold: " + words[i], false;
            if (system.chords.size() >= size_t(kMaxChordsPerSystem))
                return problem = "too many chords", false;
            // Chords are added one by one, so a bad word later in the line leaves the earlier ones
            // in the system. The page is complete only when the whole read succeeds.
            system.chords.push_back(chord);
        }
        return true;
    }
    return problem = "unknown line " + head, false;
}

} // namespace

// The enumerator's value is the index, so the names have to follow the order of EMark. ChordField
// searches through the same list when it reads a page. A value outside it gives an empty string,
// not null.
const char* MarkName(EMark kind) {
    static const char* const names[kMarkKinds] = {"staccato", "accent",  "strong-accent",
                                                  "tenuto",   "fermata", "up-bow",
                                                  "down-bow", "mordent", "inverted-mordent"};
    const int k = int(kind);
    return k >= 0 && k < kMarkKinds ? names[k] : "";
}

// An unknown kind gives an empty string, not null. IsFiledDynamic relies on this when it reads the
// first character of the name without a test.
const char* DynamicName(int kind) {
    switch (kind) {
    case DynamicPP:
        return "pp";
    case DynamicP:
        return "p";
    case DynamicMP:
        return "mp";
    case DynamicMF:
        return "mf";
    case DynamicF:
        return "f";
    case DynamicFF:
        return "ff";
    case DynamicFP:
        return "fp";
    case DynamicSF:
        return "sf";
    case DynamicSFZ:
        return "sfz";
    default:
        return "";
    }
}

// Splits the expected dynamics in two: ExpectedMarks keeps the kinds for which this is true and
// UnfiledDynamics lists the others. Besides sf and sfz, a kind without a name counts as not filed.
bool IsFiledDynamic(int kind) {
    return kind != DynamicSF && kind != DynamicSFZ && DynamicName(kind)[0] != '\0';
}

// Stops at the first bad line and names it in error. page is emptied before anything else, so
// nothing of an earlier read survives, and after a failure it holds what was read up to the bad
// line.
bool ReadExpectedText(const std::string& text, TExpectedPage& page, std::string& error) {
    page = TExpectedPage{};
    if (text.size() > kMaxFileBytes)
        return error = "the file is larger than 64 KB", false;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // The length is taken before the comment is cut off, so a long comment counts towards the
        // limit too.
        if (line.size() > kMaxLineBytes)
            return error = "line " + std::to_string(number) + ": longer than 400 bytes", false;
        // A comment starts with a word beginning with '#' ("3#" is a key).
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.resize(hash);
                break;
            }
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;)
            words.push_back(word);
        // Blank lines and pure comments are skipped but still counted by the loop, so the number
        // in a message is the line's true place in the text.
        if (words.empty())
            continue;
        std::string problem;
        if (!ReadLine(words, page, problem))
            return error = "line " + std::to_string(number) + ": " + problem, false;
    }
    return true;
}

// Failures come back through error and the return value; the error_code overloads keep the file
// queries from throwing. An empty file is no failure and gives a page without systems.
bool ReadExpectedFile(const std::filesystem::path& path, TExpectedPage& page, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code))
        return error = path.string() + ": not a file", false;
    const auto size = std::filesystem::file_size(path, code);
    // The size is checked before the buffer is made, so an oversized file is never loaded. On an
    // error file_size returns no usable size, hence the test of code first.
    if (code || size > kMaxFileBytes)
        return error = path.string() + ": cannot be read or larger than 64 KB", false;
    // Binary mode keeps line ends untranslated, so the bytes read agree with the size asked for
    // above.
    std::ifstream in(path, std::ios::binary);
    std::string text(size_t(size), '\0');
    if (!in.read(text.data(), std::streamsize(size)))
        return error = path.string() + ": cannot be read", false;
    if (!ReadExpectedText(text, page, error)) {
        error = path.filename().string() + " " + error;
        return false;
    }
    return true;
}

const char* CopyName(ECopy copy) {
    switch (copy) {
    case ECopy::Clean:
        return "clean";
    case ECopy::Skewed:
        return "skewed";
    case ECopy::Noisy:
        return "noisy";
    }
    return "";
}

// Images come from NewImage and have to go back through FreeImage, so the smart pointer needs this
// in place of its default delete.
void TPageImageDeleter::operator()(PageImage* image) const {
    FreeImage(image);
}

// Tries each copy's own name from CopyName, so a word is accepted exactly when it is one that
// function gives. copy keeps its value when none fits.
bool CopyFromName(const std::string& name, ECopy& copy) {
    for (ECopy each : {ECopy::Clean, ECopy::Skewed, ECopy::Noisy})
        if (name == CopyName(each)) {
            copy = each;
            return true;
        }
    return false;
}

TPageImagePtr LoadEngravedCopy(const std::string& name, ECopy copy) {
    return LoadPageCopy(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / name, copy);
}

// Returns null when the file yields no image or the turn fails. The page it returns has paper as
// set bits, so a caller that writes it to a file with ink as set bits has to invert it once more.
TPageImagePtr LoadPageCopy(const std::filesystem::path& path, ECopy copy) {
    ImageShell* shell = LoadImages(path, nullptr);
    if (shell == nullptr || shell->count < 1) {
        FreeShell(shell);
        return nullptr;
    }
    TPageImagePtr page(NewImage());
    // The first image is copied into a page of its own, because the shell that holds it is freed
    // on the next line, before the page is altered.
    CopyImage(page.get(), GetShellImage(shell, 0));
    FreeShell(shell);
    // The file holds ink as set bits: turn and flip in that form, so the area a turn uncovers is paper.
    if (copy == ECopy::Skewed) {
        // The turn writes into a second image, and the move that follows releases the straight
        // one. If the turn fails, both are released by their pointers on return.
        TPageImagePtr turned(NewImage());
        if (Rotate(turned.get(), page.get(), kSkewDegrees, 1) != 0)
            return nullptr;
        page = std::move(turned);
    } else if (copy == ECopy::Noisy) {
        int32_t width = 0, height = 0;
        GetImageSize(page.get(), &width, &height);
        // The pixels are flipped in place on the raw rows, which is why the row length in bytes is
        // passed beside the width. Fraction and seed are constants, so repeated loads ask for the
        // same noise.
        FlipPixels(page->bits, width, height, page->bytesPerRow, kNoiseFraction, kNoiseSeed);
    }
    Invert(page.get()); // the recognisers read set bits as paper
    return page;
}

// Moves a point of the straight page to its place on the turned one, with x and y as both input
// and output. The two pages may differ in size, so each has its own centre: with 1000 by 2000
// turned into 1040 by 2020, the middle (500, 1000) becomes (520, 1010).
void MapToSkewed(double& x, double& y, int width, int height, int skewedWidth, int skewedHeight) {
    const double angle = kSkewDegrees * 3.14159265358979323846 / 180.0;
    // Both distances are taken before x is overwritten, since the new y depends on the old x as
    // well.
    const double dx = x - width / 2.0, dy = y - height / 2.0;
    // Anticlockwise on a page whose rows run downwards: right of the centre moves up, above it moves left.
    x = skewedWidth / 2.0 + dx * std::cos(angle) + dy * std::sin(angle);
    y = skewedHeight / 2.0 - dx * std::sin(angle) + dy * std::cos(angle);
}

// The row barlines decide which barlines there are, and the filed ones lend them a type and their
// own x when they lie within three units. With unit 10 a row barline at 500 takes over a filed one
// at 525, as 25 is at most 30. Without a filed one near, it stays at its x as Single. The first
// filed one in range wins, even if a later one is nearer.
std::vector<TExpectedBarline> MeasureBarlines(const TFoundStave& stave, int unit) {
    std::vector<TExpectedBarline> barlines;
    for (int x : stave.rowBarlines) {
        TExpectedBarline barline{x, Single};
        for (const TExpectedBarline& filed : stave.filedBarlines)
            if (std::abs(filed.x - x) <= 3 * unit) {
                barline = filed;
                break;
            }
        barlines.push_back(barline);
    }
    return barlines;
}

namespace {

// The marks of a score chord: its articulation bytes (-1 above, +1 below; the bowing byte 0xFF a down-bow and
// 0xFE an up-bow above, 1 and 2 below) and its fermata placement. A mordent with a crossing stroke is filed
// in byte 6 and one without in byte 5.
std::vector<TExpectedMark> ChordMarks(const CStemChunk& stem) {
    std::vector<TExpectedMark> marks;
    const CStemArticulations& bytes = stem.GetArticulations();
    // The field names do not match the mark names one to one: the SoftAccent byte is read as a
    // strong accent, and the two mordent fields are crossed over.
    const struct {
        int field;
        EMark kind;
    } placed[] = {{CStemArticulations::Staccato, EMark::Staccato},
                  {CStemArticulations::Accent, EMark::Accent},
                  {CStemArticulations::SoftAccent, EMark::StrongAccent},
                  {CStemArticulations::Tenuto, EMark::Tenuto},
                  {CStemArticulations::InvertedMordent, EMark::Mordent},
                  {CStemArticulations::Mordent, EMark::InvertedMordent}};
    for (const auto& mark : placed) {
        const int8_t placement = bytes.GetPlacement(mark.field);
        if (placement != 0)
            marks.push_back(TExpectedMark{mark.kind, placement < 0});
    }
    // The bowing byte is read raw, because its value gives the kind as well as the side. Each pair
    // of cases shares a kind, and the comparison with the higher value yields above. Zero and
    // other values add no mark.
    switch (bytes.Get(CStemArticulations::Bow)) {
    case 0xFF:
    case 1:
        marks.push_back(TExpectedMark{EMark::DownBow, bytes.Get(CStemArticulations::Bow) == 0xFF});
        break;
    case 0xFE:
    case 2:
        marks.push_back(TExpectedMark{EMark::UpBow, bytes.Get(CStemArticulations::Bow) == 0xFE});
        break;
    default:
        break;
    }
    // The fermata is stored apart from the articulation bytes but uses the same sign rule:
    // negative is above, positive below, 0 none.
    if (stem.GetFermata() != 0)
        marks.push_back(TExpectedMark{EMark::Fermata, stem.GetFermata() < 0});
    return marks;
}

} // namespace

// Appends the measure's chords and rests to the list, voice by voice within each event. system,
// stave and measure are only copied into the entries, so the caller chooses how they are counted.
void CollectMeasureChords(const CMeasure& bar, int system, int stave, int measure,
                          std::vector<TFoundChord>& chords) {
    std::vector<CMeasureChunk*> events;
    bar.CollectVerticals(events);
    // Counts the main events passed so far. A quarter, a grace chord and a second quarter get the
    // orders 0, 1 and 1, the same numbers ExpectedOrders derives from the onsets.
    int order = 0;
    for (CMeasureChunk* chunk : events) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (event == nullptr)
            continue;
        bool filed = false;
        // The event's arpeggio, and whether it goes on into one on the stave below or above.
        const CArpeggioChunk* arpeggio = event->GetArpeggio();
        // The link downwards is looked at first, so an arpeggio joined on both sides is reported
        // as 1, not -1.
        const int link = arpeggio == nullptr               ? 0
                         : arpeggio->GetLower() != nullptr ? 1
                         : arpeggio->GetUpper() != nullptr ? -1
                                                           : 0;
        for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
            if (const auto* rest = dynamic_cast<const CRestChunk*>(event->GetVoiceChunk(v))) {
                TFoundChord chord;
                chord.system = system;
                chord.stave = stave;
                chord.measure = measure;
                chord.order = order;
                chord.noteValue = rest->GetNoteValue();
                chord.dots = rest->GetDots();
                chord.rest = true;
                // The low 16 bits hold the position raised by 32640: 32770 reads as 130, the scale
                // the expected text uses for its heads. A rest gets one head with no accidental
                // and no stave offset.
                chord.heads.push_back(TExpectedHead{(rest->GetPositionWord() & 0xFFFF) - 32640, 0, 0});
                if (rest->GetFermata() != 0)
                    chord.marks.push_back(TExpectedMark{EMark::Fermata, rest->GetFermata() < 0});
                chords.push_back(chord);
                // Remembers that the event holds something other than a grace chord. The order
                // goes up once after the voice loop, so two voices sounding together share one
                // number.
                filed = filed || !event->IsGrace();
                continue;
            }
            const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(v));
            if (stem == nullptr)
                continue;
            TFoundChord chord;
            chord.system = system;
            chord.stave = stave;
            chord.measure = measure;
            chord.order = order;
            chord.noteValue = stem->GetNoteValue();
            chord.dots = stem->GetDots();
            chord.down = stem->IsStemDown();
            chord.grace = event->IsGrace();
            for (int n = 0; n < stem->GetNoteCount(); ++n) {
                const CNoteChunk* note = stem->GetNoteAt(n);
                const int32_t word = note->GetPositionWord();
                // Bit 0x200000 puts the head on the stave above and takes precedence over bit
                // 0x10000, which puts it on the one below. The word 0x18002 gives position 130
                // (0x8002 is 32770) with offset 1.
                const int offset = (word & 0x200000) != 0 ? -1 : (word & 0x10000) != 0 ? 1 : 0;
                chord.heads.push_back(
                    TExpectedHead{(word & 0xFFFF) - 32640, int(note->GetAccidentalFlags()), offset});
                // Grows in step with heads, so the same index serves both lists. The list stays
                // empty for a rest.
                chord.sides.push_back(note->GetHeadSide() == CNoteChunk::kSideLeft ? 1 : 0);
            }
            chord.beam = stem->GetBeam();
            chord.marks = ChordMarks(*stem);
            chord.arpeggio = arpeggio != nullptr;
            chord.arpeggioLink = link;
            chords.push_back(chord);
            filed = filed || !event->IsGrace();
        }
        // A grace event takes the order of the main event after it.
        if (filed)
            ++order;
    }
}

// Each system is entered at its first column and followed to the right, one column per measure.
// The shorter of the two lists sets how many systems are read, so a surplus system on either side
// is left out.
std::vector<TFoundChord> FoundChords(const CRecogPageResult& result,
                                     const std::vector<int>& stavesPerSystem) {
    std::vector<TFoundChord> chords;
    const std::vector<CSystem*>& firsts = result.GetFirstColumns();
    for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
        int measure = 1;
        for (const CSystem* column = firsts[s]; column != nullptr; column = column->GetNext(), ++measure) {
            for (int t = 0; t < stavesPerSystem[s]; ++t) {
                // A column may have no measure for a stave. That cell is skipped, while the
                // measure number still goes up for the other staves.
                const CMeasure* bar = result.GetStaveMeasure(column, t);
                if (bar != nullptr)
                    CollectMeasureChords(*bar, int(s) + 1, t + 1, measure, chords);
            }
            // Ends the walk at the system's last column, since GetNext may lead on from there.
            if (result.IsLineEnd(column))
                break;
        }
    }
    return chords;
}

// Walks the columns as FoundChords does and collects the symbols that belong to a column, a
// barline or a trill's start marker.
TFoundSymbols FoundSymbols(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem) {
    TFoundSymbols symbols;
    const std::vector<CSystem*>& firsts = result.GetFirstColumns();
    for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
        const int system = int(s) + 1;
        std::set<const CBarlineChunk*> seen; // a barline shared by two columns counts once
        int measure = 1;
        for (const CSystem* column = firsts[s]; column != nullptr; column = column->GetNext(), ++measure) {
            if (column->GetMultiRestCount() > 1)
                symbols.multiRests.emplace_back(system, measure, column->GetMultiRestCount());
            // The left barline opens this measure, the right one the next.
            const std::pair<const CBarlineChunk*, int> barlines[] = {
                {column->GetLeftBarline(), measure}, {column->GetRightBarline(), measure + 1}};
            for (const auto& [barline, opens] : barlines) {
                // The barline between measures 2 and 3 is met first on the right of 2 and filed
                // under 3. It is then skipped on the left of 3, where it would get the same
                // number. A barline that only one column holds is still found.
                if (barline == nullptr || !seen.insert(barline).second)
                    continue;
                for (int j = 0; j < barline->GetJumpCount(); ++j) {
                    const int kind = barline->GetJumpAt(j)->GetKind();
                    // A barline may carry other kinds of jump as well; only the two that the
                    // expected text can name are reported.
                    if (kind == CJumpChunk::KindSegno || kind == CJumpChunk::KindCoda)
                        symbols.jumps.emplace_back(
                            system, opens, int(kind == CJumpChunk::KindSegno ? EJump::Segno : EJump::Coda));
                }
            }
            for (int t = 0; t < stavesPerSystem[s]; ++t) {
                const CMeasure* bar = result.GetStaveMeasure(column, t);
                for (int i = 0; bar != nullptr && i < bar->GetChunkCount(); ++i) {
                    const auto* end = dynamic_cast<const CLongChunkEnd*>(bar->GetChunk(i));
                    // Only the start marker is taken, so a trill counts once, in the measure where
                    // it begins, however far it runs.
                    if (end != nullptr && end->IsStart() &&
                        dynamic_cast<const CTrillChunkData*>(end->GetData()))
                        symbols.trills.emplace_back(system, t + 1, measure);
                }
            }
            if (result.IsLineEnd(column))
                break;
        }
    }
    return symbols;
}

namespace {

// The places of a long symbol's markers: the first and last measure where they stand.
struct TMarkerSpan {
    // System, stave and first measure come from the start marker, last from the end marker. The
    // two flags tell which markers have been met, since the zeros here are no valid places.
    int system = 0;
    int stave = 0;
    int first = 0;
    int last = 0;
    bool started = false;
    bool ended = false;
};

// Both sides are put in ascending order, so that lists gathered along different paths can be
// compared element by element.
template <typename T> void SortAll(std::vector<T>& items) {
    std::sort(items.begin(), items.end());
}

// Called at the end of both FoundLongSymbols and ExpectedLongSymbols; a list added to the facts
// has to be sorted here as well.
void SortFacts(TFoundLongSymbols& facts) {
    SortAll(facts.ties);
    for (auto* list : {&facts.slurs, &facts.tuplets, &facts.hairpins, &facts.octaves, &facts.pedals})
        SortAll(*list);
    SortAll(facts.endingStarts);
    SortAll(facts.endingEnds);
}

} // namespace

// Works in two steps. The walk collects ties and endings directly, but for the other symbols only
// notes where their markers stand, as start and end may lie in different measures. The loop after
// it turns each finished span into one fact.
TFoundLongSymbols FoundLongSymbols(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem) {
    TFoundLongSymbols facts;
    // Keyed by the symbol's data object, which all markers of one symbol share, so a start in
    // measure 2 and an end in measure 4 meet in the same span.
    std::map<const CLongChunkData*, TMarkerSpan> spans;
    std::vector<const CLongChunkData*> order; // first met first, so that the walk's order does not matter
    const std::vector<CSystem*>& firsts = result.GetFirstColumns();
    for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
        const int system = int(s) + 1;
        std::set<const CBarlineChunk*> seen; // a barline shared by two columns counts once
        int measure = 1;
        for (const CSystem* column = firsts[s]; column != nullptr; column = column->GetNext(), ++measure) {
            // The left barline opens this measure, the right one the next.
            const std::pair<const CBarlineChunk*, int> barlines[] = {
                {column->GetLeftBarline(), measure}, {column->GetRightBarline(), measure + 1}};
            for (const auto& [barline, opens] : barlines) {
                if (barline == nullptr || !seen.insert(barline).second)
                    continue;
                // The mask has a bit for each ending number, as in EndingLine, and the ending
                // starts in the measure this barline opens.
                if (barline->GetEndingMask() != 0)
                    facts.endingStarts.emplace_back(system, opens, int(barline->GetEndingMask()));
                // An ending closes with the measure before the barline, hence one less than the
                // measure it opens. A closing barline between 4 and 5 gives 4, the last measure
                // named in the expected text.
                if (barline->GetEndingEnd())
                    facts.endingEnds.emplace_back(system, opens - 1);
            }
            for (int t = 0; t < stavesPerSystem[s]; ++t) {
                const CMeasure* bar = result.GetStaveMeasure(column, t);
                if (bar == nullptr)
                    continue;
                // Ties on the heads of each chord, chords counted as CollectMeasureChords counts them.
                std::vector<CMeasureChunk*> events;
                bar->CollectVerticals(events);
                // Has to count the way CollectMeasureChords does, grace events and rests included.
                // Otherwise the ties would carry other chord numbers than the ones
                // ExpectedLongSymbols takes from ExpectedOrders.
                int chordOrder = 0;
                for (CMeasureChunk* chunk : events) {
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                    if (event == nullptr)
                        continue;
                    bool filed = false;
                    for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
                        if (dynamic_cast<const CRestChunk*>(event->GetVoiceChunk(v))) {
                            filed = filed || !event->IsGrace();
                            continue;
                        }
                        const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(v));
                        if (stem == nullptr)
                            continue;
                        // Each tied head gives a fact of its own, so a chord of three heads with
                        // two ties yields two facts that differ in position. Only tie slot 1 is
                        // looked at.
                        for (int n = 0; n < stem->GetNoteCount(); ++n)
                            if (const CNoteChunk* note = stem->GetNoteAt(n); note->GetTie(1) != nullptr)
                                facts.ties.emplace_back(system, t + 1, measure, chordOrder,
                                                        (note->GetPositionWord() & 0xFFFF) - 32640);
                        filed = filed || !event->IsGrace();
                    }
                    if (filed)
                        ++chordOrder;
                }
                for (int i = 0; i < bar->GetChunkCount(); ++i) {
                    const auto* end = dynamic_cast<const CLongChunkEnd*>(bar->GetChunk(i));
                    if (end == nullptr || end->GetData() == nullptr)
                        continue;
                    // try_emplace creates the span on the first marker and finds it again on the
                    // later ones. added keeps each symbol in order just once.
                    auto [it, added] = spans.try_emplace(end->GetData());
                    if (added)
                        order.push_back(end->GetData());
                    TMarkerSpan& span = it->second;
                    // A pedal line has no start and end markers: its first and last steps stand for them.
                    const auto* step = dynamic_cast<const CLongPedalStepChunk*>(end);
                    const CLongPedalChunkData* pedal = step != nullptr ? step->GetPedal() : nullptr;
                    // For a pedal the line itself is asked whether this step is its first or last;
                    // the other symbols carry that on their markers.
                    const bool opens = pedal != nullptr ? pedal->IsFirstStep(step) : end->IsStart();
                    const bool closes = pedal != nullptr ? pedal->IsLastStep(step) : end->IsEnd();
                    // The first start marker met fixes the place, and a later one for the same
                    // symbol cannot move it. The end marker is treated the same way.
                    if (opens && !span.started) {
                        span.started = true;
                        span.system = system;
                        span.stave = t + 1;
                        span.first = measure;
                    }
                    if (closes && !span.ended) {
                        span.ended = true;
                        span.last = measure;
                    }
                }
            }
            if (result.IsLineEnd(column))
                break;
        }
    }
    for (const CLongChunkData* data : order) {
        const TMarkerSpan& span = spans[data];
        // Without a start marker the symbol has no system or stave to be filed under, so it is
        // left out.
        if (!span.started)
            continue;
        // A symbol whose end was never met is reported as ending in the measure where it starts.
        const int last = span.ended ? span.last : span.first;
        // All five kinds share one tuple, and the last number depends on the kind: 0 for a slur,
        // the tuplet's number, the type of a hairpin or octave, or the count of pedal changes.
        const auto fact = [&](int detail) {
            return std::make_tuple(span.system, span.stave, span.first, last, detail);
        };
        if (dynamic_cast<const CSlurChunkData*>(data))
            facts.slurs.push_back(fact(0));
        else if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data))
            facts.tuplets.push_back(fact(tuplet->GetActual()));
        else if (dynamic_cast<const CHairpinChunkData*>(data))
            facts.hairpins.push_back(fact(data->GetType()));
        else if (dynamic_cast<const CAll8ChunkData*>(data))
            facts.octaves.push_back(fact(data->GetType()));
        else if (const auto* pedal = dynamic_cast<const CLongPedalChunkData*>(data)) {
            // Steps at the two ends of the line are no changes. A pedal with four steps gives 2,
            // which matches a text line with two notches.
            int changes = 0;
            for (const CLongPedalStepChunk* step : pedal->GetSteps())
                changes += pedal->IsFirstStep(step) || pedal->IsLastStep(step) ? 0 : 1;
            facts.pedals.push_back(fact(changes));
        }
    }
    SortFacts(facts);
    return facts;
}

// The counterpart of FoundLongSymbols: the same facts in the same tuple layout, taken from the
// parsed text. A change to what either function files has to be made in both.
TFoundLongSymbols ExpectedLongSymbols(const TExpectedPage& page) {
    TFoundLongSymbols facts;
    for (size_t s = 0; s < page.systems.size(); ++s) {
        const TExpectedSystem& system = page.systems[s];
        const int n = int(s) + 1;
        // Runs parallel to system.chords, so the index c below picks a chord and its order alike.
        const std::vector<int> orders = ExpectedOrders(system);
        for (size_t c = 0; c < system.chords.size(); ++c)
            if (system.chords[c].tie)
                for (const TExpectedHead& head : system.chords[c].heads)
                    facts.ties.emplace_back(n, system.chords[c].stave, system.chords[c].measure, orders[c],
                                            head.position);
        for (const TExpectedLong& item : system.longs) {
            const auto fact = [&](int detail) {
                return std::make_tuple(n, item.stave, item.start.measure, item.stop.measure, detail);
            };
            switch (item.kind) {
            case ELongKind::Slur:
                facts.slurs.push_back(fact(0));
                break;
            case ELongKind::Tuplet:
                facts.tuplets.push_back(fact(item.number));
                break;
            case ELongKind::Hairpin:
                // 1 and 2 have to agree with what GetType returns for a hairpin, because
                // FoundLongSymbols files that number unchanged.
                facts.hairpins.push_back(fact(item.crescendo ? 1 : 2));
                break;
            case ELongKind::Octave:
                facts.octaves.push_back(
                    fact(item.alta ? CAll8ChunkData::kTypeAlta : CAll8ChunkData::kTypeBassa));
                break;
            case ELongKind::Pedal:
                facts.pedals.push_back(fact(int(item.notches.size())));
                break;
            }
        }
        for (const TExpectedEnding& ending : system.endings) {
            facts.endingStarts.emplace_back(n, ending.first, ending.numbers);
            // An ending that is not closed has a start and no end, so its last measure does not
            // show in the facts.
            if (ending.closed)
                facts.endingEnds.emplace_back(n, ending.last);
        }
    }
    SortFacts(facts);
    return facts;
}

namespace {

// Used by FoundMarks and ExpectedMarks alike, for the same reason as SortFacts.
void SortMarks(TFoundMarks& marks) {
    SortAll(marks.dynamics);
    SortAll(marks.pedalMarks);
    SortAll(marks.measureRepeats);
    SortAll(marks.ossias);
}

// The dynamics marks, pedal marks and measure-repeat sign of one measure of a system's own stave.
void CollectMeasureMarks(const CMeasure& bar, int system, int stave, int measure, TFoundMarks& marks) {
    // The repeat sign is a property of the measure, not one of its chunks, so it is asked for
    // before the loop.
    if (bar.IsRepeatLast())
        marks.measureRepeats.emplace_back(system, stave, measure);
    for (int i = 0; i < bar.GetChunkCount(); ++i) {
        const CMeasureChunk* chunk = bar.GetChunk(i);
        if (const auto* dynamics = dynamic_cast<const CDynaSymbolChunk*>(chunk))
            marks.dynamics.emplace_back(system, stave, measure, int(dynamics->GetKind()));
        // A pedal's visiting copies on the other staves of its group are no CPedalChunk: each mark counts
        // once.
        else if (const auto* pedal = dynamic_cast<const CPedalChunk*>(chunk))
            marks.pedalMarks.emplace_back(system, stave, measure, pedal->IsDown() ? 1 : 0);
    }
}

} // namespace

// Goes through the measures of each column itself instead of asking for them by stave, because an
// ossia staff has measures there too and these have to be told apart from the system's own.
TFoundMarks FoundMarks(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem) {
    TFoundMarks marks;
    // The map is ordered by address, which may differ between runs; SortMarks at the end gives the
    // list a fixed order.
    std::map<const CLongChunkData*, TMarkerSpan> ossias;
    const std::vector<CSystem*>& firsts = result.GetFirstColumns();
    for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
        const int system = int(s) + 1;
        int measure = 1;
        for (const CSystem* column = firsts[s]; column != nullptr; column = column->GetNext(), ++measure) {
            // The column's measures run top to bottom; an ossia staff's measure comes just before the measure
            // of the stave it stands above, so it takes the number of the next own stave.
            int stave = 0;
            for (int m = 0; m < column->GetMeasureCount(); ++m) {
                const CMeasure* bar = column->GetMeasure(m);
                if (bar == nullptr)
                    continue;
                if (bar->IsOnOssiaStaff()) {
                    for (int i = 0; i < bar->GetChunkCount(); ++i) {
                        const auto* end = dynamic_cast<const CLongChunkEnd*>(bar->GetChunk(i));
                        if (end == nullptr || dynamic_cast<const COssiaChunkData*>(end->GetData()) == nullptr)
                            continue;
                        // An ossia runs through several columns, and all its markers share one
                        // data object. As in FoundLongSymbols, the first start and the first end
                        // met are the ones kept.
                        TMarkerSpan& span = ossias[end->GetData()];
                        if (end->IsStart() && !span.started) {
                            span.started = true;
                            span.system = system;
                            // stave still counts the own staves already passed. With the measures
                            // own, ossia, own, the ossia is met at stave 1 and filed under 2, the
                            // stave that follows it.
                            span.stave = stave + 1;
                            span.first = measure;
                        }
                        if (end->IsEnd() && !span.ended) {
                            span.ended = true;
                            span.last = measure;
                        }
                    }
                    // An ossia measure must not reach the count below, or every stave under it
                    // would be numbered one too high.
                    continue;
                }
                // The test for visibility comes first, so a hidden measure does not raise the
                // stave number. Measures past the expected number of staves are counted but not
                // read.
                if (!bar->IsVisible() || ++stave > stavesPerSystem[s])
                    continue;
                CollectMeasureMarks(*bar, system, stave, measure, marks);
            }
            if (result.IsLineEnd(column))
                break;
        }
    }
    for (const auto& [data, span] : ossias)
        if (span.started)
            marks.ossias.emplace_back(span.system, span.stave, span.first,
                                      span.ended ? span.last : span.first);
    SortMarks(marks);
    return marks;
}

// Builds from the text what FoundMarks reads from the result, with equal tuple layouts. Dynamics
// that are not filed are left out here and come from UnfiledDynamics instead, so they do not show
// up as missing.
TFoundMarks ExpectedMarks(const TExpectedPage& page) {
    TFoundMarks marks;
    for (size_t s = 0; s < page.systems.size(); ++s) {
        const TExpectedSystem& system = page.systems[s];
        const int n = int(s) + 1;
        for (const TExpectedDynamic& dynamic : system.dynamics)
            if (IsFiledDynamic(dynamic.kind))
                marks.dynamics.emplace_back(n, dynamic.stave, dynamic.place.measure, dynamic.kind);
        for (const TExpectedPedalMark& mark : system.pedalMarks)
            marks.pedalMarks.emplace_back(n, mark.stave, mark.place.measure, mark.down ? 1 : 0);
        for (const TExpectedMeasureRepeat& repeat : system.measureRepeats)
            marks.measureRepeats.emplace_back(n, repeat.stave, repeat.measure);
        for (const TExpectedOssia& ossia : system.ossias)
            marks.ossias.emplace_back(n, ossia.stave, ossia.first, ossia.last);
    }
    SortMarks(marks);
    return marks;
}

// Gives the dynamics that ExpectedMarks drops, as system, stave, measure and kind. They stay in
// the order of the text, since this list is not sorted.
std::vector<std::tuple<int, int, int, int>> UnfiledDynamics(const TExpectedPage& page) {
    std::vector<std::tuple<int, int, int, int>> unfiled;
    for (size_t s = 0; s < page.systems.size(); ++s)
        for (const TExpectedDynamic& dynamic : page.systems[s].dynamics)
            if (!IsFiledDynamic(dynamic.kind))
                unfiled.emplace_back(int(s) + 1, dynamic.stave, dynamic.place.measure, dynamic.kind);
    return unfiled;
}

// Reads the clef, key and time at a measure's start into the type that the stave and change lines
// of the text use. A null measure gives the default reading.
TExpectedStave MeasureStart(const CMeasure* measure) {
    TExpectedStave reading;
    if (measure == nullptr)
        return reading;
    // Only a clef at position 0 counts, so a change in the middle of the measure is passed over.
    // If several stand at 0, the last one is kept.
    for (int i = 0; i < measure->GetChunkCount(); ++i)
        if (const auto* clef = dynamic_cast<const CClefChunk*>(measure->GetChunk(i));
            clef && clef->GetPosition() == 0)
            reading.clef = clef->GetKind();
    // A key chunk with a count of 0 is treated like no key at all, and both fields keep their
    // defaults.
    if (const CKeySignatureChunk* key = measure->GetKeySignature(); key && key->GetCount() > 0) {
        reading.keyCount = key->GetCount();
        reading.keyKind = key->GetKind();
    }
    const CSystem* column = measure->GetSystem();
    // The time signature belongs to the column and not to the stave. It is reported only where the
    // column owns it, so a measure that merely goes on in the same time has time false.
    if (column && column->OwnsTimeSignature() && column->GetTimeSignature()) {
        reading.time = true;
        reading.numerator = column->GetTimeSignature()->GetNumerator();
        reading.denominator = column->GetTimeSignature()->GetDenominator();
    }
    return reading;
}

// Prints a reading on one line for messages: treble, three sharps and 3/4 give "clef 1 key 3/128
// time 3/4". The sign forms appear with their denominator 0, so "C" ends in "time 4/0".
std::string DescribeStart(const TExpectedStave& stave) {
    return "clef " + std::to_string(stave.clef) + " key " + std::to_string(stave.keyCount) + "/" +
           std::to_string(stave.keyKind) + " time " +
           (stave.time ? std::to_string(stave.numerator) + "/" + std::to_string(stave.denominator) : "-");
}

// Gives the chords of a part in a score in the same form as FoundChords does for a recognition
// result, so ChordDifferences accepts either.
std::vector<TFoundChord> ScoreChords(const CPart& part) {
    std::vector<TFoundChord> chords;
    const int staves = part.GetSystemManager()->GetStaffCount();
    int system = 0;
    for (int p = 0; p < part.GetPageCount(); ++p) {
        const CScorePage* page = part.GetPage(p);
        for (int l = 0; page != nullptr && l < page->GetLineCount(); ++l) {
            const CSystemLine* line = page->GetLine(l);
            // The number runs on from page to page, so the first line of the second page follows
            // the last one of the first.
            ++system;
            for (int c = 0; c < line->GetColumnCount(); ++c)
                for (int t = 0; t < staves; ++t)
                    if (const CMeasure* bar = line->GetSystem(c)->GetMeasure(t); bar != nullptr)
                        CollectMeasureChords(*bar, system, t + 1, c + 1, chords);
        }
    }
    return chords;
}

// Returns an empty string when every chord agrees, otherwise one line of text for each differing
// cell. Only what ChordWord writes is compared; beams, marks, ties and arpeggios play no part.
std::string ChordDifferences(const TExpectedPage& expected, const std::vector<TFoundChord>& found) {
    // Per system, stave and measure: the chord words, sorted within the measure.
    using TCell = std::tuple<int, int, int>;
    std::map<TCell, std::vector<std::string>> want, got;
    for (size_t s = 0; s < expected.systems.size(); ++s) {
        const TExpectedSystem& system = expected.systems[s];
        const std::vector<int> orders = ExpectedOrders(system);
        for (size_t c = 0; c < system.chords.size(); ++c) {
            const TExpectedChord& chord = system.chords[c];
            want[{int(s) + 1, chord.stave, chord.measure}].push_back(ChordWord(
                orders[c], chord.noteValue, chord.dots, chord.down, chord.grace, chord.heads, chord.rest));
        }
    }
    // Has to pass the same fields as the expected side above, since the comparison is one of plain
    // text.
    for (const TFoundChord& chord : found)
        got[{chord.system, chord.stave, chord.measure}].push_back(ChordWord(
            chord.order, chord.noteValue, chord.dots, chord.down, chord.grace, chord.heads, chord.rest));
    // Sorting within a cell makes the order of the voices irrelevant, while chords that occur
    // twice still have to occur twice on the other side.
    for (auto* cells : {&want, &got})
        for (auto& [cell, words] : *cells)
            std::sort(words.begin(), words.end());
    std::ostringstream out;
    const auto join = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& word : words)
            text += (text.empty() ? "" : " ") + word;
        return text.empty() ? std::string("(none)") : text;
    };
    const std::vector<std::string> none;
    for (const auto& [cell, words] : want) {
        const auto it = got.find(cell);
        // A cell missing from the found side is compared as an empty list and printed as "(none)".
        const std::vector<std::string>& filed = it == got.end() ? none : it->second;
        if (filed != words)
            out << "system " << std::get<0>(cell) << " stave " << std::get<1>(cell) << " measure "
                << std::get<2>(cell) << ": expected " << join(words) << ", found " << join(filed) << "\n";
    }
    // The loop above visits expected cells only, so chords in a measure or stave where none were
    // expected have to be reported separately.
    for (const auto& [cell, words] : got)
        if (want.count(cell) == 0)
            out << "system " << std::get<0>(cell) << " stave " << std::get<1>(cell) << " measure "
                << std::get<2>(cell) << ": not on the page, found " << join(words) << "\n";
    return out.str();
}

// Gives each chord the number of distinct main onsets before it in its own measure and stave.
// Onsets of 0, 1/4, 1/4 and 1/2 give 0, 1, 1 and 2. The result runs parallel to system.chords,
// whatever order the text lists them in.
std::vector<int> ExpectedOrders(const TExpectedSystem& system) {
    std::vector<int> orders;
    for (const TExpectedChord& chord : system.chords) {
        // Distinct onsets of main chords before this one's in its measure and stave.
        std::vector<std::pair<int, int>> earlier; // onsets as fractions (numerator, denominator)
        for (const TExpectedChord& other : system.chords) {
            // Grace chords are never counted as earlier events, but they do receive an order: one
            // written at onset 1/4 gets the number of the main chord at 1/4.
            if (other.grace || other.stave != chord.stave || other.measure != chord.measure)
                continue;
            // Cross-multiplying compares the fractions exactly, without rounding: for 1/4 against
            // 3/8 it compares 1 * 8 with 3 * 4. This holds because the denominators are at least
            // 1.
            const long long lhs = (long long)other.onsetNumerator * chord.onsetDenominator;
            const long long rhs = (long long)chord.onsetNumerator * other.onsetDenominator;
            if (lhs >= rhs)
                continue;
            bool seen = false;
            // Equal onsets may be written differently, so they are compared by cross product too:
            // 1/4 and 2/8 both give 8 and count as one.
            for (const auto& [n, d] : earlier)
                seen = seen || (long long)n * other.onsetDenominator == (long long)other.onsetNumerator * d;
            if (!seen)
                earlier.emplace_back(other.onsetNumerator, other.onsetDenominator);
        }
        orders.push_back(int(earlier.size()));
    }
    return orders;
}

// Writes a chord as text close to the form the expected pages use, with the order in place of the
// onset: "1:4.u:130#,134". Equal chords have to give equal words, because ChordDifferences
// compares nothing else. heads is taken by value so that it can be sorted here.
std::string ChordWord(int order, int noteValue, int dots, bool down, bool grace,
                      std::vector<TExpectedHead> heads, bool rest) {
    // A rest is written with its position alone, as in "0:4r:130". Its voice direction is left
    // out, so a rest written "4ru" and one written "4rd" give the same word.
    if (rest)
        return std::to_string(order) + ":" + std::to_string(noteValue) +
               std::string(size_t(std::max(dots, 0)), '.') +
               "r:" + (heads.empty() ? std::string("?") : std::to_string(heads[0].position));
    // The heads are put in a fixed order, the stave above first and then by position, so the order
    // in which they were read or filed makes no difference.
    std::sort(heads.begin(), heads.end(), [](const TExpectedHead& a, const TExpectedHead& b) {
        return std::make_pair(a.staveOffset, a.position) < std::make_pair(b.staveOffset, b.position);
    });
    // A whole note gets '-' whatever its down flag says, so a direction filed with a stemless note
    // cannot cause a difference.
    std::string word = std::to_string(order) + ":" + std::to_string(noteValue) +
                       std::string(size_t(dots), '.') +
                       (noteValue == 2 ? "-"
                        : down         ? "d"
                                       : "u") +
                       (grace ? "g" : "") + ":";
    for (size_t h = 0; h < heads.size(); ++h) {
        // Has to hold the same codes and marks as the list in Head. The order is free here, as
        // whole codes are compared and not the beginnings of words.
        static const struct {
            int code;
            const char* mark;
        } marks[] = {{8, "n"}, {32, "b"}, {48, "bb"}, {128, "#"}, {192, "x"}};
        word += (h > 0 ? "," : "") + std::to_string(heads[h].position);
        bool known = heads[h].accidental == 0;
        for (const auto& mark : marks)
            if (mark.code == heads[h].accidental) {
                word += mark.mark;
                known = true;
            }
        // An accidental code outside the list is printed as '?' and its number, so that it shows
        // up as a difference and does not pass for a plain head.
        if (!known)
            word += "?" + std::to_string(heads[h].accidental);
        if (heads[h].staveOffset != 0)
            word += heads[h].staveOffset > 0 ? "+1" : "-1";
    }
    return word;
}

namespace {

// The recogniser needs a notifier to be constructed; this one drops its messages, so a run prints
// nothing and waits for no answer.
class CSilentNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage&) override {}
};

// Supplies the score with a counter for object ids, starting from 0 for each run.
class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// Takes the stave table and the filed measure barlines when the pass starts applying its managers (the
// clean-up after that stage empties them).
class CBarlineSnapshot : public ISymbolPassTrace {
public:
    // Both references are kept, not copied: the recogniser and the stave list have to outlive the
    // snapshot, which Recognise ensures by creating it as a local object.
    CBarlineSnapshot(CPageRecognizer& recognizer, std::vector<TFoundStave>& staves)
        : m_recognizer(recognizer), m_staves(staves) {}
    // May stay empty. When set, it is called at the end of the apply stage, while the pass is
    // still running.
    std::function<void()> applied;

    // Called for every stage of the symbol pass, of which only "S31 apply" matters. At its
    // beginning the tables are copied, at its end the callback runs. The stage is recognised by
    // its name, so a renamed stage would leave the staves unfilled.
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds) override {
        if (std::string(name) != "S31 apply")
            return;
        if (event == EEvent::End && applied)
            applied();
        if (event != EEvent::Begin)
            return;
        const TStaveTable* table = m_recognizer.GetStaveTable();
        if (table == nullptr)
            return;
        // Drops the staves of an earlier page. With no stave table the function has returned
        // before this, and the old list stays.
        m_staves.clear();
        for (int t = 0; t < table->staveCount && t < TStaveTable::kCapacity; ++t) {
            const TStave& stave = table->staves[size_t(t)];
            m_staves.push_back(TFoundStave{stave.leftEnd,
                                           stave.rightEnd,
                                           stave.systemWord,
                                           stave.connectionWord,
                                           stave.bracketWord,
                                           stave.braceWord,
                                           {},
                                           {}});
        }
        const CLocMgrBarline& manager = m_recognizer.GetBarlineManager();
        for (int i = 0; i < manager.GetCount(); ++i) {
            const CLocMgrBarline::TBarlineItem& item = manager.GetBarline(i);
            // Items marked to be skipped or pointing at no copied stave are passed over; without
            // the range test the index below could leave the list.
            if (item.skip != 0 || item.stave < 0 || item.stave >= int(m_staves.size()))
                continue;
            TFoundStave& stave = m_staves[size_t(item.stave)];
            // Measure barlines are filed relative to their stave's left end.
            stave.filedBarlines.push_back(TExpectedBarline{item.left + stave.leftEnd, item.GetKind()});
        }
        const TBarlineTables* rows = m_recognizer.GetBarLines();
        // A unit below 1 is raised to 1, so the distance test below always leaves out a barline
        // standing right at the stave's start.
        const int u = std::max(1, m_recognizer.GetUnit());
        for (size_t t = 0; rows != nullptr && t < m_staves.size() && t < rows->size(); ++t) {
            TFoundStave& stave = m_staves[t];
            const TBarlineTable& row = (*rows)[t];
            // The row is indexed from 1 up to and including Count(). With unit 10 and a left end
            // of 120, a barline at 135 is dropped, as 15 is less than 20, and one at 500 is kept.
            for (int i = 1; i <= row.Count(); ++i) {
                // The opening barline at the stave's start begins the first measure and ends none.
                if (row[i].left - stave.leftEnd < 2 * u)
                    continue;
                stave.rowBarlines.push_back(row[i].left);
            }
        }
    }

private:
    CPageRecognizer& m_recognizer;
    std::vector<TFoundStave>& m_staves;
};

} // namespace

// The order of the members matters. The recogniser is built with the notifier and the result with
// the score, so each user is declared after what it uses and destroyed before it.
struct CEngravedRun::TImpl {
    CSilentNotifier notifier;
    CPageRecognizer recognizer{notifier};
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

// The score gets its document before the result creates a part in it, so the id counter is already
// within reach at that point. The result is made once here and serves every later call of
// Recognise.
CEngravedRun::CEngravedRun() : m_impl(std::make_unique<TImpl>()) {
    m_impl->score.SetDocument(&m_impl->document);
    m_impl->result = std::make_unique<CRecogPageResult>(&m_impl->score, 0);
    m_impl->result->CreatePart();
}

// Defined here and not in the class, because the unique_ptr can only delete TImpl where the type
// is complete.
CEngravedRun::~CEngravedRun() = default;

// Runs the recogniser on one page, whose set bits have to be paper, as LoadPageCopy returns it.
// Returns the recogniser's outcome unchanged; staves, unit and result are left for the caller to
// read afterwards.
int CEngravedRun::Recognise(PageImage& image) {
    CBarlineSnapshot snapshot(m_impl->recognizer, m_staves);
    // The wrapper binds the result, so the caller's function sees it as it stands right after the
    // apply stage, before the pass cleans up.
    if (m_onApplied)
        snapshot.applied = [this] { m_onApplied(*m_impl->result); };
    m_impl->recognizer.SetSymbolPassTrace(&snapshot);
    // The classifier nets read the page as a recognition run hands it over: an 8-bit grey copy (ink 0,
    // paper 255) beside the 1-bit page, made here from the page with its ink as set bits again.
    std::unique_ptr<PageImage, void (*)(PageImage*)> ink(NewImage(), FreeImage);
    std::unique_ptr<PageImage, void (*)(PageImage*)> grey(nullptr, FreeImage);
    // If the copy or the inversion fails, grey stays null and the job carries no grey page.
    if (CopyImage(ink.get(), &image) == kImageOk && Invert(ink.get()) == kImageOk)
        grey.reset(GreyFromImage(ink.get()));
    TRecogJob job;
    // The job holds plain pointers and owns neither image. The caller's page and the grey copy
    // both live until the end of this function, which covers the call below.
    job.pageImage = &image;
    job.greyImage = grey.get();
    job.page = 1;
    job.options.classifierTables = m_classifierTables;
    job.options.bowings = m_bowings ? 1 : 0;
    job.options.ossias = m_ossias ? 1 : 0;
    const int outcome = m_impl->recognizer.RecognizePage(job, nullptr, *m_impl->result);
    // The snapshot is a local object, so the recogniser, which lives on, must not keep its address
    // after the return.
    m_impl->recognizer.SetSymbolPassTrace(nullptr);
    m_unit = m_impl->recognizer.GetUnit();
    return outcome;
}

// The reference points into this run and ends with it. The result exists from construction on, so
// this may be called before Recognise and then gives a result without a recognised page.
CRecogPageResult& CEngravedRun::GetResult() {
    return *m_impl->result;
}

CPageRecognizer& CEngravedRun::GetRecognizer() {
    return m_impl->recognizer;
}

} // namespace engraved
