/*
 * Checks the XML layer under the importer: parsing a file or a buffer into a tree of elements and
 * attributes, reading text and attribute values from it, and converting strings to numbers. Most
 * tests parse a small text into a CQLXmlDocument and compare what the tree returns; the failure
 * tests look at the optional message instead. Files are written to a temporary folder of the test,
 * while buffers are parsed under a made-up name that appears in messages. The number tests need
 * neither a document nor a folder.
 */
#include "exchange/musicxml/XmlDocument.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A temporary folder for one test, removed afterwards.
class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillora-xmldoc-XXXXXX").string();
        // The call writes the final name into pattern, so m_dir can only be set after it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(m_dir, error);
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = m_dir / name;
        // An existing file of the same name is overwritten, which the entity test uses to rewrite
        // "entity.xml" for each case. The stream closes at the end of the statement, so the file
        // is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path m_dir;
};

// A small score-partwise text with a bit of everything the importer reads.
const char* const kSmallScore = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 2.0 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="2.0">
  <part-list>
    <score-part id="P1"><part-name>Flute &amp; Oboe</part-name></score-part>
  </part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>
      <note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><type>quarter</type></note>
      <!-- a comment -->
      <note><rest/><duration>4</duration></note>
    </measure>
  </part>
</score-partwise>
)";

TEST_F(XmlDocumentTest, BuildsTheTreeInDocumentOrder) {
    CQLXmlDocument document;
    ASSERT_TRUE(ParseXmlFile(document, Write("score.xml", kSmallScore)));
    const CQLXmlElement* root = document.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "score-partwise");
    EXPECT_EQ(root->GetParent(), nullptr);
    // Only elements count as children. The line breaks and indentation between the tags add
    // nothing here, and neither does the comment inside the measure, which has 3 children.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetFirstChild()->GetName(), "part-list");
    EXPECT_EQ(root->GetLastChild()->GetName(), "part");
    EXPECT_EQ(root->GetFirstChild()->GetNextSibling(), root->GetLastChild());
    EXPECT_EQ(root->GetLastChild()->GetNextSibling(), nullptr);

    const CQLXmlElement* part = root->FindChild("part");
    const CQLXmlElement* measure = part->FindChild("measure");
    ASSERT_NE(measure, nullptr);
    EXPECT_EQ(measure->GetParent(), part);
    EXPECT_EQ(measure->GetChildCount(), 3);
    std::vector<std::string> names;
    for (const CQLXmlElement* child = measure->GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(child->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"attributes", "note", "note"}));
    // FindChild returns the first match: the first note has duration 2 and the second has 4.
    EXPECT_EQ(GetText(measure->FindChild("note")->FindChild("duration")), "2");
    EXPECT_EQ(GetText(root->FindChild("part-list")->FindChild("score-part")->FindChild("part-name")),
              "Flute & Oboe");
    EXPECT_TRUE(measure->GetLastChild()->FindChild("rest") != nullptr);
    EXPECT_EQ(measure->FindChild("Note"), nullptr) << "names compare case-sensitively";

    std::string value;
    EXPECT_TRUE(GetAttribute(root, "version", value));
    EXPECT_EQ(value, "2.0");
    EXPECT_FALSE(GetAttribute(root, "Version", value));
    // A null element is accepted by both helpers and reads as a missing attribute or an empty
    // text, so a failed FindChild can be passed straight on.
    EXPECT_FALSE(GetAttribute(nullptr, "version", value));
    EXPECT_EQ(GetText(nullptr), "");

    // Parsing again replaces the tree.
    ASSERT_TRUE(ParseXmlBuffer(document, "<a x='1' y='2' z='3'/>", "buffer"));
    EXPECT_EQ(document.GetRoot()->GetName(), "a");
    // The count covers elements and attributes: one element and three attributes.
    EXPECT_EQ(document.GetNodeCount(), 4u);
    const CQLXmlAttribute* first = document.GetRoot()->GetFirstAttribute();
    const CQLXmlAttribute* last = document.GetRoot()->GetLastAttribute();
    EXPECT_EQ(first->GetName(), "x");
    EXPECT_EQ(first->GetNext()->GetName(), "y");
    EXPECT_EQ(first->GetNext()->GetNext(), last);
    EXPECT_EQ(last->GetPrevious()->GetPrevious(), first);
    EXPECT_EQ(last->GetValue(), "3");
    EXPECT_EQ(last->GetElement(), document.GetRoot());

    document.Clear();
    EXPECT_EQ(document.GetRoot(), nullptr);
    EXPECT_EQ(document.GetNodeCount(), 0u);
}

