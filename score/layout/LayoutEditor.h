#pragma once

#include <cstdint>

class CScorePage;
class CStaffLine;
class CSystemLine;

// What the layout asks of the score editor while it draws: the editor's modes, its current page, printed
// system and staff line, and the switches of its feedback drawing. The score editor implements it; printing
// passes none, tests pass a scripted one.
class ILayoutEditor {
public:
    // Tool-mode bits the layout reads.
    static constexpr uint32_t kToolNudge = 0x8000;
    static constexpr uint32_t kToolShowHidden = 0x10000;
    static constexpr uint32_t kToolPageStructure = 0x100000;

    virtual ~ILayoutEditor() = default;

    // Whether the staff line is drawn as the editor's active one.
    virtual bool ShouldDrawStaffLine(const CStaffLine* staffLine) const = 0;
    // The print preview entered by the page set-up commands.
    virtual bool IsPrintPreview() const = 0;
    // While the editor renders an area into a bitmap.
    virtual bool IsRenderingToBitmap() const = 0;
    virtual uint32_t GetToolMode() const = 0;
    // The editor's current page, printed system and staff line (null for none); the editor refreshes them
    // first when the score's layout generation changed.
    virtual CScorePage* GetCurrentPage() const = 0;
    virtual CSystemLine* GetCurrentSystemLine() const = 0;
    virtual CStaffLine* GetCurrentStaffLine() const = 0;
    // The highlight-band switch (set while a dialog that works on printed systems is open) and the staff-bar
    // switch (set while the staff spacing dialog is open).
    virtual bool IsHighlightBandOn() const = 0;
    virtual bool IsStaffBarsOn() const = 0;
    // The tempo and velocity overlay switches.
    virtual bool ShowsVelocityOverlay() const = 0;
    virtual bool ShowsTempoOverlay() const = 0;
};

// Where the layout sends its messages to the user: the score editor shows them in a message box, tests
// record them.
class ILayoutNotifier {
public:
    virtual ~ILayoutNotifier() = default;
    // Shows the message with that string id (the text as the string table gives it).
    virtual void ShowMessage(int32_t stringId) = 0;
};
