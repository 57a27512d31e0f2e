#pragma once

#include <cstdint>

class CDocumentContext;
class CMidiHint;

// Notifications of the playback console beyond the MIDI update hints.
constexpr int32_t kConsoleTransportState = 13;
constexpr int32_t kConsoleTempoChanged = 14;

// The single entry by which the document, the transport and the device manager notify the playback console
// of a change (code and hint data). The console is not built yet: this does nothing.
void UpdatePlaybackConsole(CDocumentContext* document, int32_t code, CMidiHint* hint);
