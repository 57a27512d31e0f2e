#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/LogFont.h"
#include "ui/midi/MidiScrView.h"

class CMidiMeasure;
class CMidiMeasureRect;
class CMidiRect;
class CMidiSystem;
class CMidiTrackEvent;

// The common base of the MIDI editor views: a ruler of measure numbers along the top, a header column on the
// left with one header per row, and the data area where every row is cut into measure cells holding the
// drawn events. What a row is, how high it is and what a cell holds is decided by the derived view.
//
// Document coordinates: x in ticks from the part's start, y in row units from the top of the first shown
// row. Cells and event rectangles keep document units and are scaled by the two zoom factors when they are
// drawn or hit, so zooming never rebuilds them.
class CMidiViewBase : public CMidiScrView, public CMidiPerPartView {
public:
    explicit CMidiViewBase(QWidget* parent = nullptr);
    ~CMidiViewBase() override;

    // ---- Part
    CMidiPart* GetPart() const override { return m_part; }
    void SetPart(CMidiPart* part) override;

    // ---- Rows (the base has none)
    virtual int32_t GetFirstRow() const { return 0; }
    virtual int32_t GetRowEnd() const { return 0; }
    virtual int32_t GetDefaultRowHeight() const { return 0; }
    virtual int32_t GetRowHeight(int32_t /*row*/) const { return 0; }
    // Shares a row's new height among the rows from the first shown one down to it, as a new vertical zoom
    // (stored, not yet applied); returns the first row index.
    virtual int32_t SetRowHeight(int32_t row, int32_t height);
    virtual CMidiMeasure* GetRowMeasure(CMidiSystem* /*system*/, int32_t /*row*/) const { return nullptr; }
    virtual std::string GetItemTip(const CMidiRect* /*rect*/) const { return {}; }
    // Creates the event rectangles of a cell.
    virtual void FillMeasureRect(CMidiMeasureRect* /*cell*/, CMidiMeasure* /*measure*/, int32_t /*row*/) {}
    virtual void RebuildLayout();

    // ---- Drawing
    virtual void DrawMeasureNumber(IDrawContext& dc, CMidiSystem* system, int32_t left, int32_t right,
                                   int32_t number);
    virtual void DrawRowHeader(IDrawContext& /*dc*/, int32_t /*top*/, int32_t /*bottom*/, int32_t /*row*/) {}
    virtual void DrawRuler(IDrawContext& dc);
    virtual void DrawRowHeaders(IDrawContext& dc);
    virtual void DrawGrid(IDrawContext& dc);
    virtual void DrawMarkedRanges(IDrawContext& dc);
    virtual void DrawView(IDrawContext& dc);
    virtual void DrawItems(IDrawContext& dc);
    virtual void UpdateTitle();

    // ---- Zoom and sizes
    virtual void SetZoomX(double zoom);
    // Clamps and stores; true when the vertical zoom is marked changed. Does not recalculate.
    virtual bool SetZoomY(double zoom);
    // Zooms about a client point, which lands at the centre of the data area.
    virtual void ZoomAt(double zoomX, double zoomY, int32_t x, int32_t y);
    virtual void SetZoom(double zoomX, double zoomY);
    virtual void SetRulerHeight(int32_t pixels);
    virtual void SetHeaderWidth(int32_t pixels);
    virtual void RecalcLayout();
    void ZoomIn() override;
    void ZoomOut() override;
    double GetZoomX() const { return m_zoomX; }
    double GetZoomY() const { return m_zoomY; }
    int32_t GetRulerHeight() const { return m_rulerHeight; }
    int32_t GetHeaderWidth() const { return m_headerWidth; }
    int32_t GetContentLength() const { return m_contentLength; }

    // ---- Mouse and marking
    // Marks the events whose rectangles meet a client rectangle and moves the start position to the first.
    virtual void MarkInRect(const DcRect& clientRect);
    virtual bool IsTracking() const;
    // Sets the sequence's start position to the snapped tick and tells the other views (hint 12).
    void SetStartPosition(int32_t tick);

    // ---- Play position
    void ShowPlayPosition(int32_t tick, bool forward, int32_t followMode);
    void ScrollToTime(int32_t tick, bool forward, int32_t mode, int32_t margin);
    int32_t GetPlayPosition() const { return m_playPosition; }

    // ---- Coordinates (client pixels <-> ticks and row units)
    QPoint ClientToDoc(QPoint client) const;
    QPoint DocToClient(QPoint doc) const;
    DcRect DocToClient(const DcRect& doc) const;
    // The data area: the client rectangle without the header column and the ruler.
    DcRect GetDataArea() const;
    // The part of the data area on screen, in scrolled document pixels (ticks and row units times the zoom).
    DcRect GetVisibleArea() const;
    // The system whose cell of the first shown row lies under a document x in pixels; null when none.
    CMidiSystem* GetSystemAt(int32_t x) const;

