// The example boxes of the note nets: FlagNet, NoteheadsNet, ShortTieNet, SolidNoteheadsNet, StemMiddlesNet,
// StemNotesLinesNet, StemNotesSpacesNet, WholeNotesOnLineNet, WholeNotesOnSpaceNet and WholeNotesNet.
//
// Each net is shown the box its caller in the note recognition asks about, placed on what the truth says is
// there. The truth has note heads, flags and ties but no stems, so the stems are found in the page's ink
// beside the heads (and beside the flags). Negatives are the same boxes where the caller meets other ink:
// beside stems where no head is, on accidentals, rests, dots, flags, stem ends, barlines, letters and the
// empty stave. A negative whose centre comes near one of the net's own symbols is dropped, and each net
// takes at most kNegativesPerPositive negatives per positive of the page (plus kNegativeFloor), chosen by
// the page's generator.
//
// Order on a page: the page's heads, stems and flags are gathered first (PageNotes.h); then each net's
// positives and its negative candidates; then the net's negatives are thinned and everything is appended, net
// by net.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Arithmetic.h"
#include "recognition/engine/LocStave.h"
#include "recognition/notes/LocNote.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/PageNotes.h"

namespace {

// Class ids of the note nets beyond the heads' (the system's symbol code list).
constexpr int kStemMiddleClass = 191;
constexpr int kOneFlagClass = 202; // 201 + the number of flags
constexpr int kTieBelowClass = 207;
constexpr int kTieAboveClass = 208;

// A negative whose centre lies within this many spacings of one of the net's own symbols is dropped: the
// square would show that symbol nearly centred.
constexpr double kBlockSpacings = 0.75;
// Negatives a net keeps per page: at most this many per positive, plus the floor.
constexpr int kNegativesPerPositive = 3;
constexpr int kNegativeFloor = 4;
// Points of the empty stave tried per staff.
constexpr int kEmptyStavePoints = 3;
// Staff positions of the empty-stave points: from the space above the top line to the space below the
// bottom line.
constexpr int kFirstEmptyPosition = -1;
constexpr int kLastEmptyPosition = 9;
// Rows around a staff line's y that belong to the line.
constexpr double kLineSlackRows = 2.0;

bool IsKind(const STruthSymbol& symbol, std::string_view kind) {
    return symbol.kind == kind;
}

bool HasPrefix(const STruthSymbol& symbol, std::string_view prefix) {
    return std::string_view(symbol.kind).substr(0, prefix.size()) == prefix;
}

// FlagNet's class of a flag: 201 + its count where the truth gives the count as the flag's text (the
// renderer's pages), one flag where it does not (the development set's flags are eighths).
int FlagClassOf(const STruthSymbol& symbol) {
    if (symbol.text.size() == 1 && symbol.text[0] >= '1' && symbol.text[0] <= '5')
        return kOneFlagClass - 1 + (symbol.text[0] - '0');
    return kOneFlagClass;
}

bool IsStemmedHead(const STruthSymbol& symbol) {
    return IsKind(symbol, "notehead-solid") || IsKind(symbol, "notehead-open");
}

// The caller's squares, where no function of the recognisers makes them.

// The solid-head check of a head candidate: side 3d + 1 around the candidate's centre.
TBox SolidHeadSquare(const TBox& candidate, int spacing) {
    const int64_t side = 3 * int64_t(spacing) + 1;
    const int64_t x = (2 * int64_t(candidate.x) + candidate.width - 1) / 2 - side / 2;
    const int64_t y = (2 * int64_t(candidate.y) + candidate.height - 1) / 2 - side / 2;
    return TBox{ClampToInt32(x), ClampToInt32(y), ClampToInt32(side), ClampToInt32(side)};
}

// The flag count's square: side H, centred on the stem's columns (left and right exclusive) and on the
// rows of the flag box (its top row and its bottom row).
TBox FlagSquare(int stemLeft, int stemRight, int flagTop, int flagBottomRow, int staveHeight) {
    return TBox{(stemLeft + stemRight) / 2 - staveHeight / 2, (flagTop + flagBottomRow) / 2 - staveHeight / 2,
                staveHeight, staveHeight};
}

// The short-tie check: a square of side H centred on the tie's box, clipped to the page.
TBox ShortTieSquare(const TBox& tie, int staveHeight, int pageWidth, int pageHeight) {
    TBox square{(2 * tie.x + tie.width - 1) / 2 - staveHeight / 2,
                (2 * tie.y + tie.height - 1) / 2 - staveHeight / 2, staveHeight, staveHeight};
    const int right = std::min(square.x + square.width, pageWidth);
    const int bottom = std::min(square.y + square.height, pageHeight);
    square.x = std::max(square.x, 0);
    square.y = std::max(square.y, 0);
    square.width = right - square.x;
    square.height = bottom - square.y;
    return square;
}

// The whole-note search's window at staff position p: (3d + 1) / 2 wide around column cx, from the row of
// position p - 1 to the row of p + 1; the net sees CentredSquareBox of it.
TBox WholeNoteWindow(const SStaff& staff, int p, double cx) {
    const int width = (3 * staff.spacing + 1) / 2;
    const int top = RoundToPixel(staff.PositionY(p - 1, cx));
    const int bottom = RoundToPixel(staff.PositionY(p + 1, cx));
    return TBox{RoundToPixel(cx) - width / 2, top, width, bottom - top + 1};
}

// One net's examples of a page: its positives, the places where its own symbols stand (a negative centred
// inside one is dropped) and its negative candidates.
class CNetExamples {
public:
    explicit CNetExamples(int net) : m_net(net) {}

