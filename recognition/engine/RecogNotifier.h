#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a recognition message is shown.
enum class ERecogIcon { Error, Warning, Information };

// A message of a recognition stage: string-table ids of its text and caption, and the number that fills the
// text's "%d" where it has one. The receiver loads and formats the texts.
struct TRecogMessage {
    uint32_t textId = 0;
    uint32_t captionId = 0; // 0: no caption
    ERecogIcon icon = ERecogIcon::Information;
    std::optional<int> number;
};

// Where recognition stages send the messages the user must see. Stages run on worker threads and never show a
// window themselves: the application's implementation hands the message to the user-interface thread and
// waits for it to be dismissed; tests record the messages.
class IRecogNotifier {
public:
    virtual ~IRecogNotifier() = default;
    virtual void ShowMessage(const TRecogMessage& message) = 0;
};

// The program's notifier: each message becomes a message box with OK and the message's icon, shown on the
// user-interface thread through the worker-to-UI layer; the calling worker waits until it is dismissed.
class CUiRecogNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage& message) override;
};

// The message's text from the string table with its "%d" filled, and its caption (empty for none).
std::string GetRecogMessageText(const TRecogMessage& message);
std::string GetRecogMessageCaption(const TRecogMessage& message);

// String-table ids of the recognition engine's messages (resources/strings/recognition.txt).
namespace RecogString {
constexpr uint32_t Warning = 24597;             // caption "WARNING"
constexpr uint32_t GetSystemsNoMemory = 24641;  // "Get systems: Not enough memory."
constexpr uint32_t GetBarlinesNoMemory = 24646; // "Get barlines: Not enough memory"
constexpr uint32_t Memory = 24643;              // "Memory"
constexpr uint32_t Error = 24642;               // caption "ERROR"
constexpr uint32_t TableCannotGrow = 24647;     // "Not enought memory. Check whether ..."
constexpr uint32_t Message = 24648;             // caption "MESSAGE"
constexpr uint32_t NoMemoryLongRuns = 24649;    // "Can't allocate memory for longRuns"
constexpr uint32_t NoMemoryRle = 24651;         // "Can't allocate memory for Rle"
constexpr uint32_t ChordsNoMemory = 24656;      // "RecognizeChords: Not enough memory."
constexpr uint32_t SignsNoMemory = 24657;       // "RecognizeSigns: Not enough memory."
constexpr uint32_t OssiasNoMemory = 24658;      // "FindOssias: Not enough memory."
constexpr uint32_t TooManyStaves = 24728;       // "This version recognize up to %d staves on page."
constexpr uint32_t PageTooLarge = 24770;        // "The page is too large to be recognised: ..."
} // namespace RecogString
