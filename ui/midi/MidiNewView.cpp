#include "ui/midi/MidiNewView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/model/DocumentContext.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"

namespace {

// The view kinds the combo offers, by index; the last one is taken out when the dialog opens.
constexpr const char* kKindNames[] = {"Piano Roll", "Event List", "Track Overview", "Karaoke"};
constexpr int32_t kOverviewKind = 2;
constexpr int32_t kKaraokeKind = 3;

// The track an entry carries, kept as its item data.
CMidiTrack* EntryTrack(const QListWidgetItem* item) {
    return item != nullptr ? static_cast<CMidiTrack*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

} // namespace

CMidiNewView::CMidiNewView(CDocumentContext* document, QWidget* parent)
    : QDialog(parent), m_document(document) {
    setWindowTitle("MIDI Views");
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* kindLabel = new QLabel("&View:", this);
    m_kinds = MakeMidiDialogList(this, kKindCombo);
    for (const char* name : kKindNames)
        m_kinds->addItem(QString::fromUtf8(name));
    kindLabel->setBuddy(m_kinds);
    auto* listLabel = new QLabel("&Shows:", this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(kEntryList));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(DialogUnitsToPixels(*this, 160), DialogUnitsToPixels(*this, 90));
    listLabel->setBuddy(m_list);
    layout->addWidget(kindLabel);
    layout->addWidget(m_kinds);
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);
    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_kinds, &QComboBox::activated, this, [this] { OnKindChanged(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        m_selected = chosen.isEmpty() ? -1 : m_list->row(chosen.front());
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

CMidiNewView::~CMidiNewView() = default;

void CMidiNewView::InitDialog() {
    // The karaoke view is not offered; the remaining indexes are the view kinds.
    if (m_kinds->count() > kKaraokeKind)
        m_kinds->removeItem(kKaraokeKind);
    m_kinds->setCurrentIndex(m_kind >= 0 && m_kind < m_kinds->count() ? m_kind : 0);
    OnKindChanged();
}

bool CMidiNewView::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

void CMidiNewView::OnKindChanged() {
    const int32_t kind = std::max(m_kinds->currentIndex(), 0);
    CMidi* midi = m_document != nullptr ? m_document->GetMidi() : nullptr;
    // Whatever was chosen before, the kind's default track: the sequence's first track, or for the piano
    // roll the first track that is not a part's first track. A walk along the tracks ends at the last one.
    m_track = nullptr;
    if (midi != nullptr) {
        m_track = midi->GetNextTrack(nullptr);
        if (kind == 0)
            while (m_track != nullptr && m_track->IsConductor())
                m_track = midi->GetNextTrack(m_track);
    }
    FillList(kind);
}

void CMidiNewView::FillList(int32_t kind) {
    CMidi* midi = m_document != nullptr ? m_document->GetMidi() : nullptr;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_selected = -1;
    auto add = [this](const std::string& text, CMidiTrack* track) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(track)));
        if (track == m_track && m_list->selectedItems().isEmpty())
            item->setSelected(true);
    };
    for (int p = 0; midi != nullptr && p < midi->GetPartCount(); ++p) {
        CMidiPart* part = midi->GetPart(p);
        if (part == nullptr || part->GetTrackCount() == 0)
            continue;
        if (kind == kOverviewKind) {
            // A part without a name shows its caption, so no entry is blank.
            const std::string name = part->GetName();
            add(name.empty() ? part->GetCaption(false) : name, part->GetTrack(0));
            continue;
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            // A part's first track shows only in the first part; the piano roll shows it only for a
            // sequence read from a format-0 file, whose only track it is.
            if (track == nullptr ||
                (track->IsConductor() && (p > 0 || (kind == 0 && midi->GetFileFormat() != 0))))
                continue;
            add(track->GetDisplayName(false), track);
        }
    }
    m_list->setUpdatesEnabled(true);
    if (m_list->selectedItems().isEmpty() && m_list->count() > 0)
        m_list->item(0)->setSelected(true);
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    m_selected = chosen.isEmpty() ? -1 : m_list->row(chosen.front());
    if (!chosen.isEmpty())
        m_list->setCurrentItem(chosen.front());
    m_kinds->setCurrentIndex(kind);
    m_track = SelectedTrack();
    m_list->setEnabled(kind != kKaraokeKind);
}

CMidiTrack* CMidiNewView::SelectedTrack() const {
    return m_selected >= 0 ? EntryTrack(m_list->item(m_selected)) : nullptr;
}

void CMidiNewView::accept() {
    m_kind = std::max(m_kinds->currentIndex(), 0);
    m_track = SelectedTrack();
    QDialog::accept();
}
