/*
 * Pins the exact bytes CXmlTextWriter produces and what its Save does to the disk. Calls append to
 * a text held in memory, which GetText exposes, while GetDepth tells how many elements are still
 * open. Most tests build a short text with a fresh writer and compare it whole, so a changed line
 * break, tab or number format fails them. Only the last test goes to disk, through a temporary
 * folder.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "exchange/musicxml/XmlTextWriter.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using musicxml_test::ReadFile;
using musicxml_test::TempFolder;

// The blank line after the doctype comes from two sources: the doctype ends its own line, and
// StartElement puts a line break before its tag. One EndElement is enough because "a", started
// with the empty flag, adds no level that needs closing.
TEST(XmlTextWriterTest, MinimalDocumentHasExactBytes) {
    CXmlTextWriter xml;
    xml.WriteDeclaration(false);
    xml.WriteDoctype("x");
    xml.StartElement("r");
    xml.StartElement("a", true);
    xml.WriteElement("b", std::string_view("t"));
    xml.EndElement();
    EXPECT_EQ(xml.GetText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<!DOCTYPE x>\r\n\r\n"
              "<r>\r\n\t<a/>\r\n\t<b>t</b>\r\n</r>");
    EXPECT_EQ(xml.GetDepth(), 0);
}

TEST(XmlTextWriterTest, EmptyFlagDecidesBetweenEmptyTagAndTagPair) {
    CXmlTextWriter withFlag;
    withFlag.StartElement("a", true, true);
    withFlag.WriteAttribute("k", std::string_view("v"));
    // CloseStartTag completes the element here, so the depth is back to 0 without an EndElement.
    withFlag.CloseStartTag();
    EXPECT_EQ(withFlag.GetText(), "\r\n<a k=\"v\"/>");
    EXPECT_EQ(withFlag.GetDepth(), 0);

    CXmlTextWriter withoutFlag;
    withoutFlag.StartElement("a");
    withoutFlag.EndElement();
    EXPECT_EQ(withoutFlag.GetText(), "\r\n<a></a>");
}

TEST(XmlTextWriterTest, SeparatorCommentIs72Bytes) {
    CXmlTextWriter xml;
    xml.WriteSeparatorComment();
    // 4 + 2 + 59 + 2 + 3 + 2 bytes: the opening mark, the rule of 59 signs and the closing mark,
    // each followed by a two-byte line break.
    EXPECT_EQ(xml.GetText().size(), 72u);
    EXPECT_EQ(xml.GetText(), "<!--\r\n" + std::string(59, '=') + "\r\n-->\r\n");
}

TEST(XmlTextWriterTest, TextIsEscapedAndStaysUtf8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"< &", "&lt; &amp;"},
        {"a\nb", "a&#xd;b"},
        {"\"'>", "&quot;&apos;&gt;"},
        {"\xC3\xA9", "\xC3\xA9"},                 // é
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},         // €
        {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"}, // U+1D11E stays one four-byte sequence
    };
    for (const Case& c : cases) {
        CXmlTextWriter text;
        text.WriteText(c.in);
        EXPECT_EQ(text.GetText(), c.out) << c.in;
        // Without a start tag the writer still emits the bare attribute, leading space included,
        // so the escaping can be compared alone.
        CXmlTextWriter attribute;
        attribute.WriteAttribute("k", c.in);
        EXPECT_EQ(attribute.GetText(), " k=\"" + c.out + "\"") << c.in;
    }
}

TEST(XmlTextWriterTest, NumbersAndColoursHaveTheirFormats) {
    CXmlTextWriter xml;
    // The lowest byte is written first: 0x112233 gives 33, 22, 11.
    xml.WriteColorAttribute("c", 0x112233);
    xml.WriteAttribute("i", int64_t(-5));
    // The same double gets four decimals as an attribute but two as element text.
    xml.WriteAttribute("r", 6.0);
    xml.WriteElement("e", 6.0);
    xml.WriteElement("n", int64_t(-7));
    EXPECT_EQ(xml.GetText(), " c=\"#332211\" i=\"-5\" r=\"6.0000\"\r\n<e>6.00</e>\r\n<n>-7</n>");
}

TEST(XmlTextWriterTest, XmlTextRejectsControlsAndBrokenUtf8) {
    EXPECT_TRUE(CXmlTextWriter::IsXmlText("tab\tline\ncr\r \xC3\xA9 \xF0\x9D\x84\x9E"));
    // The explicit length keeps the zero byte in the string; a plain literal would end at "a" and
    // pass as valid text.
    EXPECT_FALSE(CXmlTextWriter::IsXmlText(std::string("a\0b", 3)));
    EXPECT_FALSE(CXmlTextWriter::IsXmlText("\x01"));
    EXPECT_FALSE(CXmlTextWriter::IsXmlText("\xC3"));         // cut off
    EXPECT_FALSE(CXmlTextWriter::IsXmlText("\xC0\xAF"));     // overlong
    EXPECT_FALSE(CXmlTextWriter::IsXmlText("\xED\xA0\x80")); // a surrogate
    EXPECT_FALSE(CXmlTextWriter::IsXmlText("\xEF\xBF\xBE")); // U+FFFE
}

TEST(XmlTextWriterTest, SaveFailsWithoutTouchingWhatIsThere) {
    TempFolder folder;
    CXmlTextWriter xml;
    xml.StartElement("r");
    xml.EndElement();
    EXPECT_FALSE(xml.Save(folder.Path() / "missing" / "x.xml"));

    const std::filesystem::path existing = folder.Path() / "old.xml";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Save runs.
    std::ofstream(existing, std::ios::binary) << "old bytes";
    {
        // A file-size limit below the document's size makes the write fall short, whatever the rights.
        musicxml_test::FileSizeLimit limit(4);
        EXPECT_FALSE(xml.Save(existing));
    }
    EXPECT_EQ(ReadFile(existing), "old bytes");
    // A count of 1 means only old.xml is in the folder, so the first failed Save did not create
    // "missing" either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
        << "temporary file left";

    // The limit ended with its scope, and the same writer still holds its full text after two
    // failed saves.
    EXPECT_TRUE(xml.Save(existing));
    EXPECT_EQ(ReadFile(existing), "\r\n<r></r>");
}