    void AddPositive(const TBox& box, int classId, double blockRadius) {
        if (box.IsEmpty())
            return;
        m_positives.push_back(SExampleBox{m_net, box, classId});
        Block(BoxAroundPoint(BoxCentreX(box), BoxCentreY(box), 2 * RoundToPixel(blockRadius) + 1,
                             2 * RoundToPixel(blockRadius) + 1));
    }
    void Block(const TBox& region) { m_blocked.push_back(region); }
    void AddNegative(const TBox& box) {
        if (!box.IsEmpty())
            m_negatives.push_back(box);
    }

    // Appends the positives inside the page and up to the net's share of the unblocked negatives inside it,
    // each box once.
    void AppendTo(std::vector<SExampleBox>& boxes, int pageWidth, int pageHeight, std::mt19937& random) {
        const auto inPage = [&](const TBox& box) {
            return !box.IsEmpty() && box.x >= 0 && box.y >= 0 && int64_t(box.x) + box.width <= pageWidth &&
                   int64_t(box.y) + box.height <= pageHeight;
        };
        std::set<std::tuple<int, int, int, int>> seen;
        const auto firstTime = [&](const TBox& box) {
            return seen.insert({box.x, box.y, box.width, box.height}).second;
        };
        int positives = 0;
        for (const SExampleBox& example : m_positives) {
            if (inPage(example.box) && firstTime(example.box)) {
                boxes.push_back(example);
                ++positives;
            }
        }
        std::vector<TBox> negatives;
        for (const TBox& box : m_negatives) {
            const int cx = RoundToPixel(BoxCentreX(box));
            const int cy = RoundToPixel(BoxCentreY(box));
            const bool blocked = std::any_of(m_blocked.begin(), m_blocked.end(), [&](const TBox& region) {
                return cx >= region.x && cx < region.x + region.width && cy >= region.y &&
                       cy < region.y + region.height;
            });
            if (!blocked && inPage(box) && firstTime(box))
                negatives.push_back(box);
        }
        std::shuffle(negatives.begin(), negatives.end(), random);
        negatives.resize(
            std::min(negatives.size(), size_t(kNegativesPerPositive * positives + kNegativeFloor)));
        for (const TBox& box : negatives)
            boxes.push_back(SExampleBox{m_net, box, kNoneClass});
    }

private:
    int m_net;
    std::vector<SExampleBox> m_positives;
    std::vector<TBox> m_blocked;
    std::vector<TBox> m_negatives;
};

// Everything a net's examples are made from.
struct SPageSources {
    const STruthPage& truth;
    const CPageInk& ink;
    const SPageNotes& notes;
    std::mt19937& random;

