#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;

// The name of a new text style (template 209, "New Text Style"): one edit (1152), empty at first, OK and
// Cancel.
//
// A scripted answerer is asked with the caption "New Text Style"; "Name=<text>" types into the edit and
// button 1 is OK.
class CTextStylesNewDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 209;
    static constexpr int32_t kNameId = 1152;
    static constexpr const char* kCaption = "New Text Style";

    explicit CTextStylesNewDlg(QWidget* parent = nullptr);
    bool DoModal();
    const std::string& GetName() const { return m_name; }
    QLineEdit* GetEdit() const { return m_edit; }

private:
    std::string m_name;
    QLineEdit* m_edit = nullptr;
};
