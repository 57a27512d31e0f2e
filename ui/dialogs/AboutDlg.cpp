/*
 * Runs three modal dialogs and builds their texts: the about box with its greeting, auto-close
 * timer and hidden usage panel, the paged credits opened from it, and the prompt that opens the
 * manual's address. Each DoModal runs inside RunDialogRequest and takes one of two paths: a
 * registered answerer replies to a question made from the dialog's texts, or exec() shows the
 * window. Both paths return 1 for acceptance and 2 otherwise. In the about box the greeting and
 * the timer outlast the call that starts them, so the ways of closing it have to end them.
 */
#include "ui/dialogs/AboutDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "app/Quillora4App.h"
#include "app/Splash.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "platform/MessageBox.h"
#include "platform/NamedSettings.h"
#include "platform/ProfileStore.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"

namespace {

constexpr const char* kAboutCaption = "About Quillora Z5 Keys Vuvozav";
constexpr const char* kCreditsFirstTitle = "Publisher";
constexpr const char* kNextText = "Next";
constexpr const char* kManualCaption = "Download complete user manual";
constexpr const char* kDownloadText = "OK - download it now";
// Usage panel format; credits titles "Developers" and "Music"; "OK".
constexpr uint32_t kStringUsage = 24, kStringDevelopers = 246, kStringMusic = 247, kStringOk = 24604;
// The manual's explanation (with "#" for the program folder), its address, and the not-found message.
constexpr uint32_t kStringManualExplanation = 2132, kStringManualAddress = 1188, kStringManualNotFound = 1312;
// Usage figures: runs, seconds of earlier runs, recognitions, MIDI conversions.
constexpr int32_t kSettingRuns = 146, kSettingRunningSeconds = 178, kSettingRecognitions = 144,
                  kSettingMidiConversions = 145;
// Layout of the about box, in pixels: the usage panel is its lowest control.
constexpr int kAboutWidth = 440, kPictureSize = 128, kMargin = 12, kUsageTop = 172, kUsageHeight = 112;

// Replaces the printf-style fields of a string-table format in order: %s takes the next text, %d and %02d the
// next number. The format is data, so it is never handed to printf.
std::string FormatFields(std::string_view format, const std::vector<std::string>& texts,
                         const std::vector<int64_t>& numbers) {
    // Texts and numbers are counted separately, so a %s between two numbers shifts neither: "%s
    // %d:%02d" with the text "A" and the numbers 7 and 5 gives "A 7:05". When the values run out,
    // %s and %d give nothing and %02d gives "00".
    std::string out;
    size_t text = 0, number = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == 's') {
            out += text < texts.size() ? texts[text++] : std::string();
            ++i;
        } else if (format[i + 1] == 'd') {
            out += number < numbers.size() ? std::to_string(numbers[number++]) : std::string();
            ++i;
        } else if (format.substr(i + 1, 3) == "02d") {
            const int64_t value = number < numbers.size() ? numbers[number++] : 0;
            const std::string digits = std::to_string(value);
            // Only 0 to 9 get a leading zero; 12 and negative numbers are written as they are.
            out += (value >= 0 && value < 10 ? "0" : "") + digits;
            // Skips the three characters after the percent sign; the loop's own step passes the
            // sign itself.
            i += 3;
        } else {
            // An unknown field keeps its percent sign and the rest of it is copied by the next
            // rounds, so "%%" stays two signs, unlike in printf.
            out += format[i];
        }
    }
    return out;
}

// The two pictures of the about box, drawn at their sizes: the program's emblem (the start-up picture) and a
// band with the program's name.
QPixmap EmblemPicture() {
    // A picture that is not square comes out shorter than kPictureSize on one side instead of
    // being stretched.
    return CSplash::Picture().scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
}

