#pragma once

#include <QDialog>
#include <cstdint>

class CMidiDeviceManager;
class CMidiNumberField;
class IPropertiesOwner;
class QCheckBox;
class QComboBox;

// The metronome dialog (template 20618, command 22474): the metronome and count-in settings, program
// settings 1431 to 1441. The clicks sound on a chosen active output device (port letters) and channel; the
// two click keys list drum names when that channel plays percussion on that device. Synchro start (recording
// begins with the first incoming message) and a count-in exclude each other.
class CMidiMetronomeDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20618;
    // The settings, in the order of their fields.
    static constexpr int32_t kSettingMetronome = 1431;
    static constexpr int32_t kSettingFirstClick = 1432;
    static constexpr int32_t kSettingSecondClick = 1433;
    static constexpr int32_t kSettingFirstKey = 1434;
    static constexpr int32_t kSettingSecondKey = 1435;
    static constexpr int32_t kSettingFirstVelocity = 1436;
    static constexpr int32_t kSettingSecondVelocity = 1437;
    static constexpr int32_t kSettingDevice = 1438;
    static constexpr int32_t kSettingChannel = 1439;
    static constexpr int32_t kSettingSynchroStart = 1440;
    static constexpr int32_t kSettingCountIn = 1441;

    // Reads the settings into the fields.
    CMidiMetronomeDialog(IPropertiesOwner& settings, const CMidiDeviceManager& manager,
                         QWidget* parent = nullptr);
    ~CMidiMetronomeDialog() override;

    // Sets up the controls from the fields (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    bool DoModal();
    // Writes the settings.
    void accept() override;

    int32_t GetCountIn() const;
    int32_t GetDeviceIndex() const { return m_device; }
    int32_t GetChannel() const { return m_channel; }

private:
    void BuildControls();
    // Both key lists filled for the chosen device and channel, each selecting its key again.
    void FillKeyLists();
    bool IsPercussion() const;

    IPropertiesOwner& m_settings;
    const CMidiDeviceManager& m_manager;
    bool m_metronome = true;
    bool m_firstClick = true;
    bool m_secondClick = true;
    bool m_synchroStart = false;
    bool m_otherMode = false;
    int32_t m_channel = 9;
    int32_t m_device = 0;
    int32_t m_firstKey = 42;
    int32_t m_secondKey = 42;
    int32_t m_countIn = 2;
    int32_t m_firstVelocity = 120;
    int32_t m_secondVelocity = 90;

    QCheckBox* m_metronomeBox = nullptr;
    QCheckBox* m_firstBox = nullptr;
    QCheckBox* m_secondBox = nullptr;
    QCheckBox* m_synchroBox = nullptr;
    QCheckBox* m_otherBox = nullptr;
    QComboBox* m_channelList = nullptr;
    QComboBox* m_deviceList = nullptr;
    QComboBox* m_firstKeyList = nullptr;
    QComboBox* m_secondKeyList = nullptr;
    CMidiNumberField* m_countInField = nullptr;
    CMidiNumberField* m_firstVelocityField = nullptr;
    CMidiNumberField* m_secondVelocityField = nullptr;
};
