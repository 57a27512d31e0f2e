/*
 * Runs one row of playback controls for a track and its MIDI instrument: it builds the widgets
 * from a layout table, fills them from the model and writes the user's changes back. Create
 * connects the widgets to the parent dialog, which receives a control id with a code or a
 * position; OnCommand and OnScroll then take a control kind and pick the handler. A handler
 * changes the model, sends to the output where needed and asks the dialog to refresh a span of
 * kinds, while UpdateFields copies the model into the widgets. Handlers use the instrument without
 * testing it, so they need a successful Create first. The strips also link themselves into one
 * list shared by the whole program.
 */
#include "ui/playback/TrPlStrip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/MessageBox.h"
#include "score/instruments/InstrumentSets.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/instruments/QLColorDlg.h"
#include "ui/midi/MidiDeviceCombo.h"
#include "ui/midi/MidiEventEditing.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/TrPlDlg.h"
#include "ui/playback/kit/ChanBox.h"
#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/MCCheckBox.h"
#include "ui/playback/kit/MCComboBox.h"
#include "ui/playback/kit/MCListBox.h"
#include "ui/playback/kit/MCPopUnrollWnd.h"
#include "ui/playback/kit/MCScrollBar.h"

namespace {

using L = CTrPlLayout;

// The notification codes the rows answer.
constexpr int kClicked = 0;           // a button or the channel box was clicked
constexpr int kSelChange = 1;         // a list's selection changed
constexpr int kComboKillFocus = 4;    // an editable list lost the focus
constexpr int kComboEditChange = 5;   // text was typed into an editable list
constexpr int kComboSelEndOk = 9;     // an item was chosen from a list
constexpr int kEditKillFocus = 0x200; // the name edit lost the focus

// String-table ids.
constexpr uint32_t kTextVoiceColorMode = 126; // "Changing of voice color is available only when ..."
// Both ways of renaming, the plain edit and the staff-name list, open their transaction under this
// label.
constexpr uint32_t kLabelChangeStaffName = 44133;

// Program setting 160: the colour mode in its low two bits; 2 is Part/Color.
constexpr int32_t kSettingColorMode = 160;
// Stands in when there is no settings object. It differs from kColorModePart, so a click on the
// channel box then ends in the message and not in the colour dialog.
constexpr uint32_t kDefaultColorMode = 3;
constexpr uint32_t kColorModePart = 2;

// Controllers written by the mute box and the sliders.
constexpr int32_t kControllerVolume = 7;
constexpr int32_t kControllerPan = 10;

// Pictures of the check boxes and the sliders.
constexpr uint32_t kBoxNormal = 20815;
constexpr uint32_t kBoxChecked = 20814;
constexpr uint32_t kBoxMask = 20813;
constexpr uint32_t kSliderTrack = 761;
constexpr uint32_t kSliderTrackMask = 762;
constexpr uint32_t kSliderThumb = 763;
constexpr uint32_t kSliderThumbMask = 764;

// Styles of the pop-up lists: the editable staff-name list and the plain drop-down lists.
constexpr uint32_t kStyleEditableList = 0x50210002;
constexpr uint32_t kStyleList = 0x50210003;

// Transpositions offered, from the top of the list down.
constexpr int kTranspositionTop = 24;
// Both ends are offered, which makes 49 items: item 0 is 24, item 24 is 0 and item 48 is -24.
constexpr int kTranspositionBottom = -24;

// Head of a doubly linked list of strips. New strips go in front, so a walk from here meets the
// newest first.
CTrPlStrip* g_firstStrip = nullptr;

// QRect takes a width and a height as its last two arguments, not the right and bottom edges.
QRect ToQRect(const STrPlRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The format must consume exactly one int. Longer results are cut to 31 characters and the
// terminator, far more than the short numbers of a row need.
QString Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// Comparing through QString, which reads the bytes as UTF-8, lets upper and lower case match
// outside ASCII as well.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The document's transaction, or null.
COperationTransaction* TransactionOf(CMidi* midi) {
    return midi ? midi->GetTransaction() : nullptr;
}

// Every instrument of the list that an event uses.
std::vector<CMidiInstrument*> UsedInstruments(const CMidiInstrument* instrument) {
    // The instrument passed in serves just to reach its list; without one the result is empty. The
    // pointers are borrowed and stand in list order.
    std::vector<CMidiInstrument*> used;
    CMidiInstrumentList* list = instrument ? instrument->GetList() : nullptr;
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (CMidiInstrument* other = list->GetAt(i); other && other->GetEventUseCount() > 0)
            used.push_back(other);
    return used;
}

// While playing, every used instrument that is now muted falls silent and tells the engine so.
void SilenceMutedInstruments(const CMidiInstrument* instrument) {
    // Goes through the whole list and not just the row's instrument, because a mute or solo on one
    // row can change the mute state of others.
    for (CMidiInstrument* other : UsedInstruments(instrument)) {
        if (other->IsMuted()) {
            other->SendAllNotesOff();
            other->SendMuteSolo();
        }
    }
}

// The instrument's current program from its first program change in the track (none: the program decides).
void ReloadCurrentProgram(CMidiInstrument* instrument, const CMidiTrack* track) {
    // For a track with program changes for A at 0, for B at 480 and for B at 960, reloading B
    // refreshes it with time 480. The track itself is not changed.
    if (!instrument || !track)
        return;
    // The search returns program changes for other instruments too, so it goes on from the last
    // hit until one belongs to this instrument.
    for (CMidiTrackEvent* event = track->FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusProgram, 0);
         event; event = track->FindNextEventOfKind(event, CMidiTrackEvent::kStatusProgram, 0)) {
        // The cast relies on the search above, which asked for the program-change status.
        if (static_cast<CMidiProgramChange*>(event)->GetInstrument() == instrument) {
            instrument->RefreshProgram(track, event->GetTime());
            return;
        }
    }
    // No program change in the track belongs to the instrument, so -1 is passed in place of an
    // event time.
    instrument->RefreshProgram(track, -1);
}

// The program a row shows: the current one, else the instrument's own; a staff voice without either plays
// its staff's template program.
int ShownProgram(const CMidiInstrument* instrument) {
    // GetStaffLink receives the address of voice, and the number is read only after a staff has
    // been returned.
    int voice = -1;
    const CStaff* staff = instrument->GetStaffLink(&voice);
    // All three conditions must hold before the staff's program is shown: a program set on the
    // instrument, current or its own, takes precedence over the template.
    if (staff && instrument->GetCurrentProgram() == CMidiInstrument::kProgramFromEntry &&
        !instrument->HasOwnProgram())
        return staff->GetVoiceProgram(voice);
    return instrument->GetEffectiveProgram();
}

// A staff of the score other than except with a name of its own equal to the name (case-blind), or null.
const CStaff* FindNamedStaff(const CScore& score, const std::string& name, const CStaff* except) {
    // Parts are searched in order, and the staves within each part in order, so the first match
    // wins when several staves share a name.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
        for (int s = 0; grid && s < grid->GetStaffCount(); ++s) {
            const CStaff* staff = grid->GetStaff(s);
            // The own name decides whether a staff takes part at all, but the comparison uses
            // GetName. A staff without its own name is passed over even if GetName would return a
            // matching text.
            if (staff && staff != except && !staff->GetOwnName().empty() &&
                SameTextIgnoringCase(staff->GetName(), name))
                return staff;
        }
    }
    return nullptr;
}