QPixmap NamePicture(int width, int height) {
    QPixmap picture(width, height);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
    gradient.setColorAt(1, QColor(0x4A, 0x7A, 0xA8));
    // A new pixmap holds undefined pixels, so the gradient has to cover all of it before the text
    // is drawn.
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, "Quillora Z5");
    return picture;
}

bool ShiftHeld(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier) != 0;
}

} // namespace

// ---- Credits

std::string Credits::Scramble(std::string_view text) {
    // XOR with one mask undoes itself, so the same call masks and unmasks, as long as the masked
    // code stays within 32 to 127. Line breaks, other control characters and bytes from 128 up
    // pass unchanged.
    std::string out(text);
    for (char& c : out) {
        const auto code = static_cast<uint8_t>(c);
        if (code >= 32 && code <= 127)
            c = static_cast<char>(code ^ kMask);
    }
    return out;
}

// The pages are consecutive string-table entries from kFirstText on, stored masked, which is why
// the loaded text goes through Scramble. A page out of range gives an empty text.
std::string Credits::GetText(int page) {
    if (page < 0 || page >= kPageCount)
        return {};
    return Scramble(LoadString(kFirstText + uint32_t(page)));
}

// The backslash is doubled as well, so the result stays unambiguous: a real line feed becomes \n,
// while a backslash followed by an n in the text becomes \\n.
std::string Credits::Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Puts the model on page 0. m_counter holds the page that Next will show, so it runs one ahead of
// m_page.
void CCreditsModel::Open() {
    m_page = 0;
    m_counter = 1;
    m_title = kCreditsFirstTitle;
    m_buttonText = kNextText;
}

// Moves to the next page, or returns false once page 3 is showing. The counter is raised before
// the titles are chosen, so the tests for 3 and 4 concern pages 2 and 3: pages 0 and 1 keep the
// first title, page 2 gets the developers' title, and page 3 gets the music title and the OK text.
bool CCreditsModel::Next() {
    if (m_counter > 3)
        return false;
    m_page = m_counter;
    ++m_counter;
    if (m_counter == 3)
        m_title = LoadString(kStringDevelopers);
    if (m_counter == 4) {
        m_title = LoadString(kStringMusic);
        m_buttonText = LoadString(kStringOk);
    }
    return true;
}

std::string FormatAboutUsage(std::string_view version, int32_t runs, int64_t runningSeconds,
                             int32_t recognitions, int32_t midiConversions, std::string_view buildDate) {
    // A negative running time counts as zero. The rest is split into hours, minutes and seconds,
    // so 3725 becomes 1, 2 and 5. The values are consumed in the order given here, so that order
    // must match the fields of the string-table format.
    const int64_t seconds = std::max<int64_t>(0, runningSeconds);
    return FormatFields(
        LoadString(kStringUsage), {std::string(version), std::string(buildDate)},
        {runs, seconds / 3600, seconds / 60 % 60, seconds % 60, recognitions, midiConversions});
}

// ---- The about box

