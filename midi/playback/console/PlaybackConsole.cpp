#include "midi/playback/console/PlaybackConsole.h"

void UpdatePlaybackConsole(CDocumentContext* /*document*/, int32_t /*code*/, CMidiHint* /*hint*/) {
    // There is no playback console yet to tell.
}
