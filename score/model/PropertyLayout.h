#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPropertyItem;
class CPropertySet;
class CPropertyGroup;

// The dialog layout a preferences set carries besides its items: pages, frames (group boxes) on each page and
// control records attached to the items. The generated preferences dialog turns it into windows.

// A rectangle in dialog pixels (left, top, right, bottom).
struct SPropertyRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SPropertyRect&) const = default;
};

// One group box of a page: caption, rectangle relative to the page origin and the items registered while it
// was the current frame (owned by the set).
class CPropertyFrame {
public:
    CPropertyFrame(CPropertyGroup* page, uint32_t captionId, SPropertyRect rect)
        : m_page(page), m_captionId(captionId), m_rect(rect) {}
    CPropertyGroup* GetPage() const { return m_page; }
    uint32_t GetCaptionId() const { return m_captionId; }
    const SPropertyRect& GetRect() const { return m_rect; }
    const std::map<int32_t, CPropertyItem*>& GetItems() const { return m_items; }
    void AddItem(CPropertyItem* item);
    void RemoveItem(const CPropertyItem* item);

private:
    CPropertyGroup* m_page;
    uint32_t m_captionId;
    SPropertyRect m_rect;
    std::map<int32_t, CPropertyItem*> m_items;
};

// One page of the dialog, an entry of its page list: caption and frames in registration order.
class CPropertyGroup {
public:
    CPropertyGroup(CPropertySet* set, uint32_t captionId) : m_set(set), m_captionId(captionId) {}
    CPropertySet* GetSet() const { return m_set; }
    uint32_t GetCaptionId() const { return m_captionId; }
    const std::map<int32_t, std::unique_ptr<CPropertyFrame>>& GetFrames() const { return m_frames; }
    CPropertyFrame* AddFrame(int32_t index, uint32_t captionId, SPropertyRect rect);

private:
    CPropertySet* m_set;
    uint32_t m_captionId;
    std::map<int32_t, std::unique_ptr<CPropertyFrame>> m_frames;
};

// One control of an item.
struct CPropertyControl {
    enum EKind : int32_t {
        Static = 1,
        PushButton = 2,
        CheckBox = 3,
        RadioButton = 4,
        Edit = 6,
        ComboBox = 8,
        Slider = 9,
    };
    // Edit sub-kinds: a second push button, a spin control. Slider sub-kind: a value label.
    static constexpr int32_t kEditWithButton = 2;
    static constexpr int32_t kEditWithSpin = 7;
    static constexpr int32_t kSliderWithValue = 1;
    // Binding: 1 the item's own control, 2 a secondary control (id + 0x4000), anything else no id.
    static constexpr int32_t kBindMain = 1;
    static constexpr int32_t kBindSecondary = 2;
    static constexpr int32_t kBindNone = 0;
    static constexpr int32_t kSecondaryIdBit = 0x4000;
    static constexpr int32_t kNoControlId = 0xFFFF;

    int32_t kind = Static;
    int32_t subKind = 0;
    bool sorted = false;
    int32_t value = 0; // radio button: the item value it stands for
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::vector<std::string> texts;
    SPropertyRect rect;
    SPropertyRect secondRect;
    int32_t controlId = 0;
    bool fill = false;
    uint32_t fillColour = 0;

    bool operator==(const CPropertyControl&) const = default;
};
