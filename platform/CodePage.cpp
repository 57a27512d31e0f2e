#include "platform/CodePage.h"
#include "platform/Utf8Text.h"

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Unicode characters of the Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined keep
// their own value (C1 controls), which makes the mapping a bijection on all 256 bytes.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes the UTF-8 character at text[pos] and returns the number of bytes it takes (at least 1). A byte that
// starts no valid character (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short)
// decodes as U+FFFD and takes one byte.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        value = c & 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        value = c & 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        value = c & 0x07;
        minimum = 0x10000;
    } else {
        cp = kReplacementCharacter;
        return 1;
    }
    if (extra >= text.size() - pos) {
        cp = kReplacementCharacter;
        return 1;
    }
    for (size_t k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(text[pos + k]);
        if ((cc & 0xC0) != 0x80) {
            cp = kReplacementCharacter;
            return 1;
        }
        value = (value << 6) | (cc & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        cp = kReplacementCharacter;
        return 1;
    }
    cp = value;
    return extra + 1;
}

// UTF-8 with every invalid byte replaced, so that text in memory is always well-formed.
std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp;
        pos += DecodeUtf8(text, pos, cp);
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? char32_t(kWindows1252High[c - 0x80]) : char32_t(c));
    }
    return out;
}

// The Windows-1252 byte of a character, or -1 when the code page has none.
int Windows1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    for (int i = 0; i < 32; ++i) {
        if (kWindows1252High[i] == cp)
            return 0x80 + i;
    }
    return -1;
}

std::string Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp;
        pos += DecodeUtf8(text, pos, cp);
        int byte = Windows1252Byte(cp);
        out += byte < 0 ? '?' : char(byte);
    }
    return out;
}

