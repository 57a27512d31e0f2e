/*
 * Lets the user edit key signatures, time signatures, barlines and tuplets in four modal dialogs
 * built on one shared frame. Free functions convert between stored values and the text or list
 * index a dialog shows, with no window involved. Each dialog keeps a reference to the caller's
 * struct, which must outlive it: the constructor builds and loads the controls, DoModal runs the
 * window or a scripted answerer, and Store copies the controls back only on OK. The frame records
 * its input controls under their labels so that scripted actions can find them.
 */
#include "ui/dialogs/properties/SignaturePropertiesDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cctype>
#include <cstdlib>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr int32_t kFlats = 32;
// 128 fits the unsigned byte that carries the kind, but would not fit a signed one.
constexpr int32_t kSharps = 128;

// The integer at the start of the text, read like the C library's atoi (leading blanks, a sign, digits;
// 0 when there is none), kept within 32 bits.
int32_t LeadingInteger(const std::string& text, size_t from = 0) {
    size_t i = from;
    // The cast matters because isspace and isdigit are undefined for negative char values, which
    // non-ASCII bytes can be.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps the 64-bit value from overflowing, however long the
        // number is. Past INT32_MAX the result is 0 and not the nearest limit, so "3000000000"
        // reads as 0, which ParseTimeSignatureText refuses.
        if (value > INT32_MAX)
            return 0;
    }
    return int32_t(negative ? -value : value);
}

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Accepts the powers of two from 1 to 128. Zero and negative numbers fail, so a lower number that
// could not be read is refused as well.
bool IsNoteValueDenominator(int32_t denominator) {
    for (int32_t d = 1; d <= 128; d *= 2)
        if (denominator == d)
            return true;
    return false;
}

} // namespace

// ---- Value rules

int KeySignatureIndexOf(int32_t count, uint8_t kind) {
    // Three flats give 7 - 3 = 4, the "3b" entry, and three sharps give 10, the "3#" entry. A
    // count of 9 flats would give -2 and is held at 0.
    const int index = kind == kFlats ? 7 - count : 7 + count;
    return index < 0 ? 0 : index > 14 ? 14 : index;
}

// Undoes KeySignatureIndexOf: 4 gives 3 flats and 10 gives 3 sharps. Index 7 gives count 0 with
// the sharps kind, which still maps back to 7.
std::pair<int32_t, uint8_t> KeySignatureOfIndex(int index) {
    index = index < 0 ? 0 : index > 14 ? 14 : index;
    return {std::abs(index - 7), uint8_t(index < 7 ? kFlats : kSharps)};
}

