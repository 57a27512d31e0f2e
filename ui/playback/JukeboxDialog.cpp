/*
 * Lets the user edit the jukebox's play list in a modal dialog and shows a small floating window
 * while the list plays. Both windows work on the shared jukebox and own a message target through
 * which notices reach them; the target has to be unregistered before it is destroyed. Every list
 * edit in the dialog changes the jukebox's own vector first and then refills the list box, so row
 * numbers and vector indices stay equal. The floating window starts the list at its first show,
 * redraws its texts on the jukebox's notices, and ends the list once through OnStop, whichever way
 * the user leaves it.
 */
#include "ui/playback/JukeboxDialog.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Jukebox.h"
#include "midi/playback/MidiPlayback.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/midi/MidiDialogRun.h"

namespace {

// The controller's notices to its listeners (WM_USER, WM_USER + 1).
constexpr uint32_t kPlaybackStarted = CJukebox::kMessageStarted, kPlaybackStopped = CJukebox::kMessageStopped;
// Shown where there is no piece.
constexpr const char* kNoPiece = "----";

// Set by the constructor and cleared by OnStop or the destructor, both of which check that it
// still points at themselves, so a window on its way out cannot clear a newer one.
CJukeboxFloating* g_floating = nullptr;

// A null patterns field marks a label that already carries its own pattern in brackets.
struct SFileFilter {
    const char* label;
    const char* patterns;
};
// The order matters: AskJukeboxFiles preselects the entry at index 0.
constexpr SFileFilter kFileFilters[] = {
    {"Quillora Files", "*.zud"},  {"MIDI Files", "*.rmi *.mid"},
    {"NIFFs", "*.nif"},           {"Music XML", "*.xml *.musicxml *.mxl"},
    {"All files (*.*)", nullptr},
};

// The id becomes the object name, which is how a button can be looked up by number. Auto-default
// is off because a QDialog otherwise makes the focused button the default one, and Enter would
// then press "Remove" or "Move up" instead of "Play this list".
QPushButton* MakeButton(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

// With id 0 the label stays unnamed, which suits fixed texts that nobody looks up.
QLabel* MakeText(QWidget* parent, const char* text, int id = 0) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    if (id != 0)
        label->setObjectName(QString::number(id));
    return label;
}

// Asks for files to add: several may be chosen. Empty when cancelled.
std::vector<std::string> AskJukeboxFiles(QWidget* parent) {
    SUiQuestion question;
    question.kind = SUiQuestion::OpenFileChooser;
    question.filters = CJukeboxDialog::GetFileFilters();
    question.filter = 0;
    SUiAnswer answer;
    // The result travels through the captured answer; the 0 returned on each path carries no
    // information about the user's choice.
    RunDialogRequest([&] {
        // An installed answerer gets the question and replies in place of the user, so no file
        // dialog opens on this path.
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            answer = answerer->Answer(question);
            return 0;
        }
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix("zud");
        QStringList filters;
        for (const std::string& text : question.filters)
            filters.push_back(QString::fromStdString(text));
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[question.filter]);
        if (dialog.exec() != QDialog::Accepted) {
            answer.button = MessageBoxResult::Cancel;
            return 0;
        }
        answer.button = MessageBoxResult::Ok;
        for (const QString& file : dialog.selectedFiles())
            answer.paths.push_back(file.toStdString());
        return 0;
    });
    // Whatever else the answer holds, paths count only together with Ok. An empty result therefore
    // covers both a cancelled dialog and no choice, and OnAddFile needs a single test.
    return answer.button == MessageBoxResult::Ok ? answer.paths : std::vector<std::string>{};
}

} // namespace

// ---- The "Jukebox" dialog

