/*
 * Lets the user type or pick an expression word and see its definition, using word lists read from
 * a text file. Opening the dialog loads the lists, picks the language of the starting text, fills
 * the combo box and looks up the meaning. Later steps, whether from Qt signals or a scripted
 * answer, go through the same ChooseLanguage, TypeText and ChooseWord methods. m_text holds the
 * current expression and the combo box mirrors it, with m_filling keeping programmatic changes
 * from being taken for typing. The chosen language lives outside the dialog object, so it outlasts
 * each dialog.
 */
#include "ui/dialogs/ExpressionDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "platform/ShellUtilities.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Expression";
constexpr const char* kFileName = "expressions/expressions.dat";
// The combo box's font: italic, 15 units high.
constexpr int kComboFontPixels = 15;

// Written only through SetLanguage, whose range check keeps it between 0 and 3, so it can be used
// as a button id.
int32_t g_language = 0;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The test last > first stops the second loop on a line of blanks alone, where first has already
// reached the end; the result is then empty.
std::string Trimmed(const std::string& line) {
    size_t first = 0;
    while (first < line.size() && IsSpace(line[first]))
        ++first;
    size_t last = line.size();
    while (last > first && IsSpace(line[last - 1]))
        --last;
    return line.substr(first, last - first);
}

// The number of characters of a UTF-8 text (bytes that do not continue a character).
size_t CharacterCount(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 and comparing with
    // 0x80 skips them: "più" has 4 bytes but counts as 3.
    return size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Reads one line of any length: at most limit bytes are kept (never half a character), the rest up to the
// line feed is read past. False at the end of the stream with nothing read.
bool ReadBoundedLine(std::istream& in, std::string& line, size_t limit) {
    line.clear();
    // Set by the line feed as well, so an empty line returns true and does not end the caller's
    // loop; a last line without a line feed is also delivered.
    bool any = false;
    bool cut = false;
    char c = 0;
    while (in.get(c)) {
        any = true;
        if (c == '\n')
            break;
        // Once a byte has been dropped, the rest of the line is consumed without being stored, so
        // the next call starts on a fresh line.
        if (line.size() < limit && !cut)
            line.push_back(c);
        else
            cut = true;
    }
    if (cut) {
        // Drop a character whose bytes were cut.
        size_t end = line.size();
        // Steps back over continuation bytes to the lead byte of the last character, whose value
        // tells how many bytes that character should have.
        while (end > 0 && (uint8_t(line[end - 1]) & 0xC0) == 0x80)
            --end;
        if (end > 0 && (uint8_t(line[end - 1]) & 0x80) != 0) {
            const uint8_t lead = uint8_t(line[end - 1]);
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // If the limit falls after the first byte of a two-byte character, 1 byte is present
            // where 2 are needed, so a 1023-byte line shrinks to 1022. A complete last character
            // stays.
            if (line.size() - (end - 1) < length)
                line.resize(end - 1);
        }
    }
    return any;
}

// Compares as QString because case folding must work on whole characters: "É" and "é" differ in
// their UTF-8 bytes but match here.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- The word lists

bool CExpressionList::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Read(in);
    return true;
}

void CExpressionList::Read(std::istream& in) {
    // Starts at 0 on each call, so entries before the first language line count as Italian,
    // whatever an earlier stream ended with.
    int32_t language = 0;
    std::string line;
    while (ReadBoundedLine(in, line, kLineLimit)) {
        line = Trimmed(line);
        // Counts characters after trimming, so accented letters do not help a short line pass; it
        // also guarantees that line[0] below exists.
        if (CharacterCount(line) <= 3)
            continue;
        if (line[0] == '@') {
            const std::string name = QString::fromUtf8(line).toLower().toStdString();
            if (name == "@english")
                language = 3;
            else if (name == "@french")
                language = 2;
            else if (name == "@german")
                language = 1;
            else if (name == "@italian")
                language = 0;
            // An unknown name after the @ leaves the current language in force, and the line never
            // becomes an entry.
            continue;
        }
        SExpressionEntry entry;
        entry.language = language;
        const size_t bar = line.find('|');
        if (bar == std::string::npos) {
            // Without a bar the whole line is kept as the meaning and the word stays empty.
            entry.meaning = line;
        } else {
            // The first bar separates the two, so later bars belong to the meaning. Blanks beside
            // the bar are kept: "dolce | sweet" stores the word "dolce " with its trailing space.
            entry.text = line.substr(0, bar);
            entry.meaning = line.substr(bar + 1);
        }
        m_entries.push_back(std::move(entry));
    }
}

std::vector<std::string> CExpressionList::WordsOf(int32_t language) const {
    std::vector<std::string> words;
    for (const SExpressionEntry& entry : m_entries)
        if (entry.language == language)
            words.push_back(entry.text);
    return words;
}

// Searches in file order, so the earliest of several equal words wins, even across languages. The
// pointer refers into m_entries and may dangle once Read appends more.
const SExpressionEntry* CExpressionList::Find(const std::string& text) const {
    for (const SExpressionEntry& entry : m_entries)
        if (SameIgnoringCase(entry.text, text))
            return &entry;
    return nullptr;
}

std::string CExpressionList::FindMeaning(const std::string& text) const {
    const SExpressionEntry* entry = Find(text);
    return entry != nullptr ? entry->meaning : std::string();
}

int32_t CExpressionList::FindLanguage(const std::string& text) const {
    const SExpressionEntry* entry = Find(text);
    // An unknown word gives the same 0 as an Italian one, so callers cannot tell the two apart
    // from this result.
    return entry != nullptr ? entry->language : 0;
}

