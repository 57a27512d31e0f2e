#pragma once

#include <cstdint>
#include <vector>

#include "score/model/Chunk.h"

class CSystem;

// The meter of a run of consecutive systems (bar columns): every system points to the time signature in
// force and the time signature lists those systems in system order. The first listed system owns it: a time
// signature whose list becomes empty through RemoveSystem (when asked) destroys itself.
class CTimeSignatureChunk : public CChunk {
public:
    // One whole note in duration units (1/43008 of a quarter).
    static constexpr int32_t kWholeNote = 0x2A000;

    // Tag 'tmsg', no systems, common time (numerator 4, denominator 0), change shown.
    explicit CTimeSignatureChunk(int32_t id);
    ~CTimeSignatureChunk() override;

    int32_t GetNumerator() const { return m_numerator; }
    // 0 is the symbol form: common time with numerator 4, cut time with numerator 2.
    int32_t GetDenominator() const { return m_denominator; }
    // 1: a meter change at the start of a system is also shown at the end of the system before.
    int32_t GetDisplayStyle() const { return m_displayStyle; }
    // Stores the three values (the style as 0 or 1).
    void SetMeter(int32_t numerator, int32_t denominator, int32_t displayStyle);
    // The numerator, and the denominator or, when it is 0, the numerator (common time reads 4/4).
    void GetMeter(int32_t& numerator, int32_t& denominator) const;
    // numerator × whole note / denominator (64-bit, clamped); a whole note for denominator 0.
    int32_t GetMeasureDuration() const;

    const std::vector<CSystem*>& GetSystems() const { return m_systems; }
    CSystem* GetFirstMeasure() const { return m_systems.empty() ? nullptr : m_systems.front(); }
    bool IsFirstMeasure(const CSystem* system) const { return !m_systems.empty() && m_systems.front() == system; }
    // The system takes this time signature (leaving one it had, which destroys itself when left without
    // systems) and is appended; with sort the list is re-sorted by system index.
    void AddSystem(CSystem* system, bool sort);
    // Clears the system's link and takes it out of the list; with deleteWhenEmpty a time signature left
    // without systems destroys itself (the caller must not use it afterwards).
    void RemoveSystem(CSystem* system, bool deleteWhenEmpty);
    // Re-sorts the system list by system index.
    void Update() override;

private:
    friend class CSystem;

    std::vector<CSystem*> m_systems;
    int32_t m_displayStyle = 1;
    int32_t m_numerator = 4;
    int32_t m_denominator = 0;
};
