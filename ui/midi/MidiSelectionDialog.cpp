/*
 * Asks for a time range, tracks and channels, and marks the matching events of a sequence.
 * InitDialog fills the controls; the handlers then keep times and track list in agreement, so that
 * an empty range goes with no track and a real range with at least one where possible. Most
 * changes pass through ShowTimes, and m_busy keeps selection changes made by code from being taken
 * for the user's. Nothing in the sequence is touched until accept, which replaces the old marks
 * and notifies the views.
 */
#include "ui/midi/MidiSelectionDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"
#include "ui/midi/MidiParamControls.h"
#include "ui/midi/MidiTimeField.h"

namespace {

constexpr int kFromEdit = 21006, kToEdit = 21007, kFromSpin = 21008, kToSpin = 21009;
constexpr int kTrackList = 21010, kWholeRange = 21011, kAllTracks = 21012, kAllChannels = 21013,
              kChannelList = 21014, kSelectEverything = 20483;
constexpr int kVoiceCount = 4, kChannelCount = 16;

// Reads back the track pointer that InitDialog stored in the item; the item does not own the
// track.
CMidiTrack* TrackOf(const QListWidgetItem* item) {
    return static_cast<CMidiTrack*>(item->data(Qt::UserRole).value<void*>());
}

// The settings the colours are read from: the running program's, else the sequence's document's.
const IPropertiesOwner* ColourSettings(const CMidi* midi) {
    if (const IPropertiesOwner* settings = GetMidiProgramSettings())
        return settings;
    CDocumentContext* document = midi ? midi->GetDocument() : nullptr;
    return document ? document->GetSettings() : nullptr;
}

} // namespace

CMidiSelectionDialog::CMidiSelectionDialog(CMidi* midi, QWidget* parent) : QDialog(parent), m_midi(midi) {
    setWindowTitle("Select");
    setObjectName(QString::number(kTemplateId));
    // Without a sequence the snap grid keeps its initial value.
    if (m_midi)
        m_snapGrid = m_midi->GetSnap();
    // Both time fields are built on the first part, which is null without a sequence.
    const CMidiPart* first = m_midi ? m_midi->GetPart(0) : nullptr;

    auto* layout = new QVBoxLayout(this);
    auto* times = new QGridLayout;
    layout->addLayout(times);
    const struct {
        const char* label;
        int edit;
        int spin;
    } kTimes[2] = {{"&From:", kFromEdit, kFromSpin}, {"&To:", kToEdit, kToSpin}};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(kTimes[i].label, this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kTimes[i].edit));
        edit->setMaximumWidth(DialogUnitsToPixels(*this, 60));
        auto* spin = new CMidiSpinButtons(this);
        spin->setObjectName(QString::number(kTimes[i].spin));
        label->setBuddy(edit);
        m_times[i] = new CMidiTimeField(first, edit, spin, this);
        times->addWidget(label, 0, i * 3);
        times->addWidget(edit, 0, i * 3 + 1);
        times->addWidget(spin, 0, i * 3 + 2, Qt::AlignLeft);
    }
    m_wholeRange = MakeMidiDialogBox(this, "&Whole range", kWholeRange);
    times->addWidget(m_wholeRange, 1, 0, 1, 6);
    times->setColumnStretch(5, 1);

    auto* lists = new QHBoxLayout;
    layout->addLayout(lists);
    auto* tracks = new QVBoxLayout;
    m_allTracks = MakeMidiDialogBox(this, "All trac&ks", kAllTracks);
    m_trackList = new QListWidget(this);
    m_trackList->setObjectName(QString::number(kTrackList));
    m_trackList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_trackList->setMinimumSize(DialogUnitsToPixels(*this, 120), DialogUnitsToPixels(*this, 80));
    tracks->addWidget(m_allTracks);
    tracks->addWidget(m_trackList, 1);
    lists->addLayout(tracks, 1);
    auto* channels = new QVBoxLayout;
    m_allChannels = MakeMidiDialogBox(this, "All c&hannels", kAllChannels);
    m_channelList = new CColorListBox(this);
    m_channelList->setObjectName(QString::number(kChannelList));
    m_channelList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_channelList->setFixedWidth(DialogUnitsToPixels(*this, 44));
    m_channelList->setMinimumHeight(DialogUnitsToPixels(*this, 80));
    channels->addWidget(m_allChannels);
    channels->addWidget(m_channelList, 1);
    // Keeps the box at the top while the list is hidden.
    channels->addStretch();
    lists->addLayout(channels);

    auto* buttons = new QHBoxLayout;
    auto* everything = new QPushButton("Select &All", this);
    everything->setObjectName(QString::number(kSelectEverything));
    everything->setAutoDefault(false);
    buttons->addWidget(everything);
    buttons->addWidget(CreateOkCancelButtons(*this), 1);
    layout->addLayout(buttons);

    // The field is captured by value, so one pair of handlers serves both times.
    for (EField field : {From, To}) {
        connect(m_times[field], &CMidiTimeField::Left, this, [this, field] { OnLeft(field); });
        connect(m_times[field], &CMidiTimeField::Stepped, this,
                [this, field](int delta) { OnStepped(field, delta); });
    }
    // The boxes are connected by clicked, which setChecked does not emit. Code can therefore
    // update a box, as ShowTimes does, without running its handler again.
    connect(m_wholeRange, &QCheckBox::clicked, this, [this] { OnWholeRange(); });
    connect(m_allTracks, &QCheckBox::clicked, this, [this] { OnAllTracks(); });
    connect(m_allChannels, &QCheckBox::clicked, this, [this] { OnAllChannels(); });
    // Only selections made by the user go on to the handler; code that changes the list sets
    // m_busy around it.
    connect(m_trackList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_busy)
            OnTrackSelectionChanged();
    });
    connect(m_channelList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_busy)
            OnChannelSelectionChanged();
    });
    connect(everything, &QPushButton::clicked, this, [this] {
        // The handlers do not run for these setChecked calls; accept reads the two boxes itself
        // and fills in the times.
        m_wholeRange->setChecked(true);
        m_allTracks->setChecked(true);
        accept();
    });
}