// Single bytes of code page 932 that the C library's table leaves out but that the Windows code page maps to
// characters; handling them here keeps such texts round-trippable.
struct SSingleByteExtra {
    unsigned char byte;
    char32_t cp;
};
constexpr SSingleByteExtra kJapaneseSingleByteExtras[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

// Owns one iconv conversion descriptor.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~CIconv() {
        if (Valid())
            iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of the input as forms valid characters. Stops at the first byte sequence the
    // conversion refuses and leaves the input there; returns false when it stopped early.
    bool Convert(const char*& in, size_t& inLeft, std::string& out) {
        char buffer[256];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t done = iconv(m_cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            out.append(buffer, size_t(outPtr - buffer));
            if (done != size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: reset the shift state and let the caller deal with the bytes at 'in'.
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

std::string JapaneseToUtf8(std::string_view text) {
    std::string out;
    CIconv cd("UTF-8", "CP932");
    if (!cd.Valid()) {
        // Without the conversion module only ASCII can be read; everything else is marked as lost.
        for (char ch : text)
            AppendUtf8(out, static_cast<unsigned char>(ch) < 0x80 ? char32_t(ch) : kReplacementCharacter);
        return out;
    }
    const char* in = text.data();
    size_t left = text.size();
    while (!cd.Convert(in, left, out)) {
        auto c = static_cast<unsigned char>(*in);
        char32_t cp = kReplacementCharacter;
        for (const auto& extra : kJapaneseSingleByteExtras) {
            if (extra.byte == c)
                cp = extra.cp;
        }
        AppendUtf8(out, cp);
        ++in;
        --left;
    }
    return out;
}

std::string Utf8ToJapanese(std::string_view text) {
    // Invalid UTF-8 is replaced first, so that every stop of the conversion is at a whole character.
    std::string clean = SanitizeUtf8(text);
    std::string out;
    CIconv cd("CP932", "UTF-8");
    const char* in = clean.data();
    size_t left = clean.size();
    while (left > 0) {
        // Without the conversion module every character is handled below: ASCII passes, the rest is lost.
        if (cd.Valid() && cd.Convert(in, left, out))
            break;
        char32_t cp;
        size_t used = DecodeUtf8(std::string_view(in, left), 0, cp);
        char replacement = cp < 0x80 ? char(cp) : '?';
        for (const auto& extra : kJapaneseSingleByteExtras) {
            if (extra.cp == cp)
                replacement = char(extra.byte);
        }
        out += replacement;
        in += used;
        left -= used;
    }
    return out;
}

bool IsKnownKind(int kind) {
    return kind >= kEncodingWindows1252 && kind <= kEncodingUtf8;
}

} // namespace

std::string ConvertCodePage(std::string_view text, uint32_t fromCodePage, uint32_t toCodePage) {
    std::string utf8;
    switch (fromCodePage) {
    case kCodePageWindows1252:
        utf8 = Windows1252ToUtf8(text);
        break;
    case kCodePageJapanese:
        utf8 = JapaneseToUtf8(text);
        break;
    case kCodePageUtf8:
        utf8 = SanitizeUtf8(text);
        break;
    default:
        return {};
    }
    switch (toCodePage) {
    case kCodePageWindows1252:
        return Utf8ToWindows1252(utf8);
    case kCodePageJapanese:
        return Utf8ToJapanese(utf8);
    case kCodePageUtf8:
        return utf8;
    default:
        return {};
    }
}

bool EncodingToUtf8(std::string_view text, int kind, std::string& result) {
    switch (kind) {
    case kEncodingWindows1252:
        result = Windows1252ToUtf8(text);
        return true;
    case kEncodingJapanese:
        result = JapaneseToUtf8(text);
        return true;
    case kEncodingUtf8:
        result.assign(text);
        return true;
    default:
        return false;
    }
}

bool Utf8ToEncoding(std::string_view text, int kind, std::string& result) {
    switch (kind) {
    case kEncodingWindows1252:
        result = Utf8ToWindows1252(text);
        return true;
    case kEncodingJapanese:
        result = Utf8ToJapanese(text);
        return true;
    case kEncodingUtf8:
        result.assign(text);
        return true;
    default:
        return false;
    }
}

bool ConvertEncoding(std::string_view text, int fromKind, std::string& result, int toKind) {
    if (!IsKnownKind(fromKind) || !IsKnownKind(toKind)) {
        result.clear();
        return false;
    }
    if (fromKind == toKind) {
        result.assign(text);
        return true;
    }
    if (fromKind == kEncodingUtf8)
        return Utf8ToEncoding(text, toKind, result);
    if (toKind == kEncodingUtf8)
        return EncodingToUtf8(text, fromKind, result);
    std::string utf8;
    EncodingToUtf8(text, fromKind, utf8);
    return Utf8ToEncoding(utf8, toKind, result);
}

std::string UndeclaredBytesToUtf8(std::string_view bytes) {
    bool high = false;
    for (size_t pos = 0; pos < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c >= 0x80)
            high = true;
        char32_t cp;
        const size_t taken = DecodeUtf8(bytes, pos, cp);
        // A replacement character that the bytes did not spell out marks them as not UTF-8.
        if (cp == kReplacementCharacter && taken == 1 && c >= 0x80)
            return Windows1252ToUtf8(bytes);
        pos += taken;
    }
    return high ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::string Utf8ToUndeclaredBytes(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp;
        pos += DecodeUtf8(text, pos, cp);
        if (Windows1252Byte(cp) < 0)
            return SanitizeUtf8(text);
    }
    return Utf8ToWindows1252(text);
}

std::string ToValidUtf8(std::string_view text) {
    return SanitizeUtf8(text);
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) {
        char32_t cp;
        pos += DecodeUtf8(text, pos, cp);
    }
    return count;
}

size_t Utf8Offset(std::string_view text, int64_t index) {
    size_t pos = 0;
    for (int64_t k = 0; k < index && pos < text.size(); ++k) {
        char32_t cp;
        pos += DecodeUtf8(text, pos, cp);
    }
    return pos;
}
