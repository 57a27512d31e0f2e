#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

namespace sagacor {
class Sagacor;
}

// A symbol candidate that the dispatcher pass hands to the classifier pass: its box and its stave.
struct TSymbolRecord {
    TBox box;
    int32_t stave = -1;
};

// The symbol-data store of a page's classifier passes, bound to the page's classifier library: the
// classifier pass over the dispatcher's symbol records and the classify-and-store pass. Both do nothing
// today: they come with the classifier pass.
class CSymbolDataStore {
public:
    explicit CSymbolDataStore(sagacor::Sagacor* library) : m_library(library) {}

    void ClassifyRecords(std::vector<TSymbolRecord>& first, std::vector<TSymbolRecord>& second,
                         std::vector<TSymbolRecord>& third);
    void ClassifyAndStore();
    sagacor::Sagacor* GetLibrary() const { return m_library; }

private:
    sagacor::Sagacor* m_library;
};