// ---- The dialog

std::string GetExpressionsPath() {
    return GetProgramPath(kFileName);
}

int32_t CExpressionDlg::GetLanguage() {
    return g_language;
}

void CExpressionDlg::SetLanguage(int32_t language) {
    // Out-of-range values are ignored and the previous language stays.
    if (language >= 0 && language < CExpressionList::kLanguageCount)
        g_language = language;
}

CExpressionDlg::CExpressionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CExpressionDlg::~CExpressionDlg() = default;

void CExpressionDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName("2036");
    m_combo->setEditable(true);
    // Typed text must not join the list when the user presses Enter, since the list shows just the
    // words of the chosen language.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    QFont font("Arial");
    font.setPixelSize(kComboFontPixels);
    font.setItalic(true);
    m_combo->setFont(font);
    layout->addWidget(m_combo);

    auto* languages = new QGroupBox(this);
    auto* row = new QHBoxLayout(languages);
    m_languages = new QButtonGroup(languages);
    for (int32_t language = 0; language < CExpressionList::kLanguageCount; ++language) {
        auto* radio = new QRadioButton(kLanguageNames[language], languages);
        radio->setObjectName(QString::number(1179 + language));
        // The button id is the language number itself, which lets idClicked pass it straight to
        // ChooseLanguage and FillList find the button again.
        m_languages->addButton(radio, language);
        row->addWidget(radio);
    }
    layout->addWidget(languages);

    auto* definition = new QGroupBox("Definition", this);
    auto* column = new QVBoxLayout(definition);
    m_meaningLabel = new QLabel(definition);
    m_meaningLabel->setObjectName("2092");
    m_meaningLabel->setWordWrap(true);
    m_meaningLabel->setMinimumSize(300, 60);
    column->addWidget(m_meaningLabel);
    layout->addWidget(definition);

    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_languages, &QButtonGroup::idClicked, this, [this](int language) { ChooseLanguage(language); });
    // Fires for edits made by code as well as by the user, so the flag decides which ones may
    // change m_text.
    connect(m_combo, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_filling)
            TypeText(text.toStdString());
    });
    connect(m_combo, &QComboBox::textActivated, this, [this](const QString& text) {
        if (!m_filling)
            ChooseWord(text.toStdString());
    });
}

void CExpressionDlg::Open() {
    // A failed load is not reported: the dialog opens with whatever entries it has, and typing
    // still works.
    LoadExpressions(GetExpressionsPath());
    // A given text overrides the remembered language, and one found in no list selects 0. An empty
    // text keeps the language of the previous dialog.
    if (!m_text.empty())
        SetLanguage(FindLanguage(m_text));
    FillList(GetLanguage());
    ShowMeaning();
}

void CExpressionDlg::FillList(int32_t language) {
    std::vector<std::string> words = m_list.WordsOf(language);
    // Sorts without regard to case; words that differ only in case keep their file order.
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
    });
    // Clearing and refilling the editable combo box changes its edit text. Without the flag those
    // signals would reach TypeText and overwrite m_text before it is put back below.
    m_filling = true;
    m_combo->clear();
    for (const std::string& word : words)
        m_combo->addItem(QString::fromStdString(word));
    m_combo->setEditText(QString::fromStdString(m_text));
    // setChecked does not emit idClicked, so this does not lead back into ChooseLanguage.
    if (QAbstractButton* button = m_languages->button(language))
        button->setChecked(true);
    m_filling = false;
}

std::vector<std::string> CExpressionDlg::GetListedWords() const {
    std::vector<std::string> words;
    for (int i = 0; i < m_combo->count(); ++i)
        words.push_back(m_combo->itemText(i).toStdString());
    return words;
}

void CExpressionDlg::ChooseLanguage(int32_t language) {
    SetLanguage(language);
    // Reads the language back instead of using the argument, so a refused value refills the list
    // of the current one. The text, and with it the meaning, is unchanged.
    FillList(GetLanguage());
}

void CExpressionDlg::TypeText(const std::string& text) {
    m_text = text;
    ShowMeaning();
}

void CExpressionDlg::ChooseWord(const std::string& word) {
    m_text = word;
    // m_text already holds the word, so the edit is updated under the flag and the meaning is
    // looked up once, below.
    m_filling = true;
    m_combo->setEditText(QString::fromStdString(word));
    m_filling = false;
    ShowMeaning();
}

void CExpressionDlg::ShowMeaning() {
    m_meaning = FindMeaning(m_text);
    m_meaningLabel->setText(QString::fromStdString(m_meaning));
}

bool CExpressionDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        // Must come before the question is built, which takes its rows from the filled combo box.
        Open();
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = m_text;
            question.filters = GetListedWords();
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Language clicks are played before the text is typed; names that match no language
            // are skipped.
            for (const std::string& clicked : answer.paths)
                for (int32_t language = 0; language < CExpressionList::kLanguageCount; ++language)
                    if (clicked == kLanguageNames[language])
                        ChooseLanguage(language);
            if (!answer.text.empty())
                TypeText(answer.text);
            return answer.button;
        }
        // Maps exec() to the same button numbers a scripted answer uses, so one test for 1 serves
        // both.
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

bool RunExpressionDialog(std::string& text) {
    CExpressionDlg dialog;
    dialog.SetText(text);
    // OK with an empty text counts as no expression; as on Cancel, the caller's string is left
    // untouched.
    if (!dialog.DoModal() || dialog.GetText().empty())
        return false;
    text = dialog.GetText();
    return true;
}
