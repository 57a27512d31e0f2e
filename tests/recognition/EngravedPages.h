#pragma once

// The engraved test pages of tests/data/recognition and their expected-result files, shared by the
// recognition test suites: a bounded reader of the expected files, the clean, skewed and noisy copies of a
// page, and one run of the page driver over a copy with what the tests compare.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class CMeasure;
class CPageRecognizer;
class CPart;
class CRecogPageResult;
struct PageImage;
namespace sagacor {
class INetTableSource;
} // namespace sagacor

namespace engraved {

// Measure barline types of the page builder's table.
enum EBarlineType { Single = 1, Double = 2, Final = 3, LeftRepeat = 4, RightRepeat = 5, DoubleRepeat = 6 };

struct TExpectedStave {
    int clef = 0;      // clef code: 1 treble, 2 bass, 3 mezzo-soprano, 4 alto, 5 tenor, 10 percussion
    int keyCount = 0;  // accidentals of the key
    int keyKind = 0;   // 0x80 sharps, 0x20 flats, 0 no key
    bool time = false; // a time signature stands at the start
    int numerator = 0;
    int denominator = 0; // 0 for common and cut time (4/0 and 2/0)
};

// What holds on one stave from the start of one measure of its system on.
struct TExpectedChange {
    enum class EWhat { Key, Time, Clef };
    int stave = 0;   // counted from 1 in the system
    int measure = 0; // counted from 1 in the system
    EWhat what = EWhat::Key;
    TExpectedStave value; // the field of `what` is set
};

struct TExpectedBarline {
    int x = 0; // left column of the barline on the 300-dpi page
    int type = 0;
};

// One head of an expected chord.
struct TExpectedHead {
    int position = 0;    // staff position code: 128 the bottom line, 136 the top line of a five-line stave
    int accidental = 0;  // 0 none, 8 natural, 32 flat, 48 double flat, 128 sharp, 192 double sharp
    int staveOffset = 0; // -1 on the stave above the chord's, +1 on the stave below
};

// A mark at a chord's heads, with its side.
enum class EMark {
    Staccato,
    Accent,
    StrongAccent,
    Tenuto,
    Fermata,
    UpBow,
    DownBow,
    Mordent,
    InvertedMordent
};
constexpr int kMarkKinds = 9;
// The mark's word in the expected files: staccato, accent, strong-accent, tenuto, fermata, up-bow, down-bow,
// mordent (the wave with a vertical stroke through it), inverted-mordent (the wave alone).
const char* MarkName(EMark kind);

struct TExpectedMark {
    EMark kind = EMark::Staccato;
    bool above = true;
    bool operator==(const TExpectedMark& other) const { return kind == other.kind && above == other.above; }
};

// One chord of a measure and stave, as engraved.
struct TExpectedChord {
    int stave = 0;   // counted from 1 in the system
    int measure = 0; // counted from 1 in the system
    int onsetNumerator = 0;
    int onsetDenominator =
        1;             // the onset from the measure's start in wholes; a grace chord has its main one's
    int noteValue = 0; // 2 whole, 3 half, 4 quarter, 5 eighth, 6 sixteenth, 7 thirty-second, 8 sixty-fourth
    int dots = 0;
    bool down = false; // stem direction
    bool grace = false;
    std::vector<TExpectedHead> heads; // in the order written
    int beam = 0;                     // beam group, counted from 1 over the system's stave; 0 unbeamed
    std::vector<TExpectedMark> marks; // in the order written
    bool rest = false;                // a rest: heads holds its one position, and no accidental
    bool trill = false;               // a trill sign over the chord
    bool arpeggio = false;
    int arpeggioLink =
        0;            // +1 (-1): the arpeggio goes on into the one at the same onset a stave below (above)
    bool tie = false; // every head tied to the head at its position in the next chord of its stave
};

// A measure of a system that shows a rest of several bars, with the count over it.
struct TExpectedMultiRest {
    int measure = 0; // counted from 1 in the system
    int count = 0;
};

// A segno or coda sign over the barline that opens a measure.
enum class EJump { Segno, Coda };
struct TExpectedJump {
    EJump kind = EJump::Segno;
    int measure = 0; // counted from 1 in the system; one past the last for the system's closing barline
};

// A place in a system: a measure counted from 1 and an onset in wholes from its start.
struct TExpectedPlace {
    int measure = 0;
    int onsetNumerator = 0;
    int onsetDenominator = 1;
    bool operator<(const TExpectedPlace& other) const {
        return measure != other.measure ? measure < other.measure
                                        : int64_t(onsetNumerator) * other.onsetDenominator <
                                              int64_t(other.onsetNumerator) * onsetDenominator;
    }
    bool operator==(const TExpectedPlace& other) const { return !(*this < other) && !(other < *this); }
};

// A long symbol of a system: a slur, hairpin, tuplet, octave line or pedal bracket over a stave from one
// place to another.
enum class ELongKind { Slur, Hairpin, Tuplet, Octave, Pedal };
struct TExpectedLong {
    ELongKind kind = ELongKind::Slur;
    int stave = 0; // counted from 1 in the system
    TExpectedPlace start;
    TExpectedPlace stop; // a slur's or tuplet's last chord, where a hairpin ends, an octave line's end
    bool above = false;  // the slur, hairpin or tuplet number above its chords
    bool crescendo = false;
    int number = 0;                      // a tuplet's number
    bool bracket = false;                // a tuplet with a bracket (else over its beam)
    bool alta = false;                   // an 8va line (else 8vb)
    std::vector<TExpectedPlace> notches; // a pedal bracket's change notches
};

// An ending over measures of a system, with its numbers.
struct TExpectedEnding {
    int numbers = 0; // bit n - 1 for number n
    int first = 0;   // counted from 1 in the system
    int last = 0;
    bool closed = false; // a hook on the right
};

// The dynamics marks of the expected files, by the page result's dynamics kind (the score's kind codes).
enum EDynamicKind {
    DynamicPP = 4,
    DynamicP = 5,
    DynamicMP = 6,
    DynamicMF = 7,
    DynamicF = 8,
    DynamicFF = 9,
    DynamicSF = 11,
    DynamicSFZ = 12,
    DynamicFP = 15
};
// The mark's word in the expected files ("pp", "sfz"…); empty for a kind the files do not write.
const char* DynamicName(int kind);
// Whether the recognisers file the kind in the score: sf and sfz are recognised (and erased) but not filed.
bool IsFiledDynamic(int kind);

// A dynamics mark at a chord of a stave, above or below the stave.
struct TExpectedDynamic {
    int kind = DynamicP;
    int stave = 0; // counted from 1 in the system
    TExpectedPlace place;
    bool above = false;
};

// A "Ped." mark (down) or a release star (up) at a chord of a stave.
struct TExpectedPedalMark {
    bool down = true;
    int stave = 0; // counted from 1 in the system
    TExpectedPlace place;
};

// A measure of a stave that shows a measure-repeat sign in place of its notes.
struct TExpectedMeasureRepeat {
    int stave = 0;   // counted from 1 in the system
    int measure = 0; // counted from 1 in the system
};

// An ossia stave printed above a stave of the system over some of its measures. It is no stave of the
// system: the system's stave count leaves it out.
struct TExpectedOssia {
    int stave = 0; // the stave it stands above, counted from 1 in the system
    int first = 0; // the measures it covers, counted from 1 in the system
    int last = 0;
};

struct TExpectedSystem {
    int staves = 0;
    int row = 0; // row of the middle of the top stave
    bool brace = false;
    bool bracket = false;
    std::vector<int> joins; // per gap between staves: 1 when the barlines run through it
    std::vector<TExpectedStave> starts;
    std::vector<TExpectedChange> changes;
    std::vector<TExpectedBarline> barlines;
    std::vector<TExpectedChord> chords; // in the order written
    std::vector<TExpectedMultiRest> multiRests;
    std::vector<TExpectedJump> jumps;
    std::vector<TExpectedLong> longs; // in the order written
    std::vector<TExpectedEnding> endings;
    std::vector<TExpectedDynamic> dynamics;             // in the order written
    std::vector<TExpectedPedalMark> pedalMarks;         // in the order written
    std::vector<TExpectedMeasureRepeat> measureRepeats; // in the order written
    std::vector<TExpectedOssia> ossias;
};

struct TExpectedPage {
    std::vector<TExpectedSystem> systems;
};

// Limits of an expected-result file; a file beyond them is refused.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 400;
constexpr int kMaxSystems = 36;
constexpr int kMaxStavesPerSystem = 36;
constexpr int kMaxBarlinesPerSystem = 149;
constexpr int kMaxChordsPerSystem = 2000;
constexpr int kMaxHeadsPerChord = 15;
constexpr int kMaxMarksPerChord = 8;
constexpr int kMaxBeamGroup = 999;

// Reads an expected-result file: lines of words, '#' starting a comment.
//   system <staves> row <y> [brace|bracket]   starts a system
//   stave <clef> key <0|n#|nb> time <n/d|C|cut|->   the start of the system's next stave
//   change <stave> <measure> key <…> | time <…> | clef <…>
//   joins <0|1> …                             one word per gap between the system's staves
//   barlines <x>:<single|double|final|left-repeat|right-repeat|double-repeat> …
//   notes <stave> <measure> <chord> …   the chords of one measure and stave, each word
//       <onset>:<value><dots><u|d|->[g]:<head>,<head>…[:<field>…]   onset "0", "n" or "n/d" in wholes, value
//       2..8, one '.' a dot, u or d the stem ('-' for a whole note, which has none), g a grace chord; a head
//       is <position>[n|b|bb|#|x][+1|-1], the accidental and the stave offset of a head on a neighbouring
//       stave; each further field is b<group> (the chord's beam group, at most one), a mark <name><^|_>
//       (MarkName, ^ above the chord, _ below it), trill (a trill sign over the chord) or arpeggio[+1|-1]
//       (an arpeggio beside it, going on into the one of the stave below or above)
//     or a rest <onset>:<value><dots>r[u|d]:<position>[:<mark>…]   value 2..7, u or d the voice (stems up or
//       down) where two share the stave; position 132 in the rest's usual place, moved with it by steps
//   multirest <measure> <count>               a measure showing a rest of count bars (2..999)
//   jump <segno|coda> <measure>               the sign over the barline opening the measure
//   slur <stave> <place> <place> <above|below>   a slur from the chord at the first place to the one at the
//       second, a place being <measure>:<onset>
//   hairpin <cresc|dim> <stave> <place> <place> <above|below>   from its start to the chord where it ends
//   tuplet <stave> <number 2..10> <place> <place> <above|below> [bracket]   its first and last chord
//   ending <numbers> <first measure> <last measure> [closed]   numbers 1..31 joined by commas ("1,2")
//   octave <8va|8vb> <stave> <place> <place>   from its start to where it stops, after its last chord
//   pedal <stave> <place> <place> [notch <place>…]   a pedal bracket and its change notches
//   dynamic <pp|p|mp|mf|f|ff|fp|sf|sfz> <stave> <place> <above|below>   a dynamics mark at the chord
//   pedalmark <down|up> <stave> <place>   a "Ped." mark (down) or a release star (up) at the chord
//   measure-repeat <stave> <measure>          the measure shows a measure-repeat sign
//   ossia <stave> <first measure> <last measure>   an ossia stave above the stave over the measures
//   A chord's field "tie" ties each of its heads to the head at the same position in the next chord of its
//   stave.
// False with a message naming the line for anything else, a number out of range, a limit passed or a system
// with more stave lines than staves.
bool ReadExpectedText(const std::string& text, TExpectedPage& page, std::string& error);
bool ReadExpectedFile(const std::filesystem::path& path, TExpectedPage& page, std::string& error);

enum class ECopy { Clean, Skewed, Noisy };
const char* CopyName(ECopy copy);

// The skew and noise of the degraded copies.
constexpr double kSkewDegrees = 0.3;
constexpr double kNoiseFraction = 0.002;
constexpr uint32_t kNoiseSeed = 33;

struct TPageImageDeleter {
    void operator()(PageImage* image) const;
};
using TPageImagePtr = std::unique_ptr<PageImage, TPageImageDeleter>;

// A page of tests/data/recognition as the recognisers read it (set bits paper): the clean page, the page
// turned by kSkewDegrees anticlockwise with the image library's rotation, or the page with the stave-page
// generator's seeded pixel flips. Null when the file cannot be read.
TPageImagePtr LoadEngravedCopy(const std::string& name, ECopy copy);
// The same for any page file (the sample pages of resources/samples).
TPageImagePtr LoadPageCopy(const std::filesystem::path& path, ECopy copy);
// Reads a copy's name ("clean", "skewed", "noisy"); false for anything else.
bool CopyFromName(const std::string& name, ECopy& copy);
// Where the point (x, y) of the clean page lies on the skewed copy of a page of the given sizes.
void MapToSkewed(double& x, double& y, int width, int height, int skewedWidth, int skewedHeight);

// One stave found by the page driver, as the barline step left it.
struct TFoundStave {
    int leftEnd = 0;
    int rightEnd = 0;
    int systemWord = 0;
    int connectionWord = 0;
    int bracketWord = 0;
    int braceWord = 0;
    // The measure barlines the measure-table step filed (page columns and types); only a system's first
    // stave files them, and a lone line closing the system is not filed (the system's end is its barline).
    std::vector<TExpectedBarline> filedBarlines;
    // Left columns of the stave's measure barlines in its barline table after that step (a lone thin line
    // is widened there by its minimum width), the opening barline left out.
    std::vector<int> rowBarlines;
};

// A system's measure barlines: each barline of its first stave's table, with the column and type filed for
// it (within three units), or a single barline at the table's column where nothing was filed (the line
// closing the system).
std::vector<TExpectedBarline> MeasureBarlines(const TFoundStave& stave, int unit);

// One chord the page result filed, in the terms of the expected files.
struct TFoundChord {
    int system = 0;  // counted from 1 on the page
    int stave = 0;   // counted from 1 in the system
    int measure = 0; // counted from 1 in the system
    int order = 0;   // onset order in its measure and stave: 0 the first main event; a grace chord has the
                     // order of the main event after it
    int noteValue = 0;
    int dots = 0;
    bool down = false;
    bool grace = false;
    std::vector<TExpectedHead> heads; // in the chord's note order
    std::vector<int> sides;           // per head: 1 left of the stem, 0 right of it
    const void* beam = nullptr;       // the score beam the chord is filed under, null for none
    std::vector<TExpectedMark> marks; // from the chord's articulation record and fermata
    bool rest = false;                // a rest: heads holds its position
    bool arpeggio = false;            // the chord's vertical event has an arpeggio
    int arpeggioLink = 0;             // +1 (-1): that arpeggio is linked to one below (above)
};

// The page's trills, multi-measure rests and segno and coda signs as the page result filed them, each with
// its system (counted from 1 on the page) and measure (counted from 1 in the system).
struct TFoundSymbols {
    std::vector<std::tuple<int, int, int>> trills;     // system, stave, measure where a trill starts
    std::vector<std::tuple<int, int, int>> multiRests; // system, measure, count
    std::vector<std::tuple<int, int, int>> jumps;      // system, measure its barline opens, EJump
};

// Every chord of the page result's score, system by system, stave by stave, measure by measure, in event
// order (call it while the result still holds its systems, from the applied callback).
std::vector<TFoundChord> FoundChords(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem);
// The chords of one measure of one stave in event order, appended with the system, stave and measure given.
void CollectMeasureChords(const CMeasure& bar, int system, int stave, int measure,
                          std::vector<TFoundChord>& chords);
// The trills, multi-measure rests and jump signs of the page result (called like FoundChords).
TFoundSymbols FoundSymbols(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem);
// Every chord of a laid-out score part (a recognised document's): each printed line is a system, counted
// from 1 over the part's pages, its columns the measures.
std::vector<TFoundChord> ScoreChords(const CPart& part);
// A measure's clef at its start (its own clef at position 0: the staves link their measures to their clefs
// only when the page is finished), its key and its column's own time signature, in the expected file's terms;
// empty for no measure.
TExpectedStave MeasureStart(const CMeasure* measure);
// A stave start as text for test messages: "clef C key N/K time N/D" (time "-" when none stands).
std::string DescribeStart(const TExpectedStave& stave);
// The measures whose chords differ from the expected page's, one line each with both chord lists (the
// words of ChordWord, sorted); empty when every measure of every stave matches.
std::string ChordDifferences(const TExpectedPage& expected, const std::vector<TFoundChord>& found);

// The onset order of each expected chord of a system's measure and stave (as TFoundChord::order counts it).
std::vector<int> ExpectedOrders(const TExpectedSystem& system);

// A chord as one comparable word: "<order>:<value><dots><u|d|->[g]:<heads sorted by position>" ('-' for
// every whole note, whose stem direction means nothing); a rest "<order>:<value><dots>r:<position>".
std::string ChordWord(int order, int noteValue, int dots, bool down, bool grace,
                      std::vector<TExpectedHead> heads, bool rest = false);

// The long symbols the page result filed, each with its system (counted from 1 on the page), stave and
// measures (counted from 1 in the system); a chord is named by its onset order in its measure and stave, as
// TFoundChord::order counts it.
struct TFoundLongSymbols {
    std::vector<std::tuple<int, int, int, int, int>> ties; // system, stave, measure, order, head position:
                                                           // a head whose tie goes on to the next chord
    // system, stave, first measure, last measure, detail: a slur's, tuplet's (detail its number), hairpin's
    // (1 crescendo, 2 decrescendo), octave line's (5 8va, 6 8vb) or pedal bracket's (its change steps)
    // markers.
    std::vector<std::tuple<int, int, int, int, int>> slurs, tuplets, hairpins, octaves, pedals;
    std::vector<std::tuple<int, int, int>> endingStarts; // system, measure the barline opens, numbers mask
    std::vector<std::tuple<int, int>> endingEnds;        // system, last measure of a closed ending
};
TFoundLongSymbols FoundLongSymbols(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem);
// The same facts of an expected page, in the same order.
TFoundLongSymbols ExpectedLongSymbols(const TExpectedPage& page);

// The dynamics marks, pedal marks, measure-repeat signs and ossia staves the page result filed, each with its
// system (counted from 1 on the page), stave (counted from 1 over the system's own staves, ossia staves left
// out) and measure (counted from 1 in the system).
struct TFoundMarks {
    std::vector<std::tuple<int, int, int, int>> dynamics;   // system, stave, measure, dynamics kind
    std::vector<std::tuple<int, int, int, int>> pedalMarks; // system, stave, measure, 1 "Ped." or 0 a star
    std::vector<std::tuple<int, int, int>> measureRepeats;  // system, stave, measure
    // system, the stave it stands above, the first and last measure its ossia symbol covers
    std::vector<std::tuple<int, int, int, int>> ossias;
};
// Call it while the result still holds its systems, from the applied callback (the ossia staves are built
// before then).
TFoundMarks FoundMarks(const CRecogPageResult& result, const std::vector<int>& stavesPerSystem);
// The same facts of an expected page, sorted as FoundMarks sorts them; the dynamics of the kinds the
// recognisers file only (IsFiledDynamic).
TFoundMarks ExpectedMarks(const TExpectedPage& page);
// The dynamics of the page that are recognised but not filed (sf, sfz): system, stave, measure, kind.
std::vector<std::tuple<int, int, int, int>> UnfiledDynamics(const TExpectedPage& page);

// One run of the page driver over a page image, with a score of its own.
class CEngravedRun {
public:
    CEngravedRun();
    ~CEngravedRun();
    CEngravedRun(const CEngravedRun&) = delete;
    CEngravedRun& operator=(const CEngravedRun&) = delete;

