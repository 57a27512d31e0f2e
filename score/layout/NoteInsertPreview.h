#pragma once

#include <cstdint>

// SKELETON: the ghost note head of the insertion preview comes with the editor feedback.
class CNoteInsertPreview {
public:
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // The staff position of the last point drawn.
    int32_t GetLastPosition() const { return m_lastPosition; }
    void SetFirstSkip(int32_t count) { m_firstSkip = count; }

private:
    bool m_enabled = false;
    int32_t m_lastPosition = 0;
    int32_t m_firstSkip = 0;
};
