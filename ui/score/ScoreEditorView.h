#pragma once

#include <cstdint>

class IDrawContext;
class IPropertiesOwner;

// What the score editor needs of its view: the pane role, the print-preview state, a drawing context on the
// view's back buffer for drawing outside a paint (highlighting a symbol), the status-bar position and a
// general update of the document's views. The score view implements it; editor tests implement it on a
// recording drawing context without widgets.
class IScoreEditorView {
public:
    virtual ~IScoreEditorView() = default;

    // The image pane of a two-pane window shows the page images; the score pane the score.
    virtual bool IsImagePane() const = 0;
    virtual bool IsInPrintPreview() const = 0;
    // A context on the view's back buffer, prepared with the scroll origin; null when the view cannot draw
    // now. Each context taken is handed back through ReleaseDirectDC, which shows what was drawn.
    virtual IDrawContext* GetDirectDC() = 0;
    virtual void ReleaseDirectDC(IDrawContext* dc) = 0;
    // Shows the pointer position (logical units) in the status bar.
    virtual void ShowPointerPosition(int32_t x, int32_t y) = 0;
    virtual void UpdateAllViews() = 0;
    // The application's preferences (null: none, every preference reads as off).
    virtual IPropertiesOwner* GetProgramSettings() const = 0;
    // A document setting (8224: rehearsal letters); -1 when the document has none.
    virtual int32_t GetDocumentSettingInt(int32_t id) const = 0;
    // Whether the document's MIDI sequence is playing.
    virtual bool IsMidiPlaying() const = 0;
    // Scrolls the view so that the canvas point (device pixels) comes to the top-left of its client area.
    virtual void ScrollView(int32_t x, int32_t y) = 0;
};
