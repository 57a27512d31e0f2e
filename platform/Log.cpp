/*
 * Keeps one process-wide log behind a mutex. WriteLog prints each line and appends it to a bounded
 * queue, and the running total lets GetLogLines translate a line's permanent number into a queue
 * position.
 */
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

struct SLogState {
    std::mutex mutex;
    std::deque<std::string> kept;
    size_t written = 0;
};

SLogState& State() {
    // Built on first use, so logging also works during the static initialization of other files.
    static SLogState state;
    return state;
}

} // namespace

void WriteLog(const std::string& line) {
    SLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::fprintf(stderr, "quillora: %s\n", line.c_str());
    state.kept.push_back(line);
    if (state.kept.size() > kKeptLogLines)
        state.kept.pop_front();
    ++state.written;
}

size_t GetLogLineCount() {
    SLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.written;
}

std::vector<std::string> GetLogLines(size_t from) {
    SLogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The number of the oldest line still kept.
    const size_t first = state.written - state.kept.size();
    // With 1200 lines written and 1000 kept, first is 200: from 0 skips nothing, from 250 skips
    // 50, and from 5000 is capped at 1000 and gives an empty list.
    const size_t skip = std::min(std::max(from, first) - first, state.kept.size());
    return std::vector<std::string>(state.kept.begin() + std::ptrdiff_t(skip), state.kept.end());
}
