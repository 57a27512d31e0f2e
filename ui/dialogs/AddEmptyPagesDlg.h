#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;

// The modal add-empty-pages dialog (template 345, "Add empty pages"): how many systems each new page gets and
// how many measures each of its systems. Typed numbers outside the spin ranges (systems 1..100, measures
// 1..10) are brought into them; a text that is not a whole number is refused at OK.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the two
// labels as its rows; each of the answer's paths "Number of systems=<text>" or "Number of measures per
// system=<text>" types into that edit, and its button 1 is OK.
class CAddEmptyPagesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 345;
    static constexpr int32_t kMinSystems = 1, kMaxSystems = 100;
    static constexpr int32_t kMinMeasures = 1, kMaxMeasures = 10;

    explicit CAddEmptyPagesDlg(QWidget* parent = nullptr);
    ~CAddEmptyPagesDlg() override;

    // Set before DoModal (the edits show them), read after it.
    void SetValues(int32_t systems, int32_t measures);
    int32_t GetSystems() const { return m_systems; }
    int32_t GetMeasures() const { return m_measures; }
    // The edits' texts, as the user types them.
    void SetTexts(const std::string& systems, const std::string& measures);
    // OK: the typed numbers, clamped to their ranges; false (values kept) when a text is not a number, after
    // the standard message.
    bool TakeValues();
    bool DoModal();

    void accept() override;

private:
    int32_t m_systems = 3;
    int32_t m_measures = 3;
    QLineEdit* m_systemsEdit = nullptr;
    QLineEdit* m_measuresEdit = nullptr;
};

// Runs the add-empty-pages dialog on the two values; true on OK (the values then hold the user's).
bool RunAddEmptyPagesDialog(int32_t& systems, int32_t& measures);
