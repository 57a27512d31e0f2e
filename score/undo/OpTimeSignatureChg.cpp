/*
 * Applies numerator, denominator and display style as one unit. The live constructor reads the old
 * meter from the time signature, Execute finds its target through the path and passes it to
 * SetTimeSignatureMeter, and the inverse is the same kind of operation with the meters swapped.
 */
#include "score/undo/OpTimeSignatureChg.h"

#include "score/model/TimeSignatureChunk.h"

COpTimeSignatureChg::COpTimeSignatureChg(CTimeSignatureChunk* timeSignature, int32_t numerator,
                                         int32_t denominator, int32_t displayStyle)
    : m_newMeter{numerator, denominator, displayStyle} {
    // Without a time signature the old meter stays at the struct's defaults: 4, 0 and 1.
    if (timeSignature) {
        m_oldMeter = {timeSignature->GetNumerator(), timeSignature->GetDenominator(),
                      timeSignature->GetDisplayStyle()};
    }
    SetPathFromTimeSignature(timeSignature);
}

COpTimeSignatureChg::COpTimeSignatureChg(const Path& path, const Meter& oldMeter, const Meter& newMeter)
    : m_oldMeter(oldMeter), m_newMeter(newMeter) {
    OwnPath().ids = path.ids;
}

bool COpTimeSignatureChg::Execute() {
    if (!EnsureResolved())
        return false;
    // The target needs no check here, since SetTimeSignatureMeter answers false for null.
    return SetTimeSignatureMeter(GetTargetTimeSignature(), m_newMeter.numerator, m_newMeter.denominator,
                                 m_newMeter.displayStyle);
}

std::unique_ptr<COperation> COpTimeSignatureChg::CreateInverse() const {
    auto inverse = std::make_unique<COpTimeSignatureChg>(GetPath(), m_newMeter, m_oldMeter);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetTimeSignatureMeter(CTimeSignatureChunk* timeSignature, int32_t numerator, int32_t denominator,
                           int32_t displayStyle) {
    if (!timeSignature)
        return false;
    timeSignature->SetMeter(numerator, denominator, displayStyle);
    return true;
}
