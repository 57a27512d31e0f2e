/*
 * Runs the playback console: a frameless window with transport buttons, sliders for volume, tempo
 * and position, and a set of per-track strips below them. The constructor first builds plain
 * controls from a template and then puts the kit's drawn controls over them, so its set-up steps
 * depend on their order. User actions go to the sequence, its transport, the output devices or the
 * document, and the display is then read back from those. Refresh rebuilds everything including
 * the strips, while OnConsoleUpdate picks smaller updates by code. Closing unregisters the console
 * at once but leaves its deletion to the event loop.
 */
#include "ui/playback/MidiConsole.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/TimerLibrary.h"
#include "ui/midi/MidiConsoleViewProxy.h"
#include "ui/midi/MidiDeviceCombo.h"
#include "ui/playback/TrPlDlg.h"
#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/LScroll.h"
#include "ui/playback/kit/MCBitmapCache.h"
#include "ui/playback/kit/MCButton.h"
#include "ui/playback/kit/MCComboBox.h"
#include "ui/playback/kit/MCScrollBar.h"

namespace {

namespace Id = ConsoleId;

// The one console, and consoles that were closed and wait for the event loop to delete them.
CMidiConsole* g_console = nullptr;
std::vector<CMidiConsole*> g_closing;
// The position reports that leave the display alone after a drag of the position slider.
int g_positionHoldOff = 0;

// Capabilities of an output device: it takes a volume, and a separate left and right volume.
constexpr uint32_t kCapsVolume = 0x1, kCapsLeftRight = 0x2;
// Devices that are more than a plain MIDI port have a volume of their own.
constexpr uint16_t kTechnologySynthesizer = 2;
// The command words of the general volume of a port (percent) and of the general transposition.
constexpr uint32_t kWordPortVolume = 0x85, kWordTransposition = 0x82;
// How far (pixels) from the top and bottom edges a press resizes the window instead of dragging it.
constexpr int kResizeBorder = 4;
// The strips' first row: its controls are named 21200 + kind.
constexpr int kFirstStripId = 21200;
// The transposition list: 24 down to -24 half-tones.
constexpr int kMaxTransposition = 24;

// SConsoleRect holds edges with right and bottom exclusive, so its width and height carry over
// unchanged.
QRect ToQRect(const SConsoleRect& rect) {
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// The far edges are computed from the width and height because QRect's own right() and bottom()
// lie one less: x 10 with width 100 gives 110 here, where right() would give 109.
SConsoleRect FromQRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

// The application object holds the settings. It can be null, so the callers test the result.
IPropertiesOwner* Settings() {
    return CQuillora4App::GetApp();
}

// Both conditions are needed: a device of technology 1 is turned down even if its support bits
// name a volume.
bool SupportsVolume(const CMidiOutDevice& device) {
    const SMidiOutCaps& caps = device.GetCaps();
    return caps.technology >= kTechnologySynthesizer && (caps.support & (kCapsVolume | kCapsLeftRight)) != 0;
}

// Stricter than SupportsVolume, as the plain volume bit is not enough. It decides whether the L
// and R boxes can be used for a port.
bool SupportsLeftRight(const CMidiOutDevice& device) {
    const SMidiOutCaps& caps = device.GetCaps();
    return caps.technology >= kTechnologySynthesizer && (caps.support & kCapsLeftRight) != 0;
}

} // namespace

// ---- Construction and set-up

CMidiConsole::CMidiConsole(CMidi* midi, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
    // There is one console: one still open goes, without offering anything.
    if (g_console != nullptr) {
        // This has to come before the close, since OnButtonClose reads the flag to decide whether
        // the document is offered its conversion. The close also clears g_console, leaving the
        // place free for the new console.
        g_console->SetCloseDocument(false);
        g_console->OnButtonClose();
    }
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("PLAYBACK CONSOLE");
    setModal(false);
    setMouseTracking(true);
    const QFontMetrics metrics(font());
    // The size of one character is the base for turning dialog units into pixels. It is kept at 1
    // or more, and it has to be known before the window and the template's controls are sized.
    m_base = {std::max(1, metrics.averageCharWidth()), std::max(1, metrics.height())};
    resize(DialogUnitsToPixelsX(kConsoleTemplateWidth, m_base),
           DialogUnitsToPixelsY(kConsoleTemplateHeight, m_base));
    CreateTemplateControls();
    m_proxy = new CMidiConsoleViewProxy(this);
    g_console = this;
    SetPlaybackConsoleLink(this);
    // m_setUp is still false, so this stores the sequence and connects the proxy but does not
    // refresh. The sliders and combos that Refresh fills do not exist yet.
    SetMidi(midi);

    // The window's set-up: colours, the kit's controls over the template's, the frames, then the fields.
    SetUpColours();
    // The steps from here on build on one another: sliders and combos use the colours and brush
    // set above, and the commands are connected to whichever buttons carry the ids by then.
    SetUpSliders();
    SetUpTransportButtons();
    SetUpCombos();
    LayOutFrames();
    ConnectCommands();
    m_setUp = true;
    Refresh();
    m_initialised = true;
    CTrPlDlg::RefreshStripFields(nullptr, 11, 12);
}

CMidiConsole::~CMidiConsole() {
    // A console closed by OnButtonClose has already stored its position. This covers one deleted
    // directly while still open.
    if (!m_closing && m_setUp)
        SavePosition();
    Unregister();
    // DestroyForMidi walks g_closing, so a console that is gone must not stay in it.
    g_closing.erase(std::remove(g_closing.begin(), g_closing.end(), this), g_closing.end());
}

CMidiConsole* CMidiConsole::GetConsole() {
    return g_console;
}

int CMidiConsole::GetPositionHoldOff() {
    return g_positionHoldOff;
}

// Creates a child for each template entry and names it with its id; Control() and the findChild
// calls rely on those names. Positions are converted from dialog units with m_base.
void CMidiConsole::CreateTemplateControls() {
    for (const SConsoleControl& item : GetMidiConsoleTemplate()) {
        QWidget* control = nullptr;
        switch (item.kind) {
        case EConsoleControl::Frame:
            control = new QWidget(this);
            break;
        case EConsoleControl::Label:
        case EConsoleControl::Notifier: {
            auto* label = new QLabel(QString::fromUtf8(item.text), this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (item.kind == EConsoleControl::Notifier)
                label->installEventFilter(this);
            control = label;
            break;
        }
        case EConsoleControl::Button:
        case EConsoleControl::PushCheck: {
            auto* button = new QPushButton(QString::fromUtf8(item.text), this);
            button->setAutoDefault(false);
            button->setCheckable(item.kind == EConsoleControl::PushCheck);
            control = button;
            break;
        }
        case EConsoleControl::CheckBox: {
            auto* box = new QCheckBox(QString::fromUtf8(item.text), this);
            // The L and R boxes are plain: the console decides their states.
            box->installEventFilter(this);
            control = box;
            break;
        }
        case EConsoleControl::ScrollBar:
            control = new QScrollBar(Qt::Horizontal, this);
            break;
        case EConsoleControl::ComboBox:
            control = new QComboBox(this);
            break;
        }
        control->setObjectName(QString::number(item.id));
        control->setGeometry(ToQRect(MapDialogRect(item.rect, m_base)));
        control->setVisible(item.visible);
    }
    m_left = findChild<QCheckBox*>(QString::number(Id::LeftCheck));
    m_right = findChild<QCheckBox*>(QString::number(Id::RightCheck));
    m_lock = findChild<QAbstractButton*>(QString::number(Id::Lock));
    // The original places are remembered before anything moves. ShowTempoControls starts from them
    // each time, so trading places twice does not shift the controls.
    m_tempoValueHome = Control(Id::TempoValue)->geometry();
    m_defaultTempoHome = Control(Id::DefaultTempo)->geometry();
    if (auto* heading = findChild<QLabel*>(QString::number(Id::InstrumentHeading)))
        heading->setCursor(Qt::PointingHandCursor);
}

// Derives the colours from the system palette: the background is a shifted panel colour and the
// text a shifted button text colour. It runs before the other set-up steps because they hand
// m_panelColour and m_panelBrush to the kit's controls.
void CMidiConsole::SetUpColours() {
    const QPalette system = QGuiApplication::palette();
    m_panelColour = system.color(QPalette::Button);
    m_panelBrush = QBrush(m_panelColour);
    m_textColour = ShiftColor(system.color(QPalette::ButtonText), 75);
    m_backgroundColour = ShiftColor(m_panelColour, -60);
    m_backgroundBrush = QBrush(m_backgroundColour);
    m_cursor = CMCBitmapCache::GetCursor(kCursorId);
    // The texts of the band lie on its panels in the console's text colour.
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, m_textColour);
        label->setPalette(palette);
        label->setAutoFillBackground(false);
    }
    if (m_cursor != nullptr)
        if (QWidget* heading = Control(Id::InstrumentHeading))
            heading->setCursor(*m_cursor);
}

