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

// Reads the score member of the archive into bytes; member receives its name. False with the user's text
// in message (when given): not a ZIP archive or a damaged one, no score file in it, a member too large.
bool ReadScoreMember(const std::filesystem::path& path, std::string& bytes, std::string& member,
                     std::string* message = nullptr);

} // namespace mxl

// Parses a MusicXML file into the document: a ".mxl" archive (extension compared case-blind) through its
// score member, anything else as a plain XML file. False with the user's text in message (when given).
bool ParseMusicXmlFile(CQLXmlDocument& document, const std::filesystem::path& path,
                       std::string* message = nullptr);
