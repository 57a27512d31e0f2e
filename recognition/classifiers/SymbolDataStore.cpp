/*
 * Both passes return at once, so the three record lists come back as they were given.
 */
#include "recognition/classifiers/SymbolDataStore.h"

void CSymbolDataStore::ClassifyRecords(std::vector<TSymbolRecord>& /*first*/,
                                       std::vector<TSymbolRecord>& /*second*/,
                                       std::vector<TSymbolRecord>& /*third*/) {}

void CSymbolDataStore::ClassifyAndStore() {}
