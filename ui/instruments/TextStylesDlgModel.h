#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "score/instruments/TextStyle.h"

// What the text-style dialog holds and decides without a window. It works on a copy of the caller's styles
// (the working collection) and touches the caller's collection only in Commit.
//
// Positions are indices of the working collection; the position map tells, for each position that holds one
// of the caller's styles, that style's index in the caller's collection. Deleting one of the caller's styles
// removes it from the working collection and the list, and remembers its caller index: the caller's
// collection keeps the record (texts refer to styles by index), only its texts go back to style 0. New and
// imported styles are appended after the caller's styles and to the caller's collection on Commit.
class CTextStylesDlgModel {
public:
    // String-table ids of the dialog's messages.
    static constexpr uint32_t kCannotDeleteStandard = 34000, kTextsGoToDefault = 34001;

    explicit CTextStylesDlgModel(const CETextStyleMgr& caller);

    // Before the dialog opens: the style selected first (an index of the caller's collection; style 0 when
    // outside it) and the fixed-style flag.
    void SetCurrentStyle(int callerIndex);
    void SetFixedStyle(bool fixed) { m_fixed = fixed; }
    bool IsFixedStyle() const { return m_fixed; }

    const CETextStyleMgr& GetWorking() const { return m_working; }
    // The list: one item per working style, in collection order, each item's data its position.
    int GetItemCount() const { return int(m_items.size()); }
    std::string GetItemText(int item) const;
    int GetItemPosition(int item) const;
    // The item of the current style; -1 when it has none.
    int GetSelectedItem() const;
    // The list's selection change: the current style becomes the item's. Nothing while the style is fixed
    // (the list is disabled) or for an item outside the list.
    void SelectItem(int item);
    int GetCurrentPosition() const { return m_current; }
    const tagETextStyle& GetCurrentStyle() const { return m_working.GetAt(m_current); }

    // Enabling: the list and New Style only without the fixed-style flag; Delete only for a style after the
    // standard ones and never in fixed-style mode; Add to Library for a style after the standard ones.
    bool IsListEnabled() const { return !m_fixed; }
    bool IsNewEnabled() const { return !m_fixed; }
    bool IsDeleteEnabled() const;
    bool IsAddToLibraryEnabled() const;

    // The font dialog's answer for the current style.
    void SetCurrentFont(const tagLogFont& font, uint32_t colour);

    // A new style's name: accepted, empty, already listed (compared without regard to case), or holding
    // characters a style name cannot store.
    enum class ENameCheck { Ok, Empty, Taken, NotStorable };
    ENameCheck CheckNewName(std::string_view name) const;
    // Appends a copy of the current style with the font, the colour and the name (cut to 63 characters);
    // it becomes the current style unless the style is fixed. Its position, or -1 when the name is refused.
    int AddNewStyle(const tagLogFont& font, uint32_t colour, std::string_view name);

    // Delete: the current style, unless it is a standard one. The message is the text to show first
    // (34000 for a standard style, which then stays; 34001 for the others).
    std::string DeleteMessage() const;
    // False (nothing changed) for a standard style.
    bool DeleteCurrent();
    // The caller's indices of the deleted styles, in the order they were deleted.
    const std::vector<int>& GetDeleted() const { return m_deleted; }

    // Appends each style for which the working collection has no equal style (StylesEqual); the number
    // appended. The selection stays.
    int Import(const std::vector<tagETextStyle>& styles);

    // Add to Library: the current style goes into the library collection. When the library has a style of
    // its name, confirmOverwrite decides; false when it said no. The caller saves the library.
    bool AddCurrentToLibrary(CETextStyleMgr& library, int existing,
                             const std::function<bool()>& confirmOverwrite) const;

    // OK: writes the working styles back into the caller's collection at their mapped indices and appends
    // the rest; the chosen style's index in the caller's collection.
    int Commit(CETextStyleMgr& caller) const;

private:
    bool IsCallerPosition(int position) const { return position >= 0 && position <= m_lastCaller; }
    void RemoveItemOf(int position);

    CETextStyleMgr m_working;
    std::vector<int> m_map;   // position -> caller index, for positions 0..m_lastCaller
    std::vector<int> m_items; // list order -> position
    std::vector<int> m_deleted;
    int m_lastCaller = -1;
    int m_current = 0;
    bool m_fixed = false;
};

// Texts compared as a style name stores them (Windows-1252), without regard to case.
bool StyleNamesEqualNoCase(const tagETextStyle& a, const tagETextStyle& b);
