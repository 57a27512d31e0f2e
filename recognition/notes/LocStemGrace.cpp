// The grace-note search left of a chord.
#include <algorithm>
#include <memory>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/NotePrefixClassifier.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/GraceStemSearch.h"
#include "recognition/notes/LocMgrGraceNotes.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {
// The classifier's answers that make a grace note (a single grace note and one with a slash). '0' (no
// grace note) and the answer to a picture no class claims make none.
constexpr char kGraceNote = '1';
constexpr char kSlashedGraceNote = '2';
// The lines read at a column.
constexpr int kLinesAsked = 5;
// The grace note's head: the lowest half head width (of an outline head) of its box.
constexpr int kHeadShare = 2;
// The head group holds no accidental: the note record's byte for none.
constexpr int kNoAccidentalByte = 255;
// The rows either side of a head's centre row its width is measured on: a quarter spacing.
constexpr int kRowReachShare = 4;
// A grace stem, its head included, is at most 3 spacings long; an ordinary stem is about 3.5.
constexpr int kMaxSmallStemSpacings = 3;
// A grace note stands at most this many (median) head widths before the chord it leads to.
constexpr int kMaxGapHeads = 3;
// A grace note's flag reaches about 2/3 of an ordinary head width right of its stem.
constexpr int kFlagReachThirds = 2;
// The chord a grace note leads to has its head within this many spacings of the grace head.
constexpr int kHeadFollowSpacings = 2;

// Whether the grace-note classifier takes the picture at found for a grace note, slashed or not.
bool AcceptedAsGraceNote(CLocPageHub& hub, CLocMgrGraceNotes& grace, const TShortRect& found) {
    const std::unique_ptr<CImage> picture = CutClassifierPicture(
        hub.GetPageImage(), TPixelRect{found.left, found.top, found.right, found.bottom});
    if (!picture)
        return false;
    CNotePrefixClassifier classifier(grace.GetClassifierTable());
    const char answer = classifier.Classify(*picture);
    return answer == kGraceNote || answer == kSlashedGraceNote;
}

// Records found as a grace item of the stave with one head group: one head at position with its accidental
// (the note record's byte, 0xff for none). 1 when recorded; 0 when the stave is unknown or grace refuses it.
int RecordGraceItem(CLocPageHub& hub, CLocMgrGraceNotes& grace, CLocStaveParams& params,
                    const TShortRect& found, int position, int accidentalByte) {
    const CLocStave* owner = hub.FindStaveByParams(&params);
    if (owner == nullptr)
        return 0;
    CLocMgrGraceNotes::TGraceItem* item = grace.AddItem(owner->GetStaveNumber(), found);
    if (item == nullptr)
        return 0;
    CLocNote note;
    note.InitWithBox(&hub, found, position, accidentalByte, 0);
    CLocStem group;
    group.Init(&hub, true);
    group.stemBox = found;
    group.box = found;
    group.AppendNote(note, true);
    item->headGroups.push_back(group);
    return 1;
}
} // namespace

int CLocStem::FindGraceStem(TShortRect& rect, const CLocStaveParams& params) const {
    const TStave* stave = params.GetStave();
    if (hub == nullptr || hub->GetRleImage() == nullptr || stave == nullptr)
        return 0;
    const TGraceSearchMeasures measures{params.GetSecondHeadMean(), stave->spacing};
    return ::FindGraceStem(*hub->GetRleImage(), rect, measures) ? 1 : 0;
}

int CLocStem::FindGraceNote(CLocMgrGraceNotes& grace, CLocStaveParams& params) {
    const TStave* stave = params.GetStave();
    const int headWidth = params.GetSecondHeadMean();
    if (hub == nullptr || stave == nullptr || stave->spacing < 1 || headWidth < 1)
        return 0;

    // 1. The search rectangle: its columns first, then the stave's lines at their middle.
    const TGraceSearchMeasures measures{headWidth, stave->spacing};
    TShortRect rect = GraceSearchRect(box, box.top, box.bottom - 1, measures);
    if (rect.right < rect.left)
        return 0;
    TStaveLines lines;
    lines.lineCount = kLinesAsked;
    lines.x = (rect.left + rect.right) / 2;
    InterpolateStaveLines(lines, *stave);
    const int last = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines) - 1;
    rect = GraceSearchRect(box, lines.y[0], lines.y[size_t(last)], measures);

    // 2. A grace stem with its head (rect then holds its last column and row).
    if (FindGraceStem(rect, params) != 1)
        return 0;
    TShortRect found;
    found.Set(rect.left, rect.top, rect.right + 1, rect.bottom + 1);

    // 3 and 4. The picture of the grace note goes to the classifier.
    if (!AcceptedAsGraceNote(*hub, grace, found))
        return 0;

    // 5. The item with its head group; the head's position from the lowest half head width of the box.
    TShortRect head = found;
    head.top = ClampToShort(found.bottom - 1 - headWidth / kHeadShare);
    return RecordGraceItem(*hub, grace, params, found, GetStaffPosition(params, head), kNoAccidentalByte);
}

