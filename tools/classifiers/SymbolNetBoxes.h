#pragma once

#include <vector>

#include "tools/classifiers/ExampleBoxes.h"

// What the symbol nets' box makers (AddSymbolNetBoxes, SymbolNetClassOf in ExampleBoxes.h) read beyond the
// truth's own boxes.

// Symbols the truth gives only in pieces, joined as the callers see them: the number of a time signature
// (kind "time-number", its digits' box and text, "12" say) and the whole signature (kind "time-signature",
// text "6/8"), one per group of time digits on a staff.
std::vector<STruthSymbol> JoinedTruthSymbols(const STruthPage& truth);
