#pragma once

#include <cstdint>
#include <string>

#include "score/instruments/DrumSetTemplate.h"
#include "score/model/DrumKitTable.h"
#include "ui/instruments/drums/DrumStaticModel.h"

// What the percussion map dialog holds and does, without a window: the edited table, the source table the
// grid takes kits from after "Default" or "Load template", the templates and the matching template's name,
// the shown kit and the grid.
//
// The grid takes each kit from its table only when that kit is shown, so "Default" and "Load template"
// change in the edited table exactly the kits shown afterwards; the other kits keep the staff's mapping.
class CDrumSetDlgModel {
public:
    CDrumSetDlgModel() = default;

    void SetEditedTable(const CDrumKitTable& table) { m_edited = table; }
    const CDrumKitTable& GetEditedTable() const { return m_edited; }
    const CDrumKitTable& GetSourceTable() const { return m_source; }
    void SetKit(int lineCount) { m_kit = lineCount; }
    int GetKit() const { return m_kit; }
    const std::string& GetTemplateName() const { return m_templateName; }
    const CDrumSetTemplateMap& GetTemplates() const { return m_templates; }
    CDrumStaticModel& GetGrid() { return m_grid; }
    const CDrumStaticModel& GetGrid() const { return m_grid; }

    // Opening: loads the templates, names the template matching the edited table, clamps the kit to 1..5 and
    // shows it in the grid.
    void Init();
    // The tab of kit 1..5 was chosen.
    void ChangeKit(int kit);
    // The grid reported a changed link.
    void GridChanged();
    // "Default": the grid shows the built-in kits from now on.
    void Default();
    // "Load template" chose a template by its display name; false when there is none of that name.
    bool LoadTemplate(const std::string& displayName);
    // "Save as template" under the typed display name: the edited table with the shown kit as edited is
    // stored in the per-user file. False when the name is refused or the file could not be written.
    bool SaveTemplate(const std::string& displayName);
    // OK: the shown kit as edited goes into the edited table.
    void Accept();

private:
    // The edited table with the grid's current kit in place of the shown kit.
    CDrumKitTable EditedWithCurrentKit() const;
    void StoreCurrentKit(CDrumKitTable& table) const;
    void ShowGrid();

    CDrumKitTable m_edited;
    CDrumKitTable m_source;
    // The grid takes its kits from the source table (after "Default" or "Load template"), else from the
    // edited table.
    bool m_gridOnSource = false;
    CDrumSetTemplateMap m_templates;
    std::string m_templateName;
    int m_kit = 5;
    CDrumStaticModel m_grid;
};
