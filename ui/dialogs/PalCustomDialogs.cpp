/*
 * Asks for one or two whole numbers in a small modal dialog and writes them back to the caller's
 * variables only on OK. A Run function builds a model whose fields hold the start values as text,
 * RunValues hands it to the dialog, and DoModal gets new texts from a window or from an answerer.
 * Either way the texts go into the model first and are checked there, and the results are read
 * from the model. Field order ties this together: spin boxes, answer texts and result pointers are
 * matched to fields by index.
 */
#include "ui/dialogs/PalCustomDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"

namespace {

// Edit and spin control ids shared by the three templates.
constexpr int32_t kFirstEdit = 1152, kFirstSpin = 1168;
// The labels' string ids: template id * 10000 + edit id.
constexpr uint32_t LabelId(int32_t templateId, int32_t editId) {
    // Template 146 with edit 1152 gives 1461152. The edit ids stay below 10000, so two templates
    // cannot share a label id.
    return static_cast<uint32_t>(templateId) * 10000u + static_cast<uint32_t>(editId);
}
// The standard messages of an edit that must hold a whole number, and one inside a range.
constexpr uint32_t kParseIntMessage = 61712, kParseIntRangeMessage = 61713;

// Control ids count up from the first of their kind, so index 1 is edit 1153 with spin 1169. The
// start value is stored without a check against the range: a rest count of 0 is shown as 0 and
// refused at OK.
CPalCustomValuesModel::SField Field(int32_t templateId, int index, int32_t minimum, int32_t maximum,
                                    uint16_t value) {
    const int32_t editId = kFirstEdit + index;
    return {editId,  kFirstSpin + index,   LoadString(LabelId(templateId, editId)), minimum,
            maximum, std::to_string(value)};
}

// The text as a whole number: optional blanks around an optional sign and decimal digits.
bool ParseWhole(const std::string& text, int64_t& value) {
    // For " +12 " begin is 1 and end is 3, the last digit, so the parsed span is the three
    // characters "+12".
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    // std::from_chars reads a minus sign but no plus, so the plus is stepped over here.
    if (*first == '+')
        ++first;
    const auto [ptr, error] = std::from_chars(first, last, value);
    // A number too large for 64 bits fails through error; "12a" fails because ptr stops at the
    // letter instead of at last.
    return error == std::errc() && ptr == last;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The pointers must stand in the order of the model's fields. On Cancel the variables keep their
// old values.
bool RunValues(CPalCustomValuesModel model, std::vector<uint16_t*> values) {
    CPalCustomValuesDlg dialog(std::move(model));
    if (!dialog.DoModal())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        *values[i] = dialog.GetModel().GetValue(i);
    return true;
}

} // namespace

// ---- The model

CPalCustomValuesModel::CPalCustomValuesModel(int32_t templateId, std::vector<SField> fields)
    : m_templateId(templateId), m_caption(LoadString(static_cast<uint32_t>(templateId))),
      m_fields(std::move(fields)) {}

CPalCustomValuesModel CPalCustomValuesModel::ForRest(uint16_t count) {
    return CPalCustomValuesModel(146, {Field(146, 0, 1, 127, count)});
}

// The numerator is field 0 and the denominator field 1, the order in which
// RunCustomTimeSignatureDialog lists its pointers.
CPalCustomValuesModel CPalCustomValuesModel::ForTimeSignature(uint16_t numerator, uint16_t denominator) {
    return CPalCustomValuesModel(147, {Field(147, 0, 1, 64, numerator), Field(147, 1, 1, 64, denominator)});
}

CPalCustomValuesModel CPalCustomValuesModel::ForRhythmicGroup(uint16_t divisions, uint16_t value) {
    return CPalCustomValuesModel(148, {Field(148, 0, 1, 64, divisions), Field(148, 1, 1, 64, value)});
}

void CPalCustomValuesModel::SetText(size_t field, const std::string& text) {
    if (field < m_fields.size())
        m_fields[field].text = text;
}

// Stops at the first bad field, so one message is shown at a time. badField is written on success
// too, as 0, so a caller must go by the returned text and not by the index.
std::string CPalCustomValuesModel::Validate(size_t& badField) const {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const SField& field = m_fields[i];
        int64_t value = 0;
        badField = i;
        if (!ParseWhole(field.text, value))
            return LoadString(kParseIntMessage);
        if (value < field.minimum || value > field.maximum) {
            std::string message = LoadString(kParseIntRangeMessage);
            // For the rest count %1 becomes 1 and %2 becomes 127. The inserted numbers hold no
            // percent sign, so the second pass cannot hit text from the first.
            message = ReplaceAll(message, "%1", std::to_string(field.minimum));
            return ReplaceAll(message, "%2", std::to_string(field.maximum));
        }
    }
    badField = 0;
    return {};
}

