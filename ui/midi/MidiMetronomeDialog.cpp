/*
 * Lets the user edit the metronome settings and stores them on OK. The constructor copies the
 * settings into members and builds the controls, DoModal calls InitDialog to show the members and
 * then runs the dialog, and accept collects the final values and writes them back. In between,
 * click handlers keep the members in step with the controls and enforce the choices that exclude
 * each other. Device and channel together decide whether the key lists show drum names, so a
 * change of either refills them.
 */
#include "ui/midi/MidiMetronomeDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "midi/playback/MidiDeviceManager.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/KeyComboBox.h"
#include "ui/midi/MidiDeviceCombo.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"

namespace {

// The drum names the key lists show on a percussion channel (General MIDI).
constexpr int kDrumNameSet = 7;

// An edit with its spin buttons, named by their ids, as a number field of the metronome's rule.
CMidiNumberField* MakeField(QWidget* parent, int editId, QHBoxLayout* row) {
    // The spin buttons take the id after their edit's, so edit 21036 comes with 21037. The id
    // after each edit has to stay free for them.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(editId));
    edit->setMaximumWidth(DialogUnitsToPixels(*parent, 28));
    auto* spin = new CMidiSpinButtons(parent);
    spin->setObjectName(QString::number(editId + 1));
    row->addWidget(edit);
    row->addWidget(spin);
    return new CMidiNumberField(EMidiNumberRule::Metronome, edit, nullptr, spin, parent);
}

// The entry of a key list showing the key (index 127 - key), none for a key outside 0..127.
int KeyRow(int32_t key) {
    // The lists run from the highest key down: key 127 is row 0, key 60 is row 67 and key 0 is row
    // 127. The result -1 clears the selection.
    return key >= 0 && key <= 127 ? 127 - key : -1;
}

} // namespace

CMidiMetronomeDialog::CMidiMetronomeDialog(IPropertiesOwner& settings, const CMidiDeviceManager& manager,
                                           QWidget* parent)
    : QDialog(parent), m_settings(settings), m_manager(manager) {
    setWindowTitle("Metronome");
    setObjectName(QString::number(kTemplateId));
    m_metronome = settings.GetSettingBool(kSettingMetronome);
    m_firstClick = settings.GetSettingBool(kSettingFirstClick);
    m_secondClick = settings.GetSettingBool(kSettingSecondClick);
    m_synchroStart = settings.GetSettingBool(kSettingSynchroStart);
    // Synchro start wins when both are stored, so the dialog never opens with synchro start and a
    // count-in together.
    m_countIn = m_synchroStart ? 0 : settings.GetSettingInt(kSettingCountIn);
    m_firstVelocity = settings.GetSettingInt(kSettingFirstVelocity);
    m_secondVelocity = settings.GetSettingInt(kSettingSecondVelocity);
    m_channel = settings.GetSettingInt(kSettingChannel);
    m_device = settings.GetSettingInt(kSettingDevice);
    m_firstKey = settings.GetSettingInt(kSettingFirstKey);
    m_secondKey = settings.GetSettingInt(kSettingSecondKey);
    BuildControls();
}

CMidiMetronomeDialog::~CMidiMetronomeDialog() = default;

