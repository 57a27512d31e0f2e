// The score document's MusicXML side: opening a ".xml", ".musicxml" or ".mxl" file as a new score. (Writing
// MusicXML is the export, in Quillora4Doc.cpp.)

#include <string>

#include "app/FlagRestorer.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/MidiInstrumentList.h"
#include "platform/MessageBox.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"

bool CQuillora4Doc::OpenMusicXmlFile(const std::string& path) {
    // The importer fills a new, empty score of this document on the progress dialog's worker. The document
    // is busy meanwhile: its views paint their last picture, and its timers and autosave leave it alone.
    SetScore(std::make_unique<CScore>());
    const int instrumentsBefore = m_instruments ? m_instruments->GetCount() : 0;
    bool imported = false;
    std::string message;
    {
        CFlagRestorer busy(m_busy, true);
        WithScreenMeasurer([&](ITextMeasurer* measurer) {
            imported = m_score->ImportMusicXml(this, path, measurer, &message);
        });
    }
    if (!imported) {
        // Nothing of a failed file stays: neither the part read so far nor the instruments it brought.
        m_score.reset();
        while (m_instruments && m_instruments->GetCount() > instrumentsBefore)
            m_instruments->RemoveAndDelete(m_instruments->GetAt(m_instruments->GetCount() - 1));
        if (!CQuillora4App::IsQuietRun()) {
            if (message.empty())
                message = CScoreFile::MessageText(CScoreFile::kMessageCannotReadFile, path);
            MessageBoxText(message, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        }
        return false;
    }
    // The path names the MusicXML file for the window's title and the recent list; Save asks for a score
    // file name (the file's own name with ".zud") and never writes over the MusicXML file.
    AdoptImportedScore(path, true);
    return true;
}
