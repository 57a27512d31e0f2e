#pragma once

// The jukebox plays a list of score and MIDI files one after the other. While it plays, the documents' own
// play and rewind commands do nothing.

// True while the jukebox has a current document and the playback controller plays it. There is no jukebox
// yet, so today this answers false.
bool IsJukeboxPlaying();
