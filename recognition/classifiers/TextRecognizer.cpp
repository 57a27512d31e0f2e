#include "recognition/classifiers/TextRecognizer.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextLineFinder.h"
#include "recognition/classifiers/TextOcrEngine.h"
#include "recognition/engine/Box.h"

namespace {

// The character net's class ids of the digits "0" to "9".
constexpr int32_t kFirstDigitClass = 17;
constexpr int32_t kLastDigitClass = 26;
// A net margin above this replaces even a character the tree accepted.
constexpr float kSureNetMargin = 0.9f;

// The widest blank run (pixels) inside a row or column of a worn run that is taken for a broken stroke.
constexpr int32_t kWornStrokeGap = 2;

bool IsLetterOrDigit(const tagOcrChar& c) {
    return c.IsAccepted() && c.text.size() == 1 && std::isalnum(static_cast<unsigned char>(c.text[0]));
}

// The characters of chars from index first on (line by line) that show a broken reading: the rejected
// ones and the accepted ones that are neither letter nor digit but stand between two letters or digits of
// their line (the strokes and dots that the pieces of a letter are read as; a closing dot or hyphen is no
// sign of wear).
int32_t CountBroken(const std::vector<tagOcrChar>& chars, size_t first) {
    int32_t count = 0;
    for (size_t i = first; i < chars.size(); ++i) {
        const tagOcrChar& c = chars[i];
        if (c.IsRejected()) {
            ++count;
            continue;
        }
        if (IsLetterOrDigit(c))
            continue;
        const auto sameLine = [&](const tagOcrChar& other) {
            return other.lineNumber == c.lineNumber && IsLetterOrDigit(other);
        };
        const bool before =
            std::any_of(chars.begin() + std::ptrdiff_t(first), chars.begin() + std::ptrdiff_t(i), sameLine);
        const bool after = std::any_of(chars.begin() + std::ptrdiff_t(i) + 1, chars.end(), sameLine);
        count += before && after;
    }
    return count;
}

// The accepted letters and digits of chars from index first on.
int32_t CountGood(const std::vector<tagOcrChar>& chars, size_t first) {
    return int32_t(std::count_if(chars.begin() + std::ptrdiff_t(first), chars.end(), IsLetterOrDigit));
}

// Whether chars from index first on hold an accepted letter that no digit shares its shape with: the run
// is words, not a number.
bool HoldsWordLetter(const std::vector<tagOcrChar>& chars, size_t first) {
    return std::any_of(chars.begin() + std::ptrdiff_t(first), chars.end(), [](const tagOcrChar& c) {
        return c.IsAccepted() && c.text.size() == 1 && std::isalpha(static_cast<unsigned char>(c.text[0])) &&
               std::string_view("lIoO").find(c.text[0]) == std::string_view::npos;
    });
}

// A new record of the rectangle of page; null when it cannot be made.
std::unique_ptr<CImage> CutOut(const PageImage* page, const TPixelRect& rect) {
    PageImage* cut = ExtractSubImage(page, rect.left, rect.top, rect.Width(), rect.Height());
    if (!cut)
        return nullptr;
    auto image = std::make_unique<CImage>();
    image->Attach(cut);
    return image;
}

} // namespace

CTextRecognizer::CTextRecognizer(sagacor::ICharacterNet* library, int32_t callerValue,
                                 const ICharClassifierTableSource* tables)
    : m_callerValue(callerValue), m_library(library), m_engine(std::make_unique<CTextOcrEngine>(tables)) {
    m_engine->SetCharacterNet(library);
}

CTextRecognizer::~CTextRecognizer() = default;

const std::vector<tagOcrChar>& CTextRecognizer::GetCharList() const {
    return m_engine->GetCharList();
}

bool CTextRecognizer::ClipToPage(const PageImage* page, TPixelRect& rect) {
    int32_t width = 0;
    int32_t height = 0;
    if (!page || GetImageType(page) != kImageBilevel || GetImageSize(page, &width, &height) <= 0)
        return false;
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, width);
    rect.bottom = std::min(rect.bottom, height);
    return !rect.IsEmpty();
}