// The instrument map that names the instrument's programs and drum keys: the first of its output device.
SInstrumentMap InstrumentMapOf(const CMidiInstrument* instrument) {
    // The map is returned by value. Without a manager, a device or a map on that device, the
    // caller gets a default-constructed one and goes on with that.
    const CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
    const CMidiOutDevice* device = manager ? manager->GetOutputDevice(instrument->GetDevice()) : nullptr;
    if (device && !device->GetInstrumentMaps().empty())
        return device->GetInstrumentMaps().front();
    return {};
}

} // namespace

// The strip joins the list on construction, before Create runs, so a walk over the list can meet a
// strip that has no controls yet.
CTrPlStrip::CTrPlStrip() {
    m_next = g_firstStrip;
    if (m_next)
        m_next->m_prev = this;
    g_firstStrip = this;
}

// Takes the strip out of the list after its widgets are gone. With strips C, B, A in list order,
// destroying C makes B the head, and destroying B joins C and A.
CTrPlStrip::~CTrPlStrip() {
    DestroyWindows();
    if (m_prev)
        m_prev->m_next = m_next;
    else if (g_firstStrip == this)
        g_firstStrip = m_next;
    // When the head is removed, m_prev is null here, which gives the new head the null back link
    // that marks the front of the list.
    if (m_next)
        m_next->m_prev = m_prev;
}

CTrPlStrip* CTrPlStrip::GetFirst() {
    return g_firstStrip;
}

// The document is reached through the dialog, so there is none until Create has stored the parent.
CMidi* CTrPlStrip::GetMidi() const {
    return m_parent ? m_parent->GetMidi() : nullptr;
}

// Decides in Create between the plain name edit and the staff-name list, and whether the lock box
// shows.
bool CTrPlStrip::HasScore() const {
    CMidi* midi = GetMidi();
    return midi && midi->GetScore();
}

// Without a document this is false, so the handlers then follow their path for stopped playback.
bool CTrPlStrip::IsPlaying() const {
    CMidi* midi = GetMidi();
    return midi && midi->IsPlaying();
}

// ---- Creation

