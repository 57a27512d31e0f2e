#pragma once

// The playback console's notification entry lives with the console (midi/playback/console).
#include "midi/playback/console/PlaybackConsole.h"
