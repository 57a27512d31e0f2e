/*
 * Lets the user pick the track to record into, or two tracks and a split key, and can add a track
 * while it is open. The constructor builds the controls for both modes; InitDialog then hides
 * those the mode does not use and fills the lists, so the opener sets mode and tracks first. List
 * entries carry track pointers, which the selection handlers copy into m_firstTrack and
 * m_secondTrack. While the two-tracks option is off, the second track follows the first. m_filling
 * mutes the handlers while code changes a list.
 */
#include "ui/midi/MidiNewTrackDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Document.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/StringTable.h"
#include "score/model/DocumentContext.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/KeyComboBox.h"
#include "ui/midi/MidiDialogRun.h"

namespace {

// Indexes into m_statics; the order must match the table of ids and captions in the constructor.
enum { TrackStatic, FirstStatic, SecondStatic, KeyStatic };

// "part: track name", the part by its name or else its number.
QString EntryText(const CMidiTrack& track) {
    const CMidiPart* part = track.GetPart();
    std::string partName = part ? part->GetName() : std::string();
    // The index counts from 0, so an unnamed part with index 2 reads "Part 3". A track without a
    // part keeps an empty part name and starts with the colon.
    if (partName.empty() && part)
        partName = "Part " + std::to_string(part->GetPartIndex() + 1);
    return QString::fromStdString(partName + ": " + track.GetName());
}

} // namespace

CMidiNewTrackDialog::CMidiNewTrackDialog(CDocumentContext* document, QWidget* parent)
    : QDialog(parent), m_document(document), m_name(LoadString(kNewTrackName)) {
    setWindowTitle("Record into Track");
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The grid must stay the first item of the outer layout: InitDialog fetches it back with
    // itemAt(0).
    layout->addLayout(grid);
    const std::pair<int, const char*> statics[4] = {
        {2086, "&Track:"}, {2090, "&First track:"}, {2087, "&Second track:"}, {2088, "Split &key:"}};
    for (int i = 0; i < 4; ++i) {
        m_statics[i] = new QLabel(statics[i].second, this);
        m_statics[i]->setObjectName(QString::number(statics[i].first));
    }
    m_firstList = new QListWidget(this);
    m_firstList->setObjectName("2089");
    m_secondList = new QListWidget(this);
    m_secondList->setObjectName("20891");
    for (QListWidget* list : {m_firstList, m_secondList}) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setMinimumSize(DialogUnitsToPixels(*this, 120), DialogUnitsToPixels(*this, 70));
    }
    m_statics[TrackStatic]->setBuddy(m_firstList);
    m_statics[FirstStatic]->setBuddy(m_firstList);
    m_statics[SecondStatic]->setBuddy(m_secondList);
    // The first two labels share one cell; InitDialog hides one of them according to the mode.
    grid->addWidget(m_statics[TrackStatic], 0, 0);
    grid->addWidget(m_statics[FirstStatic], 0, 0);
    grid->addWidget(m_statics[SecondStatic], 0, 1);
    grid->addWidget(m_firstList, 1, 0);
    grid->addWidget(m_secondList, 1, 1);

    m_twoTracksBox = new QCheckBox("T&wo tracks, split at a key", this);
    m_twoTracksBox->setObjectName("1158");
    m_keyList = new QComboBox(this);
    m_keyList->setObjectName("2036");
    m_statics[KeyStatic]->setBuddy(m_keyList);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_twoTracksBox);
    keyRow->addStretch();
    keyRow->addWidget(m_statics[KeyStatic]);
    keyRow->addWidget(m_keyList);
    grid->addLayout(keyRow, 2, 0, 1, 2);

    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName("1185");
    auto* newTrack = new QPushButton("&New track", this);
    newTrack->setObjectName("3");
    // Push buttons in a dialog are auto-default; without this, Enter could press this button and
    // add a track instead of confirming the dialog.
    newTrack->setAutoDefault(false);
    auto* nameLabel = new QLabel("Na&me:", this);
    nameLabel->setBuddy(m_nameEdit);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_nameEdit, 1);
    nameRow->addWidget(newTrack);
    grid->addLayout(nameRow, 3, 0, 1, 2);
    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_firstList, &QListWidget::itemSelectionChanged, this, [this] { OnFirstSelected(); });
    connect(m_secondList, &QListWidget::itemSelectionChanged, this, [this] { OnSecondSelected(); });
    // activated comes only from a user's choice, so setCurrentIndex in InitDialog leaves m_key
    // alone. The key is read from the item data, not worked out from the row.
    connect(m_keyList, &QComboBox::activated, this,
            [this](int index) { m_key = index >= 0 ? m_keyList->itemData(index).toInt() : 0; });
    // clicked is not emitted by setChecked, so setting the box in InitDialog does not flip the
    // option. The flag is toggled rather than read from the box, which works because InitDialog
    // has put the two in step.
    connect(m_twoTracksBox, &QCheckBox::clicked, this, [this] {
        m_twoTracks = !m_twoTracks;
        OnTwoTracks();
    });
    connect(newTrack, &QPushButton::clicked, this, [this] { OnNewTrack(); });
}

