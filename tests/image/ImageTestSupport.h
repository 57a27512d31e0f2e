#pragma once

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageHooks.h"
#include "image/PageImage.h"

// Helpers shared by the image tests: captured hook messages, a scratch folder and pictures drawn as text.

struct SImageDeleter {
    void operator()(PageImage* image) const { FreeImage(image); }
};
using ImagePtr = std::unique_ptr<PageImage, SImageDeleter>;

// Installs capturing message and error hooks (every level passes) for the lifetime of the object and puts
// the previous hooks back afterwards.
class CCapturedImageMessages {
public:
    struct SMessage {
        std::string routine;
        int level;
        std::string text;
    };

    CCapturedImageMessages() {
        s_current = this;
        m_oldMessage = SetImageMessageHook(&OnMessage);
        m_oldError = SetImageErrorHook(&OnError);
        m_oldLevel = SetImageMessageLevel(99);
    }
    ~CCapturedImageMessages() {
        SetImageMessageHook(m_oldMessage);
        SetImageErrorHook(m_oldError);
        SetImageMessageLevel(m_oldLevel);
        s_current = nullptr;
    }

    std::vector<SMessage> messages;
    std::vector<SMessage> errors;

    bool Has(const std::string& routine, const std::string& text) const {
        for (const SMessage& m : messages)
            if (m.routine == routine && m.text == text)
                return true;
        return false;
    }

private:
    static std::string Format(const char* format, va_list args) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        return buffer;
    }
    static void OnMessage(const char* routine, int level, const char* format, va_list args) {
        if (s_current)
            s_current->messages.push_back({routine ? routine : "", level, Format(format, args)});
    }
    static void OnError(const char* routine, const char* format, va_list args) {
        if (s_current)
            s_current->errors.push_back({routine ? routine : "", 1, Format(format, args)});
    }

    static inline CCapturedImageMessages* s_current = nullptr;
    ImageMessageHookFn m_oldMessage;
    ImageErrorHookFn m_oldError;
    int m_oldLevel;
};

// A folder of its own under the system's temporary folder, removed with the object.
class CScratchFolder {
public:
    CScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() /
                 ("quillora-image-" + std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~CScratchFolder() { std::filesystem::remove_all(m_path); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::filesystem::path ImageFixture(const std::string& name) {
    return std::filesystem::path(QUILLORA_TEST_DATA) / "image" / name;
}

// A 1-bit image drawn as rows of text, the top row first: '#' is a set pixel, anything else clear.
inline ImagePtr BilevelFromText(const std::vector<std::string>& rows) {
    ImagePtr image(NewImage());
    if (AllocImage(image.get(), int32_t(rows.size()), int32_t(rows[0].size()), kImageBilevel) != kImageOk)
        return nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t* row = GetImageRow(image.get(), int32_t(i));
        for (size_t j = 0; j < rows[i].size(); ++j)
            if (rows[i][j] == '#')
                row[j >> 3] |= uint8_t(0x80 >> (j & 7));
    }
    return image;
}

// The rows of a 1-bit image as text, as BilevelFromText takes them.
inline std::vector<std::string> TextFromBilevel(const PageImage* image) {
    std::vector<std::string> rows;
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(image, &width, &height);
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = GetImageRow(image, i);
        std::string text;
        for (int32_t j = 0; j < width; ++j)
            text += (row[j >> 3] & (0x80 >> (j & 7))) ? '#' : '.';
        rows.push_back(text);
    }
    return rows;
}

inline bool PixelSet(const PageImage* image, int32_t x, int32_t y) {
    return (GetImageRow(image, y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

inline void SetPixel(PageImage* image, int32_t x, int32_t y) {
    GetImageRow(image, y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// An 8-bit grey image with every pixel computed by f(x, y).
template <typename F> ImagePtr GreyImage(int32_t width, int32_t height, F f) {
    ImagePtr image(NewImage());
    if (AllocImage(image.get(), height, width, kImageGrey) != kImageOk)
        return nullptr;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            GetImageRow(image.get(), y)[x] = uint8_t(f(x, y));
    return image;
}

// Counts set pixels of a 1-bit image (the image's width only).
inline int64_t CountSet(const PageImage* image) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(image, &width, &height);
    int64_t n = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            n += PixelSet(image, x, y);
    return n;
}
