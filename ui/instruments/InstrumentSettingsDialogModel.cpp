/*
 * Holds the state behind two dialogs as plain data that needs no window. For the instrument
 * settings, Open turns the records and the mask of active devices into a port list, and changes of
 * port or bank reload the shown sets and percussion mask through ShowValues. Apply is the one step
 * that writes those values back, so records, port and bank have to be set before Open. For the
 * custom names, edits go to working copies of two tables, and a single editing flag holds back
 * tab, line and set changes until the edit ends.
 */
#include "ui/instruments/InstrumentSettingsDialogModel.h"

#include <algorithm>

#include "platform/StringTable.h"
#include "score/instruments/InstrumentSets.h"

namespace {

// "All devices" in the port list.
constexpr uint32_t kAllDevicesText = 24659;
// Item data above this value stands for all devices.
constexpr int32_t kLargestPortData = 254;

// Data of 254 is still a port, while 255 and above become -1, the model's value for all devices;
// -1 itself passes through unchanged.
int32_t PortFromData(int32_t data) {
    return data > kLargestPortData ? -1 : data;
}

} // namespace

// ---- The instrument settings

void CInstrumentSettingsModel::SetRecords(std::vector<CMidiOutDevice> records, uint32_t activeMask) {
    m_records = std::move(records);
    m_activeMask = activeMask;
}

void CInstrumentSettingsModel::Open() {
    m_portItems.clear();
    int active = 0;
    for (const CMidiOutDevice& record : m_records)
        active += record.IsActive(m_activeMask) ? 1 : 0;
    // With a single active device this entry would offer the same choice twice, so it takes at
    // least two.
    if (active > 1)
        m_portItems.push_back({LoadString(kAllDevicesText), -1});
    for (const CMidiOutDevice& record : m_records) {
        if (!record.IsActive(m_activeMask))
            continue;
        // A 32-bit mask holds a few dozen devices at most; the clamp keeps the letter printable.
        const int32_t position = record.GetIndex();
        // Index 2 gives the label "C". An index above 60 shares the last character, but the item's
        // data keeps the unclamped index.
        m_portItems.push_back({std::string(1, char('A' + std::clamp(position, 0, 60))), position});
    }
    m_selectedPortItem = m_portItems.empty() ? -1 : 0;

    // The first real port skips the all-devices entry, whose data is -1, and any index without a
    // record. ShownRecord falls back on it while the port is -1.
    m_firstPort = -1;
    for (const SPortItem& item : m_portItems) {
        if (item.data >= 0 && item.data < int32_t(m_records.size())) {
            m_firstPort = item.data;
            break;
        }
    }
    // Without a preset port the front item decides: the all-devices entry leaves the port at -1,
    // while a lone active device becomes the port. A preset port looks for its own item, and the
    // selection stays -1 when the list lacks it.
    if (m_port == -1) {
        if (!m_portItems.empty())
            m_port = PortFromData(m_portItems.front().data);
    } else {
        m_selectedPortItem = -1;
        for (size_t i = 0; i < m_portItems.size(); ++i) {
            if (m_portItems[i].data == m_port)
                m_selectedPortItem = int(i);
        }
    }
    // A single bank goes only with a single port; SetAll keeps the same rule by refusing while the
    // port is -1.
    if (m_port == -1)
        m_bank = -1;
    ShowValues();
}

void CInstrumentSettingsModel::ChoosePortItem(int item) {
    if (item < 0 || item >= int(m_portItems.size()))
        return;
    m_selectedPortItem = item;
    m_port = PortFromData(m_portItems[size_t(item)].data);
    // The bank is reset before the values are read, so ShowValues takes the new port's first map
    // and not the one at the old bank number.
    m_bank = -1;
    ShowValues();
}

void CInstrumentSettingsModel::SetAll(bool all) {
    if (m_port == -1)
        return;
    m_bank = all ? -1 : 0;
    ShowValues();
}

void CInstrumentSettingsModel::Spin(int step) {
    if (m_bank == -1)
        return;
    // The sum is made in 64 bits so that a large step cannot overflow before the clamp; bank 16383
    // with step 1 stays at 16383.
    m_bank = int32_t(std::clamp<int64_t>(int64_t(m_bank) + step, 0, kMaxBank));
    ShowValues();
}