    // Recognises the page; the driver's outcome.
    int Recognise(PageImage& image);
    // Called when the symbol pass has applied its managers to the page result, while the result still holds
    // the page's systems (the driver lets them go when the page is finished).
    void SetOnApplied(std::function<void(CRecogPageResult&)> onApplied) {
        m_onApplied = std::move(onApplied);
    }
    // Setting 523 "&Bowings" of the run's option snapshot (off unless set).
    void SetBowings(bool on) { m_bowings = on; }
    // Setting 529 "Ossias" of the run's option snapshot (off unless set).
    void SetOssias(bool on) { m_ossias = on; }
    // The classifier nets' tables of the page's classifier library (null: the compiled-in ones).
    void SetClassifierTables(std::shared_ptr<const sagacor::INetTableSource> tables) {
        m_classifierTables = std::move(tables);
    }
    // The staves of the page's stave table and their measure barlines, as they stood when the pass began
    // applying its managers.
    const std::vector<TFoundStave>& GetStaves() const { return m_staves; }
    int GetUnit() const { return m_unit; }
    // The page result: its systems, cursors and the score built from them.
    CRecogPageResult& GetResult();
    // The page recogniser, whose hub holds the managers' items while the applied callback runs.
    CPageRecognizer& GetRecognizer();

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
    std::vector<TFoundStave> m_staves;
    std::function<void(CRecogPageResult&)> m_onApplied;
    std::shared_ptr<const sagacor::INetTableSource> m_classifierTables;
    int m_unit = 0;
    bool m_bowings = false;
    bool m_ossias = false;
};

} // namespace engraved
