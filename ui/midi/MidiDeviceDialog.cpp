/*
 * Shows the MIDI devices in two multi-selection lists and turns the selected rows into bit masks.
 * DoModal fills the controls from the vectors and masks and runs the dialog; accept reads the
 * controls back, stores the names and leaves the result in the members for the opener. List rows
 * and device vectors run in parallel, so a change to the vectors has to be followed by refilling
 * the lists. The flag m_selecting separates selection changes made by the code from those made by
 * the user.
 */
#include "ui/midi/MidiDeviceDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "app/Quillora4App.h"
#include "platform/NamedSettings.h"
#include "platform/ProfileStore.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"

namespace {

// The lists show at most this many devices each: a device mask tells no more apart.
constexpr size_t kMaxListed = 32;
// Program setting: notes of a score send their velocity as the modulation wheel.
constexpr int32_t kSettingModWheel = 1825;

// The object name is the control id, by which scripted actions find the list.
QListWidget* MakeList(QWidget* parent, int id) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::number(id));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumSize(DialogUnitsToPixels(*parent, 150), DialogUnitsToPixels(*parent, 80));
    return list;
}

} // namespace

CMidiDeviceDialog::CMidiDeviceDialog(const CMidiDeviceManager& manager, QWidget* parent, DeviceLister lister,
                                     IProfileStore* profile)
    : QDialog(parent), m_manager(manager), m_lister(std::move(lister)), m_profile(profile) {
    if (!m_lister)
        m_lister = [](std::vector<CMidiOutDevice>& outputs, std::vector<CMidiInDevice>& inputs) {
            outputs = EnumerateMidiOutDevices();
            inputs = EnumerateMidiInDevices();
        };
    setWindowTitle("Midi devices");
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* outputLabel = new QLabel("&Output:", this);
    m_outputList = MakeList(this, 20978);
    outputLabel->setBuddy(m_outputList);
    layout->addWidget(outputLabel);
    layout->addWidget(m_outputList);
    // The input list is part of the layout but not shown: the input devices are kept as they are.
    auto* inputLabel = new QLabel("&Input:", this);
    inputLabel->setObjectName("20979");
    m_inputList = MakeList(this, 20977);
    inputLabel->setBuddy(m_inputList);
    inputLabel->hide();
    m_inputList->hide();
    layout->addWidget(inputLabel);
    layout->addWidget(m_inputList);
    m_modWheelBox = new QCheckBox("Use Mod Wheel Controller for Velocity", this);
    m_modWheelBox->setObjectName("2124");
    layout->addWidget(m_modWheelBox);
    auto* refresh = new QPushButton("Refresh Midi Devices", this);
    refresh->setObjectName("20981");
    refresh->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(CreateOkCancelButtons(*this));
    layout->addLayout(buttons);

    connect(m_outputList, &QListWidget::itemSelectionChanged, this, [this] { OnOutputSelection(); });
    // The rows go before the vectors are replaced, so none is left standing for a device that is
    // gone. A selection not yet confirmed with OK is lost, because the masks are taken from the
    // manager again.
    connect(refresh, &QPushButton::clicked, this, [this] {
        m_outputList->clear();
        m_inputList->clear();
        RefreshDevices();
        FillLists();
    });
    // Qt emits clicked for user clicks and click(), not for setChecked, so InitDialog can set the
    // box without coming back through here.
    connect(m_modWheelBox, &QCheckBox::clicked, this, [this](bool checked) { m_modWheel = checked; });
    m_outputMask = m_inputMask = 0;
    // Only the vectors and masks are ready after construction; the list boxes stay empty until
    // InitDialog.
    RefreshDevices();
}

CMidiDeviceDialog::~CMidiDeviceDialog() = default;

// Changes the members only. The list boxes keep their old rows until FillLists runs, and accept
// uses a row number as an index into these vectors, so call FillLists before the dialog goes on.
void CMidiDeviceDialog::RefreshDevices() {
    m_outputDevices.clear();
    m_inputDevices.clear();
    m_lister(m_outputDevices, m_inputDevices);
    m_outputMask = m_manager.GetOutputMask();
    m_inputMask = m_manager.GetInputMask();
}