THeadInk CLocStem::MeasureNoteInk(int n, const CLocStaveParams& params) const {
    const TStave* stave = params.GetStave();
    if (hub == nullptr || hub->GetRleImage() == nullptr || stave == nullptr || n < 0 ||
        n >= std::min(noteCount, kMaxNotes))
        return {};
    const TShortRect& head = notes[size_t(n)].headBox;
    return MeasureHeadInk(*hub->GetRleImage(), (head.left + head.right - 1) / 2,
                          (head.top + head.bottom - 1) / 2, stave->spacing / kRowReachShare);
}

bool CLocStem::HeadFollows(const CLocStaveParams& params, const THeadInk& staveMedian) const {
    const TStave* stave = params.GetStave();
    if (hub == nullptr || hub->GetRleImage() == nullptr || stave == nullptr || noteCount < 1)
        return false;
    // Past the grace note's own flag, up to a head starting one head width beyond the reach of a chord's
    // stem (a chord with its stem down starts at its head, whose first columns the stem makes too tall);
    // within two spacings of the grace head, as the chord's head may stand a few steps away.
    const int left = stemBox.right + staveMedian.width * kFlagReachThirds / 3;
    const int right = stemBox.right + (kMaxGapHeads + 2) * staveMedian.width;
    const TShortRect& head = notes[0].headBox;
    return HeadInkInColumns(*hub->GetRleImage(), left, right, (head.top + head.bottom - 1) / 2,
                            kHeadFollowSpacings * stave->spacing, staveMedian);
}

int CLocStem::FindSmallGraceChord(CLocMgrGraceNotes& grace, CLocStaveParams& params,
                                  const THeadInk& staveMedian, const CLocStem* next, int gapEnd) {
    const TStave* stave = params.GetStave();
    const int headWidth = params.GetSecondHeadMean();
    if (hub == nullptr || stave == nullptr || stave->spacing < 1 || headWidth < 1)
        return 0;
    // A single head at the lower end of an unbeamed stem.
    const auto beamed = [](const TLocEndBeams& end) { return end.leftCount + end.rightCount > 0; };
    if (noteCount != 1 || down != 0 || beamed(endBeams[0]) || beamed(endBeams[1]))
        return 0;
    if (stemBox.bottom - stemBox.top > kMaxSmallStemSpacings * stave->spacing)
        return 0;
    const THeadInk head = MeasureNoteInk(0, params);
    if (!IsSmallHead(head, staveMedian))
        return 0;
    // A stem standing close after it, or after the barline between them, is an ordinary chord. With none
    // there, the note leads to a head without a stem (a whole note), which the stem stages have not read
    // yet.
    const bool nextClose = next != nullptr && next->box.left >= stemBox.right &&
                           gapEnd - stemBox.right <= kMaxGapHeads * staveMedian.width;
    if (nextClose && (next->noteCount < 1 || IsSmallHead(next->MeasureNoteInk(0, params), staveMedian)))
        return 0;
    if (!nextClose && !HeadFollows(params, staveMedian))
        return 0;

    // The picture the stem search would cut: half a head width either side of the stem, its tip to the
    // head's bottom.
    const CLocNote& note = notes[0];
    const int column = (stemBox.left + stemBox.right - 1) / 2;
    const int headBottom = (note.headBox.top + note.headBox.bottom - 1) / 2 + (head.height + 1) / 2;
    TShortRect found;
    found.Set(std::max(column - headWidth / 2, 0), stemBox.top, column + headWidth / 2 + 1,
              std::max<int>(headBottom, stemBox.bottom));
    if (!AcceptedAsGraceNote(*hub, grace, found))
        return 0;
    // The item also covers the head box, so that the stem's own record goes with it.
    found.left = std::min(found.left, note.headBox.left);
    const int accidentalByte = note.accidental > 0 ? note.accidental & 0xff : kNoAccidentalByte;
    return RecordGraceItem(*hub, grace, params, found, note.position, accidentalByte);
}
