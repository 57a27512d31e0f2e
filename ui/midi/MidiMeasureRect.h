#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiViewRecord.h"
#include "platform/DrawContext.h"

class CMidiMeasure;
class CMidiMeasureRect;
class CMidiSystem;
class CMidiTrackEvent;
class CMidiViewBase;

// Document units scaled by a zoom factor to whole pixels: truncated toward zero, clamped to 32 bits.
int32_t ScaleToPixels(double units, double zoom);

// The drawn rectangle of one event in a measure cell, in document units relative to the cell's top-left
// corner (ticks across, row units down). The rectangles of the notes of one tie chain are linked as pieces
// that highlight and invalidate together. The event lists the rectangle as its record for the cell's view.
class CMidiRect : public CMidiViewRecord {
public:
    CMidiRect(CMidiTrackEvent* event, int32_t left, int32_t top, int32_t right, int32_t bottom);
    ~CMidiRect() override;

    void OnEventDestroyed() override { m_event = nullptr; }

    // Draws the rectangle scaled by the zoom factors, relative to the cell origin the context is moved to.
    virtual void Draw(IDrawContext& dc, double zoomX, double zoomY, bool outlineAll) const;

    // Links: making B the next piece of A clears the previous link of A's former next piece.
    void SetNextPiece(CMidiRect* next);
    void SetPreviousPiece(CMidiRect* previous);
    CMidiRect* GetNextPiece() const { return m_next; }
    CMidiRect* GetPreviousPiece() const { return m_previous; }

    // The rectangle moved by its cell's corner, united with every piece of its chain (document units).
    DcRect GetBounds() const;
    // Adds (on) or takes away one highlight from this rectangle and every piece of its chain, never below 0.
    void Highlight(bool on);
    int32_t GetHighlightCount() const { return m_highlight; }

    CMidiTrackEvent* GetEvent() const { return m_event; }
    CMidiMeasureRect* GetCell() const { return m_cell; }
    void SetCell(CMidiMeasureRect* cell) { m_cell = cell; }

    int32_t left, top, right, bottom;
    ColorRef fillColour = MakeColorRef(255, 0, 0);
    ColorRef highlightColour = MakeColorRef(0, 255, 0);
    ColorRef frameColour = MakeColorRef(255, 0, 0);

private:
    CMidiTrackEvent* m_event;
    CMidiMeasureRect* m_cell = nullptr;
    CMidiRect* m_previous = nullptr;
    CMidiRect* m_next = nullptr;
    int32_t m_highlight = 0;
};

// One bar of one row of a MIDI view: its rectangle in document units (ticks from the part's start, row units
// from the first shown row), the row's measure in the bar's system (may be null) and the rectangles of the
// events it shows, which it owns.
class CMidiMeasureRect {
public:
    CMidiMeasureRect(CMidiMeasure* measure, CMidiViewBase* view, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);
    virtual ~CMidiMeasureRect();
    CMidiMeasureRect(const CMidiMeasureRect&) = delete;
    CMidiMeasureRect& operator=(const CMidiMeasureRect&) = delete;

    // Takes ownership; the rectangle's cell becomes this one and its event records it for the view.
    void AddRect(std::unique_ptr<CMidiRect> rect);
    // Deletes every rectangle, unlinking it from its pieces and from its event's records.
    void ClearRects();
    // The first rectangle containing a point in document pixels of the data area (edges included).
    CMidiRect* HitTest(int32_t x, int32_t y, double zoomX, double zoomY) const;
    bool Contains(int32_t x, int32_t y, double zoomX, double zoomY) const;
    // Draws the cell (or only the measure-repeat sign) with the context's origin at the document origin.
    virtual void Draw(IDrawContext& dc, double zoomX, double zoomY) const;

    CMidiMeasure* GetMeasure() const { return m_measure; }
    CMidiViewBase* GetView() const { return m_view; }
    // The system whose bar the cell shows (known even where the row has no measure in it).
    CMidiSystem* GetSystem() const { return m_system; }
    void SetSystem(CMidiSystem* system) { m_system = system; }
    const std::vector<std::unique_ptr<CMidiRect>>& GetRects() const { return m_rects; }

    int32_t left, top, right, bottom;
    bool outlineAll = false;

private:
    CMidiMeasure* m_measure;
    CMidiViewBase* m_view;
    CMidiSystem* m_system = nullptr;
    std::vector<std::unique_ptr<CMidiRect>> m_rects;
};
