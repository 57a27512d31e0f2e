#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/instruments/drums/SelectAutoDrumPtrnModel.h"

class CPart;
class CScore;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
struct SDialogAction;

// The Automatic Drum Track dialog (template 275): lays drum styles over the measures of a score and chooses
// the part that gets the generated drum track. It edits a copy of the score's pattern list; the caller
// reads the list and the part after OK.
//
// Left, the style files of the per-user and program "Style" folders (name, style, beats, measures; a click
// on a header sorts by that column) with "from measure no.", "Insert" and "Insert Silents". Right, one line
// per pattern entry, "X", "Begin:" and "End:" of the selected entry, the swaps and "Delete all". Below, the
// part list, shown when the score has two parts or more.
//
// A scripted answerer (tests) is asked in place of the user: the question's caption is the dialog's, its
// rows the listed style names and its text the pattern lines, one a line. The answer's paths are actions, in
// order: "Style=<name>", "from measure no.=<n>", "Line=<index>", "Begin=<n>", "End=<n>", "Part=<index>",
// "Sort=<column>", or a click on "Insert", "Insert Silents", "X", "Swap with prev.", "Swap with next",
// "Delete all". Its button 1 is OK.
class CSelectAutoDrumPtrn : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 275;
    static constexpr int kStyleListId = 1173;
    static constexpr int kFromMeasureId = 2022;
    static constexpr int kInsertId = 2012;
    static constexpr int kInsertSilenceId = 2015;
    static constexpr int kPatternListId = 2019;
    static constexpr int kRemoveId = 3;
    static constexpr int kBeginId = 2027;
    static constexpr int kEndId = 2028;
    static constexpr int kSwapPreviousId = 2016;
    static constexpr int kSwapNextId = 2017;
    static constexpr int kDeleteAllId = 1306;
    static constexpr int kPartListId = 2076;
    static constexpr int kPartLabelId = 2077;

    // The dialog on the score: its part names and drum part (the first part when it has none), and the
    // style files of both folders. The pattern list is the score's until SetSettings gives another.
    explicit CSelectAutoDrumPtrn(CScore* score, QWidget* parent = nullptr);
    ~CSelectAutoDrumPtrn() override;

    // The list to edit (a copy is kept); the lines and controls follow it.
    void SetSettings(const CDrumTrackSettings& settings);
    const CDrumTrackSettings& GetSettings() const { return m_model.GetSettings(); }
    // The part chosen to get the drum track; null when the score has no parts.
    CPart* GetDrumPart() const;
    CSelectAutoDrumPtrnModel& GetModel() { return m_model; }

    // Runs the dialog modally (or asks the scripted answerer); true on OK.
    bool DoModal();
    // One action of a scripted answer, as the user would make it; the controls then show the model.
    void Act(const SDialogAction& action);
    // The controls from the model.
    void ShowModel();

private:
    void BuildControls();
    void FillStyleList();
    // A style-list header click: sorted by that column.
    void SortStyles(int column);

    CScore* m_score = nullptr;
    CSelectAutoDrumPtrnModel m_model;
    QTreeWidget* m_styles = nullptr;
    QSpinBox* m_from = nullptr;
    QTreeWidget* m_patterns = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_beginLabel = nullptr;
    QSpinBox* m_begin = nullptr;
    QLabel* m_endLabel = nullptr;
    QSpinBox* m_end = nullptr;
    QPushButton* m_swapPrevious = nullptr;
    QPushButton* m_swapNext = nullptr;
    QLabel* m_partLabel = nullptr;
    QComboBox* m_parts = nullptr;
    // The pattern lines the list shows.
    std::vector<std::string> m_shownLines;
    // Set while the controls are being filled from the model: their change signals are not the user's.
    bool m_showing = false;
};