// Creates the controls and connects them, but leaves the device and key lists empty; InitDialog
// fills them. The handlers are connected last because the senders have to exist by then.
void CMidiMetronomeDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_metronomeBox = MakeMidiDialogBox(this, "&Metronome", 21032);
    m_otherBox = MakeMidiDialogBox(this, "&External metronome", 21033);
    top->addWidget(m_metronomeBox);
    top->addWidget(m_otherBox);
    top->addStretch();
    layout->addLayout(top);

    auto* output = new QGroupBox("Output", this);
    auto* outputGrid = new QGridLayout(output);
    m_deviceList = MakeMidiDialogList(this, 21034);
    m_channelList = MakeMidiDialogList(this, 20905);
    // Row 0 reads "1", so m_channel counts from 0 while the user sees 1 to 16.
    for (int channel = 1; channel <= 16; ++channel)
        m_channelList->addItem(QString::number(channel));
    auto* portLabel = new QLabel("&Port:", this);
    portLabel->setBuddy(m_deviceList);
    auto* channelLabel = new QLabel("&Channel:", this);
    channelLabel->setBuddy(m_channelList);
    outputGrid->addWidget(portLabel, 0, 0);
    outputGrid->addWidget(m_deviceList, 0, 1);
    outputGrid->addWidget(channelLabel, 0, 2);
    outputGrid->addWidget(m_channelList, 0, 3);
    layout->addWidget(output);

    auto* clicks = new QGroupBox("Clicks", this);
    auto* clickGrid = new QGridLayout(clicks);
    m_firstBox = MakeMidiDialogBox(this, "&First click", 21038);
    m_secondBox = MakeMidiDialogBox(this, "&Second click", 21042);
    m_firstKeyList = MakeMidiDialogList(this, 21039);
    m_secondKeyList = MakeMidiDialogList(this, 21043);
    clickGrid->addWidget(new QLabel("Key", this), 0, 1);
    clickGrid->addWidget(new QLabel("Velocity", this), 0, 2);
    auto* firstRow = new QHBoxLayout;
    m_firstVelocityField = MakeField(this, 21040, firstRow);
    auto* secondRow = new QHBoxLayout;
    m_secondVelocityField = MakeField(this, 21044, secondRow);
    clickGrid->addWidget(m_firstBox, 1, 0);
    clickGrid->addWidget(m_firstKeyList, 1, 1);
    clickGrid->addLayout(firstRow, 1, 2);
    clickGrid->addWidget(m_secondBox, 2, 0);
    clickGrid->addWidget(m_secondKeyList, 2, 1);
    clickGrid->addLayout(secondRow, 2, 2);
    layout->addWidget(clicks);

    auto* countIn = new QHBoxLayout;
    m_synchroBox = MakeMidiDialogBox(this, "S&ynchro start", 21035);
    countIn->addWidget(m_synchroBox);
    countIn->addStretch();
    auto* countInLabel = new QLabel("C&ount-in measures:", this);
    countIn->addWidget(countInLabel);
    m_countInField = MakeField(this, 21036, countIn);
    countInLabel->setBuddy(m_countInField->GetEdit());
    layout->addLayout(countIn);
    layout->addWidget(CreateOkCancelButtons(*this));

    // The handler flips the member instead of reading the box, so both must agree beforehand,
    // which InitDialog ensures. It listens to clicked, which setChecked does not emit; clearing
    // the other box therefore does not run that box's handler and flip its member back. Both boxes
    // may be off, but not both on.
    connect(m_metronomeBox, &QCheckBox::clicked, this, [this] {
        m_metronome = !m_metronome;
        if (m_metronome) {
            m_otherMode = false;
            m_otherBox->setChecked(false);
        }
    });
    connect(m_otherBox, &QCheckBox::clicked, this, [this] {
        m_otherMode = !m_otherMode;
        if (m_otherMode) {
            m_metronome = false;
            m_metronomeBox->setChecked(false);
        }
    });
    connect(m_synchroBox, &QCheckBox::clicked, this, [this] {
        m_synchroStart = !m_synchroStart;
        // Showing 0 cannot undo the choice, since the ValueShown handler below reacts only to
        // values other than 0.
        if (m_synchroStart)
            m_countInField->ShowValue(0);
    });
    // A count-in and synchro start exclude each other.
    connect(m_countInField, &CMidiNumberField::ValueShown, this, [this](int32_t value) {
        if (value != 0) {
            m_synchroStart = false;
            m_synchroBox->setChecked(false);
        }
    });
    // The signal activated comes from a user's choice and not from setCurrentIndex, so filling the
    // lists in code does not overwrite the members.
    connect(m_channelList, &QComboBox::activated, this, [this](int index) {
        m_channel = index;
        FillKeyLists();
    });
    connect(m_deviceList, &QComboBox::activated, this, [this](int index) {
        // The device number is the row's data, not its position in the list.
        m_device = m_deviceList->itemData(index).toInt();
        FillKeyLists();
    });
    connect(m_firstKeyList, &QComboBox::activated, this,
            [this](int index) { m_firstKey = m_firstKeyList->itemData(index).toInt(); });
    connect(m_secondKeyList, &QComboBox::activated, this,
            [this](int index) { m_secondKey = m_secondKeyList->itemData(index).toInt(); });
}

bool CMidiMetronomeDialog::IsPercussion() const {
    const std::vector<CMidiOutDevice>& devices = m_manager.GetOutputDevices();
    // The device number comes from the settings or the list and may lie outside the current
    // devices. With 3 devices, number 3 is already out of range and counts as not percussion, as
    // does a channel outside 0 to 15.
    if (m_device < 0 || size_t(m_device) >= devices.size() || m_channel < 0 || m_channel > 15)
        return false;
    return devices[size_t(m_device)].IsPercussionChannel(m_channel);
}

