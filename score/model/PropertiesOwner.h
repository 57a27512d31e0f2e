#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "score/model/DialogPropertiesManager.h"
#include "score/model/PropertySet.h"

class CZudReader;
class CZudWriter;
class IProfileStore;

// Where registration puts the next item: the set created last, its current page and frame (with the next
// page and frame indices) and the item registered last, to which control records are attached.
struct CPropertyLayoutCursor {
    CPropertySet* set = nullptr;
    CPropertyItem* item = nullptr;
    CPropertyGroup* page = nullptr;
    int32_t pageCounter = 0;
    CPropertyFrame* frame = nullptr;
    int32_t frameCounter = 0;
};

// A settings store: typed entries by numeric id, registered once with a default and read and written through
// typed getters and setters. The application and every score document are settings stores. Each holds two
// sets: the preferences (the entries a preferences dialog shows) and the settings (entries without a dialog).
//
// The application's sets are persistent: every setter writes the entry to the profile at once. A document's
// sets are not; they travel inside the score file as two settings blocks (WriteToDocument, ReadFromDocument),
// and the document takes its starting values from the profile where the program preferences keep the same
// ids.
//
// Getters answer only for an item of exactly the asked kind (the string getters accept only text entries of
// kind 's', the dword getters only dword entries):
//
//   getter   no such set   id not registered, or another kind
//   bool     false         false
//   int      0             -1
//   double   0.0           -1.0
//   string   ""            "error"
//   dword    0             0
//
// Setters change only an item of exactly their kind, and nothing otherwise. Recognition workers read the
// application's settings while the user-interface thread may change them, so every call takes the store's
// lock.
class IPropertiesOwner {
public:
    // The profile may be null: loading then yields the defaults and persistent sets write nowhere.
    explicit IPropertiesOwner(IProfileStore* profile = nullptr) : m_profile(profile) {}
    IPropertiesOwner(const IPropertiesOwner&) = delete;
    IPropertiesOwner& operator=(const IPropertiesOwner&) = delete;
    virtual ~IPropertiesOwner();

    IProfileStore* GetProfileStore() const;
    void SetProfileStore(IProfileStore* profile);

    // Destroy the set of that role with all its items, create an empty one and aim registration at it.
    void CreatePreferenceSet(bool persistent);
    void CreateSettingSet(bool persistent);
    // The title of the preferences dialog.
    void SetDialogTitle(const std::string& title);

    // Registration into the set created last. With load set the current value comes from the profile, the
    // default when the profile has none; otherwise it is the default. Nothing is registered before a set
    // exists (the result is then null). A second registration of an id replaces the first.
    CPropertyItem* AddBool(int32_t id, bool load, bool defaultValue);
    CPropertyItem* AddInt(int32_t id, bool load, int32_t defaultValue);
    CPropertyItem* AddDword(int32_t id, bool load, uint32_t defaultValue);
    CPropertyItem* AddDouble(int32_t id, bool load, double defaultValue);
    // emptyMeansDefault: an empty text in the profile gives the default.
    CPropertyItem* AddString(int32_t id, bool load, const std::string& defaultValue, bool emptyMeansDefault);
    CPropertyItem* AddCommand(int32_t id, uint32_t commandId);

    // Dialog layout of the current set. AddGroup starts a page, AddFrame a group box on it; items registered
    // afterwards enter that frame. The control calls append one record to the item registered last and do
    // nothing before there is one. Binding 1 gives the control the item's id (a radio button id + value),
    // binding 2 the id + 0x4000, any other binding 0xFFFF (a static 0).
    void AddGroup(uint32_t captionId);
    void AddFrame(uint32_t captionId, SPropertyRect rect);
    void AddStatic(uint32_t textId, SPropertyRect rect, int32_t binding, bool fill = false,
                   uint32_t fillColour = 0);
    void AddStaticText(const std::string& text, SPropertyRect rect, int32_t binding, bool fill = false,
                       uint32_t fillColour = 0);
    void AddPushButton(uint32_t textId, SPropertyRect rect, int32_t binding);
    void AddCheckBox(uint32_t textId, SPropertyRect rect, int32_t binding);
    void AddRadioButton(uint32_t textId, SPropertyRect rect, int32_t binding, int32_t value);
    // The sorted flag is kept in the record; lists are never sorted.
    void AddComboBox(const std::vector<uint32_t>& textIds, SPropertyRect rect, int32_t binding, bool sorted);
    void AddComboBoxStrings(const std::vector<std::string>& texts, SPropertyRect rect, int32_t binding,
                            bool sorted);
    void AddEdit(SPropertyRect rect, int32_t binding, int32_t subKind = 0, int32_t minimum = 0,
                 int32_t maximum = 0, SPropertyRect secondRect = {}, uint32_t secondTextId = 0);
    void AddSlider(SPropertyRect rect, int32_t minimum, int32_t maximum, int32_t binding, bool showValue,
                   SPropertyRect labelRect = {}, const std::string& format = {});

