#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "midi/playback/MidiDeviceManager.h"

// What the instrument settings dialog shows and does, without a window: a copy of the output-device records,
// the port and bank being edited, the instrument set, drum set and percussion channels shown for them, the
// enabling of the bank controls, and the apply of OK into the copy.
//
// Values shown reach the records only at OK; choosing another port or bank first shows that selection's
// stored values.
class CInstrumentSettingsModel {
public:
    static constexpr int32_t kMaxBank = 0x3FFF;
    static constexpr int kChannelCount = 16;
    static constexpr int kSetsPerList = 6;
    static constexpr int kFirstDrumSet = 6;

    // One entry of the port list: its label ("All devices", "A", "B", ...) and the record position it stands
    // for (-1 for all devices).
    struct SPortItem {
        std::string label;
        int32_t data = -1;
    };

    // Before opening: the caller's copy of the records, the manager's mask of active devices, the port
    // (-1 for all) and the bank (-1 for all).
    void SetRecords(std::vector<CMidiOutDevice> records, uint32_t activeMask);
    void SetPort(int32_t port) { m_port = port; }
    void SetBank(int32_t bank) { m_bank = bank; }
    const std::vector<CMidiOutDevice>& GetRecords() const { return m_records; }

    // Opening: the port list ("All devices" first when more than one device is active, then one letter per
    // active device), the first port index, the port resolved from the list, and the values shown.
    void Open();

    const std::vector<SPortItem>& GetPortItems() const { return m_portItems; }
    int GetSelectedPortItem() const { return m_selectedPortItem; }
    int32_t GetPort() const { return m_port; }
    int32_t GetFirstPort() const { return m_firstPort; }
    int32_t GetBank() const { return m_bank; }

    // The port list's item chosen: the port becomes its data, the bank -1, and that port's values show.
    void ChoosePortItem(int item);
    // "All" clicked: bank -1 when ticked, else bank 0.
    void SetAll(bool all);
    // The spin buttons: the bank one up (at most 16383) or down (at least 0).
    void Spin(int step);
    // A typed bank text: true when it is one a bank can take (digits only, at most 16383); a refused text
    // changes nothing and the edit goes back to its last good text.
    static bool IsBankTextAcceptable(std::string_view text);
    // The edit left: an acceptable text becomes the bank and its values show; false for any other text.
    bool SetBankText(std::string_view text);

    // Enabling and the bank edit.
    bool IsAllEnabled() const { return m_port != -1; }
    bool IsAllChecked() const { return m_bank == -1; }
    bool IsBankEnabled() const { return m_bank != -1; }
    std::string GetBankText() const;

    // Values shown: the position in "Instrument:" (0..5), in "Drum Kit:" (0..5, the drum set less 6) and
    // whether channel k (1..16) plays percussion.
    int GetInstrumentPosition() const { return m_instrumentSet; }
    int GetDrumPosition() const { return m_drumSet - kFirstDrumSet; }
    bool IsPercussionChannel(int channel) const;
    uint16_t GetPercussionMask() const { return m_mask; }
    void SetInstrumentPosition(int position);
    void SetDrumPosition(int position);
    void SetPercussionChannel(int channel, bool percussion);
    // After loading a custom names file (read or not): both lists show "Custom".
    void ShowCustomSets();

    // OK: the shown values into the port's record (every port of the list when the port is -1): every map
    // with bank -1, else the map at the bank, the list lengthened with default maps when shorter.
    void Apply();

private:
    // The record the port (or, for -1, the first port index) selects; null when there is none.
    const CMidiOutDevice* ShownRecord() const;
    void ShowValues();
    void ApplyToRecord(int32_t position, const SInstrumentMap& values);

    std::vector<CMidiOutDevice> m_records;
    uint32_t m_activeMask = 0;
    std::vector<SPortItem> m_portItems;
    int m_selectedPortItem = -1;
    int32_t m_port = -1;
    int32_t m_firstPort = -1;
    int32_t m_bank = -1;
    int32_t m_instrumentSet = 0;
    int32_t m_drumSet = kFirstDrumSet;
    uint16_t m_mask = 0;
};

// What the custom names dialog shows and does, without a window: working copies of the 128 custom instrument
// names and the 128 custom drum names, the tab (0 instruments, 1 drums), the selected line, the position of
// the "Take names from:" list, and the in-place editing of one name.
//
// OK writes every working name into the process-wide custom tables; Cancel leaves them alone. While a name
// is being edited, OK commits it and Cancel drops it, and the dialog stays open.
class CCustomNamesModel {
public:
    static constexpr int kLineCount = 128;
    static constexpr int kSetsPerTab = 6;

    // Opening: the working names from the custom tables, the instruments tab, nothing being edited.
    void Open();

    int GetTab() const { return m_tab; }
    void SetTab(int tab);
    // The line "n+1<TAB>name" of the current tab.
    std::string GetLineText(int line) const;
    const std::string& GetName(int tab, int line) const;
    // The six set names of the current tab for "Take names from:", and the position chosen there.
    std::vector<std::string> GetSetNames() const;
    int GetSetPosition() const { return m_setPosition; }
    void SetSetPosition(int position);

    int GetSelectedLine() const { return m_selected; }
    void SelectLine(int line);

    // Buttons: the selected name emptied; every name of the tab emptied; every name of the tab taken from
    // the set at the list's position.
    void Clear();
    void ClearAll();
    void TakeNamesFrom();

    // In-place editing of the selected line's name.
    bool IsEditing() const { return m_editing; }
    // Starts editing the line (selecting it); false when there is no such line.
    bool StartEdit(int line);
    // Ends editing: with commit the line's working name becomes the text.
    void EndEdit(bool commit, std::string_view text);
    // Up (-1) or Down (+1) in the edit: when that line exists, the text is committed and that line edited.
    bool MoveEdit(int step, std::string_view text);

    // Enabling: Edit and Clear need a selected line and no editing; Clear All, Take names from, its list and
    // the tabs need no editing.
    bool IsEditEnabled() const { return m_selected >= 0 && !m_editing; }
    bool IsClearEnabled() const { return IsEditEnabled(); }
    bool IsTabEnabled() const { return !m_editing; }

    // OK: while editing the text is committed and false is answered (the dialog stays); otherwise the working
    // names go into the custom tables and true is answered.
    bool Ok(std::string_view editText);
    // Cancel: while editing, editing ends without commit and false is answered; otherwise true.
    bool Cancel();

private:
    std::array<std::array<std::string, kLineCount>, 2> m_names;
    int m_tab = 0;
    int m_selected = -1;
    int m_setPosition = 0;
    bool m_editing = false;
};
