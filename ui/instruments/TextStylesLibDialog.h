#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "ui/instruments/TextStylesLibModel.h"

class QListWidget;
class QPushButton;

// "Text Style Library" (template 341): the library's styles in a sorted list where several can be
// selected; OK hands the selected ones to the caller, Remove takes the selected ones out of the library and
// Cancel puts the removed ones back at the library's end.
//
// A scripted answerer is asked with the caption "Text Style Library" and the list's names as its rows;
// "Select=<name>" selects the item of that name, "Remove" clicks Remove, and button 1 is OK.
class CTextStylesLibDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 341;
    static constexpr int32_t kListId = 2034, kRemoveId = 2012;
    static constexpr const char* kCaption = "Text Style Library";

    explicit CTextStylesLibDialog(CETextStyleMgr& library, QWidget* parent = nullptr);
    ~CTextStylesLibDialog() override;
    bool DoModal();
    // After OK.
    const std::vector<tagETextStyle>& GetChosen() const { return m_model.GetChosen(); }
    // Whether Remove took styles out of the library (and OK kept them out).
    bool RemovedAny() const { return !m_model.GetRemoved().empty(); }
    CTextStylesLibModel& GetModel() { return m_model; }
    QListWidget* GetList() const { return m_list; }

private:
    void FillList();
    void OnRemove();

    CTextStylesLibModel m_model;
    QListWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
    bool m_filling = false;
};
