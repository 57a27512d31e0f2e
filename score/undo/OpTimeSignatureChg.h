#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/TimeSignatureOperation.h"

class CTimeSignatureChunk;

// Changes the meter of a time signature: numerator, denominator (a stored 0 stays 0, so undo brings the
// symbol form back) and display style.
class COpTimeSignatureChg : public CTimeSignatureOperation {
public:
    // The values a time signature holds.
    struct Meter {
        int32_t numerator = 4;
        int32_t denominator = 0;
        int32_t displayStyle = 1;
    };

    // From the live time signature: the old values are its own.
    COpTimeSignatureChg(CTimeSignatureChunk* timeSignature, int32_t numerator, int32_t denominator,
                        int32_t displayStyle);
    // From stored values (the inverse).
    COpTimeSignatureChg(const Path& path, const Meter& oldMeter, const Meter& newMeter);

    // Sets the new meter on the resolved system's time signature (SetTimeSignatureMeter); false when there
    // is none.
    bool Execute() override;
    // The same change with the meters exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    const Meter& GetOldMeter() const { return m_oldMeter; }
    const Meter& GetNewMeter() const { return m_newMeter; }

private:
    Meter m_oldMeter;
    Meter m_newMeter;
};

// Stores the meter (CTimeSignatureChunk::SetMeter). False for null.
bool SetTimeSignatureMeter(CTimeSignatureChunk* timeSignature, int32_t numerator, int32_t denominator,
                           int32_t displayStyle);