CMidiNewTrackDialog::~CMidiNewTrackDialog() = default;

void CMidiNewTrackDialog::InitDialog() {
    m_nameEdit->setText(QString::fromStdString(m_name));
    if (m_twoTrackMode) {
        m_statics[TrackStatic]->hide();
        m_statics[FirstStatic]->show();
        FillKeyComboBox(*m_keyList, false, 0);
        // The row is 127 minus the key, so key 127 is row 0 and key 60 is row 67. A key outside 0
        // to 127 leaves the list without a choice.
        m_keyList->setCurrentIndex(m_key >= 0 && m_key <= 127 ? 127 - m_key : -1);
    } else {
        // With its box hidden the option cannot be clicked, so m_twoTracks keeps its value and the
        // second track keeps following the first.
        for (QWidget* control :
             std::initializer_list<QWidget*>{m_statics[FirstStatic], m_statics[SecondStatic],
                                             m_statics[KeyStatic], m_keyList, m_twoTracksBox, m_secondList})
            control->hide();
        // The first list takes the room of both.
        auto* grid = static_cast<QGridLayout*>(layout()->itemAt(0)->layout());
        // The list is taken out of its single cell first, then added again across both columns.
        grid->removeWidget(m_firstList);
        grid->addWidget(m_firstList, 1, 0, 1, 2);
    }
    Refresh();
    m_twoTracksBox->setChecked(m_twoTracks);
    OnTwoTracks();
}

bool CMidiNewTrackDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

// Runs at start and again after a track is added. It looks for a default only when no first track
// is set, so a track given by the opener or just created is kept.
void CMidiNewTrackDialog::Refresh() {
    CMidi* midi = m_document ? m_document->GetMidi() : nullptr;
    if (!m_firstTrack && midi) {
        // A format-0 sequence takes the first track of its first part, without the conductor test.
        // Other formats take the first track that is not a conductor; both loops stop as soon as
        // m_firstTrack is set.
        if (midi->GetFileFormat() == 0) {
            m_firstTrack = midi->GetPart(0) ? midi->GetPart(0)->GetTrack(0) : nullptr;
        } else {
            for (int p = 0; p < midi->GetPartCount() && !m_firstTrack; ++p)
                for (int t = 0; t < midi->GetPart(p)->GetTrackCount() && !m_firstTrack; ++t)
                    if (!midi->GetPart(p)->GetTrack(t)->IsConductor())
                        m_firstTrack = midi->GetPart(p)->GetTrack(t);
        }
    }
    if (!m_secondTrack)
        m_secondTrack = m_firstTrack;
    // Emptying a list can report a changed selection; unmuted, the handlers would then overwrite
    // the chosen tracks with null.
    m_filling = true;
    for (QListWidget* list : {m_firstList, m_secondList}) {
        list->setUpdatesEnabled(false);
        list->clear();
        for (int p = 0; midi && p < midi->GetPartCount(); ++p)
            for (int t = 0; t < midi->GetPart(p)->GetTrackCount(); ++t) {
                CMidiTrack* track = midi->GetPart(p)->GetTrack(t);
                auto* item = new QListWidgetItem(EntryText(*track), list);
                // Stored as void*, the same type SelectedTrack asks for; the two must change
                // together.
                item->setData(Qt::UserRole, QVariant::fromValue<void*>(track));
            }
        list->setUpdatesEnabled(true);
    }
    m_filling = false;
    m_keyList->setEnabled(m_twoTracks);
    m_secondList->setEnabled(m_twoTracks);
}

