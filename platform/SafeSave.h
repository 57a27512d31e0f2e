#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Every save goes through a temporary file in the target's folder that is renamed over the target only after
// a complete, checked write. A save that fails anywhere leaves the old file exactly as it was.
//
// Writers that produce the bytes themselves call WriteFileSafely; writers that need a path to write to (a
// library that opens the file itself) create a CSafeSave, write to TempPath() and call Commit().
class CSafeSave {
public:
    // Picks the temporary file beside the target. A target that is a symbolic link is saved to the file the
    // link names, so the link survives the save.
    explicit CSafeSave(const std::filesystem::path& target);
    ~CSafeSave(); // removes the temporary file unless it was committed
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    // False when no temporary file could be created beside the target.
    bool IsReady() const { return m_ready; }
    const std::filesystem::path& TempPath() const { return m_temp; }
    const std::filesystem::path& Target() const { return m_target; }

    // Flushes the temporary file to disk, gives it the permissions of the file it replaces and renames it
    // over the target; false when any step fails (the temporary file is then removed).
    bool Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    bool m_ready = false;
    bool m_committed = false;
};

// Writes the bytes to the path through a CSafeSave; false (old file untouched) on any failure.
bool WriteFileSafely(const std::filesystem::path& path, const uint8_t* data, size_t size);
