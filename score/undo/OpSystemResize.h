#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CSystem;

// Changes a system's stored width. Successive resizes of one system in one group (a drag) fold into one
// operation that keeps the width from before the first and the width after the last.
class COpSystemResize : public CScoreAtomOperation {
public:
    COpSystemResize(CSystem* system, int32_t width);
    COpSystemResize(const Path& path, int32_t oldWidth, int32_t newWidth);

    // SetSystemWidth with the new width; false when the path no longer resolves.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    // A later resize of the same system that starts from this one's new width.
    bool CanAbsorb(const COperation& later) const override;
    // Takes the later resize's new width.
    bool Absorb(std::unique_ptr<COperation>& later) override;

    int32_t GetOldWidth() const { return m_oldWidth; }
    int32_t GetNewWidth() const { return m_newWidth; }

private:
    int32_t m_oldWidth;
    int32_t m_newWidth;
};

// CSystem::SetWidthValue. False without a system.
bool SetSystemWidth(CSystem* system, int32_t width);