CMidiTrack* CMidiNewTrackDialog::SelectedTrack(const QListWidget& list) {
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? nullptr
                              : static_cast<CMidiTrack*>(selected.front()->data(Qt::UserRole).value<void*>());
}

// Selects a row without running the selection handlers; -1 or a row past the end only clears the
// selection. It ends by setting m_filling to false whatever it was before, so it must not be
// called from inside another muted stretch.
void CMidiNewTrackDialog::SelectRow(QListWidget& list, int row) {
    m_filling = true;
    list.clearSelection();
    if (row >= 0 && row < list.count()) {
        list.item(row)->setSelected(true);
        list.setCurrentRow(row);
    }
    m_filling = false;
}

void CMidiNewTrackDialog::OnFirstSelected() {
    if (m_filling)
        return;
    m_firstTrack = SelectedTrack(*m_firstList);
    if (!m_twoTracks) {
        m_secondTrack = m_firstTrack;
        const QList<QListWidgetItem*> selected = m_firstList->selectedItems();
        // Both lists are filled in the same order, so a row number of the first list names the
        // same track in the second.
        SelectRow(*m_secondList, selected.isEmpty() ? -1 : m_firstList->row(selected.front()));
    }
}

void CMidiNewTrackDialog::OnSecondSelected() {
    if (!m_filling)
        m_secondTrack = SelectedTrack(*m_secondList);
}

// Applies the current option to the controls and does not change it, so InitDialog can call it
// too. Switching the option off drops a separately chosen second track.
void CMidiNewTrackDialog::OnTwoTracks() {
    m_keyList->setEnabled(m_twoTracks);
    m_secondList->setEnabled(m_twoTracks);
    if (!m_twoTracks) {
        m_secondTrack = m_firstTrack;
        const QList<QListWidgetItem*> selected = m_firstList->selectedItems();
        SelectRow(*m_secondList, selected.isEmpty() ? -1 : m_firstList->row(selected.front()));
    }
}

void CMidiNewTrackDialog::OnNewTrack() {
    m_name = m_nameEdit->text().toStdString();
    CMidi* midi = m_document ? m_document->GetMidi() : nullptr;
    // Nothing is added to a format-0 sequence, but the typed name has already been stored.
    if (!midi || midi->GetFileFormat() == 0)
        return;
    // The new track goes right behind the first track, in the same part. With no first track, the
    // last track of the last part serves as reference.
    CMidiTrack* reference = m_firstTrack;
    if (!reference) {
        CMidiPart* last = midi->GetPart(midi->GetPartCount() - 1);
        reference = last ? last->GetTrack(last->GetTrackCount() - 1) : nullptr;
    }
    CMidiPart* part = reference ? reference->GetPart() : nullptr;
    if (!part)
        return;
    CMidiTrack* added = AddMidiTrack(m_document->GetTransaction(), part, reference->GetIndex() + 1, m_name);
    if (!added)
        return;
    // Set before Refresh, which then rebuilds the lists with the new track and skips its search
    // for a default. With two tracks on, the second track stays as it was.
    m_firstTrack = added;
    if (!m_twoTracks)
        m_secondTrack = added;
    Refresh();
    part->RelayoutScore();
    // The context need not be a CDocument; if it is not, the cast gives null and no views are
    // updated.
    if (auto* views = dynamic_cast<CDocument*>(m_document))
        views->UpdateAllViews(nullptr);
}

void CMidiNewTrackDialog::accept() {
    // The name is taken from the edit only here and in OnNewTrack, so GetName does not follow the
    // typing before that.
    m_name = m_nameEdit->text().toStdString();
    if (!m_twoTracks)
        m_secondTrack = m_firstTrack;
    QDialog::accept();
}