std::string TimeSignatureText(int32_t numerator, int32_t denominator) {
    // Any numerator except 2 is shown as "C" when the denominator is 0.
    if (denominator == 0)
        return numerator == 2 ? "C|" : "C";
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

bool ParseTimeSignatureText(const std::string& typed, int32_t& numerator, int32_t& denominator) {
    // Blanks are cut first, since the symbol comparisons below need the exact text.
    const std::string text = Trimmed(typed);
    if (text == "c" || text == "C") {
        numerator = 4;
        denominator = 0;
        return true;
    }
    if (text == "c|" || text == "C|") {
        numerator = 2;
        denominator = 0;
        return true;
    }
    const int32_t top = LeadingInteger(text);
    const size_t slash = text.find('/');
    // Without a slash the one number serves as both parts, so "4" means 4/4 while "3" is refused
    // because 3 is no note value. In "6/8" the lower number is read from just after the slash.
    // Characters following the digits of either number are ignored.
    const int32_t bottom = slash == std::string::npos ? top : LeadingInteger(text, slash + 1);
    // All tests come before the outputs are written, which is what leaves the caller's pair
    // untouched on failure. "0/4", "3/" and "/4" all end here.
    if (top == 0 || !IsNoteValueDenominator(bottom) || (!text.empty() && text[0] == '/'))
        return false;
    // A minus sign on the upper number is dropped, so "-3/4" becomes 3/4.
    numerator = std::abs(top);
    denominator = std::abs(bottom);
    return true;
}

bool IsRepeatBarlineType(int32_t type) {
    // The kinds are not a continuous range: 5 lies between them and carries no repeat count.
    return type == 4 || type == 6 || type == 7 || type == 8;
}

// Changes the struct in place. The number boxes allow 0 and Store copies it as it is, so a typed
// 0:2 becomes 1:2 only through this call.
void NormaliseTupletValues(STupletValues& values) {
    if (values.division < 1)
        values.division = 1;
    if (values.value < 1)
        values.value = 1;
}

std::string TupletTextOf(const STupletValues& values) {
    // Division 3 and value 2 give "3:2", or just "3" with the number hidden. The numbers are
    // printed as they stand, without raising them to 1.
    if (values.hideValueNumber)
        return std::to_string(values.division);
    return std::to_string(values.division) + ":" + std::to_string(values.value);
}

// ---- The shared dialog frame

CSymbolPropertiesDlg::CSymbolPropertiesDlg(const char* caption, int32_t templateId, QWidget* parent)
    : QDialog(parent), m_caption(caption) {
    setWindowTitle(caption);
    setObjectName(QString::number(templateId));
    m_layout = new QVBoxLayout(this);
    // This first grid takes the controls added before any BeginGroup call, such as the tuplet's
    // two number boxes.
    m_grid = new QGridLayout;
    m_layout->addLayout(m_grid);
}

// Only the target grid changes. Earlier groups keep their place in the layout but can get no more
// controls, so a group must be filled before the next one starts.
void CSymbolPropertiesDlg::BeginGroup(const char* title) {
    auto* group = new QGroupBox(title, this);
    m_grid = new QGridLayout(group);
    m_layout->addWidget(group);
}

QComboBox* CSymbolPropertiesDlg::AddCombo(const char* label, const char* name,
                                          const std::vector<const char*>& items, bool editable) {
    auto* text = new QLabel(label, this);
    auto* combo = new QComboBox(this);
    combo->setObjectName(name);
    combo->setEditable(editable);
    for (const char* item : items)
        combo->addItem(item);
    text->setBuddy(combo);
    // The row is read once, before anything is added: placing the label raises rowCount, and a
    // second read would put the combo box one row lower.
    const int row = m_grid->rowCount();
    m_grid->addWidget(text, row, 0);
    m_grid->addWidget(combo, row, 1);
    // The label is the key by which ApplyAction finds the control, so renaming a label also
    // changes the name scripts must use. The widget itself belongs to its Qt parent.
    m_controls.emplace_back(label, combo);
    return combo;
}

QCheckBox* CSymbolPropertiesDlg::AddCheck(const char* label, const char* name) {
    auto* check = new QCheckBox(label, this);
    check->setObjectName(name);
    m_grid->addWidget(check, m_grid->rowCount(), 0);
    m_controls.emplace_back(label, check);
    // Kept for AddComboBesideCheck, which builds its control name from it.
    m_lastCheck = label;
    return check;
}

QComboBox* CSymbolPropertiesDlg::AddComboBesideCheck(const char* name,
                                                     const std::vector<const char*>& items) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(name);
    for (const char* item : items)
        combo->addItem(item);
    // The last row is the check box's row only if nothing was added since AddCheck, so the two
    // calls must follow each other directly.
    m_grid->addWidget(combo, m_grid->rowCount() - 1, 1);
    m_controls.emplace_back(m_lastCheck + " scope", combo);
    return combo;
}

QSpinBox* CSymbolPropertiesDlg::AddNumber(const char* label, const char* name) {
    auto* text = new QLabel(label, this);
    auto* number = new QSpinBox(this);
    number->setObjectName(name);
    // Numbers below 1 may be typed; they are taken as 1.
    number->setRange(0, 100);
    text->setBuddy(number);
    const int row = m_grid->rowCount();
    m_grid->addWidget(text, row, 0);
    m_grid->addWidget(number, row, 1);
    m_controls.emplace_back(label, number);
    return number;
}

// The buttons go to the end of the outer layout, so call this after all groups and controls have
// been added.
void CSymbolPropertiesDlg::AddButtons() {
    m_layout->addWidget(CreateOkCancelButtons(*this));
}

