#pragma once

#include <filesystem>

// The temporary file that an image save writes beside its target. Commit renames it over the target after a
// complete, checked write; a target that is not committed is removed with the temporary file, so a failed
// save leaves the old file untouched.
class CSaveTarget {
public:
    explicit CSaveTarget(std::filesystem::path target);
    ~CSaveTarget();
    CSaveTarget(const CSaveTarget&) = delete;
    CSaveTarget& operator=(const CSaveTarget&) = delete;

    const std::filesystem::path& TempPath() const { return m_temp; }
    // Renames the temporary file to the target; false when that fails (the temporary file is then removed).
    bool Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    bool m_committed = false;
};
