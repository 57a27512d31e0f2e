#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QSize>
#include <cstdint>

class QImage;
class QPainter;

// An owner-drawn push button whose every state is a picture of the kit's cache. Thirteen image slots, three
// variants per state: 0-2 normal, 3-5 checked, 6-8 disabled, 9-11 hover, 12 the mask (black where the image
// is opaque). The owner picks a variant (the transport buttons show their play, pause and record states with
// it). With mask mode on the image is drawn through the mask; with it off magenta (255, 0, 255) is
// transparent.
class CMCButton : public QAbstractButton {
    Q_OBJECT
public:
    enum : int {
        kNormalSlot = 0,
        kCheckedSlot = 3,
        kDisabledSlot = 6,
        kHoverSlot = 9,
        kMaskSlot = 12,
        kSlotCount = 13,
        // ChooseImageSlot's answer when no slot is drawn.
        kNoSlot = -1,
    };

    explicit CMCButton(QWidget* parent = nullptr);
    ~CMCButton() override;

    // Normal and checked images of the three variants (slots 0, 3, 1, 4, 2, 5); zero ids after the first two
    // are skipped. True when every asked-for picture loaded.
    bool SetBitmaps(uint32_t normal0, uint32_t checked0, uint32_t normal1 = 0, uint32_t checked1 = 0,
                    uint32_t normal2 = 0, uint32_t checked2 = 0);
    // Slots 6-8 for the non-zero ids.
    bool SetDisabledBitmaps(uint32_t disabled0, uint32_t disabled1 = 0, uint32_t disabled2 = 0);
    // Slots 9-11; a zero id clears its slot.
    bool SetHoverBitmaps(uint32_t hover0, uint32_t hover1, uint32_t hover2);
    // Slot 12.
    bool SetMaskBitmap(uint32_t id);
    // Shows variant 0, 1 or 2; other values are ignored.
    void SetVariant(int variant);
    int GetVariant() const { return m_variant; }
    // Mask mode (default on); off draws with magenta as the transparent colour.
    void SetMaskMode(bool on);
    bool GetMaskMode() const { return m_maskMode; }

    // Makes the button a child of parent at rect (parent coordinates) with the id as its object name, shown
    // when style has WS_VISIBLE.
    bool Create(const QString& text, uint32_t style, const QRect& rect, QWidget* parent, int id);
    // Takes the place of the dialog's button with that id: same geometry, text, state and id; the dialog's
    // button is hidden and loses its id. False when the dialog has no such button.
    bool SubclassOwnerDraw(int id, QWidget* parent);

    // Draws the picture into target, stretched from (bitmapWidth, bitmapHeight) when the sizes differ,
    // through the mask slot or with magenta transparency as the mask mode says. Nothing for a null picture.
    void DrawBitmap(QPainter& painter, const QImage* bitmap, const QRect& target, int bitmapWidth,
                    int bitmapHeight) const;
    // The union of the twelve image sizes (mask excluded).
    QSize GetNaturalSize() const;

    // The slot the button draws in its present state (enabled, checked or pressed, hovering, variant);
    // kNoSlot never for a plain button. The slot may be empty: then nothing is drawn.
    virtual int ChooseImageSlot() const;
    const QImage* GetImage(int slot) const;
    QSize GetImageSize(int slot) const;
    bool IsHovering() const { return m_hover; }
    // The dialog's button this one took over, or null.
    QAbstractButton* GetReplaced() const { return m_replaced; }

    QSize sizeHint() const override;

protected:
    // Draws the chosen slot into the button's rectangle.
    void DrawItem(QPainter& painter);
    bool LoadSlot(int slot, uint32_t id);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    const QImage* m_images[kSlotCount] = {};
    QSize m_sizes[kSlotCount];
    int m_variant = 0;
    bool m_hover = false;
    bool m_maskMode = true;
    QPointer<QAbstractButton> m_replaced;
};
