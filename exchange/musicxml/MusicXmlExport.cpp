#include "exchange/musicxml/MusicXmlExport.h"

#include "exchange/musicxml/MusicXmlWriter.h"
#include "score/structure/Score.h"

bool ExportScoreAsMusicXml(CScore* score, const std::filesystem::path& path, CProgressDlg* progress,
                           std::string& message) {
    message.clear();
    if (!score || score->GetPartCount() == 0) {
        message = "The score has no part to write as MusicXML.";
        return false;
    }
    bool allWritten = true;
    for (int i = 0; i < score->GetPartCount(); ++i) {
        CMusicXmlWriter writer(score, path);
        if (writer.Write(progress, i))
            continue;
        allWritten = false;
        if (!message.empty())
            message += '\n';
        message += writer.GetMessage();
    }
    return allWritten;
}