CAboutDlg::CAboutDlg(bool autoClose, QWidget* parent, ISplashTimer* timer)
    : QDialog(parent), m_autoClose(autoClose),
      m_ownTimer(timer == nullptr ? ISplashTimer::MakeQtTimer() : nullptr),
      m_timer(timer != nullptr ? timer : m_ownTimer.get()) {
    // A timer passed in is only borrowed and has to outlive the box, because the destructor still
    // stops it; without one the box makes and owns its own.
    setWindowTitle(kAboutCaption);
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CAboutDlg::~CAboutDlg() {
    // The timer's callback holds this, so it must not fire once the box is gone.
    m_timer->Stop();
    // The sink must let go of the greeting's buffer before the header goes.
    StopSound();
}

void CAboutDlg::BuildControls() {
    m_picture = new QLabel(this);
    m_picture->setObjectName("1076");
    m_picture->setPixmap(EmblemPicture());
    m_picture->setGeometry(kMargin, kMargin, kPictureSize, kPictureSize);

    const int right = kMargin + kPictureSize + kMargin;
    // The band takes what the picture and the margins leave: 440 - 152 - 12 = 276 pixels.
    const int bandWidth = kAboutWidth - right - kMargin;
    auto* name = new QLabel(this);
    name->setObjectName("1077");
    name->setPixmap(NamePicture(bandWidth, 56));
    name->setGeometry(right, kMargin, bandWidth, 56);

    auto* versionLabel = new QLabel("Version", this);
    versionLabel->setGeometry(right, 80, 60, 20);
    auto* version = new QLabel(kVersion, this);
    version->setGeometry(right + 60, 80, 100, 20);
    auto* line = new QLabel("Music recognition, notation and playback.", this);
    line->setGeometry(right, 104, bandWidth, 20);

    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("1");
    m_ok->setDefault(true);
    m_ok->setGeometry(kAboutWidth - kMargin - 88, 134, 88, 28);
    // The clicked signal carries no modifiers, so the filter notes them from the event that
    // pressed the button.
    m_ok->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Shift counts whether it was held at the press or is held now. The noted modifiers are
        // then cleared, so that they do not turn a later plain click into a replay.
        const Qt::KeyboardModifiers modifiers = m_clickModifiers | QGuiApplication::keyboardModifiers();
        m_clickModifiers = {};
        OnOk(ShiftHeld(modifiers));
    });

    m_usage = new QPlainTextEdit(this);
    m_usage->setObjectName("1167");
    m_usage->setReadOnly(true);
    m_usage->setGeometry(kMargin, kUsageTop, kAboutWidth - 2 * kMargin, kUsageHeight);
    // One tab stop at 16 dialog units (four average character widths).
    m_usage->setTabStopDistance(4.0 * m_usage->fontMetrics().averageCharWidth());

    // The full height with the usage panel, 172 + 112 + 12 = 296; OnOpen reads it back before it
    // shortens the window.
    setFixedSize(kAboutWidth, kUsageTop + kUsageHeight + kMargin);
}

int CAboutDlg::DoModal() {
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            // No window is shown on this path and so no show event comes, which leaves the opening
            // steps to be run here.
            OnOpen();
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kAboutCaption;
            question.text = kVersion;
            question.checkState = m_autoClose ? 1 : 0;
            question.buttons = {"OK"};
            const SUiAnswer answer = answerer->Answer(question);
            // No closing method runs on this path either, so the auto-close and the greeting are
            // ended here; otherwise the timer could still fire after the answer has been returned.
            StopTimer();
            StopSound();
            return answer.button == 1 ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
}

void CAboutDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OnOpen();
}

void CAboutDlg::OnOpen() {
    // A window can be shown more than once, but the greeting, the timer and the saved height
    // belong to the first time only. A second run would save the shortened height as the full one.
    if (m_opened)
        return;
    m_opened = true;
    // The usage panel is hidden: the window ends at its top.
    m_fullHeight = height();
    setFixedSize(width(), m_usage->geometry().top());
    // Holding Shift while the box opens keeps it silent.
    if (!ShiftHeld(QGuiApplication::keyboardModifiers()))
        PlaySound();
    if (m_autoClose) {
        m_timerRunning = true;
        m_timer->Start(kAutoCloseMs, [this] {
            m_timerRunning = false;
            StopSound();
            // The box's own accept would look at the Shift key and might replay the greeting
            // instead of closing, so the timer goes straight to the base class.
            QDialog::accept();
        });
    }
}

bool CAboutDlg::IsUsagePanelShown() const {
    // A full height of zero means that none has been saved yet, and the panel then counts as
    // hidden whatever the window's height.
    return height() >= m_fullHeight && m_fullHeight > 0;
}

