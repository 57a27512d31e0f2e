/*
 * Builds a preferences dialog as a list of window records and moves values between these records
 * and the edited values of the preference items. OnInitDialog computes the scale, lays out the
 * windows and fills them; the handlers for commands, spins, sliders and lists then work on the
 * same records. Apply reads the controls into the items before the owner commits them, while
 * RestoreDefault goes the other way and shows the items' values again. An item's id finds its main
 * window, and a spin, button or value label derived from that window has the next id.
 */
#include "score/model/DialogPropertiesManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"

namespace {

// Not owned, and null until a host is set; the dialog tests it before each call.
IPropertiesDialogHost* g_host = nullptr;

// Offsets of the page origin beyond the page list's width and the title's height, and of a frame's controls
// inside the frame, in dialog pixels.
constexpr int32_t kPageOriginX = 23, kPageOriginY = 15;
constexpr int32_t kFrameInnerX = 9, kFrameInnerY = 20;
// An up-down control takes this much of its edit's right end.
constexpr int32_t kSpinWidth = 16;
// The room kept between the lowest page content and the buttons, in dialog pixels.
constexpr int32_t kButtonGap = 6;
// Dialog units never become smaller than the template font's: 1.625 pixels per vertical unit.
constexpr double kMinimumScale = 1.625;

// The autosave rule's radios and the edits and spins they enable; the page units and the zoom calibration.
constexpr int32_t kUnitsList = 48, kCalibrationEdit = 49;
// The ids of the radios run without a gap, so the id minus 112 is the rule: 114 gives rule 2.
constexpr int32_t kRuleFirst = 112, kRuleLast = 115;
constexpr int32_t kMinutesEdit = 116, kMinutesSpin = 117, kActionsEdit = 118, kActionsSpin = 119;
constexpr double kCentimetresPerInch = 2.54;
// The PDF printer: the driver list's item, the printer name's item and its "Other" entry, and the three
// installer commands after which the driver list is read again.
constexpr int32_t kPdfDriverItem = 8336, kPdfPrinterItem = 8337, kPdfDriverOther = 4;
constexpr int32_t kPdfInstallerFirst = 8339, kPdfInstallerLast = 8341;

SPropertyRect Moved(const SPropertyRect& rect, int32_t dx, int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Takes a whole decimal number with nothing but spaces and tabs around it: " 42 " gives 42, while
// "42 pt", "4.5" and an empty text give no value.
std::optional<int32_t> ParseInteger(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error left in
    // place would reject a good number.
    errno = 0;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // An end pointer short of the terminator means that characters were left over or that no digit
    // was found. The limits are tested because long long can hold more than the int32_t result.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

std::optional<double> ParseNumber(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    // strtod also reads "inf" and "nan" and gives infinity for a number like 1e999; the finite
    // test turns these away, so no such value reaches a clamp or an item.
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatInteger(int32_t value) {
    return std::to_string(value);
}

std::string FormatNumber(double value) {
    char text[64];
    // Fifteen significant digits hide the rounding noise of a double: the sum of 0.1 and 0.2 is
    // shown as 0.3, and 2.50 as 2.5.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// A slider's value label: the format with %d (or %i, %u) replaced by the value and %% by a per-cent sign.
// Any other conversion is copied as it stands, so a format never reads arguments it was not given.
std::string FormatLabel(const std::string& format, int32_t value) {
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        // The length test lets a per-cent sign at the very end of the format fall through to the
        // plain copy below, without a read past the text.
        if (format[i] == '%' && i + 1 < format.size()) {
            const char next = format[i + 1];
            if (next == '%') {
                text += '%';
                ++i;
                continue;
            }
            if (next == 'd' || next == 'i' || next == 'u') {
                text += std::to_string(value);
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

// The range of an item's main record, when it has one.
bool HasRange(const CPropertyControl* record) {
    // Equal or reversed limits count as no range, so a record with 0 and 0 leaves a number
    // unclamped. The strict comparison also gives std::clamp the ordered limits it requires.
    return record != nullptr && record->minimum < record->maximum;
}

} // namespace

void SetPropertiesDialogHost(IPropertiesDialogHost* host) {
    g_host = host;
}

IPropertiesDialogHost* GetPropertiesDialogHost() {
    return g_host;
}

// ---- CDPMExceptionalBehavior

int32_t CDPMExceptionalBehavior::CheckedRule() const {
    for (int32_t id = kRuleFirst; id <= kRuleLast; ++id) {
        const SPropertiesWindow* radio = m_dialog.FindWindow(id);
        if (radio != nullptr && radio->kind == SPropertiesWindow::RadioButton && radio->checked)
            return id - kRuleFirst;
    }
    // No rule radio is checked, or the dialog has none; Update then leaves the minutes and actions
    // edits as they are.
    return -1;
}

// Compares the controls with the state kept by Remember, so callers run Update first and Remember
// straight after it. Without Remember the same units change would be converted again at the next
// call: 1 inch would become 2.54 and then 6.45 cm.
void CDPMExceptionalBehavior::Update(bool initial) {
    // 1. The calibration length follows the page units between inches (0) and cm (1).
    const SPropertiesWindow* units = m_dialog.FindWindow(kUnitsList);
    SPropertiesWindow* length = m_dialog.FindWindow(kCalibrationEdit);
    if (!initial && units != nullptr && units->selection != m_lastUnits && length != nullptr) {
        const std::optional<double> value = ParseNumber(length->text);
        // Stays empty when the text is no number or when the change is not between units 0 and 1,
        // for example from a selection of -1; the text is then left untouched.
        std::optional<double> converted;
        if (value && m_lastUnits == 0 && units->selection == 1)
            converted = *value * kCentimetresPerInch;
        else if (value && m_lastUnits == 1 && units->selection == 0)
            converted = *value / kCentimetresPerInch;
        if (converted) {
            char text[64];
            // The length is rounded to two decimals: 8.5 inches become 21.59 cm.
            std::snprintf(text, sizeof text, "%.2lf", *converted);
            length->text = text;
        }
    }
    // 2. The autosave rule: 0 every n minutes, 1 every n actions, 2 what comes first, 3 never.
    const int32_t rule = CheckedRule();
    // An unchanged rule needs no work, but the initial call goes on regardless, because the edits
    // have to match the loaded rule once.
    if (rule < 0 || (!initial && rule == m_lastRule))
        return;
    // 3. The minutes and the actions edits with their spins.
    for (int32_t id : {kMinutesEdit, kMinutesSpin})
        if (SPropertiesWindow* window = m_dialog.FindWindow(id))
            window->enabled = rule == 0 || rule == 2;
    // Rule 2 needs both numbers and therefore appears in both tests; rule 3 appears in neither,
    // which disables all four windows.
    for (int32_t id : {kActionsEdit, kActionsSpin})
        if (SPropertiesWindow* window = m_dialog.FindWindow(id))
            window->enabled = rule == 1 || rule == 2;
}

void CDPMExceptionalBehavior::Remember() {
    const SPropertiesWindow* units = m_dialog.FindWindow(kUnitsList);
    // A missing list is remembered as -1, which matches neither unit and so never starts a
    // conversion.
    m_lastUnits = units != nullptr ? units->selection : -1;
    m_lastRule = CheckedRule();
}

// ---- CDialogPropertiesManager

CDialogPropertiesManager::CDialogPropertiesManager(IPropertiesOwner& owner, bool mode, int32_t startPage,
                                                   PropertiesCommandSink sink)
    : m_owner(owner), m_set(*owner.GetPreferenceSet()), m_mode(mode), m_startPage(startPage),
      m_sink(std::move(sink)), m_caption(m_set.GetDialogTitle()), m_exceptional(*this) {}

CDialogPropertiesManager::~CDialogPropertiesManager() = default;

const std::string& CDialogPropertiesManager::GetSelectedPageCaption() const {
    // The method returns a reference, so the case without a valid page needs a string that
    // outlives the call.
    static const std::string kNone;
    return m_selectedPage >= 0 && size_t(m_selectedPage) < m_pageCaptions.size()
               ? m_pageCaptions[size_t(m_selectedPage)]
               : kNone;
}

SPropertiesWindow* CDialogPropertiesManager::FindWindow(int32_t id) {
    // Reuses the const search; the cast gives back the write access that this non-const object has
    // anyway.
    return const_cast<SPropertiesWindow*>(std::as_const(*this).FindWindow(id));
}

const SPropertiesWindow* CDialogPropertiesManager::FindWindow(int32_t id) const {
    // Group boxes and unbound controls carry 0 or 0xFFFF; no item has either id.
    if (id == 0 || id == CPropertyControl::kNoControlId)
        return nullptr;
    // The first match in creation order is returned. The pointer holds while m_windows neither
    // grows nor is cleared, so the whole list has to be built before lookups whose results are
    // kept.
    for (const SPropertiesWindow& window : m_windows)
        if (window.id == id && window.kind != SPropertiesWindow::GroupBox)
            return &window;
    return nullptr;
}

// Width and height are rounded on their own and added to the rounded corner, so equal sizes in
// units give equal sizes in pixels wherever they stand. At scale 1.625 a width of 10 is 16 pixels
// at any x.
SPropertyRect CDialogPropertiesManager::ToPixels(const SDialogUnitRect& units) const {
    auto pixels = [this](int32_t value) { return int32_t(std::lround(value * m_scale)); };
    const int32_t left = pixels(units.x), top = pixels(units.y);
    return {left, top, left + pixels(units.width), top + pixels(units.height)};
}

// The steps build on one another: the captions are needed to find the start page, the scale to
// place the windows, and the windows to receive values. A second call starts from empty lists
// again.
void CDialogPropertiesManager::OnInitDialog() {
    m_windows.clear();
    m_pageCaptions.clear();
    m_result = 0;
    for (const auto& [index, page] : m_set.GetPages())
        m_pageCaptions.push_back(LoadString(page->GetCaptionId()));
    ComputeScale();
    MakeWindows();
    m_selectedPage = 0;
    // m_startPage is the string id of a page caption, not an index. The page is found by comparing
    // the loaded text, and the first page stays selected when the id is not positive or no caption
    // matches.
    if (m_startPage > 0) {
        const std::string wanted = LoadString(uint32_t(m_startPage));
        auto found = std::find(m_pageCaptions.begin(), m_pageCaptions.end(), wanted);
        if (found != m_pageCaptions.end())
            m_selectedPage = int32_t(found - m_pageCaptions.begin());
    }
    RefreshSecondaryControls();
    ExchangeIntoControls();
    // The exchange above has just checked the rule radios, so the enabled state of the edits can
    // be derived from them now. Remember then stores the loaded state as the base for later
    // changes.
    m_exceptional.Update(true);
    m_exceptional.Remember();
}

// Finds a scale at which the largest extent over all pages fits, because the pages share one area
// of the dialog. It reads the preference set and not m_windows, which is filled afterwards with
// the help of this scale.
void CDialogPropertiesManager::ComputeScale() {
    // The extent of the page content right of and below the page origin, in dialog pixels.
    int32_t right = 0, bottom = 0;
    for (const auto& [pageIndex, page] : m_set.GetPages()) {
        for (const auto& [frameIndex, frame] : page->GetFrames()) {
            right = std::max(right, frame->GetRect().right);
            bottom = std::max(bottom, frame->GetRect().bottom);
            for (const auto& [id, item] : frame->GetItems()) {
                for (const CPropertyControl& control : item->GetControls()) {
                    // The rect of a combo box includes its dropped list, so just the height of the
                    // closed box counts here, the same one that MakeItemWindows gives the window.
                    const int32_t height =
                        control.kind == CPropertyControl::ComboBox
                            ? std::min(kComboBoxHeight, control.rect.bottom - control.rect.top)
                            : control.rect.bottom - control.rect.top;
                    // A control's rect is relative to the inside of its frame. For a frame at left
                    // 10 and a control ending at 100 the content reaches 10 + 9 + 100 = 119.
                    right = std::max(right, frame->GetRect().left + kFrameInnerX + control.rect.right);
                    bottom =
                        std::max(bottom, frame->GetRect().top + kFrameInnerY + control.rect.top + height);
                }
            }
        }
    }
    // The page origin moves with the scale: x = page list width + 23, y = title height + 15. The content must
    // end left of the title's right edge and above the buttons.
    const double across = double(kPageOriginX + right) / double(kTitle.x + kTitle.width - kPageList.width);
    // The title and button places are in dialog units and grow with the scale, while the offset,
    // the content and the gap are fixed pixels. The condition title × scale + pixels <= buttons ×
    // scale is solved for the scale: 379 pixels over 200 units give 1.895, which the rounding up
    // to sixteenths makes 1.9375. Rounding down could cut off content.
    const double down =
        double(kPageOriginY + bottom + kButtonGap) / double(kRestoreDefault.y - kTitle.height);
    // Steps of 1/16 keep the pixel sizes stable between runs and layouts of about the same size.
    m_scale = std::ceil(std::max({kMinimumScale, across, down}) * 16.0) / 16.0;
}

void CDialogPropertiesManager::MakeWindows() {
    // Just the page list's width and the title's height are scaled. Frame and control rects are
    // pixels already and are moved, not scaled; ComputeScale counts on the same split.
    const int32_t originX = ToPixels(kPageList).right - ToPixels(kPageList).left + kPageOriginX;
    const int32_t originY = ToPixels(kTitle).bottom - ToPixels(kTitle).top + kPageOriginY;
    // Pages are numbered in the order of the set, as OnInitDialog collects the captions. A
    // window's page is therefore the index that OnSelectPage takes, whatever key the page has in
    // the map.
    int32_t pageNumber = 0;
    for (const auto& [pageIndex, page] : m_set.GetPages()) {
        for (const auto& [frameIndex, frame] : page->GetFrames()) {
            SPropertiesWindow box;
            box.kind = SPropertiesWindow::GroupBox;
            box.id = CPropertyControl::kNoControlId;
            box.page = pageNumber;
            box.rect = Moved(frame->GetRect(), originX, originY);
            box.text = LoadString(frame->GetCaptionId());
            m_windows.push_back(std::move(box));
            for (const auto& [id, item] : frame->GetItems())
                MakeItemWindows(*item, pageNumber, originX + frame->GetRect().left + kFrameInnerX,
                                originY + frame->GetRect().top + kFrameInnerY);
        }
        ++pageNumber;
    }
}

// Turns the controls of an item into windows, a main window followed directly by its derived part.
// The windows keep pointers to the item and to its control records, so neither may be moved or
// destroyed while m_windows is in use.
void CDialogPropertiesManager::MakeItemWindows(CPropertyItem& item, int32_t page, int32_t originX,
                                               int32_t originY) {
    for (const CPropertyControl& control : item.GetControls()) {
        SPropertiesWindow window;
        window.kind = control.kind;
        window.id = control.controlId;
        window.page = page;
        window.rect = Moved(control.rect, originX, originY);
        window.item = &item;
        window.record = &control;
        window.minimum = control.minimum;
        window.maximum = control.maximum;
        const std::string firstText = control.texts.empty() ? std::string() : control.texts.front();
        // Parts wait here until the main window has been added, since an edit can still lose width
        // to its spin and the main window has to come first.
        std::vector<SPropertiesWindow> derived;
        // A part of the control that is a window of its own (an edit's button or spin, a slider's value),
        // with the next id.
        auto partOf = [&](int32_t kind, const SPropertyRect& rect) {
            SPropertiesWindow part;
            part.kind = kind;
            // The handlers rely on this neighbour id: OnSpinDelta finds its edit at id - 1, and
            // OnSliderMoved finds its label at id + 1. The id after such a control must therefore
            // stay free of other items.
            part.id = window.id + 1;
            part.page = page;
            part.rect = rect;
            part.item = &item;
            return part;
        };
        switch (control.kind) {
        case CPropertyControl::Static:
            window.text = firstText;
            if (control.fill)
                window.fillColour = control.fillColour;
            break;
        case CPropertyControl::PushButton:
        case CPropertyControl::CheckBox:
            window.text = firstText;
            break;
        case CPropertyControl::RadioButton:
            window.text = firstText;
            // Value 0 marks the first radio of a group, where RadioGroup begins and where it stops
            // for the group before.
            window.groupStart = control.value == 0;
            break;
        case CPropertyControl::Edit:
            if (control.subKind == CPropertyControl::kEditWithButton) {
                SPropertiesWindow button =
                    partOf(SPropertiesWindow::PushButton, Moved(control.secondRect, originX, originY));
                button.text = firstText;
                derived.push_back(std::move(button));
            } else if (control.subKind == CPropertyControl::kEditWithSpin) {
                // The up-down control sits inside the right end of its edit, which gives up that room.
                SPropertiesWindow spin = partOf(SPropertiesWindow::SpinButton, window.rect);
                // An edit from 100 to 180 keeps 100 to 164 and its spin takes 164 to 180. The max
                // keeps the spin inside an edit that is narrower than 16 pixels.
                spin.rect.left = std::max(window.rect.left, window.rect.right - kSpinWidth);
                window.rect.right = spin.rect.left;
                spin.minimum = control.minimum;
                spin.maximum = control.maximum;
                derived.push_back(std::move(spin));
            }
            break;
        case CPropertyControl::ComboBox:
            window.entries = control.texts;
            // The record's height is that of the box with its list dropped; it is kept apart
            // because the window's own rect shrinks to the closed box in the next step.
            window.dropHeight = control.rect.bottom - control.rect.top;
            window.rect.bottom = window.rect.top + std::min(kComboBoxHeight, window.dropHeight);
            break;
        case CPropertyControl::Slider:
            if (control.subKind == CPropertyControl::kSliderWithValue) {
                derived.push_back(
                    partOf(SPropertiesWindow::ValueLabel, Moved(control.secondRect, originX, originY)));
            }
            break;
        default:
            break;
        }
        // The parts have copied the id and the rect they need by now, so the main window can be
        // moved into the list.
        m_windows.push_back(std::move(window));
        for (SPropertiesWindow& extra : derived)
            m_windows.push_back(std::move(extra));
    }
}

// Collects the radios from the group's first one up to another kind of window or the next group
// start. The radios of a group must therefore be neighbours in m_windows, in the order of their
// values, because the exchanges use the index in this list as the item's value.
std::vector<SPropertiesWindow*> CDialogPropertiesManager::RadioGroup(int32_t firstId) {
    std::vector<SPropertiesWindow*> group;
    SPropertiesWindow* first = FindWindow(firstId);
    // An id that is no group's first radio gives an empty list, and the callers' loops then do
    // nothing.
    if (first == nullptr || first->kind != SPropertiesWindow::RadioButton || !first->groupStart)
        return group;
    for (auto it = m_windows.begin() + (first - m_windows.data()); it != m_windows.end(); ++it) {
        // The start mark ends the walk just when the group already has a member; otherwise the
        // first radio, which carries the mark itself, would stop it at once.
        if (it->kind != SPropertiesWindow::RadioButton || (!group.empty() && it->groupStart))
            break;
        group.push_back(&*it);
    }
    return group;
}

// Brings the statics that mirror an item up to date with its edited value. Only statics whose id
// carries the secondary bit are touched, and a fixed fill colour in the record goes before the
// item's colour or text. No item is changed, so it can be called after any edit.
void CDialogPropertiesManager::RefreshSecondaryControls() {
    for (SPropertiesWindow& window : m_windows) {
        if (window.kind != SPropertiesWindow::Static ||
            (window.id & CPropertyControl::kSecondaryIdBit) == 0 || window.record == nullptr ||
            window.item == nullptr)
            continue;
        if (window.record->fill) {
            window.fillColour = window.record->fillColour;
        } else if (window.item->GetTypeLetter() == '2') {
            // The static_cast relies on the letter '2' belonging to CPropertyItem_dword; another
            // item class with this letter would be read as the wrong type.
            window.fillColour = static_cast<CPropertyItem_dword*>(window.item)->GetEdited();
            window.outlined = true;
        } else if (auto* text = dynamic_cast<CPropertyItem_string*>(window.item)) {
            window.text = text->GetEdited();
        }
    }
}

namespace {

// An item seen through the value types the dialog exchanges: the pointer of its own type is set, the others
// are null.
struct STypedItem {
    CPropertyItem_bool* boolItem;
    CPropertyItem_int* intItem;
    CPropertyItem_double* doubleItem;
    CPropertyItem_string* textItem;
};

// Three types are told by their letter, but text goes by dynamic_cast, so an item derived from
// CPropertyItem_string is exchanged as text whatever its letter is.
STypedItem TypedView(CPropertyItem* item) {
    const char type = item->GetTypeLetter();
    return {type == 'b' ? static_cast<CPropertyItem_bool*>(item) : nullptr,
            type == 'i' ? static_cast<CPropertyItem_int*>(item) : nullptr,
            type == 'd' ? static_cast<CPropertyItem_double*>(item) : nullptr,
            dynamic_cast<CPropertyItem_string*>(item)};
}

} // namespace

// Shows the edited value of each item that has a window, replacing what the control held before.
// Input that should survive has to be read with ExchangeFromControls first.
void CDialogPropertiesManager::ExchangeIntoControls() {
    for (const auto& [id, itemPointer] : m_set.GetItems()) {
        CPropertyItem* item = itemPointer.get();
        SPropertiesWindow* window = FindWindow(id);
        if (window == nullptr)
            continue;
        const auto [boolItem, intItem, doubleItem, textItem] = TypedView(item);
        // Items that are neither bool nor int get 0 here; the cases below test the item pointers
        // before they use the number.
        const int32_t number = boolItem != nullptr  ? int32_t(boolItem->GetEdited())
                               : intItem != nullptr ? intItem->GetEdited()
                                                    : 0;
        switch (item->GetMainControlKind()) {
        case CPropertyControl::CheckBox:
            if (boolItem != nullptr || intItem != nullptr)
                window->checked = number != 0;
            break;
        case CPropertyControl::RadioButton:
            if (boolItem != nullptr || intItem != nullptr) {
                // A number without a radio clears the whole group: 5 in a group of three checks
                // none, and ExchangeFromControls then stores nothing for the item.
                const std::vector<SPropertiesWindow*> group = RadioGroup(id);
                for (size_t i = 0; i < group.size(); ++i)
                    group[i]->checked = int32_t(i) == number;
            }
            break;
        case CPropertyControl::Edit:
            if (window->kind != SPropertiesWindow::Edit)
                break;
            if (doubleItem != nullptr) {
                window->text = FormatNumber(doubleItem->GetEdited());
            } else if (intItem != nullptr) {
                window->text = FormatInteger(number);
                // The edit shows the number as it is while the spin keeps to its range: 500 with
                // limits 1 and 99 is shown as 500 with the spin at 99.
                SPropertiesWindow* spin = FindWindow(id + 1);
                if (spin != nullptr && spin->kind == SPropertiesWindow::SpinButton &&
                    spin->position != number)
                    spin->position =
                        std::clamp(number, spin->minimum, std::max(spin->minimum, spin->maximum));
            } else if (textItem != nullptr) {
                window->text = textItem->GetEdited();
            }
            break;
        case CPropertyControl::ComboBox:
            if (window->kind != SPropertiesWindow::ComboBox)
                break;
            if (intItem != nullptr) {
                // An index outside the entries selects nothing; ExchangeFromControls skips a
                // selection of -1, so the item keeps its number.
                window->selection = number >= 0 && size_t(number) < window->entries.size() ? number : -1;
            } else if (textItem != nullptr) {
                auto found = std::find(window->entries.begin(), window->entries.end(), textItem->GetEdited());
                if (found != window->entries.end())
                    window->selection = int32_t(found - window->entries.begin());
            }
            break;
        case CPropertyControl::Slider:
            if (window->kind == SPropertiesWindow::Slider && intItem != nullptr) {
                // std::clamp needs its limits in order, so an upper limit below the minimum is
                // raised to the minimum.
                window->position =
                    std::clamp(number, window->minimum, std::max(window->minimum, window->maximum));
                // The value label is a window of its own and would keep the old number if the
                // position changed alone.
                OnSliderMoved(id);
            }
            break;
        default:
            break;
        }
    }
}

// Reads the controls into the edited values and tells whether each numeric edit held a number. A
// bad edit does not stop the loop: its item keeps the former edited value and the items after it
// are still read. Nothing is committed here.
bool CDialogPropertiesManager::ExchangeFromControls() {
    const char* failure = nullptr;
    for (const auto& [id, itemPointer] : m_set.GetItems()) {
        CPropertyItem* item = itemPointer.get();
        const SPropertiesWindow* window = FindWindow(id);
        if (window == nullptr)
            continue;
        const auto [boolItem, intItem, doubleItem, textItem] = TypedView(item);
        // Bindings are captured by copy: a lambda may not name a structured binding in every compiler we
        // build with.
        auto store = [boolItem = boolItem, intItem = intItem](int32_t value) {
            // An item that is neither bool nor int takes nothing, so a check box bound to another
            // type has no effect.
            if (boolItem != nullptr)
                boolItem->SetEdited(value != 0);
            else if (intItem != nullptr)
                intItem->SetEdited(value);
        };
        switch (item->GetMainControlKind()) {
        case CPropertyControl::CheckBox:
            store(window->checked ? 1 : 0);
            break;
        case CPropertyControl::RadioButton: {
            const std::vector<SPropertiesWindow*> group = RadioGroup(id);
            for (size_t i = 0; i < group.size(); ++i)
                if (group[i]->checked)
                    store(int32_t(i));
            break;
        }
        case CPropertyControl::Edit:
            if (window->kind != SPropertiesWindow::Edit)
                break;
            if (doubleItem != nullptr) {
                // A number outside the range is not an error: with limits 1 and 99 the text 250
                // stores 99 without a message, and the edit's text stays as typed. Text that
                // cannot be parsed sets the failure, and the first one decides the wording.
                if (std::optional<double> value = ParseNumber(window->text))
                    doubleItem->SetEdited(
                        HasRange(window->record)
                            ? std::clamp(*value, double(window->minimum), double(window->maximum))
                            : *value);
                else if (failure == nullptr)
                    failure = kEnterNumber;
            } else if (intItem != nullptr) {
                if (std::optional<int32_t> value = ParseInteger(window->text))
                    intItem->SetEdited(HasRange(window->record)
                                           ? std::clamp(*value, window->minimum, window->maximum)
                                           : *value);
                else if (failure == nullptr)
                    failure = kEnterInteger;
            } else if (textItem != nullptr) {
                textItem->SetEdited(window->text);
            }
            break;
        case CPropertyControl::ComboBox:
            // Without a valid selection the item keeps its edited value, which also protects a
            // number that had no entry when the list was filled.
            if (window->kind != SPropertiesWindow::ComboBox || window->selection < 0 ||
                size_t(window->selection) >= window->entries.size())
                break;
            if (intItem != nullptr)
                intItem->SetEdited(window->selection);
            else if (textItem != nullptr)
                textItem->SetEdited(window->entries[size_t(window->selection)]);
            break;
        case CPropertyControl::Slider:
            if (window->kind == SPropertiesWindow::Slider && intItem != nullptr)
                intItem->SetEdited(std::clamp(window->position, window->minimum,
                                              std::max(window->minimum, window->maximum)));
            break;
        default:
            break;
        }
    }
    // The first edit that holds no number is named once; the items that could be read keep their values.
    if (failure != nullptr)
        MessageBoxText(failure, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return failure == nullptr;
}

void CDialogPropertiesManager::Apply() {
    RefreshSecondaryControls();
    // The result is not used: the items that could be read are committed even when another edit
    // held no number.
    ExchangeFromControls();
    // The commit has to come after the exchange, which supplies the values, and before the host is
    // told, so that the host finds the new preferences in force.
    m_owner.CommitPreferenceEdits();
    if (IPropertiesDialogHost* host = GetPropertiesDialogHost())
        host->OnPreferencesApplied();
}

void CDialogPropertiesManager::RestoreDefault() {
    // The reset has to come before the profile is loaded; the other way round it would wipe out
    // the values just taken from the program preferences. No commit follows, as that is left to
    // Apply.
    m_set.ResetAllEditsToDefault();
    // A document's dialog then takes what the program preferences saved under the same ids.
    if (m_mode)
        m_set.LoadAllFromProfile(m_owner.GetProfileStore(), true);
    RefreshSecondaryControls();
    ExchangeIntoControls();
}

// Handles a command by id in a fixed order: radio marks first, then the dialog's own buttons,
// which return at once, then an item's push button and the autosave rule. OnSpinDelta also comes
// through here with the id of its edit.
void CDialogPropertiesManager::OnCommand(int32_t id) {
    // An automatic radio button checks itself and clears the others of its group.
    SPropertiesWindow* clicked = FindWindow(id);
    if (clicked != nullptr && clicked->kind == SPropertiesWindow::RadioButton) {
        // The radios are matched by their item and not by their place in the list, so a click
        // clears the other radios of the same item and leaves those of other items alone.
        for (SPropertiesWindow& window : m_windows)
            if (window.kind == SPropertiesWindow::RadioButton && window.item == clicked->item)
                window.checked = &window == clicked;
    }
    switch (id) {
    case kOkId:
        Apply();
        m_result = kOkId;
        return;
    case kCancelId:
        m_result = kCancelId;
        return;
    case kApplyId:
        // Unlike OK, this commits without setting a result.
        Apply();
        return;
    case kRestoreDefaultId:
        RestoreDefault();
        return;
    default:
        break;
    }
    // A derived window (a spin, a second button, a label) belongs to the item at id - 1 and does nothing
    // more.
    if (CPropertyItem* item = m_set.FindItem(id);
        item != nullptr && item->GetMainControlKind() == CPropertyControl::PushButton)
        OnItemButton(*item);
    // CheckedRule reads the radio marks, so this has to follow the marking above. Update runs
    // while the former rule is still remembered, or it would see no change.
    if (id >= kRuleFirst && id <= kRuleLast) {
        m_exceptional.Update(false);
        m_exceptional.Remember();
    }
    // An item button may have changed a colour or a text, which the mirroring statics have to
    // show.
    RefreshSecondaryControls();
}

// Acts by the item's type letter: a colour is chosen, the PDF printer is picked, or a command is
// sent. Choices go into edited values and take effect with the next commit.
void CDialogPropertiesManager::OnItemButton(CPropertyItem& item) {
    IPropertiesDialogHost* host = GetPropertiesDialogHost();
    if (item.GetTypeLetter() == '2') {
        auto& colour = static_cast<CPropertyItem_dword&>(item);
        // The host works on a local copy, so a chooser that returns false leaves the item as it
        // was.
        uint32_t chosen = colour.GetEdited();
        if (host != nullptr && host->ChooseColour(chosen))
            colour.SetEdited(chosen);
    } else if (item.GetId() == kPdfPrinterItem && item.GetTypeLetter() == 's') {
        std::string printer;
        if (host != nullptr && host->ChoosePdfPrinter(printer) && !printer.empty()) {
            static_cast<CPropertyItem_string&>(item).SetEdited(printer);
            // A printer picked by name belongs to the driver list's "Other" entry, so both items
            // are edited before one exchange shows them together.
            if (auto* driver = m_set.FindItemOfKind<CPropertyItem_int>(kPdfDriverItem, 'i'))
                driver->SetEdited(kPdfDriverOther);
            ExchangeIntoControls();
        }
    } else if (item.GetTypeLetter() == 'c') {
        // What the user has typed is read first; otherwise the exchange after an installer command
        // would overwrite it with the older edited values.
        ExchangeFromControls();
        const uint32_t command = static_cast<CPropertyItem_command&>(item).GetCommandId();
        // A sink given to the constructor goes before the host; with neither, the command is
        // dropped.
        if (m_sink)
            m_sink(command);
        else if (host != nullptr)
            host->SendCommandToMainFrame(command);
        // An installer may have changed the driver list's value: it is read again and shown.
        if (item.GetId() >= kPdfInstallerFirst && item.GetId() <= kPdfInstallerLast) {
            if (CPropertyItem* driver = m_set.FindItem(kPdfDriverItem))
                driver->CommitEdit(false);
            ExchangeIntoControls();
            OnSelectPage(m_selectedPage);
        }
    }
}

// The page units are the one list that acts on another control at once; a change in any other list
// is picked up by the next ExchangeFromControls.
void CDialogPropertiesManager::OnSelectionChange(int32_t id) {
    if (id == kUnitsList) {
        m_exceptional.Update(false);
        m_exceptional.Remember();
    }
}

void CDialogPropertiesManager::OnSelectPage(int32_t index) {
    // An index outside the pages keeps the current page, so m_selectedPage stays valid for the
    // caption lookup.
    if (index >= 0 && size_t(index) < m_pageCaptions.size())
        m_selectedPage = index;
}

void CDialogPropertiesManager::OnSpinDelta(int32_t id, int32_t delta) {
    SPropertiesWindow* spin = FindWindow(id);
    if (spin == nullptr || spin->kind != SPropertiesWindow::SpinButton)
        return;
    // The step starts from the number in the edit, as the edit is the up-down control's buddy.
    SPropertiesWindow* buddy = FindWindow(id - 1);
    int32_t position = spin->position;
    // Text that is no whole number falls back to the spin's last position, so a step always has a
    // number to start from.
    if (buddy != nullptr)
        position = ParseInteger(buddy->text).value_or(position);
    // The sum is formed in 64 bits, because a position near the int32_t limit plus the step could
    // overflow. With 98 in the edit, a step of 5 and limits 1 and 99 the sum 103 becomes 99.
    const int64_t next = int64_t(position) + delta;
    spin->position =
        int32_t(std::clamp<int64_t>(next, spin->minimum, std::max(spin->minimum, spin->maximum)));
    if (buddy != nullptr)
        buddy->text = FormatInteger(spin->position);
    // Reported as a command of the edit. The item itself is not changed yet; it takes the number
    // from the edit's text at the next ExchangeFromControls.
    OnCommand(id - 1);
}

// Rewrites the slider's value label and nothing else; the item takes the position at the next
// ExchangeFromControls. A slider without a label or a format text returns early.
void CDialogPropertiesManager::OnSliderMoved(int32_t id) {
    const SPropertiesWindow* slider = FindWindow(id);
    if (slider == nullptr || slider->kind != SPropertiesWindow::Slider || slider->record == nullptr ||
        slider->record->subKind != CPropertyControl::kSliderWithValue || slider->record->texts.empty())
        return;
    const int32_t position = slider->position;
    // The first text of a slider's record is the label's format, not a caption: "%d %%" at
    // position 40 gives "40 %".
    const std::string format = slider->record->texts.front();
    if (SPropertiesWindow* label = FindWindow(id + 1);
        label != nullptr && label->kind == SPropertiesWindow::ValueLabel)
        label->text = FormatLabel(format, position);
}
