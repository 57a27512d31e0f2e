/*
 * Defines each net as a name plus a list of class-id ranges, and lets the shared base class
 * translate between output numbers and class ids by walking that list. The ranges stand in output
 * order, so reordering them would change the meaning of every trained output behind the change.
 * Names and lists are held as views, not copies, and therefore have to be literals and constants
 * that live as long as the program.
 */
#include "recognition/classifiers/SagacorNets.h"

#include "recognition/classifiers/Sagacor.h"

namespace sagacor {

// Name and classes are set before Load runs, and virtual calls made during this constructor reach
// the overrides of this class, not those of a derived one. A derived net that overrode them again
// would not be heard here.
ClassListNet::ClassListNet(std::string_view name, std::span<const ClassRange> classes, bool loadNow)
    : m_name(name), m_classes(classes) {
    if (loadNow)
        Load();
}

// The folder is looked up on every call, so the result follows the latest Initialize. With folder
// "data" the dot net answers "data/dotNet", without an extension.
std::string ClassListNet::GetFileName() const {
    return GetDataFolder() + std::string(m_name);
}

int ClassListNet::GetOutputCount() const {
    int count = 0;
    // Both ends count, hence the + 1: the flag net has 5 ids in 202 .. 206 and one in 171 .. 171,
    // so 6 outputs.
    for (const ClassRange& range : m_classes)
        count += range.last - range.first + 1;
    return count;
}

int ClassListNet::GetClassId(int i) const {
    if (i < 0)
        return 0;
    // Each range that does not hold output i takes its size off i. For the flag net, output 5
    // passes the first range (size 5), becomes 0 and gives 171; output 6 runs off the end and
    // gives 0.
    for (const ClassRange& range : m_classes) {
        const int size = range.last - range.first + 1;
        if (i < size)
            return range.first + i;
        i -= size;
    }
    return 0;
}

namespace {

// 93 outputs covering the ids 2 .. 95 without 8. Output 0 is 34, the letter A (65 - 31), and
// output 52 is 17, the digit 0.
constexpr ClassRange kAllNetClasses[] = {{34, 59}, {66, 91}, {17, 26}, {2, 7},   {13, 13},
                                         {9, 12},  {14, 16}, {27, 33}, {60, 65}, {92, 95}};
constexpr ClassRange kDotNetClasses[] = {{15, 15}, {171, 171}};
constexpr ClassRange kFlagNetClasses[] = {{202, 206}, {171, 171}};
// Id 113 is left out, so output 16 is 112 but output 17 is 114; 70 outputs in all.
constexpr ClassRange kMusicalSymbolsNetClasses[] = {{96, 112}, {114, 166}};
constexpr ClassRange kNoteheadsNetClasses[] = {{169, 170}, {171, 171}};
constexpr ClassRange kNetDigitsClasses[] = {{17, 26}};
// Output 8 is 183, the number 12, because 10 and 11 have no class.
constexpr ClassRange kTimeSignNumbersNetClasses[] = {{173, 180}, {183, 183}, {171, 171}};
constexpr ClassRange kTrillNetClasses[] = {{201, 201}, {171, 171}};
// The ids 114 .. 117 also occur in the musical symbols net's list, so both nets can answer them.
constexpr ClassRange kRestsNetClasses[] = {{114, 117}, {194, 195}, {197, 200}, {171, 171}};
constexpr ClassRange kSemicircleTimeSignNetClasses[] = {{125, 126}, {171, 171}};
constexpr ClassRange kShortTieNetClasses[] = {{207, 208}, {171, 171}};
constexpr ClassRange kSimileMarkNetClasses[] = {{193, 193}, {171, 171}};
constexpr ClassRange kSingleDigitsNetClasses[] = {{18, 22}, {171, 171}};
constexpr ClassRange kSolidNoteheadsNetClasses[] = {{169, 170}, {171, 171}};
constexpr ClassRange kStemMiddlesNetClasses[] = {{191, 191}, {171, 171}};
constexpr ClassRange kStemNotesLinesNetClasses[] = {{169, 169}, {171, 171}};
constexpr ClassRange kStemNotesSpacesNetClasses[] = {{169, 169}, {171, 171}};
constexpr ClassRange kPedalsNetClasses[] = {{158, 159}, {171, 171}};
// The id 97 is shared by the three whole-note nets and lies within the musical symbols net's first
// range too.
constexpr ClassRange kWholeNotesOnLineNetClasses[] = {{97, 97}, {171, 171}};
constexpr ClassRange kWholeNotesOnSpaceNetClasses[] = {{97, 97}, {171, 171}};
constexpr ClassRange kWholeNotesNetClasses[] = {{97, 97}, {171, 171}};

} // namespace

// The name is the key under which LoadNets asks for the weights, so it must match the table's name
// exactly; here it is "all", not the class name.
AllNet::AllNet(bool loadNow) : ClassListNet("all", kAllNetClasses, loadNow) {}
DotNet::DotNet(bool loadNow) : ClassListNet("dotNet", kDotNetClasses, loadNow) {}
FlagNet::FlagNet(bool loadNow) : ClassListNet("flagNet", kFlagNetClasses, loadNow) {}
MusicalSymbolsNet::MusicalSymbolsNet(bool loadNow)
    : ClassListNet("musicalSymbolsNet", kMusicalSymbolsNetClasses, loadNow) {}
NoteheadsNet::NoteheadsNet(bool loadNow) : ClassListNet("noteheadsNet", kNoteheadsNetClasses, loadNow) {}
// This key does not follow the class name either.
NetDigits::NetDigits(bool loadNow) : ClassListNet("digitRecognitionNet", kNetDigitsClasses, loadNow) {}
TimeSignNumbersNet::TimeSignNumbersNet(bool loadNow)
    : ClassListNet("timeSignNumbersNet", kTimeSignNumbersNetClasses, loadNow) {}
// The capital T is part of the key; most of the other names start in lower case.
TrillNet::TrillNet(bool loadNow) : ClassListNet("TrillNet", kTrillNetClasses, loadNow) {}
RestsNet::RestsNet(bool loadNow) : ClassListNet("restsNet", kRestsNetClasses, loadNow) {}
SemicircleTimeSignNet::SemicircleTimeSignNet(bool loadNow)
    : ClassListNet("semicircleTimeSignNet", kSemicircleTimeSignNetClasses, loadNow) {}
ShortTieNet::ShortTieNet(bool loadNow) : ClassListNet("shortTieNet", kShortTieNetClasses, loadNow) {}
SimileMarkNet::SimileMarkNet(bool loadNow) : ClassListNet("SimileMarkNet", kSimileMarkNetClasses, loadNow) {}
SingleDigitsNet::SingleDigitsNet(bool loadNow)
    : ClassListNet("SingleDigitsNet", kSingleDigitsNetClasses, loadNow) {}
SolidNoteheadsNet::SolidNoteheadsNet(bool loadNow)
    : ClassListNet("solidNoteheadsNet", kSolidNoteheadsNetClasses, loadNow) {}
StemMiddlesNet::StemMiddlesNet(bool loadNow)
    : ClassListNet("stemMiddlesNet", kStemMiddlesNetClasses, loadNow) {}
StemNotesLinesNet::StemNotesLinesNet(bool loadNow)
    : ClassListNet("stemNotesLinesNet", kStemNotesLinesNetClasses, loadNow) {}
StemNotesSpacesNet::StemNotesSpacesNet(bool loadNow)
    : ClassListNet("stemNotesSpacesNet", kStemNotesSpacesNetClasses, loadNow) {}
PedalsNet::PedalsNet(bool loadNow) : ClassListNet("pedalsNet", kPedalsNetClasses, loadNow) {}
// The key has the plural "Lines" where the class name has "Line"; the net for spaces differs in
// the same way.
WholeNotesOnLineNet::WholeNotesOnLineNet(bool loadNow)
    : ClassListNet("wholeNotesOnLinesNet", kWholeNotesOnLineNetClasses, loadNow) {}
WholeNotesOnSpaceNet::WholeNotesOnSpaceNet(bool loadNow)
    : ClassListNet("wholeNotesOnSpacesNet", kWholeNotesOnSpaceNetClasses, loadNow) {}
WholeNotesNet::WholeNotesNet(bool loadNow) : ClassListNet("wholeNotesNet", kWholeNotesNetClasses, loadNow) {}

} // namespace sagacor
