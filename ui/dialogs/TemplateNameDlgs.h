#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;

// The two small name dialogs of the template libraries (drum sets, tablature tunings): choosing a template to
// load and naming one to save. The libraries' own dialogs derive from them and fill the lists in
// OnInitDialog.

// A template name as typed: white space cut from both ends; none when nothing is left.
std::optional<std::string> TrimTemplateName(std::string_view text);

// The modal "Select template to load" dialog (template 368): a drop-down list 2177 of template names. After
// OK the chosen row's text is the name.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the list's
// rows; the answer's text chooses the row with that text, and its button 1 is OK.
class CLoadTemplateDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 368;
    static constexpr int32_t kListId = 2177;

    explicit CLoadTemplateDlg(QWidget* parent = nullptr);
    ~CLoadTemplateDlg() override;

    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();
    const std::string& GetName() const { return m_name; }
    QComboBox* GetList() const { return m_list; }

    void accept() override;

protected:
    // Called when the dialog opens: derived dialogs fill the list here.
    virtual void OnInitDialog() {}

private:
    std::string m_name;
    QComboBox* m_list = nullptr;
};

// The modal "Save as template" dialog (template 369): an editable combo 2176 for the new template's name
// with a note that an existing template of that name is overwritten. OK closes only with a name that is not
// blank; the name is kept trimmed.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the combo's
// rows; the answer's text is typed into the combo, and its button 1 is OK. A blank name refuses the OK and,
// as the scripted user cannot type again, ends the dialog as cancelled.
class CSaveTemplateDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 369;
    static constexpr int32_t kComboId = 2176;

    explicit CSaveTemplateDlg(QWidget* parent = nullptr);
    ~CSaveTemplateDlg() override;

    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();
    const std::string& GetName() const { return m_name; }
    // The name proposed when the dialog opens.
    void SetName(const std::string& name) { m_name = name; }
    QComboBox* GetCombo() const { return m_combo; }
    QPushButton* GetOkButton() const { return m_ok; }

    void accept() override;

protected:
    // Called when the dialog opens: derived dialogs fill the combo's list here.
    virtual void OnInitDialog() {}

private:
    // Takes the combo's text as the name; false when it is blank.
    bool TakeName();

    std::string m_name;
    QComboBox* m_combo = nullptr;
    QPushButton* m_ok = nullptr;
};
