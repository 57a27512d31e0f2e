/*
 * Lets the user choose how a MIDI sequence is quantized and laid out when it becomes a score. The
 * constructor builds the controls once, and DoModal then runs InitDialog, which fills them before
 * the dialog is shown. While it is open, the handlers keep the two grid lists, the none box and
 * the quantization radios consistent, writing both the member fields and the controls. accept
 * reads the controls back into the fields, from which the getters answer, with the grids converted
 * to ticks at the sequence's resolution.
 */
#include "ui/midi/Midi2ScoreDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "midi/model/Midi.h"
#include "platform/StringTable.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"

namespace {

// The order matters: GridTicks and IsTripletGrid rely on these positions. From index 1 up each
// grid is finer than the one before, and a triplet follows directly after its plain note, so the
// coupling can compare indexes and step by one between the kinds. Index 0 stands outside that
// order.
constexpr const char* kGridNames[CMidi2ScoreDialog::kGridCount] = {
    "1/128", "1/1", "1/2", "1/4", "1/8", "1/8 Triplet", "1/16", "1/16 Triplet", "1/32", "1/32 Triplet"};
// String table numbers for the caption of the second grid list, which changes with the
// quantization choice.
constexpr uint32_t kNoteOffText = 24617;
constexpr uint32_t kNoteDurationText = 24618;
// The coupling of the two grid lists settles after one move each way; the cap only guards the recursion.
constexpr int kMaxCouplingDepth = 4;

} // namespace

