/*
 * Holds the link to the one registered console and passes updates and position moves on to it,
 * doing nothing while none is set.
 */
#include "midi/playback/PlaybackConsole.h"

namespace {

// Set and read on the user-interface thread only.
CPlaybackConsoleLink* g_console = nullptr;

} // namespace

void SetPlaybackConsoleLink(CPlaybackConsoleLink* link) {
    // Only the pointer is kept, so a console must deregister before it is destroyed.
    g_console = link;
}

CPlaybackConsoleLink* GetPlaybackConsoleLink() {
    return g_console;
}

void UpdatePlaybackConsole(CDocumentContext* document, int32_t code, CMidiHint* hint) {
    if (g_console != nullptr)
        g_console->OnConsoleUpdate(document, code, hint);
}

void NotifyConsoleTransportPosition(CMidi* midi) {
    if (g_console != nullptr)
        g_console->OnTransportPosition(midi);
}