const std::vector<int16_t>& CAboutDlg::GetGreeting() {
    // Three notes of a major chord, each struck 120 ms after the last and dying away, over 0.8 seconds.
    static const std::vector<int16_t> greeting = [] {
        // The samples are computed on the first call and kept for the rest of the program, which
        // lets PlaySound hand out a pointer to them without a copy.
        constexpr double kPi = 3.14159265358979323846;
        constexpr double kNotes[] = {523.25, 659.25, 783.99};
        constexpr double kLength = 0.8, kStrike = 0.12;
        std::vector<int16_t> samples(static_cast<size_t>(kLength * kGreetingRate));
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / kGreetingRate;
            double value = 0.0;
            for (size_t note = 0; note < std::size(kNotes); ++note) {
                // The notes start at 0, 0.12 and 0.24 seconds; before its own start a note adds
                // nothing.
                const double since = t - note * kStrike;
                if (since >= 0.0)
                    value += std::sin(2.0 * kPi * kNotes[note] * since) * std::exp(-4.0 * since);
            }
            // A short fade at the end, so the sound stops without a click.
            const double fade = std::min(1.0, (kLength - t) / 0.02);
            // Each note stays within 1 either way, so three reach at most 3 * 0.25 * 32767, about
            // 24575, which fits 16 bits. The fade factor is 1 until 0.02 seconds before the end
            // and 0.5 at 0.79 seconds.
            samples[i] = static_cast<int16_t>(std::lround(value * fade * 0.25 * 32767.0));
        }
        return samples;
    }();
    return greeting;
}

void CAboutDlg::PlaySound() {
    // Counts every request, even one that finds no device to play on.
    ++m_soundRequests;
    // The loop below runs only while m_sound is null, so without this a replay during or after the
    // first greeting would start nothing.
    StopSound();
    const std::vector<int16_t>& greeting = GetGreeting();
    SWaveFormat format;
    format.channels = 1;
    format.samplesPerSec = kGreetingRate;
    format.bitsPerSample = 16;
    // One channel of 16 bits makes 2 bytes a sample frame, and the bytes per second follow from
    // that.
    format.blockAlign = 2;
    format.avgBytesPerSec = kGreetingRate * 2;
    // Asynchronous, with no default sound: a failure is tried once more, then the box stays silent.
    for (int attempt = 0; attempt < 2 && m_sound == nullptr; ++attempt) {
        auto device = std::make_unique<COutWaveDevice>();
        if (!device->Open(format, 0, nullptr, 0, kWaveCallbackFunction))
            continue;
        auto header = std::make_unique<SWaveHeader>();
        // The header points into the static greeting itself. The cast is needed because its data
        // field is not const.
        header->data = reinterpret_cast<char*>(const_cast<int16_t*>(greeting.data()));
        header->bufferLength = static_cast<uint32_t>(greeting.size() * sizeof(int16_t));
        header->bytesRecorded = header->bufferLength;
        if (!device->PrepareHeader(header.get()) || !device->Write(header.get())) {
            // A device that opened but would not take the buffer is closed before the next attempt
            // makes a new one.
            device->Close();
            continue;
        }
        // Moving the pointers leaves the header at the same address, so what the device was given
        // stays valid for as long as m_soundHeader holds it.
        m_sound = std::move(device);
        m_soundHeader = std::move(header);
    }
}

// May be called at any time and repeatedly; with no sound it does nothing. The order matters:
// playback is reset before the header is unprepared, the device is closed after that, and the
// header is freed last, when no device refers to it.
void CAboutDlg::StopSound() {
    if (m_sound == nullptr)
        return;
    m_sound->Reset();
    m_sound->UnprepareHeader(m_soundHeader.get());
    m_sound->Close();
    m_sound.reset();
    m_soundHeader.reset();
}

void CAboutDlg::StopTimer() {
    m_timer->Stop();
    m_timerRunning = false;
}

// The auto-close ends on any OK, even a shifted one: that one replays the greeting and leaves the
// box open until the user closes it.
void CAboutDlg::OnOk(bool shiftHeld) {
    StopTimer();
    if (shiftHeld) {
        PlaySound();
        return;
    }
    StopSound();
    QDialog::accept();
}

