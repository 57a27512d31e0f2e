#pragma once

#include <cstdint>

class CDocumentContext;
class CMidi;
class CMidiHint;

// The playback console as the engine sees it. The console is a window of the user interface; while it exists
// it registers itself here, so the documents, the transport and the device manager reach it without knowing
// its class.
class CPlaybackConsoleLink {
public:
    virtual ~CPlaybackConsoleLink() = default;
    // An update of a document (null: of all) with a hint code and its data.
    virtual void OnConsoleUpdate(CDocumentContext* document, int32_t code, CMidiHint* hint) = 0;
    // The transport of the sequence moved its play position.
    virtual void OnTransportPosition(CMidi* midi) = 0;
};

// Registers the console (null when it goes). At most one console exists.
void SetPlaybackConsoleLink(CPlaybackConsoleLink* link);
CPlaybackConsoleLink* GetPlaybackConsoleLink();

// The single entry by which documents, the transport and the device manager notify the playback console of
// a change: a hint code (13 transport reset, 14 tempo, 15-18 channel volume, pan, transposition and program,
// 19 an instrument's use on a track) and its data, for a document or for all (null). Nothing happens while
// no console exists.
void UpdatePlaybackConsole(CDocumentContext* document, int32_t code, CMidiHint* hint);

// The transport tells the console each time it moves its play position.
void NotifyConsoleTransportPosition(CMidi* midi);