    // ---- Layout records (read by tests and by the derived view)
    const std::vector<std::vector<std::unique_ptr<CMidiMeasureRect>>>& GetRows() const { return m_rows; }
    CMidiRect* GetHoverItem() const { return m_hoverItem; }
    // The rectangle showing an event in this view; null when the event is not shown.
    CMidiRect* FindRect(CMidiTrackEvent* event) const;
    const std::string& GetToolTipText() const { return m_toolTipText; }
    void SetToolTipText(const std::string& text);

    // The whole view drawn into a drawing context as a paint would (tests and benchmarks use it).
    void Paint(IDrawContext& dc);
    // The client rectangle of a rectangle's whole tie chain.
    DcRect GetItemClientRect(const CMidiRect* item) const;
    // The sum of the shown rows' heights in row units.
    int64_t GetTotalRowUnits() const;

    // The shuttle switch (32924), one for every MIDI view of the program; off at start.
    static bool IsShuttleOn();
    static void SetShuttleOn(bool on);
    // The palette's zoom tool is on (bit 0x800 of the tool-mode word).
    static bool IsZoomMode();

    // ---- Framework
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, intptr_t hint, void* data) override;
    void OnMouseMove(uint32_t flags, int32_t x, int32_t y) override;
    // The view became (or stopped being) the active view of its frame.
    virtual void OnActivateView(bool activate);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

    // Mouse steps in client pixels (the Qt handlers call these; tests may call them directly).
    virtual void OnLButtonDown(uint32_t flags, QPoint point);
    virtual void OnLButtonUp(uint32_t flags, QPoint point);
    virtual void OnLButtonDblClk(uint32_t flags, QPoint point);
    virtual void OnRButtonUp(uint32_t flags, QPoint point);
    // Hover, edge zones and the cursor for a client point.
    virtual void OnSetCursor(QPoint point);
    // The auto-scroll step for a pointer while dragging: (0, 0) most often, never both non-zero.
    QPoint AutoScrollStep(QPoint point) const;
    void OnHScroll(int code, int32_t position) override;

    // 22418: the file settings dialog for the part's first system.
    void OnFileSettings();
    void OnUndo();
    void OnRedo();
    // 375: the zoom tool of the palette.
    void OnZoomMode();
    // 32924: the shuttle switch.
    void OnShuttle();

    void DrawPlayLine(IDrawContext& dc, int32_t tick);
    // Calls the visitor for every cell of the shown rows that reaches into the visible area, in order.
    void ForEachVisibleCell(const std::function<void(const CMidiMeasureRect&)>& visit) const;
    // The band being dragged, or the edge being moved.
    void DrawTracking(IDrawContext& dc);
    void UpdateFonts(IDrawContext& dc);
    void AddViewBaseCommands();
    // Repaints the client area of a rectangle's tie chain.
    void InvalidateItem(const CMidiRect* item);
    // Undo (or redo) in the document's history, then the score and the views follow.
    void UndoRedo(bool redo);

    CMidiPart* m_part = nullptr;
    std::vector<std::vector<std::unique_ptr<CMidiMeasureRect>>> m_rows;

    int32_t m_rulerHeight = 20;
    int32_t m_headerWidth = 50;
    double m_zoomX = 0.175;
    double m_zoomY = 0.25;
    double m_minZoomX = 0.01;
    double m_maxZoomX = 400.0;
    double m_minZoomY = 0.1;
    double m_maxZoomY = 100.0;
    int32_t m_contentLength = 0;
    std::string m_toolTipText;

    CMidiRect* m_hoverItem = nullptr;
    CMidiRect* m_prevHoverItem = nullptr;
    int32_t m_rowResize = -1;
    int32_t m_columnResize = -1;
    bool m_resizing = false;
    bool m_firstMove = false;
    bool m_banding = false;
    bool m_shuttleTracking = false;
    QPoint m_pressPoint;
    QPoint m_lastPoint;
    int m_autoScrollTimer = 0;

    ColorRef m_dataBackground = MakeColorRef(224, 224, 208);
    bool m_rulerHeightChanged = true;
    bool m_headerWidthChanged = true;
    bool m_zoomXChanged = true;
    bool m_zoomYChanged = true;
    int32_t m_rowFontLimit = 20;
    int32_t m_rulerFontLimit = 20;
    tagLogFont m_rowFont;
    tagLogFont m_rulerFont;
    int32_t m_playPosition = -1;
};
