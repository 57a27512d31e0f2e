#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LogFont.h"
#include "score/model/PropertyLayout.h"

class CZudReader;
class CZudWriter;
class IProfileStore;

// One typed entry of a settings store (IPropertiesOwner), addressed by a numeric id. Each entry holds three
// values of its kind: the current value (what getters return), the edited value (what a preferences dialog
// works on) and the registered default.
//
// This header holds the base class and its closed family of kinds; each kind is named by a type letter that
// score files store in front of the value:
//   'b' CPropertyItem_bool, 'i' CPropertyItem_int, '2' CPropertyItem_dword, 'd' CPropertyItem_double,
//   's' CPropertyItem_string, 'p' CPropertyItem_filepath, 'f' CPropertyItem_font, 'c' CPropertyItem_command.
//
// In the profile every entry is a value of section "Settings" named by its id in lower-case hexadecimal
// (id 1537 is "601"): integers for the numeric kinds (a double as its value times 100, truncated), texts for
// the text kinds and the 60 stored bytes for a font.
class CPropertyItem {
public:
    static constexpr char kProfileSection[] = "Settings";
    // Score files before this version store int and double entries in one byte.
    static constexpr uint16_t kFirstVersionWithWideNumbers = 528;
    // Score files before this version store a font entry as one raw block over the 60-byte description.
    static constexpr uint16_t kFirstVersionWithFontFields = 526;

    CPropertyItem(int32_t id, char typeLetter) : m_id(id), m_typeLetter(typeLetter) {}
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;
    virtual ~CPropertyItem() = default;

    int32_t GetId() const { return m_id; }
    char GetTypeLetter() const { return m_typeLetter; }

    // Writes the current value to the profile.
    virtual void SaveToProfile(IProfileStore& /*profile*/) const {}
    // apply: the edited value becomes current; otherwise the current value is copied into the edited one.
    virtual void CommitEdit(bool /*apply*/) {}
    virtual void ResetEditToDefault() {}
    // The profile's value, or the default when the profile has none (or there is no profile), into the edited
    // value (intoEdit) or the current one.
    virtual void LoadFromProfile(const IProfileStore* /*profile*/, bool /*intoEdit*/) {}
    // Reads a value stored in this kind's layout for the reader's file version into the current value. The
    // entry's id and type letter have been read already.
    virtual void ReadFromDocument(CZudReader& /*reader*/) {}
    // Writes the type letter and the current value in the newest layout; a command entry writes nothing.
    virtual void WriteToDocument(CZudWriter& /*writer*/) const {}

    // Takes the current value of an entry of another (or the same) kind when the kinds are compatible:
    // the numeric kinds among themselves, the two text kinds among themselves, fonts with fonts. False, with
    // the value unchanged, otherwise.
    virtual bool AssignCurrentFrom(const CPropertyItem& /*source*/) { return false; }

    // Creates an empty entry of the kind a stored type letter names ('b', 'i', '2', 'd', 's', 'p', 'f'), or
    // null for any other byte.
    static std::unique_ptr<CPropertyItem> CreateForTypeLetter(uint8_t letter, int32_t id);
    // The profile value name of an id: lower-case hexadecimal without prefix.
    static std::string GetProfileName(int32_t id);

    // The current value as a number, for the numeric kinds.
    virtual std::optional<double> GetCurrentNumber() const { return std::nullopt; }
    // The current value as a 32-bit integer, for the kinds stored as one (bool, int, dword).
    virtual std::optional<uint32_t> GetCurrentInteger32() const { return std::nullopt; }
    virtual const std::string* GetCurrentText() const { return nullptr; }
    virtual const tagLogFont* GetCurrentFont() const { return nullptr; }

    // Dialog layout: the frame the item was registered in (null in a set without layout), its control
    // records and the kind of its main control (0 when it has none).
    CPropertyFrame* GetFrame() const { return m_frame; }
    void SetFrame(CPropertyFrame* frame) { m_frame = frame; }
    const std::vector<CPropertyControl>& GetControls() const { return m_controls; }
    int32_t GetMainControlKind() const { return m_mainControlKind; }
    // Appends a control record; a record bound as the main control sets the main control kind.
    void AddControl(CPropertyControl control, int32_t binding);

private:
    int32_t m_id;
    char m_typeLetter;
    CPropertyFrame* m_frame = nullptr;
    std::vector<CPropertyControl> m_controls;
    int32_t m_mainControlKind = 0;
};

// The three values of a kind and the operations that only move them around.
template <class T> class CPropertyValueItem : public CPropertyItem {
public:
    // The current value starts at the default; the edited value holds nothing meaningful until the first
    // CommitEdit(false).
    CPropertyValueItem(int32_t id, char typeLetter, T defaultValue)
        : CPropertyItem(id, typeLetter), m_current(defaultValue), m_default(std::move(defaultValue)) {}

    const T& GetCurrent() const { return m_current; }
    void SetCurrent(T value) { m_current = std::move(value); }
    const T& GetEdited() const { return m_edited; }
    void SetEdited(T value) { m_edited = std::move(value); }
    const T& GetDefault() const { return m_default; }

    void CommitEdit(bool apply) override {
        if (apply)
            m_current = m_edited;
        else
            m_edited = m_current;
    }
    void ResetEditToDefault() override { m_edited = m_default; }

protected:
    // The value that LoadFromProfile fills.
    T& LoadTarget(bool intoEdit) { return intoEdit ? m_edited : m_current; }

    T m_current;
    T m_edited{};
    T m_default;
};

