#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "ui/instruments/InstrumentSettingsDialogModel.h"

class IPropertiesOwner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
struct SDialogAction;

// The modal "Instrument Settings" dialog (template 20614) over CInstrumentSettingsModel: the port list, the
// bank with its spin buttons and "All", the instrument and drum sets, the instrument or percussion radio pair
// of each of the 16 channels, and the custom instrument names group (Save, Load, Edit).
//
// The caller puts its copy of the output-device records into the model, runs the dialog and, after OK, takes
// the records back from the model. Save and Load act on the custom names and their file at once, whatever
// the dialog's outcome.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and lists the
// port list's labels as its rows; each of the answer's paths is an action, in order: "MIDI Port:=<label>",
// "All" (toggles), "Bank:=<digits>" (typed and the edit left), "Up" and "Down" (the spin buttons),
// "Instrument:=<set>", "Drum Kit:=<set>", "Channel <k>=Instrument" or "Channel <k>=Percussion", and the
// buttons "Save", "Load" and "Edit". Its button 1 is OK.
class CInstrumentSettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 20614;
    static constexpr int kPortId = 21026;
    static constexpr int kBankLabelId = 21030;
    static constexpr int kBankId = 21027;
    static constexpr int kSpinId = 21028;
    static constexpr int kAllId = 21029;
    static constexpr int kInstrumentsId = 21022;
    static constexpr int kDrumKitsId = 21023;
    static constexpr int kFirstChannelRadioId = 21058;
    static constexpr int kSaveId = 1024;
    static constexpr int kLoadId = 1025;
    static constexpr int kEditId = 1026;

    explicit CInstrumentSettingsDialog(QWidget* parent = nullptr);
    ~CInstrumentSettingsDialog() override;

    CInstrumentSettingsModel& GetModel() { return m_model; }
    // The store of program setting 147 (the custom names file); none leaves the setting alone.
    void SetProgramSettings(IPropertiesOwner* settings) { m_settings = settings; }

    // Opens the model and runs the dialog modally (or the scripted user); true on OK, the model's records
    // then hold the edited instrument maps.
    bool DoModal();

    // The buttons of the custom names group.
    void OnSave();
    void OnLoad();
    void OnEdit();

    QComboBox* GetPortList() const { return m_port; }
    QLineEdit* GetBankEdit() const { return m_bankEdit; }
    QCheckBox* GetAllBox() const { return m_all; }
    QComboBox* GetInstrumentList() const { return m_instruments; }
    QComboBox* GetDrumKitList() const { return m_drums; }
    QRadioButton* GetChannelRadio(int channel, bool percussion) const;

    // OK: the bank edit is taken in, then the shown values are applied to the records.
    void accept() override;

private:
    void BuildControls();
    // The controls from the model: lists, bank edit, enabling, radios.
    void ShowModel();
    void Act(const SDialogAction& action);
    // The bank edit's typed text: refused texts go back to the last good one with the stop sound.
    void OnBankEdited(const QString& text);
    void OnBankLeft();
    // The save and open file choosers, starting at setting 147's file (or the per-user data folder).
    std::string AskCustomNamesPath(bool save) const;

    CInstrumentSettingsModel m_model;
    IPropertiesOwner* m_settings = nullptr;
    QComboBox* m_port = nullptr;
    QLabel* m_bankLabel = nullptr;
    QLineEdit* m_bankEdit = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QCheckBox* m_all = nullptr;
    QComboBox* m_instruments = nullptr;
    QComboBox* m_drums = nullptr;
    std::array<QRadioButton*, CInstrumentSettingsModel::kChannelCount> m_instrumentRadios{};
    std::array<QRadioButton*, CInstrumentSettingsModel::kChannelCount> m_percussionRadios{};
    QString m_goodBankText;
    bool m_showing = false;
};

// Runs the dialog on records (edited in place) with port -1, bank -1 and "All" set; true for OK.
bool RunInstrumentSettingsDialog(std::vector<CMidiOutDevice>& records, uint32_t outputMask, QWidget* parent);
// Makes the device manager's "Instrument Settings..." run this dialog (start-up; tests).
void InstallInstrumentSettingsDialog();
