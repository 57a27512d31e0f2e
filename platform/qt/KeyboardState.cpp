/*
 * Asks the X server, over Qt's own connection, whether Caps Lock is locked; builds without XKB
 * answer false.
 */
#include "platform/qt/KeyboardState.h"

#include <QGuiApplication>

// X11's headers come after Qt's: they define macros that Qt's declarations would meet.
#ifdef QUILLORA_HAVE_XKB
#include <X11/XKBlib.h>
#endif

bool ReadCapsLockState(bool& on) {
#ifdef QUILLORA_HAVE_XKB
    auto* application = qGuiApp;
    if (application == nullptr)
        return false;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr)
        return false;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return false;
    // Written only after the query has succeeded, so a false return leaves the caller's value as
    // it was.
    on = (state.locked_mods & LockMask) != 0;
    return true;
#else
    (void)on;
    return false;
#endif
}
