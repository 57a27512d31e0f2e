#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPasteManager;
class IDrawContext;
class IPropertiesOwner;
struct tagLayoutRect;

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

    // ---- What gestures, copy and paste need. Each has a quiet default so that views which do not drag or
    // paste (test stand-ins, print views) need not answer.
    // The client rectangle in client pixels (left, top, right, bottom); rulers excluded.
    virtual tagLayoutRect GetClientRect() const;
    // The scroll position (canvas pixels at the client's top-left) and its largest values.
    virtual void GetCanvasScroll(int32_t& x, int32_t& y) const;
    virtual void GetCanvasMaxScroll(int32_t& x, int32_t& y) const;
    // Timers of the view that reach the editor's OnEditorTimer: 2 drag auto-scroll, 4 one-shot update.
    virtual void StartTimer(int id, int milliseconds);
    virtual void StopTimer(int id);
    // Zooms the view: to fit a canvas rectangle (the rubber band's corners), and by a factor about a logical
    // point.
    virtual void ZoomToRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void ZoomAboutPoint(double factor, int32_t logicalX, int32_t logicalY);
    // Recomputes the scroll sizes and repaints with erase.
    virtual void RedrawView();
    // Repaints at once after a scroll during a drag.
    virtual void RepaintNow();
    // The program's score clipboard; null when the view has none.
    virtual CPasteManager* GetPasteManager() const;
    // True while a worker loads or recognises the document: no edit may touch it.
    virtual bool IsDocumentBusy() const;
    // Marks the document busy while an editor operation's worker changes it (views paint their last
    // picture, timers and input leave it alone), and clears the mark afterwards.
    virtual void SetDocumentBusy(bool busy);
    // Puts a 24-bit device-independent picture (header of 40 bytes, then rows) on the clipboard.
    virtual bool PutPictureOnClipboard(const std::vector<uint8_t>& dib);
    // Shows a message (a string-table id) owned by the main window.
    virtual void ShowMessage(uint32_t stringId);

    // ---- What the tools, keyboard entry and feedback need.
    // Runs a command of the view at once (a palette tool id selects that tool), or queues it for after the
    // current event.
    virtual void SendCommand(uint32_t id);
    virtual void PostCommand(uint32_t id);
    // Recomputes the pointer's cursor from the palette (after a tool or stem-bit change).
    virtual void RefreshCursor();
    // The clipboard's text (UTF-8; text that is not valid UTF-8 reads as Windows-1252) and setting it.
    virtual std::string GetClipboardText() const;
    virtual void SetClipboardText(const std::string& text);
};
