#pragma once

#include <cstdarg>
#include <cstdint>

// The two process-wide hooks through which the image library reports, and the hook the binarising loads use
// to let the user confirm an automatic threshold. Each is a plain function pointer; the setters return the
// previous value so a test can install its own hook and put the old one back.

// Memory failures of an ImageShell: (routine name or null, printf format, arguments). The default writes
// "<routine>: <message>.\n" to the standard error stream and returns; the failing append then returns -1.
using ImageErrorHookFn = void (*)(const char* routine, const char* format, va_list args);
// Messages: (routine name or null, level 1 error / 2 warning / 3 note, printf format, arguments).
using ImageMessageHookFn = void (*)(const char* routine, int level, const char* format, va_list args);
// Confirms an automatic threshold level (0..255) and returns the level to use.
using ThresholdConfirmHookFn = int (*)(int level);

ImageErrorHookFn SetImageErrorHook(ImageErrorHookFn hook);
ImageMessageHookFn SetImageMessageHook(ImageMessageHookFn hook);
// Messages of a level above the threshold are dropped; the default threshold is 1 (errors only).
int SetImageMessageLevel(int threshold);
// Null (the default) keeps the automatic level; the user interface installs its threshold dialog here.
ThresholdConfirmHookFn SetThresholdConfirmHook(ThresholdConfirmHookFn hook);

// The default hooks, for putting them back.
void DefaultImageErrorHook(const char* routine, const char* format, va_list args);
void DefaultImageMessageHook(const char* routine, int level, const char* format, va_list args);

// Calls the error hook with the string-table text textId as the format.
void ReportImageError(const char* routine, uint32_t textId, ...);
// Calls the message hook when one is set and level is at most the threshold.
void ReportImageMessage(const char* routine, int level, uint32_t textId, ...);
// As ReportImageMessage with a format that is not in the string table (messages of the TIFF library).
void ReportImageMessageV(const char* routine, int level, const char* format, va_list args);
// The level the user confirms for an automatic one (the level itself without a confirm hook).
int ConfirmThreshold(int level);

// Ids of the library's texts in the string table (resources/strings/image.txt).
enum EImageText : uint32_t {
    kTextOutOfMemory = 61900,
    kTextTypeNotHandled = 61901,
    kTextTypeNotSupported = 61902,
    kTextRotationAngle = 61903,
    kTextOrientationNotHandled = 61904,
    kTextTiffTypeRefused = 61905,
    kTextTiffNotForReading = 61906,
    kTextBmpDamaged = 61907,
    kTextBmpLayoutRefused = 61908,
    kTextBmpCompressed = 61909,
    kTextTiffLayoutRefused = 61910,
    kTextImageTooLarge = 61911,
    kTextTiffWriteFailed = 61912,
};
