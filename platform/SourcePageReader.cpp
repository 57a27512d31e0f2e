/*
 * Holds the installed page reader in one atomic pointer, so threads can swap or fetch it without a
 * lock.
 */
#include "platform/SourcePageReader.h"

#include <atomic>

namespace {
std::atomic<SourcePageReaderFn> g_reader{nullptr};
} // namespace

SourcePageReaderFn SetSourcePageReader(SourcePageReaderFn reader) {
    return g_reader.exchange(reader);
}

SourcePageReaderFn GetSourcePageReader() {
    return g_reader.load();
}