void CMidiConsole::SetUpSliders() {
    // Puts a kit slider in place of a template scroll bar. The bar's geometry is read before the
    // replacement, and the id is bound into the connection so that one handler serves all three
    // sliders.
    auto take = [this](int id, CMCScrollBar* slider) {
        auto* bar = findChild<QScrollBar*>(QString::number(id));
        const QRect rect = bar->geometry();
        slider->ReplaceScrollBar(bar);
        // The thumb travels over the bar less 3 pixels at either end.
        slider->SetBitmaps(kSliderTrack, kSliderThumb, 3, 0, rect.width() - 3, rect.height(),
                           kSliderTrackMask, kSliderThumbMask);
        slider->SetBackgroundColor(m_panelColour);
        connect(slider, &CMCScrollBar::Scrolled, this,
                [this, id](int code, int position) { OnSliderScroll(id, code, position); });
    };
    m_volumeSlider = new CMCScrollBar(this);
    take(Id::VolumeSlider, m_volumeSlider);
    m_tempoSlider = new CMCScrollBar(this);
    take(Id::TempoSlider, m_tempoSlider);
    m_positionSlider = new CLScroll(this);
    take(Id::PositionSlider, m_positionSlider);
}

// Swaps the four template buttons for bitmap buttons. The template rectangles are collected first,
// the bitmaps loaded next, and only then are the natural sizes asked for, since those come from
// the bitmaps. LayOutTransportButtons works out the final places from both.
void CMidiConsole::SetUpTransportButtons() {
    struct SButton {
        int id;
        // Points at the member to fill, so the loops can create, measure and place all four
        // buttons by index.
        CMCButton** button;
    };
    // Laid out left to right in this order.
    const SButton buttons[4] = {
        {Id::Rewind, &m_rewind}, {Id::Play, &m_play}, {Id::Stop, &m_stop}, {Id::Record, &m_record}};
    std::array<SConsoleRect, 4> templates;
    std::array<SConsoleSize, 4> sizes;
    for (size_t i = 0; i < 4; ++i) {
        templates[i] = FromQRect(Control(buttons[i].id)->geometry());
        auto* button = new CMCButton(this);
        button->SubclassOwnerDraw(buttons[i].id, this);
        button->SetMaskMode(false);
        *buttons[i].button = button;
    }
    m_rewind->SetBitmaps(661, 660);
    m_rewind->SetHoverBitmaps(663, 0, 0);
    m_stop->SetBitmaps(666, 666, 665, 664);
    m_stop->SetHoverBitmaps(0, 667, 0);
    m_play->SetBitmaps(653, 652, 655, 652, 652, 652);
    m_play->SetHoverBitmaps(655, 0, 0);
    m_record->SetBitmaps(657, 656, 656, 656);
    m_record->SetHoverBitmaps(659, 0, 0);
    m_record->SetDisabledBitmaps(658);
    for (size_t i = 0; i < 4; ++i) {
        const QSize natural = (*buttons[i].button)->GetNaturalSize();
        sizes[i] = {natural.width(), natural.height()};
    }
    const std::array<SConsoleRect, 4> placed = LayOutTransportButtons(templates, sizes);
    for (size_t i = 0; i < 4; ++i) {
        (*buttons[i].button)->setGeometry(ToQRect(placed[i]));
        (*buttons[i].button)->show();
    }
    // The record button is shown for its state only: it is disabled, and ConnectCommands gives it
    // no handler.
    m_record->setEnabled(false);
}

void CMidiConsole::SetUpCombos() {
    auto take = [this](int id) {
        const QRect field = ToQRect(ConsoleComboField(FromQRect(Control(id)->geometry())));
        auto* combo = new CMCComboBox(this);
        combo->ReplaceDlgCombo(id, this);
        // MoveTo is given screen coordinates, so the field is mapped from the console first.
        const QPoint topLeft = mapToGlobal(field.topLeft());
        combo->MoveTo(topLeft.x(), topLeft.y(), topLeft.x() + field.width(), topLeft.y() + field.height());
        combo->SetItemHeight(0, field.height());
        // The combo receives the address of a member, so the brush must outlive the combo's use of
        // it; it does so as a part of the console.
        combo->SetBackgroundBrush(&m_panelBrush);
        return combo;
    };
    m_transpositionCombo = take(Id::TranspositionCombo);
    connect(m_transpositionCombo, &CMCComboBox::Notified, this,
            [this](int code) { OnTranspositionNotify(code); });
    // The port list: the active outputs by letter, "All devices" first when there are several.
    m_portMaster = findChild<QComboBox*>(QString::number(Id::PortCombo));
    if (CMidiDeviceManager* manager = GetMidiDeviceManager())
        FillDeviceCombo(*manager, manager->GetOutputMask(), *m_portMaster, DeviceComboLetter, true);
    m_portCombo = take(Id::PortCombo);
    connect(m_portCombo, &CMCComboBox::Notified, this, [this](int code) { OnPortNotify(code); });
}