// Parses the text anew on each call. An unreadable text or an index past the end gives 0, and a
// number outside the range is pulled to the nearer limit, so 300 as a rest count gives 127. The
// clamp also keeps the cast to 16 bits from wrapping.
uint16_t CPalCustomValuesModel::GetValue(size_t field) const {
    int64_t value = 0;
    if (field >= m_fields.size() || !ParseWhole(m_fields[field].text, value))
        return 0;
    return static_cast<uint16_t>(
        std::clamp<int64_t>(value, m_fields[field].minimum, m_fields[field].maximum));
}

// ---- The dialog

CPalCustomValuesDlg::CPalCustomValuesDlg(CPalCustomValuesModel model, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)) {
    setWindowTitle(QString::fromStdString(m_model.GetCaption()));
    setObjectName(QString::number(m_model.GetTemplateId()));
    auto* form = new QFormLayout(this);
    for (const CPalCustomValuesModel::SField& field : m_model.GetFields()) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(QString::number(field.spinId));
        // The range is checked at OK with its message, so the edit takes any text.
        spin->setRange(-2147483647, 2147483647);
        // std::stoi throws on a text that does not begin with a number, so the model must arrive
        // with numeric texts, as the factories make them.
        spin->setValue(std::stoi(field.text));
        form->addRow(QString::fromStdString(field.label), spin);
        m_spins.push_back(spin);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    // accept is virtual, so this connection reaches the override below, which checks the texts
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

bool CPalCustomValuesDlg::TakeTexts() {
    size_t bad = 0;
    const std::string message = m_model.Validate(bad);
    if (message.empty())
        return true;
    MessageBoxText(message, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    // The boxes were added in field order, so the index of the bad field picks its box. Selecting
    // the text lets the next typing replace it.
    if (bad < m_spins.size()) {
        m_spins[bad]->setFocus();
        m_spins[bad]->selectAll();
    }
    return false;
}

// When the check fails QDialog::accept is not called, which keeps exec running and the window
// open.
void CPalCustomValuesDlg::accept() {
    for (size_t i = 0; i < m_spins.size(); ++i)
        m_model.SetText(i, m_spins[i]->text().toStdString());
    if (TakeTexts())
        QDialog::accept();
}

bool CPalCustomValuesDlg::DoModal() {
    // The request yields 1 for OK and 2 for every other ending, whichever branch runs.
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = m_model.GetCaption();
            for (const CPalCustomValuesModel::SField& field : m_model.GetFields()) {
                question.filters.push_back(field.label);
                // The bar goes in front of a text once something is there, so 3 and 8 give "3|8".
                question.checkText += (question.checkText.empty() ? "" : "|") + field.text;
            }
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            if (answer.button != 1)
                return 2;
            // With fewer answers than fields the remaining fields keep their start texts; surplus
            // answers are dropped by SetText.
            for (size_t i = 0; i < answer.paths.size(); ++i)
                m_model.SetText(i, answer.paths[i]);
            return TakeTexts() ? 1 : 2;
        }
        // exec gives 1 or 0, while this request uses 1 and 2.
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

bool RunCustomRestDialog(uint16_t& count) {
    return RunValues(CPalCustomValuesModel::ForRest(count), {&count});
}

bool RunCustomTimeSignatureDialog(uint16_t& numerator, uint16_t& denominator) {
    return RunValues(CPalCustomValuesModel::ForTimeSignature(numerator, denominator),
                     {&numerator, &denominator});
}

bool RunCustomRhythmicGroupDialog(uint16_t& divisions, uint16_t& value) {
    return RunValues(CPalCustomValuesModel::ForRhythmicGroup(divisions, value), {&divisions, &value});
}