    bool GetPreferenceBool(int32_t id) const;
    int32_t GetPreferenceInt(int32_t id) const;
    double GetPreferenceDouble(int32_t id) const;
    std::string GetPreferenceString(int32_t id) const;
    uint32_t GetPreferenceDword(int32_t id) const;
    bool GetSettingBool(int32_t id) const;
    int32_t GetSettingInt(int32_t id) const;
    std::string GetSettingString(int32_t id) const;
    uint32_t GetSettingDword(int32_t id) const;

    void SetPreferenceBool(int32_t id, bool value);
    void SetPreferenceInt(int32_t id, int32_t value);
    void SetPreferenceString(int32_t id, const std::string& value);
    void SetSettingBool(int32_t id, bool value);
    void SetSettingInt(int32_t id, int32_t value);
    void SetSettingString(int32_t id, const std::string& value);
    void SetSettingDword(int32_t id, uint32_t value);

    // Every item's edited and current value back to its default (preferences, then settings).
    void ResetAllToDefaults();
    // Every item's edited and current value from the profile, the default where it holds none.
    void ReloadAllFromProfile();

    // The preferences block, then the settings block; a set that does not exist writes an empty block (four
    // zero bytes), so the score record always holds two.
    void WriteToDocument(CZudWriter& writer) const;
    // Reads the two blocks in the same order; see CPropertySet::ReadFromDocument. The block of a set that
    // does not exist is read past (an owner without sets thereby skips the settings of a record). False when
    // the data ends inside a block.
    bool ReadFromDocument(CZudReader& reader, size_t endPosition = std::numeric_limits<size_t>::max());

    // The preferences dialog of this owner (CDialogPropertiesManager): the edited values start at the current
    // ones, the dialog runs modally on the user-interface thread and answers 1 (OK) or 2 (Cancel). sink
    // receives the command buttons (empty: the main frame); mode: "Restore default" also takes the values the
    // profile holds; startPage: the caption's string id of the page shown first (0: the first page). A
    // scripted answerer (platform/UiRequests.h) answers in place of the user: its OK applies the values as
    // they stand. Without an answerer or a dialog host, or without a preferences set, the answer is Cancel.
    int ShowDialog(PropertiesCommandSink sink = {}, bool mode = false, int32_t startPage = 0);
    // The preferences' edited values become current; a persistent set writes them to the profile.
    void CommitPreferenceEdits();

    // The sets themselves, for the preferences dialog; null before they are created. Not guarded by the lock:
    // for the user-interface thread only.
    CPropertySet* GetPreferenceSet() const { return m_preferences.get(); }
    CPropertySet* GetSettingSet() const { return m_settings.get(); }

private:
    CPropertyItem* Register(std::unique_ptr<CPropertyItem> item, bool load);
    void AddControl(CPropertyControl control, int32_t binding);
    // Sets the current value of an item of exactly that kind and writes a persistent set's item through.
    template <class TKind, class TValue>
    void SetValue(CPropertySet* set, int32_t id, char typeLetter, const TValue& value);

    mutable std::shared_mutex m_mutex;
    IProfileStore* m_profile;
    std::unique_ptr<CPropertySet> m_preferences;
    std::unique_ptr<CPropertySet> m_settings;
    CPropertyLayoutCursor m_cursor;
};
