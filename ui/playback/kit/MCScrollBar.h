#pragma once

#include <QColor>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>

#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/MCRepetition.h"

class QBrush;
class QImage;

// A horizontal or vertical slider drawn from a track picture and a thumb picture. Towards its parent it is a
// scroll bar: it reports line steps, thumb tracking and the thumb's release through Scrolled (code, position)
// with the standard scroll codes, and keeps its range and position in a hidden QScrollBar (the store) beside
// itself, which the parent may read and set as well. A press beside the thumb steps at once and then repeats
// (CMCRepetition) until the thumb reaches the pointer; the parent moves the thumb with SetPos.
class CMCScrollBar : public QWidget, public CMCRepetition {
    Q_OBJECT
public:
    explicit CMCScrollBar(QWidget* parent = nullptr);
    ~CMCScrollBar() override;

    // A new slider at rect of parent with the id as object name (shown when style has WS_VISIBLE, vertical
    // with SBS_VERT), and its own hidden store with the id * 2.
    bool Create(uint32_t style, const QRect& rect, QWidget* parent, int id);
    // Takes over a dialog's scroll bar: the bar gets its id * 2 and stays hidden as the store (not owned);
    // the slider takes the bar's place, id, parent and orientation.
    bool ReplaceScrollBar(QScrollBar* bar);
    // Pictures from the cache, and the thumb's travel (left, top, right, bottom in the slider's coordinates).
    // The thumb's size along the track is its picture's. Zero ids of the optional pictures are skipped. True
    // when every asked-for picture loaded.
    bool SetBitmaps(uint32_t track, uint32_t thumb, int left, int top, int right, int bottom,
                    uint32_t trackMask = 0, uint32_t thumbMask = 0, uint32_t disabledTrack = 0,
                    uint32_t disabledThumb = 0);
    // What shows behind the pictures: the brush when one is set (not owned), else the colour.
    void SetBackgroundBrush(const QBrush* brush);
    void SetBackgroundColor(const QColor& colour);

    // Sets the store's position and moves the thumb there; answers the previous position.
    int SetPos(int pos, bool redraw = true);
    int GetPos() const;
    void GetRange(int& min, int& max) const;
    void SetRange(int min, int max, bool redraw = true);
    // The store's scroll information; with SIF_TRACKPOS the track position is the slider's own.
    bool GetScrollInfo(SScrollInfo& info, uint32_t mask) const;
    int GetTrackPos() const;

    // The position the thumb's leading edge at c stands for, and the leading edge of the store's position.
    int PosFromCoord(int coord) const;
    int CoordFromPos() const;
    // Moves the thumb so that its leading edge is the point's coordinate less the drag offset, inside the
    // travel.
    void MoveThumbTo(const QPoint& point);

    QScrollBar* GetStore() const { return m_store.data(); }
    bool IsHorizontal() const { return m_horizontal; }
    bool IsDragging() const { return m_dragging; }
    QRect GetThumbRect() const { return m_thumb.ToQRect(); }
    QRect GetTravel() const { return m_travel.ToQRect(); }
    // The last position reported while dragging.
    int GetTrackPosition() const { return m_trackPos; }

    // One repeat step of a press beside the thumb: another line step while the pointer is still beyond the
    // thumb on the pressed side.
    void OnRepeat() override;

signals:
    // What a scroll bar tells its parent: a ScrollCode and a position.
    void Scrolled(int code, int position);

protected:
    void Notify(int code, int pos);

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The leading and trailing coordinates of the thumb along the track, and its size there.
    int Leading() const;
    int ThumbSize() const;
    void SetLeading(int leading);
    void Paint(QPainter& painter);

    // Held weakly: a store made by the slider is a child of the slider's parent, which may delete it first.
    QPointer<QScrollBar> m_store;
    bool m_ownsStore = false;
    bool m_sideBefore = false;
    bool m_horizontal = true;
    SKitRect m_client;
    SKitRect m_travel;
    SKitRect m_thumbHome;
    SKitRect m_thumb;
    int m_dragOffset = 0;
    int m_trackPos = 0;
    bool m_dragging = false;
    const QBrush* m_backgroundBrush = nullptr;
    QColor m_backgroundColour;
    int m_trackWidth = 0;
    int m_trackHeight = 0;
    const QImage* m_track = nullptr;
    const QImage* m_thumbImage = nullptr;
    const QImage* m_trackMask = nullptr;
    const QImage* m_thumbMask = nullptr;
    const QImage* m_disabledTrack = nullptr;
    const QImage* m_disabledThumb = nullptr;
    // The pointer's last position in the slider's coordinates (the repeat steps compare the thumb with it).
    QPoint m_pointer;
};
