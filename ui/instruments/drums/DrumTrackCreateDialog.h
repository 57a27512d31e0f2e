#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "ui/instruments/drums/DrumTrackCreateDialogModel.h"

class CMidi;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The modal "Generate Automatic Drumtrack Pattern" dialog (template 274) over CDrumTrackCreateModel: the
// style's name (1172) and genre (1171), the source track (20996, "All" for every track), the first measure
// (1167) and the length (1169) with their up-down buttons, "Generate >>>" (1) and "Cancel" (2).
// "Generate >>>" captures the percussion notes of the range and saves them as a style file; an empty name, a
// name that cannot be a file name, an existing style kept, or a range without percussion notes leave the
// dialog open after their message.
//
// A scripted answerer (tests) is asked round by round in place of the user until the dialog ends: the
// question names the caption and lists the source lines as its rows; each of the answer's paths is an
// action, in order: "Name=<text>", "Style=<genre>", "Track=<source line>", "Begining measure=<n>",
// "Length=<n>". Its button 1 is "Generate >>>", anything else cancels.
class CDrumTrackCreateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 274;

    CDrumTrackCreateDialog(CMidi* midi, QWidget* parent = nullptr);
    ~CDrumTrackCreateDialog() override;

    // Values preset before the dialog runs.
    void SetName(const std::string& name) { m_model.SetName(name); }
    void SetGenre(int genre) { m_model.SetGenre(genre); }
    void SetLength(int32_t length) { m_model.SetLength(length); }
    // After the run.
    const std::string& GetName() const { return m_model.GetName(); }
    int GetGenre() const { return m_model.GetGenre(); }
    CDrumTrackCreateModel& GetModel() { return m_model; }

    // Runs the dialog modally on the user-interface thread: 1 (IDOK) after a capture, 2 otherwise.
    int DoModal();

    void accept() override;

private:
    void BuildControls();
    void OnInitDialog();
    // The controls into the model, the range re-bounded, and back.
    void ReadControls();
    void ShowModel();
    // The capture; true when the dialog ends.
    bool OnOK();
    int RunScripted();

    CDrumTrackCreateModel m_model;
    QLineEdit* m_name = nullptr;
    QComboBox* m_genre = nullptr;
    QComboBox* m_source = nullptr;
    QSpinBox* m_first = nullptr;
    QSpinBox* m_length = nullptr;
    bool m_showing = false;
};