bool CInstrumentSettingsModel::IsBankTextAcceptable(std::string_view text) {
    // Five digits are enough for 16383 and keep the value at 99999 or less, so it cannot overflow.
    // "00012" passes as 12, "16384" fails the last test.
    if (text.empty() || text.size() > 5)
        return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxBank;
}

bool CInstrumentSettingsModel::SetBankText(std::string_view text) {
    if (m_bank == -1 || !IsBankTextAcceptable(text))
        return false;
    int32_t value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    m_bank = value;
    ShowValues();
    return true;
}

std::string CInstrumentSettingsModel::GetBankText() const {
    return m_bank == -1 ? std::string() : std::to_string(m_bank);
}

// Bit k-1 stands for channel k, so channel 10 is tested with 1 << 9 = 0x200. The range test runs
// first to keep the shift count within 0 to 15.
bool CInstrumentSettingsModel::IsPercussionChannel(int channel) const {
    return channel >= 1 && channel <= kChannelCount && (m_mask & (1u << (channel - 1))) != 0;
}

void CInstrumentSettingsModel::SetInstrumentPosition(int position) {
    m_instrumentSet = std::clamp(position, 0, kSetsPerList - 1);
}

void CInstrumentSettingsModel::SetDrumPosition(int position) {
    // Drum sets are numbered after the six instrument sets: list position 2 is stored as set 8.
    m_drumSet = std::clamp(position, 0, kSetsPerList - 1) + kFirstDrumSet;
}

void CInstrumentSettingsModel::SetPercussionChannel(int channel, bool percussion) {
    if (channel < 1 || channel > kChannelCount)
        return;
    const uint16_t bit = uint16_t(1u << (channel - 1));
    m_mask = percussion ? uint16_t(m_mask | bit) : uint16_t(m_mask & ~bit);
}

void CInstrumentSettingsModel::ShowCustomSets() {
    m_instrumentSet = kCustomInstrumentSet;
    m_drumSet = kCustomDrumSet;
}

const CMidiOutDevice* CInstrumentSettingsModel::ShownRecord() const {
    const int32_t position = m_port == -1 ? m_firstPort : m_port;
    if (position < 0 || position >= int32_t(m_records.size()))
        return nullptr;
    return &m_records[size_t(position)];
}

// An early return keeps what is shown. A bank past the end of the record's maps therefore starts
// from the values last on screen, and Apply stores those for it.
void CInstrumentSettingsModel::ShowValues() {
    const CMidiOutDevice* record = ShownRecord();
    if (record == nullptr)
        return;
    const std::vector<SInstrumentMap>& maps = record->GetInstrumentMaps();
    if (maps.empty() || (m_bank != -1 && size_t(m_bank) >= maps.size()))
        return;
    const SInstrumentMap& map = maps[m_bank == -1 ? 0 : size_t(m_bank)];
    // Stored values outside the lists' ranges show as the lists' first entries.
    m_instrumentSet = map.instrumentSet >= 0 && map.instrumentSet < kSetsPerList ? map.instrumentSet : 0;
    m_drumSet = map.drumSet >= kFirstDrumSet && map.drumSet < kFirstDrumSet + kSetsPerList ? map.drumSet
                                                                                           : kFirstDrumSet;
    m_mask = map.percussionMask;
}

void CInstrumentSettingsModel::ApplyToRecord(int32_t position, const SInstrumentMap& values) {
    if (position < 0 || position >= int32_t(m_records.size()))
        return;
    std::vector<SInstrumentMap>& maps = m_records[size_t(position)].GetInstrumentMaps();
    if (m_bank == -1) {
        for (SInstrumentMap& map : maps)
            map = values;
        return;
    }
    // Bank 5 on a record with two maps lengthens it to six, and banks 2 to 4 get default maps.
    if (maps.size() < size_t(m_bank) + 1)
        maps.resize(size_t(m_bank) + 1, SInstrumentMap{});
    maps[size_t(m_bank)] = values;
}

void CInstrumentSettingsModel::Apply() {
    const SInstrumentMap values{m_instrumentSet, m_drumSet, m_mask};
    if (m_port != -1) {
        ApplyToRecord(m_port, values);
        return;
    }
    // The all-devices entry writes to the first port, which its own item writes again with the
    // same values, so the repeat changes nothing.
    for (const SPortItem& item : m_portItems)
        ApplyToRecord(item.data == -1 ? m_firstPort : PortFromData(item.data), values);
}

