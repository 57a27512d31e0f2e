/*
 * Swaps the replacement text of a spanning symbol, keeping the old and new text by value so that
 * neither depends on the symbol's later state. Execute writes only the new one.
 */
#include "score/undo/OpLongChunkUncommonName.h"

#include "score/spanning/LongChunkData.h"

COpLongChunkUncommonName::COpLongChunkUncommonName(CLongChunkData* data, const std::string& text)
    : CValueChangeOperation(data ? data->GetUncommonName() : std::string(), text) {
    SetPathFromLongChunkData(data, OwnPath());
}

COpLongChunkUncommonName::COpLongChunkUncommonName(const Path& path, std::string oldValue,
                                                   std::string newValue)
    : CValueChangeOperation(std::move(oldValue), std::move(newValue)) {
    OwnPath().ids = path.ids;
}

bool COpLongChunkUncommonName::Execute() {
    CLongChunkData* data = ResolveLongChunkData();
    // Nothing has been changed when this returns false.
    if (!data)
        return false;
    data->SetUncommonName(GetNewValue());
    return true;
}