void CMidiDeviceDialog::FillLists() {
    // Selecting items emits itemSelectionChanged. Without the guard, OnOutputSelection would apply
    // its rules to a half-filled list and alter the selection that the mask asks for.
    m_selecting = true;
    m_inputList->clear();
    for (size_t i = 0; i < m_inputDevices.size() && i < kMaxListed; ++i) {
        const CMidiInDevice& device = m_inputDevices[i];
        auto* item = new QListWidgetItem(QString::fromStdString(device.GetName()), m_inputList);
        // The item carries the device id because the mask bit is derived from the id, not from the
        // row.
        item->setData(Qt::UserRole, device.GetDeviceId());
        item->setSelected(IsDeviceInMask(device.GetDeviceId(), m_inputMask));
    }
    m_outputList->clear();
    for (size_t i = 0; i < m_outputDevices.size() && i < kMaxListed; ++i) {
        const CMidiOutDevice& device = m_outputDevices[i];
        auto* item = new QListWidgetItem(QString::fromStdString(device.GetName()), m_outputList);
        item->setData(Qt::UserRole, device.GetDeviceId());
        item->setSelected(IsDeviceInMask(device.GetDeviceId(), m_outputMask));
    }
    m_selecting = false;
}

// Row 0 is taken to be the mapper, and it gives way to other devices: with rows 0, 1 and 2
// selected, row 0 is dropped and 1 and 2 stay. An emptied selection falls back to row 0.
void CMidiDeviceDialog::OnOutputSelection() {
    if (m_selecting || m_outputList->count() == 0)
        return;
    // The setSelected calls below emit the same signal again; the guard stops this handler from
    // re-entering itself.
    m_selecting = true;
    const QList<QListWidgetItem*> selected = m_outputList->selectedItems();
    QListWidgetItem* mapper = m_outputList->item(0);
    if (selected.isEmpty()) {
        mapper->setSelected(true);
    } else if (selected.size() > 1 && mapper->isSelected()) {
        for (QListWidgetItem* item : selected)
            if (item != mapper)
                item->setSelected(false);
    }
    m_selecting = false;
}

void CMidiDeviceDialog::InitDialog() {
    m_modWheelBox->setChecked(m_modWheel);
    FillLists();
}

bool CMidiDeviceDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

void CMidiDeviceDialog::accept() {
    // Until here the masks hold the manager's values, which is what the getters still return after
    // Cancel. From here on they are built up from the selected rows alone.
    m_inputMask = m_outputMask = 0;
    std::string inputs;
    for (int row = 0; row < m_inputList->count(); ++row) {
        if (!m_inputList->item(row)->isSelected())
            continue;
        m_inputMask |= DeviceMaskBit(m_inputList->item(row)->data(Qt::UserRole).toInt());
        // The row is a valid index because FillLists adds one item per device in vector order,
        // starting at the first.
        inputs += m_inputDevices[size_t(row)].GetName() + "\n";
    }
    // FillLists runs with the guard set, so a mask that matches no listed device leaves nothing
    // selected without the fallback in OnOutputSelection. It is made up for here; an empty list
    // still gives mask 0.
    if (m_outputList->selectedItems().isEmpty() && m_outputList->count() > 0) {
        m_selecting = true;
        m_outputList->item(0)->setSelected(true);
        m_selecting = false;
    }
    std::string outputs;
    for (int row = 0; row < m_outputList->count(); ++row) {
        if (!m_outputList->item(row)->isSelected())
            continue;
        m_outputMask |= DeviceMaskBit(m_outputList->item(row)->data(Qt::UserRole).toInt());
        outputs += m_outputDevices[size_t(row)].GetName() + "\n";
    }
    m_modWheel = m_modWheelBox->isChecked();
    if (m_settings)
        m_settings->SetSettingBool(kSettingModWheel, m_modWheel);
    // A profile given to the constructor takes precedence over the program's. With neither, the
    // names are not stored but OK still succeeds.
    if (IProfileStore* profile = m_profile ? m_profile : GetAppProfile()) {
        profile->WriteString(kMidiDevsSection, kInpDevNamesValue, inputs);
        profile->WriteString(kMidiDevsSection, kOutDevNamesValue, outputs);
    }
    // Closing comes last, when the masks, the option and the stored names already hold the choice.
    QDialog::accept();
}

// The choice is written only after OK, so Cancel or a missing manager leaves it untouched.
bool RunMidiDeviceDialog(SMidiDeviceChoice& choice, QWidget* parent) {
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    if (!manager)
        return false;
    CMidiDeviceDialog dialog(*manager, parent);
    dialog.SetProgramSettings(CQuillora4App::GetApp());
    dialog.SetModWheel(choice.modWheelForVelocity);
    if (!dialog.DoModal())
        return false;
    choice.outputs = dialog.GetOutputDevices();
    choice.outputMask = dialog.GetOutputMask();
    choice.inputs = dialog.GetInputDevices();
    choice.inputMask = dialog.GetInputMask();
    choice.modWheelForVelocity = dialog.GetModWheel();
    return true;
}