// Collects the template's frame rectangles, lets LayOutConsoleFrames adjust them to the window's
// width, and writes them back to the controls. Afterwards the margin and the smallest window size
// are taken from the result.
void CMidiConsole::LayOutFrames() {
    SConsoleFrames frames;
    frames.volume = FromQRect(Control(Id::FrameVolume)->geometry());
    frames.transposition = FromQRect(Control(Id::FrameTransposition)->geometry());
    frames.tempo = FromQRect(Control(Id::FrameTempo)->geometry());
    frames.position = FromQRect(Control(Id::FramePosition)->geometry());
    frames.buttons = FromQRect(Control(Id::FrameButtons)->geometry());
    frames.headings = FromQRect(Control(Id::FrameHeadings)->geometry());
    frames.separator = FromQRect(Control(Id::Separator)->geometry());
    frames = LayOutConsoleFrames(frames, width());
    Control(Id::FrameVolume)->setGeometry(ToQRect(frames.volume));
    Control(Id::FrameTransposition)->setGeometry(ToQRect(frames.transposition));
    Control(Id::FrameTempo)->setGeometry(ToQRect(frames.tempo));
    Control(Id::FramePosition)->setGeometry(ToQRect(frames.position));
    Control(Id::FrameButtons)->setGeometry(ToQRect(frames.buttons));
    Control(Id::FrameHeadings)->setGeometry(ToQRect(frames.headings));
    Control(Id::Separator)->setGeometry(ToQRect(frames.separator));
    // The controls are hidden, but their geometry stays in use: paintEvent fills the panels from
    // the frames' rectangles.
    for (int id : {Id::Separator, Id::FrameVolume, Id::FrameTransposition, Id::FrameTempo, Id::FramePosition,
                   Id::FrameHeadings})
        Control(id)->hide();
    m_margin = ConsoleMargin(frames);
    // The smallest window shows the top band down to the separator; the width never changes.
    m_minimumSize = QSize(width(), frames.separator.top);
    setFixedWidth(m_minimumSize.width());
    setMinimumHeight(m_minimumSize.height());
}

