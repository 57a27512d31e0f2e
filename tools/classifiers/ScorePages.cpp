#include "tools/classifiers/ScorePages.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "score/model/DocumentContext.h"
#include "score/model/DocumentSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"

namespace {

// The document a score is imported into, as far as the model asks for one: object ids and the settings a
// new score document registers.
class CScorePageDocument : public CDocumentContext, public IPropertiesOwner {
public:
    CScorePageDocument() { RegisterDocumentSettings(*this); }
    CScore* GetScore() override { return &m_score; }
    ObjectIdCounter* GetIdCounter() override { return &m_ids; }
    IPropertiesOwner* GetSettings() override { return this; }

private:
    ObjectIdCounter m_ids{0};
    CScore m_score;
};

constexpr const char* kMusicXmlExtension = ".musicxml";

} // namespace

std::vector<std::filesystem::path> FindMusicXmlFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind;
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (it->is_regular_file(kind) && extension == kMusicXmlExtension)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

SScoreReading ReadScores(const std::vector<std::filesystem::path>& files) {
    SScoreReading reading;
    for (const std::filesystem::path& file : files) {
        ++reading.files;
        CScorePageDocument document;
        if (document.GetScore()->ImportMusicXml(&document, file))
            ++reading.read;
    }
    return reading;
}
