#pragma once

#include <memory>

struct TBox;

namespace sagacor {

struct SymbolData;

// The classifier library's character net as the text recogniser's one-character path asks it: the best
// character class and its margin for a box of the library's page image. The library implements it; tests
// give fixed answers.
class ICharacterNet {
public:
    virtual ~ICharacterNet() = default;
    // A new record with the box, the class id (character code - 31) and the margin; all zero when the net
    // is not loaded.
    virtual std::shared_ptr<SymbolData> ClassifyCharacter(const TBox& box) = 0;
};

} // namespace sagacor