void CSymbolPropertiesDlg::ApplyAction(const std::string& label, const std::string& value, bool clicked) {
    for (auto& [name, widget] : m_controls) {
        // A disabled control is passed over just as it would be for a user, and a label that
        // matches nothing has no effect.
        if (name != label || !widget->isEnabled())
            continue;
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            if (clicked)
                check->toggle();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            const int index = combo->findText(QString::fromStdString(value));
            // An editable combo box takes any text, listed or not; a fixed one keeps its choice
            // when the item is unknown.
            if (combo->isEditable())
                combo->setEditText(QString::fromStdString(value));
            else if (index >= 0)
                combo->setCurrentIndex(index);
        } else if (auto* number = qobject_cast<QSpinBox*>(widget)) {
            // Text that is no integer leaves the number alone, and the spin box holds a parsed one
            // within its 0..100 range.
            if (const auto typed = ParseDialogInteger(value))
                number->setValue(*typed);
        }
    }
}

void CSymbolPropertiesDlg::accept() {
    // Storing comes first so that the caller's values are complete when exec() returns. Closing by
    // Cancel does not pass through here.
    Store();
    QDialog::accept();
}

bool CSymbolPropertiesDlg::DoModal() {
    // Labels stand disabled beside disabled controls.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() != nullptr)
            label->setEnabled(label->buddy()->isEnabled());
    // Both ways of running give 1 for OK and 2 for anything else.
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = m_caption;
            for (const auto& control : m_controls)
                question.filters.push_back(control.first);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Cancel returns before any action is applied, so neither the controls nor the
            // caller's values change.
            if (answer.button != 1)
                return 2;
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                ApplyAction(action.label, action.value, action.clicked);
            // The scripted run never calls accept(), so it has to store the values itself.
            Store();
            return 1;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

// ---- Key signature

CKeySignaturePropertiesDlg::CKeySignaturePropertiesDlg(SKeySignatureValues& values, QWidget* parent)
    : CSymbolPropertiesDlg("Key Signature properties", kTemplateId, parent), m_values(values) {
    // The 15 items stand in index order, so the combo index is the key index without conversion.
    m_signature =
        AddCombo("Signature type:", "2036",
                 {"7b", "6b", "5b", "4b", "3b", "2b", "1b", "-", "1#", "2#", "3#", "4#", "5#", "6#", "7#"});
    m_hide = AddCheck("Don't show key change at the end of staff.", "1158");
    AddButtons();
    // An index outside 0..14 opens on "-", the key without accidentals.
    m_signature->setCurrentIndex(values.index >= 0 && values.index <= 14 ? values.index : 7);
    m_hide->setChecked(values.hideCourtesy);
}

bool CKeySignaturePropertiesDlg::Run(SKeySignatureValues& values) {
    CKeySignaturePropertiesDlg dialog(values);
    return dialog.DoModal();
}

void CKeySignaturePropertiesDlg::Store() {
    m_values.index = m_signature->currentIndex();
    m_values.hideCourtesy = m_hide->isChecked();
}

// ---- Time signature

CTimeSignaturePropertiesDlg::CTimeSignaturePropertiesDlg(STimeSignatureValues& values, QWidget* parent)
    : CSymbolPropertiesDlg("Time Signature properties", kTemplateId, parent), m_values(values) {
    m_signature = AddCombo(
        "Signature type:", "2036",
        {"C", "C|", "2/2", "4/4", "8/8", "2/4", "4/8", "6/4", "3/4", "12/8", "9/8", "6/8", "3/8"}, true);
    m_hide = AddCheck("Don't show signature change at the end of system.", "1158");
    AddButtons();
    // This writes the caller's text on opening, so it is refreshed even if the dialog is then
    // cancelled.
    m_values.text = TimeSignatureText(values.numerator, values.denominator);
    // Set as free text because the pair may not be in the list, for example 5/4.
    m_signature->setEditText(QString::fromStdString(m_values.text));
    m_hide->setChecked(values.hideCourtesy);
}

bool CTimeSignaturePropertiesDlg::Run(STimeSignatureValues& values) {
    CTimeSignaturePropertiesDlg dialog(values);
    return dialog.DoModal();
}

void CTimeSignaturePropertiesDlg::Store() {
    m_values.text = m_signature->currentText().toStdString();
    // The parse result is not needed: on failure the pair keeps its old numbers while text still
    // holds what was typed.
    ParseTimeSignatureText(m_values.text, m_values.numerator, m_values.denominator);
    m_values.hideCourtesy = m_hide->isChecked();
}

// ---- Barline

CBarlinePropertiesDlg::CBarlinePropertiesDlg(SBarlineValues& values, QWidget* parent)
    : CSymbolPropertiesDlg("Barline Properties", kTemplateId, parent), m_values(values) {
    BeginGroup("Properties:");
    m_playback =
        AddCombo("Playback:\n(number of beats in measure)", "2036", {"Current Time Signature", "As written"});
    m_pageLayout = AddCombo("Page layout:", "2037",
                            {"Default", "Break page at this barline", "Never break system at this barline"});
    m_invisible = AddCheck("Make invisible", "1158");
    m_repeat = AddCombo("Repeat Section:", "2047", {"2 (Default)", "3", "4", "5", "6", "7", "8"});
    BeginGroup("Actions:");
    m_split = AddCheck("Split Systems", "1182");
    AddButtons();
    m_playback->setCurrentIndex(values.playback == 1 ? 1 : 0);
    m_pageLayout->setCurrentIndex(values.pageLayout == 1 || values.pageLayout == 2 ? values.pageLayout : 0);
    m_invisible->setChecked(values.invisible);
    // The list starts at two repeats, so index 3 means 5. An index outside 0..6 falls back to the
    // default entry.
    m_repeat->setCurrentIndex(values.repeatIndex >= 0 && values.repeatIndex < 7 ? values.repeatIndex : 0);
    m_split->setChecked(values.split);
    // The enabled states must be set before DoModal, which copies them to the labels once and does
    // not follow later changes.
    m_playback->setEnabled(values.playbackEnabled);
    m_split->setEnabled(values.splitEnabled);
    m_repeat->setEnabled(values.repeatEnabled);
}

bool CBarlinePropertiesDlg::Run(SBarlineValues& values) {
    CBarlinePropertiesDlg dialog(values);
    return dialog.DoModal();
}

void CBarlinePropertiesDlg::Store() {
    m_values.playback = m_playback->currentIndex();
    m_values.pageLayout = m_pageLayout->currentIndex();
    m_values.invisible = m_invisible->isChecked();
    m_values.repeatIndex = m_repeat->currentIndex();
    // A disabled split box always stores false, even if it was loaded ticked. The other fields are
    // copied whether or not their controls are enabled.
    m_values.split = m_split->isEnabled() && m_split->isChecked();
}

// ---- Tuplet

CTupletPropertiesDlg::CTupletPropertiesDlg(STupletValues& values, QWidget* parent)
    : CSymbolPropertiesDlg("Tuplet Properties:", kTemplateId, parent), m_values(values) {
    m_division = AddNumber("Division", "1185");
    m_value = AddNumber("Value", "1162");
    BeginGroup("Hide");
    m_hideNumber = AddCheck("Value Number", "1158");
    // Scripts reach this box as "Value Number scope" and the one below as "Symbol scope".
    m_numberScope = AddComboBesideCheck("2036", {"Only this symbol", "All symbols"});
    m_hideSymbol = AddCheck("Symbol", "1182");
    m_symbolScope = AddComboBesideCheck("2037", {"Only this symbol", "All subsequent symbols"});
    AddButtons();
    // The spin box clamps what it is given: a division of 120 shows as 100, and OK would then
    // store 100.
    m_division->setValue(values.division);
    m_value->setValue(values.value);
    m_hideNumber->setChecked(values.hideValueNumber);
    m_numberScope->setCurrentIndex(values.numberScope == 1 ? 1 : 0);
    m_hideSymbol->setChecked(values.hideSymbol);
    m_symbolScope->setCurrentIndex(values.symbolScope == 1 ? 1 : 0);
}

bool CTupletPropertiesDlg::Run(STupletValues& values) {
    CTupletPropertiesDlg dialog(values);
    return dialog.DoModal();
}

void CTupletPropertiesDlg::Store() {
    m_values.division = m_division->value();
    m_values.value = m_value->value();
    m_values.hideValueNumber = m_hideNumber->isChecked();
    m_values.numberScope = m_numberScope->currentIndex();
    m_values.hideSymbol = m_hideSymbol->isChecked();
    m_values.symbolScope = m_symbolScope->currentIndex();
}
