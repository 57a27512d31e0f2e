#pragma once

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/playback/TrPlLayout.h"

class CMidi;
class CMidiInstrument;
class CMidiTrack;
class CTrPlStrip;
class QScrollBar;

// The track strips (template 181): the child window of the playback console with one row for every pair of
// a track and an instrument the track uses. Row s holds the controls 21200 + 16 * s + kind, kind 0 the track
// number up to 15 the transposition. Every row edits its instrument live.
class CTrPlDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 181;
    static constexpr int kFirstId = 21200;
    static constexpr int kIdsPerRow = 16;

    // Builds the rows of the sequence at once (null: none) as a child of the console.
    CTrPlDlg(CMidi* midi, QWidget* parent);
    ~CTrPlDlg() override;

    // The height that shows every row: the next row's top.
    int GetNaturalHeight() const;
    // Set by the console: the colour of the value texts and the cursor over the channel boxes.
    void SetTextColor(const QColor& colour);
    void SetChannelCursor(const QCursor& cursor);
    // The console says whether the sequence plays while recording; when that ends every transposition list
    // is enabled again.
    void SetPlayingWhileRecording(bool on);

    // Refreshes the fields of the kinds first..last of every row whose instrument is on the same device and
    // channel as the instrument (every row when null), in every strips window.
    static void RefreshStripFields(const CMidiInstrument* instrument, int first, int last);
    // The same for the rows of one track.
    static void RefreshTrackStripFields(const CMidiTrack* track, const CMidiInstrument* instrument, int first,
                                        int last);

    // The rows of a sequence in order: for every part and every track of it (the first included), each
    // instrument the track uses, staff-linked ones first by staff and voice, the others by device and
    // channel.
    static std::vector<std::pair<CMidiTrack*, CMidiInstrument*>> CollectRows(const CMidi* midi);

    // True while the rows are those the sequence gives now. A track or instrument removed or added (by an
    // edit the console hears only as a general update) leaves rows pointing at what may be gone: such a
    // window refreshes no fields until it is built again.
    bool ShowsCurrentRows() const;

    CMidi* GetMidi() const { return m_midi; }
    int GetRowCount() const { return int(m_rows.size()); }
    CTrPlStrip* GetRow(int i) const;
    const CTrPlLayout& GetLayout() const { return m_layout; }
    const QColor& GetTextColor() const { return m_textColor; }
    const QCursor& GetChannelCursor() const { return m_cursor; }
    // The background colour of a brush: 0 the light one, 1 the dark one.
    QColor GetBrushColor(int brush) const { return GetBrush(brush)->color(); }
    const QBrush* GetBrush(int brush) const { return brush == 0 ? &m_light : &m_dark; }
    // The area the rows cover, moved with scrolling; the client area (less the scroll bars that show).
    const STrPlRect& GetContentRect() const { return m_content; }
    STrPlRect GetClientRect() const;
    // What the background shows now.
    STrPlBackground GetBackground() const;
    QScrollBar* GetScrollBar(Qt::Orientation orientation) const;

    // The notifications of the row controls: a command code, or a scroll code with its position, from the
    // control with that id.
    void OnRowCommand(int id, int code);
    void OnRowScroll(int id, int code, int pos);
    // The window's own bars: a scroll code (CTrPlLayout::EScrollCode) with the thumb's position.
    void OnVScroll(int code, int pos);
    void OnHScroll(int code, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Escape and the space bar of every control of the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitDialog();
    // Moves the rows and the content by (dx, dy) and repaints.
    void ScrollContent(int dx, int dy);
    // Both bars from the content and the client size; scrolls back where everything fits.
    void UpdateScrollBars();
    // Every row takes its band's brush.
    void ApplyRowBrushes();
    // The drag by the face moves the console.
    void DragTo(const QPoint& point);

    CMidi* m_midi = nullptr;
    std::vector<std::unique_ptr<CTrPlStrip>> m_rows;
    CTrPlLayout m_layout;
    STrPlRect m_firstRow;
    STrPlRect m_content;
    int m_spacingNumerator = 1;
    int m_spacingDenominator = 4;
    int m_firstId = kFirstId;
    int m_endId = kFirstId;
    int m_rowStep = 0;
    int m_idsPerRow = kIdsPerRow;
    bool m_playingWhileRecording = false;
    QBrush m_light;
    QBrush m_dark;
    QColor m_textColor;
    QCursor m_cursor;
    bool m_dragging = false;
    QPoint m_dragStart;
    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
};
