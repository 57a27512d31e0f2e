#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class COutWaveDevice;
class ISplashTimer;
struct SWaveHeader;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The credit texts are kept scrambled in the string table (strings 1300 to 1303): every character from 32 to
// 127 is combined with one mask by exclusive or, everything else (line breaks, bytes of UTF-8 sequences) is
// kept. The same call scrambles and unscrambles.
namespace Credits {
constexpr uint8_t kMask = 0x03;
constexpr uint32_t kFirstText = 1300;
constexpr int kPageCount = 4;
std::string Scramble(std::string_view text);
// Credit page 0 to 3 as shown; empty for any other page.
std::string GetText(int page);
// The text with backslash, carriage return and line feed written as "\\", "\r" and "\n".
std::string Escape(std::string_view text);
} // namespace Credits

// The credits' paging without a window: opening shows page 0 under "Publisher"; each "Next" shows the next
// page, the third page is titled "Developers", the fourth "Music" with the button reading "OK"; "Next" on the
// fourth page closes.
class CCreditsModel {
public:
    void Open();
    // False when this click closes the dialog.
    bool Next();
    int GetCounter() const { return m_counter; }
    int GetPage() const { return m_page; }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetButtonText() const { return m_buttonText; }

private:
    int m_counter = 0;
    int m_page = 0;
    std::string m_title;
    std::string m_buttonText;
};

// The usage panel's text (string 24) for the figures of this installation: version, runs, running time in
// seconds, recognitions, MIDI conversions and build date.
std::string FormatAboutUsage(std::string_view version, int32_t runs, int64_t runningSeconds,
                             int32_t recognitions, int32_t midiConversions, std::string_view buildDate);

// The about box (template 100): the program's pictures, its version and a hidden usage panel. Opened from
// Help > About, and at start-up with auto-close (closes itself as OK after 15 seconds). OK with Shift held
// plays the greeting again and keeps the box open; Esc closes it at once. A double click on an empty place
// with Shift and Ctrl held shows or hides the usage panel; a double click on the first picture opens the
// credits.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the version as
// its text and the auto-close flag as its check state; its button 1 is OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 100;
    static constexpr int kAutoCloseMs = 15000;
    static constexpr int kTimerId = 19;
    static constexpr const char* kVersion = " 10.5.8";
    static constexpr const char* kBuildDate = "Jul  8 2015";

    // timer: the auto-close clock; null uses a Qt timer.
    CAboutDlg(bool autoClose, QWidget* parent = nullptr, ISplashTimer* timer = nullptr);
    ~CAboutDlg() override;
    int DoModal();

    bool IsAutoClose() const { return m_autoClose; }
    bool IsTimerRunning() const { return m_timerRunning; }
    bool IsUsagePanelShown() const;
    int GetFullHeight() const { return m_fullHeight; }
    QPushButton* GetOkButton() const { return m_ok; }
    QLabel* GetPicture() const { return m_picture; }
    QPlainTextEdit* GetUsagePanel() const { return m_usage; }
    // The times the greeting was asked for, and whether it went to the wave output (with no sound device it
    // plays into a silent sink; it is refused only when no output at all can be opened).
    int GetSoundRequests() const { return m_soundRequests; }
    bool IsSoundPlaying() const { return m_sound != nullptr; }
    // The greeting: a short rising chime, 16-bit mono at 22,050 Hz.
    static const std::vector<int16_t>& GetGreeting();
    static constexpr uint32_t kGreetingRate = 22050;

    // Shift and Ctrl double click: the usage panel is shown with fresh figures, or hidden again.
    void ToggleUsagePanel();
    // OK: with Shift held the greeting plays again and the box stays; else the box closes.
    void OnOk(bool shiftHeld);
    // The credits dialog, modal.
    void OpenCredits();

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void OnOpen();
    void PlaySound();
    void StopSound();
    void StopTimer();

    bool m_autoClose;
    bool m_opened = false;
    bool m_timerRunning = false;
    int m_fullHeight = 0;
    int m_soundRequests = 0;
    std::unique_ptr<COutWaveDevice> m_sound;
    std::unique_ptr<SWaveHeader> m_soundHeader;
    Qt::KeyboardModifiers m_clickModifiers;
    std::unique_ptr<ISplashTimer> m_ownTimer;
    ISplashTimer* m_timer;
    QLabel* m_picture = nullptr;
    QPushButton* m_ok = nullptr;
    QPlainTextEdit* m_usage = nullptr;
};

// The credits (template 199): four pages of the project's credits, paged with "Next"; Esc closes at once.
// A double click with Shift held puts the page's text, with its line breaks escaped, in the edit and on the
// clipboard.
class CAboutDevelopersDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 199;

    explicit CAboutDevelopersDlg(QWidget* parent = nullptr);
    ~CAboutDevelopersDlg() override;
    int DoModal();

    const CCreditsModel& GetModel() const { return m_model; }
    QPushButton* GetNextButton() const { return m_next; }
    QPlainTextEdit* GetText() const { return m_text; }
    void OnNext();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowModel();

    CCreditsModel m_model;
    QPushButton* m_next = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

// "Download complete user manual" (template 362): where to save the manual, and a button that opens its
// download address (the maker's site, a setting) in the desktop's browser.
class CDownloadManualDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 362;

    explicit CDownloadManualDlg(QWidget* parent = nullptr);
    ~CDownloadManualDlg() override;
    int DoModal();
    // The explanation with the program folder in place of "#".
    std::string GetExplanation() const { return m_explanation; }
    // The download address: profile value Settings/ManualAddress, by default string 1188.
    static std::string GetManualAddress();
    // Opens the address under a wait cursor.
    static void OpenManualAddress();

    void accept() override;

private:
    std::string m_explanation;
};

// The program folder, as shown to the user: without its trailing separator.
std::string GetProgramFolderForDisplay();
// Help > "Using Quillora Z5" found no manual file: message 1312 with the program folder, information icon.
void ShowManualNotFound();