void CTextRecognizer::Run(const PageImage* page, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TPixelRect rect{left, top, right, bottom};
    if (!ClipToPage(page, rect))
        return;
    m_areas.push_back({0, 0, rect.Width(), rect.Height()});

    std::vector<tagOcrChar>& chars = m_engine->GetCharList();
    const std::vector<tagOcrChar> before = chars;
    if (!ReadRun(page, rect, 0))
        return;
    const int32_t broken = CountBroken(chars, before.size());
    if (broken == 0 || !HoldsWordLetter(chars, before.size()))
        return;
    // Worn print breaks the thin strokes of letters into pieces that the tree rejects or reads as
    // strokes and dots. The run is read again with the narrow gaps of its strokes closed, and that
    // reading is kept when it shows fewer broken characters and no fewer letters and digits (closing the
    // gaps of clean print can glue its letters into blobs that read as nothing).
    const int32_t good = CountGood(chars, before.size());
    std::vector<tagOcrChar> plain = chars;
    chars = before;
    if (ReadRun(page, rect, kWornStrokeGap) && CountBroken(chars, before.size()) < broken &&
        CountGood(chars, before.size()) >= good)
        return;
    chars = std::move(plain);
}

bool CTextRecognizer::ReadRun(const PageImage* page, const TPixelRect& rect, int32_t bridgedGap) {
    // The run image goes to the line finder, which consumes its ink; the engine re-reads glyphs on a copy.
    // Both are inverted so that set bits are ink.
    std::unique_ptr<CImage> runImage = CutOut(page, rect);
    if (!runImage)
        return false;
    CImage pageImage(runImage->GetPageImage());
    InvertImage(runImage->GetPageImage());
    InvertImage(pageImage.GetPageImage());
    if (bridgedGap > 0) {
        CTextOcrEngine::BridgeGaps(*runImage, bridgedGap);
        CTextOcrEngine::BridgeGaps(pageImage, bridgedGap);
    }

    CTextLineFinder finder;
    finder.SetAreas(m_areas);
    finder.SetImage(std::move(runImage));
    finder.Run();

    m_engine->SetPageImage(&pageImage, rect.left, rect.top);
    tagOcrChar record;
    for (const std::unique_ptr<CGlyphLine>& line : finder.GetLines()) {
        for (const CGlyph& glyph : line->GetGlyphs()) {
            if (!glyph.image)
                continue;
            // Glyph images hold the glyph as clear bits.
            InvertImage(glyph.image->GetPageImage());
            record.inkCount = glyph.pixelCount;
            m_engine->RecognizeGlyphBox(
                *glyph.image, {glyph.left, glyph.top, glyph.left + glyph.width, glyph.top + glyph.height},
                record, true);
        }
    }
    m_engine->SetRunRect(rect.left, rect.top, rect.right, rect.bottom);
    m_engine->Assemble();
    m_engine->SetPageImage(nullptr, 0, 0);
    return true;
}

void CTextRecognizer::RecognizeCharacter(const PageImage* page, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom) {
    TPixelRect rect{left, top, right, bottom};
    if (!ClipToPage(page, rect))
        return;
    std::unique_ptr<CImage> boxImage = CutOut(page, rect);
    if (!boxImage)
        return;
    InvertImage(boxImage->GetPageImage());
    // The box is given in page coordinates, so the page itself is the engine's page image at offset 0.
    const CImage pageImage(page);
    m_engine->SetPageImage(&pageImage, 0, 0);
    tagOcrChar record;
    m_engine->RecognizeGlyphBox(*boxImage, rect, record, false);
    m_engine->SetPageImage(nullptr, 0, 0);

    if (!m_library)
        return;
    const std::shared_ptr<sagacor::SymbolData> answer =
        m_library->ClassifyCharacter(TBox{rect.left, rect.top, rect.Width(), rect.Height()});
    std::vector<tagOcrChar>& chars = m_engine->GetCharList();
    if (!answer || chars.empty() || answer->classId < kFirstDigitClass || answer->classId > kLastDigitClass)
        return;
    if (answer->margin > kSureNetMargin || chars.front().status != tagOcrChar::kAccepted)
        chars.front().text = CodeToChar(answer->classId);
}