void CMidiConsole::ConnectCommands() {
    // Connects whichever button bears the id's name at this moment, so a button put in later would
    // have no handler. An id without a button is skipped.
    auto onClick = [this](int id, void (CMidiConsole::*handler)()) {
        if (auto* button = findChild<QAbstractButton*>(QString::number(id)))
            connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(Id::Play, &CMidiConsole::OnPlay);
    onClick(Id::Rewind, &CMidiConsole::OnRewind);
    onClick(Id::Stop, &CMidiConsole::OnStop);
    onClick(Id::DefaultTempo, &CMidiConsole::OnDefaultTempo);
    onClick(Id::SetInstrument, &CMidiConsole::OnInstrumentSettings);
    onClick(Id::Lock, &CMidiConsole::OnLock);
    onClick(Id::Default, &CMidiConsole::OnDefault);
    onClick(Id::Close, &CMidiConsole::OnButtonClose);
    // The heading button of a score's part names opens the System Manager of the active score window.
    if (auto* button = findChild<QAbstractButton*>(QString::number(Id::SystemManagerHeading)))
        connect(button, &QAbstractButton::clicked, this, [] {
            CQuillora4App* app = CQuillora4App::GetApp();
            if (CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr)
                frame->RouteCommand(Id::SystemManagerHeading);
        });
}

// ---- The sequence

void CMidiConsole::SetMidi(CMidi* midi) {
    // The proxy lets go of the old document before the sequence changes, so it does not go on
    // passing that document's updates to a console that shows another sequence.
    if (m_midi != nullptr && m_proxy != nullptr)
        m_proxy->SetDocument(nullptr);
    m_midi = midi;
    if (m_midi != nullptr) {
        m_midi->UpdateChannelAssignment();
        if (auto* document = dynamic_cast<CDocument*>(m_midi->GetDocument()); document && m_proxy)
            m_proxy->SetDocument(document);
    }
    if (m_setUp)
        Refresh();
}

// Null without a sequence or when its document is of another type. The command handlers test for
// this and then do nothing.
CQuillora4Doc* CMidiConsole::GetDocument() const {
    return m_midi != nullptr ? dynamic_cast<CQuillora4Doc*>(m_midi->GetDocument()) : nullptr;
}

// Code that only displays passes false and accepts null, so looking at the console does not create
// a transport. Actions that need one, such as moving the position or changing the tempo, pass
// true.
CMidiTransport* CMidiConsole::Transport(bool make) const {
    if (m_midi == nullptr)
        return nullptr;
    return make ? m_midi->GetTransport(false) : m_midi->FindTransport();
}

void CMidiConsole::Refresh() {
    // m_refreshing also stops re-entry: moving the window and rebuilding the strips below can
    // raise events that lead back here.
    if (m_closing || m_refreshing || !m_setUp)
        return;
    m_refreshing = true;
    // While this is false, and while m_refreshing is true, moveEvent does not store positions. The
    // temporary moves below would otherwise overwrite the saved place that PlaceStrips reads.
    m_initialised = false;
    UpdateTransportButtons();

    // The general transposition: 24 down to -24, the sequence's selected (else "0").
    m_transpositionCombo->ResetContent();
    for (int t = kMaxTransposition; t >= -kMaxTransposition; --t)
        m_transpositionCombo->SetItemData(m_transpositionCombo->AddString(QString::number(t)), t);
    m_transposition = m_midi != nullptr ? m_midi->GetPlaybackTransposition() : 0;
    const bool inList = m_transposition >= -kMaxTransposition && m_transposition <= kMaxTransposition;
    // The list runs downwards, so the index is 24 minus the value: 5 half-tones is item 19, -24 is
    // item 48. A value outside the list selects item 24, which is "0".
    m_transpositionCombo->SetCurSel(inList ? kMaxTransposition - m_transposition : kMaxTransposition);

    // The play position over the play range.
    int32_t start = 0, end = 0;
    if (m_midi != nullptr) {
        start = std::max(0, m_midi->GetRangeStartTick());
        // The end is never below the start, which std::clamp further down requires of its limits.
        end = std::max(start, m_midi->GetRangeEndTick());
    }
    m_positionSlider->SetRange(start, end, false);
    const CMidiTransport* transport = Transport(false);
    // Without a transport the position shown is the start of the range. One outside the range is
    // pulled to the nearer end.
    const int32_t position = std::clamp(transport != nullptr ? transport->GetPosition() : start, start, end);
    m_positionSlider->SetPos(position, true);
    ShowPositionText(position);

    m_tempoSlider->SetRange(kMinTempo, kMaxTempo, false);
    ShowTempoControls();
    ReloadTempo();

    m_volumeSlider->SetRange(0, 100, false);
    // Both sides start out checked, so UpdateVolumeDisplay shows the louder of the two levels.
    m_left->setChecked(true);
    m_right->setChecked(true);
    UpdateVolumeDisplay();

    // The window on the work area, the strips below the band, and the window on the work area again.
    ClampAndMove();
    PlaceStrips(WindowRect());
    ClampAndMove();

    m_initialised = true;
    // For a sequence with a score the lock is shown and the name heading is a button that opens
    // the System Manager; otherwise a plain label stands in the same place.
    const bool linked = m_midi != nullptr && m_midi->GetScore() != nullptr;
    m_lock->setVisible(linked);
    if (linked)
        m_lock->setChecked(m_midi->GetChannelLock());
    Control(Id::PartNameHeading)->setVisible(!linked);
    Control(Id::SystemManagerHeading)->setVisible(linked);
    m_refreshing = false;
}

void CMidiConsole::ShowTempoControls() {
    // A score keeps its tempo in its default tempo, which its own dialog edits: the button takes the
    // slider's place. The homes are moved by the band's horizontal scroll.
    QWidget* value = Control(Id::TempoValue);
    QWidget* button = Control(Id::DefaultTempo);
    const QRect valueHome = m_tempoValueHome.translated(m_scrollX, 0);
    const QRect buttonHome = m_defaultTempoHome.translated(m_scrollX, 0);
    const CQuillora4Doc* document = GetDocument();
    if (document != nullptr && document->HasScore()) {
        SConsoleRect valueRect = FromQRect(valueHome);
        SConsoleRect buttonRect = FromQRect(buttonHome);
        // Works on rectangles already shifted by the scroll, so the trade is right even when the
        // band is scrolled sideways.
        TradeTempoPlaces(valueRect, buttonRect);
        value->setGeometry(ToQRect(valueRect));
        button->setGeometry(ToQRect(buttonRect));
        m_tempoSlider->hide();
        button->show();
    } else {
        value->setGeometry(valueHome);
        button->setGeometry(buttonHome);
        m_tempoSlider->show();
        button->hide();
    }
}

// ---- Transport and position

void CMidiConsole::UpdateTransportButtons() {
    const CMidiTransport* transport = Transport(false);
    const CQuillora4Doc* document = GetDocument();
    m_playing = m_midi != nullptr && m_midi->IsPlaying();
    m_paused = m_midi != nullptr && m_midi->IsPaused();
    // Recording means either that the transport records or that the document is armed for
    // step-time entry, which needs no running transport. The recording state is asked for only
    // once the document is known to be armed.
    m_recording = (transport != nullptr && transport->IsRecording()) ||
                  (document != nullptr && document->IsRecordArmed() &&
                   const_cast<CQuillora4Doc*>(document)->GetRecordingState().stepTime);
    m_stop->SetVariant(m_playing || m_paused ? 1 : 0);
    // Playing is tested first and wins over paused: 2 while playing, 1 while paused, 0 when
    // stopped.
    m_play->SetVariant(m_playing ? 2 : m_paused ? 1 : 0);
    m_record->SetVariant(m_recording ? 1 : 0);
    // The first call comes from Refresh before any strips have been placed.
    if (m_strips != nullptr)
        m_strips->SetPlayingWhileRecording(m_playing && m_recording);
}

// The counters are zero-based and shown from one. Without a sequence they stay 0 and the text is
// "1:1".
void CMidiConsole::ShowPositionText(int32_t tick) {
    int32_t measure = 0, beat = 0, inBeat = 0;
    if (m_midi != nullptr)
        m_midi->TickToMeasureBeat(std::max(tick, 0), measure, beat, inBeat);
    if (auto* label = qobject_cast<QLabel*>(Control(Id::PositionValue)))
        label->setText(QString::asprintf("%d:%d", measure + 1, beat + 1));
}

void CMidiConsole::ShowPosition() {
    if (!m_setUp || m_closing)
        return;
    // While the user drags, and for the two reports after the drag, the slider shows where the user put it.
    if (m_positionDragging) {
        // The hold-off is renewed by each report that arrives during the drag. Once the drag ends,
        // the next two reports count it down from 2 to 0, and the third moves the slider again.
        g_positionHoldOff = 2;
        return;
    }
    if (g_positionHoldOff > 0) {
        --g_positionHoldOff;
        return;
    }
    const CMidiTransport* transport = Transport(false);
    if (transport == nullptr)
        return;
    const int32_t position = std::max(0, transport->GetPosition());
    m_positionSlider->SetPos(position, true);
    ShowPositionText(position);
}

void CMidiConsole::OnTransportPosition(CMidi* midi) {
    // Reports of other sequences are ignored, and so are those that reach a console already
    // closing.
    if (!m_closing && midi != nullptr && midi == m_midi)
        ShowPosition();
}

// ---- Volume

int CMidiConsole::ChosenPort() {
    const int index = m_portCombo != nullptr ? m_portCombo->GetCurSel() : -1;
    if (m_portMaster == nullptr || index < 0 || index >= m_portMaster->count())
        return -2;
    m_portMaster->setCurrentIndex(index);
    bool ok = false;
    const int port = m_portMaster->itemData(index).toInt(&ok);
    return ok ? port : -2;
}

// Shows the level of the chosen port and, on the way, copies the sequence's levels into the device
// objects. It does not send them: SendVolume is called in SetGeneralVolume. Which sides count
// depends on the L and R boxes, and the boxes are themselves enabled or locked here according to
// the device.
void CMidiConsole::UpdateVolumeDisplay() {
    const int port = ChosenPort();
    if (port < -1)
        return;
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    if (m_midi != nullptr && manager != nullptr) {
        uint32_t value = 0;
        if (port == -1) {
            // All devices: each takes the sequence's volumes; the loudest is shown.
            for (const CMidiOutDevice& listed : manager->GetOutputDevices()) {
                if (!listed.IsActive(manager->GetOutputMask()))
                    continue;
                // The list being walked is constant, so the device to change is fetched again by
                // its index.
                CMidiOutDevice* device = manager->GetOutputDevice(listed.GetIndex());
                device->SetLeftVolume(uint32_t(m_midi->GetLeftLevel(device->GetIndex())));
                device->SetRightVolume(uint32_t(m_midi->GetRightLevel(device->GetIndex())));
                value = std::max({value, device->GetLeftVolume(), device->GetRightVolume()});
            }
            // A single side cannot be chosen for several devices at once, so both boxes are
            // checked and locked.
            m_left->setChecked(true);
            m_right->setChecked(true);
            m_left->setEnabled(false);
            m_right->setEnabled(false);
        } else if (CMidiOutDevice* device = manager->GetOutputDevice(port)) {
            // The level is cut to its low 16 bits before it is compared or passed to the device.
            const uint32_t left = uint32_t(m_midi->GetLeftLevel(port)) & 0xFFFF;
            const uint32_t right = uint32_t(m_midi->GetRightLevel(port)) & 0xFFFF;
            if (SupportsLeftRight(*device)) {
                m_left->setEnabled(true);
                m_right->setEnabled(true);
                // One checked box shows that side alone; two show the louder side. With left at
                // 0x4000 and right at 0xC000, L alone shows 0x4000, while L and R together show
                // 0xC000.
                const bool l = m_left->isChecked(), r = m_right->isChecked();
                if (l && !r) {
                    value = left;
                    device->SetLeftVolume(left);
                } else if (r && !l) {
                    value = right;
                    device->SetRightVolume(right);
                } else if (l && r) {
                    value = std::max(left, right);
                    device->SetLeftVolume(left);
                    device->SetRightVolume(right);
                } else {
                    value = right;
                    m_left->setChecked(true);
                    m_right->setChecked(true);
                }
            } else {
                // The device has no separate sides, so the boxes are fixed as checked and the
                // louder level stands for both.
                value = std::max(left, right);
                m_left->setChecked(true);
                m_right->setChecked(true);
                m_left->setEnabled(false);
                m_right->setEnabled(false);
            }
        } else {
            return;
        }
        m_volume = VolumePercent(value);
    }
    // m_volume keeps its fraction and only the display is rounded: 79.6 is shown as 80%.
    const int shown = int(std::lround(m_volume));
    m_volumeSlider->SetPos(shown, true);
    if (auto* label = qobject_cast<QLabel*>(Control(Id::VolumeValue)))
        label->setText(QString::asprintf("%d%%", shown));
}

// Stores the new level in the sequence and in the chosen devices, sends it where the device has a
// volume of its own, and finally lets UpdateVolumeDisplay read it back. What is shown is thus what
// the sequence holds, not what was asked for.
void CMidiConsole::SetGeneralVolume(int percent) {
    const int port = ChosenPort();
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    if (m_midi == nullptr || manager == nullptr || port < -1) {
        // With no sequence or port to store the level in, it is kept in m_volume alone.
        m_volume = std::clamp(percent, 0, 100);
        UpdateVolumeDisplay();
        return;
    }
    const uint32_t value = VolumeLevel(percent);
    // For all devices both sides are set without looking at the boxes, which UpdateVolumeDisplay
    // keeps checked in this case.
    if (port == -1) {
        for (const CMidiOutDevice& listed : manager->GetOutputDevices()) {
            if (!listed.IsActive(manager->GetOutputMask()))
                continue;
            CMidiOutDevice* device = manager->GetOutputDevice(listed.GetIndex());
            device->SetLeftVolume(value);
            device->SetRightVolume(value);
            m_midi->SetLeftLevel(int32_t(value), device->GetIndex());
            m_midi->SetRightLevel(int32_t(value), device->GetIndex());
            // The stored level changes for every active device, but only one with a volume of its
            // own is sent the change.
            if (SupportsVolume(*device))
                device->SendVolume();
        }
    } else if (CMidiOutDevice* device = manager->GetOutputDevice(port)) {
        // Only the checked sides are changed, so the other side keeps its balance: with R alone
        // checked, the left level in the sequence stays as it was.
        if (m_left->isChecked()) {
            m_midi->SetLeftLevel(int32_t(value), port);
            device->SetLeftVolume(value);
        }
        if (m_right->isChecked()) {
            m_midi->SetRightLevel(int32_t(value), port);
            device->SetRightVolume(value);
        }
        if (SupportsVolume(*device))
            device->SendVolume();
        // This message carries the port and the percentage rather than the device level, and the
        // percentage is limited to 0 to 100 before it is packed.
        MidiMessage(MakeWordDev16(kWordPortVolume, uint32_t(port), uint32_t(std::clamp(percent, 0, 100))), 0);
    }
    UpdateVolumeDisplay();
}

void CMidiConsole::OnSideClicked(bool right, bool doubleClick) {
    QCheckBox* side = right ? m_right : m_left;
    QCheckBox* other = right ? m_left : m_right;
    if (doubleClick) {
        side->setChecked(true);
        other->setChecked(false);
    } else {
        // With only L checked, clicking L would leave both off, so R is checked instead and the
        // choice flips to the other side.
        side->setChecked(!side->isChecked());
        if (!side->isChecked() && !other->isChecked())
            other->setChecked(true);
    }
    UpdateVolumeDisplay();
}

void CMidiConsole::OnPortNotify(int code) {
    if (code == CBN_SELCHANGE)
        UpdateVolumeDisplay();
}

// ---- Transposition and tempo

void CMidiConsole::OnTranspositionNotify(int code) {
    if (code != CBN_SELCHANGE || m_midi == nullptr)
        return;
    const int index = m_transpositionCombo->GetCurSel();
    if (index < 0)
        return;
    m_midi->SetPlaybackTransposition(int32_t(m_transpositionCombo->GetItemData(index)));
    // The value is read back, so both the member and the message carry what the sequence accepted.
    m_transposition = m_midi->GetPlaybackTransposition();
    MidiMessage(MakeWord12x12(kWordTransposition, uint32_t(-1), uint32_t(m_transposition)), 0);
}

void CMidiConsole::ChangeTempo(double beatsPerMinute) {
    if (m_midi == nullptr)
        return;
    // A transport made here reports its reset, which reloads the tempo: the hand tempo is taken after it.
    CMidiTransport* transport = Transport(true);
    m_tempo = beatsPerMinute;
    // m_tempo keeps the exact value while the transport is given whole beats per minute.
    if (transport != nullptr)
        transport->SetTempoByHand(int32_t(std::lround(beatsPerMinute)));
    UpdateTempoDisplay();
}

// Takes the tempo from the most current source there is: the transport, then the sequence's tempo
// event, then its default tempo, then the built-in constant.
void CMidiConsole::ReloadTempo() {
    if (m_midi == nullptr)
        return;
    int32_t microseconds = 0;
    if (const CMidiTransport* transport = Transport(false)) {
        microseconds = transport->GetTempo();
    } else {
        const CMidiTempo* tempo = m_midi->FindTempoAt(1);
        if (tempo == nullptr)
            tempo = m_midi->GetDefaultTempo();
        microseconds = tempo != nullptr ? tempo->GetTempo() : CMidiTempo::kDefaultTempo;
    }
    // The stored tempo is in microseconds per beat, so 500000 gives 60000000 / 500000 = 120 beats
    // per minute. A value of zero is skipped, which avoids a division by zero and keeps the last
    // tempo.
    if (microseconds > 0)
        m_tempo = 60000000.0 / microseconds;
    UpdateTempoDisplay();
}

void CMidiConsole::UpdateTempoDisplay() {
    // The text shows the real tempo, while the slider is held within its limits. A tempo above
    // kMaxTempo thus reads correctly although the thumb stays at the end.
    const long shown = std::lround(m_tempo);
    if (auto* label = qobject_cast<QLabel*>(Control(Id::TempoValue)))
        label->setText(QString::asprintf("%3ld", shown));
    m_tempoSlider->SetPos(int(std::clamp<long>(shown, kMinTempo, kMaxTempo)), true);
}

// ---- Sliders

void CMidiConsole::OnSliderScroll(int id, int code, int position) {
    if (id == Id::PositionSlider) {
        if (m_midi == nullptr)
            return;
        int min = 0, max = 0;
        m_positionSlider->GetRange(min, max);
        // A line step is one beat's resolution and at least 1, so the arrows still move if the
        // resolution is 0. With a resolution of 480, a page to the right from tick 1000 leads to
        // 1000 + 8 * 480 = 4840.
        const int step = std::max(1, int(m_midi->GetResolution()));
        // Calculated in 64 bits so that a page step near the end of the int range cannot overflow
        // before it is clamped.
        int64_t target = m_positionSlider->GetPos();
        switch (code) {
        case SB_LINELEFT:
            target -= step;
            break;
        case SB_LINERIGHT:
            target += step;
            break;
        case SB_PAGELEFT:
            target -= int64_t(8) * step;
            break;
        case SB_PAGERIGHT:
            target += int64_t(8) * step;
            break;
        case SB_THUMBPOSITION:
            // Where the thumb was let go: the slider's last track position.
            target = position;
            break;
        case SB_THUMBTRACK:
            // Only the text follows the thumb; playback stays where it is until the thumb is let go.
            m_positionDragging = true;
            ShowPositionText(std::clamp(position, min, max));
            return;
        case SB_LEFT:
            target = min;
            break;
        case SB_RIGHT:
            target = max;
            break;
        default:
            return;
        }
        const int32_t tick = int32_t(std::clamp<int64_t>(target, min, max));
        m_positionSlider->SetPos(tick, true);
        ShowPositionText(tick);
        if (CMidiTransport* transport = Transport(true))
            transport->Locate(tick);
        // Cleared only after Locate: a report sent from inside that call still counts as part of
        // the drag and cannot pull the thumb back.
        if (code == SB_THUMBPOSITION)
            m_positionDragging = false;
        return;
    }
    const bool volume = id == Id::VolumeSlider;
    if (!volume && id != Id::TempoSlider)
        return;
    const int min = volume ? 0 : kMinTempo;
    const int max = volume ? 100 : kMaxTempo;
    // Steps start from the stored value, not from the thumb. A page step up from a volume of 95
    // gives 105, which the clamp below turns into 100.
    int value = int(std::lround(volume ? m_volume : m_tempo));
    switch (code) {
    case SB_LINELEFT:
        value -= 1;
        break;
    case SB_LINERIGHT:
        value += 1;
        break;
    case SB_PAGELEFT:
        value -= 10;
        break;
    case SB_PAGERIGHT:
        value += 10;
        break;
    case SB_LEFT:
        value = min;
        break;
    case SB_RIGHT:
        value = max;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        value = position;
        break;
    default:
        return;
    }
    value = std::clamp(value, min, max);
    if (volume)
        SetGeneralVolume(value);
    else
        ChangeTempo(value);
}

// ---- Commands

void CMidiConsole::OnPlay() {
    if (CQuillora4Doc* document = GetDocument())
        document->OnPlayPause();
}

void CMidiConsole::OnRewind() {
    if (CQuillora4Doc* document = GetDocument())
        document->OnRewind();
}

void CMidiConsole::OnStop() {
    if (CQuillora4Doc* document = GetDocument())
        document->OnStop();
}

void CMidiConsole::OnDefaultTempo() {
    if (CQuillora4Doc* document = GetDocument())
        document->OnDefaultTempo();
}

void CMidiConsole::OnInstrumentSettings() {
    if (CMidiDeviceManager* manager = GetMidiDeviceManager())
        manager->EditInstrumentSettings(this);
    // The settings dialog may have changed what the strips and fields show, so everything is read
    // again, even if the user changed nothing.
    Refresh();
}

void CMidiConsole::OnLock() {
    if (m_midi == nullptr)
        return;
    m_midi->SetChannelLock(m_lock->isChecked());
    CTrPlDlg::RefreshStripFields(nullptr, 7, 7);
}

void CMidiConsole::OnDefault() {
    // The position is stored even when there is no sequence to reset.
    SavePosition();
    if (m_midi == nullptr)
        return;
    // The sequence's own set-up again: its channels assigned afresh and sent, its tempo, its lock.
    const bool playing = m_midi->IsPlaying();
    m_midi->StopPlayback();
    // Channels are assigned while nothing plays, and the set-up is sent again after that so that
    // it carries the new assignment.
    if (CMidiDeviceManager* manager = GetMidiDeviceManager())
        manager->AssignChannels(m_midi);
    if (CMidiTransport* transport = Transport(true))
        transport->ResendSetup();
    ReloadTempo();
    if (playing)
        m_midi->Play();
    m_lock->setChecked(m_midi->GetChannelLock());
    CTrPlDlg::RefreshStripFields(nullptr, 0, 15);
}

// Static, so callers need no console at hand: it acts on the open one and does nothing without
// one. The flag in the sequence and the button change together.
void CMidiConsole::ReleaseLock() {
    CMidiConsole* console = g_console;
    if (console == nullptr || console->m_midi == nullptr)
        return;
    console->m_midi->SetChannelLock(false);
    if (console->m_lock != nullptr)
        console->m_lock->setChecked(false);
}

// ---- Updates

void CMidiConsole::OnConsoleUpdate(CDocumentContext* document, int32_t code, CMidiHint* /*hint*/) {
    if (m_closing || !m_setUp)
        return;
    // An update of another document's sequence is not this console's business.
    if (document != nullptr && (m_midi == nullptr || document->GetMidi() != m_midi))
        return;
    switch (code) {
    case 0:
        if (m_midi != nullptr)
            m_lock->setChecked(m_midi->GetChannelLock());
        // A general update may follow an edit that removed or added a track (a track deleted in the
        // overview, its undo): then the strips are built again rather than refreshed.
        if (m_strips != nullptr && !m_strips->ShowsCurrentRows())
            Refresh();
        else
            CTrPlDlg::RefreshStripFields(nullptr, 0, 15);
        break;
    case 5:
    // These codes lead to a full rebuild, in which the old strips are replaced; the later codes
    // get by with refreshing single fields.
    case 6:
    case 8:
    case 9:
    case 19:
        Refresh();
        break;
    case 13:
        // The buttons are updated first because the strips learn there whether playback and
        // recording run together.
        UpdateTransportButtons();
        ShowPosition();
        ReloadTempo();
        CTrPlDlg::RefreshStripFields(nullptr, 11, 15);
        CTrPlDlg::RefreshStripFields(nullptr, 5, 8);
        break;
    case 14:
        ReloadTempo();
        break;
    case 15:
        CTrPlDlg::RefreshStripFields(nullptr, 11, 12);
        break;
    case 16:
        CTrPlDlg::RefreshStripFields(nullptr, 13, 14);
        break;
    case 17:
        CTrPlDlg::RefreshStripFields(nullptr, 15, 15);
        break;
    case 18:
        CTrPlDlg::RefreshStripFields(nullptr, 5, 8);
        break;
    default:
        break;
    }
}

// ---- Closing

void CMidiConsole::Unregister() {
    if (g_console == this) {
        g_console = nullptr;
        if (GetPlaybackConsoleLink() == this)
            SetPlaybackConsoleLink(nullptr);
    }
    // The proxy's document is cleared when the document goes, so it is safe to ask.
    if (m_proxy != nullptr)
        m_proxy->SetDocument(nullptr);
}

void CMidiConsole::OnButtonClose() {
    if (m_closing)
        return;
    // The document of a sequence without a score is offered its conversion once the console is gone.
    CQuillora4Doc* document = m_closeDocument ? GetDocument() : nullptr;
    if (m_setUp)
        SavePosition();
    // From here on refreshes, updates, position reports and a second close return at once,
    // although the object lives on until the event loop deletes it.
    m_closing = true;
    Unregister();
    g_closing.push_back(this);
    hide();
    // The console may be closing from inside one of its own controls' handlers: it goes when control is back
    // in the event loop.
    deleteLater();
    // This comes last and uses just the local pointer, so nothing of the console is needed once
    // the conversion has begun.
    if (document != nullptr && !document->HasScore())
        document->ConvertMidiToScore();
}

// Deletes at once every console that still refers to the sequence, including closed ones that wait
// for the event loop, so that none of them keeps a pointer to it.
void CMidiConsole::DestroyForMidi(const CMidi* midi) {
    if (midi == nullptr)
        return;
    // The consoles are collected first because each destructor erases its entry from g_closing,
    // which would upset a loop over that vector. None is listed twice: a closing console is no
    // longer g_console.
    std::vector<CMidiConsole*> doomed;
    if (g_console != nullptr && g_console->m_midi == midi)
        doomed.push_back(g_console);
    for (CMidiConsole* closing : g_closing)
        if (closing->m_midi == midi)
            doomed.push_back(closing);
    for (CMidiConsole* console : doomed) {
        console->m_closeDocument = false;
        delete console;
    }
}

void CMidiConsole::closeEvent(QCloseEvent* event) {
    // Window closing, Escape's reject and the Close button all end here, and m_closing lets just
    // the first of them through.
    OnButtonClose();
    event->accept();
}

void CMidiConsole::reject() {
    OnButtonClose();
}

void CMidiConsole::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape is the document's "Playback Console..." command, which closes the console showing it.
        if (CQuillora4Doc* document = GetDocument())
            document->OnPlaybackConsole();
        else
            OnButtonClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Window

QWidget* CMidiConsole::Control(int id) const {
    // The search is limited to direct children, so a control inside the strips with the same
    // number cannot be found by mistake.
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QPoint CMidiConsole::SavedPosition() const {
    const IPropertiesOwner* settings = Settings();
    if (settings == nullptr)
        return QPoint(-1, -1);
    return QPoint(settings->GetSettingInt(kSettingLeft), settings->GetSettingInt(kSettingTop));
}

void CMidiConsole::SavePosition() {
    if (IPropertiesOwner* settings = Settings()) {
        settings->SetSettingInt(kSettingLeft, x());
        settings->SetSettingInt(kSettingTop, y());
    }
}

// Since the window has no frame, its geometry is also its outer rectangle.
SConsoleRect CMidiConsole::WindowRect() const {
    return FromQRect(geometry());
}

SConsoleRect CMidiConsole::WorkArea() const {
    // Chosen by the window's centre. If that point lies on no screen the primary one is used, and
    // a fixed size serves when there is none.
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {0, 0, 1024, 768};
    return FromQRect(screen->availableGeometry());
}

void CMidiConsole::MoveWindowTo(const SConsoleRect& rect) {
    setGeometry(ToQRect(rect));
}

void CMidiConsole::ClampAndMove() {
    const SConsoleSize minimum{m_minimumSize.width(), m_minimumSize.height()};
    MoveWindowTo(ClampConsoleRect(WindowRect(), minimum, WorkArea()));
}

// Replaces the strips by new ones for the current sequence, places them under the track heading at
// their natural height, and sizes the window to fit. Left and top then come from the saved
// position, so a caller has to clamp the window to the work area afterwards, as Refresh does.
void CMidiConsole::PlaceStrips(const SConsoleRect& aim) {
    // The band goes back to where it was before the old strips were scrolled sideways.
    if (m_scrollX != 0) {
        const int dx = -m_scrollX;
        m_scrollX = 0;
        // OnStripsScrolled adds the shift to m_scrollX, which was set to 0 just before, so it has
        // to be set to 0 again afterwards.
        OnStripsScrolled(dx);
        m_scrollX = 0;
    }
    // The old strips may be the sender of what made the console lay itself out again: they go later.
    if (m_strips != nullptr) {
        m_strips->hide();
        m_strips->deleteLater();
        m_strips = nullptr;
    }
    m_strips = new CTrPlDlg(m_midi, this);
    const QWidget* heading = Control(Id::TrackHeading);
    // The strips begin three dialog units below the heading. The + 1 is needed because QRect's
    // bottom() is the last row inside the rectangle.
    const int top = heading->geometry().bottom() + 1 + 3 * DialogUnitsToPixelsY(1, m_base);
    const int natural = std::max(0, m_strips->GetNaturalHeight());
    m_strips->setGeometry(m_margin, top, std::max(0, width() - 2 * m_margin), natural);
    m_strips->SetTextColor(m_textColour);
    if (m_cursor != nullptr)
        m_strips->SetChannelCursor(*m_cursor);
    m_strips->show();
    m_play->setFocus();
    // The headings are measured against the columns of the first row, so this has to follow the
    // creation and placing of the strips.
    AlignHeadings();
    // The window keeps the aimed-at left, right and top; its client area ends the margin below the strips.
    SConsoleRect rect = aim;
    // With the window's top at 100, strips at 90, a natural height of 200 and a margin of 6, the
    // bottom is 396. The window is then 296 high, and resizeEvent gives the strips 296 - 90 - 6 =
    // 200 again.
    rect.bottom = rect.top + top + natural + m_margin;
    const QPoint saved = SavedPosition();
    MoveWindowTo(rect.Offset(saved.x() - rect.left, saved.y() - rect.top));
}

void CMidiConsole::AlignHeadings() {
    if (m_strips == nullptr)
        return;
    // Left to right: each heading is centred over its column, never over the heading before it; the name
    // headings (a label or a button, one of them shown) start where the name column starts.
    int previousRight = std::numeric_limits<int>::min();
    int beforeName = previousRight;
    for (const SConsoleControl& item : GetMidiConsoleTemplate()) {
        const int kind = ConsoleHeadingKind(item.id);
        if (kind < 0)
            continue;
        const QWidget* column = nullptr;
        // The name column is an edit or a staff-name list beside the hidden name label.
        for (int k : kind == 2 ? std::vector<int>{3, 4, 2} : std::vector<int>{kind}) {
            column = m_strips->findChild<QWidget*>(QString::number(kFirstStripId + k));
            if (column != nullptr)
                break;
        }
        if (column == nullptr)
            continue;
        QWidget* heading = Control(item.id);
        const QRect at(column->mapTo(this, QPoint(0, 0)), column->size());
        const int width = heading->sizeHint().width();
        if (kind == 2) {
            // The label and the button share one place. The second of them is measured against
            // what came before the label, otherwise it would be pushed to the right of its twin.
            if (item.id == Id::PartNameHeading)
                beforeName = previousRight;
            const int left = std::max(at.left(), beforeName + 3);
            heading->setGeometry(left, heading->y(), std::max(width, heading->width()), heading->height());
        } else {
            // A column at x 100 with width 40 has its centre at 119, so a heading 30 wide would
            // start at 104. If the previous heading ends at 110, it starts at 113 instead.
            const int left = std::max(at.center().x() - width / 2, previousRight + 3);
            heading->setGeometry(left, heading->y(), width, heading->height());
            if (auto* label = qobject_cast<QLabel*>(heading))
                label->setAlignment(Qt::AlignCenter);
        }
        // Never moves back to the left, so a short heading after a long one cannot make room for
        // an overlap.
        previousRight = std::max(previousRight, heading->x() + width - 1);
    }
}

// Moves the whole band along when the strips scroll sideways, so the headings stay over their
// columns. The strips themselves and separate windows are left out. The hidden frames move too,
// which is why the panels have to be painted again.
void CMidiConsole::OnStripsScrolled(int dx) {
    if (dx == 0)
        return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || qobject_cast<CTrPlDlg*>(child) != nullptr)
            continue;
        child->move(child->x() + dx, child->y());
    }
    // The running total lets ShowTempoControls place its controls within a scrolled band, and
    // PlaceStrips undo the shift.
    m_scrollX += dx;
    update();
}

