// The boxes of the symbol nets on one page: for each net, the truth's symbols of its classes in the box its
// caller asks about, and a bounded number of the boxes the caller asks about where none of them is.
#include "tools/classifiers/SymbolNetBoxes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/SymbolCodes.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/stavestart/LocMgrTimeSign.h"

namespace {

// Class ids of the system's code list that the symbol nets answer.
constexpr int kDotClass = 15;
constexpr int kWholeNoteClass = 97;
constexpr int kRestBlockClass = 112; // the musical-symbols net's whole and half rest
constexpr int kCommonTimeClass = 125;
constexpr int kCutTimeClass = 126;
constexpr int kPedClass = 158;
constexpr int kPedalStarClass = 159;
constexpr int kSimileClass = 193;
constexpr int kRestsBlockClass = 194; // the rests net's whole and half rest
constexpr int kQuarterRestUpperClass = 197;
constexpr int kQuarterRestLowerClass = 198;
constexpr int kTrillClass = 201;
constexpr int kTimeNumberBase = 171; // the time-signature numbers net answers 171 + the number
constexpr int kCharacterBase = 31;   // a character's class is its code - 31

// Examples of "none" (or other ink) per example of a net's classes on a page, with a floor so that a page
// without the net's symbols still shows it some of what is not one.
constexpr int kNegativesPerPositive = 3;
constexpr int kNegativesPerPage = 4;
// A quarter rest's upper or lower part, as the rest recogniser meets it before stretching it: this share of
// the rest's height from its top or bottom.
constexpr double kQuarterRestPartShare = 0.55;
// A grey value below this is ink.
constexpr int kInkBelow = 128;

bool IsKind(const STruthSymbol& symbol, std::string_view kind) {
    return symbol.kind == kind;
}

bool StartsWith(const STruthSymbol& symbol, std::string_view prefix) {
    return std::string_view(symbol.kind).starts_with(prefix);
}

// The class of a one-character text of the character nets (printable ASCII but space and apostrophe),
// 0 for any other text.
int CharacterClass(const std::string& text) {
    if (text.size() != 1)
        return 0;
    const int code = static_cast<unsigned char>(text[0]);
    return code > ' ' && code < 127 && code != '\'' ? code - kCharacterBase : 0;
}

bool IsDigitText(const std::string& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '9';
}

// A single character of the renderer's pages: in a text font, or (role "music-digit") the music font's.
bool IsCharacter(const STruthSymbol& symbol) {
    return IsKind(symbol, "character") && CharacterClass(symbol.text) != 0;
}

// The number a time-signature number net class stands for, 0 for a number outside its classes.
int TimeNumberClass(const std::string& digits) {
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int number = std::stoi(digits);
    return (number >= 2 && number <= 9) || number == 12 ? kTimeNumberBase + number : 0;
}

int MusicalSymbolClass(const STruthSymbol& symbol) {
    static const std::map<std::string_view, int> kClasses = {
        {"rest-whole", kRestBlockClass},
        {"rest-half", kRestBlockClass},
        {"rest-quarter", 114},
        {"rest-8th", 115},
        {"rest-16th", 116},
        {"rest-32nd", 117},
        {"accidental-sharp", 120},
        {"key-sharp", 120},
        {"accidental-flat", 121},
        {"key-flat", 121},
        {"accidental-natural", 122},
        {"key-natural", 122},
        {"accidental-double-flat", 123},
        {"accidental-double-sharp", 124},
        {"pedal-start", kPedClass},
        {"pedal-stop", kPedalStarClass},
        {"notehead-whole", kWholeNoteClass},
        {"time-common", kCommonTimeClass},
        {"time-cut", kCutTimeClass},
    };
    if (IsKind(symbol, "time-signature")) {
        const size_t slash = symbol.text.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 >= symbol.text.size() ||
            symbol.text.size() > 5)
            return 0;
        const std::string numerator = symbol.text.substr(0, slash),
                          denominator = symbol.text.substr(slash + 1);
        const auto digits = [](const std::string& s) {
            return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        return digits(numerator) && digits(denominator)
                   ? TimeSignatureCode(std::stoi(numerator), std::stoi(denominator))
                   : 0;
    }
    const auto found = kClasses.find(symbol.kind);
    return found != kClasses.end() ? found->second : 0;
}

int RestClass(const STruthSymbol& symbol) {
    static const std::map<std::string_view, int> kClasses = {
        {"rest-whole", kRestsBlockClass},
        {"rest-half", kRestsBlockClass},
        {"rest-quarter", 114},
        {"rest-8th", 115},
        {"rest-16th", 116},
        {"rest-32nd", 117},
    };
    const auto found = kClasses.find(symbol.kind);
    return found != kClasses.end() ? found->second : 0;
}

// ---- Page geometry

int Round(double value) {
    return int(std::lround(value));
}

int CentreX(const TBox& box) {
    return (2 * box.x + box.width - 1) / 2;
}

int CentreY(const TBox& box) {
    return (2 * box.y + box.height - 1) / 2;
}

// The square of that side centred on the box's centre, as the rest, trill and simile callers place theirs.
TBox CentredSquare(const TBox& box, int side) {
    return TBox{CentreX(box) - side / 2, CentreY(box) - side / 2, side, side};
}

// The staff a symbol belongs to: the truth's when it gives one, else the staff whose band is nearest to
// the symbol's centre; null on a page without staves.
const STruthStaff* StaffOf(const STruthPage& truth, const STruthSymbol& symbol) {
    if (symbol.staff >= 0 && size_t(symbol.staff) < truth.staves.size())
        return &truth.staves[size_t(symbol.staff)];
    const double x = CentreX(symbol.box), y = CentreY(symbol.box);
    const STruthStaff* nearest = nullptr;
    double best = 0;
    for (const STruthStaff& staff : truth.staves) {
        const double top = staff.LineYAt(0, x), bottom = staff.LineYAt(4, x);
        const double distance = y < top ? top - y : y > bottom ? y - bottom : 0.0;
        if (nearest == nullptr || distance < best) {
            nearest = &staff;
            best = distance;
        }
    }
    return nearest;
}

// The row the recognisers give a staff line whose centre the truth puts at y: the first of the rows it
// covers most of.
int LineRow(double y) {
    return int(std::floor(y));
}

// Rows of the top and the bottom line at column x, as the recognisers' stave band gives them.
std::pair<int, int> StaffBand(const STruthStaff& staff, int x) {
    return {LineRow(staff.LineYAt(0, x)), LineRow(staff.LineYAt(4, x))};
}

class CInk {
public:
    explicit CInk(const sagacor::Image& grey) : m_grey(grey) {}
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < int(m_grey.width()) && y < int(m_grey.height()) &&
               m_grey(unsigned(x), unsigned(y)) < kInkBelow;
    }
    // The box shrunk to the ink inside it; empty when it holds none. Rows for which skipRow is true do not
    // count.
    template <typename TSkip> TBox Tighten(const TBox& box, TSkip skipRow) const {
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (int y = box.y; y < box.y + box.height; ++y) {
            if (skipRow(y))
                continue;
            for (int x = box.x; x < box.x + box.width; ++x)
                if (At(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        }
        return left > right ? TBox{} : TBox{left, top, right - left + 1, bottom - top + 1};
    }
    TBox Tighten(const TBox& box) const {
        return Tighten(box, [](int) { return false; });
    }
    bool RowHasInk(int y, int left, int right) const {
        for (int x = left; x <= right; ++x)
            if (At(x, y))
                return true;
        return false;
    }
    // The column runs of ink in the box (columns without ink between them), each shrunk to its ink.
    std::vector<TBox> ColumnRuns(const TBox& box) const {
        std::vector<TBox> runs;
        int start = -1;
        for (int x = box.x; x <= box.x + box.width; ++x) {
            bool inked = false;
            for (int y = box.y; x < box.x + box.width && y < box.y + box.height && !inked; ++y)
                inked = At(x, y);
            if (inked && start < 0)
                start = x;
            if (!inked && start >= 0) {
                runs.push_back(Tighten(TBox{start, box.y, x - start, box.height}));
                start = -1;
            }
        }
        return runs;
    }

private:
    const sagacor::Image& m_grey;
};

// The symbol's box as the classifier pass refines it: the ink of the symbol, the staff lines through it not
// counted, except where they join the symbol's ink above or below it.
TBox SymbolInkBox(const CInk& ink, const TBox& truthBox, const STruthStaff* staff) {
    const TBox search{truthBox.x - 1, truthBox.y - 1, truthBox.width + 2, truthBox.height + 2};
    const int x = CentreX(truthBox);
    const double halfLine = staff != nullptr ? 0.5 + 0.08 * staff->Spacing() : 0.0;
    const auto onLine = [&](int y) {
        if (staff == nullptr)
            return false;
        for (int i = 0; i < 5; ++i)
            if (std::fabs(y - staff->LineYAt(i, x)) <= halfLine)
                return true;
        return false;
    };
    TBox box = ink.Tighten(search, onLine);
    if (box.IsEmpty())
        return box;
    const int right = box.x + box.width - 1;
    while (box.y > search.y && onLine(box.y - 1) && ink.RowHasInk(box.y - 1, box.x, right))
        --box.y, ++box.height;
    while (box.y + box.height < search.y + search.height && onLine(box.y + box.height) &&
           ink.RowHasInk(box.y + box.height, box.x, right))
        ++box.height;
    return box;
}

// The pedal net's box: the fitted box made square with its larger side about its centre, then grown by an
// eighth of that side on every side.
TBox PedalNetBox(const TBox& fitted) {
    TBox box = fitted;
    if (box.width < box.height) {
        box.x -= (box.height - box.width) / 2;
        box.width = box.height;
    } else {
        box.y -= (box.width - box.height) / 2;
        box.height = box.width;
    }
    const int e = box.width / 8;
    return TBox{box.x - e, box.y - e, box.width + 2 * e, box.height + 2 * e};
}

// The trill net's box: a square of twice the larger side of the letters' box, on its centre.
TBox TrillNetBox(const TBox& letters) {
    return CentredSquare(letters, 2 * std::max(letters.width, letters.height));
}

// The box of a digit pair as the time-signature page pass grows it: the digits' columns, from the top line
// to the bottom line, grown over the digits' ink beyond the lines.
TBox DigitPairBox(const CInk& ink, const TBox& truthDigits, const STruthStaff& staff) {
    const TBox tight = ink.Tighten(truthDigits);
    const TBox& digits = tight.IsEmpty() ? truthDigits : tight;
    const auto [top, bottom] = StaffBand(staff, CentreX(digits));
    const int y0 = std::min(top, digits.y);
    const int y1 = std::max(bottom, digits.y + digits.height - 1);
    return TBox{digits.x, y0, digits.width, y1 - y0 + 1};
}

// Appends the page's examples of "none" for a net, at most kNegativesPerPositive per example of its
// classes (and kNegativesPerPage on any page), drawn by the page's generator.
void AddBoundedNegatives(std::vector<SExampleBox>& out, std::vector<SExampleBox>& negatives, size_t positives,
                         std::mt19937& random) {
    const size_t keep =
        std::min(negatives.size(), std::max<size_t>(kNegativesPerPositive * positives, kNegativesPerPage));
    for (size_t i = 0; i < keep; ++i) {
        const size_t pick = i + size_t(random() % (negatives.size() - i));
        std::swap(negatives[i], negatives[pick]);
        out.push_back(negatives[i]);
    }
}

// The examples of one net on a page.
struct SNetExamples {
    std::vector<SExampleBox> positives;
    std::vector<SExampleBox> negatives;
};

} // namespace

std::vector<STruthSymbol> JoinedTruthSymbols(const STruthPage& truth) {
    // Time digits of a staff whose columns overlap are one signature; its digits above the middle line are
    // the numerator, those below the denominator.
    std::vector<const STruthSymbol*> digits;
    for (const STruthSymbol& symbol : truth.symbols)
        if (IsKind(symbol, "time-digit") && IsDigitText(symbol.text))
            digits.push_back(&symbol);
    std::stable_sort(digits.begin(), digits.end(), [](const STruthSymbol* a, const STruthSymbol* b) {
        return a->staff != b->staff ? a->staff < b->staff : a->box.x < b->box.x;
    });
    std::vector<STruthSymbol> joined;
    for (size_t first = 0; first < digits.size();) {
        const STruthStaff* staff = StaffOf(truth, *digits[first]);
        TBox bounds = digits[first]->box;
        size_t end = first + 1;
        while (end < digits.size() && digits[end]->staff == digits[first]->staff &&
               digits[end]->box.x <= bounds.x + bounds.width + (staff ? Round(staff->Spacing() / 2) : 0)) {
            bounds = UnionBox(bounds, digits[end]->box);
            ++end;
        }
        STruthSymbol upper, lower;
        const double middle = staff != nullptr ? staff->LineYAt(2, CentreX(bounds)) : CentreY(bounds);
        for (size_t i = first; i < end; ++i) {
            STruthSymbol& part = CentreY(digits[i]->box) < middle ? upper : lower;
            part.box = UnionBox(part.box, digits[i]->box);
            part.text += digits[i]->text;
        }
        for (STruthSymbol* part : {&upper, &lower}) {
            if (part->box.IsEmpty())
                continue;
            part->kind = "time-number";
            part->staff = digits[first]->staff;
            part->measure = digits[first]->measure;
            joined.push_back(*part);
        }
        if (!upper.box.IsEmpty() && !lower.box.IsEmpty()) {
            STruthSymbol signature;
            signature.kind = "time-signature";
            signature.box = bounds;
            signature.staff = digits[first]->staff;
            signature.measure = digits[first]->measure;
            signature.text = upper.text + "/" + lower.text;
            joined.push_back(signature);
        }
        first = end;
    }
    return joined;
}

int SymbolNetClassOf(int net, const STruthSymbol& symbol) {
    switch (net) {
    case kAllNet:
        return IsCharacter(symbol) && symbol.role != "music-digit" ? CharacterClass(symbol.text) : 0;
    case kDotNet:
        return IsKind(symbol, "dot") || IsKind(symbol, "staccato") ? kDotClass : 0;
    case kMusicalSymbolsNet:
        return MusicalSymbolClass(symbol);
    case kNetDigits:
        return (IsCharacter(symbol) || IsKind(symbol, "time-digit") || IsKind(symbol, "number")) &&
                       IsDigitText(symbol.text)
                   ? CharacterClass(symbol.text)
                   : 0;
    case kTimeSignNumbersNet:
        return IsKind(symbol, "time-number") || IsKind(symbol, "time-digit") ? TimeNumberClass(symbol.text)
                                                                             : 0;
    case kTrillNet:
        return IsKind(symbol, "trill") ? kTrillClass : 0;
    case kRestsNet:
        return RestClass(symbol);
    case kSemicircleTimeSignNet:
        return IsKind(symbol, "time-common") ? kCommonTimeClass
               : IsKind(symbol, "time-cut")  ? kCutTimeClass
                                             : 0;
    case kSimileMarkNet:
        return IsKind(symbol, "measure-repeat") ? kSimileClass : 0;
    case kSingleDigitsNet:
        return IsCharacter(symbol) && symbol.text[0] >= '1' && symbol.text[0] <= '5'
                   ? CharacterClass(symbol.text)
                   : 0;
    case kPedalsNet:
        return IsKind(symbol, "pedal-start") ? kPedClass : IsKind(symbol, "pedal-stop") ? kPedalStarClass : 0;
    default:
        return 0;
    }
}

void AddSymbolNetBoxes(const SPageContext& context, std::vector<SExampleBox>& boxes) {
    const STruthPage& truth = context.truth;
    const CInk ink(context.grey);
    std::map<int, SNetExamples> nets;
    const auto add = [&](int net, const TBox& box, int classId) {
        SNetExamples& examples = nets[net];
        const bool negative = classId == kNoneClass || classId == kOtherInkClass;
        (negative ? examples.negatives : examples.positives).push_back(SExampleBox{net, box, classId});
    };

    // Characters: the renderer's single characters, and the letters of words and numbers whose ink splits
    // into exactly their letters.
    std::vector<STruthSymbol> characters;
    for (const STruthSymbol& symbol : truth.symbols) {
        if (IsCharacter(symbol)) {
            STruthSymbol character = symbol;
            const TBox tight = ink.Tighten(symbol.box);
            if (!tight.IsEmpty())
                character.box = tight;
            characters.push_back(character);
            continue;
        }
        if (IsKind(symbol, "time-digit") && IsDigitText(symbol.text)) {
            STruthSymbol digit = symbol;
            const TBox tight = ink.Tighten(symbol.box);
            if (!tight.IsEmpty())
                digit.box = tight;
            digit.role = "music-digit";
            characters.push_back(digit);
            continue;
        }
        if (!IsKind(symbol, "lyric-word") && !IsKind(symbol, "text-word") && !IsKind(symbol, "number"))
            continue;
        if (symbol.text.empty() || !std::all_of(symbol.text.begin(), symbol.text.end(), [](char c) {
                return CharacterClass(std::string(1, c)) != 0;
            }))
            continue;
        const std::vector<TBox> runs = ink.ColumnRuns(symbol.box);
        if (runs.size() != symbol.text.size())
            continue;
        for (size_t i = 0; i < runs.size(); ++i) {
            STruthSymbol letter;
            letter.kind = "character";
            letter.box = runs[i];
            letter.staff = symbol.staff;
            letter.text = std::string(1, symbol.text[i]);
            characters.push_back(letter);
        }
    }
    for (const STruthSymbol& character : characters) {
        const bool musicDigit = character.role == "music-digit";
        if (!musicDigit)
            add(kAllNet, character.box, CharacterClass(character.text));
        if (IsDigitText(character.text))
            add(kNetDigits, character.box, CharacterClass(character.text));
        // The single-digit net reads the text fonts' characters.
        const int single = SymbolNetClassOf(kSingleDigitsNet, character);
        if (!musicDigit)
            add(kSingleDigitsNet, character.box, single != 0 ? single : kNoneClass);
    }

    std::vector<STruthSymbol> symbols = truth.symbols;
    const std::vector<STruthSymbol> joined = JoinedTruthSymbols(truth);
    symbols.insert(symbols.end(), joined.begin(), joined.end());
    for (const STruthSymbol& symbol : symbols) {
        const STruthStaff* staff = StaffOf(truth, symbol);
        const TBox& box = symbol.box;
        const int x = CentreX(box);
        const auto [top, bottom] = staff != nullptr ? StaffBand(*staff, x) : std::pair<int, int>{0, 0};
        const int staveHeight = bottom - top;
        const bool inStaff = staff != nullptr && CentreY(box) >= top && CentreY(box) <= bottom;
        const double spacing = staff != nullptr ? staff->Spacing() : 0.0;

        // The dot test: a stave-height square on the candidate.
        if (staveHeight > 0) {
            if (SymbolNetClassOf(kDotNet, symbol) != 0) {
                add(kDotNet, DotTestSquare(box, staveHeight), kDotClass);
            } else if (StartsWith(symbol, "notehead") || StartsWith(symbol, "accidental") ||
                       IsKind(symbol, "number")) {
                add(kDotNet, DotTestSquare(box, staveHeight), kNoneClass);
            } else if (IsKind(symbol, "flag")) {
                // The stem end at the flag's tip, and the flag's outer end.
                add(kDotNet, DotTestSquare(TBox{x, box.y, 1, 1}, staveHeight), kNoneClass);
                add(kDotNet, DotTestSquare(TBox{x, box.y + box.height - 1, 1, 1}, staveHeight), kNoneClass);
            } else if (IsKind(symbol, "slur") || IsKind(symbol, "tie") || IsKind(symbol, "hairpin")) {
                const int y = CentreY(box);
                add(kDotNet, DotTestSquare(TBox{box.x, y, 1, 1}, staveHeight), kNoneClass);
                add(kDotNet, DotTestSquare(TBox{box.x + box.width - 1, y, 1, 1}, staveHeight), kNoneClass);
            }
        }

        // The classifier pass: the symbol's refined box. Other leftover ink of a size the pass classifies
        // is shown with every output at -1.
        if (const int musical = SymbolNetClassOf(kMusicalSymbolsNet, symbol); musical != 0) {
            const TBox refined = SymbolInkBox(ink, box, staff);
            if (!refined.IsEmpty())
                add(kMusicalSymbolsNet, refined, musical);
        } else if (StartsWith(symbol, "notehead") || IsKind(symbol, "flag") || StartsWith(symbol, "clef") ||
                   IsKind(symbol, "dynamic") || IsKind(symbol, "text-word") || IsKind(symbol, "number") ||
                   IsKind(symbol, "lyric-word") || IsKind(symbol, "trill") || IsKind(symbol, "fermata") ||
                   IsKind(symbol, "segno") || IsKind(symbol, "coda")) {
            const TBox refined = SymbolInkBox(ink, box, staff);
            const int half = int(spacing) / 2;
            // The pass sets aside boxes too small or too large for the net.
            if (!refined.IsEmpty() && refined.height > half && refined.width > half &&
                refined.width < int(5.5 * spacing) && refined.height < int(10 * spacing))
                add(kMusicalSymbolsNet, refined, kOtherInkClass);
        }

        // The time-signature page pass: the halves of a digit pair, and the window of a common-time sign.
        if (staff != nullptr && IsKind(symbol, "time-signature")) {
            const TBox pair = DigitPairBox(ink, box, *staff);
            const std::array<TBox, 2> halves =
                TimeSignNumberHalves(pair, Round(spacing), LineRow(staff->LineYAt(2, CentreX(pair))));
            const size_t slash = symbol.text.find('/');
            const int numerator = TimeNumberClass(symbol.text.substr(0, slash));
            const int denominator = TimeNumberClass(symbol.text.substr(slash + 1));
            add(kTimeSignNumbersNet, halves[0], numerator != 0 ? numerator : kNoneClass);
            add(kTimeSignNumbersNet, halves[1], denominator != 0 ? denominator : kNoneClass);
        } else if (staff != nullptr && inStaff &&
                   (StartsWith(symbol, "key-") || StartsWith(symbol, "accidental") ||
                    StartsWith(symbol, "notehead"))) {
            const TBox pair = DigitPairBox(ink, box, *staff);
            const std::array<TBox, 2> halves =
                TimeSignNumberHalves(pair, Round(spacing), LineRow(staff->LineYAt(2, CentreX(pair))));
            add(kTimeSignNumbersNet, halves[CentreY(box) < staff->LineYAt(2, x) ? 0 : 1], kNoneClass);
        }
        if (staff != nullptr && staveHeight > 0) {
            if (const int semicircle = SymbolNetClassOf(kSemicircleTimeSignNet, symbol); semicircle != 0)
                add(kSemicircleTimeSignNet, SemicircleTimeSignWindow(box, top, bottom), semicircle);
            else if (inStaff && (StartsWith(symbol, "notehead") || IsKind(symbol, "clef-C") ||
                                 IsKind(symbol, "text-word") || StartsWith(symbol, "key-")))
                add(kSemicircleTimeSignNet, SemicircleTimeSignWindow(box, top, bottom), kNoneClass);
        }

        // The rest recogniser: a square of the stave's height (both lines counted) on the candidate; a
        // quarter rest also as its upper and its lower part.
        if (staveHeight > 0) {
            const int side = staveHeight + 1;
            if (const int rest = RestClass(symbol); rest != 0) {
                add(kRestsNet, CentredSquare(box, side), rest);
                if (IsKind(symbol, "rest-quarter")) {
                    const int part = std::max(1, Round(box.height * kQuarterRestPartShare));
                    add(kRestsNet, CentredSquare(TBox{box.x, box.y, box.width, part}, side),
                        kQuarterRestUpperClass);
                    add(kRestsNet,
                        CentredSquare(TBox{box.x, box.y + box.height - part, box.width, part}, side),
                        kQuarterRestLowerClass);
                }
            } else if (StartsWith(symbol, "accidental") || StartsWith(symbol, "clef") ||
                       IsKind(symbol, "dynamic") || IsKind(symbol, "notehead-whole") ||
                       IsKind(symbol, "dot") || IsKind(symbol, "text-word")) {
                add(kRestsNet, CentredSquare(box, side), kNoneClass);
            }
        }

        // The simile-mark finder: a square of the stave's height and one on the finder's box.
        if (staveHeight > 0) {
            if (SymbolNetClassOf(kSimileMarkNet, symbol) != 0)
                add(kSimileMarkNet, CentredSquare(box, staveHeight + 1), kSimileClass);
            else if (IsKind(symbol, "rest-whole") || IsKind(symbol, "notehead-whole") ||
                     (IsKind(symbol, "number") && symbol.role == "rest-count") ||
                     (inStaff && StartsWith(symbol, "accidental")))
                add(kSimileMarkNet, CentredSquare(box, staveHeight + 1), kNoneClass);
        }

        // The trill sub-recogniser and the dynamics matcher's pedal marks, against the other letters and
        // words around the staves.
        const bool wording = IsKind(symbol, "dynamic") || IsKind(symbol, "text-word") ||
                             (IsKind(symbol, "number") && symbol.role != "measure-number");
        if (SymbolNetClassOf(kTrillNet, symbol) != 0)
            add(kTrillNet, TrillNetBox(box), kTrillClass);
        else if (wording)
            add(kTrillNet, TrillNetBox(box), kNoneClass);
        if (const int pedal = SymbolNetClassOf(kPedalsNet, symbol); pedal != 0)
            add(kPedalsNet, PedalNetBox(box), pedal);
        else if (IsKind(symbol, "dynamic") || IsKind(symbol, "text-word"))
            add(kPedalsNet, PedalNetBox(box), kNoneClass);
    }

    // Nets in member order, each net's examples of its classes before its bounded examples of "none".
    for (auto& [net, examples] : nets) {
        boxes.insert(boxes.end(), examples.positives.begin(), examples.positives.end());
        AddBoundedNegatives(boxes, examples.negatives, examples.positives.size(), context.random);
    }
}
