#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CClefChunk;

// Sets the pitch of one string of a tablature clef. Setting a string beyond the clef's own tuning extends the
// tuning (new strings 0); the operation remembers how many strings the clef had, so that its inverse shrinks
// the tuning back and the clef again answers the default tuning for those strings.
class COpClefTabStringPitch : public CScoreAtomOperation {
public:
    // From the live clef: the old pitch is the one the clef answers for the string (its own or the
    // default).
    COpClefTabStringPitch(CClefChunk* clef, int32_t index, int32_t pitch);
    // From stored values (the inverse). shrinkTo: the string count the clef is cut back to after storing the
    // pitch, -1 to keep it.
    COpClefTabStringPitch(const Path& path, int32_t index, int32_t oldPitch, int32_t newPitch,
                          int32_t shrinkTo);

    // Stores the new pitch (CClefChunk::SetTabStringPitch); false when the clef is not found.
    bool Execute() override;
    // The same string with the pitches exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetOldPitch() const { return m_oldPitch; }
    int32_t GetNewPitch() const { return m_newPitch; }

private:
    int32_t m_index;
    int32_t m_oldPitch;
    int32_t m_newPitch;
    // The clef's string count before the change when it grew the tuning, else -1.
    int32_t m_countBefore = -1;
    int32_t m_shrinkTo = -1;
};