// Refilling replaces the entries, so the selection is set again from the stored keys. The keys
// themselves do not change: key 36 stays 36 and only its displayed name can differ.
void CMidiMetronomeDialog::FillKeyLists() {
    const bool drums = IsPercussion();
    FillKeyComboBox(*m_firstKeyList, drums, kDrumNameSet);
    FillKeyComboBox(*m_secondKeyList, drums, kDrumNameSet);
    m_firstKeyList->setCurrentIndex(KeyRow(m_firstKey));
    m_secondKeyList->setCurrentIndex(KeyRow(m_secondKey));
}

void CMidiMetronomeDialog::InitDialog() {
    m_metronomeBox->setChecked(m_metronome);
    m_otherBox->setChecked(m_otherMode);
    m_firstBox->setChecked(m_firstClick);
    m_secondBox->setChecked(m_secondClick);
    m_synchroBox->setChecked(m_synchroStart);
    m_channelList->setCurrentIndex(m_channel >= 0 && m_channel < 16 ? m_channel : -1);
    FillDeviceCombo(m_manager, m_manager.GetOutputMask(), *m_deviceList, DeviceComboLetter, false);
    // A stored device that is not listed leaves the list on whatever row filling it selected. The
    // member then follows the list, or becomes 0 when no row is selected.
    const int row = m_deviceList->findData(m_device);
    if (row >= 0)
        m_deviceList->setCurrentIndex(row);
    m_device = m_deviceList->currentIndex() >= 0 ? m_deviceList->currentData().toInt() : 0;
    // This has to wait until m_device and m_channel are settled, because IsPercussion reads both
    // to choose the names.
    FillKeyLists();
    // A count-in other than 0 occurs here only with synchro start off, so a ValueShown signal from
    // this call clears nothing that was set.
    m_countInField->ShowValue(m_countIn);
    m_firstVelocityField->ShowValue(m_firstVelocity);
    m_secondVelocityField->ShowValue(m_secondVelocity);
}

bool CMidiMetronomeDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

// Reads the field itself, since m_countIn keeps the value from opening and does not follow edits.
int32_t CMidiMetronomeDialog::GetCountIn() const {
    return m_countInField->GetValue();
}

void CMidiMetronomeDialog::accept() {
    // The fields are left before anything is stored. If leaving the count-in field shows a value
    // other than 0, its handler clears m_synchroStart, which is written further down.
    for (CMidiNumberField* field : {m_countInField, m_firstVelocityField, m_secondVelocityField})
        field->Leave();
    // The two click boxes have no handlers, so their state is picked up only here.
    m_firstClick = m_firstBox->isChecked();
    m_secondClick = m_secondBox->isChecked();
    if (m_deviceList->currentIndex() >= 0)
        m_device = m_deviceList->currentData().toInt();
    // With no row selected the key keeps its earlier value, so a stored key outside 0 to 127 is
    // written back unchanged.
    if (m_firstKeyList->currentIndex() >= 0)
        m_firstKey = m_firstKeyList->currentData().toInt();
    if (m_secondKeyList->currentIndex() >= 0)
        m_secondKey = m_secondKeyList->currentData().toInt();
    // In this dialog the settings are written only from here on, so Cancel leaves them as they
    // were. The base accept comes last, so they are complete when the dialog closes.
    m_settings.SetSettingBool(kSettingMetronome, m_metronome);
    m_settings.SetSettingBool(kSettingFirstClick, m_firstClick);
    m_settings.SetSettingBool(kSettingSecondClick, m_secondClick);
    m_settings.SetSettingBool(kSettingSynchroStart, m_synchroStart);
    m_settings.SetSettingInt(kSettingCountIn, m_countInField->GetValue());
    m_settings.SetSettingInt(kSettingFirstVelocity, m_firstVelocityField->GetValue());
    m_settings.SetSettingInt(kSettingSecondVelocity, m_secondVelocityField->GetValue());
    m_settings.SetSettingInt(kSettingFirstKey, m_firstKey);
    m_settings.SetSettingInt(kSettingSecondKey, m_secondKey);
    m_settings.SetSettingInt(kSettingChannel, m_channel);
    m_settings.SetSettingInt(kSettingDevice, m_device);
    QDialog::accept();
}