bool CTrPlStrip::Create(const STrPlRect& row, int baseId, CTrPlDlg* parent, CMidiTrack* track,
                        CMidiInstrument* instrument, const STrPlEntry* layout, int count) {
    // The arguments are stored before they are checked: a failed Create returns false with these
    // members set but no widget made.
    m_rect = row;
    m_baseId = baseId;
    m_parent = parent;
    m_track = track;
    m_instrument = instrument;
    if (!parent || !track || !instrument || !layout)
        return false;
    const bool score = HasScore();
    const int h45 = L::ComboHeight(row.Height());
    const QString trackName = QString::fromStdString(track->GetName());
    CMidiDeviceManager* manager = GetMidiDeviceManager();

    // The id is kept as the object name in decimal, so a plain Qt widget can be looked up by its
    // control id.
    const auto name = [](QWidget* control, int id) { control->setObjectName(QString::number(id)); };
    // Holds the parent and not the strip. The connections built on it pass on the id and the code,
    // and it is for the dialog to bring them back to a row.
    const auto notify = [parent](int id, int code) { parent->OnRowCommand(id, code); };
    const auto makeCombo = [&](uint32_t style, const STrPlRect& r, int id) {
        auto* combo = new CMCComboBox(parent);
        combo->Create(style, ToQRect(r), parent, id);
        // As with Win32 combo boxes, index -1 means the selection field and 0 the items of the
        // list; both get the same height.
        combo->SetItemHeight(-1, h45);
        combo->SetItemHeight(0, h45);
        // The lambda copies notify and id because Create's locals are gone by the time a signal
        // arrives. With parent as context object, Qt drops the connection when the dialog is
        // destroyed.
        QObject::connect(combo, &CMCComboBox::Notified, parent, [notify, id](int code) { notify(id, code); });
        return combo;
    };
    const auto makeBox = [&](const STrPlRect& r, int id) {
        auto* box = new CMCCheckBox(parent);
        box->Create(QString(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, ToQRect(r), parent, id);
        box->SetBitmaps(kBoxNormal, kBoxChecked);
        box->SetMaskBitmap(kBoxMask);
        QObject::connect(box, &CMCCheckBox::clicked, parent, [notify, id] { notify(id, kClicked); });
        return box;
    };
    // Makes two widgets: a plain scroll bar that holds the place and the drawn slider that
    // replaces it. The plain one is handed back through store, since MoveBy and DestroyWindows
    // must reach it as well.
    const auto makeSlider = [&](QScrollBar*& store, const STrPlRect& r, int id, int value) {
        store = new QScrollBar(Qt::Horizontal, parent);
        store->setGeometry(ToQRect(r));
        name(store, id);
        auto* slider = new CMCScrollBar(parent);
        slider->ReplaceScrollBar(store);
        slider->SetBitmaps(kSliderTrack, kSliderThumb, L::kSliderInset, 0, r.Width() - L::kSliderInset,
                           r.Height(), kSliderTrackMask, kSliderThumbMask);
        // The range is set before the position, so that the starting value falls within bounds
        // that already apply.
        slider->SetRange(0, L::kValueMax, false);
        slider->SetPos(value, false);
        QObject::connect(slider, &CMCScrollBar::Scrolled, parent,
                         [parent, id](int code, int pos) { parent->OnRowScroll(id, code, pos); });
        return slider;
    };
    const auto makeText = [&](const STrPlRect& r, int id, Qt::Alignment alignment) {
        auto* label = new QLabel(parent);
        label->setGeometry(ToQRect(r));
        label->setAlignment(alignment | Qt::AlignTop);
        name(label, id);
        return label;
    };

    m_layoutCount = 0;
    // The second bound keeps the number of stored layout entries within kKinds, even if the caller
    // passes a longer table.
    for (int i = 0; i < count && i < L::kKinds; ++i) {
        const STrPlEntry& entry = layout[i];
        const STrPlRect r = L::ControlRect(row, entry);
        // Ids are relative to the row: with a baseId of 1000 and an idOffset of 3 the control gets
        // 1003. Rows therefore need base ids far enough apart for their ranges not to overlap.
        const int id = baseId + entry.idOffset;
        QWidget* control = nullptr;
        switch (entry.kind) {
        case L::KindNumber:
            control = m_number = makeText(r, id, Qt::AlignRight);
            break;
        case L::KindChannelBox:
            // The colour and the number to show are set by UpdateFields at the end of Create.
            m_channelBox = new CChanBox(parent);
            m_channelBox->Create(-1, 1, ToQRect(r), parent, id);
            m_channelBox->setCursor(parent->GetChannelCursor());
            QObject::connect(m_channelBox, &CChanBox::Clicked, parent,
                             [notify, id] { notify(id, kClicked); });
            control = m_channelBox;
            break;
        case L::KindNameLabel:
            // The hidden label keeps the name last read from the track. OnNameEditDone and
            // OnStaffNameDone compare their text with it to tell a real change from a mere loss of
            // focus.
            m_nameLabel = makeText(r, id, Qt::AlignLeft);
            m_nameLabel->setText(trackName);
            m_nameLabel->hide();
            control = m_nameLabel;
            break;
        case L::KindNameEdit:
            // Without a score the row gets this edit, with one it gets the staff-name list. The
            // kind that is skipped leaves control null and so is not recorded.
            if (score)
                break;
            m_nameEdit = new QLineEdit(trackName, parent);
            // The edit lies exactly over the name label if the layout table lists the label first;
            // otherwise it uses its own rectangle.
            m_nameEdit->setGeometry(m_nameLabel ? m_nameLabel->geometry() : ToQRect(r));
            name(m_nameEdit, id);
            // Qt emits editingFinished for the Enter key as well as for a loss of focus, so both
            // arrive under the kill-focus code.
            QObject::connect(m_nameEdit, &QLineEdit::editingFinished, parent,
                             [notify, id] { notify(id, kEditKillFocus); });
            control = m_nameEdit;
            break;
        case L::KindStaffName:
            if (!score)
                break;
            control = m_staffName = makeCombo(kStyleEditableList, r, id);
            break;
        case L::KindChannel:
            control = m_channel = makeCombo(kStyleList, r, id);
            // The texts run from 1 to 16 while the item index runs from 0 to 15. UpdateFields and
            // OnOutputChanged use the index directly as the channel number.
            for (int channel = 1; channel <= 16; ++channel)
                m_channel->AddString(Format("%2d", channel));
            break;
        case L::KindPort: {
            // This hidden list is the master: it carries the device numbers as item data, and the
            // visible port list copies its items.
            m_portMaster = new QComboBox(parent);
            m_portMaster->setGeometry(ToQRect(r));
            m_portMaster->hide();
            name(m_portMaster, id);
            // Without a device manager the port list simply stays empty.
            if (manager)
                FillDeviceCombo(*manager, manager->GetOutputMask(), *m_portMaster, DeviceComboLetter, false);
            m_port = new CMCComboBox(parent);
            // Gets just the id and the parent, so the master list must already exist under that id
            // and be filled.
            m_port->ReplaceDlgCombo(id, parent);
            m_port->SetItemHeight(-1, h45);
            m_port->SetItemHeight(0, h45);
            QObject::connect(m_port, &CMCComboBox::Notified, parent,
                             [notify, id](int code) { notify(id, code); });
            control = m_port;
            break;
        }
        case L::KindLock:
            control = m_lock = makeBox(r, id);
            // Without a score the lock box is still created and recorded, but stays invisible.
            m_lock->setVisible(score);
            break;
        case L::KindInstrument:
            control = m_instrumentList = makeCombo(kStyleList, r, id);
            m_instrumentList->SetTextAlignment(0);
            // No item is selected yet; the UpdateFields call at the end of Create picks the
            // program.
            FillInstrumentList();
            break;
        case L::KindMute:
            control = m_mute = makeBox(r, id);
            break;
        case L::KindSolo:
            control = m_solo = makeBox(r, id);
            break;
        case L::KindVolume:
            control = m_volume = makeSlider(m_volumeStore, r, id, instrument->GetVolume());
            break;
        case L::KindVolumeText:
            control = m_volumeText = makeText(r, id, Qt::AlignLeft);
            m_volumeText->setText(Format("%3d", instrument->GetVolume()));
            break;
        case L::KindPan:
            control = m_pan = makeSlider(m_panStore, r, id, instrument->GetPan());
            break;
        case L::KindPanText:
            control = m_panText = makeText(r, id, Qt::AlignLeft);
            // Pan is stored from 0 upwards with its centre at 64, and shown relative to the
            // centre: 64 gives 0, 0 gives -64 and 100 gives 36.
            m_panText->setText(Format("%d", instrument->GetPan() - 64));
            break;
        case L::KindTransposition:
            control = m_transposition = makeCombo(kStyleList, r, id);
            for (int t = kTranspositionTop; t >= kTranspositionBottom; --t) {
                const int item = m_transposition->AddString(Format("%d", t));
                // The value travels as item data, so UpdateFields and OnTranspositionChosen do not
                // depend on the order of the items.
                m_transposition->SetItemData(item, t);
            }
            break;
        default:
            break;
        }
        if (!control)
            continue;
        // m_controls is indexed by kind and may have gaps, while m_layout is packed and holds the
        // entries whose control was really made.
        m_controls[size_t(entry.kind)] = control;
        m_layout[size_t(m_layoutCount++)] = entry;
    }
    // These two calls come last because they work through the member pointers that the loop has
    // just set.
    ApplyBackground();
    UpdateFields(0, L::kKinds - 1);
    return true;
}

void CTrPlStrip::DestroyWindows() {
    // The hidden stores and the master list go with the controls that took them over.
    std::vector<QWidget*> windows(m_controls.begin(), m_controls.end());
    // These three are not in m_controls and would be missed if just that array were copied.
    windows.insert(windows.end(), {m_volumeStore, m_panStore, m_portMaster});
    // The members are cleared before the first delete, so a call that comes back to the strip
    // while widgets are being torn down meets null pointers and not deleted widgets.
    m_controls.fill(nullptr);
    m_number = m_nameLabel = m_volumeText = m_panText = nullptr;
    m_channelBox = nullptr;
    m_nameEdit = nullptr;
    m_staffName = m_port = m_channel = m_instrumentList = m_transposition = nullptr;
    m_mute = m_solo = m_lock = nullptr;
    m_volume = m_pan = nullptr;
    m_volumeStore = m_panStore = nullptr;
    m_portMaster = nullptr;
    // Deleting null does nothing, so the slots of controls that were not made need no test, and a
    // second call has no effect.
    for (QWidget* window : windows)
        delete window;
}

// ---- Lists

void CTrPlStrip::FillInstrumentList() {
    if (!m_instrumentList || !m_instrument)
        return;
    // ResetContent drops the selection, so it is remembered here and restored by index. The index
    // is a program number and keeps its meaning under the new names.
    const int previous = m_instrumentList->GetCurSel();
    const SInstrumentMap map = InstrumentMapOf(m_instrument);
    // Records which kind of names the list holds; UpdateFields compares this with the instrument
    // and fills the list again when they differ.
    m_listIsPercussion = m_instrument->IsPercussion();
    m_instrumentList->ResetContent();
    // Exactly 128 items in program order make the item index equal to the program number.
    // ShownProgram's result and OnInstrumentChosen rely on that, so nothing may be inserted or
    // sorted.
    for (int program = 0; program < 128; ++program) {
        const std::string text = m_listIsPercussion ? GetDrumName(program, map.drumSet)
                                                    : GetInstrumentName(program, map.instrumentSet);
        m_instrumentList->AddString(QString::fromStdString(text));
    }
    if (previous >= 0)
        m_instrumentList->SetCurSel(previous);
}

void CTrPlStrip::FillStaffNameList() {
    CMidi* midi = GetMidi();
    CScore* score = midi ? midi->GetScore() : nullptr;
    if (!m_staffName || !score)
        return;
    // The list is built anew from the score on every call, with the names of the staves first and
    // the instrument templates after them.
    m_staffName->ResetContent();
    std::vector<std::string> names;
    for (int p = 0; p < score->GetPartCount(); ++p) {
        CPart* part = score->GetPart(p);
        CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
        for (int s = 0; grid && s < grid->GetStaffCount(); ++s) {
            const CStaff* staff = grid->GetStaff(s);
            if (!staff || staff->GetOwnName().empty())
                continue;
            const std::string name = staff->GetName();
            // Repeated names are listed once, but the comparison is exact: Violin and violin would
            // both appear.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    for (const std::string& name : names)
        m_staffName->AddString(QString::fromStdString(name));
    // Template names are added without comparing them with the staff names. If a text occurs in
    // both groups, ApplyStaffName treats it as a template, because it looks there first.
    const CInstrumentTable& table = score->GetInstrumentTable();
    for (int i = 0; i < table.GetCount(); ++i)
        m_staffName->AddString(QString::fromStdString(table.GetName(i)));
}

// ---- Fields

void CTrPlStrip::UpdateFields(int first, int last) {
    // Both ends of the span are included and are clipped to the valid kinds. Callers name a span
    // by its first and last kind, so renumbering the kinds changes what their refreshes cover.
    if (!m_track || !m_instrument)
        return;
    CMidi* midi = GetMidi();
    const QString trackName = QString::fromStdString(m_track->GetName());
    // Writes just when the state differs, so a refresh that brings nothing new leaves the box
    // alone. A control the row does not have is skipped.
    const auto setBox = [](CMCCheckBox* box, bool on) {
        if (box && (box->GetChecked() != 0) != on)
            box->SetChecked(on ? 1 : 0);
    };
    for (int kind = std::max(first, 0); kind <= std::min(last, L::kKinds - 1); ++kind) {
        switch (kind) {
        case L::KindNumber:
            if (m_number) {
                // A track outside a part is numbered with part index 0 and its own index; without
                // a document the part count is taken as 1.
                const CMidiPart* part = m_track->GetPart();
                m_number->setText(QString::fromStdString(
                    L::RowNumberText(part ? part->GetPartIndex() : 0,
                                     part ? part->GetTrackIndex(m_track) : m_track->GetIndex(),
                                     midi ? midi->GetPartCount() : 1)));
            }
            break;
        case L::KindChannelBox:
            if (m_channelBox) {
                m_channelBox->SetColor(m_instrument->GetColor());
                m_channelBox->SetNumber(m_instrument->GetVoiceOrChannel());
            }
            break;
        case L::KindNameLabel:
            if (m_nameLabel)
                m_nameLabel->setText(trackName);
            break;
        case L::KindNameEdit:
            if (m_nameEdit)
                m_nameEdit->setText(trackName);
            break;
        case L::KindStaffName:
            if (m_staffName) {
                FillStaffNameList();
                // A name found in the list is selected there; one that is not listed is put into
                // the field as free text.
                const int item = m_staffName->FindStringExact(-1, trackName);
                if (item >= 0)
                    m_staffName->SetCurSel(item);
                else
                    m_staffName->SetWindowText(trackName);
            }
            break;
        case L::KindChannel:
            if (m_channel)
                m_channel->SetCurSel(m_instrument->GetChannel());
            break;
        case L::KindPort:
            if (m_port && m_portMaster) {
                // The master's selection is set before the visible list copies from it. A device
                // that is not in the master leaves its selection as it was.
                const int item = m_portMaster->findData(m_instrument->GetDevice());
                if (item >= 0)
                    m_portMaster->setCurrentIndex(item);
                m_port->CopyItemsFrom(m_portMaster);
            }
            break;
        case L::KindLock:
            setBox(m_lock, m_instrument->IsChannelLocked());
            break;
        case L::KindInstrument:
            if (m_instrumentList) {
                // A list that lost track of the instrument's kind is named again.
                if (m_listIsPercussion != m_instrument->IsPercussion())
                    FillInstrumentList();
                // A program number can be passed as the index because the list holds the 128
                // programs in order.
                m_instrumentList->SetCurSel(ShownProgram(m_instrument));
            }
            break;
        case L::KindMute:
            setBox(m_mute, m_instrument->IsMuted());
            break;
        case L::KindSolo:
            setBox(m_solo, m_instrument->IsSolo());
            break;
        case L::KindVolume:
            if (m_volume)
                m_volume->SetPos(m_instrument->GetVolume(), true);
            break;
        case L::KindVolumeText:
            if (m_volumeText)
                m_volumeText->setText(Format("%d", m_instrument->GetVolume()));
            break;
        case L::KindPan:
            if (m_pan)
                m_pan->SetPos(m_instrument->GetPan(), true);
            break;
        case L::KindPanText:
            if (m_panText)
                m_panText->setText(Format("%d", m_instrument->GetPan() - 64));
            break;
        case L::KindTransposition:
            if (m_transposition) {
                // The item is found by its data and not computed. A transposition that no item
                // carries leaves the selection unchanged.
                const int transposition = m_instrument->GetTransposition();
                for (int i = 0; i < m_transposition->GetCount(); ++i) {
                    if (m_transposition->GetItemData(i) == transposition) {
                        m_transposition->SetCurSel(i);
                        break;
                    }
                }
            }
            break;
        default:
            break;
        }
    }
}

// ---- Placement and background

void CTrPlStrip::MoveBy(int dx, int dy) {
    m_rect.Offset(dx, dy);
    for (QWidget* control : m_controls)
        if (control)
            control->move(control->pos() + QPoint(dx, dy));
    // The hidden widgets are not part of m_controls and have to follow separately, or they would
    // stay behind at the old place.
    for (QWidget* hidden : {static_cast<QWidget*>(m_volumeStore), static_cast<QWidget*>(m_panStore),
                            static_cast<QWidget*>(m_portMaster)})
        if (hidden)
            hidden->move(hidden->pos() + QPoint(dx, dy));
}

void CTrPlStrip::SetBackground(int brush) {
    // The number is kept even if there is no parent yet; Create applies it later through
    // ApplyBackground.
    m_brush = brush;
    ApplyBackground();
}

void CTrPlStrip::ApplyBackground() {
    if (!m_parent)
        return;
    const QBrush* brush = m_parent->GetBrush(m_brush);
    for (CMCScrollBar* slider : {m_volume, m_pan})
        if (slider)
            slider->SetBackgroundBrush(brush);
    for (CMCComboBox* combo : {m_staffName, m_channel, m_port, m_instrumentList, m_transposition})
        if (combo) {
            combo->SetBackgroundBrush(brush);
            combo->update();
        }
    // The value texts are drawn in the console's text colour.
    for (QLabel* text : {m_volumeText, m_panText}) {
        if (!text)
            continue;
        // Works on a copy of the label's own palette, so its other colours stay as they are.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, m_parent->GetTextColor());
        text->setPalette(palette);
    }
}

// ---- Notifications

void CTrPlStrip::OnCommand(int kind, int code) {
    // A code that a kind does not list is ignored, so the dialog can pass on notifications without
    // sorting them first.
    switch (kind) {
    case L::KindChannelBox:
        if (code == kClicked)
            OnChannelBoxClicked();
        break;
    case L::KindNameEdit:
        if (code == kEditKillFocus)
            OnNameEditDone();
        break;
    case L::KindStaffName:
        // Choosing an item and then leaving the list reports twice. Once the first report has
        // refreshed the name label, the second finds the same text and stops in OnStaffNameDone.
        if (code == kComboKillFocus || code == kComboSelEndOk)
            OnStaffNameDone();
        else if (code == kComboEditChange)
            OnStaffNameTyped();
        break;
    case L::KindChannel:
    // Channel and port share one handler because an output is the pair of both.
    case L::KindPort:
        if (code == kSelChange)
            OnOutputChanged(kind);
        break;
    case L::KindLock:
        if (code == kClicked)
            OnLockClicked();
        break;
    case L::KindInstrument:
        if (code == kSelChange)
            OnInstrumentChosen();
        break;
    case L::KindMute:
        if (code == kClicked)
            OnMuteClicked();
        break;
    case L::KindSolo:
        if (code == kClicked)
            OnSoloClicked();
        break;
    case L::KindTransposition:
        if (code == kSelChange)
            OnTranspositionChosen();
        break;
    default:
        break;
    }
}

// Scrolling has its own entry because it carries a position besides the code; kinds other than the
// two sliders are ignored.
void CTrPlStrip::OnScroll(int kind, int code, int pos) {
    if (kind == L::KindVolume || kind == L::KindPan)
        OnValueScroll(kind, code, pos);
}

void CTrPlStrip::OnChannelBoxClicked() {
    CMidi* midi = GetMidi();
    const IPropertiesOwner* settings = GetMidiProgramSettings();
    // Just the low two bits count: a setting of 6, binary 110, yields 2 and so allows the change.
    const uint32_t mode = (settings ? settings->GetSettingDword(kSettingColorMode) : kDefaultColorMode) & 3;
    CStaff* staff = m_instrument->GetStaffLink();
    // The colour is written to the instrument table through the staff, so the right mode alone is
    // not enough: a score and a linked staff are needed too.
    if (mode != kColorModePart || !HasScore() || !staff) {
        MessageBoxId(kTextVoiceColorMode, 0, MessageBoxStyle::IconHand);
        return;
    }
    const uint32_t current = m_instrument->GetColor();
    // The modal dialog runs its own event loop, in which the window may be destroyed. The QPointer
    // then turns null, and the test after DoModal returns before any member is touched.
    QPointer<CTrPlDlg> window(m_parent);
    CQLColorDlg dialog(current, 0, m_parent);
    if (dialog.DoModal() != 1 || !window || dialog.GetColor() == current)
        return;
    // The colour belongs to the table entry and not to this one instrument, so other rows may show
    // it too. That is why the refresh below names no instrument.
    CInstrumentTable* table = staff->GetInstrumentTable();
    if (!table || !table->SetColour(staff->GetInstrumentIndex(), dialog.GetColor()))
        return;
    // The colour table is saved with the score.
    if (CDocumentContext* document = midi->GetDocument())
        document->SetModifiedFlag(true);
    UpdateEventViews(midi);
    if (window)
        CTrPlDlg::RefreshStripFields(nullptr, L::KindChannelBox, L::KindChannelBox);
}

void CTrPlStrip::OnNameEditDone() {
    // Without this test each loss of focus would open a transaction, even when the name is the
    // same as before.
    if (!m_nameEdit || !m_nameLabel || m_nameEdit->text() == m_nameLabel->text())
        return;
    CMidi* midi = GetMidi();
    COperationTransaction* transaction = TransactionOf(midi);
    // Begin and End must stay paired around the change. Without a transaction the name is set all
    // the same.
    if (transaction)
        transaction->Begin(kLabelChangeStaffName);
    m_track->SetName(transaction, m_nameEdit->text().toStdString());
    if (transaction)
        transaction->End();
    QPointer<CTrPlDlg> window(m_parent);
    // The span includes the hidden name label, which must take the new name so that the next loss
    // of focus is not seen as another change.
    CTrPlDlg::RefreshStripFields(nullptr, L::KindNameLabel, L::KindStaffName);
    UpdateEventViews(midi);
}

void CTrPlStrip::OnStaffNameDone() {
    if (!m_staffName || !m_nameLabel)
        return;
    const QString text = m_staffName->GetWindowText();
    if (text == m_nameLabel->text())
        return;
    CMidi* midi = GetMidi();
    // Applying the name and refreshing can reach far beyond this row, so the dialog's survival is
    // tested before going on.
    QPointer<CTrPlDlg> window(m_parent);
    ApplyStaffName(text.toStdString());
    if (!window)
        return;
    // The span reaches as far as the instrument list because a name can bring new programs with
    // it.
    CTrPlDlg::RefreshStripFields(nullptr, L::KindNameLabel, L::KindInstrument);
    UpdateEventViews(midi);
}

// Runs while the user types and changes nothing in the model; the text is applied by
// OnStaffNameDone.
void CTrPlStrip::OnStaffNameTyped() {
    if (!m_staffName)
        return;
    const QString typed = m_staffName->GetWindowText();
    if (typed.isEmpty())
        return;
    // Only the list's highlight moves: the field keeps what is being typed.
    CMCListBox* list = m_staffName->GetPopup() ? m_staffName->GetPopup()->GetList() : nullptr;
    // Without a pop-up the result is LB_ERR, so the null list pointer is not used below.
    const int item = list ? list->FindString(-1, typed) : LB_ERR;
    if (item != LB_ERR)
        list->SetCurSel(item);
}

// Finds out what the text stands for, in this order: an instrument template, another staff's name,
// or just a new name. The track is renamed in all three cases, within the same transaction as the
// program changes. Without a staff or a score only the name is set.
void CTrPlStrip::ApplyStaffName(const std::string& name) {
    CMidi* midi = GetMidi();
    if (!midi || !m_track)
        return;
    COperationTransaction* transaction = TransactionOf(midi);
    if (transaction)
        transaction->Begin(kLabelChangeStaffName);
    std::string text = name;
    CStaff* staff = m_track->GetStaff();
    CScore* score = midi->GetScore();
    if (staff && score) {
        const CInstrumentTable& table = score->GetInstrumentTable();
        int entry = -1;
        // The loop ends at the first match, since entry is then no longer negative.
        for (int i = 0; i < table.GetCount() && entry < 0; ++i)
            if (SameTextIgnoringCase(table.GetName(i), name))
                entry = i;
        // A match takes over the table's spelling: with an entry Violin, typing violin names the
        // track Violin.
        if (entry >= 0) {
            // 1. An instrument template: the staff takes it, with its program on every voice; the voices'
            // transpositions follow the staff again.
            text = table.GetName(entry);
            staff->SetTemplate(transaction, entry);
            // Keeps the program within 0 to 127: a table value of 200 would become 72.
            const auto program = uint8_t(table.GetProgram(entry) & 0x7F);
            for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
                staff->ChangeVoiceProgram(transaction, voice, program);
            // A second loop, so that the programs of all voices are in place before
            // ReloadCurrentProgram searches the track's program changes. A voice without an
            // instrument has a null slot and is skipped.
            for (int voice = 0; voice < CStaff::kVoiceCount; ++voice) {
                if (CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(voice)) {
                    instrument->SetTransposition(CMidiInstrument::kTranspositionFromEntry);
                    ReloadCurrentProgram(instrument, m_track);
                }
            }
        } else if (const CStaff* other = FindNamedStaff(*score, name, staff)) {
            // 2. Another staff's name: its voices' programs and transpositions.
            for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
                staff->ChangeVoiceProgram(transaction, voice, other->GetVoiceProgram(voice));
            // Voices are paired by number, voice 1 with voice 1 and so on; the transposition is
            // copied just where both staves have an instrument for that voice.
            for (int voice = 0; voice < CStaff::kVoiceCount; ++voice) {
                CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(voice);
                const CMidiInstrument* model = other->GetVoiceInstrumentSlot(voice);
                if (instrument && model)
                    instrument->SetTransposition(model->GetTransposition());
            }
        }
    }
    // 3. The name.
    m_track->SetName(transaction, text);
    if (transaction)
        transaction->End();
}

void CTrPlStrip::OnOutputChanged(int kind) {
    // Starts from the present output and replaces the half that was changed, so a new channel
    // keeps the device and a new port keeps the channel.
    int channel = m_instrument->GetChannel();
    int device = m_instrument->GetDevice();
    if (kind == L::KindChannel) {
        if (!m_channel)
            return;
        channel = m_channel->GetCurSel();
    } else {
        if (!m_port || !m_portMaster)
            return;
        // The visible list is a copy of the master, so the same index names the same device in
        // both. The device number itself is in the master's item data; an item without data gives
        // -1 and ends the change.
        m_portMaster->setCurrentIndex(m_port->GetCurSel());
        device = m_portMaster->currentData().isValid() ? m_portMaster->currentData().toInt() : -1;
    }
    if (channel < 0 || device < 0 ||
        (channel == m_instrument->GetChannel() && device == m_instrument->GetDevice()))
        return;
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    // Read before the move, because the new output can turn the instrument into percussion or
    // back; the difference is examined below.
    const bool percussion = m_instrument->IsPercussion();
    if (!manager || !manager->MoveChannel(m_instrument, device, channel))
        return;
    QPointer<CTrPlDlg> window(m_parent);
    // Kept in locals so that the refresh after UpdateEventViews does not have to read them from
    // the row.
    CMidiInstrument* instrument = m_instrument;
    CMidiTrack* track = m_track;
    UpdateEventViews(GetMidi());
    if (!window)
        return;
    // The channel box shows the channel as well: it refreshes with the other fields.
    CTrPlDlg::RefreshTrackStripFields(track, instrument, L::KindChannelBox, L::KindTransposition);
    // Percussion and other instruments have different names for the same 128 numbers, so the list
    // is filled again and the program selected in it.
    if (instrument->IsPercussion() != percussion) {
        FillInstrumentList();
        UpdateFields(L::KindInstrument, L::KindInstrument);
    }
    // When a soloed instrument moves to another output, the mute and solo marks of other rows may
    // change with it, so the refresh is not limited to this instrument.
    if (instrument->IsSolo())
        CTrPlDlg::RefreshStripFields(nullptr, L::KindMute, L::KindSolo);
}

void CTrPlStrip::OnLockClicked() {
    if (!m_lock)
        return;
    // The box has already switched when the click arrives, so its state is copied to the
    // instrument and not inverted.
    const bool on = m_lock->GetChecked() != 0;
    m_instrument->SetChannelLock(on);
    // Just an unlock has to release the lock, and just when a console exists.
    if (!on && CMidiConsole::GetConsole() != nullptr)
        CMidiConsole::ReleaseLock();
}

void CTrPlStrip::OnInstrumentChosen() {
    if (!m_instrumentList)
        return;
    // The item index is the program number. An empty selection, -1, falls out here before the
    // value is narrowed to eight bits.
    const int program = m_instrumentList->GetCurSel();
    if (program < 0 || program > 127)
        return;
    CMidi* midi = GetMidi();
    CMidiInstrument* instrument = m_instrument;
    m_instrument->ChangeProgram(TransactionOf(midi), uint8_t(program));
    // While playing, the choice must be heard at once: the program is set directly, the sounding
    // notes are ended and the setup is sent, in that order. When stopped, the current program is
    // read again from the track, so an existing program change there has its say.
    if (IsPlaying()) {
        m_instrument->SetCurrentProgram(uint8_t(program));
        m_instrument->SendAllNotesOff();
        m_instrument->SendSetup();
    } else {
        ReloadCurrentProgram(m_instrument, m_track);
    }
    QPointer<CTrPlDlg> window(m_parent);
    CTrPlDlg::RefreshStripFields(instrument, L::KindChannel, L::KindInstrument);
    if (window)
        UpdateEventViews(midi);
}

// Sets this instrument's mute and, if a solo was active, dissolves it into separate mutes. The
// volume is recorded first, then the mute state changes, and the output hears of it last.
void CTrPlStrip::OnMuteClicked() {
    if (!m_mute)
        return;
    const bool on = m_mute->GetChecked() != 0;
    CMidi* midi = GetMidi();
    // The volume goes into the sequence at its start, so that an unmuted channel comes back at it.
    if (COperationTransaction* transaction = TransactionOf(midi))
        m_instrument->ChangeControllerWithUndo(transaction, 0, kControllerVolume,
                                               (m_instrument->GetVolume() & 0x7F) << 7);
    m_instrument->SetMute(on);
    // A solo turns into plain mutes: every other output falls silent, the former solo's keeps sounding.
    if (CMidiInstrumentList* list = m_instrument->GetList(); list && list->GetSolo()) {
        // The solo's output is noted before the solo is cleared, as the mutes below are worked out
        // from it.
        const CMidiInstrument* solo = list->GetSolo();
        const auto soloDevice = solo->GetDevice();
        const auto soloChannel = solo->GetChannel();
        list->SetSolo(nullptr);
        // The comparison goes by device and channel, not by instrument: if the solo was on device
        // 0, channel 3, other instruments on that same output stay audible too.
        for (CMidiInstrument* other : UsedInstruments(m_instrument))
            other->SetMute(!(other->GetDevice() == soloDevice && other->GetChannel() == soloChannel));
        // The loop may have overwritten the mute of the clicked instrument, so the user's choice
        // is set once more.
        m_instrument->SetMute(on);
    }
    // Muted instruments are silenced first; the clicked one gets its setup again just if it is now
    // audible.
    if (IsPlaying()) {
        SilenceMutedInstruments(m_instrument);
        if (!m_instrument->IsMuted())
            m_instrument->SendSetup();
    }
    CTrPlDlg::RefreshStripFields(nullptr, L::KindMute, L::KindSolo);
}

void CTrPlStrip::OnSoloClicked() {
    if (!m_solo)
        return;
    const bool on = m_solo->GetChecked() != 0;
    m_instrument->SetSolo(on);
    if (IsPlaying()) {
        SilenceMutedInstruments(m_instrument);
        // Once the solo ends, the other used instruments need their setup sent again. The clicked
        // one is left out here because it gets its own just below.
        if (!on)
            for (CMidiInstrument* other : UsedInstruments(m_instrument))
                if (other != m_instrument)
                    other->SendSetup();
        if (!m_instrument->IsMuted())
            m_instrument->SendSetup();
    }
    CTrPlDlg::RefreshStripFields(nullptr, L::KindMute, L::KindSolo);
}

void CTrPlStrip::OnValueScroll(int kind, int code, int pos) {
    // OnScroll lets in just the two slider kinds, so whatever is not volume is pan.
    const bool volume = kind == L::KindVolume;
    CMCScrollBar* slider = volume ? m_volume : m_pan;
    QLabel* text = volume ? m_volumeText : m_panText;
    if (!slider)
        return;
    // Works out the new value from the scroll code, the reported position and where the slider
    // stands now.
    const int value = L::SliderValue(code, pos, slider->GetPos());
    // What shows follows at once.
    slider->SetPos(value, true);
    if (text)
        text->setText(Format("%d", volume ? value : value - 64));
    // While playing, each step reaches the instrument, so a drag is heard as it happens. When
    // stopped, intermediate steps move just the picture and the text, and the model waits for a
    // code that commits.
    const bool playing = IsPlaying();
    if (!playing && !L::CommitsWhenStopped(code))
        return;
    CMidi* midi = GetMidi();
    CMidiInstrument* instrument = m_instrument;
    // An undoable controller change at the start of the sequence is written just when stopped. The
    // seven-bit value goes into the upper half of a 14-bit one: 100 becomes 12800.
    if (!playing)
        if (COperationTransaction* transaction = TransactionOf(midi))
            instrument->ChangeControllerWithUndo(transaction, 0, volume ? kControllerVolume : kControllerPan,
                                                 (value & 0x7F) << 7);
    if (volume)
        instrument->SetVolume(value);
    else
        instrument->SetPan(value);
    instrument->SendSetup();
    QPointer<CTrPlDlg> window(m_parent);
    // Besides this row, other rows that show the same instrument need the new value, so the
    // refresh goes by instrument and covers the slider with its text.
    if (volume)
        CTrPlDlg::RefreshStripFields(instrument, L::KindVolume, L::KindVolumeText);
    else
        CTrPlDlg::RefreshStripFields(instrument, L::KindPan, L::KindPanText);
    // The event views are updated just in the stopped case, where the sequence itself may have
    // changed.
    if (!playing && window)
        UpdateEventViews(midi);
}

void CTrPlStrip::OnTranspositionChosen() {
    if (!m_transposition)
        return;
    const int item = m_transposition->GetCurSel();
    if (item < 0)
        return;
    CMidiInstrument* instrument = m_instrument;
    // The item data holds the value: item 2 carries 22, not 2.
    instrument->SetTransposition(int32_t(m_transposition->GetItemData(item)));
    // Notes already sounding were started at the old pitch, so they are ended before the setup is
    // sent again.
    if (IsPlaying()) {
        instrument->SendAllNotesOff();
        instrument->SendSetup();
    }
    CTrPlDlg::RefreshStripFields(instrument, L::KindTransposition, L::KindTransposition);
}
