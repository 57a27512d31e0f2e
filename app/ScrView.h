#pragma once

#include <cstdint>

#include "app/View.h"

class QScrollBar;
class IDrawContext;

// A view whose scroll bars stay inside the 16-bit range of classic scroll bars however large the document
// is: each bar counts in units of "scale" document pixels. The view keeps a strip at the top and one at the
// left free for rulers, and turns the mouse wheel into scrolling (or, with Ctrl, zooming). The two bars are
// child widgets along the right and bottom edges; the client rectangle is the rest of the window.
class CScrView : public CView {
    Q_OBJECT
public:
    explicit CScrView(QWidget* parent = nullptr);
    ~CScrView() override;

    enum EBar { kHorz = 0, kVert = 1 };

    // Document size and line steps in device pixels; recomputes ranges, scales and the bars and scrolls back
    // to the old position in document pixels.
    void SetScrollSizes(int32_t width, int32_t height, int32_t lineX, int32_t lineY);
    // The current position in document pixels (bar position × scale).
    void GetScrollPosition(int32_t& x, int32_t& y) const;
    // Thumb-track scroll of both bars to document pixel (x, y).
    void ScrollTo(int32_t x, int32_t y);
    // One axis with the given scroll code and a position in document pixels.
    void ScrollHorz(int code, int32_t position);
    void ScrollVert(int code, int32_t position);
    int32_t GetScaledScrollPos(int bar) const;
    void GetScaledScrollRange(int bar, int32_t& minimum, int32_t& maximum) const;
    // The largest position the bar can take, in document pixels.
    int32_t GetMaxScrollPos(int bar) const;

    // One step: the horizontal scroll code in the low byte, the vertical one in the high byte (0xFF: none).
    virtual bool OnScroll(uint32_t codeWord, int32_t position, bool doScroll);
    virtual bool OnScrollBy(int32_t dx, int32_t dy, bool doScroll);
    virtual void OnHScroll(int code, int32_t position);
    virtual void OnVScroll(int code, int32_t position);
    // The viewport origin for drawing: scrolled on the screen, only shifted past the strips when printing.
    virtual void OnPrepareDC(IDrawContext& dc);
    // Plain wheel: one line up or down; with Ctrl: zoom in or out. delta > 0 means away from the user.
    void OnMouseWheel(bool ctrl, int delta);

    virtual void ZoomIn() {}
    virtual void ZoomOut() {}
    // Remembers the cursor position (client coordinates) so that the wheel can repeat it.
    virtual void OnMouseMove(uint32_t flags, int32_t x, int32_t y);
    // The cursor position the last mouse move left (client coordinates).
    int32_t GetLastMouseX() const { return m_lastMouseX; }
    int32_t GetLastMouseY() const { return m_lastMouseY; }

    // The client rectangle: the window less the two scroll bars.
    int32_t GetClientWidth() const;
    int32_t GetClientHeight() const;
    void SetRulerStrips(int32_t top, int32_t left);
    int32_t GetTopStrip() const { return m_topStrip; }
    int32_t GetLeftStrip() const { return m_leftStrip; }

    int32_t GetRange(int bar) const { return m_range[bar]; }
    int32_t GetScale(int bar) const { return m_scale[bar]; }
    int32_t GetBarRange(int bar) const { return m_barRange[bar]; }
    int32_t GetPageSize(int bar) const { return m_page[bar]; }
    int32_t GetLineSize(int bar) const { return m_line[bar]; }
    int32_t GetDocumentWidth() const { return m_docWidth; }
    int32_t GetDocumentHeight() const { return m_docHeight; }
    QScrollBar* GetScrollBar(int bar) const { return m_bars[bar]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Called after the window's contents moved by (dx, dy) device pixels; the default repaints.
    virtual void OnContentsScrolled(int32_t dx, int32_t dy);

private:
    void OnBarAction(int bar, int action);
    void ApplyBars();
    // The largest bar position (the classic scroll limit): bar maximum - page + 1, at least 0.
    int32_t GetScrollLimit(int bar) const;

    QScrollBar* m_bars[2] = {nullptr, nullptr};
    int32_t m_range[2] = {0, 0};
    int32_t m_docWidth = 0;
    int32_t m_docHeight = 0;
    int32_t m_page[2] = {0, 0};
    int32_t m_line[2] = {0, 0};
    int32_t m_barRange[2] = {0, 0};
    int32_t m_lastMouseX = 0;
    int32_t m_lastMouseY = 0;
    int32_t m_topStrip = 0;
    int32_t m_leftStrip = 0;
    int32_t m_scale[2] = {1, 1};
    // The classic bar state: position, maximum (inclusive) and page, in bar units, and whether it is enabled.
    int32_t m_barPos[2] = {0, 0};
    int32_t m_barMax[2] = {0, 0};
    int32_t m_barPage[2] = {0, 0};
    bool m_barEnabled[2] = {false, false};
};
