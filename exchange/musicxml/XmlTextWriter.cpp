/*
 * Appends XML markup piece by piece to one string buffer, with a stack of open elements deciding
 * the indentation and how each element closes. A start tag opened with keepOpen takes its
 * attributes first, then CloseStartTag, then text or children, then EndElement; an element started
 * as empty leaves the stack when its start tag closes and gets no EndElement. Text and attribute
 * values pass through AppendEscaped, while names, doctype text and raw bytes go in as given. Save
 * hands over the buffer as it stands, so callers end their elements first.
 */
#include "exchange/musicxml/XmlTextWriter.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>

#include "platform/SafeSave.h"

namespace {

constexpr size_t kInitialCapacity = 10240;
constexpr std::string_view kLineEnd = "\r\n";

} // namespace

CXmlTextWriter::CXmlTextWriter() {
    m_buffer.reserve(kInitialCapacity);
}

void CXmlTextWriter::WriteDeclaration(bool standalone) {
    m_buffer += R"(<?xml version="1.0" encoding="UTF-8" standalone=")";
    m_buffer += standalone ? "yes" : "no";
    m_buffer += "\"?>";
    m_buffer += kLineEnd;
}

void CXmlTextWriter::WriteDoctype(std::string_view text) {
    m_buffer += "<!DOCTYPE ";
    m_buffer += text;
    m_buffer += '>';
    m_buffer += kLineEnd;
}

void CXmlTextWriter::WriteSeparatorComment() {
    m_buffer += "<!--";
    m_buffer += kLineEnd;
    m_buffer.append(59, '=');
    m_buffer += kLineEnd;
    m_buffer += "-->";
    m_buffer += kLineEnd;
}

void CXmlTextWriter::NewLine(size_t depth) {
    m_buffer += kLineEnd;
    m_buffer.append(depth, '\t');
}

void CXmlTextWriter::StartElement(std::string_view name, bool empty, bool keepOpen) {
    // Set for an empty child too, so that the parent's end tag goes on its own line. Text alone
    // leaves the flag unset, and the end tag then follows the text directly.
    if (!m_stack.empty())
        m_stack.back().hasChildren = true;
    // The depth is taken before the push: the root gets no tab, its children one.
    NewLine(m_stack.size());
    m_buffer += '<';
    m_buffer += name;
    m_stack.push_back(Element{std::string(name), empty, false});
    if (!keepOpen)
        CloseStartTag();
}

void CXmlTextWriter::CloseStartTag() {
    assert(!m_stack.empty() && "CloseStartTag without an open element");
    // With NDEBUG the assertion is gone, and back() on an empty vector would be undefined
    // behaviour.
    if (m_stack.empty())
        return;
    if (m_stack.back().empty) {
        m_buffer += "/>";
        // The element is complete here; an EndElement after it would end the parent instead.
        m_stack.pop_back();
    } else {
        m_buffer += '>';
    }
}

void CXmlTextWriter::EndElement() {
    assert(!m_stack.empty() && "EndElement without an open element");
    if (m_stack.empty())
        return;
    // Moved out before the pop because the end tag still needs the name. After the pop the stack
    // size is again the depth at which the start tag was indented, so the two tags line up.
    const Element element = std::move(m_stack.back());
    m_stack.pop_back();
    if (element.hasChildren)
        NewLine(m_stack.size());
    m_buffer += "</";
    m_buffer += element.name;
    m_buffer += '>';
}

void CXmlTextWriter::WriteAttribute(std::string_view name, std::string_view value) {
    m_buffer += ' ';
    m_buffer += name;
    m_buffer += "=\"";
    AppendEscaped(value);
    m_buffer += '"';
}

void CXmlTextWriter::WriteAttribute(std::string_view name, int64_t value) {
    // The temporary string lives until the call returns, so the view stays valid. A plain int
    // argument needs a cast to int64_t, as it would be ambiguous between this overload and the
    // double one.
    WriteAttribute(name, std::string_view(std::to_string(value)));
}

void CXmlTextWriter::WriteAttribute(std::string_view name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    WriteAttribute(name, std::string_view(text));
}

void CXmlTextWriter::WriteColorAttribute(std::string_view name, uint32_t color) {
    char text[16];
    // A color of 0xFF8040 has 0x40 in its low byte, then 0x80, then 0xFF, and gives "#4080FF"; the
    // top byte is dropped.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
                  unsigned((color >> 16) & 0xFF));
    WriteAttribute(name, std::string_view(text));
}

void CXmlTextWriter::WriteText(std::string_view text) {
    AppendEscaped(text);
}

void CXmlTextWriter::WriteText(int64_t value) {
    m_buffer += std::to_string(value);
}

void CXmlTextWriter::WriteElement(std::string_view name, std::string_view text) {
    StartElement(name);
    WriteText(text);
    EndElement();
}

void CXmlTextWriter::WriteElement(std::string_view name, int64_t value) {
    StartElement(name);
    WriteText(value);
    EndElement();
}

void CXmlTextWriter::WriteElement(std::string_view name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    StartElement(name);
    m_buffer += text;
    EndElement();
}

// Leaves the stack alone: a child element written this way does not set hasChildren, so it does
// not move the parent's end tag to a new line.
void CXmlTextWriter::WriteRaw(std::string_view bytes) {
    m_buffer += bytes;
}

void CXmlTextWriter::WriteRaw(char byte) {
    m_buffer += byte;
}

void CXmlTextWriter::AppendEscaped(std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\n':
            m_buffer += "&#xd;";
            break;
        case '"':
            m_buffer += "&quot;";
            break;
        case '&':
            m_buffer += "&amp;";
            break;
        case '\'':
            m_buffer += "&apos;";
            break;
        case '<':
            m_buffer += "&lt;";
            break;
        case '>':
            m_buffer += "&gt;";
            break;
        default:
            // Every other byte, the bytes of multi-byte UTF-8 sequences included, passes unchanged: the text
            // is UTF-8 already, so a character above U+FFFF stays one four-byte sequence.
            m_buffer += c;
            break;
        }
    }
}

bool CXmlTextWriter::IsXmlText(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = uint8_t(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
                return false;
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t code = 0;
        if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            code = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + size_t(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then
            // 0x20AC, the euro sign.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, values past U+10FFFF and the two non-characters XML excludes are not
        // text.
        static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by the number of continuation bytes: C0 80 decodes to 0, below the
        // 0x80 that a two-byte form must reach.
        if (code < kMinimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
            code == 0xFFFE || code == 0xFFFF)
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

bool CXmlTextWriter::Save(const std::filesystem::path& path) const {
    return WriteFileSafely(path, reinterpret_cast<const uint8_t*>(m_buffer.data()), m_buffer.size());
}
