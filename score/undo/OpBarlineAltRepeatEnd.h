#pragma once

#include <memory>

#include "score/undo/BarlineOperation.h"

class CBarlineChunk;

// Sets or clears the flag that an alternative ending closes at a barline; the part's measures are then
// renumbered.
class COpBarlineAltRepeatEnd : public CBarlineOperation {
public:
    COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool end);
    COpBarlineAltRepeatEnd(const Path& path, bool oldEnd, bool newEnd);

    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    bool m_oldEnd;
    bool m_newEnd;
};
