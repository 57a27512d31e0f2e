#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "midi/playback/MidiDeviceManager.h"

class IProfileStore;
class IPropertiesOwner;
class QCheckBox;
class QListWidget;

// The MIDI devices dialog (template 20602 "Midi devices"): which output devices (and input devices) are
// used. It shows the enumerated devices by name, selected by the manager's current masks; the MIDI Mapper is
// never combined with another output, and at least one output stays chosen. OK stores the chosen devices'
// names in the profile section "Midi Devs" ("OutDevNames", "InpDevNames", each name followed by "\n"); the
// opener (the device manager's EditDevices) takes the device lists, the masks and the mod-wheel option.
class CMidiDeviceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20602;
    // Lists the devices afresh: the outputs (MIDI Mapper first) and the inputs.
    using DeviceLister = std::function<void(std::vector<CMidiOutDevice>&, std::vector<CMidiInDevice>&)>;

    // Without a lister the devices are enumerated through the engine; without a profile the program's.
    CMidiDeviceDialog(const CMidiDeviceManager& manager, QWidget* parent = nullptr, DeviceLister lister = {},
                      IProfileStore* profile = nullptr);
    ~CMidiDeviceDialog() override;

    // The option of check box 2124 "Use Mod Wheel Controller for Velocity": set by the opener, read after OK.
    void SetModWheel(bool on) { m_modWheel = on; }
    // The program settings OK writes the option into (setting 1825); none writes nothing.
    void SetProgramSettings(IPropertiesOwner* settings) { m_settings = settings; }
    bool GetModWheel() const { return m_modWheel; }
    uint32_t GetOutputMask() const { return m_outputMask; }
    uint32_t GetInputMask() const { return m_inputMask; }
    const std::vector<CMidiOutDevice>& GetOutputDevices() const { return m_outputDevices; }
    const std::vector<CMidiInDevice>& GetInputDevices() const { return m_inputDevices; }

    // Both device lists enumerated again and both masks reset to the manager's current masks.
    void RefreshDevices();
    // Sets up the controls (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    bool DoModal();
    // Reads the selections into the masks and writes the profile values.
    void accept() override;

private:
    // Both list boxes filled from the vectors and selected by the masks.
    void FillLists();
    // The MIDI Mapper alone, or the other devices without it; never nothing.
    void OnOutputSelection();

    const CMidiDeviceManager& m_manager;
    DeviceLister m_lister;
    IProfileStore* m_profile;
    IPropertiesOwner* m_settings = nullptr;
    uint32_t m_inputMask = 0;
    uint32_t m_outputMask = 0;
    bool m_modWheel = false;
    std::vector<CMidiInDevice> m_inputDevices;
    std::vector<CMidiOutDevice> m_outputDevices;
    QListWidget* m_outputList = nullptr;
    QListWidget* m_inputList = nullptr;
    QCheckBox* m_modWheelBox = nullptr;
    bool m_selecting = false;
};

// The device manager's dialog step (the application installs it as the device set-up's runDeviceDialog):
// the dialog on the process-wide manager, its option from the choice, the program settings and profile; after
// OK the choice holds the dialog's device lists, masks and option. True for OK.
bool RunMidiDeviceDialog(SMidiDeviceChoice& choice, QWidget* parent);
