#pragma once

#include <array>
#include <random>
#include <vector>

#include "recognition/engine/Box.h"
#include "tools/classifiers/TruthPage.h"

struct PageImage;

namespace sagacor {
class Image;
}

// The boxes the example cutter cuts from one page: for each net, the boxes that net's caller would ask about,
// placed by the truth, with the class each should answer. The cutter crops each box from the grey page and
// fits it to the net's 29 x 29 picture exactly as the net does.

// Nets by their index in the classifier library's member order (sagacor::Sagacor::GetNet).
enum ENetIndex : int {
    kAllNet = 0,
    kDotNet,
    kFlagNet,
    kMusicalSymbolsNet,
    kNoteheadsNet,
    kNetDigits,
    kTimeSignNumbersNet,
    kTrillNet,
    kRestsNet,
    kSemicircleTimeSignNet,
    kShortTieNet,
    kSimileMarkNet,
    kSingleDigitsNet,
    kSolidNoteheadsNet,
    kStemMiddlesNet,
    kStemNotesLinesNet,
    kStemNotesSpacesNet,
    kPedalsNet,
    kWholeNotesOnLineNet,
    kWholeNotesOnSpaceNet,
    kWholeNotesNet,
};

// Class of an example whose every output is trained towards -1: other ink shown to a net without a "none"
// class (MusicalSymbolsNet), so that its margin stays small.
constexpr int kOtherInkClass = -1;
// "None of the net's symbols" in every net that has it.
constexpr int kNoneClass = 171;

struct SExampleBox {
    int net = 0;
    TBox box; // as the caller asks it, before the cutter's jitter
    int classId = kNoneClass;
};

// What a box maker sees of one page: its truth, the page as the recognition run loaded it, the grey page the
// nets read, and the cutter's generator (seeded per page, so a page's examples do not depend on the others).
struct SPageContext {
    const STruthPage& truth;
    const PageImage& page;
    const sagacor::Image& grey;
    std::mt19937& random;
};

// The class a net should answer for a truth symbol centred in its box, 0 when the symbol is none of the
// net's classes. The cutter labels the callers' recorded boxes with it: a recorded box centred on a truth
// symbol takes that symbol's class, any other box is "none" (other ink for MusicalSymbolsNet).
int SymbolNetClassOf(int net, const STruthSymbol& symbol); // the symbol nets below
int NoteNetClassOf(int net, const STruthSymbol& symbol);   // the note nets below

// The symbol nets: AllNet, DotNet, MusicalSymbolsNet, NetDigits, TimeSignNumbersNet, TrillNet, RestsNet,
// SemicircleTimeSignNet, SimileMarkNet, SingleDigitsNet and PedalsNet.
void AddSymbolNetBoxes(const SPageContext& context, std::vector<SExampleBox>& boxes);
// The note nets: FlagNet, NoteheadsNet, ShortTieNet, SolidNoteheadsNet, StemMiddlesNet, StemNotesLinesNet,
// StemNotesSpacesNet, WholeNotesOnLineNet, WholeNotesOnSpaceNet and WholeNotesNet.
void AddNoteNetBoxes(const SPageContext& context, std::vector<SExampleBox>& boxes);
// Labels the recorded boxes of the two note nets whose class a truth symbol alone does not tell, on their
// page: StemMiddlesNet (the truth has no stems; they are found in the page's ink) takes 191 for a box centred
// on a stem between its head and its free end, ShortTieNet takes 207 or 208 for a box centred on a short tie
// below or above its heads; their other boxes take kNoneClass. Boxes of other nets are left as they are.
void LabelNoteNetRecordedBoxes(const SPageContext& context, std::vector<SExampleBox>& recorded);

// One example of a linear glyph classifier: the 183 glyph features of the picture its caller builds.
enum ELinearClassifier : int { kJumpSignClassifier = 0, kNotePrefixClassifier = 1 };
constexpr int kGlyphFeatureCount = 183;

struct SFeatureExample {
    int classifier = 0;
    char label = '0'; // 'C', 'S', '0' for jump signs; '1', '0' for note prefixes
    TBox box;
    std::array<double, kGlyphFeatureCount> features{};
};

// The pictures of both linear classifiers on the page, cut as their callers cut them, with their features.
void AddLinearExamples(const SPageContext& context, std::vector<SFeatureExample>& examples);