void CMidiConsole::MoveWindowBy(int dx, int dy) {
    move(x() + dx, y() + dy);
}

void CMidiConsole::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundBrush);
    // The panels are painted from the frames' current places, so they follow the band without any
    // bookkeeping of their own.
    for (int id : kConsoleFrameIds)
        if (const QWidget* frame = Control(id))
            painter.fillRect(frame->geometry(), m_panelBrush);
}

void CMidiConsole::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The window is already resized during construction, before there are strips to fit.
    if (m_strips == nullptr)
        return;
    const int top = m_strips->y();
    m_strips->setGeometry(m_margin, top, std::max(0, width() - 2 * m_margin),
                          std::max(0, height() - top - m_margin));
}

void CMidiConsole::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Only moves of a finished, open console are stored. Those made by the set-up or by Refresh
    // are left out.
    if (m_initialised && !m_closing && !m_refreshing)
        SavePosition();
}

void CMidiConsole::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The hit is kept because both the system call below and the console's own dragging need to
    // know whether to move or which edge to size.
    m_pressHit = ConsoleHitTest(int(event->position().y()), height(), kResizeBorder);
    // The window system moves or sizes the window where it can; elsewhere the console does it itself.
    if (QWindow* window = windowHandle()) {
        const bool started =
            m_pressHit == EConsoleHit::Move
                ? window->startSystemMove()
                : window->startSystemResize(m_pressHit == EConsoleHit::Top ? Qt::TopEdge : Qt::BottomEdge);
        if (started)
            return;
    }
    // Reached only when the window system did not take over. mouseMoveEvent then does the work
    // from the cursor and geometry remembered here.
    m_pressing = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = geometry();
}

