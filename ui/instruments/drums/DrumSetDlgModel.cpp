/*
 * Moves drum kits between an edited table, a source table and the grid that holds the shown kit.
 * Changes stay in the grid until StoreCurrentKit writes them to a table under m_kit. Init has to
 * come first, as it loads the templates and brings m_kit into the range that the kit array needs.
 */
#include "ui/instruments/drums/DrumSetDlgModel.h"

#include <algorithm>

void CDrumSetDlgModel::Init() {
    m_templates.Load();
    m_templateName = m_templates.FindName(m_edited);
    m_kit = std::clamp(m_kit, 1, CDrumKitTable::kKitCount);
    m_source = CDrumKitTable();
    m_gridOnSource = false;
    ShowGrid();
}

void CDrumSetDlgModel::ShowGrid() {
    m_grid.Init(m_gridOnSource ? m_source : m_edited, m_kit);
}

void CDrumSetDlgModel::StoreCurrentKit(CDrumKitTable& table) const {
    auto kits = table.GetKits();
    kits[size_t(m_kit - 1)] = m_grid.GetCurrentKit();
    table.SetKits(kits);
}

CDrumKitTable CDrumSetDlgModel::EditedWithCurrentKit() const {
    CDrumKitTable table = m_edited;
    StoreCurrentKit(table);
    return table;
}

void CDrumSetDlgModel::ChangeKit(int kit) {
    kit = std::clamp(kit, 1, CDrumKitTable::kKitCount);
    // Must run before m_kit changes: going from kit 5 to kit 2, the grid still holds kit 5, which
    // belongs at index 4 and not at index 1.
    StoreCurrentKit(m_edited);
    m_kit = kit;
    ShowGrid();
    // The source table follows the kits the user has seen.
    StoreCurrentKit(m_source);
}

void CDrumSetDlgModel::GridChanged() {
    StoreCurrentKit(m_source);
    m_templateName = m_templates.FindName(m_source);
}

// Replaces the source table and the grid only; the edited table receives the shown kit at the next
// ChangeKit or Accept.
void CDrumSetDlgModel::Default() {
    m_source.FillAllDefaultKits();
    m_gridOnSource = true;
    ShowGrid();
    m_templateName = m_templates.FindName(m_source);
}

bool CDrumSetDlgModel::LoadTemplate(const std::string& displayName) {
    const auto& templates = m_templates.GetTemplates();
    const auto found = templates.find(displayName);
    if (found == templates.end())
        return false;
    m_source = found->second.table;
    m_gridOnSource = true;
    ShowGrid();
    m_templateName = displayName;
    return true;
}

bool CDrumSetDlgModel::SaveTemplate(const std::string& displayName) {
    const CDrumKitTable table = EditedWithCurrentKit();
    // A fresh copy of the file, so that templates saved elsewhere meanwhile survive.
    CDrumSetTemplateMap map;
    map.Load();
    if (!map.Set(displayName, table))
        return false;
    const bool saved = map.Save();
    // Runs after a failed write too, so the templates and the matching name are refreshed either
    // way and only the result tells of the failure.
    m_templates.Load();
    m_templateName = m_templates.FindName(table);
    return saved;
}

void CDrumSetDlgModel::Accept() {
    StoreCurrentKit(m_edited);
}
