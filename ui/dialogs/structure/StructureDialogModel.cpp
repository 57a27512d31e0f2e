/*
 * Holds the window-free rules the structure dialogs share: which navigation buttons are enabled,
 * what becomes of unapplied changes, how a cell text is shortened and how a list row is cut into
 * cells. The functions keep no state and get what they need as arguments, so text measuring and
 * the user's question come in as callbacks. PlaceCellEditor builds on CellOfColumn, and ColumnAtX
 * uses the same edge list, so a hit column and its rectangle agree.
 */
#include "ui/dialogs/structure/StructureDialogModel.h"

#include <algorithm>

#include "score/model/PropertiesOwner.h"

std::array<bool, kNavigationButtonCount> NavigationEnabling(const SNavigationPosition& position,
                                                            bool enable) {
    if (!enable)
        return {};
    return {position.hasPreviousPart, position.hasPreviousPage, position.hasPreviousSystem,
            position.hasNextSystem,   position.hasNextPage,     position.hasNextPart};
}

CPendingChangesRule::EOutcome CPendingChangesRule::Decide(bool pending, IPropertiesOwner* settings,
                                                          const Asker& ask) {
    if (!pending)
        return Proceed;
    const int32_t preference = settings != nullptr ? settings->GetPreferenceInt(kPreference) : Ask;
    if (preference == Apply)
        return ApplyAndProceed;
    if (preference == Discard)
        return DiscardAndProceed;
    // Without an asker the default answer is Cancel, so pending changes end in Stop and are
    // neither applied nor lost.
    const SAnswer answer = ask ? ask() : SAnswer{};
    if (answer.result == kResultApply) {
        if (answer.dontAskAgain && settings != nullptr)
            settings->SetPreferenceInt(kPreference, Apply);
        return ApplyAndProceed;
    }
    if (answer.result == kResultDiscard) {
        if (answer.dontAskAgain && settings != nullptr)
            settings->SetPreferenceInt(kPreference, Discard);
        return DiscardAndProceed;
    }
    return Stop;
}

namespace {

// The length of the UTF-8 character starting at the byte (1 for a stray continuation byte, so a walk over
// broken text still advances).
size_t CharacterLength(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3. The min below keeps a character
    // cut off at the end of the text from reaching past it.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

} // namespace

std::string ShortenCellText(const std::string& text, int width,
                            const std::function<int(const std::string&)>& measure) {
    if (width <= 0)
        return {};
    if (measure(text) <= width)
        return text;
    static const std::string kEllipsis = "...";
    size_t kept = 0;
    while (kept < text.size()) {
        const size_t next = kept + CharacterLength(text, kept);
        // The dots are measured together with the start of the text, so the result as a whole fits
        // the width.
        if (measure(text.substr(0, next) + kEllipsis) > width)
            break;
        kept = next;
    }
    return text.substr(0, kept) + kEllipsis;
}

SCellRect CellOfColumn(const SCellRect& row, const std::vector<int>& edges, int column) {
    SCellRect cell = row;
    const int count = int(edges.size());
    column = std::clamp(column, 0, count);
    if (column > 0)
        cell.left = row.left + edges[size_t(column - 1)];
    if (column < count)
        cell.right = row.left + edges[size_t(column)];
    return cell;
}

int ColumnAtX(const SCellRect& row, const std::vector<int>& edges, int x) {
    int column = 0;
    // An edge belongs to the column on its right: with edges 10 and 50 and a row starting at 0, x
    // = 9 gives column 0, x = 10 gives 1 and x = 50 gives 2.
    while (column < int(edges.size()) && x >= row.left + edges[size_t(column)])
        ++column;
    return column;
}

SCellHit PlaceCellEditor(const SCellRect& row, const std::vector<int>& edges, int item, int column,
                         int offsetX, int offsetY) {
    SCellHit hit;
    hit.item = item;
    hit.column = std::clamp(column, 0, int(edges.size()));
    SCellRect cell = CellOfColumn(row, edges, hit.column);
    // For a cell from 10 to 50 across and 20 to 36 down, with offsets 5 and 100, the result is 13
    // to 52 across and 118 to 138 down.
    cell.left += offsetX - 2;
    cell.right += offsetX - 1 - 2;
    cell.top += offsetY - 2;
    cell.bottom += offsetY + 2;
    hit.rect = cell;
    return hit;
}
