#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "score/layout/PageTemplate.h"

class CZudReader;
class CZudWriter;
class IPropertiesOwner;

// The library of named page layouts the page set-up dialog offers: an ordered list of page templates, kept
// per user in "Pages/pages.qlp" of the per-user data folder. When the file is missing or not recognised the
// library holds the 24 built-in layouts.
//
// File (big-endian): the version text "VER 008" as a ZUD string (kind 3, u16 length 7, the bytes), the count
// of presets (u8) and that many page-template records. A "VER 007" file holds the older record (no left and
// right adjustments, names without their kind byte); its version text may carry a kind byte or not.
class CPagePresets {
public:
    // The count is one byte in the file.
    static constexpr size_t kMaxPresets = 255;
    static constexpr uint16_t kVersion7 = 576;
    static constexpr uint16_t kVersion8 = 585;
    // Shown when a file ends inside its records, when Add finds the library full, when a save fails.
    static constexpr const char* kDamagedMessage =
        "The page layouts file is damaged: only the layouts before the damage could be read.\n\nFile: %s";
    static constexpr const char* kFullMessage = "No more page layouts can be added: the library holds 255.";
    static constexpr const char* kSaveFailedMessage = "The page layouts could not be saved.\n\nFile: %s";

    enum class ELoadResult {
        Read,     // the file's presets
        BuiltIns, // no file, or a version not recognised: the built-ins, nothing to report
        Damaged   // the file ends inside its records: the presets read before that (built-ins when none)
    };

    // One of the messages above with its "%s" replaced by the path.
    static std::string MessageWithPath(const char* message, const std::filesystem::path& path);
    // "Pages/pages.qlp" in the per-user data folder.
    static std::filesystem::path GetDefaultPath();

    // Replaces the list by the file's presets, or by the built-ins (see ELoadResult). The file's folder is
    // created when missing.
    ELoadResult Load(const std::filesystem::path& path);
    // Replaces the list by the presets of a stream positioned at the version text.
    ELoadResult Read(CZudReader& reader);
    // Writes the whole list to the file, through a temporary file beside it. False when it could not be
    // written: the old file is then untouched and message tells why.
    bool Save(const std::filesystem::path& path, std::string& message) const;
    void Write(CZudWriter& writer) const;
    // Replaces the list by the 24 built-in layouts: for portrait then landscape, for A4, Letter and Legal,
    // the header page, centred, left and right layouts.
    void BuiltIns();

    const std::vector<CPageTemplate>& GetList() const { return m_presets; }
    std::vector<CPageTemplate>& GetList() { return m_presets; }
    // Appends a preset; false when the library is full.
    bool Add(const CPageTemplate& preset);
    // The first preset whose display name is the text, or -1.
    int Find(const std::string& displayName, const IPropertiesOwner* programSettings) const;
    // Removes every preset equal to the given one in every field but the layout byte; the number removed.
    int RemoveEqual(const CPageTemplate& preset);

private:
    std::vector<CPageTemplate> m_presets;
};
