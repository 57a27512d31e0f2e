#pragma once

#include <cstdint>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/MeasureChunk.h"

class CChunkHitRectPool;
class COperationTransaction;
class CSystem;
class CZudReader;
class CZudWriter;

// The meter of a run of consecutive systems (bar columns): every system points to the time signature in
// force and the time signature lists those systems in system order. The first listed system owns it: a time
// signature whose list becomes empty through RemoveSystem (when asked) destroys itself. It gives the length
// of the measures of its systems and their beat in duration units (1/43008 of a quarter), and the meter for
// playback.
class CTimeSignatureChunk : public CChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tmsg");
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
    // Stores the three values (the style as 0 or 1). The change operation executes through it.
    void SetMeter(int32_t numerator, int32_t denominator, int32_t displayStyle);
    // The numerator, and the denominator or, when it is 0, the numerator (common time reads 4/4, cut time
    // 2/2).
    void GetMeter(int32_t& numerator, int32_t& denominator) const;
    // The length of a measure: numerator × whole note / denominator, a whole note for denominator 0. A
    // numerator of 0 or below (only a damaged file holds one) counts as 4; the product is taken in 64 bits
    // and the result kept within 0..INT32_MAX.
    int32_t GetMeasureDuration() const;
    // The beat: whole note / denominator, or whole note / numerator for the symbol forms (a quarter for
    // common time, a half for cut time), with the same numerator rule and range.
    int32_t GetBeatDuration() const;
    // The beat's note value as a number: the denominator, or the numerator when it is 0.
    int32_t GetBeatUnit() const { return m_denominator != 0 ? m_denominator : m_numerator; }

    // Records the change of the three values (directly without a history).
    bool ChangeWithUndo(COperationTransaction* transaction, int32_t numerator, int32_t denominator,
                        int32_t displayStyle);
    // Inside the undo group "Change chunk visibility", records hiding or showing the time signature (directly
    // without a history).
    bool HideWithUndo(COperationTransaction* transaction, bool hidden);

    const std::vector<CSystem*>& GetSystems() const { return m_systems; }
    // The first system of the list (where the meter starts), or null. The names are those the edit
    // operations use; the list holds systems.
    CSystem* GetFirstMeasure() const { return m_systems.empty() ? nullptr : m_systems.front(); }
    bool IsFirstMeasure(const CSystem* system) const {
        return !m_systems.empty() && m_systems.front() == system;
    }
    // The system takes this time signature (leaving one it had, which destroys itself when left without
    // systems) and is appended; with sort the list is re-sorted by system index.
    void AddSystem(CSystem* system, bool sort);
    // Clears the system's link and takes it out of the list; with deleteWhenEmpty a time signature left
    // without systems destroys itself (the caller must not use it afterwards).
    void RemoveSystem(CSystem* system, bool deleteWhenEmpty);
    // Re-sorts the system list by system index.
    void Update() override;

    // Layout: one hit record two symbol units wide at x, from step 9 down to step -1.
    virtual void BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t unit,
                               std::vector<int32_t>& hitRects);
    // Gives the target system this meter, with undo: the time signature that starts there is reused, else
    // one is inserted with a new id. The paste map records it under the own id.
    virtual void PasteCopy(CSystem* target, COperationTransaction* transaction, PasteMap& pasteMap);

    // Chunk behaviour.
    uint32_t GetPaletteCommandId() const override;
    // The meter centred in the record. On a tablature staff line while program preference 72 ("Print note
    // values") is off, only on screen, at full strength and drawn as hidden.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // Inside the undo group "Change time signature": records the meter and the visibility (so that undo
    // restores them) and the deletion, whose systems fall back to the meter in force before them. Without a
    // history the deletion happens at once. The object is destroyed either way. True when it was deleted.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Record body: numerator (u32), denominator (u32), display style (u8), hidden flag (u8); non-zero bytes
    // read as set.
    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    friend class CSystem;

    std::vector<CSystem*> m_systems;
    int32_t m_displayStyle = 1;
    int32_t m_numerator = 4;
    int32_t m_denominator = 0;
};

// Records inserting a time signature with the id at the system (it takes over the system and every following
// system that shared the meter in force there) and returns the system's time signature. The meter is set
// afterwards with ChangeWithUndo.
CTimeSignatureChunk* InsertTimeSignature(COperationTransaction* transaction, CSystem* system, int32_t id);