CJukeboxDialog::CJukeboxDialog(QWidget* parent) : QDialog(parent), m_window(CreateMessageTarget()) {
    setWindowTitle("Jukebox");
    setObjectName(QString::number(kTemplateId));
    CJukebox* jukebox = GetJukebox(true);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(kPlayList));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(DialogUnitsToPixels(*this, 170), DialogUnitsToPixels(*this, 90));
    top->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    top->addLayout(side);
    // Each row ties a button's text and id to its handler, and the loop below adds them to the
    // side column in this order.
    const struct {
        const char* text;
        int id;
        void (CJukeboxDialog::*handler)();
    } kListButtons[] = {{"Add a file", kAddFile, &CJukeboxDialog::OnAddFile},
                        {"Remove", kRemove, &CJukeboxDialog::OnRemove},
                        {"Move up", kMoveUp, &CJukeboxDialog::OnMoveUp},
                        {"Move down", kMoveDown, &CJukeboxDialog::OnMoveDown}};
    for (const auto& entry : kListButtons) {
        QPushButton* button = MakeButton(this, entry.text, entry.id);
        connect(button, &QPushButton::clicked, this, entry.handler);
        side->addWidget(button);
    }
    side->addStretch();

    auto* pauseRow = new QHBoxLayout;
    layout->addLayout(pauseRow);
    pauseRow->addWidget(MakeText(this, "Pause between files"));
    m_pause = new QSlider(Qt::Horizontal, this);
    m_pause->setObjectName(QString::number(kPauseSlider));
    m_pause->setRange(0, CJukebox::kMaxPauseSeconds);
    m_pause->setPageStep(1);
    m_pause->setTickPosition(QSlider::TicksBelow);
    m_pause->setTickInterval(1);
    m_pause->setMinimumWidth(DialogUnitsToPixels(*this, 80));
    pauseRow->addWidget(m_pause, 1);
    m_pauseValue = MakeText(this, "");
    m_pauseValue->setMinimumWidth(DialogUnitsToPixels(*this, 8));
    m_pauseValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pauseRow->addWidget(m_pauseValue);
    pauseRow->addWidget(MakeText(this, "seconds"));
    connect(m_pause, &QSlider::valueChanged, this, [this](int value) { ShowPauseValue(value); });
    m_pause->setValue(jukebox->GetPauseSeconds());
    // QSlider emits valueChanged only when the value really changes. A new slider stands at 0, so
    // a stored pause of 0 seconds would emit nothing and leave the label empty without this call.
    ShowPauseValue(m_pause->value());

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    m_play = MakeButton(this, "Play this list", kPlay);
    m_play->setDefault(true);
    buttons->addWidget(m_play);
    QPushButton* close = MakeButton(this, "Close Jukebox", kClose);
    buttons->addWidget(close);
    connect(m_play, &QPushButton::clicked, this, &CJukeboxDialog::accept);
    connect(close, &QPushButton::clicked, this, &CJukeboxDialog::reject);

    // The dialog hears from the controller when playing starts and stops.
    m_window->SetMessageHandler(
        [this](uint32_t message, uintptr_t, intptr_t) { OnControllerMessage(message); });
    // The handler is in place before the target is registered, and the button is brought up to
    // date after that, so a start or stop around this moment is not missed.
    GetMidiPlayback()->AddListener(m_window.get());
    m_listening = true;
    UpdatePlayButton();
    FillList(-1);
}

CJukeboxDialog::~CJukeboxDialog() {
    StopListening();
}

// Turns the table into the form QFileDialog parses: "MIDI Files" with "*.rmi *.mid" becomes "MIDI
// Files (*.rmi *.mid)", while "All files (*.*)" is passed on as it stands.
std::vector<std::string> CJukeboxDialog::GetFileFilters() {
    std::vector<std::string> filters;
    for (const SFileFilter& filter : kFileFilters)
        filters.push_back(filter.patterns ? std::string(filter.label) + " (" + filter.patterns + ")"
                                          : std::string(filter.label));
    return filters;
}

bool CJukeboxDialog::DoModal() {
    return RunMidiDialog(*this);
}

// Runs from done() and again from the destructor; the flag makes the second call do nothing. The
// controller is looked up rather than created, since one that no longer exists has no listener to
// remove.
void CJukeboxDialog::StopListening() {
    if (!m_listening)
        return;
    m_listening = false;
    if (CMidiPlayback* playback = FindMidiPlayback())
        playback->RemoveListener(m_window.get());
}

void CJukeboxDialog::OnControllerMessage(uint32_t message) {
    if (message == kPlaybackStarted || message == kPlaybackStopped)
        UpdatePlayButton();
}

// Without a controller nothing can be playing, so the button is enabled. accept() calls this as
// well and then reads the button's state as its answer.
void CJukeboxDialog::UpdatePlayButton() {
    CMidiPlayback* playback = FindMidiPlayback();
    m_play->setEnabled(playback == nullptr || !playback->IsPlaying());
}

void CJukeboxDialog::ShowPauseValue(int seconds) {
    m_pauseValue->setText(QString::number(seconds));
}