TEST_F(XmlDocumentTest, TextsStayUtf8AndAreDecodedOnce) {
    // A reference to CR directly followed by one to LF folds into a single LF, but two CRs, or LF
    // followed by CR, stay two breaks. That rule is why "one&#xd;&#xa;two" gives one break and
    // "&#xa;&#xd;x" gives two.
    struct SCase {
        const char* xml;
        std::string text;
    } const cases[] = {
        // The escaped form of "&lt;" is decoded once by the parser and not again.
        {"<a>&amp;lt;</a>", "&lt;"},
        {"<a>&amp;#xd;&amp;amp;</a>", "&#xd;&amp;"},
        {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'"},
        {"<a>\xC3\xA9t\xC3\xA9</a>", "\xC3\xA9t\xC3\xA9"},
        {"<a>&#xe9;&#x20AC;</a>", "\xC3\xA9\xE2\x82\xAC"},
        // Text split by a comment, a child element or CDATA is the concatenation of its pieces.
        {"<a>ab<!-- comment -->cd</a>", "abcd"},
        {"<a>ab<![CDATA[<c&d>]]>ef</a>", "ab<c&d>ef"},
        // Line breaks: "&#xd;" (how texts are written), CR and CRLF all give one LF.
        {"<a>one&#xd;two</a>", "one\ntwo"},
        {"<a>one&#xd;&#xa;two</a>", "one\ntwo"},
        {"<a>one&#xd;&#xd;two</a>", "one\n\ntwo"},
        {"<a>one\r\ntwo\rthree\nfour</a>", "one\ntwo\nthree\nfour"},
        {"<a>&#xa;&#xd;x</a>", "\n\nx"},
    };
    for (const SCase& c : cases) {
        CQLXmlDocument document;
        ASSERT_TRUE(ParseXmlBuffer(document, c.xml, "case")) << c.xml;
        EXPECT_EQ(GetText(document.GetRoot()), c.text) << c.xml;
    }

    // An accented letter in an attribute value stays two UTF-8 bytes; an ISO-8859-1 file is read as declared.
    CQLXmlDocument document;
    ASSERT_TRUE(ParseXmlBuffer(document, "<a n='\xC3\xA9'/>", "utf8"));
    std::string value;
    ASSERT_TRUE(GetAttribute(document.GetRoot(), "n", value));
    EXPECT_EQ(value, "\xC3\xA9");
    // The single byte E9 is a valid letter in the declared encoding, and both the attribute and
    // the text come back as the two bytes C3 A9.
    ASSERT_TRUE(ParseXmlBuffer(document, "<?xml version='1.0' encoding='ISO-8859-1'?><a n='\xE9'>\xE9</a>",
                               "latin1"));
    ASSERT_TRUE(GetAttribute(document.GetRoot(), "n", value));
    EXPECT_EQ(value, "\xC3\xA9");
    EXPECT_EQ(GetText(document.GetRoot()), "\xC3\xA9");
    // A UTF-16 file with its byte-order mark arrives as UTF-8 too.
    const std::string utf16("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18);
    ASSERT_TRUE(ParseXmlBuffer(document, utf16, "utf16"));
    EXPECT_EQ(GetText(document.GetRoot()), "\xC3\xA9");

    // A child's text is its own; the parent keeps the text around the child.
    ASSERT_TRUE(ParseXmlBuffer(document, "<a>x<b>in</b>y</a>", "mixed"));
    EXPECT_EQ(GetText(document.GetRoot()), "xy");
    EXPECT_EQ(GetText(document.GetRoot()->FindChild("b")), "in");
}

// Each malformed file fails with one message naming the file, the parser's error and the line.
TEST_F(XmlDocumentTest, MalformedFilesFailWithFileErrorAndLine) {
    struct SCase {
        const char* name;
        std::string bytes;
        const char* error;
        int line;
    } const cases[] = {
        {"empty.xml", "", "no element found", 1},
        {"blank.xml", "\n\n  \n", "no element found", 4},
        {"truncated.xml", std::string(kSmallScore).substr(0, 300), "no element found", 0},
        {"unclosed.xml", "<a>\n<b>\n</a>\n", "mismatched tag", 3},
        {"encoding.xml", "<?xml version=\"1.0\" encoding=\"no-such-code\"?>\n<a/>", "unknown encoding", 1},
        {"binary.xml",
         std::string("\x7F"
                     "ELF\x02\x01\x01\x00\x00\xFF\xFE",
                     11),
         "not well-formed (invalid token)", 1},
        {"two-roots.xml", "<a/>\n<b/>", "junk after document element", 2},
        {"text-only.xml", "just text", "syntax error", 1},
    };
    for (const SCase& c : cases) {
        const fs::path path = Write(c.name, c.bytes);
        CQLXmlDocument document;
        std::string message;
        EXPECT_FALSE(ParseXmlFile(document, path, &message)) << c.name;
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        const std::string line = c.line > 0 ? "(line " + std::to_string(c.line) + ")" : "(line ";
        EXPECT_NE(message.find(line), std::string::npos) << message;

        // Bytes in memory fail the same way, under the name given for them.
        message.clear();
        EXPECT_FALSE(ParseXmlBuffer(document, c.bytes, "member.xml", &message)) << c.name;
        EXPECT_NE(message.find("\"member.xml\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }

    // What is not a readable regular file fails with a message and is never opened for parsing.
    for (const fs::path& path : {m_dir / "missing.xml", m_dir}) {
        CQLXmlDocument document;
        std::string message;
        EXPECT_FALSE(ParseXmlFile(document, path, &message)) << path;
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        EXPECT_EQ(document.GetRoot(), nullptr);
    }
    const fs::path fifo = m_dir / "pipe.xml";
    // Opening a pipe for reading waits until someone opens it for writing. Nobody does here, so a
    // reader that skipped the file type check would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CQLXmlDocument document;
    EXPECT_FALSE(ParseXmlFile(document, fifo)) << "a pipe would block the reader";
}

// External entities and DTDs are never loaded, so a file cannot make the parser read another file; an
// entity expansion bomb is stopped by the parser's amplification limit.
TEST_F(XmlDocumentTest, ReadsNoExternalEntityOrDtd) {
    // Both files lie beside "entity.xml", so a relative reference would find them if the parser
    // followed it. The last case uses the absolute path to rule out that a reference fails merely
    // because of the folder it starts from.
    Write("secret.txt", "SECRET");
    Write("secret.dtd", "<!ENTITY y \"SECRET\">");
    const std::string cases[] = {
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"secret.txt\">]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM \"secret.dtd\"><a>&y;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"secret.dtd\"> %p;]><a>&y;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + (m_dir / "secret.txt").string() + "\">]><a b='1'>&x;</a>",
    };
    for (const std::string& xml : cases) {
        const fs::path path = Write("entity.xml", xml);
        CQLXmlDocument document;
        std::string message;
        // The reference to an entity that is never loaded is skipped: the file parses, without the named
        // text.
        EXPECT_TRUE(ParseXmlFile(document, path, &message)) << message;
        EXPECT_EQ(GetText(document.GetRoot()), "") << xml;
    }

    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"lollollollollollollollollollol\">";
    // Every level refers ten times to the one before, so e9 stands for a billion copies of e0
    // while the input stays under a kilobyte.
    for (int i = 1; i < 10; ++i) {
        const std::string previous = "&e" + std::to_string(i - 1) + ";";
        std::string value;
        for (int j = 0; j < 10; ++j)
            value += previous;
        bomb += "<!ENTITY e" + std::to_string(i) + " \"" + value + "\">";
    }
    bomb += "]><a>&e9;</a>";
    CQLXmlDocument document;
    std::string message;
    EXPECT_FALSE(ParseXmlBuffer(document, bomb, "bomb.xml", &message));
    EXPECT_NE(message.find("bomb.xml"), std::string::npos);
}

// Every prefix of a score and random byte changes parse without crashing; only prefixes holding the root's
// end tag succeed, and every failure has its message. Deep nesting is handled without recursion.
TEST_F(XmlDocumentTest, DamagedTextsAndDeepNestingAreSafe) {
    const std::string text = kSmallScore;
    // The offset just past the closing tag. One line break follows it in the text, so exactly two
    // prefixes parse: the one ending at the tag and the whole text.
    const size_t rootEnd = text.find("</score-partwise>") + std::string("</score-partwise>").size();
    for (size_t length = 0; length <= text.size(); ++length) {
        CQLXmlDocument document;
        std::string message;
        const bool parsed =
            ParseXmlBuffer(document, std::string_view(text).substr(0, length), "prefix", &message);
        EXPECT_EQ(parsed, length >= rootEnd) << length;
        // The message has to stay empty on success and be filled on every failure, including the
        // empty prefix.
        EXPECT_EQ(message.empty(), parsed) << length;
    }

    // The fixed seed gives the same sequence on each run, so the round number printed on failure
    // is enough to reproduce a case.
    std::mt19937 random(70);
    for (int round = 0; round < 1000; ++round) {
        std::string changed = text;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            changed[random() % changed.size()] = static_cast<char>(random() % 256);
        CQLXmlDocument document;
        std::string message;
        // A changed text may still be well-formed, for instance when just a letter of a name in
        // the content changes, so success is allowed and only failures are checked.
        if (!ParseXmlBuffer(document, changed, "changed", &message)) {
            EXPECT_NE(message.find("(line "), std::string::npos) << round;
        }
    }

    // Far more levels than a recursive walk could be expected to survive on a normal stack. The
    // document's destruction at the end of the test has to cope with the same depth as the parse.
    constexpr int kDepth = 200000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i)
        deep += "<d>";
    deep += "x";
    for (int i = 0; i < kDepth; ++i)
        deep += "</d>";
    CQLXmlDocument document;
    ASSERT_TRUE(ParseXmlBuffer(document, deep, "deep"));
    const CQLXmlElement* element = document.GetRoot();
    // Starts at 1 because the root is itself one of the nested elements.
    int depth = 1;
    while (element->GetFirstChild()) {
        element = element->GetFirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(GetText(element), "x");
}

// A big file is read in chunks: a text split across chunk borders arrives whole.
TEST_F(XmlDocumentTest, ReadsFilesLargerThanOneChunk) {
    std::string xml = "<a>";
    std::string text;
    // The text comes to about 739 KB. With 50000 references in it, a chunk border may fall inside
    // a word or inside a "&#xd;", and both must come out intact.
    for (int i = 0; i < 50000; ++i)
        text += "line " + std::to_string(i) + "&#xd;";
    xml += text + "</a>";
    CQLXmlDocument document;
    ASSERT_TRUE(ParseXmlFile(document, Write("big.xml", xml)));
    std::string expected;
    for (int i = 0; i < 50000; ++i)
        expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(GetText(document.GetRoot()), expected);
}

TEST(XmlNumberTest, IntegersAreCheckedWhole) {
    // The whole string must be an integer apart from surrounding whitespace. Values one past
    // either end of the 64-bit range are refused and not clamped, and "2.0" is refused although it
    // equals a whole number. The no-break space does not count as whitespace; its literal is split
    // because the "1" would otherwise be read as part of the hex escape.
    struct SCase {
        const char* text;
        bool ok;
        int64_t value;
    } const cases[] = {
        {"12", true, 12},
        {"  -3 ", true, -3},
        {"+4", true, 4},
        {"\t7\n", true, 7},
        {"007", true, 7},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"1.5", false, 0},
        {"2.0", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"1 2", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"\xC2\xA0"
         "1",
         false, 0},
    };
    for (const SCase& c : cases) {
        // 99 appears in no row as a result, so finding it afterwards proves that a failed
        // conversion leaves the caller's value alone.
        int64_t value = 99;
        EXPECT_EQ(ParseXmlInteger(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }
}

TEST(XmlNumberTest, DecimalsFollowTheDecimalType) {
    // A digit is needed on at least one side of the point, so ".5" and "5." pass while "." and
    // "-." fail. Exponents, hex, "inf" and "nan" are refused, though strtod would accept them. The
    // accepted values are exact in binary, which allows comparing them with EXPECT_EQ.
    struct SCase {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"-12.5", true, -12.5}, {"+3", true, 3.0},  {".5", true, 0.5},   {"5.", true, 5.0},
        {"-.25", true, -0.25},  {" 2.0 ", true, 2}, {"0", true, 0},      {"1e5", false, 0},
        {"inf", false, 0},      {"nan", false, 0},  {"", false, 0},      {".", false, 0},
        {"-", false, 0},        {"-.", false, 0},   {"1.2.3", false, 0}, {"1,5", false, 0},
        {"0x1p3", false, 0},    {"+-2", false, 0},  {"2 .5", false, 0},
    };
    for (const SCase& c : cases) {
        double value = 99;
        EXPECT_EQ(ParseXmlDecimal(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }
    double value = 99;
    // A 1 followed by 400 zeros has a valid form but exceeds the largest double, about 1.8e308. It
    // must fail and leave the value untouched instead of giving infinity.
    EXPECT_FALSE(ParseXmlDecimal("1" + std::string(400, '0'), value)) << "out of range";
    EXPECT_EQ(value, 99);
}

} // namespace
