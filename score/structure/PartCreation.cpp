/*
 * Draws all ids from the transaction, initialises the part's grid with them, and only then hands
 * the part over to the score.
 */
#include "score/structure/PartCreation.h"

#include <memory>

#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"

CPart* AppendNewPart(CScore* score, COperationTransaction* transaction) {
    if (!score || !transaction)
        return nullptr;
    auto part = std::make_unique<CPart>(transaction->NewObjectId());
    // Separate statements fix the order in which ids are drawn; as call arguments their evaluation
    // order would be unspecified.
    const int32_t staffId = transaction->NewObjectId();
    const int32_t systemId = transaction->NewObjectId();
    const int32_t measureId = transaction->NewObjectId();
    const int32_t leftBarlineId = transaction->NewObjectId();
    const int32_t rightBarlineId = transaction->NewObjectId();
    part->InitWithIds(score, staffId, systemId, measureId, leftBarlineId, rightBarlineId);
    // Taken before the move, which leaves the local pointer null.
    CPart* added = part.get();
    score->AddPart(std::move(part));
    return added;
}
