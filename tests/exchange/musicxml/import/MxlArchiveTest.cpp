/*
 * Exercises reading a score out of a ZIP archive, from picking the member to parsing it into a
 * document. The fixture gives each test its own temporary folder, and its helpers build archives
 * there with libzip or write raw bytes for broken ones. Tests call mxl::ReadScoreMember where the
 * chosen member and its bytes matter, and ParseMusicXmlFile where the choice by file extension and
 * the resulting document matter. The size check and the bounded read are also driven directly,
 * with plain numbers and an in-memory stream instead of an archive.
 */
#include "exchange/musicxml/MxlArchive.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "exchange/musicxml/XmlDocument.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

const std::string kScore = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<score-partwise version=\"2.0\"><part-list/></score-partwise>\n";

// The argument goes in verbatim as XML: an empty string gives a container without a rootfile, and
// two joined Rootfile() results give two candidates in that order.
std::string Container(const std::string& rootfiles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles>" + rootfiles +
           "</rootfiles></container>\n";
}

// The path is not escaped, so a quote, "<" or "&" in it would make the container malformed.
std::string Rootfile(const std::string& fullPath) {
    return "<rootfile full-path=\"" + fullPath + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/>";
}

// The tests fill this by position as name, bytes and optionally stored, so the field order
// matters. A member is deflated unless stored is set.
struct SMember {
    std::string name;
    std::string bytes;
    bool stored = false;
};

class MxlArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillora-mxl-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so the real folder name exists
        // only after this call and m_dir has to be copied from pattern afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code error;
        // The error_code overload reports a failed removal instead of throwing out of the
        // teardown.
        fs::remove_all(m_dir, error);
    }

    // Writes an archive of the members, in order, with libzip.
    fs::path WriteArchive(const fs::path& path, const std::vector<SMember>& members) {
        fs::create_directories(path.parent_path());
        int error = 0;
        // ZIP_TRUNCATE discards an archive already at this path, which lets a loop reuse one file
        // name for all its cases.
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(zip, nullptr);
        if (!zip)
            return path;
        for (const SMember& member : members) {
            // The final 0 leaves the buffer owned by the caller. libzip reads it when the archive
            // is closed, so the members must stay alive and unchanged until zip_close returns.
            zip_source_t* source = zip_source_buffer(zip, member.bytes.data(), member.bytes.size(), 0);
            const zip_int64_t index = zip_file_add(zip, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            EXPECT_GE(index, 0) << member.name;
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                     member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        // Compressing and writing happen here, so a write error shows up in this result and not in
        // the calls above.
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    }

    fs::path WriteFile(const fs::path& path, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the path is handed to a reader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every file and folder under the test's folder.
    std::set<std::string> Listing() const {
        // Names are relative to m_dir and include folders, so two listings compare equal only if
        // nothing was added, removed or renamed in between.
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir))
            names.insert(fs::relative(entry.path(), m_dir).string());
        return names;
    }

    fs::path m_dir;
};

TEST_F(MxlArchiveTest, ReadsTheScoreTheContainerNames) {
    // "other.xml" is a decoy twice over: it is the first member of the archive and the second
    // rootfile of the container. Getting "scores/piece.musicxml" shows that the first rootfile
    // wins and that the container takes precedence over member order.
    const fs::path path = WriteArchive(
        m_dir / "Piece.MXL",
        {{"other.xml", "<other/>"},
         {"META-INF/container.xml", Container(Rootfile("scores/piece.musicxml") + Rootfile("other.xml"))},
         {"scores/piece.musicxml", kScore}});
    std::string bytes;
    std::string member;
    std::string message;
    ASSERT_TRUE(mxl::ReadScoreMember(path, bytes, member, &message)) << message;
    EXPECT_EQ(member, "scores/piece.musicxml");
    EXPECT_EQ(bytes, kScore);

    // The extension is compared case-blind, and the member goes through the same parser as a plain file.
    CQLXmlDocument document;
    ASSERT_TRUE(ParseMusicXmlFile(document, path, &message)) << message;
    EXPECT_EQ(document.GetRoot()->GetName(), "score-partwise");

    // A plain file goes to the plain parser whatever it holds.
    const fs::path plain = WriteFile(m_dir / "piece.musicxml", kScore);
    ASSERT_TRUE(ParseMusicXmlFile(document, plain, &message)) << message;
    EXPECT_EQ(document.GetRoot()->GetName(), "score-partwise");
    // A real archive under an ".xml" name must fail, since the extension and not the content
    // selects the ZIP reader.
    const fs::path zipNamedXml = WriteArchive(m_dir / "zipped.xml", {{"score.xml", kScore}});
    EXPECT_FALSE(ParseMusicXmlFile(document, zipNamedXml, &message));
    EXPECT_NE(message.find("zipped.xml"), std::string::npos) << message;
}