CMidiSelectionDialog::~CMidiSelectionDialog() {
    // The edits lose the focus while the widgets go: leaving them must not reach this dialog any more.
    for (CMidiTimeField* field : m_times)
        field->disconnect(this);
}

int32_t CMidiSelectionDialog::GetFromTick() const {
    return m_times[From]->GetTick();
}

int32_t CMidiSelectionDialog::GetToTick() const {
    return m_times[To]->GetTick();
}

bool CMidiSelectionDialog::IsAllTracks() const {
    return m_allTracks->isChecked();
}

bool CMidiSelectionDialog::IsWholeRange() const {
    return m_wholeRange->isChecked();
}

bool CMidiSelectionDialog::IsAllChannels() const {
    return m_allChannels->isChecked();
}

void CMidiSelectionDialog::InitDialog() {
    m_minimum = 0;
    // Together with the minimum of 0 this is the span that "Whole range" stands for and that
    // edited times are held to. It is 0 without a sequence.
    m_maximum = m_midi ? m_midi->GetEndTick() : 0;
    // Selecting the items of marked tracks below would otherwise run OnTrackSelectionChanged on a
    // half-filled list.
    m_busy = true;
    m_trackList->clear();
    for (CMidiTrack* track = m_midi ? m_midi->GetNextTrack(nullptr) : nullptr; track;
         track = m_midi->GetNextTrack(track)) {
        auto* item = new QListWidgetItem(QString::fromStdString(track->GetDisplayName(false)), m_trackList);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
        item->setSelected(track->IsMarked());
        // Makes the preferred track the current row without selecting it, which is what NoUpdate
        // is for.
        if (track == m_preferredTrack)
            m_trackList->selectionModel()->setCurrentIndex(m_trackList->indexFromItem(item),
                                                           QItemSelectionModel::NoUpdate);
    }
    // A sequence that follows a score marks by voice, any other by channel.
    m_channelList->ResetContent();
    const bool voices = m_midi && m_midi->GetScore();
    const IPropertiesOwner* settings = ColourSettings(m_midi);
    for (int i = 0; i < (voices ? kVoiceCount : kChannelCount); ++i) {
        char text[16];
        // Numbers are shown from 1 and padded to two places, so " 16" lines up below "  1".
        std::snprintf(text, sizeof text, " %2u", unsigned(i + 1));
        m_channelList->AddItem(voices ? GetVoiceColor(settings, i) : GetChannelColor(settings, i), text);
    }
    m_busy = false;
    m_allChannels->setChecked(true);
    // Called by hand because setChecked emits no click; it clears and hides the channel list.
    OnAllChannels();
    // Both fields get the same value, so the range starts out empty.
    m_times[From]->ShowTick(-1);
    m_times[To]->ShowTick(-1);
}