// The sequence is kept as a plain pointer and not owned, so it must outlive the dialog's use of
// it. It may be null, in which case the default resolution applies.
CMidi2ScoreDialog::CMidi2ScoreDialog(CMidi* midi, QWidget* parent) : QDialog(parent), m_midi(midi) {
    setWindowTitle("MIDI To ZUD");
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CMidi2ScoreDialog::~CMidi2ScoreDialog() = default;

int32_t CMidi2ScoreDialog::GridTicks(int index, int32_t ticksPerQuarter) {
    // A whole note is four quarters. The 64-bit product cannot overflow, and a negative resolution
    // counts as 0.
    const int64_t whole = int64_t(std::max(ticksPerQuarter, 0)) * 4;
    int64_t ticks = 0;
    switch (index) {
    case 1:
        ticks = whole;
        break;
    case 2:
        ticks = whole / 2;
        break;
    case 3:
        ticks = whole / 2 / 2;
        break;
    case 4:
        ticks = whole / 2 / 2 / 2;
        break;
    case 5:
        // Multiplying by 2 before dividing by 3 keeps the rounding small. At 480 ticks per quarter
        // the whole note is 1920, the eighth 240 and its triplet 480 / 3 = 160.
        ticks = whole / 2 / 2 / 2 * 2 / 3;
        break;
    case 6:
        ticks = whole / 2 / 2 / 2 / 2;
        break;
    case 7:
        ticks = whole / 2 / 2 / 2 / 2 * 2 / 3;
        break;
    case 8:
        ticks = whole / 2 / 2 / 2 / 2 / 2;
        break;
    case 9:
        ticks = whole / 2 / 2 / 2 / 2 / 2 * 2 / 3;
        break;
    default:
        // A 128th is 15 ticks at 480 per quarter, but the division truncates, so a resolution
        // below 32 gives 0.
        ticks = whole / 2 / 2 / 2 / 2 / 2 / 2 / 2;
        break;
    }
    // A very large resolution can push the whole or half note past 32 bits, so the result is
    // capped instead of wrapping.
    return int32_t(std::min<int64_t>(ticks, std::numeric_limits<int32_t>::max()));
}

int32_t CMidi2ScoreDialog::GetNoteOnGrid() const {
    return GridTicks(m_noteOnGrid, m_midi ? m_midi->GetResolution() : CMidi::kDefaultResolution);
}

int32_t CMidi2ScoreDialog::GetDurationGrid() const {
    return GridTicks(m_durationGrid, m_midi ? m_midi->GetResolution() : CMidi::kDefaultResolution);
}

void CMidi2ScoreDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);

    auto* quantization = new QGroupBox("Quantization", this);
    auto* grid = new QGridLayout(quantization);
    m_noneBox = MakeMidiDialogBox(this, "&None", 1040);
    grid->addWidget(m_noneBox, 0, 0, 1, 2);
    m_noteOnLabel = new QLabel("NoteOn", this);
    m_noteOnLabel->setObjectName("1089");
    m_noteOnList = MakeMidiDialogList(this, 1136);
    m_durationLabel = new QLabel(QString::fromStdString(LoadString(kNoteOffText)), this);
    m_durationLabel->setObjectName("1088");
    m_durationList = MakeMidiDialogList(this, 1137);
    for (QComboBox* list : {m_noteOnList, m_durationList})
        for (const char* name : kGridNames)
            list->addItem(name);
    grid->addWidget(m_noteOnLabel, 1, 0);
    grid->addWidget(m_noteOnList, 1, 1);
    grid->addWidget(m_durationLabel, 2, 0);
    grid->addWidget(m_durationList, 2, 1);
    m_noteOffRadio = MakeMidiDialogRadio(this, "NoteOn / Note&Off", 1059);
    m_durationRadio = MakeMidiDialogRadio(this, "NoteOn / Note&Duration", 1060);
    // Both sets of radios end up in the same group box, where Qt would make all five exclusive of
    // one another. Separate button groups let one quantization choice and one length choice be
    // checked together.
    auto* quantizeGroup = new QButtonGroup(this);
    quantizeGroup->addButton(m_noteOffRadio);
    quantizeGroup->addButton(m_durationRadio);
    grid->addWidget(m_noteOffRadio, 3, 0, 1, 2);
    grid->addWidget(m_durationRadio, 4, 0, 1, 2);
    auto* lengthGroup = new QButtonGroup(this);
    const char* lengthTexts[3] = {"S&horten", "&Lengthen", "&Justify"};
    auto* lengthRow = new QHBoxLayout;
    // The position in this array is the length mode that the getter reports, so the order of the
    // texts must stay.
    for (int i = 0; i < 3; ++i) {
        m_lengthRadios[i] = MakeMidiDialogRadio(this, lengthTexts[i], 1061 + i);
        lengthGroup->addButton(m_lengthRadios[i]);
        lengthRow->addWidget(m_lengthRadios[i]);
    }
    grid->addLayout(lengthRow, 5, 0, 1, 2);
    columns->addWidget(quantization);

    auto* options = new QGroupBox("Options", this);
    auto* right = new QGridLayout(options);
    m_smoothBox = MakeMidiDialogBox(this, "Smooth &Voices", 1044);
    m_channelBox = MakeMidiDialogBox(this, "By MIDI &Channel", 1042);
    m_tupletBox = MakeMidiDialogBox(this, "Interpret &Tuplets", 1041);
    m_beatsBox = MakeMidiDialogBox(this, "Divide by &Beats", 1043);
    int row = 0;
    for (QCheckBox* box : {m_smoothBox, m_channelBox, m_tupletBox, m_beatsBox})
        right->addWidget(box, row++, 0, 1, 2);
    m_voicesList = MakeMidiDialogList(this, 1140);
    for (const char* text : {"1", "2", "3", "4"})
        m_voicesList->addItem(text);
    m_measuresList = MakeMidiDialogList(this, 1138);
    for (const char* text : {"Auto", "1", "2", "3", "4", "5", "6"})
        m_measuresList->addItem(text);
    // Left empty here because its entries depend on the systems-per-page count, which InitDialog
    // reads.
    m_pagesList = MakeMidiDialogList(this, 1139);
    const std::pair<const char*, QComboBox*> lists[] = {{"Maximum voices", m_voicesList},
                                                        {"Measures per S&ystem", m_measuresList},
                                                        {"Systems per &Page", m_pagesList}};
    for (const auto& [text, list] : lists) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(list);
        right->addWidget(label, row, 0);
        right->addWidget(list, row++, 1);
    }
    columns->addWidget(options);
    layout->addWidget(CreateOkCancelButtons(*this));

    // The activated signal comes only from a choice by the user, not from setCurrentIndex. A list
    // moved by code therefore needs its handler called explicitly, which the coupling does.
    connect(m_noteOnList, &QComboBox::activated, this, [this](int index) {
        m_noteOnGrid = index;
        OnNoteOnGrid(0);
    });
    connect(m_durationList, &QComboBox::activated, this, [this](int index) {
        m_durationGrid = index;
        OnDurationGrid(0);
    });
    connect(m_noneBox, &QCheckBox::clicked, this, [this] { OnNone(); });
    connect(m_noteOffRadio, &QRadioButton::clicked, this, [this] { OnNoteOffOrDuration(); });
    connect(m_durationRadio, &QRadioButton::clicked, this, [this] { OnNoteOffOrDuration(); });
    for (int i = 0; i < 3; ++i)
        connect(m_lengthRadios[i], &QRadioButton::clicked, this, [this, i] { m_lengthMode = i; });
}