class CPropertyItem_bool : public CPropertyValueItem<bool> {
public:
    CPropertyItem_bool(int32_t id, bool defaultValue) : CPropertyValueItem(id, 'b', defaultValue) {}
    void SaveToProfile(IProfileStore& profile) const override;
    void LoadFromProfile(const IProfileStore* profile, bool intoEdit) override;
    void ReadFromDocument(CZudReader& reader) override;
    void WriteToDocument(CZudWriter& writer) const override;
    bool AssignCurrentFrom(const CPropertyItem& source) override;
    std::optional<double> GetCurrentNumber() const override { return m_current ? 1.0 : 0.0; }
    std::optional<uint32_t> GetCurrentInteger32() const override { return m_current ? 1u : 0u; }
};

class CPropertyItem_int : public CPropertyValueItem<int32_t> {
public:
    CPropertyItem_int(int32_t id, int32_t defaultValue) : CPropertyValueItem(id, 'i', defaultValue) {}
    void SaveToProfile(IProfileStore& profile) const override;
    void LoadFromProfile(const IProfileStore* profile, bool intoEdit) override;
    void ReadFromDocument(CZudReader& reader) override;
    void WriteToDocument(CZudWriter& writer) const override;
    bool AssignCurrentFrom(const CPropertyItem& source) override;
    std::optional<double> GetCurrentNumber() const override { return double(m_current); }
    std::optional<uint32_t> GetCurrentInteger32() const override { return uint32_t(m_current); }
};

// An unsigned 32-bit entry (colours as 0x00BBGGRR, key codes). Its profile form is the int kind's.
class CPropertyItem_dword : public CPropertyValueItem<uint32_t> {
public:
    CPropertyItem_dword(int32_t id, uint32_t defaultValue) : CPropertyValueItem(id, '2', defaultValue) {}
    void SaveToProfile(IProfileStore& profile) const override;
    void LoadFromProfile(const IProfileStore* profile, bool intoEdit) override;
    void ReadFromDocument(CZudReader& reader) override;
    void WriteToDocument(CZudWriter& writer) const override;
    bool AssignCurrentFrom(const CPropertyItem& source) override;
    std::optional<double> GetCurrentNumber() const override { return double(m_current); }
    std::optional<uint32_t> GetCurrentInteger32() const override { return m_current; }
};

// A real value, stored in hundredths as an unsigned 32-bit integer: 2.5 is stored as 250, 4.339 as 433 (and
// reads back as 4.33). Values below 0 store as 0.
class CPropertyItem_double : public CPropertyValueItem<double> {
public:
    CPropertyItem_double(int32_t id, double defaultValue) : CPropertyValueItem(id, 'd', defaultValue) {}
    void SaveToProfile(IProfileStore& profile) const override;
    void LoadFromProfile(const IProfileStore* profile, bool intoEdit) override;
    void ReadFromDocument(CZudReader& reader) override;
    void WriteToDocument(CZudWriter& writer) const override;
    bool AssignCurrentFrom(const CPropertyItem& source) override;

    // The stored form: value × 100 truncated toward zero, kept within 0..0xFFFFFFFF (NaN stores as 0).
    static uint32_t ToHundredths(double value);
    std::optional<double> GetCurrentNumber() const override { return m_current; }
};

class CPropertyItem_string : public CPropertyValueItem<std::string> {
public:
    // emptyMeansDefault: an empty text in the profile counts as no value, so the default is taken.
    CPropertyItem_string(int32_t id, std::string defaultValue, bool emptyMeansDefault = false)
        : CPropertyItem_string(id, 's', std::move(defaultValue), emptyMeansDefault) {}
    bool GetEmptyMeansDefault() const { return m_emptyMeansDefault; }
    void SaveToProfile(IProfileStore& profile) const override;
    void LoadFromProfile(const IProfileStore* profile, bool intoEdit) override;
    void ReadFromDocument(CZudReader& reader) override;
    void WriteToDocument(CZudWriter& writer) const override;
    bool AssignCurrentFrom(const CPropertyItem& source) override;

    const std::string* GetCurrentText() const override { return &m_current; }

protected:
    CPropertyItem_string(int32_t id, char typeLetter, std::string defaultValue, bool emptyMeansDefault)
        : CPropertyValueItem(id, typeLetter, std::move(defaultValue)),
          m_emptyMeansDefault(emptyMeansDefault) {}

private:
    bool m_emptyMeansDefault;
};

// A file path: a text entry under its own type letter.
class CPropertyItem_filepath : public CPropertyItem_string {
public:
    CPropertyItem_filepath(int32_t id, std::string defaultValue)
        : CPropertyItem_string(id, 'p', defaultValue, false) {}
};

// A font description. Nothing registers one; score files that carry such entries are read past them.
class CPropertyItem_font : public CPropertyValueItem<tagLogFont> {
public:
    CPropertyItem_font(int32_t id, const tagLogFont& defaultValue)
        : CPropertyValueItem(id, 'f', defaultValue) {}
    void SaveToProfile(IProfileStore& profile) const override;
    void LoadFromProfile(const IProfileStore* profile, bool intoEdit) override;
    void ReadFromDocument(CZudReader& reader) override;
    void WriteToDocument(CZudWriter& writer) const override;
    bool AssignCurrentFrom(const CPropertyItem& source) override;
    const tagLogFont* GetCurrentFont() const override { return &m_current; }
};

// A push button of the preferences dialog that sends a command; it has no value, no profile entry and stores
// only its id in score files.
class CPropertyItem_command : public CPropertyItem {
public:
    CPropertyItem_command(int32_t id, uint32_t commandId) : CPropertyItem(id, 'c'), m_commandId(commandId) {}
    uint32_t GetCommandId() const { return m_commandId; }

private:
    uint32_t m_commandId;
};
