#pragma once

#include <cstdint>

#include "score/model/PedalBaseChunk.h"

class CPedalChunk;

// The copy of a pedal mark in another staff of its barline group ('pdv~'): it exists so that its staff sends
// the pedal's controller events. It is never saved (its record writes nothing and reads nothing), is not
// drawn, builds no hit record, answers no tool and cannot be deleted on its own: it comes and goes with its
// pedal.
class CVisitingPedalChunk : public CPedalBaseChunk {
public:
    static constexpr uint32_t kTag = MakeTag("pdv~");

    CVisitingPedalChunk(int32_t id, int32_t kind, CPedalChunk* pedal);
    // Leaves the pedal's visitor list.
    ~CVisitingPedalChunk() override;

    CPedalChunk* GetPedal() const { return m_pedal; }

    void UpdateWidth() override { SetWidth(kInitialWidth); }
    // The pedal moves instead.
    void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                    int32_t time) override;

    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    uint32_t GetPaletteCommandId() const override { return 0; }
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    void Save(CZudWriter& writer, bool selectionOnly) override;
    void Read(CZudReader& reader) override;
    bool IsDerived() const override { return true; }

private:
    // The pedal clears it before it deletes the visitor.
    friend class CPedalChunk;

    CPedalChunk* m_pedal;
};
