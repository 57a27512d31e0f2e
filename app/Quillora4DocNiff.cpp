// The score document's NIFF side: opening a ".nif" file as a new score and writing the score in the four
// NIFF flavours.

#include <QApplication>
#include <QCursor>
#include <filesystem>
#include <string>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "exchange/niff/export/Zud_FIN.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/structure/Score.h"

namespace {

constexpr uint32_t kMessageSeparateFiles = 24719;   // "This ZUD contains %1 score parts.\n…"
constexpr uint32_t kMessageCannotWriteFile = 24902; // "Cannot write the file:\n%1"

// The wait cursor for a scope, where there is a screen to show it on.
class CWaitCursorScope {
public:
    CWaitCursorScope() : m_shown(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_shown)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~CWaitCursorScope() {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    bool m_shown;
};

// While it lives, message boxes answer their default button unseen; other questions go where they went
// before. A file opened without user interaction (a jukebox piece, an export request) must not stop on the
// importer's messages.
class CUnseenMessages : public IUiAnswerer {
public:
    CUnseenMessages() : m_previous(GetUiAnswerer()) { SetUiAnswerer(this); }
    ~CUnseenMessages() override { SetUiAnswerer(m_previous); }
    CUnseenMessages(const CUnseenMessages&) = delete;
    CUnseenMessages& operator=(const CUnseenMessages&) = delete;

    SUiAnswer Answer(const SUiQuestion& question) override {
        if (question.kind == SUiQuestion::MessageBox || m_previous == nullptr) {
            SUiAnswer answer;
            answer.button = GetMessageBoxDefaultResult(question.style);
            return answer;
        }
        return m_previous->Answer(question);
    }

private:
    IUiAnswerer* m_previous;
};

} // namespace

bool CQuillora4Doc::OpenNiffFile(const std::string& path) {
    // The importer fills a new, empty score of this document; it runs here, on the user-interface thread,
    // under the wait cursor, and lays the score out with its texts measured.
    SetScore(std::make_unique<CScore>());
    bool imported = false;
    {
        CWaitCursorScope wait;
        std::unique_ptr<CUnseenMessages> unseen =
            CQuillora4App::IsQuietRun() ? std::make_unique<CUnseenMessages>() : nullptr;
        WithScreenMeasurer(
            [&](ITextMeasurer* measurer) { imported = m_score->ImportNiff(this, path, measurer); });
    }
    if (!imported) {
        m_score.reset();
        return false;
    }
    // As for a score file: the sequence is built from the event times and the changes it queued applied. The
    // path names the NIFF file: saving the score never writes over it.
    AdoptImportedScore(path, false);
    return true;
}

bool CQuillora4Doc::ExportNiff(const std::string& path, int kind) {
    if (!m_score)
        return false;
    // The writer reads the laid-out pages.
    m_score->Relayout(nullptr);
    const int parts = m_score->GetPartCount();
    if (kind != SaveNiffFfin && parts > 1 && !CQuillora4App::IsQuietRun())
        MessageBoxText(LoadString(kMessageSeparateFiles, std::to_string(parts)), {}, MessageBoxStyle::Ok);

    // 6b and the Sibelius arrangement write long offsets; only the Sibelius arrangement splits, stacks and
    // writes plain lyrics.
    CZud_FIN writer;
    int result = CZud_FIN::kNothingWritten;
    if (kind == SaveNiffFfin) {
        result = writer.ExportFfin(m_score.get(), path);
    } else {
        const bool longOffsets = kind == SaveNiff || kind == SaveNiffSibelius;
        const bool sibelius = kind == SaveNiffSibelius;
        result = writer.ExportParts(m_score.get(), path, longOffsets, sibelius, sibelius, sibelius);
    }
    if (result == CZud_FIN::kWritten)
        return true;
    // Nothing of the failed file reached the disk: the writer builds each file in memory and renames it into
    // place only after a complete write. The user learns the writer's reason and which file it was: of
    // several score parts, the one after those written.
    if (!CQuillora4App::IsQuietRun()) {
        const bool oneFile = kind == SaveNiffFfin || parts <= 1;
        const std::string file = (oneFile ? std::filesystem::path(path)
                                          : CZud_FIN::GetPartPath(path, int(writer.GetWrittenFiles().size())))
                                     .string();
        std::string text = writer.GetMessage();
        if (text.empty())
            text = LoadString(kMessageCannotWriteFile, file);
        else if (text.find(file) == std::string::npos)
            text += "\n\n" + file;
        MessageBoxText(text, {}, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    }
    return false;
}
