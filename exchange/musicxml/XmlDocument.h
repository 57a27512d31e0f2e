#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQLXmlAttribute;
class CQLXmlDocument;
class CQLXmlElement;

// A small XML document tree that the MusicXML importer reads a whole file into before it looks at any
// element. Nodes are owned by their document and live until it is cleared; they are never deleted one by
// one, so the raw links between them stay valid for the document's lifetime. Names, attribute values and
// element texts are UTF-8, as the parser delivers them.
class CQLXmlBase {
public:
    virtual ~CQLXmlBase() = default;
    CQLXmlBase(const CQLXmlBase&) = delete;
    CQLXmlBase& operator=(const CQLXmlBase&) = delete;

    CQLXmlDocument* GetDocument() const { return m_document; }
    const std::string& GetName() const { return m_name; }

protected:
    CQLXmlBase(CQLXmlDocument* document, std::string name) : m_document(document), m_name(std::move(name)) {}

private:
    CQLXmlDocument* m_document;
    std::string m_name;
};

class CQLXmlElement : public CQLXmlBase {
public:
    CQLXmlElement* GetParent() const { return m_parent; }
    CQLXmlElement* GetNextSibling() const { return m_nextSibling; }
    CQLXmlElement* GetFirstChild() const { return m_firstChild; }
    CQLXmlElement* GetLastChild() const { return m_lastChild; }
    CQLXmlAttribute* GetFirstAttribute() const { return m_firstAttribute; }
    CQLXmlAttribute* GetLastAttribute() const { return m_lastAttribute; }
    int32_t GetChildCount() const { return m_childCount; }
    bool HasChildren() const { return m_firstChild != nullptr; }
    const std::string& GetText() const { return m_text; }

    // The first child element with exactly this name (case-sensitive), or null.
    CQLXmlElement* FindChild(std::string_view name) const;
    // Appends a piece of character data; the parser may deliver one element's text in several pieces.
    void AppendText(std::string_view text) { m_text.append(text); }

private:
    friend class CQLXmlDocument;
    friend class CQLXmlAttribute;
    CQLXmlElement(CQLXmlDocument* document, std::string name, CQLXmlElement* parent);

    CQLXmlElement* m_parent = nullptr;
    CQLXmlElement* m_nextSibling = nullptr;
    CQLXmlElement* m_firstChild = nullptr;
    CQLXmlElement* m_lastChild = nullptr;
    CQLXmlAttribute* m_firstAttribute = nullptr;
    CQLXmlAttribute* m_lastAttribute = nullptr;
    int32_t m_childCount = 0;
    std::string m_text;
};

class CQLXmlAttribute : public CQLXmlBase {
public:
    const std::string& GetValue() const { return m_value; }
    CQLXmlElement* GetElement() const { return m_element; }
    CQLXmlAttribute* GetNext() const { return m_next; }
    CQLXmlAttribute* GetPrevious() const { return m_previous; }

private:
    friend class CQLXmlDocument;
    CQLXmlAttribute(CQLXmlDocument* document, std::string name, std::string value, CQLXmlElement* element);

    std::string m_value;
    CQLXmlElement* m_element = nullptr;
    CQLXmlAttribute* m_next = nullptr;
    CQLXmlAttribute* m_previous = nullptr;
};

// Owns every node of one parsed file, in creation order.
class CQLXmlDocument {
public:
    CQLXmlDocument() = default;
    ~CQLXmlDocument() { Clear(); }
    CQLXmlDocument(const CQLXmlDocument&) = delete;
    CQLXmlDocument& operator=(const CQLXmlDocument&) = delete;

    // The root element, null until the first element started.
    CQLXmlElement* GetRoot() const { return m_root; }
    // Deletes every node and forgets the root.
    void Clear();

    // A new element, appended as the last child of parent; with no parent it becomes the root (the first
    // one only: a document has one root).
    CQLXmlElement* CreateElement(std::string name, CQLXmlElement* parent);
    // A new attribute, appended as the element's last attribute.
    CQLXmlAttribute* CreateAttribute(CQLXmlElement* element, std::string name, std::string value);

    size_t GetNodeCount() const { return m_nodes.size(); }

private:
    CQLXmlElement* m_root = nullptr;
    std::vector<std::unique_ptr<CQLXmlBase>> m_nodes;
};

// Parses a whole file into the document (cleared first). True when the file was well-formed XML with a root
// element. On failure the document may hold what was built before the error, and message (when given)
// receives the user's text: the file name, the parser's error text and the line. The parser reads no
// external entity and no external DTD, so a file cannot make it read other files.
bool ParseXmlFile(CQLXmlDocument& document, const std::filesystem::path& path,
                  std::string* message = nullptr);
// The same for bytes in memory (a member of a compressed archive); name stands for the file in the message.
bool ParseXmlBuffer(CQLXmlDocument& document, std::string_view bytes, const std::string& name,
                    std::string* message = nullptr);

// The value of the element's first attribute with exactly this name; false when there is none.
bool GetAttribute(const CQLXmlElement* element, std::string_view name, std::string& value);
// The element's text (empty for null).
const std::string& GetText(const CQLXmlElement* element);

// Checked number parsing of element texts and attribute values: surrounding blanks are allowed, anything
// else that is not part of the number makes the parse fail (no leading-integer rule). The integer form
// refuses fractions and values outside int64; the decimal form accepts what MusicXML's decimal type allows
// ("-12.5", "+3", ".5") and refuses exponents, infinities and NaN.
bool ParseXmlInteger(std::string_view text, int64_t& value);
bool ParseXmlDecimal(std::string_view text, double& value);
