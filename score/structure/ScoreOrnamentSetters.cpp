// Score-wide setters of ornament playback values.
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SystemManager.h"

// Hands the value to the grid of every part in score order and passes over a part without a grid.
void CScore::SetArpeggioProperty(COperationTransaction* transaction, uint8_t value) {
    for (const std::unique_ptr<CPart>& part : m_parts)
        if (CSystemManager* grid = part->GetSystemManager())
            grid->SetArpeggioProperties(transaction, value);
}
