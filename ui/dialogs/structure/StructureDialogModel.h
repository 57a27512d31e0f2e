#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class IPropertiesOwner;

// What the score-structure dialogs (System Manager, Spacing, Re-link) share without a window: the enabling
// of their six navigation buttons, the rule for unapplied changes when the user walks to another system, the
// shortening of list cells that do not fit, and the cut of a list row into cells.

// The six navigation buttons in their control order: 1029 "<< Prev Pa&rt" ... 1034 "Next &Part >>".
enum ENavigationButton : int { PrevPart = 0, PrevPage, PrevSystem, NextSystem, NextPage, NextPart };
constexpr int kNavigationButtonCount = 6;
constexpr int32_t kFirstNavigationId = 1029;

// Where the editor's current position stands, as the editor's navigation queries answer.
struct SNavigationPosition {
    bool hasPreviousPart = false;
    bool hasPreviousPage = false;
    bool hasPreviousSystem = false;
    bool hasNextSystem = false;
    bool hasNextPage = false;
    bool hasNextPart = false;
};

// Which of the six buttons are enabled: each by its query when enable is set, none otherwise.
std::array<bool, kNavigationButtonCount> NavigationEnabling(const SNavigationPosition& position, bool enable);

// The unapplied changes when the user navigates away from a system, decided by preference 769 ("When any
// 'prev' or 'next' button is selected": 0 ask, 1 apply, 2 discard) and, when it says ask, by the user.
class CPendingChangesRule {
public:
    static constexpr int32_t kPreference = 769;
    enum EPreference : int32_t { Ask = 0, Apply = 1, Discard = 2 };
    enum EOutcome { Proceed, ApplyAndProceed, DiscardAndProceed, Stop };
    // The user's answer to the three-button box: the button's result code (6 Apply, 7 Discard, 2 Cancel)
    // and whether "Do not display this dialog box in the future" was ticked.
    struct SAnswer {
        int result = 2;
        bool dontAskAgain = false;
    };
    static constexpr int kResultApply = 6, kResultDiscard = 7, kResultCancel = 2;
    using Asker = std::function<SAnswer()>;

    // settings may be null (the preference then reads as Ask). The asker is called only when the box shows.
    // A ticked box with Apply or Discard stores 1 or 2 in the preference; Cancel stores nothing.
    static EOutcome Decide(bool pending, IPropertiesOwner* settings, const Asker& ask);
};

// A rectangle in pixels, right and bottom exclusive.
struct SCellRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    bool operator==(const SCellRect&) const = default;
};

// A cell text shortened to the width: unchanged when it fits; else the longest start of it (whole
// characters) that fits followed by "...", which alone is what a column too narrow for one character shows.
// An empty width gives an empty text. measure gives a text's width in pixels.
std::string ShortenCellText(const std::string& text, int width,
                            const std::function<int(const std::string&)>& measure);

// One list row cut into cells at the column edges (pixels from the row's left edge, ascending): column 0 runs
// from the row's left to the first edge, column i from edge i-1 to edge i, the column after the last edge to
// the row's right.
SCellRect CellOfColumn(const SCellRect& row, const std::vector<int>& edges, int column);
// The column whose cell holds x (list coordinates); x left of the row gives 0, right of it the last column.
int ColumnAtX(const SCellRect& row, const std::vector<int>& edges, int x);

// The in-place editor's place over a cell: the cell in dialog coordinates (offset: the list's client origin
// in the dialog) inflated by 2 pixels vertically, its right edge 1 pixel to the left, and the whole moved 2
// pixels to the left.
struct SCellHit {
    int item = -1;
    int column = -1;
    SCellRect rect;
};
SCellHit PlaceCellEditor(const SCellRect& row, const std::vector<int>& edges, int item, int column,
                         int offsetX, int offsetY);
