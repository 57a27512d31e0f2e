#include "exchange/musicxml/XmlDocument.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <system_error>

#include "platform/StringTable.h"

#include <expat.h>

namespace {

// Message ids of the reader's texts (resources/strings/musicxml-reader.txt).
constexpr uint32_t kIdParseFailed = 57390;    // file, parser's error text, line
constexpr uint32_t kIdCannotReadFile = 57391; // file

// Bytes handed to the parser per call when a file is read.
constexpr size_t kReadChunkSize = 64 * 1024;

// What the handlers share during one parse: the document, the open elements (innermost last) and whether
// the last byte appended to the innermost element's text was a carriage return turned into a line feed, so
// that the line feed of a CRLF pair split across two pieces is dropped.
struct SParseState {
    CQLXmlDocument* document = nullptr;
    XML_Parser parser = nullptr;
    std::vector<CQLXmlElement*> open;
    bool afterCarriageReturn = false;
    bool outOfMemory = false;
};

void Abort(SParseState& state) {
    state.outOfMemory = true;
    XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<SParseState*>(userData);
    try {
        CQLXmlElement* parent = state.open.empty() ? nullptr : state.open.back();
        CQLXmlElement* element = state.document->CreateElement(name, parent);
        state.open.push_back(element);
        for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2)
            state.document->CreateAttribute(element, attribute[0], attribute[1]);
        state.afterCarriageReturn = false;
    } catch (const std::bad_alloc&) {
        Abort(state);
    }
}

void XMLCALL OnEndElement(void* userData, const XML_Char*) {
    auto& state = *static_cast<SParseState*>(userData);
    if (!state.open.empty())
        state.open.pop_back();
    state.afterCarriageReturn = false;
}

// Character data arrives as UTF-8 with entities decoded once. Line breaks in the file are already line feeds;
// a carriage return can only come from a character reference ("&#xd;", how line breaks in texts are written),
// and a carriage return or a CRLF pair becomes one line feed.
void XMLCALL OnCharacterData(void* userData, const XML_Char* data, int length) {
    auto& state = *static_cast<SParseState*>(userData);
    if (state.open.empty() || length <= 0)
        return;
    CQLXmlElement* element = state.open.back();
    std::string_view piece(data, static_cast<size_t>(length));
    try {
        if (piece.find('\r') == std::string_view::npos &&
            !(state.afterCarriageReturn && piece.front() == '\n')) {
            element->AppendText(piece);
            state.afterCarriageReturn = false;
            return;
        }
        std::string converted;
        converted.reserve(piece.size());
        for (char c : piece) {
            if (c == '\r') {
                converted += '\n';
                state.afterCarriageReturn = true;
            } else {
                if (!(c == '\n' && state.afterCarriageReturn))
                    converted += c;
                state.afterCarriageReturn = false;
            }
        }
        element->AppendText(converted);
    } catch (const std::bad_alloc&) {
        Abort(state);
    }
}

// One expat parser filling a document; released when the parse ends, successful or not.
class CXmlParse {
public:
    explicit CXmlParse(CQLXmlDocument& document) {
        document.Clear();
        m_state.document = &document;
        // No forced encoding: the document's own declaration decides. No external-entity handler is set and
        // parameter-entity parsing stays off, so the parser never asks for an external DTD or entity.
        m_parser = XML_ParserCreate(nullptr);
        m_state.parser = m_parser;
        if (m_parser) {
            XML_SetUserData(m_parser, &m_state);
            XML_SetElementHandler(m_parser, OnStartElement, OnEndElement);
            XML_SetCharacterDataHandler(m_parser, OnCharacterData);
        }
    }
    ~CXmlParse() {
        if (m_parser)
            XML_ParserFree(m_parser);
    }
    CXmlParse(const CXmlParse&) = delete;
    CXmlParse& operator=(const CXmlParse&) = delete;

    bool IsValid() const { return m_parser != nullptr; }

    // Feeds one block; false after a parse error.
    bool Feed(const char* bytes, size_t size, bool final) {
        while (size > static_cast<size_t>(std::numeric_limits<int>::max()) / 2) {
            constexpr size_t kPart = size_t(1) << 30;
            if (XML_Parse(m_parser, bytes, static_cast<int>(kPart), XML_FALSE) != XML_STATUS_OK)
                return false;
            bytes += kPart;
            size -= kPart;
        }
        return XML_Parse(m_parser, bytes, static_cast<int>(size), final ? XML_TRUE : XML_FALSE) ==
               XML_STATUS_OK;
    }

