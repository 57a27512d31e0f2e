#pragma once

#include <cstdint>
#include <vector>

#include "midi/playback/TimerLibrary.h"

// One ring of engine records: the play buffer the feeder fills, or the record buffer of recorded input. Not
// locked itself: the engine's mutex guards it.
class CCircularBuffer {
public:
    explicit CCircularBuffer(uint32_t capacity);

    bool IsFull() const { return m_count == m_records.size(); }
    bool IsEmpty() const { return m_count == 0; }
    size_t GetCount() const { return m_count; }
    bool Put(const STimerRecord& record);
    bool Take(STimerRecord& record);
    const STimerRecord& Front() const { return m_records[m_head]; }
    void Clear();

    int32_t GetLastPutTime() const { return m_lastPutTime; }
    int32_t GetDirection() const { return m_direction; }
    void SetDirection(int32_t direction) { m_direction = direction < 0 ? -1 : 1; }

    // The pending flags of the messages that concern this buffer: set when posted, cleared by the program.
    bool periodPending = false;
    bool takenPending = false;
    bool inputPending = false;

private:
    std::vector<STimerRecord> m_records;
    size_t m_head = 0;
    size_t m_count = 0;
    int32_t m_lastPutTime = 0;
    int32_t m_direction = 1;
};
