/*
 * Runs one writer per part in index order, joins the messages of those that fail, and reports the
 * loop as one progress phase.
 */
#include "exchange/musicxml/MusicXmlExport.h"

#include "exchange/musicxml/MusicXmlWriter.h"
#include "platform/ProgressDlg.h"
#include "score/structure/Score.h"

bool ExportScoreAsMusicXml(CScore* score, const std::filesystem::path& path, CProgressDlg* progress,
                           std::string& message) {
    message.clear();
    // Returns before the phase begins, so none is left open.
    if (!score || score->GetPartCount() == 0) {
        message = "The score has no part to write as MusicXML.";
        return false;
    }
    bool allWritten = true;
    if (progress)
        progress->BeginPhase(score->GetPartCount());
    for (int i = 0; i < score->GetPartCount(); ++i) {
        CMusicXmlWriter writer(score, path);
        if (!writer.Write(progress, i)) {
            allWritten = false;
            // Separates messages only, so the text has no newline at either end of the list.
            if (!message.empty())
                message += '\n';
            message += writer.GetMessage();
        }
        // A failed part steps too, keeping steps equal to the announced part count.
        if (progress)
            progress->Step();
    }
    if (progress)
        progress->EndPhase();
    return allWritten;
}