    const SStaff& StaffOf(int index) const { return notes.staves[size_t(index)]; }
    // A head-sized box (the page's median head) centred on a point.
    TBox HeadBoxAround(const SStaff& staff, double cx, double cy) const {
        return BoxAroundPoint(
            cx, cy, std::max(1, RoundToPixel(notes.headWidthPerMille * staff.exactSpacing / 1000.0)),
            std::max(1, RoundToPixel(notes.headHeightPerMille * staff.exactSpacing / 1000.0)));
    }
    double BlockRadius(const SStaff& staff) const { return kBlockSpacings * staff.exactSpacing; }
    int FlagHeight(const SStaff& staff) const {
        return std::max(1, RoundToPixel(notes.flagHeightPerMille * staff.exactSpacing / 1000.0));
    }
};

// The symbols other than heads that stand where a head test looks: accidentals, flags, dots and rests.
bool IsHeadLookalike(const STruthSymbol& symbol) {
    return HasPrefix(symbol, "accidental-") || HasPrefix(symbol, "key-") || HasPrefix(symbol, "rest-") ||
           IsKind(symbol, "flag") || IsKind(symbol, "dot") || IsKind(symbol, "staccato");
}

// Centres of a few points of each staff where no symbol of the truth stands, drawn from the generator.
std::vector<std::pair<int, TBox>> EmptyStavePoints(const SPageSources& page) {
    std::vector<std::pair<int, TBox>> points;
    for (size_t s = 0; s < page.notes.staves.size(); ++s) {
        const SStaff& staff = page.notes.staves[s];
        const int left = RoundToPixel(staff.lines->left + 2 * staff.exactSpacing);
        const int right = RoundToPixel(staff.lines->right - 2 * staff.exactSpacing);
        if (right <= left)
            continue;
        std::uniform_int_distribution<int> column(left, right);
        std::uniform_int_distribution<int> position(kFirstEmptyPosition, kLastEmptyPosition);
        for (int k = 0; k < kEmptyStavePoints; ++k) {
            const int x = column(page.random);
            const int p = position(page.random);
            const TBox core = page.HeadBoxAround(staff, x, staff.PositionY(p, x));
            const bool taken =
                std::any_of(page.truth.symbols.begin(), page.truth.symbols.end(),
                            [&](const STruthSymbol& symbol) { return symbol.box.Intersects(core); });
            if (!taken)
                points.emplace_back(int(s), core);
        }
    }
    return points;
}

// NoteheadsNet and SolidNoteheadsNet: the head test's square and the solid-head check's square on every
// solid and outline head; the same squares on head-sized boxes beside stems where no head is, on
// accidentals, flags, dots and rests, and on the empty stave.
void AddHeadNetBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples heads(kNoteheadsNet);
    CNetExamples solidHeads(kSolidNoteheadsNet);
    const auto addNegative = [&](const SStaff& staff, const TBox& headBox) {
        heads.AddNegative(CentredSquareBox(headBox, staff.spacing));
        solidHeads.AddNegative(SolidHeadSquare(headBox, staff.spacing));
    };
    for (const SHead& head : page.notes.heads) {
        if (head.classId == kWholeNoteClass)
            continue;
        const SStaff& staff = page.StaffOf(head.staff);
        heads.AddPositive(CentredSquareBox(head.box, staff.spacing), head.classId, page.BlockRadius(staff));
        solidHeads.AddPositive(SolidHeadSquare(head.box, staff.spacing), head.classId,
                               page.BlockRadius(staff));
    }
    for (const STruthSymbol& symbol : page.truth.symbols) {
        if (!IsHeadLookalike(symbol))
            continue;
        const int staff = NearestStaff(page.notes.staves, symbol.box);
        if (staff >= 0)
            addNegative(page.StaffOf(staff), page.HeadBoxAround(page.StaffOf(staff), BoxCentreX(symbol.box),
                                                                BoxCentreY(symbol.box)));
    }
    // Beside each stem, on the side of its heads, at every staff position between its ends.
    for (const SStem& stem : page.notes.stems) {
        if (stem.staff < 0)
            continue;
        const SStaff& staff = page.StaffOf(stem.staff);
        const TBox probe = page.HeadBoxAround(staff, 0, 0);
        const double x = stem.up ? stem.left - probe.width / 2.0 : stem.right + (probe.width - 1) / 2.0;
        const int first = staff.PositionAt(stem.top, stem.CentreX());
        const int last = staff.PositionAt(stem.bottom - 1, stem.CentreX());
        for (int p = first; p <= last; ++p)
            addNegative(staff, page.HeadBoxAround(staff, x, staff.PositionY(p, stem.CentreX())));
    }
    for (const auto& [staff, core] : EmptyStavePoints(page))
        addNegative(page.StaffOf(staff), core);
    heads.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
    solidHeads.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
}

