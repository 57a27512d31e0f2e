#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/TimeSignatureOperation.h"

class CSystem;

// Inserts a time signature (common time) with a given id at a system; it takes over that system and every
// following one that shared the meter in force there. The meter is set afterwards by a meter change.
class COpTimeSignatureIns : public CTimeSignatureOperation {
public:
    COpTimeSignatureIns(CSystem* system, int32_t id);
    // From stored values (the inverse of a deletion): the path names the part, the system and the id.
    explicit COpTimeSignatureIns(const Path& path);

    // Inserts the time signature (InsertTimeSignatureChunk); false when the system is not found.
    bool Execute() override;
    // COpTimeSignatureDel at the same system with the same id.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetTimeSignatureId() const { return GetPath().ids[PathChunk]; }
};

// Makes a time signature with the id (common time, change shown) and moves to it the system and every
// following system that pointed to the same time signature as the system (or, without one, to none); a time
// signature left without systems is destroyed. False without a system.
bool InsertTimeSignatureChunk(CSystem* system, int32_t id);