// The controls are filled anew on each run, from the marks and end tick the sequence has then.
bool CMidiSelectionDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

// With bounds 0 and 1000, a tick of 1500 becomes 1000 and one of -5 becomes 0.
int32_t CMidiSelectionDialog::Clamped(int32_t tick) const {
    // A bound below 0 is not applied.
    if (m_minimum >= 0)
        tick = std::max(tick, m_minimum);
    if (m_maximum >= 0)
        tick = std::min(tick, m_maximum);
    return tick;
}

int CMidiSelectionDialog::CountSelectedTracks() const {
    return int(m_trackList->selectedItems().size());
}

// Restores the earlier m_busy instead of clearing it, so a caller that already holds the flag
// keeps it. Callers must run the selection handler themselves.
void CMidiSelectionDialog::SelectTracks(bool all) {
    const bool wasBusy = m_busy;
    m_busy = true;
    for (int i = 0; i < m_trackList->count(); ++i)
        m_trackList->item(i)->setSelected(all);
    m_busy = wasBusy;
}

// Shows a range and brings the whole-range box and the track selection into line with it. It
// clears m_busy at the end whatever it was before, so it must not be called from a stretch that
// still needs the flag.
void CMidiSelectionDialog::ShowTimes(int32_t from, int32_t to) {
    m_times[From]->ShowTick(from);
    m_times[To]->ShowTick(to);
    // The box follows the times: entering both bounds by hand checks it, and moving either one
    // away clears it.
    m_wholeRange->setChecked(from == m_minimum && to == m_maximum);
    m_busy = true;
    // Painting is held back so that the list redraws once and not for each item.
    m_trackList->setUpdatesEnabled(false);
    const int selected = CountSelectedTracks();
    if (from < to && selected == 0) {
        // A range with no track chosen is taken on every track, or on the preferred one alone.
        for (int i = 0; i < m_trackList->count(); ++i)
            if (!m_preferredTrack || TrackOf(m_trackList->item(i)) == m_preferredTrack)
                m_trackList->item(i)->setSelected(true);
    } else if (from >= to && selected > 0) {
        // An empty range can mark nothing, so no track stays selected.
        m_trackList->clearSelection();
    }
    m_trackList->setUpdatesEnabled(true);
    m_busy = false;
}

// Takes over a typed time once its edit is left. The edited time is kept and the other one gives
// way: with to at 480, a from of 960 moves to up to 960 as well.
void CMidiSelectionDialog::OnLeft(EField field) {
    int32_t tick = m_times[field]->ParseText();
    // A negative result means there is no usable time in the text, and the range stays as it was.
    if (tick < 0)
        return;
    // Typed times snap against tick 0. Clamping comes afterwards so that an end tick off the grid
    // can still be reached: with grid 480 and end 1000, typing 1500 gives 1000.
    if (m_snapGrid > 0)
        tick = SnapMidiTime(tick, 0, m_snapGrid);
    tick = Clamped(tick);
    int32_t from = GetFromTick();
    int32_t to = GetToTick();
    if (field == From) {
        from = tick;
        to = std::max(to, from);
    } else {
        to = tick;
        // A from after the new to follows it down.
        if (from > to)
            from = to;
    }
    ShowTimes(from, to);
}

void CMidiSelectionDialog::OnStepped(EField field, int delta) {
    const int32_t old = m_times[field]->GetTick();
    // One click moves by the snap grid, or by the sequence's resolution when there is no grid.
    const int32_t step = m_snapGrid > 0 ? m_snapGrid
                         : m_midi       ? m_midi->GetResolution()
                                        : CMidi::kDefaultResolution;
    // A time still at -1 counts as 0. The product and sum are 64-bit, so a large delta is cut to
    // the int32_t range instead of overflowing.
    int32_t tick =
        int32_t(std::clamp<int64_t>(int64_t(std::max(old, 0)) + int64_t(delta) * step, 0, INT32_MAX));
    // The reference here is the time before the step, where OnLeft uses tick 0.
    if (m_snapGrid > 0)
        tick = SnapMidiTime(tick, std::max(old, 0), m_snapGrid);
    tick = Clamped(tick);
    int32_t from = GetFromTick();
    int32_t to = GetToTick();
    if (field == From)
        from = tick;
    else
        to = tick;
    // The range never turns round: the other time follows.
    if (to < from) {
        // The stepped time keeps its new value and pushes the other along: from 480 to 960 with to
        // at 480 gives 960 for both.
        if (field == From)
            to = from;
        else
            from = to;
    }
    ShowTimes(from, to);
}