// StemNotesLinesNet and StemNotesSpacesNet: the staff-position search's square on every head beside a
// stem, the head box made one spacing wide at the stem; the same squares at the positions along the stems
// (both sides) that no head of the stem takes or touches, as the search asks there. Heads on lines go to the
// line net, heads in spaces to the space net.
void AddStemNoteNetBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples onLines(kStemNotesLinesNet);
    CNetExamples inSpaces(kStemNotesSpacesNet);
    const auto netOf = [&](int position) -> CNetExamples& { return position % 2 == 0 ? onLines : inSpaces; };
    for (const SHead& head : page.notes.heads) {
        if (head.stem < 0)
            continue;
        const SStaff& staff = page.StaffOf(head.staff);
        const SStem& stem = page.notes.stems[size_t(head.stem)];
        TBox box = head.box;
        if (BoxCentreX(box) < stem.CentreX())
            box.x = box.x + box.width - staff.spacing;
        box.width = staff.spacing;
        netOf(head.position)
            .AddPositive(CentredSquareBox(box, staff.spacing), kOutlineHeadClass, page.BlockRadius(staff));
    }
    for (size_t s = 0; s < page.notes.stems.size(); ++s) {
        const SStem& stem = page.notes.stems[s];
        if (stem.staff < 0)
            continue;
        const SStaff& staff = page.StaffOf(stem.staff);
        const int height = page.HeadBoxAround(staff, 0, 0).height;
        const int first = staff.PositionAt(stem.top, stem.CentreX());
        const int last = staff.PositionAt(stem.bottom - 1, stem.CentreX());
        for (int p = first; p <= last; ++p) {
            // The search passes over the positions of the stem's heads and those its head boxes overlap.
            const bool taken =
                std::any_of(page.notes.heads.begin(), page.notes.heads.end(), [&](const SHead& head) {
                    return head.stem == int(s) && std::abs(head.position - p) <= 1;
                });
            if (taken)
                continue;
            const int top = RoundToPixel(staff.PositionY(p, stem.CentreX())) - height / 2;
            for (const int left : {stem.left - staff.spacing, stem.right})
                netOf(p).AddNegative(CentredSquareBox(TBox{left, top, staff.spacing, height}, staff.spacing));
        }
    }
    onLines.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
    inSpaces.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
}

// WholeNotesOnLineNet and WholeNotesOnSpaceNet: the whole-note search's square on the window at each whole
// note's staff position; the same windows at the neighbouring positions of whole notes (the other net), on
// outline heads, accidentals and rests, and on the empty stave.
void AddWholeNoteSearchBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples onLines(kWholeNotesOnLineNet);
    CNetExamples inSpaces(kWholeNotesOnSpaceNet);
    const auto netOf = [&](int position) -> CNetExamples& { return position % 2 == 0 ? onLines : inSpaces; };
    const auto square = [](const SStaff& staff, int p, double cx) {
        return CentredSquareBox(WholeNoteWindow(staff, p, cx), staff.spacing);
    };
    for (const SHead& head : page.notes.heads) {
        const SStaff& staff = page.StaffOf(head.staff);
        const double cx = BoxCentreX(head.box);
        if (head.classId == kWholeNoteClass) {
            netOf(head.position)
                .AddPositive(square(staff, head.position, cx), kWholeNoteClass, page.BlockRadius(staff));
            for (const int p : {head.position - 1, head.position + 1})
                netOf(p).AddNegative(square(staff, p, cx));
        } else if (head.classId == kOutlineHeadClass) {
            netOf(head.position).AddNegative(square(staff, head.position, cx));
        }
    }
    for (const STruthSymbol& symbol : page.truth.symbols) {
        if (!HasPrefix(symbol, "accidental-") && !HasPrefix(symbol, "key-") && !HasPrefix(symbol, "rest-"))
            continue;
        const int s = NearestStaff(page.notes.staves, symbol.box);
        if (s < 0)
            continue;
        const SStaff& staff = page.StaffOf(s);
        const double cx = BoxCentreX(symbol.box);
        const int p = staff.PositionAt(BoxCentreY(symbol.box), cx);
        netOf(p).AddNegative(square(staff, p, cx));
    }
    for (const auto& [s, core] : EmptyStavePoints(page)) {
        const SStaff& staff = page.StaffOf(s);
        const double cx = BoxCentreX(core);
        const int p = staff.PositionAt(BoxCentreY(core), cx);
        netOf(p).AddNegative(square(staff, p, cx));
    }
    onLines.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
    inSpaces.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
}

// WholeNotesNet: the whole-note finder's square on each whole note; the same square on outline and solid
// heads.
void AddWholeNoteFinderBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples wholeNotes(kWholeNotesNet);
    for (const SHead& head : page.notes.heads) {
        const SStaff& staff = page.StaffOf(head.staff);
        const TBox square = CentredSquareBox(head.box, staff.spacing);
        if (head.classId == kWholeNoteClass)
            wholeNotes.AddPositive(square, kWholeNoteClass, page.BlockRadius(staff));
        else
            wholeNotes.AddNegative(square);
    }
    wholeNotes.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
}