// Sends every accept through OnOk, so that Shift replays here as it does on the button. OnOk must
// close through the base class, as calling this method from there would recurse.
void CAboutDlg::accept() {
    OnOk(ShiftHeld(QGuiApplication::keyboardModifiers()));
}

// Esc and the window's close button arrive here, and Shift makes no difference to them.
void CAboutDlg::reject() {
    StopTimer();
    StopSound();
    QDialog::reject();
}

void CAboutDlg::ToggleUsagePanel() {
    if (IsUsagePanelShown()) {
        setFixedSize(width(), m_usage->geometry().top());
        return;
    }
    // The figures are read each time the panel opens, so the running time is current; without an
    // application object they are all zero.
    int32_t runs = 0, recognitions = 0, midiConversions = 0;
    int64_t seconds = 0;
    if (CQuillora4App* app = CQuillora4App::GetApp()) {
        runs = app->GetSettingInt(kSettingRuns);
        recognitions = app->GetSettingInt(kSettingRecognitions);
        midiConversions = app->GetSettingInt(kSettingMidiConversions);
        // The stored seconds cover earlier runs only, so this run's are added. The cast makes the
        // sum 64 bits wide, which keeps a large stored value from wrapping.
        seconds = int64_t(app->GetSettingDword(kSettingRunningSeconds)) + app->GetSecondsSinceStart();
    }
    m_usage->setPlainText(QString::fromStdString(FormatAboutUsage(
        kVersion, runs, seconds, std::max(0, recognitions), std::max(0, midiConversions), kBuildDate)));
    // QRect::bottom() is the last row inside the panel, 172 + 112 - 1 = 283, so the second value
    // is 295 and the saved height of 296 wins.
    setFixedSize(width(), std::max(m_fullHeight, m_usage->geometry().bottom() + kMargin));
}

void CAboutDlg::OpenCredits() {
    CAboutDevelopersDlg credits(this);
    credits.DoModal();
}

void CAboutDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    // The picture is a plain label that leaves mouse events to its parent, so a double click on it
    // arrives here in the box's coordinates, the same ones its geometry uses. Shift and Ctrl
    // together are tested first and work on the picture too.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier)) {
        QApplication::beep();
        ToggleUsagePanel();
    } else if (m_picture->geometry().contains(event->position().toPoint())) {
        OpenCredits();
    }
    event->accept();
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event) {
    // The modifiers of the click or key that pressed OK decide between closing and replaying.
    if (watched == m_ok && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress))
        m_clickModifiers = static_cast<QInputEvent*>(event)->modifiers();
    // The event is only looked at and then passed on, so the button still reacts to it.
    return QDialog::eventFilter(watched, event);
}

// ---- The credits

CAboutDevelopersDlg::CAboutDevelopersDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("1152");
    m_text->setReadOnly(true);
    m_text->setMinimumSize(360, 200);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The credits are drawn on white.
    QPalette white = m_text->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    m_text->setPalette(white);
    layout->addWidget(m_text, 1);
    auto* buttons = new QVBoxLayout;
    m_next = new QPushButton(kNextText, this);
    m_next->setObjectName("1");
    m_next->setDefault(true);
    buttons->addWidget(m_next);
    // Cancel is never visible; Esc reaches it all the same.
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->hide();
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_next, &QPushButton::clicked, this, &CAboutDevelopersDlg::OnNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because ShowModel writes into the text field and the button made above.
    m_model.Open();
    ShowModel();
}

CAboutDevelopersDlg::~CAboutDevelopersDlg() = default;