// Unchecking collapses the range to the minimum, and ShowTimes then deselects the tracks.
void CMidiSelectionDialog::OnWholeRange() {
    ShowTimes(m_minimum, m_wholeRange->isChecked() ? m_maximum : m_minimum);
}

// Fits the range to the tracks: choosing a track while the range is empty widens it to the whole
// span, and dropping the last track collapses it onto its from time.
void CMidiSelectionDialog::OnTrackSelectionChanged() {
    const int selected = CountSelectedTracks();
    int32_t from = GetFromTick();
    int32_t to = GetToTick();
    if (selected > 0 && from >= to) {
        from = m_minimum;
        to = m_maximum;
    } else if (selected == 0 && from < to) {
        to = from;
    }
    // ShowTimes runs only when a time really changed, and it holds m_busy, so its own selection
    // changes do not lead back here.
    if (from != GetFromTick() || to != GetToTick())
        ShowTimes(from, to);
    // The test for more than 0 keeps the box unchecked for an empty list, where 0 would equal the
    // count.
    m_allTracks->setChecked(selected > 0 && selected == m_trackList->count());
}

// SelectTracks mutes the per-item signals, so the range is adjusted once, after the last item.
void CMidiSelectionDialog::OnAllTracks() {
    SelectTracks(m_allTracks->isChecked());
    OnTrackSelectionChanged();
}

void CMidiSelectionDialog::OnAllChannels() {
    // Without the flag, clearSelection would run OnChannelSelectionChanged, which checks the box
    // again and calls back into this method.
    m_busy = true;
    m_channelList->setUpdatesEnabled(false);
    m_channelList->clearSelection();
    if (m_allChannels->isChecked()) {
        m_channelList->hide();
    } else {
        // Starts with the first row selected, because an empty selection is read as all channels.
        if (m_channelList->count() > 0)
            m_channelList->item(0)->setSelected(true);
        m_channelList->show();
    }
    m_channelList->setUpdatesEnabled(true);
    m_busy = false;
}

// Deselecting the last row switches back to "All channels" and hides the list.
void CMidiSelectionDialog::OnChannelSelectionChanged() {
    if (!m_channelList->selectedItems().isEmpty())
        return;
    m_allChannels->setChecked(true);
    OnAllChannels();
}

void CMidiSelectionDialog::accept() {
    // Old marks go first, so the result holds only what is chosen here.
    if (m_midi)
        m_midi->UnmarkAll(true);
    const bool whole = IsWholeRange();
    if (whole) {
        // Leaves the time getters with the full span for callers that ask after the dialog closes.
        m_times[From]->ShowTick(m_minimum);
        m_times[To]->ShowTick(m_maximum);
    }
    // Bit i stands for row i, a voice or a channel depending on the list: rows 1 and 3 selected
    // give 1 + 4 = 5.
    m_channelMask = 0;
    for (int i = 0; i < m_channelList->count(); ++i)
        if (m_channelList->item(i)->isSelected())
            m_channelMask |= int32_t(1u << i);
    // As uint32_t, -1 has every bit set, so no channel is filtered out.
    if (IsAllChannels() || m_channelMask == 0)
        m_channelMask = -1;
    for (int i = 0; i < m_trackList->count(); ++i) {
        QListWidgetItem* item = m_trackList->item(i);
        // With "All tracks" checked the selection in the list does not matter.
        if (!IsAllTracks() && !item->isSelected())
            continue;
        CMidiTrack* track = TrackOf(item);
        if (whole)
            track->MarkAll(true);
        else
            track->MarkTimeRange(GetFromTick(), GetToTick(), uint32_t(m_channelMask));
    }
    // Sent once, after the last track is marked, so views do not redraw for each track.
    if (m_midi)
        m_midi->UpdateViews(kHintSelectionChanged, nullptr);
    // The base class closes the dialog with the accepted result, so the marks are in place before
    // that.
    QDialog::accept();
}