// The row where a slur or tie crosses a stem: the first thin ink run off the staff lines, just beside the
// stem, within the rows both share; nullopt when there is none.
std::optional<int> CrossingRow(const CPageInk& ink, const SStem& stem, const TBox& arc, const SStaff& staff) {
    const int x = stem.right + std::max(1, staff.spacing / 4);
    const int top = std::max(stem.top, arc.y);
    const int bottom = std::min(stem.bottom, arc.y + arc.height);
    for (int y = top; y < bottom; ++y) {
        const std::optional<std::pair<int, int>> run = ink.ColumnRun(x, y);
        if (!run)
            continue;
        const int middle = (run->first + run->second) / 2;
        if (run->second - run->first < staff.spacing / 2 && !staff.IsOnLine(middle, x, kLineSlackRows))
            return middle;
        y = run->second;
    }
    return std::nullopt;
}

// FlagNet: the flag count's square on each flagged stem's flag (its count where the truth tells it, else
// one: the development set's flags are eighths); the same square at the free ends of stems without a flag
// (beamed ones among them) and where slurs and ties cross stems.
void AddFlagNetBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples flags(kFlagNet);
    for (const SStem& stem : page.notes.stems) {
        if (stem.staff < 0)
            continue;
        const SStaff& staff = page.StaffOf(stem.staff);
        if (stem.flag >= 0) {
            const STruthSymbol& flagSymbol = page.truth.symbols[size_t(stem.flag)];
            const TBox& flag = flagSymbol.box;
            flags.AddPositive(
                FlagSquare(stem.left, stem.right, flag.y, flag.y + flag.height - 1, staff.height),
                FlagClassOf(flagSymbol), page.BlockRadius(staff));
            continue;
        }
        const int flagHeight = page.FlagHeight(staff);
        const int top = stem.up ? stem.top : stem.bottom - flagHeight;
        flags.AddNegative(FlagSquare(stem.left, stem.right, top, top + flagHeight - 1, staff.height));
    }
    for (const STruthSymbol& symbol : page.truth.symbols) {
        if (!IsKind(symbol, "slur") && !IsKind(symbol, "tie"))
            continue;
        for (const SStem& stem : page.notes.stems) {
            if (stem.staff < 0 || !stem.Box().Intersects(symbol.box))
                continue;
            const SStaff& staff = page.StaffOf(stem.staff);
            if (const std::optional<int> row = CrossingRow(page.ink, stem, symbol.box, staff)) {
                const int flagHeight = page.FlagHeight(staff);
                const int top = *row - flagHeight / 2;
                flags.AddNegative(FlagSquare(stem.left, stem.right, top, top + flagHeight - 1, staff.height));
            }
        }
    }
    flags.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
}

