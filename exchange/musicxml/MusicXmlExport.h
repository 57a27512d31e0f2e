#pragma once

#include <filesystem>
#include <string>

class CProgressDlg;
class CScore;

// The work of the MusicXML export command, without its document and dialogs: every part of the score is
// written by its own CMusicXmlWriter, to the chosen path for a score of one part and to the part file names
// (CMusicXmlWriter::GetPartPath) for several. A part that fails does not stop the later parts.
//
// Answers true when every part was written. Otherwise `message` holds one line per failure (the writer's
// message, which names the part, and the file where the file was the problem); the caller shows it once.
// A score without parts is a failure with a message. Runs on any thread: it touches no widget and shows
// nothing.
bool ExportScoreAsMusicXml(CScore* score, const std::filesystem::path& path, CProgressDlg* progress,
                           std::string& message);
