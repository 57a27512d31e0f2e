#include "midi/playback/PlaybackConsole.h"

// The playback console is not built yet: today the notification goes nowhere.
void UpdatePlaybackConsole(CDocumentContext* /*document*/, int32_t /*code*/, CMidiHint* /*hint*/) {}
