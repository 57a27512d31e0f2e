#pragma once

#include <array>

#include "recognition/engine/ShortRect.h"

class CLocPageHub;
class CLocStaveParams;
class CRleImage;
struct TStaveLines;

// The stave and ledger lines found beside a stem, top first, with the staff position code of the topmost
// one (the codes drop by 2 from row to row), and the rows spanned by the lines that lie outside the stem's
// beam rows.
struct TLocLineRows {
    static constexpr int kCapacity = 32;
    std::array<int, kCapacity> y{};
    int count = 0;
    int topPosition = -1;
    TShortRect rowBox; // inverted (top below bottom) while no line counted
};

// The line spacing measured from the lines at one column: the first to the last line over the gaps between
// them, or the lines' own spacing for fewer than two lines.
int LineSpacingOf(const TStaveLines& lines, int fallback);

// Finds the stave and ledger lines across box in the page and stores those inside it in rows; answers the
// number of lines found outside beamBox (all of them when beamBox is empty or inverted). A box narrower or
// lower than 4 pixels finds nothing.
int FindLineRows(const TShortRect& box, const TStaveLines& lines, TLocLineRows& rows,
                 const TShortRect& beamBox, const CLocStaveParams& params, const CRleImage& image);

// The width (out[0]) and height (out[1]) of a head try at these lines: nine eighths of the stave's mean
// solid-head width, and the line spacing less 2.
void GetHeadSizes(const CLocStaveParams& params, const TStaveLines& lines, std::array<int, 2>& out);

// The box of the stave's typical solid head as it reaches across its stem: of every solid head on every stem
// of the stave the extent from the stem's far edge, and the head whose extent is nearest their mean. An
// empty (all-zero) box when the stave has no solid head.
TShortRect FindTypicalSolidHead(const CLocStaveParams& params, const CLocPageHub* hub);
