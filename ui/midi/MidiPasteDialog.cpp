/*
 * Asks where, how often and in which way the clipboard is to be pasted into a part, and then
 * carries out that paste. The constructor builds the widgets, DoModal fills the track list and
 * runs the dialog, and accept settles the typed values and keeps the chosen track. After that
 * PasteFromClipboard gathers the choices and hands them to the clipboard. Start tick and snap grid
 * are shared by typing and stepping, so both ways of setting the time land on the same grid.
 */
#include "ui/midi/MidiPasteDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiClipboard.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"
#include "ui/midi/MidiNumberField.h"
#include "ui/midi/MidiTimeField.h"

namespace {

constexpr int kTimeEdit = 20993, kTimeSpin = 21000, kCountEdit = 21001, kCountSpin = 21002;
// The radio ids count up from the first one: the placements take 21007 to 21010 and the track
// choices 20994 and 20995, just below the track list's 20996.
constexpr int kFirstPlacement = 21007, kFirstTrackChoice = 20994, kTrackList = 20996;

// The position in this array is the placement choice on which GetPasteMode switches, so reordering
// the texts means changing that switch as well.
constexpr const char* kPlacementTexts[4] = {"Into &new tracks at the end of the part",
                                            "&Mix with the events there", "&Replace the events there",
                                            "&Insert, moving later events on"};
constexpr const char* kTrackChoiceTexts[2] = {"&Each track into its own track, from the chosen one",
                                              "&All tracks into the chosen track"};

// The radio of the group that is checked, 0 when none is.
template <size_t N> int32_t CheckedIndex(QRadioButton* const (&radios)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (radios[i]->isChecked())
            return int32_t(i);
    return 0;
}

} // namespace

CMidiPasteDialog::CMidiPasteDialog(CMidiPart* part, QWidget* parent) : QDialog(parent), m_part(part) {
    setWindowTitle("Paste Special");
    setObjectName(QString::number(kTemplateId));
    // Without a part or its sequence the snap grid keeps its initial value.
    if (const CMidi* midi = m_part ? m_part->GetMidi() : nullptr)
        m_snapGrid = midi->GetSnap();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    auto* timeLabel = new QLabel("&Time:", this);
    auto* timeEdit = new QLineEdit(this);
    timeEdit->setObjectName(QString::number(kTimeEdit));
    timeEdit->setMaximumWidth(DialogUnitsToPixels(*this, 60));
    auto* timeSpin = new CMidiSpinButtons(this);
    timeSpin->setObjectName(QString::number(kTimeSpin));
    timeLabel->setBuddy(timeEdit);
    m_time = new CMidiTimeField(m_part, timeEdit, timeSpin, this);
    grid->addWidget(timeLabel, 0, 0);
    grid->addWidget(timeEdit, 0, 1);
    grid->addWidget(timeSpin, 0, 2, Qt::AlignLeft);

    auto* countLabel = new QLabel("R&epeat:", this);
    auto* countEdit = new QLineEdit(this);
    countEdit->setObjectName(QString::number(kCountEdit));
    countEdit->setMaximumWidth(DialogUnitsToPixels(*this, 60));
    auto* countSpin = new CMidiSpinButtons(this);
    countSpin->setObjectName(QString::number(kCountSpin));
    countLabel->setBuddy(countEdit);
    m_count = new CMidiNumberField(EMidiNumberRule::RepeatCount, countEdit, nullptr, countSpin, this);
    grid->addWidget(countLabel, 1, 0);
    grid->addWidget(countEdit, 1, 1);
    grid->addWidget(countSpin, 1, 2, Qt::AlignLeft);
    grid->addWidget(new QLabel("times", this), 1, 3);
    grid->setColumnStretch(3, 1);
    m_count->ShowValue(1);

    auto* placement = new QGroupBox("Placement", this);
    auto* placementLayout = new QVBoxLayout(placement);
    for (int i = 0; i < 4; ++i) {
        m_placement[i] = MakeMidiDialogRadio(placement, kPlacementTexts[i], kFirstPlacement + i);
        // The layout makes the radio a child of its group box. Qt keeps radios of one parent
        // exclusive, so checking one clears its siblings but not the radios of the other group.
        placementLayout->addWidget(m_placement[i]);
    }
    m_placement[1]->setChecked(true);
    layout->addWidget(placement);

    auto* tracks = new QGroupBox("Tracks", this);
    auto* tracksLayout = new QVBoxLayout(tracks);
    for (int i = 0; i < 2; ++i) {
        m_tracks[i] = MakeMidiDialogRadio(tracks, kTrackChoiceTexts[i], kFirstTrackChoice + i);
        tracksLayout->addWidget(m_tracks[i]);
    }
    m_tracks[0]->setChecked(true);
    m_trackList = new QListWidget(tracks);
    m_trackList->setObjectName(QString::number(kTrackList));
    m_trackList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_trackList->setMinimumHeight(DialogUnitsToPixels(*this, 48));
    tracksLayout->addWidget(m_trackList);
    layout->addWidget(tracks);
    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_time, &CMidiTimeField::Left, this, &CMidiPasteDialog::OnTimeLeft);
    // Both handlers write the corrected tick back into the time field, so the text shows the time
    // that will be used.
    connect(m_time, &CMidiTimeField::Stepped, this, &CMidiPasteDialog::OnTimeStepped);
}

CMidiPasteDialog::~CMidiPasteDialog() {
    // The edit loses the focus while the widgets go: leaving it must not reach this dialog any more.
    m_time->disconnect(this);
}