void CMidiConsole::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressing) {
        // Without a press this only sets the cursor. Such moves arrive because the constructor
        // switched on mouse tracking.
        const EConsoleHit hit = ConsoleHitTest(int(event->position().y()), height(), kResizeBorder);
        if (hit == EConsoleHit::Move)
            unsetCursor();
        else
            setCursor(Qt::SizeVerCursor);
        return;
    }
    // The distance is measured from the press, not from the last event, and applied to the
    // geometry at the press. A size held back at the minimum thus adds no error, and the edge
    // meets the cursor again when it returns.
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    if (m_pressHit == EConsoleHit::Move) {
        move(m_pressGeometry.topLeft() + delta);
        return;
    }
    SConsoleRect proposed = FromQRect(m_pressGeometry);
    if (m_pressHit == EConsoleHit::Top)
        proposed.top += delta.y();
    else
        proposed.bottom += delta.y();
    const SConsoleSize minimum{m_minimumSize.width(), m_minimumSize.height()};
    MoveWindowTo(ConsoleSizing(proposed, m_pressHit, minimum));
}

void CMidiConsole::mouseReleaseEvent(QMouseEvent* event) {
    m_pressing = false;
    QDialog::mouseReleaseEvent(event);
}

bool CMidiConsole::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The L and R boxes: a click toggles one (never both off), a double click checks it alone.
    if (watched == m_left || watched == m_right) {
        if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
            OnSideClicked(watched == m_right, type == QEvent::MouseButtonDblClick);
            return true;
        }
        // Swallowed so that the boxes do not toggle themselves by mouse or keyboard; OnSideClicked
        // decides their states.
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::KeyRelease)
            return true;
    }
    // The instrument heading opens the instrument settings when clicked.
    if (watched == Control(Id::InstrumentHeading) && type == QEvent::MouseButtonRelease) {
        OnInstrumentSettings();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
