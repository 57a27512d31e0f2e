#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Builds one XML document as UTF-8 text in memory and saves it in one piece. Callers start and end elements,
// add attributes and text; the writer keeps the stack of open elements so that line breaks, tab indentation,
// empty-element tags and end tags come out right. Lines end in CR LF.
//
// Texts come in as UTF-8. Attribute values and text content are escaped: the five markup characters become
// entity references and a line feed becomes "&#xd;" (the form other programs read back as a line break).
// Element and attribute names are written as given.
class CXmlTextWriter {
public:
    CXmlTextWriter();

    // <?xml version="1.0" encoding="UTF-8" standalone="yes|no"?> and CR LF.
    void WriteDeclaration(bool standalone);
    // "<!DOCTYPE ", the text unchanged, ">" and CR LF.
    void WriteDoctype(std::string_view text);
    // A three-line comment of 59 equals signs (72 bytes with its line ends), written at the current position.
    void WriteSeparatorComment();

    // Starts an element on a new line indented by the open-element depth. With `empty` the element ends in
    // "/>" when its start tag is closed. With `keepOpen` the start tag stays open for attributes until
    // CloseStartTag.
    void StartElement(std::string_view name, bool empty = false, bool keepOpen = false);
    // Closes the kept-open start tag: "/>" (and the element is complete) for an empty element, else ">".
    void CloseStartTag();
    // Ends the innermost open element. An element with child elements puts its end tag on a line of its own.
    void EndElement();

    void WriteAttribute(std::string_view name, std::string_view value);
    void WriteAttribute(std::string_view name, int64_t value);
    void WriteAttribute(std::string_view name, double value); // four decimals
    // A colour whose low byte is red, then green, then blue, as "#RRGGBB".
    void WriteColorAttribute(std::string_view name, uint32_t color);

    void WriteText(std::string_view text);
    void WriteText(int64_t value);
    // An element holding only text: start, text, end.
    void WriteElement(std::string_view name, std::string_view text);
    void WriteElement(std::string_view name, int64_t value);
    void WriteElement(std::string_view name, double value); // two decimals

    void WriteRaw(std::string_view bytes);
    void WriteRaw(char byte);

    // Writes the document to the path through a temporary file renamed over it after a complete write. False
    // when the file could not be written; an existing file is then left as it was.
    bool Save(const std::filesystem::path& path) const;

    const std::string& GetText() const { return m_buffer; }
    // The number of elements still open.
    int GetDepth() const { return int(m_stack.size()); }

    // Whether the text holds only characters an XML 1.0 document may contain (no control characters other
    // than tab, line feed and carriage return) and is well-formed UTF-8.
    static bool IsXmlText(std::string_view text);

private:
    struct Element {
        std::string name;
        bool empty = false;
        bool hasChildren = false;
    };

    void NewLine(size_t depth);
    void AppendEscaped(std::string_view text);

    std::string m_buffer;
    std::vector<Element> m_stack;
};
