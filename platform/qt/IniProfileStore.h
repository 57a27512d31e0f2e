#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/MemoryProfileStore.h"

class QObject;

// The program's profile file: an INI file (QSettings' INI format) with sections and keys holding integers,
// texts and byte blocks. Values live in memory; every write schedules a save that runs when the event loop is
// next idle (at once when there is no application object), and the destructor saves what is still pending.
// A save writes the whole file through a temporary file and a rename, so a failed save leaves the old file.
//
// The file is outside input: a missing, unreadable, oversized, non-regular or malformed file reads as empty.
// A folder that cannot be created or a file that cannot be written leaves the values in memory, and writes
// answer false from then on until a save succeeds.
class CIniProfileStore : public IProfileStore {
public:
    explicit CIniProfileStore(std::filesystem::path file);
    ~CIniProfileStore() override;

    // $XDG_CONFIG_HOME/Brenhold/Quillora.ini ($HOME/.config when the variable is unset or relative).
    static std::filesystem::path GetDefaultPath();
    // Files larger than this are not read.
    static constexpr uintmax_t kMaxFileSize = 8u << 20;

    int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue) const override;
    std::optional<std::string> GetString(std::string_view section, std::string_view name) const override;
    std::optional<std::vector<uint8_t>> GetBinary(std::string_view section,
                                                  std::string_view name) const override;
    using IProfileStore::GetString;

    bool WriteInt(std::string_view section, std::string_view name, int32_t value) override;
    bool WriteString(std::string_view section, std::string_view name, std::string_view value) override;
    bool WriteBinary(std::string_view section, std::string_view name,
                     std::span<const uint8_t> value) override;

    // Saves now; false when the file could not be written.
    bool Flush();
    const std::filesystem::path& GetPath() const { return m_path; }

private:
    void Load();
    bool AfterWrite();

    std::filesystem::path m_path;
    CMemoryProfileStore m_values;
    std::unique_ptr<QObject> m_context; // owns the queued saves; deleting it drops those not yet run
    std::mutex m_saveMutex;
    std::atomic<bool> m_savePending{false};
    std::atomic<bool> m_lastSaveOk{true};
};