// Sets field and box together, since accept takes the value back from the box.
void CMidi2ScoreDialog::SetInterpretTuplets(bool on) {
    m_interpretTuplets = on;
    m_tupletBox->setChecked(on);
}

// Smooth voices, divide by beats and the none state come from the fields, while the other options
// return to their defaults at each run.
void CMidi2ScoreDialog::InitDialog() {
    m_noteOnGrid = m_durationGrid = kDefaultGrid;
    m_noteOnList->setCurrentIndex(m_noteOnGrid);
    m_durationList->setCurrentIndex(m_durationGrid);
    SetInterpretTuplets(false);
    m_tupletBox->setEnabled(false);
    m_noteOffOrDuration = 0;
    m_noteOffRadio->setChecked(true);
    OnNoteOffOrDuration();
    m_lengthMode = 2;
    m_lengthRadios[2]->setChecked(true);
    m_smoothBox->setChecked(m_smoothVoices);
    m_beatsBox->setChecked(m_divideByBeats);
    // The channel split only means something for a format-0 file, whose one track holds every channel.
    const bool formatZero = m_midi && m_midi->GetFileFormat() == 0;
    m_byMidiChannel = formatZero;
    m_channelBox->setChecked(formatZero);
    m_channelBox->setEnabled(formatZero);
    m_maximumVoices = 0;
    m_voicesList->setCurrentIndex(0);
    // The box must be set first because OnNone reads its state from it. OnNone also resets both
    // grids, so the tuplet option is derived again further down.
    m_noneBox->setChecked(m_none);
    OnNone();
    m_measuresPerSystem = 3;
    m_measuresList->setCurrentIndex(3);
    m_systemsPerPage = 0;
    // Emptied first so that a second run doesn't append the numbers twice.
    m_pagesList->clear();
    m_pagesList->addItem("Auto");
    for (int32_t i = 1; i <= m_systemsPerPageCount; ++i)
        m_pagesList->addItem(QString::number(i));
    m_pagesList->setCurrentIndex(0);
    SetInterpretTuplets(IsTripletGrid(m_noteOnGrid));
    m_tupletBox->setEnabled(false);
}

// Adjusts the duration grid to a new note-on grid. From 6 and 6, choosing 4 moves the duration to
// 4, because it may not be finer. Choosing 7 gives min(7, 6 + 1) = 7, so both become triplets.
void CMidi2ScoreDialog::OnNoteOnGrid(int depth) {
    if (m_noteOnGrid == 0) {
        m_noneBox->setChecked(true);
        OnNone();
        return;
    }
    const int g1 = m_noteOnGrid;
    const int g2 = m_durationGrid;
    SetInterpretTuplets(IsTripletGrid(g1));
    // Stays -1 when the two grids already agree in kind and order, and then nothing moves.
    int moved = -1;
    if (IsTripletGrid(g1) && !IsTripletGrid(g2))
        moved = std::min(g1, g2 + 1);
    else if (!IsTripletGrid(g1) && IsTripletGrid(g2))
        moved = std::min(g1, g2 - 1);
    else if (g1 < g2)
        moved = g1;
    if (moved < 0 || moved == g2 || depth >= kMaxCouplingDepth)
        return;
    m_durationGrid = moved;
    m_durationList->setCurrentIndex(moved);
    // The duration handler checks the new pair in turn and may move the note-on grid once more.
    OnDurationGrid(depth + 1);
}

