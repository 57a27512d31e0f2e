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
    const std::unique_ptr<CImage> picture = CutClassifierPicture(
        hub->GetPageImage(), TPixelRect{found.left, found.top, found.right, found.bottom});
    if (!picture)
        return 0;
    CNotePrefixClassifier classifier(grace.GetClassifierTable());
    const char answer = classifier.Classify(*picture);
    if (answer != kGraceNote && answer != kSlashedGraceNote)
        return 0;

    // 5. The item with its head group; the head's position from the lowest half head width of the box.
    TShortRect head = found;
    head.top = ClampToShort(found.bottom - 1 - headWidth / kHeadShare);
    const int position = GetStaffPosition(params, head);
    const CLocStave* owner = hub->FindStaveByParams(&params);
    if (owner == nullptr)
        return 0;
    CLocMgrGraceNotes::TGraceItem* item = grace.AddItem(owner->GetStaveNumber(), found);
    if (item == nullptr)
        return 0;
    CLocNote note;
    note.InitWithBox(hub, found, position, kNoAccidentalByte, 0);
    CLocStem group;
    group.Init(hub, true);
    group.stemBox = found;
    group.box = found;
    group.AppendNote(note, true);
    item->headGroups.push_back(group);
    return 1;
}