// ---- The custom names

void CCustomNamesModel::Open() {
    for (int n = 0; n < kLineCount; ++n) {
        m_names[0][size_t(n)] = GetInstrumentName(n, kCustomInstrumentSet);
        m_names[1][size_t(n)] = GetDrumName(n, kCustomDrumSet);
    }
    m_tab = 0;
    m_editing = false;
    m_selected = -1;
    m_setPosition = 0;
}

// The tab cannot change during an edit because EndEdit stores the text into whichever tab is
// current.
void CCustomNamesModel::SetTab(int tab) {
    if (m_editing || tab < 0 || tab > 1)
        return;
    m_tab = tab;
}

std::string CCustomNamesModel::GetLineText(int line) const {
    if (line < 0 || line >= kLineCount)
        return {};
    return std::to_string(line + 1) + "\t" + m_names[size_t(m_tab)][size_t(line)];
}

const std::string& CCustomNamesModel::GetName(int tab, int line) const {
    // A static string lets a call with a bad tab or line return a reference that outlives the
    // call.
    static const std::string empty;
    if (tab < 0 || tab > 1 || line < 0 || line >= kLineCount)
        return empty;
    return m_names[size_t(tab)][size_t(line)];
}

std::vector<std::string> CCustomNamesModel::GetSetNames() const {
    std::vector<std::string> names;
    const int first = m_tab == 0 ? 0 : kSetsPerTab;
    for (int set = first; set < first + kSetsPerTab; ++set)
        names.push_back(GetInstrumentSetName(set));
    return names;
}

void CCustomNamesModel::SetSetPosition(int position) {
    if (!m_editing && position >= 0 && position < kSetsPerTab)
        m_setPosition = position;
}

// Line -1 is accepted and means no selection. During an edit m_selected also names the line
// EndEdit stores into, so it must not move.
void CCustomNamesModel::SelectLine(int line) {
    if (!m_editing && line >= -1 && line < kLineCount)
        m_selected = line;
}

void CCustomNamesModel::Clear() {
    if (IsClearEnabled())
        m_names[size_t(m_tab)][size_t(m_selected)].clear();
}

void CCustomNamesModel::ClearAll() {
    if (m_editing)
        return;
    for (std::string& name : m_names[size_t(m_tab)])
        name.clear();
}

void CCustomNamesModel::TakeNamesFrom() {
    if (m_editing)
        return;
    // Position 2 reads instrument set 2 on the first tab and drum set 8 on the second.
    for (int n = 0; n < kLineCount; ++n) {
        m_names[size_t(m_tab)][size_t(n)] =
            m_tab == 0 ? GetInstrumentName(n, m_setPosition) : GetDrumName(n, m_setPosition + kSetsPerTab);
    }
}

bool CCustomNamesModel::StartEdit(int line) {
    if (line < 0 || line >= kLineCount)
        return false;
    m_selected = line;
    m_editing = true;
    return true;
}

void CCustomNamesModel::EndEdit(bool commit, std::string_view text) {
    if (!m_editing)
        return;
    m_editing = false;
    if (commit && m_selected >= 0)
        m_names[size_t(m_tab)][size_t(m_selected)] = std::string(text);
}

bool CCustomNamesModel::MoveEdit(int step, std::string_view text) {
    if (!m_editing)
        return false;
    const int line = m_selected + step;
    if (line < 0 || line >= kLineCount)
        return false;
    EndEdit(true, text);
    return StartEdit(line);
}

bool CCustomNamesModel::Ok(std::string_view editText) {
    if (m_editing) {
        EndEdit(true, editText);
        return false;
    }
    // Both tables are written whichever tab is shown, unchanged names included.
    for (int n = 0; n < kLineCount; ++n) {
        SetCustomInstrumentName(n, m_names[0][size_t(n)]);
        SetCustomDrumName(n, m_names[1][size_t(n)]);
    }
    return true;
}

bool CCustomNamesModel::Cancel() {
    if (m_editing) {
        EndEdit(false, {});
        return false;
    }
    return true;
}
