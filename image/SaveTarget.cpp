/*
 * Builds a temporary name beside the target and tracks whether it was renamed; until Commit
 * succeeds, the destructor deletes that file.
 */
#include "image/SaveTarget.h"

#include <atomic>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {
std::atomic<unsigned> g_tempCounter{0};
} // namespace

CSaveTarget::CSaveTarget(std::filesystem::path target) : m_target(std::move(target)) {
    // Same folder as the target, so the rename never crosses file systems.
    std::string name = m_target.filename().string();
    // Process id and counter keep simultaneous saves apart: "a.tif" in process 812 first gives
    // "a.tif.~812-0.tmp".
    name += ".~" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
    m_temp = m_target.parent_path() / name;
}

CSaveTarget::~CSaveTarget() {
    if (!m_committed) {
        std::error_code ignored;
        std::filesystem::remove(m_temp, ignored);
    }
}

bool CSaveTarget::Commit() {
    std::error_code error;
    std::filesystem::rename(m_temp, m_target, error);
    if (error)
        return false;
    m_committed = true;
    return true;
}
