#pragma once

// Helpers of the chunk library tests: byte strings written by hand and a walk over written bytes that checks
// every list's length against its children.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace niff_format_test {

using Bytes = std::vector<uint8_t>;

// Concatenates byte values, FOURCCs and texts written as they stand ("RIFX" gives its four characters).
class CByteBuilder {
public:
    CByteBuilder& operator<<(std::initializer_list<int> values) {
        for (int v : values)
            m_bytes.push_back(uint8_t(v));
        return *this;
    }
    CByteBuilder& operator<<(const char* text) {
        for (const char* p = text; *p != '\0'; ++p)
            m_bytes.push_back(uint8_t(*p));
        return *this;
    }
    CByteBuilder& Long(uint32_t v) {
        return *this << std::initializer_list<int>{int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF),
                                                   int(v & 0xFF)};
    }
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

inline uint32_t ReadLong(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Walks the chunk at `at` (header included) and answers the offset just after it and its pad byte. Lists
// ('RIFX' and 'LIST') are walked recursively: their children must end exactly at the list's end and every
// pad byte must be zero. Adds a test failure and answers `end` on any mismatch.
inline size_t WalkChunk(const Bytes& b, size_t at, size_t end) {
    if (at + 8 > end) {
        ADD_FAILURE() << "chunk header at " << at << " runs past " << end;
        return end;
    }
    const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    const uint32_t length = ReadLong(b, at + 4);
    const size_t bodyEnd = at + 8 + length;
    if (bodyEnd + (length & 1) > end) {
        ADD_FAILURE() << "chunk '" << id << "' at " << at << " of length " << length << " runs past " << end;
        return end;
    }
    if (id == "RIFX" || id == "LIST") {
        size_t child = at + 12;
        while (child < bodyEnd)
            child = WalkChunk(b, child, bodyEnd);
        EXPECT_EQ(child, bodyEnd) << "children of the list at " << at;
    }
    if ((length & 1) != 0) {
        EXPECT_EQ(b[bodyEnd], 0) << "pad byte of '" << id << "' at " << at;
    }
    return bodyEnd + (length & 1);
}

} // namespace niff_format_test