    // The user's text for a failed parse.
    std::string FailureMessage(const std::string& name) const {
        const char* error =
            m_state.outOfMemory ? "out of memory" : XML_ErrorString(XML_GetErrorCode(m_parser));
        return LoadString(kIdParseFailed, name, error ? error : "",
                          std::to_string(XML_GetCurrentLineNumber(m_parser)));
    }

private:
    SParseState m_state;
    XML_Parser m_parser = nullptr;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text without a leading plus sign. A plus followed by a minus is kept, so that the parse fails there.
std::string_view StripPlus(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

} // namespace

CQLXmlElement::CQLXmlElement(CQLXmlDocument* document, std::string name, CQLXmlElement* parent)
    : CQLXmlBase(document, std::move(name)), m_parent(parent) {}

CQLXmlElement* CQLXmlElement::FindChild(std::string_view name) const {
    for (CQLXmlElement* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->GetName() == name)
            return child;
    }
    return nullptr;
}

CQLXmlAttribute::CQLXmlAttribute(CQLXmlDocument* document, std::string name, std::string value,
                                 CQLXmlElement* element)
    : CQLXmlBase(document, std::move(name)), m_value(std::move(value)), m_element(element) {}

void CQLXmlDocument::Clear() {
    m_root = nullptr;
    m_nodes.clear();
}

CQLXmlElement* CQLXmlDocument::CreateElement(std::string name, CQLXmlElement* parent) {
    auto* element = new CQLXmlElement(this, std::move(name), parent);
    m_nodes.emplace_back(element);
    if (parent) {
        if (parent->m_lastChild)
            parent->m_lastChild->m_nextSibling = element;
        else
            parent->m_firstChild = element;
        parent->m_lastChild = element;
        ++parent->m_childCount;
    } else if (!m_root) {
        m_root = element;
    }
    return element;
}

CQLXmlAttribute* CQLXmlDocument::CreateAttribute(CQLXmlElement* element, std::string name,
                                                 std::string value) {
    auto* attribute = new CQLXmlAttribute(this, std::move(name), std::move(value), element);
    m_nodes.emplace_back(attribute);
    attribute->m_previous = element->m_lastAttribute;
    if (element->m_lastAttribute)
        element->m_lastAttribute->m_next = attribute;
    else
        element->m_firstAttribute = attribute;
    element->m_lastAttribute = attribute;
    return attribute;
}

bool ParseXmlFile(CQLXmlDocument& document, const std::filesystem::path& path, std::string* message) {
    document.Clear();
    const std::string name = path.string();
    auto cannotRead = [&] {
        if (message)
            *message = LoadString(kIdCannotReadFile, name);
        return false;
    };
    // Only a regular file (or a link to one) is read: a folder, a pipe or a device could block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return cannotRead();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return cannotRead();
    struct SCloser {
        std::FILE* file;
        ~SCloser() { std::fclose(file); }
    } closer{file};

    CXmlParse parse(document);
    if (!parse.IsValid())
        return cannotRead();
    std::vector<char> buffer(kReadChunkSize);
    for (;;) {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
        if (count < buffer.size() && std::ferror(file))
            return cannotRead();
        const bool final = count < buffer.size() && std::feof(file);
        if (!parse.Feed(buffer.data(), count, final)) {
            if (message)
                *message = parse.FailureMessage(name);
            return false;
        }
        if (final)
            break;
    }
    return document.GetRoot() != nullptr;
}

bool ParseXmlBuffer(CQLXmlDocument& document, std::string_view bytes, const std::string& name,
                    std::string* message) {
    CXmlParse parse(document);
    if (!parse.IsValid()) {
        if (message)
            *message = LoadString(kIdCannotReadFile, name);
        return false;
    }
    if (!parse.Feed(bytes.data(), bytes.size(), true)) {
        if (message)
            *message = parse.FailureMessage(name);
        return false;
    }
    return document.GetRoot() != nullptr;
}

bool GetAttribute(const CQLXmlElement* element, std::string_view name, std::string& value) {
    if (!element)
        return false;
    for (const CQLXmlAttribute* attribute = element->GetFirstAttribute(); attribute;
         attribute = attribute->GetNext()) {
        if (attribute->GetName() == name) {
            value = attribute->GetValue();
            return true;
        }
    }
    return false;
}

const std::string& GetText(const CQLXmlElement* element) {
    static const std::string empty;
    return element ? element->GetText() : empty;
}

bool ParseXmlInteger(std::string_view text, int64_t& value) {
    text = StripPlus(Trim(text));
    if (text.empty() ||
        !(IsDigit(text.front()) || (text.front() == '-' && text.size() > 1 && IsDigit(text[1]))))
        return false;
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

bool ParseXmlDecimal(std::string_view text, double& value) {
    text = StripPlus(Trim(text));
    // The decimal type: an optional minus, digits, an optional point and digits, with at least one digit.
    size_t i = !text.empty() && text.front() == '-' ? 1 : 0;
    const size_t start = i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0 || i != text.size() || (i == start))
        return false;
    double parsed = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