// The class of a tie no wider than its staff's height: 207 when it lies below the nearest head at its ends,
// 208 when above; nullopt for a wider tie or one without a head beside it.
std::optional<int> ShortTieClass(const SPageSources& page, const TBox& tie) {
    const int s = NearestStaff(page.notes.staves, tie);
    if (s < 0 || tie.width > page.StaffOf(s).height)
        return std::nullopt;
    const SStaff& staff = page.StaffOf(s);
    const SHead* nearest = nullptr;
    double nearestDistance = 0.0;
    for (const SHead& head : page.notes.heads) {
        if (head.staff != s || head.box.x > tie.x + tie.width + staff.spacing ||
            head.box.x + head.box.width < tie.x - staff.spacing)
            continue;
        const double distance = std::abs(BoxCentreY(head.box) - BoxCentreY(tie));
        if (distance <= 2.0 * staff.exactSpacing && (nearest == nullptr || distance < nearestDistance)) {
            nearest = &head;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr)
        return std::nullopt;
    return BoxCentreY(tie) > BoxCentreY(nearest->box) ? kTieBelowClass : kTieAboveClass;
}

// ShortTieNet: the tie check's square on every tie no wider than the stave height, 207 below its heads and
// 208 above them; the same square on short slurs and between neighbouring heads of one staff position with
// no tie between them, above and below.
void AddShortTieBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples ties(kShortTieNet);
    const int width = page.ink.Width();
    const int height = page.ink.Height();
    std::vector<TBox> tieBoxes;
    for (const STruthSymbol& symbol : page.truth.symbols) {
        const bool tie = IsKind(symbol, "tie");
        if (!tie && !IsKind(symbol, "slur"))
            continue;
        if (tie)
            tieBoxes.push_back(symbol.box);
        const int s = NearestStaff(page.notes.staves, symbol.box);
        if (s < 0 || symbol.box.width > page.StaffOf(s).height)
            continue;
        const SStaff& staff = page.StaffOf(s);
        const TBox square = ShortTieSquare(symbol.box, staff.height, width, height);
        if (!tie)
            ties.AddNegative(square);
        else if (const std::optional<int> classId = ShortTieClass(page, symbol.box))
            ties.AddPositive(square, *classId, page.BlockRadius(staff));
    }
    // Neighbouring heads of one staff position without a tie between them.
    for (const SHead& first : page.notes.heads) {
        const SStaff& staff = page.StaffOf(first.staff);
        const SHead* second = nullptr;
        for (const SHead& head : page.notes.heads) {
            if (head.staff != first.staff || head.position != first.position || head.box.x <= first.box.x)
                continue;
            if (second == nullptr || head.box.x < second->box.x)
                second = &head;
        }
        if (second == nullptr ||
            second->box.x - (first.box.x + first.box.width) > staff.height + staff.spacing)
            continue;
        // The rows where a tie of the two heads would lie, above or below them.
        const int left = RoundToPixel(BoxCentreX(first.box));
        const int cy = RoundToPixel(BoxCentreY(first.box));
        const TBox between{left, cy - 2 * staff.spacing, RoundToPixel(BoxCentreX(second->box)) - left + 1,
                           4 * staff.spacing + 1};
        const bool tied = std::any_of(tieBoxes.begin(), tieBoxes.end(),
                                      [&](const TBox& tie) { return tie.Intersects(between); });
        if (tied)
            continue;
        for (const int dy : {-staff.spacing, staff.spacing}) {
            const TBox arc{left, cy + dy - staff.spacing / 4, between.width, staff.spacing / 2 + 1};
            ties.AddNegative(ShortTieSquare(arc, staff.height, width, height));
        }
    }
    ties.AppendTo(boxes, width, height, page.random);
}

// A piece of ink inside a symbol's box: the first ink row of the given column, with its run; nullopt when
// the column holds none.
std::optional<std::pair<int, int>> FirstRunIn(const CPageInk& ink, const TBox& box, int x) {
    for (int y = box.y; y < box.y + box.height; ++y) {
        if (const std::optional<std::pair<int, int>> run = ink.ColumnRun(x, y))
            return run;
    }
    return std::nullopt;
}

// The tallest vertical stroke inside a box: its column and its middle row; nullopt for a box without ink.
std::optional<std::pair<int, int>> TallestStroke(const CPageInk& ink, const TBox& box) {
    std::optional<std::pair<int, int>> best;
    int bestLength = 0;
    for (int x = box.x; x < box.x + box.width; ++x) {
        for (int y = box.y; y < box.y + box.height; ++y) {
            const std::optional<std::pair<int, int>> run = ink.ColumnRun(x, y);
            if (!run)
                continue;
            const int bottom = std::min(run->second, box.y + box.height - 1);
            if (bottom - y + 1 > bestLength) {
                bestLength = bottom - y + 1;
                best = std::make_pair(x, (y + bottom) / 2);
            }
            y = run->second;
        }
    }
    return best;
}

// The barlines of a staff, as columns whose ink runs from its top line to its bottom line and no further
// than half a spacing beyond, away from every stem and every symbol of the truth: their middle rows.
std::vector<TBox> FindBarlines(const SPageSources& page, const SStaff& staff) {
    std::vector<TBox> barlines;
    const int first = std::max(0, RoundToPixel(staff.lines->left + staff.exactSpacing));
    const int last = std::min(page.ink.Width() - 1, RoundToPixel(staff.lines->right));
    const int slack = std::max(2, staff.spacing / 2);
    for (int x = first; x <= last; ++x) {
        const int top = RoundToPixel(staff.lines->LineYAt(0, x));
        const int bottom = RoundToPixel(staff.lines->LineYAt(4, x));
        const std::optional<std::pair<int, int>> run = page.ink.ColumnRun(x, (top + bottom) / 2);
        if (!run || run->first > top + 1 || run->second < bottom - 1 || run->first < top - slack ||
            run->second > bottom + slack)
            continue;
        const TBox column{x, run->first, 1, run->second - run->first + 1};
        const auto near = [&](const TBox& box) {
            return box.x - staff.spacing <= x && x < box.x + box.width + staff.spacing &&
                   box.y < column.y + column.height && column.y < box.y + box.height;
        };
        if (std::any_of(page.notes.stems.begin(), page.notes.stems.end(),
                        [&](const SStem& stem) { return near(stem.Box()); }) ||
            std::any_of(page.truth.symbols.begin(), page.truth.symbols.end(),
                        [&](const STruthSymbol& symbol) { return near(symbol.box); }))
            continue;
        if (!barlines.empty() && barlines.back().x + barlines.back().width == x)
            barlines.back().width += 1;
        else
            barlines.push_back(column);
    }
    return barlines;
}