// Rebuilds the box from the jukebox instead of patching single rows. A select outside the new
// list, such as -1 or a row that has gone, leaves nothing selected.
void CJukeboxDialog::FillList(int select) {
    CJukebox* jukebox = GetJukebox(true);
    m_list->clear();
    for (int i = 0; i < jukebox->GetEntryCount(); ++i)
        m_list->addItem(QString::fromStdString(jukebox->GetEntryName(i)));
    if (select >= 0 && select < m_list->count()) {
        m_list->setCurrentRow(select);
    } else {
        // The current row and the selection are separate in Qt, and GetSelection reads the
        // selection, so both are reset.
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
}

int CJukeboxDialog::GetSelection() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

void CJukeboxDialog::OnAddFile() {
    const std::vector<std::string> paths = AskJukeboxFiles(this);
    if (paths.empty())
        return;
    // New paths go at the end of the list, so the row selected before the insertion still names
    // the same entry afterwards.
    const int selection = GetSelection();
    // This is a reference to the jukebox's own vector, not a copy: the edit takes effect at once
    // and closing the dialog does not undo it.
    std::vector<std::string>& list = GetJukebox(true)->GetPlayList();
    list.insert(list.end(), paths.begin(), paths.end());
    FillList(selection);
}

void CJukeboxDialog::OnRemove() {
    const int selection = GetSelection();
    std::vector<std::string>& list = GetJukebox(true)->GetPlayList();
    if (selection < 0 || selection >= int(list.size()))
        return;
    // The first entry with the selected path goes, which is the selected one unless the path is listed twice.
    const std::string path = list[size_t(selection)];
    // The path was just read from this list, so the search cannot fail and erase never receives
    // end().
    list.erase(std::find(list.begin(), list.end(), path));
    FillList(-1);
}

void CJukeboxDialog::OnMoveUp() {
    const int selection = GetSelection();
    std::vector<std::string>& list = GetJukebox(true)->GetPlayList();
    // Row 0 has nothing above it, and -1 means no selection; both are caught by the test against
    // 1.
    if (selection < 1 || selection >= int(list.size()))
        return;
    std::swap(list[size_t(selection)], list[size_t(selection - 1)]);
    // The selection follows the moved entry, so repeated clicks carry the same piece further up:
    // row 3 goes to 2, then to 1.
    FillList(selection - 1);
}

void CJukeboxDialog::OnMoveDown() {
    const int selection = GetSelection();
    std::vector<std::string>& list = GetJukebox(true)->GetPlayList();
    // Refuses the last row as well as no selection: with three entries, row 2 gives 2 + 1 >= 3.
    if (selection < 0 || selection + 1 >= int(list.size()))
        return;
    std::swap(list[size_t(selection)], list[size_t(selection + 1)]);
    FillList(selection + 1);
}

void CJukeboxDialog::accept() {
    // The list is played only while nothing else plays.
    UpdatePlayButton();
    if (!m_play->isEnabled())
        return;
    // The pause has to be stored before the base call, because that call ends the modal run and
    // the caller may go on to play the list.
    GetJukebox(true)->SetPauseSeconds(std::clamp(m_pause->value(), 0, int(CJukebox::kMaxPauseSeconds)));
    QDialog::accept();
}

// QDialog's accept() and reject() both end in done(), so unregistering here covers both buttons
// and Escape.
void CJukeboxDialog::done(int result) {
    StopListening();
    QDialog::done(result);
}

// ---- The floating window's buttons

CJukeboxButton::CJukeboxButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
}

void CJukeboxButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // Holding the key down produces repeated presses; only the first one counts, otherwise the
        // pause would flip on and off. The repeats are still accepted so that they go no further.
        if (!event->isAutoRepeat())
            emit SpacePressed();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CJukeboxButton::keyReleaseEvent(QKeyEvent* event) {
    // A button clicks when the space bar is released: the space bar is the window's, so it never clicks.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}

// ---- The floating window

CJukeboxFloating::CJukeboxFloating(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint), m_window(CreateMessageTarget()) {
    g_floating = this;
    setWindowTitle("Jukebox");
    setObjectName(QString::number(kTemplateId));
    setModal(false);

    // The window has no caption: its face is a raised panel that the user drags it by (presses on the panel
    // and its texts reach the window).
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* face = new QFrame(this);
    face->setFrameShape(QFrame::Panel);
    face->setFrameShadow(QFrame::Raised);
    face->setLineWidth(2);
    outer->addWidget(face);
    auto* layout = new QGridLayout(face);
    layout->addWidget(MakeText(this, "Now playing:"), 0, 0);
    m_nowPlaying = MakeText(this, "", kNowPlaying);
    layout->addWidget(m_nowPlaying, 0, 1, 1, 2);
    layout->addWidget(MakeText(this, "Next up:"), 1, 0);
    m_nextUp = MakeText(this, "", kNextUp);
    layout->addWidget(m_nextUp, 1, 1, 1, 2);
    m_loading = MakeText(this, "Loading. Please wait...", kLoading);
    layout->addWidget(m_loading, 2, 0, 1, 3);
    for (QLabel* text : {m_nowPlaying, m_nextUp}) {
        text->setMinimumWidth(DialogUnitsToPixels(*this, 100));
        text->hide();
    }
    m_loading->hide();
    m_pause = new CJukeboxButton(QString::fromStdString(LoadString(kStringPause)), this);
    m_pause->setObjectName(QString::number(kPause));
    auto* stop = new CJukeboxButton("Stop", this);
    stop->setObjectName(QString::number(kStop));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pause);
    buttons->addWidget(stop);
    layout->addLayout(buttons, 3, 0, 1, 3);
    layout->setColumnStretch(2, 1);

    connect(m_pause, &QPushButton::clicked, this, &CJukeboxFloating::OnPause);
    connect(stop, &QPushButton::clicked, this, &CJukeboxFloating::OnStop);
    connect(m_pause, &CJukeboxButton::SpacePressed, this, &CJukeboxFloating::OnPause);
    // The Stop button's space bar also leads to OnPause, so the key means the same whichever
    // button has the focus.
    connect(stop, &CJukeboxButton::SpacePressed, this, &CJukeboxFloating::OnPause);

    m_window->SetMessageHandler([this](uint32_t notice, uintptr_t, intptr_t) { OnNotice(notice); });
}

