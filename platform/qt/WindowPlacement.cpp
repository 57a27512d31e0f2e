/*
 * Keeps window placement in named settings and moves tool-bar state to and from the profile as
 * bytes. An SNamedRect's right and bottom lie one past the last pixel, while a QRect's right() and
 * bottom() are the last pixel itself, hence the added widths and the - 1 terms. Saving records the
 * outer frame, and placing takes the frame margins off again before setGeometry.
 */
#include "platform/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include "platform/ProfileStore.h"
#include "platform/StringTable.h"

namespace {

// "Section\\Key" of a bar-state name: split at the last backslash.
bool BarStateName(uint32_t id, std::string& section, std::string& key) {
    // For "Main\Bars\State" the section is "Main\Bars" and the key "State"; a name with either
    // part empty is refused.
    const std::string name = LoadString(id);
    const size_t slash = name.rfind('\\');
    if (name.empty() || slash == std::string::npos || slash == 0 || slash + 1 >= name.size())
        return false;
    section = name.substr(0, slash);
    key = name.substr(slash + 1);
    return true;
}

// The stored rectangles include the window frame; the geometry Qt sets does not.
QMargins FrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

} // namespace

SNamedRect GetWorkArea(const QWidget* window) {
    QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {0, 0, 0, 0};
    const QRect area = screen->availableGeometry();
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

bool SaveWindowRect(uint32_t id, const QWidget* window) {
    if (window == nullptr || window->isMaximized() || window->isMinimized() || window->isFullScreen())
        return false;
    const QRect frame = window->frameGeometry();
    return SetNamedRect(
        id, {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()});
}

bool RestoreWindowRect(uint32_t id, QWidget* window) {
    SNamedRect stored;
    if (window == nullptr || !GetNamedRect(id, stored))
        return false;
    const SNamedRect area = GetWorkArea(window);
    QRect rect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1));
    // The rectangle is cut, not shifted: in an area 1920 wide, 1800 to 2200 comes back as 1800 to
    // 1920, only 120 pixels wide.
    rect = rect.intersected(QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1)));
    if (rect.isEmpty())
        return false;
    // The stored corners are screen coordinates, but the geometry of a child widget counts from
    // its parent.
    if (QWidget* parent = window->parentWidget(); parent != nullptr && !window->isWindow())
        rect.moveTopLeft(parent->mapFromGlobal(rect.topLeft()));
    window->setGeometry(rect.marginsRemoved(FrameMargins(window)));
    return true;
}

SNamedRect MoveIntoArea(SNamedRect rect, const SNamedRect& area) {
    const auto shift = [&rect](int32_t dx, int32_t dy) {
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
    };
    // Right before left matters. In an area of 0 to 1000, a rectangle of 100 to 1300 first moves
    // to -200 to 1000, then to 0 to 1200, so the overhang ends up on the right.
    if (rect.right > area.right)
        shift(area.right - rect.right, 0);
    if (rect.bottom > area.bottom)
        shift(0, area.bottom - rect.bottom);
    if (rect.left < area.left)
        shift(area.left - rect.left, 0);
    if (rect.top < area.top)
        shift(0, area.top - rect.top);
    return rect;
}

void SetWindowFrameRect(QWidget* window, const SNamedRect& rect) {
    if (window == nullptr)
        return;
    const QRect frame(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    window->setGeometry(frame.marginsRemoved(FrameMargins(window)));
}

bool SaveBarStateNamed(uint32_t id, const QMainWindow* frame) {
    std::string section, key;
    IProfileStore* profile = GetAppProfile();
    if (frame == nullptr || profile == nullptr || !BarStateName(id, section, key))
        return false;
    const QByteArray state = frame->saveState();
    // The span points into state, which must live until the write returns.
    return profile->WriteBinary(
        section, key,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(state.constData()), size_t(state.size())));
}

bool LoadBarStateNamed(uint32_t id, QMainWindow* frame) {
    std::string section, key;
    IProfileStore* profile = GetAppProfile();
    if (frame == nullptr || profile == nullptr || !BarStateName(id, section, key))
        return false;
    std::optional<std::vector<uint8_t>> state = profile->GetBinary(section, key);
    if (!state || state->empty())
        return false;
    // Qt matches tool bars and docks by object name, so they must already exist here under the
    // names they had when saved.
    return frame->restoreState(
        QByteArray(reinterpret_cast<const char*>(state->data()), qsizetype(state->size())));
}