// Without a usable container file the score is the first ".xml" or ".musicxml" member outside META-INF/.
TEST_F(MxlArchiveTest, FallsBackToTheFirstScoreLikeMember) {
    // Each case puts its decoys so that a wrong rule picks another member. In the first one,
    // "META-INF/extra.xml" is skipped for its folder and "readme.txt" for its extension, and
    // "a/score.musicxml" beats "b.xml" because it comes earlier in the archive.
    struct SCase {
        const char* label;
        std::vector<SMember> members;
        const char* expected;
    } const cases[] = {
        {"no container",
         {{"META-INF/extra.xml", "<x/>"},
          {"readme.txt", "text"},
          {"a/score.musicxml", kScore},
          {"b.xml", "<b/>"}},
         "a/score.musicxml"},
        {"container without rootfile",
         {{"META-INF/container.xml", Container("")}, {"b.xml", kScore}},
         "b.xml"},
        {"rootfile without full-path",
         {{"META-INF/container.xml", Container("<rootfile/>")}, {"b.xml", kScore}},
         "b.xml"},
        {"malformed container",
         {{"META-INF/container.xml", "<container><rootfiles>"}, {"c.xml", kScore}},
         "c.xml"},
        {"stored members", {{"s.xml", kScore, true}}, "s.xml"},
    };
    for (const SCase& c : cases) {
        const fs::path path = WriteArchive(m_dir / "fallback.mxl", c.members);
        std::string bytes;
        std::string member;
        std::string message;
        ASSERT_TRUE(mxl::ReadScoreMember(path, bytes, member, &message)) << c.label << ": " << message;
        EXPECT_EQ(member, c.expected) << c.label;
        EXPECT_EQ(bytes, kScore) << c.label;
    }
}

// Each bad archive fails with its message, and the document is left without a root.
TEST_F(MxlArchiveTest, BadArchivesFailWithTheirMessage) {
    // The second member only adds length. Cutting the file in half loses the end of the archive,
    // where ZIP keeps its central directory, so the reader can't list any members.
    const fs::path good =
        WriteArchive(m_dir / "good.mxl", {{"score.xml", kScore}, {"padding.txt", kScore + kScore}});
    const std::string goodBytes = ReadBytes(good);
    // The files are created while this array is initialised, before the loop runs. The empty
    // archive is written by hand as a bare 22-byte end record, 4 signature bytes and 18 zeros,
    // because libzip by default leaves no file for an archive without members. It is a valid ZIP,
    // so it fails for lacking a score. The container naming "gone.xml" must fail although
    // "score.xml" is present: the fallback does not apply once the container gives a name.
    struct SCase {
        const char* label;
        fs::path path;
        const char* text;
    } const cases[] = {
        {"not a ZIP", WriteFile(m_dir / "text.mxl", kScore), "is not a ZIP archive"},
        {"truncated ZIP", WriteFile(m_dir / "cut.mxl", goodBytes.substr(0, goodBytes.size() / 2)),
         "is not a ZIP archive"},
        {"empty archive",
         WriteFile(m_dir / "empty.mxl", std::string("PK\x05\x06", 4) + std::string(18, '\0')),
         "contains no score file"},
        {"empty file", WriteFile(m_dir / "zero.mxl", ""), "is not a ZIP archive"},
        {"no score-like member",
         WriteArchive(m_dir / "none.mxl", {{"readme.txt", "x"}, {"META-INF/a.xml", "<a/>"}}),
         "contains no score file"},
        {"container naming a missing member",
         WriteArchive(m_dir / "missing.mxl",
                      {{"META-INF/container.xml", Container(Rootfile("gone.xml"))}, {"score.xml", kScore}}),
         "contains no score file"},
        {"missing file", m_dir / "absent.mxl", "could not be read"},
        {"folder", fs::create_directories(m_dir / "dir.mxl") ? m_dir / "dir.mxl" : m_dir,
         "could not be read"},
        {"empty score member", WriteArchive(m_dir / "blank.mxl", {{"score.xml", ""}}), "no element found"},
    };
    for (const SCase& c : cases) {
        CQLXmlDocument document;
        // Filling the document first makes the root check at the end of the loop meaningful: a
        // failed parse has to remove the old tree, not just leave an empty document empty.
        ASSERT_TRUE(ParseXmlBuffer(document, "<old/>", "old"));
        std::string message;
        EXPECT_FALSE(ParseMusicXmlFile(document, c.path, &message)) << c.label;
        EXPECT_NE(message.find(c.path.string()), std::string::npos) << c.label << ": " << message;
        EXPECT_NE(message.find(c.text), std::string::npos) << c.label << ": " << message;
        EXPECT_EQ(document.GetRoot(), nullptr) << c.label;
    }
}

