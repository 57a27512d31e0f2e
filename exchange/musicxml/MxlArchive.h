#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class CQLXmlDocument;

// Compressed MusicXML (".mxl"): a ZIP archive whose META-INF/container.xml names the score file in its first
// rootfile's full-path; without a container file the score is the first member whose name ends in ".xml" or
// ".musicxml" outside META-INF/. Members are looked up by name inside the archive and read into memory;
// nothing is written to disk.
namespace mxl {

// A member larger than this, uncompressed, is refused before it is inflated.
constexpr uint64_t kMaxMemberSize = uint64_t(256) << 20;
// As is a member whose uncompressed size is more than this many times its compressed size.
constexpr uint64_t kMaxCompressionRatio = 100;

// True when a member of this uncompressed and compressed size may be inflated: not above the size limit, and
// not above the ratio (an empty member always may).
bool IsMemberSizeAcceptable(uint64_t size, uint64_t compressedSize);
// Reads a member's stream through read (which returns the bytes read into buffer, 0 at the end, negative on
// an error) into bytes, asking for at most one byte more than the declared size. True when the stream held
// exactly the declared size; a longer, shorter or failing stream is false.
bool ReadDeclaredSize(uint64_t declaredSize, int64_t (*read)(void* context, char* buffer, uint64_t size),
                      void* context, std::string& bytes);

// Reads the score member of the archive into bytes; member receives its name. False with the user's text
// in message (when given): not a ZIP archive or a damaged one, no score file in it, a member too large.
bool ReadScoreMember(const std::filesystem::path& path, std::string& bytes, std::string& member,
                     std::string* message = nullptr);

} // namespace mxl

// Parses a MusicXML file into the document: a ".mxl" archive (extension compared case-blind) through its
// score member, anything else as a plain XML file. False with the user's text in message (when given).
bool ParseMusicXmlFile(CQLXmlDocument& document, const std::filesystem::path& path,
                       std::string* message = nullptr);
