#include "midi/playback/Jukebox.h"

bool IsJukeboxPlaying() {
    // The jukebox comes with the playback console; until then it never plays.
    return false;
}