TEST_F(MxlArchiveTest, SizeLimitsAreCheckedBeforeInflating) {
    constexpr uint64_t kMax = mxl::kMaxMemberSize;
    // The rows pin two limits: a size of at most kMax, and at most 100 times the compressed size.
    // With 1 compressed byte, 100 passes and 101 fails; with 0 compressed bytes only size 0
    // passes. The row with kMax / 100 relies on integer division rounding down, so it would stop
    // failing if kMaxMemberSize became a multiple of 100.
    struct SCase {
        uint64_t size;
        uint64_t compressed;
        bool ok;
    } const cases[] = {
        {0, 0, true},
        {1, 0, false},
        {100, 1, true},
        {101, 1, false},
        {kScore.size(), kScore.size(), true},
        {kMax, kMax / 100 + 1, true},
        {kMax, kMax / 100, false},
        {kMax + 1, kMax, false},
        {UINT64_MAX, UINT64_MAX, false},
        {kMax, UINT64_MAX, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(mxl::IsMemberSizeAcceptable(c.size, c.compressed), c.ok) << c.size << " / " << c.compressed;

    // 2 MB of zeros deflate to a few kilobytes: refused by its ratio, through the whole read.
    std::string zeros = "<a>" + std::string(2'000'000, '0') + "</a>";
    // Deflate shrinks such a run about a thousandfold, far beyond the accepted factor of 100.
    const fs::path path = WriteArchive(m_dir / "bomb.mxl", {{"score.xml", zeros}});
    std::string bytes;
    std::string member;
    std::string message;
    EXPECT_FALSE(mxl::ReadScoreMember(path, bytes, member, &message));
    EXPECT_NE(message.find("\"score.xml\""), std::string::npos) << message;
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_TRUE(bytes.empty());
}

// Reading stops one byte after the declared size; a stream longer or shorter than declared fails.
TEST_F(MxlArchiveTest, ReadsExactlyTheDeclaredSize) {
    // An in-memory source for the read callback. It hands out at most chunk bytes per call, and
    // failAtEnd turns the end of the data into a read error.
    struct SStream {
        std::string data;
        size_t position = 0;
        size_t chunk = 0;
        bool failAtEnd = false;
        uint64_t asked = 0;
    };
    // The lambda captures nothing and gets its state through context. It returns the number of
    // bytes copied, 0 at the end or -1 for an error, and may return fewer bytes than asked: 100
    // bytes in chunks of 7 take 14 full reads and one of 2.
    auto read = [](void* context, char* buffer, uint64_t size) -> int64_t {
        auto& stream = *static_cast<SStream*>(context);
        stream.asked += size;
        if (stream.position == stream.data.size())
            return stream.failAtEnd ? -1 : 0;
        const size_t count = std::min<size_t>({size, stream.chunk, stream.data.size() - stream.position});
        std::memcpy(buffer, stream.data.data() + stream.position, count);
        stream.position += count;
        return static_cast<int64_t>(count);
    };
    // A length of 100 against a declared 99 is caught by the one extra byte, and against 101 by
    // the early end. In the failAtEnd row all 100 bytes arrive and the read still has to fail, so
    // the end of the stream must be checked even after the declared size is reached.
    struct SCase {
        size_t length;
        uint64_t declared;
        size_t chunk;
        bool failAtEnd;
        bool ok;
    } const cases[] = {
        {100, 100, 7, false, true},
        {100, 100, 1000, false, true},
        {0, 0, 1, false, true},
        {100, 99, 7, false, false},
        {1000000, 10, 4096, false, false},
        {100, 101, 7, false, false},
        {100, 100, 7, true, false},
        {10, mxl::kMaxMemberSize + 1, 7, false, false},
    };
    for (const SCase& c : cases) {
        SStream stream{std::string(c.length, 'x'), 0, c.chunk, c.failAtEnd};
        std::string bytes;
        EXPECT_EQ(mxl::ReadDeclaredSize(c.declared, read, &stream, bytes), c.ok)
            << c.length << " " << c.declared;
        if (c.ok) {
            EXPECT_EQ(bytes, stream.data);
        }
        if (c.declared <= mxl::kMaxMemberSize) {
            // For the 1000000-byte stream declared as 10, at most 11 bytes may be consumed.
            EXPECT_LE(stream.position, c.declared + 1) << "read past the declared size";
        }
    }

    // The same through the archive: the member's declared size is patched in the local header and the
    // central directory, below and above what the stream inflates to.
    for (const int64_t delta : {-20, +20}) {
        const std::string text = "<a>" + std::string(300, 'y') + "</a>";
        const fs::path path = WriteArchive(m_dir / "patched.mxl", {{"score.xml", text}});
        std::string zip = ReadBytes(path);
        // The text has 307 bytes, so the patched sizes are 287 and 327. The negative delta is
        // converted to unsigned, and the wrapped sum still gives the right value.
        const uint32_t declared = static_cast<uint32_t>(text.size() + delta);
        // The uncompressed size sits 22 bytes into a local file header and 24 bytes into a central
        // directory entry. With a single member the first match of each signature is the right
        // one, and patching both keeps the two copies in agreement.
        for (const auto& [signature, offset] : {std::pair<std::string, size_t>{"PK\x03\x04", 22},
                                                std::pair<std::string, size_t>{"PK\x01\x02", 24}}) {
            const size_t header = zip.find(signature);
            ASSERT_NE(header, std::string::npos);
            for (int i = 0; i < 4; ++i)
                zip[header + offset + i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
        }
        WriteFile(path, zip);
        std::string bytes;
        std::string member;
        std::string message;
        EXPECT_FALSE(mxl::ReadScoreMember(path, bytes, member, &message)) << delta;
        EXPECT_NE(message.find("is damaged"), std::string::npos) << message;
        EXPECT_TRUE(bytes.empty());
    }
}

// A name that would lead outside a folder is only looked up inside the archive; nothing is written anywhere.
TEST_F(MxlArchiveTest, MemberNamesNeverLeadOutsideTheArchive) {
    // The archives sit two folders deep so that "../x.xml" and "../../x.xml" would still land
    // inside m_dir, where the listing can catch them.
    const fs::path inner = m_dir / "inner" / "deeper";
    const fs::path withMember =
        WriteArchive(inner / "escape.mxl",
                     {{"META-INF/container.xml", Container(Rootfile("../x.xml"))}, {"../x.xml", kScore}});
    // "x.xml" and "y/../x.xml" are what a lookup that cleans up or shortens paths might match. The
    // name must match as written, so "../../x.xml" finds nothing.
    const fs::path withoutMember =
        WriteArchive(inner / "missing.mxl", {{"META-INF/container.xml", Container(Rootfile("../../x.xml"))},
                                             {"x.xml", kScore},
                                             {"y/../x.xml", kScore}});
    const fs::path absolute = WriteArchive(
        inner / "absolute.mxl",
        {{"META-INF/container.xml", Container(Rootfile((m_dir / "abs.xml").string()))}, {"abs.xml", kScore}});
    // Taken after the archives are written, so that any later difference comes from reading them.
    const std::set<std::string> before = Listing();

    std::string bytes;
    std::string member;
    std::string message;
    ASSERT_TRUE(mxl::ReadScoreMember(withMember, bytes, member, &message)) << message;
    EXPECT_EQ(member, "../x.xml");
    EXPECT_EQ(bytes, kScore);
    EXPECT_FALSE(mxl::ReadScoreMember(withoutMember, bytes, member, &message));
    EXPECT_NE(message.find("contains no score file"), std::string::npos) << message;
    EXPECT_FALSE(mxl::ReadScoreMember(absolute, bytes, member, &message));
    CQLXmlDocument document;
    EXPECT_TRUE(ParseMusicXmlFile(document, withMember, &message)) << message;

    EXPECT_EQ(Listing(), before);
    // These are the places where the three names would lead if they were resolved as file paths,
    // the relative ones from the archive's folder.
    EXPECT_FALSE(fs::exists(m_dir / "inner" / "x.xml"));
    EXPECT_FALSE(fs::exists(m_dir / "x.xml"));
    EXPECT_FALSE(fs::exists(m_dir / "abs.xml"));
}

} // namespace
