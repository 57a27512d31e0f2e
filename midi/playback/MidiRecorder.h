#pragma once

#include <cstdint>
#include <vector>

#include "midi/playback/TimerLibrary.h"

class CMidiTrack;
class CMidiTransport;

// Turns MIDI input into events of the sequence while its transport records: real time (type 0), a drum kit
// struck on the computer keyboard (1) or step time (2). One recorder belongs to each transport, which creates
// it on demand. Recording is not built yet: the entry points the transport calls keep their place and do
// nothing, the record buffer stays unallocated and the count-in is 0.
class CMidiRecorder {
public:
    explicit CMidiRecorder(CMidiTransport* transport);
    ~CMidiRecorder();
    CMidiRecorder(const CMidiRecorder&) = delete;
    CMidiRecorder& operator=(const CMidiRecorder&) = delete;

    CMidiTransport* GetTransport() const { return m_transport; }
    int32_t GetType() const { return m_type; }
    // The library's record buffer (0 = none).
    TimerBuffer GetBuffer() const { return m_buffer; }

    // Starts a recording of the type (the transport's PrepareRecording). Does nothing today.
    void Begin(int32_t type);
    // Ends the recording (the transport's stop handling while recording). Does nothing today.
    void End();
    // Drains the record buffer (the library's input message). Does nothing today.
    void OnInput();
    // Writes one incoming message at tick t. Does nothing today.
    void Record(int32_t t, uint32_t message);
    // Forgets a record track that goes away. Does nothing today.
    void OnTrackRemoved(CMidiTrack* track);
    // Empties the record buffer. Does nothing today.
    void ResetBuffer();
    // The (negative) tick offset of the count-in for the record type; 0 today.
    int32_t CountInOffset(int32_t type) const;

private:
    CMidiTransport* m_transport = nullptr;
    TimerBuffer m_buffer = 0;
    int32_t m_type = 0;
};
