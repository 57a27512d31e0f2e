#pragma once

#include <cstdint>

class CDocumentContext;
class CMidiHint;

// The single entry by which documents, the transport and the device manager notify the playback console of
// a change: a hint code (13 transport reset, 14 tempo, 15-18 channel volume, pan, transposition and program,
// 19 an instrument's use on a track) and its data, for a document or for all (null).
void UpdatePlaybackConsole(CDocumentContext* document, int32_t code, CMidiHint* hint);
