#pragma once

#include "score/instruments/DrumSetTemplate.h"
#include "ui/dialogs/TemplateNameDlgs.h"

// "Select template to load" over the drum-set templates: the list offers every template's display name in
// the map's order, the first selected. The caller looks the chosen name up in GetTemplates().
class CDrumSetLoadTemplateDlg : public CLoadTemplateDlg {
    Q_OBJECT
public:
    explicit CDrumSetLoadTemplateDlg(QWidget* parent = nullptr);
    const CDrumSetTemplateMap& GetTemplates() const { return m_templates; }

protected:
    void OnInitDialog() override;

private:
    CDrumSetTemplateMap m_templates;
};

// "Save as template" over the drum-set templates: the combo offers every stored display name; the caller
// reads the typed name.
class CDrumSetSaveTemplateDlg : public CSaveTemplateDlg {
    Q_OBJECT
public:
    explicit CDrumSetSaveTemplateDlg(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};