// StemMiddlesNet: the stem-middle window on pieces of every stem between its head and its free end; the
// same window on barlines, on ledger lines between a head and its staff, on pieces of slurs and hairpins, on
// the tallest stroke of letters and numbers, and on the free ends of stems.
void AddStemMiddleBoxes(const SPageSources& page, std::vector<SExampleBox>& boxes) {
    CNetExamples middles(kStemMiddlesNet);
    for (const SStem& stem : page.notes.stems) {
        if (stem.staff < 0)
            continue;
        const SStaff& staff = page.StaffOf(stem.staff);
        const int d = staff.spacing;
        // The stem's middle part, and around it the stem (but for its ends) blocked for negatives.
        const int block = RoundToPixel(page.BlockRadius(staff));
        middles.Block(TBox{stem.left - block, stem.top + block, stem.right - stem.left + 2 * block,
                           stem.bottom - stem.top - 2 * block});
        const int from = std::min(stem.FreeEnd(), stem.HeadEnd()) + d;
        const int to = std::max(stem.FreeEnd(), stem.HeadEnd()) - d;
        if (to >= from) {
            const int pieces = std::max(1, (to - from) / (2 * d));
            for (int k = 0; k < pieces; ++k) {
                const int cy = from + (to - from) * (2 * k + 1) / (2 * pieces);
                const TBox piece{stem.left, cy - d / 2, stem.right - stem.left, d};
                middles.AddPositive(StemMiddleWindow(piece, d), kStemMiddleClass, page.BlockRadius(staff));
            }
        }
        const TBox end{stem.left, stem.FreeEnd() - d / 2, stem.right - stem.left, d};
        middles.AddNegative(StemMiddleWindow(end, d));
    }
    // Ledger lines between a head and its staff, where its stem does not run.
    for (const SHead& head : page.notes.heads) {
        const SStaff& staff = page.StaffOf(head.staff);
        const bool above = head.position <= -2;
        const bool below = head.position >= 10;
        if (!above && !below)
            continue;
        if (head.stem >= 0 && page.notes.stems[size_t(head.stem)].up != above)
            continue;
        const double cx = BoxCentreX(head.box);
        for (int p = above ? -2 : 10; above ? p > head.position : p < head.position; p += above ? -2 : 2) {
            const int y = RoundToPixel(staff.PositionY(p, cx));
            for (int dy = -2; dy <= 2; ++dy) {
                if (page.ink.At(RoundToPixel(cx), y + dy)) {
                    const TBox piece{head.box.x, y + dy - 1, head.box.width, 3};
                    middles.AddNegative(StemMiddleWindow(piece, staff.spacing));
                    break;
                }
            }
        }
    }
    for (const STruthSymbol& symbol : page.truth.symbols) {
        const int s = NearestStaff(page.notes.staves, symbol.box);
        if (s < 0)
            continue;
        const int d = page.StaffOf(s).spacing;
        if (IsKind(symbol, "slur") || IsKind(symbol, "hairpin")) {
            for (const int quarter : {1, 2, 3}) {
                const int x = symbol.box.x + symbol.box.width * quarter / 4;
                if (const std::optional<std::pair<int, int>> run = FirstRunIn(page.ink, symbol.box, x)) {
                    const TBox piece{x - d / 2, run->first, d, run->second - run->first + 1};
                    middles.AddNegative(StemMiddleWindow(piece, d));
                }
            }
        } else if (IsKind(symbol, "text-word") || IsKind(symbol, "lyric-word") || IsKind(symbol, "number")) {
            if (const std::optional<std::pair<int, int>> stroke = TallestStroke(page.ink, symbol.box)) {
                const TBox piece{stroke->first, stroke->second - d / 2, 1, d};
                middles.AddNegative(StemMiddleWindow(piece, d));
            }
        }
    }
    for (const SStaff& staff : page.notes.staves) {
        for (const TBox& barline : FindBarlines(page, staff))
            middles.AddNegative(StemMiddleWindow(barline, staff.spacing));
    }
    middles.AppendTo(boxes, page.ink.Width(), page.ink.Height(), page.random);
}

