/*
 * Keeps the dialog's working copy of the styles together with the bookkeeping that leads back to
 * the caller's indices. The working collection has the caller's remaining styles first, at
 * positions 0 to m_lastCaller, and the added ones behind them; m_map covers the first group only,
 * while m_items covers both. A deletion has to update the collection, both vectors, m_lastCaller
 * and m_current together, or Commit would write records to wrong indices. Commit relies on this
 * split: it overwrites through the map and appends the rest.
 */
#include "ui/instruments/TextStylesDlgModel.h"

#include <algorithm>
#include <cstdio>

#include "platform/StringTable.h"

namespace {

// Windows-1252 upper case to lower case: ASCII, the Latin-1 letters and the four pairs of 0x80..0x9F.
unsigned char FoldCase(unsigned char c) {
    // Upper and lower case lie 0x20 apart, so 0xC4 becomes 0xE4. 0xD7 is the multiplication sign,
    // which has no lower case.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A: // S caron
    case 0x8C: // OE
    case 0x8E: // Z caron
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F: // Y diaeresis
        return 0xFF;
    default:
        return c;
    }
}

// The message's "%s" replaced by the name.
std::string FormatWithName(uint32_t id, const std::string& name) {
    std::string text = LoadString(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

} // namespace

bool StyleNamesEqualNoCase(const tagETextStyle& a, const tagETextStyle& b) {
    for (size_t i = 0; i < tagETextStyle::kNameWidth; ++i) {
        const auto ca = static_cast<unsigned char>(a.name[i]);
        const auto cb = static_cast<unsigned char>(b.name[i]);
        if (FoldCase(ca) != FoldCase(cb))
            return false;
        // Both names end here: the folded bytes were equal, and FoldCase gives 0 for 0 alone.
        // Bytes behind the terminator are not compared.
        if (ca == 0)
            return true;
    }
    return true;
}

CTextStylesDlgModel::CTextStylesDlgModel(const CETextStyleMgr& caller) : m_working(caller) {
    const int count = m_working.GetSize();
    // For an empty collection this is -1, so no position counts as one of the caller's.
    m_lastCaller = count - 1;
    for (int i = 0; i < count; ++i) {
        // At first a position, its list item and its caller index are all the same number;
        // deletions make the caller indices drift apart from the positions.
        m_map.push_back(i);
        m_items.push_back(i);
    }
}

void CTextStylesDlgModel::SetCurrentStyle(int callerIndex) {
    m_current = m_working.IsValidIndex(callerIndex) ? callerIndex : 0;
}

std::string CTextStylesDlgModel::GetItemText(int item) const {
    return item >= 0 && item < GetItemCount() ? m_working.GetAt(m_items[size_t(item)]).GetName()
                                              : std::string();
}

int CTextStylesDlgModel::GetItemPosition(int item) const {
    return item >= 0 && item < GetItemCount() ? m_items[size_t(item)] : -1;
}

int CTextStylesDlgModel::GetSelectedItem() const {
    const auto found = std::find(m_items.begin(), m_items.end(), m_current);
    return found == m_items.end() ? -1 : int(found - m_items.begin());
}

void CTextStylesDlgModel::SelectItem(int item) {
    if (m_fixed || item < 0 || item >= GetItemCount())
        return;
    m_current = m_items[size_t(item)];
}

bool CTextStylesDlgModel::IsDeleteEnabled() const {
    return !m_fixed && m_current >= CETextStyleMgr::kStandardStyleCount;
}

bool CTextStylesDlgModel::IsAddToLibraryEnabled() const {
    return m_current >= CETextStyleMgr::kStandardStyleCount;
}

void CTextStylesDlgModel::SetCurrentFont(const tagLogFont& font, uint32_t colour) {
    tagETextStyle style = GetCurrentStyle();
    style.font = font;
    style.colour = colour;
    m_working.SetAt(m_current, style);
}

CTextStylesDlgModel::ENameCheck CTextStylesDlgModel::CheckNewName(std::string_view name) const {
    if (name.empty())
        return ENameCheck::Empty;
    tagETextStyle probe;
    if (!probe.SetName(name))
        return ENameCheck::NotStorable;
    // The name as it would be stored (63 characters at most) against every listed style.
    for (int position : m_items) {
        if (StyleNamesEqualNoCase(probe, m_working.GetAt(position)))
            return ENameCheck::Taken;
    }
    return ENameCheck::Ok;
}

int CTextStylesDlgModel::AddNewStyle(const tagLogFont& font, uint32_t colour, std::string_view name) {
    if (CheckNewName(name) != ENameCheck::Ok)
        return -1;
    // Starting from a copy of the current style carries over whatever the font, colour and name do
    // not replace.
    tagETextStyle style = GetCurrentStyle();
    style.font = font;
    style.colour = colour;
    style.SetName(name);
    const int position = m_working.Add(style);
    m_items.push_back(position);
    if (!m_fixed)
        m_current = position;
    return position;
}

std::string CTextStylesDlgModel::DeleteMessage() const {
    const std::string name = GetCurrentStyle().GetName();
    return FormatWithName(
        m_current < CETextStyleMgr::kStandardStyleCount ? kCannotDeleteStandard : kTextsGoToDefault, name);
}

void CTextStylesDlgModel::RemoveItemOf(int position) {
    const auto found = std::find(m_items.begin(), m_items.end(), position);
    if (found == m_items.end())
        return;
    // The list index is taken before the erase, which invalidates the iterator. With items 0 to 5,
    // removing position 4 turns 5 into 4 and selects it; removing position 5 selects item min(5,
    // 4) = 4.
    const int item = int(found - m_items.begin());
    m_items.erase(found);
    // The positions after the removed style move up by one.
    for (int& data : m_items) {
        if (data > position)
            --data;
    }
    // The item now at the same list index is selected, or the previous one after the last.
    if (!m_items.empty())
        m_current = m_items[size_t(std::min(item, GetItemCount() - 1))];
    else
        m_current = 0;
}

bool CTextStylesDlgModel::DeleteCurrent() {
    const int position = m_current;
    if (position < CETextStyleMgr::kStandardStyleCount || !m_working.IsValidIndex(position))
        return false;
    // Only a style of the caller's leaves a trace; an added one just disappears. With six caller
    // styles and position 4 past the standard ones, deleting it records 4 and leaves the map 0, 1,
    // 2, 3, 5. Deleting position 4 again then records 5, the right caller index.
    if (IsCallerPosition(position)) {
        m_deleted.push_back(m_map[size_t(position)]);
        m_map.erase(m_map.begin() + position);
        --m_lastCaller;
    }
    m_working.RemoveAt(position);
    RemoveItemOf(position);
    return true;
}

int CTextStylesDlgModel::Import(const std::vector<tagETextStyle>& styles) {
    int added = 0;
    for (const tagETextStyle& style : styles) {
        // The search covers styles appended earlier in this loop too, so a style given twice is
        // added once.
        if (m_working.FindEqual(style) >= 0)
            continue;
        m_items.push_back(m_working.Add(style));
        ++added;
    }
    return added;
}

bool CTextStylesDlgModel::AddCurrentToLibrary(CETextStyleMgr& library, int existing,
                                              const std::function<bool()>& confirmOverwrite) const {
    const tagETextStyle style = GetCurrentStyle();
    if (!library.IsValidIndex(existing)) {
        library.Add(style);
        return true;
    }
    // An empty confirmOverwrite counts as consent, and the existing style is replaced.
    if (confirmOverwrite && !confirmOverwrite())
        return false;
    library.SetAt(existing, style);
    return true;
}

int CTextStylesDlgModel::Commit(CETextStyleMgr& caller) const {
    // The caller's styles that are still listed take their edited records at their own indices.
    for (int position : m_items) {
        if (IsCallerPosition(position))
            caller.SetAt(m_map[size_t(position)], m_working.GetAt(position));
    }
    // An added style has no caller index yet, so chosen stays -1 until the loop below appends it.
    int chosen = IsCallerPosition(m_current) ? m_map[size_t(m_current)] : -1;
    // With six caller styles, position 4 deleted and one style added, m_lastCaller is 4. Position
    // 4 was written to caller index 5 above, caller record 4 stays untouched, and position 5 is
    // appended here as index 6.
    for (int position = m_lastCaller + 1; position < m_working.GetSize(); ++position) {
        const int index = caller.Add(m_working.GetAt(position));
        if (position == m_current)
            chosen = index;
    }
    return chosen;
}