void CMidiPasteDialog::SetStartTick(int32_t tick) {
    // Negative ticks become 0. The value is kept besides being shown, because snapping refers to
    // it later.
    m_startTick = std::max(tick, 0);
    m_time->ShowTick(m_startTick);
}

int32_t CMidiPasteDialog::GetCurrentTick() const {
    return m_time->GetTick();
}

std::string CMidiPasteDialog::GetTimeText() const {
    return m_time->GetEdit()->text().toStdString();
}

void CMidiPasteDialog::SetRepeatCount(uint32_t count) {
    // Clamped while still unsigned: a count such as 4000000000 would turn negative if it were
    // converted to int32_t first.
    m_count->ShowValue(int32_t(
        std::clamp<uint32_t>(count, CMidiNumberField::kMinRepeatCount, CMidiNumberField::kMaxRepeatCount)));
}

uint32_t CMidiPasteDialog::GetRepeatCount() const {
    return uint32_t(std::clamp(m_count->GetValue(), CMidiNumberField::kMinRepeatCount,
                               CMidiNumberField::kMaxRepeatCount));
}

void CMidiPasteDialog::SetPlacementChoice(int32_t choice) {
    // Out of range choices go to the nearest radio: -1 checks the first, 7 the last.
    m_placement[std::clamp(choice, 0, 3)]->setChecked(true);
}

int32_t CMidiPasteDialog::GetPlacementChoice() const {
    return CheckedIndex(m_placement);
}

void CMidiPasteDialog::SetTrackChoice(int32_t choice) {
    m_tracks[std::clamp(choice, 0, 1)]->setChecked(true);
}

int32_t CMidiPasteDialog::GetTrackChoice() const {
    return CheckedIndex(m_tracks);
}

int CMidiPasteDialog::GetTargetTrackIndex() const {
    // The index is looked up at each call, so it follows the track if its position in the part
    // changes; -1 stands for no track or no part.
    return m_targetTrack && m_part ? m_part->GetTrackIndex(m_targetTrack) : -1;
}

int CMidiPasteDialog::GetPasteMode() const {
    // Choices 0 and 1 both give the mix mode; whether new tracks are made reaches the clipboard as
    // a separate argument.
    switch (GetPlacementChoice()) {
    case 2:
        return CMidiClipboard::kModeReplace;
    case 3:
        return CMidiClipboard::kModeInsert;
    default:
        return CMidiClipboard::kModeMix;
    }
}

bool CMidiPasteDialog::PasteFromClipboard(CMidiClipboard& clipboard) const {
    // New tracks need no target; the other placements start at the chosen track.
    const int target = IsNewTracks() ? std::max(GetTargetTrackIndex(), 0) : GetTargetTrackIndex();
    if (!m_part || target < 0)
        return false;
    return clipboard.PasteSpecial(m_part, int(GetRepeatCount()), GetCurrentTick(), target, GetPasteMode(),
                                  IsMerge(), IsNewTracks());
}

void CMidiPasteDialog::InitDialog() {
    m_time->ShowTick(m_startTick);
    m_trackList->clear();
    // The list is rebuilt for each run from the part's present tracks, and stays empty without a
    // part. Each item carries the bare track pointer that accept reads back, so the tracks must
    // not be deleted while the dialog is open. The target track set before is selected again.
    for (int i = 0; m_part && i < m_part->GetTrackCount(); ++i) {
        CMidiTrack* track = m_part->GetTrack(i);
        auto* item = new QListWidgetItem(QString::fromStdString(track->GetDisplayName(false)), m_trackList);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
        if (track == m_targetTrack)
            m_trackList->setCurrentItem(item);
    }
    m_trackList->setEnabled(m_trackListEnabled);
    m_tracks[0]->setEnabled(m_trackListEnabled);
}

bool CMidiPasteDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

void CMidiPasteDialog::OnTimeLeft() {
    const int32_t tick = m_time->ParseText();
    // A text that gives no valid time is left as it stands.
    if (tick < 0)
        return;
    m_time->ShowTick(m_snapGrid > 0 ? SnapMidiTime(tick, m_startTick, m_snapGrid) : tick);
}

void CMidiPasteDialog::OnTimeStepped(int delta) {
    const CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    // One step is the snap grid when there is one, else the sequence's resolution, else the
    // default resolution.
    const int32_t step = m_snapGrid > 0 ? m_snapGrid
                         : midi         ? midi->GetResolution()
                                        : CMidi::kDefaultResolution;
    // Computed in 64 bits so that a large delta cannot overflow, then limited to the range of a
    // tick. With no grid, a resolution of 480 and the time at 960, a delta of -3 gives -480 and
    // ends at 0.
    const int64_t moved =
        std::clamp<int64_t>(int64_t(std::max(m_time->GetTick(), 0)) + int64_t(delta) * step, 0, INT32_MAX);
    const int32_t tick = int32_t(moved);
    m_time->ShowTick(m_snapGrid > 0 ? SnapMidiTime(tick, m_startTick, m_snapGrid) : tick);
}

void CMidiPasteDialog::accept() {
    QListWidgetItem* selected =
        m_trackList->selectedItems().isEmpty() ? nullptr : m_trackList->selectedItems()[0];
    // With no track selected the target becomes null, which PasteFromClipboard accepts only for
    // new tracks.
    m_targetTrack =
        selected ? static_cast<CMidiTrack*>(selected->data(Qt::UserRole).value<void*>()) : nullptr;
    // A time typed but not yet left counts as left.
    OnTimeLeft();
    // Time and count are settled before the base class closes the dialog, since the caller reads
    // them afterwards through the getters.
    m_count->Leave();
    QDialog::accept();
}
