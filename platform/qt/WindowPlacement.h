#pragma once

#include <cstdint>

#include "platform/NamedSettings.h"

class QMainWindow;
class QWidget;

// Window rectangles and tool-bar state kept in the profile under named settings.

// The work area of the window's screen (the primary screen without a window): its available geometry.
SNamedRect GetWorkArea(const QWidget* window = nullptr);
// Stores the window's frame rectangle in screen coordinates; does nothing and answers false when the window
// is maximised, minimised or full-screen.
bool SaveWindowRect(uint32_t id, const QWidget* window);
// Moves the window to the stored rectangle cut to the work area. False, with the window left where it is,
// when nothing is stored or the stored rectangle lies wholly outside the work area (a monitor was removed).
bool RestoreWindowRect(uint32_t id, QWidget* window);
// The rectangle moved, keeping its size, so that it lies inside the area: right and bottom edges first, then
// left and top (so a rectangle larger than the area keeps its top-left corner on the area).
SNamedRect MoveIntoArea(SNamedRect rect, const SNamedRect& area);
// Places a top-level window so that its frame (title bar and borders included) covers rect.
void SetWindowFrameRect(QWidget* window, const SNamedRect& rect);
// The main window's tool-bar and dock arrangement as a byte value under the profile name of string id
// ("Section\\Key"). Loading answers false, with the arrangement unchanged, when nothing is stored or the
// stored state cannot be restored.
bool SaveBarStateNamed(uint32_t id, const QMainWindow* frame);
bool LoadBarStateNamed(uint32_t id, QMainWindow* frame);
