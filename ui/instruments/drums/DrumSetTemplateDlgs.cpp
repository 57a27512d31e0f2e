/*
 * Fills the load and save dialogs with the names of the drum-set templates, reloading the map each
 * time a dialog initialises.
 */
#include "ui/instruments/drums/DrumSetTemplateDlgs.h"

#include <QComboBox>

namespace {

void FillNames(QComboBox& combo, const CDrumSetTemplateMap& templates) {
    combo.clear();
    for (const auto& [displayName, entry] : templates.GetTemplates())
        combo.addItem(QString::fromStdString(displayName));
}

} // namespace

CDrumSetLoadTemplateDlg::CDrumSetLoadTemplateDlg(QWidget* parent) : CLoadTemplateDlg(parent) {}

void CDrumSetLoadTemplateDlg::OnInitDialog() {
    m_templates.Load();
    FillNames(*GetList(), m_templates);
    // An empty map leaves no line to select, hence -1.
    GetList()->setCurrentIndex(GetList()->count() > 0 ? 0 : -1);
}

CDrumSetSaveTemplateDlg::CDrumSetSaveTemplateDlg(QWidget* parent) : CSaveTemplateDlg(parent) {}

void CDrumSetSaveTemplateDlg::OnInitDialog() {
    // A local map is enough here: only its names are shown.
    CDrumSetTemplateMap templates;
    templates.Load();
    FillNames(*GetCombo(), templates);
}
