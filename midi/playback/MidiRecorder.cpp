#include "midi/playback/MidiRecorder.h"

CMidiRecorder::CMidiRecorder(CMidiTransport* transport) : m_transport(transport) {}

CMidiRecorder::~CMidiRecorder() = default;

void CMidiRecorder::Begin(int32_t type) {
    // Keeps only the type until recording is built.
    m_type = type;
}

void CMidiRecorder::End() {}

void CMidiRecorder::OnInput() {}

void CMidiRecorder::Record(int32_t, uint32_t) {}

void CMidiRecorder::OnTrackRemoved(CMidiTrack*) {}

void CMidiRecorder::ResetBuffer() {}

int32_t CMidiRecorder::CountInOffset(int32_t) const {
    return 0;
}
