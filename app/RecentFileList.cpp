/*
 * Keeps a short list of distinct paths, newest first, in memory and copies it from and to numbered
 * profile entries; changes reach the profile only when Save is called.
 */
#include "app/RecentFileList.h"

#include <algorithm>

#include "platform/ProfileStore.h"

namespace {
constexpr char kSection[] = "Recent File List";
}

void CRecentFileList::Load(const IProfileStore* profile) {
    m_files.clear();
    if (profile == nullptr)
        return;
    for (size_t i = 1; i <= kSize; ++i) {
        std::string path = profile->GetString(kSection, "File" + std::to_string(i), "");
        // Empty slots and repeats are skipped, so the loaded list has no gaps and a path keeps its
        // first, newest place.
        if (!path.empty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
            m_files.push_back(path);
    }
}

void CRecentFileList::Save(IProfileStore* profile) const {
    if (profile == nullptr)
        return;
    // All slots are written, the unused ones as empty text: with two files, File3 and File4 are
    // blanked, so removed entries do not return at the next Load.
    for (size_t i = 1; i <= kSize; ++i)
        profile->WriteString(kSection, "File" + std::to_string(i), i <= m_files.size() ? m_files[i - 1] : "");
}

void CRecentFileList::Add(const std::string& path) {
    Remove(path);
    m_files.insert(m_files.begin(), path);
    if (m_files.size() > kSize)
        m_files.resize(kSize);
}

void CRecentFileList::Remove(const std::string& path) {
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
}
