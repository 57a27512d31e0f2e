/*
 * Keeps a numbered recovery file for a score document and rewrites it after enough edits or
 * minutes. The constructor claims a number, which fixes the file name for the object's lifetime.
 * OnEdit and OnMinute then advance separate counters, and either one can reach SaveNow, which
 * hands the path to the writer. Since the destructor removes the file, FindRecoveryFiles lists
 * those of objects still alive or never destroyed.
 */
#include "app/AutosaveState.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/ShellUtilities.h"
#include "score/model/PropertiesOwner.h"

namespace fs = std::filesystem;

namespace {
std::string RecoveryName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "recover%04d.zud", number);
    return name;
}
} // namespace

CAutosaveState::CAutosaveState(IPropertiesOwner* programSettings,
                               std::function<void(const std::string&)> writer)
    : m_settings(programSettings), m_writer(std::move(writer)) {
    int32_t last = m_settings ? m_settings->GetSettingInt(1537) : 0;
    if (last < 0 || last >= kNumberCount)
        last = kNumberCount - 1; // an out-of-range value starts the numbers again at 0
    const std::string folder = GetAutosaveFolder();
    // With 41 stored, the search starts at 42 and moves to 43 if recover0042.zud exists; after
    // 9999 it wraps to 0.
    int number = (last + 1) % kNumberCount;
    for (int tries = 0; tries < kNumberCount; ++tries) {
        std::error_code ec;
        if (!fs::exists(folder + RecoveryName(number), ec))
            break;
        number = (number + 1) % kNumberCount;
    }
    m_number = number;
    m_fileName = RecoveryName(number);
    if (m_settings)
        m_settings->SetSettingInt(1537, number);
}

CAutosaveState::~CAutosaveState() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove(GetPath(), ec);
}

std::string CAutosaveState::GetPath() const {
    return GetAutosaveFolder() + m_fileName;
}

int32_t CAutosaveState::Preference(int32_t id, int32_t defaultValue) const {
    return m_settings ? m_settings->GetPreferenceInt(id) : defaultValue;
}

void CAutosaveState::OnEdit() {
    // Values below 1 read from the profile count as 1, so the modulo never divides by zero.
    const int32_t actions = std::max<int32_t>(1, Preference(118, 30));
    // With 30 actions, the 30th edit brings the counter back to 0 and triggers the save. A save
    // made by OnMinute does not restart this count.
    m_edits = (m_edits + 1) % actions;
    const int32_t rule = Preference(112, 2);
    if (m_edits == 0 && (rule == 1 || rule == 2))
        SaveNow();
}

void CAutosaveState::OnMinute() {
    const int32_t minutes = std::max<int32_t>(1, Preference(116, 10));
    m_minutes = (m_minutes + 1) % minutes;
    const int32_t rule = Preference(112, 2);
    if (m_minutes == 0 && (rule == 0 || rule == 2))
        SaveNow();
}

void CAutosaveState::SaveNow() {
    if (m_writer)
        m_writer(GetPath());
}

std::string CAutosaveState::GetAutosaveFolder() {
    std::string folder = GetUserDataPath("Autosave/");
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

bool CAutosaveState::IsRecoveryFileName(const std::string& name) {
    // The length test comes first because compare throws when its start position lies past the end
    // of the string.
    if (name.size() != 15 || name.compare(0, 7, "recover") != 0 || name.compare(11, 4, ".zud") != 0)
        return false;
    return std::all_of(name.begin() + 7, name.begin() + 11, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> CAutosaveState::FindRecoveryFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    const std::string folder = GetAutosaveFolder();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // symlink_status: a link is not a regular file, so a link planted here never leads elsewhere.
        if (IsRecoveryFileName(name) && fs::is_regular_file(it->symlink_status(typeError)))
            files.push_back(folder + name);
    }
    // Directory order is unspecified; the zero-padded numbers make text order equal number order.
    std::sort(files.begin(), files.end());
    return files;
}
