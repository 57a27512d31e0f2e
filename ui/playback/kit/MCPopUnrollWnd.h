#pragma once

#include <QRect>
#include <QWidget>

class CMCComboBox;
class CMCListBox;
class CMCScrollBar;

// Where a pop-up list goes, from the combo box's screen rectangle: the pop-up shows at most visibleItems
// items (a slider column is added on the right when there are more), is moved vertically so that the
// selected item lies over the combo box, and is kept inside the work area.
struct SPopUnrollLayout {
    // The pop-up in screen coordinates, the list and the slider column inside it.
    QRect popup;
    QRect list;
    QRect slider;
    int topIndex = 0;
    bool scroll = false;
    int rows = 0;
};
SPopUnrollLayout ComputePopUnrollLayout(const QRect& combo, int dropWidth, const QRect& workArea, int count,
                                        int selection, int itemHeight, int visibleItems, int sliderWidth);

// The pop-up window of a pop-up combo box: a list and a vertical slider. Shown, it remembers the selection;
// the highlight follows the pointer, a click chooses, Escape or a right click cancel, and closing without a
// choice brings the remembered selection back.
class CMCPopUnrollWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 12;
    static constexpr int kVisibleItems = 9;
    static constexpr int kSliderWidth = 11;
    static constexpr uint32_t kSliderTrack = 20817;
    static constexpr uint32_t kSliderThumb = 20819;

    explicit CMCPopUnrollWnd(QWidget* parent = nullptr);
    ~CMCPopUnrollWnd() override;

    // Makes the list and the slider with their ids for the owner; false without an owner.
    bool Create(CMCComboBox* owner, int listId, int sliderId);
    // Lays the pop-up out for the combo box at (left, top, right, bottom) in screen coordinates.
    void Layout(int left, int top, int right, int bottom);

    CMCListBox* GetList() const { return m_list; }
    CMCScrollBar* GetSlider() const { return m_slider; }
    int GetItemHeight() const { return m_itemHeight; }
    int GetVisibleItems() const { return m_visibleItems; }
    int GetSliderWidth() const { return m_sliderWidth; }
    int GetSavedSelection() const { return m_savedSelection; }
    int GetListId() const { return m_listId; }
    int GetSliderId() const { return m_sliderId; }

    // Closes the list without a choice and tells the owner (CBN_SELENDCANCEL).
    void Cancel();
    // True while the pop-up is hiding after a choice (the playback console does not follow the active
    // document meanwhile).
    static bool IsHiding();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CMCComboBox;

    void OnItemPressed(int index);
    void OnSliderScrolled(int code, int position);

    CMCComboBox* m_owner = nullptr;
    int m_listId = -1;
    int m_sliderId = -1;
    int m_arrowUpId = -1;
    int m_arrowDownId = -1;
    int m_arrowHeight = kArrowHeight;
    int m_itemHeight = 14;
    int m_visibleItems = kVisibleItems;
    int m_sliderWidth = kSliderWidth;
    int m_savedSelection = -1;
    CMCListBox* m_list = nullptr;
    CMCScrollBar* m_slider = nullptr;
    bool m_arrowsUsed = false;
    bool m_sliderUsed = true;
    // Set while a choice or a cancel closes the pop-up, so the hide reports nothing more.
    bool m_closing = false;
};