CJukeboxFloating::~CJukeboxFloating() {
    // The jukebox is asked for without creating one, and the target is taken off its listeners
    // while it still exists: m_window is destroyed after this body. After OnStop the listener has
    // already been removed.
    if (CJukebox* jukebox = GetJukebox(false))
        jukebox->RemoveListener(m_window.get());
    if (g_floating == this)
        g_floating = nullptr;
}

CJukeboxFloating* CJukeboxFloating::GetInstance() {
    return g_floating;
}

void CJukeboxFloating::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event each time the window reappears; the flag keeps a later one from
    // registering and starting again.
    if (m_started)
        return;
    m_started = true;
    // A list that already plays is only joined: the jukebox then just tells where it stands.
    GetJukebox(true)->AddListenerAndStart(m_window.get());
}

void CJukeboxFloating::OnNotice(uint32_t notice) {
    switch (notice) {
    case CJukebox::kNoticeRefresh:
        Refresh();
        break;
    case CJukebox::kNoticeLoading:
        m_loading->show();
        break;
    case CJukebox::kNoticeLoaded:
        m_loading->hide();
        break;
    default:
        break;
    }
}

void CJukeboxFloating::Refresh() {
    CJukebox* jukebox = GetJukebox(false);
    // An empty name, or no jukebox at all, is shown as dashes.
    const auto name = [jukebox](int index) {
        const std::string text = jukebox != nullptr ? jukebox->GetEntryName(index) : std::string();
        return QString::fromStdString(text.empty() ? kNoPiece : text);
    };
    const int current = jukebox != nullptr ? jukebox->GetCurrentIndex() : -1;
    m_nowPlaying->setText(name(current));
    // The next piece is the one after the current index. With the index at 2 the window shows
    // entries 2 and 3; with -1 it shows entry 0 as the next one.
    m_nextUp->setText(name(current + 1));
    m_nowPlaying->show();
    m_nextUp->show();
}

void CJukeboxFloating::OnPause() {
    if (m_stopped)
        return;
    // TogglePause returns the new state. The button names what the next press will do, so it reads
    // as resume while the jukebox is paused.
    const bool pausing = GetJukebox(true)->TogglePause();
    m_pause->setText(QString::fromStdString(LoadString(pausing ? kStringResume : kStringPause)));
}

void CJukeboxFloating::OnStop() {
    if (m_stopped)
        return;
    // Set first, so that a second Stop, Escape or space bar arriving before the deferred deletion
    // finds the work done and returns.
    m_stopped = true;
    if (CJukebox* jukebox = GetJukebox(false))
        jukebox->RemoveListenerAndStop(m_window.get());
    // g_floating still points here during the emission. A queued receiver runs after this method
    // has returned and so finds no open instance.
    emit CommandPosted(kJukeboxCommand);
    // The window stops being the instance at once and goes when control returns to the event loop.
    if (g_floating == this)
        g_floating = nullptr;
    hide();
    deleteLater();
}

// The base method is not called, because OnStop already hides the window and schedules its
// deletion.
void CJukeboxFloating::reject() {
    OnStop();
}

void CJukeboxFloating::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat())
            OnPause();
        event->accept();
        return;
    }
    // Escape passes through here to QDialog, which calls reject() and so stops the list.
    QDialog::keyPressEvent(event);
}

void CJukeboxFloating::mousePressEvent(QMouseEvent* event) {
    // A drag starts only if no widget holds the mouse already. The grab keeps the moves coming
    // when the cursor outruns this small window.
    if (event->button() == Qt::LeftButton && QWidget::mouseGrabber() == nullptr) {
        m_dragCursor = event->globalPosition().toPoint();
        m_dragging = true;
        grabMouse();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CJukeboxFloating::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const QPoint cursor = event->globalPosition().toPoint();
    // Moves by the distance since the last event and then remembers the cursor. Screen coordinates
    // are needed because positions relative to the window shift as the window itself moves.
    move(pos() + (cursor - m_dragCursor));
    m_dragCursor = cursor;
    event->accept();
}

void CJukeboxFloating::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        releaseMouse();
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