int CAboutDevelopersDlg::DoModal() {
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            // The scripted user reads every page: each answer 1 is one "Next"; anything else is Esc.
            for (;;) {
                SUiQuestion question;
                question.kind = SUiQuestion::Dialog;
                question.caption = m_model.GetTitle();
                question.text = Credits::GetText(m_model.GetPage());
                question.buttons = {m_model.GetButtonText()};
                if (answerer->Answer(question).button != 1)
                    return 2;
                // Next fails only on the last of the four pages, so it takes four answers of 1 to
                // leave with 1.
                if (!m_model.Next())
                    return 1;
                // Keeps the dialog's own controls on the page that the next question is about.
                ShowModel();
            }
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
}

void CAboutDevelopersDlg::ShowModel() {
    setWindowTitle(QString::fromStdString(m_model.GetTitle()));
    m_next->setText(QString::fromStdString(m_model.GetButtonText()));
    m_text->setPlainText(QString::fromStdString(Credits::GetText(m_model.GetPage())));
}

void CAboutDevelopersDlg::OnNext() {
    // On the last page the same button closes the dialog as accepted, which DoModal reports as 1.
    if (!m_model.Next()) {
        accept();
        return;
    }
    ShowModel();
}

void CAboutDevelopersDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    // With Shift the page is shown escaped, so its line breaks can be seen as text, and is copied
    // to the clipboard in that form. The next ShowModel brings the normal text back.
    if (event->modifiers() & Qt::ShiftModifier) {
        const QString escaped = QString::fromStdString(Credits::Escape(Credits::GetText(m_model.GetPage())));
        m_text->setPlainText(escaped);
        m_text->selectAll();
        QGuiApplication::clipboard()->setText(escaped);
    }
    event->accept();
}

// ---- The manual

std::string GetProgramFolderForDisplay() {
    std::string folder = GetProgramFolder();
    // Drops trailing separators but leaves at least one character, so "/opt/app//" becomes
    // "/opt/app" and the root "/" stays whole.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

namespace {

std::string WithFolder(std::string text) {
    const std::string folder = GetProgramFolderForDisplay();
    // The search goes on behind the inserted folder. Starting again at the same place would never
    // end for a folder such as "/a#b", whose own "#" would be replaced over and over.
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

} // namespace

CDownloadManualDlg::CDownloadManualDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kManualCaption);
    setObjectName(QString::number(kTemplateId));
    // Kept in a member because DoModal gives the same text to the answerer.
    m_explanation = WithFolder(LoadString(kStringManualExplanation));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromStdString(m_explanation), this);
    text->setObjectName("2132");
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* download = new QPushButton(kDownloadText, this);
    download->setObjectName("1");
    download->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    buttons->addWidget(download);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDownloadManualDlg::~CDownloadManualDlg() = default;

// The address in the application's profile takes precedence; the one from the string table serves
// when there is no profile, and is handed to it as the default otherwise.
std::string CDownloadManualDlg::GetManualAddress() {
    const std::string fallback = LoadString(kStringManualAddress);
    IProfileStore* profile = GetAppProfile();
    return profile != nullptr ? profile->GetString("Settings", "ManualAddress", fallback) : fallback;
}

void CDownloadManualDlg::OpenManualAddress() {
    const std::string address = GetManualAddress();
    // An empty address opens nothing, and the caller is not told.
    if (address.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CQuillora4App::OpenWithDesktop(address);
    // Qt stacks override cursors, so each one set needs its own restore or the wait cursor would
    // stay.
    QApplication::restoreOverrideCursor();
}

// Opens the address before closing, and closes as accepted whatever comes of it.
void CDownloadManualDlg::accept() {
    OpenManualAddress();
    QDialog::accept();
}

int CDownloadManualDlg::DoModal() {
    return RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kManualCaption;
            question.text = m_explanation;
            question.buttons = {kDownloadText, "Cancel"};
            if (answerer->Answer(question).button != 1)
                return 2;
            // The answerer's path never reaches accept(), so the address is opened here; with a
            // window, accept() does it.
            OpenManualAddress();
            return 1;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
}

void ShowManualNotFound() {
    MessageBoxText(WithFolder(LoadString(kStringManualNotFound)), "",
                   MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
}
