#pragma once

#include <string>
#include <vector>

class IProfileStore;

// The most recently opened files, newest first, kept in the profile section "Recent File List" as File1 to
// FileN.
class CRecentFileList {
public:
    static constexpr size_t kSize = 4;
    void Load(const IProfileStore* profile);
    void Save(IProfileStore* profile) const;
    // Moves the path to the front (an entry for the same path is dropped) and keeps kSize entries.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& GetFiles() const { return m_files; }

private:
    std::vector<std::string> m_files;
};