// How far, in pixels, the centre of a recorded box may lie from the symbol it is taken to be asked about.
constexpr double kRecordedCentreSlack = 2.0;

// 191 when (cx, cy) lies on a stem between its head and its free end (not within half a spacing of either
// end), kNoneClass otherwise.
int StemMiddleClassAt(const SPageSources& page, double cx, double cy) {
    for (const SStem& stem : page.notes.stems) {
        if (stem.staff < 0)
            continue;
        const int half = page.StaffOf(stem.staff).spacing / 2;
        if (cx >= stem.left - kRecordedCentreSlack && cx <= stem.right - 1 + kRecordedCentreSlack &&
            cy >= stem.top + half && cy <= stem.bottom - 1 - half)
            return kStemMiddleClass;
    }
    return kNoneClass;
}

// 207 or 208 when the box is centred on a short tie below or above its heads, kNoneClass otherwise.
int ShortTieClassAt(const SPageSources& page, const TBox& box) {
    for (const STruthSymbol& symbol : page.truth.symbols) {
        if (!IsKind(symbol, "tie") ||
            std::abs(BoxCentreX(symbol.box) - BoxCentreX(box)) > kRecordedCentreSlack ||
            std::abs(BoxCentreY(symbol.box) - BoxCentreY(box)) > kRecordedCentreSlack)
            continue;
        if (const std::optional<int> classId = ShortTieClass(page, symbol.box))
            return *classId;
    }
    return kNoneClass;
}

} // namespace

int NoteNetClassOf(int net, const STruthSymbol& symbol) {
    const bool solid = IsKind(symbol, "notehead-solid");
    const bool open = IsKind(symbol, "notehead-open");
    switch (net) {
    case kNoteheadsNet:
    case kSolidNoteheadsNet:
        return solid ? kSolidHeadClass : open ? kOutlineHeadClass : 0;
    case kStemNotesLinesNet:
    case kStemNotesSpacesNet:
        // A recorded box of these nets stands at a line (or a space) position already; a head centred in it
        // stands there too.
        return IsStemmedHead(symbol) ? kOutlineHeadClass : 0;
    case kWholeNotesOnLineNet:
    case kWholeNotesOnSpaceNet:
    case kWholeNotesNet:
        return IsKind(symbol, "notehead-whole") ? kWholeNoteClass : 0;
    case kFlagNet:
        return IsKind(symbol, "flag") ? FlagClassOf(symbol) : 0;
    default:
        // ShortTieNet's class depends on the heads beside the tie, and StemMiddlesNet's symbol, a stem, is
        // not in the truth: LabelNoteNetRecordedBoxes labels their recorded boxes on the page.
        return 0;
    }
}

void AddNoteNetBoxes(const SPageContext& context, std::vector<SExampleBox>& boxes) {
    const CPageInk ink(context.grey);
    const SPageNotes notes = ReadPageNotes(context.truth, ink);
    if (notes.staves.empty())
        return;
    const SPageSources page{context.truth, ink, notes, context.random};
    AddFlagNetBoxes(page, boxes);
    AddHeadNetBoxes(page, boxes);
    AddShortTieBoxes(page, boxes);
    AddStemMiddleBoxes(page, boxes);
    AddStemNoteNetBoxes(page, boxes);
    AddWholeNoteSearchBoxes(page, boxes);
    AddWholeNoteFinderBoxes(page, boxes);
}

void LabelNoteNetRecordedBoxes(const SPageContext& context, std::vector<SExampleBox>& recorded) {
    const bool asked = std::any_of(recorded.begin(), recorded.end(), [](const SExampleBox& box) {
        return box.net == kStemMiddlesNet || box.net == kShortTieNet;
    });
    if (!asked)
        return;
    const CPageInk ink(context.grey);
    const SPageNotes notes = ReadPageNotes(context.truth, ink);
    const SPageSources page{context.truth, ink, notes, context.random};
    for (SExampleBox& box : recorded) {
        if (box.net == kStemMiddlesNet)
            box.classId = StemMiddleClassAt(page, BoxCentreX(box.box), BoxCentreY(box.box));
        else if (box.net == kShortTieNet)
            box.classId = ShortTieClassAt(page, box.box);
    }
}
