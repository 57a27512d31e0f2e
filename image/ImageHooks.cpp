/*
 * Routes the image library's errors, messages and threshold confirmations to replaceable function
 * pointers. Each pointer and the message level sits in its own atomic, so a setter swaps the value
 * and hands back the old one in a single step. The reporting functions read the hook first, leave
 * early when nothing is to be shown, and only then load the text from the string table and pass it
 * on as a printf format with the caller's arguments.
 */
#include "image/ImageHooks.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/StringTable.h"

namespace {

std::atomic<ImageErrorHookFn> g_errorHook{&DefaultImageErrorHook};
std::atomic<ImageMessageHookFn> g_messageHook{&DefaultImageMessageHook};
std::atomic<int> g_messageLevel{1};
std::atomic<ThresholdConfirmHookFn> g_thresholdConfirmHook{nullptr};

const char* LevelPrefix(int level) {
    switch (level) {
    case 1:
        return "**** ";
    case 2:
        return " *** ";
    case 3:
        return "  ** ";
    default:
        return "   * ";
    }
}

} // namespace

ImageErrorHookFn SetImageErrorHook(ImageErrorHookFn hook) {
    return g_errorHook.exchange(hook);
}

ImageMessageHookFn SetImageMessageHook(ImageMessageHookFn hook) {
    return g_messageHook.exchange(hook);
}

int SetImageMessageLevel(int threshold) {
    return g_messageLevel.exchange(threshold);
}

ThresholdConfirmHookFn SetThresholdConfirmHook(ThresholdConfirmHookFn hook) {
    return g_thresholdConfirmHook.exchange(hook);
}

void DefaultImageErrorHook(const char* routine, const char* format, va_list args) {
    if (routine)
        std::fprintf(stderr, "%s: ", routine);
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, ".\n");
}

void DefaultImageMessageHook(const char* routine, int level, const char* format, va_list args) {
    std::fputs(LevelPrefix(level), stderr);
    if (routine)
        std::fprintf(stderr, "%s: ", routine);
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, ".\n");
}

void ReportImageError(const char* routine, uint32_t textId, ...) {
    // One load into a local, so that the null test and the call use the same pointer even if
    // another thread swaps the hook in between.
    const ImageErrorHookFn hook = g_errorHook.load();
    if (!hook)
        return;
    const std::string format = LoadString(textId);
    va_list args;
    va_start(args, textId);
    hook(routine, format.c_str(), args);
    va_end(args);
}

// The caller owns args and has to run va_start before this call and va_end after it.
void ReportImageMessageV(const char* routine, int level, const char* format, va_list args) {
    const ImageMessageHookFn hook = g_messageHook.load();
    if (!hook || level > g_messageLevel.load())
        return;
    hook(routine, level, format, args);
}

void ReportImageMessage(const char* routine, int level, uint32_t textId, ...) {
    const ImageMessageHookFn hook = g_messageHook.load();
    // Filtering comes before the lookup: at the initial level 1 a level 3 note returns here
    // without loading its text.
    if (!hook || level > g_messageLevel.load())
        return;
    const std::string format = LoadString(textId);
    va_list args;
    va_start(args, textId);
    hook(routine, level, format.c_str(), args);
    va_end(args);
}

int ConfirmThreshold(int level) {
    const ThresholdConfirmHookFn hook = g_thresholdConfirmHook.load();
    return hook ? hook(level) : level;
}
