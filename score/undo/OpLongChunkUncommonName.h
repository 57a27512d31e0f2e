#pragma once

#include <string>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Sets the text a spanning symbol shows in place of its word (CLongChunkData::SetUncommonName).
class COpLongChunkUncommonName
    : public CValueChangeOperation<CLongChunkOperation, COpLongChunkUncommonName, std::string> {
public:
    // From the live data object; the old value is its current text.
    COpLongChunkUncommonName(CLongChunkData* data, const std::string& text);
    // From stored values (the inverse).
    COpLongChunkUncommonName(const Path& path, std::string oldValue, std::string newValue);

    // False when the data object is not found.
    bool Execute() override;
};