// The mirror of OnNoteOnGrid: here the duration grid leads and the note-on grid becomes finer
// where needed. From 6 and 6, choosing duration 5 gives max(6 + 1, 5) = 7, a sixteenth triplet
// over an eighth triplet.
void CMidi2ScoreDialog::OnDurationGrid(int depth) {
    // The finest grid chosen in either list stands for no quantization.
    if (m_durationGrid == 0) {
        m_noneBox->setChecked(true);
        OnNone();
        return;
    }
    const int g1 = m_noteOnGrid;
    const int g2 = m_durationGrid;
    SetInterpretTuplets(IsTripletGrid(g2));
    int moved = -1;
    if (IsTripletGrid(g1) && !IsTripletGrid(g2))
        moved = std::max(g1 - 1, g2);
    else if (!IsTripletGrid(g1) && IsTripletGrid(g2))
        moved = std::max(g1 + 1, g2);
    else if (g2 > g1)
        moved = g2;
    if (moved < 0 || moved == g1 || depth >= kMaxCouplingDepth)
        return;
    m_noteOnGrid = moved;
    m_noteOnList->setCurrentIndex(moved);
    OnNoteOnGrid(depth + 1);
}

// Switching to none puts both lists on index 0. Switching back selects the default grid, not the
// earlier choices.
void CMidi2ScoreDialog::OnNone() {
    m_none = m_noneBox->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_noteOffRadio, m_durationRadio, m_lengthRadios[0], m_lengthRadios[1], m_lengthRadios[2],
             m_noteOnList, m_durationList, m_noteOnLabel, m_durationLabel})
        control->setEnabled(!m_none);
    m_tupletBox->setChecked(m_interpretTuplets);
    const int grid = m_none ? 0 : kDefaultGrid;
    m_noteOnGrid = m_durationGrid = grid;
    m_noteOnList->setCurrentIndex(grid);
    m_durationList->setCurrentIndex(grid);
    // The loop above enabled the length radios too, so they are disabled again here if note-off is
    // selected. With none checked this call is skipped, as it could enable them.
    if (!m_none)
        OnNoteOffOrDuration();
}

void CMidi2ScoreDialog::OnNoteOffOrDuration() {
    m_noteOffOrDuration = m_noteOffRadio->isChecked() ? 0 : 1;
    // Shorten, lengthen and justify can be chosen only when durations are quantized.
    for (QRadioButton* radio : m_lengthRadios)
        radio->setEnabled(m_noteOffOrDuration == 1);
    m_durationLabel->setText(
        QString::fromStdString(LoadString(m_noteOffOrDuration == 0 ? kNoteOffText : kNoteDurationText)));
}

// The systems-per-page count must be set before this call, because InitDialog builds the list from
// it.
bool CMidi2ScoreDialog::DoModal() {
    InitDialog();
    return RunMidiDialog(*this);
}

// The fields are filled before the base class ends the dialog. An empty selection is reported as
// -1 and stored as 0.
void CMidi2ScoreDialog::accept() {
    m_smoothVoices = m_smoothBox->isChecked();
    m_byMidiChannel = m_channelBox->isChecked();
    m_interpretTuplets = m_tupletBox->isChecked();
    m_divideByBeats = m_beatsBox->isChecked();
    m_none = m_noneBox->isChecked();
    m_noteOnGrid = std::max(m_noteOnList->currentIndex(), 0);
    m_durationGrid = std::max(m_durationList->currentIndex(), 0);
    m_maximumVoices = std::max(m_voicesList->currentIndex(), 0);
    m_noteOffOrDuration = m_noteOffRadio->isChecked() ? 0 : 1;
    for (int i = 0; i < 3; ++i)
        if (m_lengthRadios[i]->isChecked())
            m_lengthMode = i;
    m_measuresPerSystem = std::max(m_measuresList->currentIndex(), 0);
    m_systemsPerPage = std::max(m_pagesList->currentIndex(), 0);
    QDialog::accept();
}
