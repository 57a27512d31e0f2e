#pragma once

#include <QDialog>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;

// One word of the expression lists: its language (0 Italian, 1 German, 2 French, 3 English), the word and
// what it means.
struct SExpressionEntry {
    int32_t language = 0;
    std::string text;
    std::string meaning;
};

// The expression lists read from expressions.dat: UTF-8 text, one entry a line ("word|meaning"), "@italian",
// "@german", "@french" or "@english" lines (any case) switching the language of the lines after them, and
// lines of three characters or fewer ignored. A line longer than 1023 bytes is read to its end and cut there.
class CExpressionList {
public:
    static constexpr size_t kLineLimit = 1023;
    static constexpr int32_t kLanguageCount = 4;

    // Appends the entries of the file; false when it cannot be opened (the list is then unchanged).
    bool Load(const std::string& path);
    // Appends the entries of a stream of the file's format.
    void Read(std::istream& in);
    // The words of a language, in list order.
    std::vector<std::string> WordsOf(int32_t language) const;
    // The meaning of the first entry of any language whose word equals the text ignoring case; empty when
    // none.
    std::string FindMeaning(const std::string& text) const;
    // The language of the first entry whose word equals the text ignoring case; 0 when none.
    int32_t FindLanguage(const std::string& text) const;
    const std::vector<SExpressionEntry>& GetEntries() const { return m_entries; }

private:
    const SExpressionEntry* Find(const std::string& text) const;

    std::vector<SExpressionEntry> m_entries;
};

// The modal expression dialog (template 349, "Expression"): the combo box 2036 where the user types or picks
// the word, the language buttons "Italian", "German", "French" and "English" whose list the combo shows
// (sorted), and the definition of the word typed. The language chosen last is kept for the next dialog while
// the program runs. A missing word list leaves the list empty; any text can still be typed.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the text as its
// text and the words of the language shown as its rows; the answer's paths click language buttons by their
// names ("German") and its text, when not empty, is typed into the combo box. Its button 1 is OK.
class CExpressionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 349;
    static constexpr const char* kLanguageNames[4] = {"Italian", "German", "French", "English"};

    explicit CExpressionDlg(QWidget* parent = nullptr);
    ~CExpressionDlg() override;

    // The expression text (UTF-8): set before DoModal, read after OK.
    void SetText(const std::string& text) { m_text = text; }
    const std::string& GetText() const { return m_text; }
    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();

    bool LoadExpressions(const std::string& path) { return m_list.Load(path); }
    // The combo's list becomes the words of the language.
    void FillList(int32_t language);
    std::string FindMeaning(const std::string& text) const { return m_list.FindMeaning(text); }
    int32_t FindLanguage(const std::string& text) const { return m_list.FindLanguage(text); }
    const CExpressionList& GetList() const { return m_list; }
    const std::string& GetMeaning() const { return m_meaning; }
    // The words the combo lists now, in its (sorted) order.
    std::vector<std::string> GetListedWords() const;
    // The language shared by every expression dialog of the program.
    static int32_t GetLanguage();
    static void SetLanguage(int32_t language);

    // The user's steps: a language button, text typed into the combo, a word chosen from its list.
    void ChooseLanguage(int32_t language);
    void TypeText(const std::string& text);
    void ChooseWord(const std::string& word);

private:
    // Opening: the word list, the language of the given text, the list and the meaning.
    void Open();
    void BuildControls();
    void ShowMeaning();

    CExpressionList m_list;
    std::string m_text;
    std::string m_meaning;
    QComboBox* m_combo = nullptr;
    QButtonGroup* m_languages = nullptr;
    QLabel* m_meaningLabel = nullptr;
    bool m_filling = false;
};

// Where the program keeps the word lists: expressions.dat in its folder of shipped files.
std::string GetExpressionsPath();

// Runs the expression dialog starting with the text (empty for a new expression); true on OK with a text
// that is not empty (the text then holds the user's, UTF-8).
bool RunExpressionDialog(std::string& text);
