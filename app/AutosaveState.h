#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IPropertiesOwner;

// A score document's recovery copy: its number and file name, the edit and minute counters that decide when
// the copy is written, and the file's removal when the document goes away normally. A recovery file left in
// the autosave folder at start-up means the program ended abnormally.
class CAutosaveState {
public:
    static constexpr int kNumberCount = 10000;

    // Takes the next number after program setting 1537, skipping numbers whose recovery file already exists
    // so that a previous crash's only copy is never overwritten, and stores it back in 1537 at once. The
    // writer writes the document's recovery copy to a path; the preferences give the save rule (112), the
    // minutes (116) and the actions (118).
    CAutosaveState(IPropertiesOwner* programSettings, std::function<void(const std::string&)> writer);
    ~CAutosaveState(); // deletes the recovery file, whether it was written or not
    CAutosaveState(const CAutosaveState&) = delete;
    CAutosaveState& operator=(const CAutosaveState&) = delete;

    int GetNumber() const { return m_number; }
    const std::string& GetFileName() const { return m_fileName; }
    // The autosave folder followed by the file name.
    std::string GetPath() const;

    // One edit, undo or redo: saves every N actions under rules 1 and 2.
    void OnEdit();
    // One minute passed: saves every N minutes under rules 0 and 2. Both counters advance under every rule.
    void OnMinute();
    // Writes the recovery copy now; a failure is ignored and editing goes on.
    void SaveNow();

    // The per-user autosave folder with its trailing separator, created when missing. A per-user folder and
    // not a shared temporary one, so no other user can plant recovery files.
    static std::string GetAutosaveFolder();
    // Whether the name is a recovery file's: "recover", four digits, ".zud".
    static bool IsRecoveryFileName(const std::string& name);
    // The recovery files of the folder (regular files with a recovery name only), in name order.
    static std::vector<std::string> FindRecoveryFiles();
    static bool HasAutosaveFiles() { return !FindRecoveryFiles().empty(); }

private:
    int32_t Preference(int32_t id, int32_t defaultValue) const;

    IPropertiesOwner* m_settings;
    std::function<void(const std::string&)> m_writer;
    int32_t m_edits = 0;
    int32_t m_minutes = 0;
    int32_t m_number = 0;
    std::string m_fileName;
};
