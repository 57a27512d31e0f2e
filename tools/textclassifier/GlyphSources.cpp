/*
 * Produces training lines from drawn texts, from a music font and from words cut out of page
 * images, and hands each to a sink. The two drawing sources share DrawBoth, which renders a text
 * once and delivers it clean, then degraded. Seeds are built from the plan's seed, the source and
 * the loop indices, so a line's seed does not depend on whether earlier lines were left out. A
 * sink that returns false ends the source with success; a return of false from a drawing source
 * means a real failure, and lines delivered before it stay delivered.
 */
#include "tools/textclassifier/GlyphSources.h"

#include <QString>

#include "image/ImagePixels.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/textclassifier/LineRenderer.h"
#include "tools/textclassifier/MusicFontGlyphs.h"
#include "tools/textclassifier/TrainingText.h"
#include "tools/textclassifier/TruthWords.h"

namespace {

// The sources' numbers in the line seeds (LineSeed).
enum ESeedSource : uint64_t {
    // These numbers enter the seeds, so they must stay distinct, and changing one changes what
    // that source draws for the same plan seed.
    kSeedSynthetic = 1,
    kSeedMusicDigits = 2,
    kSeedMusicSymbols = 3,
};

// A text drawn by the face of the renderer, handed over clean and then degraded, with line's description.
// False, with a reason, when a line cannot be made; stop is set when the sink stops the source.
bool DrawBoth(const CLineRenderer& renderer, std::u32string_view shown, const SSourceLine& line,
              uint64_t seed, const LineSink& sink, std::string& error, bool& stop) {
    SInkPage ink;
    if (!renderer.Render(shown, kLineMarginPx, ink))
        return true; // a text the face cannot show is left out
    for (const bool degraded : {false, true}) {
        // A new line is built for each version because the sink may move from the one it gets. The
        // image of line itself is never filled.
        SSourceLine copy;
        copy.source = line.source;
        copy.family = line.family;
        copy.face = line.face;
        copy.size = line.size;
        copy.heldOut = line.heldOut;
        copy.text = line.text;
        copy.degraded = degraded;
        if (!(degraded ? MakeDegradedLine(ink, seed, copy.image, error)
                       : MakeCleanLine(ink, copy.image, error)))
            return false;
        if (!sink(copy)) {
            stop = true;
            return true;
        }
    }
    return true;
}

// Grows a box by margin on every side and clips it to the page; false when nothing is left.
bool GrowAndClip(const STruthWord& word, int32_t margin, int32_t pageWidth, int32_t pageHeight, int32_t& x,
                 int32_t& y, int32_t& width, int32_t& height) {
    const int64_t left = std::max<int64_t>(0, int64_t(word.left) - margin);
    const int64_t top = std::max<int64_t>(0, int64_t(word.top) - margin);
    const int64_t right = std::min<int64_t>(pageWidth, int64_t(word.right) + margin);
    const int64_t bottom = std::min<int64_t>(pageHeight, int64_t(word.bottom) + margin);
    if (right <= left || bottom <= top)
        return false;
    x = int32_t(left);
    y = int32_t(top);
    width = int32_t(right - left);
    height = int32_t(bottom - top);
    return true;
}

// The margin the recogniser's callers add around a word box.
constexpr int32_t kWordBoxMarginPx = 2;

} // namespace

// The question mark is reached only by a value outside the enumerators listed; a new source needs
// its own case.
const char* SourceName(ESource source) {
    switch (source) {
    case ESource::Synthetic:
        return "synthetic";
    case ESource::MusicDigits:
        return "music-digits";
    case ESource::MusicSymbol:
        return "music-symbol";
    case ESource::TrainPage:
        return "train-page";
    }
    return "?";
}

bool DrawSyntheticLines(const std::vector<STrainingFont>& fonts, const SSourcePlan& plan,
                        const LineSink& sink, std::string& error) {
    for (size_t f = 0; f < fonts.size(); ++f) {
        for (size_t s = 0; s < plan.points.size(); ++s) {
            CLineRenderer renderer;
            if (!renderer.Load(fonts[f].file, plan.points[s], error))
                return false;
            CTrainingTextGenerator texts(LineSeed(plan.seed, kSeedSynthetic, f, s, 0));
            for (int n = 0; n < plan.linesPerSize; ++n) {
                SSourceLine line;
                line.source = ESource::Synthetic;
                line.family = fonts[f].family;
                line.face = fonts[f].face;
                line.size = plan.points[s];
                line.heldOut = fonts[f].heldOut;
                line.text = texts.NextLine();
                bool stop = false;
                const std::u32string shown = line.text;
                if (!DrawBoth(renderer, shown, line,
                              LineSeed(plan.seed, kSeedSynthetic, f, s, 1 + uint64_t(n)), sink, error, stop))
                    return false;
                if (stop)
                    return true;
            }
        }
    }
    return true;
}

bool DrawMusicFontLines(const std::filesystem::path& musicFont, const SSourcePlan& plan, const LineSink& sink,
                        std::string& error) {
    const std::vector<char32_t> symbols = MusicFontSymbols();
    for (size_t s = 0; s < plan.staffSpaces.size(); ++s) {
        CLineRenderer renderer;
        if (!renderer.LoadPixelSize(musicFont, MusicFontPixelsPerEm(plan.staffSpaces[s]), error))
            return false;
        CTrainingTextGenerator texts(LineSeed(plan.seed, kSeedMusicDigits, 0, s, 0));
        for (int n = 0; n < plan.digitLinesPerSize; ++n) {
            SSourceLine line;
            line.source = ESource::MusicDigits;
            line.family = "Velmor11";
            line.face = "Velmor11";
            line.size = plan.staffSpaces[s];
            line.text = texts.DigitString();
            bool stop = false;
            // The label keeps the plain digits while the picture is drawn from the music font's
            // own code points.
            const std::u32string shown = MusicFontDigits(line.text);
            if (!DrawBoth(renderer, shown, line, LineSeed(plan.seed, kSeedMusicDigits, 0, s, 1 + uint64_t(n)),
                          sink, error, stop))
                return false;
            if (stop)
                return true;
        }
        // The text stays empty, so a symbol has no character to be labelled with. The symbol's
        // index takes the place of the face index in the seed, and the line index can stay 0
        // because each symbol is drawn once per staff space.
        for (size_t k = 0; k < symbols.size(); ++k) {
            SSourceLine line;
            line.source = ESource::MusicSymbol;
            line.family = "Velmor11";
            line.face = "Velmor11";
            line.size = plan.staffSpaces[s];
            bool stop = false;
            const std::u32string shown(1, symbols[k]);
            if (!DrawBoth(renderer, shown, line, LineSeed(plan.seed, kSeedMusicSymbols, k, s, 0), sink, error,
                          stop))
                return false;
            if (stop)
                return true;
        }
    }
    return true;
}

// Always returns true: pages that cannot be read go to skipped, and a stopping sink is no failure.
// If only one of a page's two images cannot be loaded, the words of the other are still cut.
bool CutTrainPageWords(const std::filesystem::path& splitDir, const LineSink& sink,
                       std::vector<std::string>& skipped) {
    for (const std::filesystem::path& truthFile : FindTruthFiles(splitDir)) {
        STruthPage page;
        std::string error;
        if (!ReadTruthWords(truthFile, page, error)) {
            skipped.push_back(error);
            continue;
        }
        for (const bool degraded : {false, true}) {
            // Each version has its own word boxes, which must be paired with the image of the same
            // version or the cuts would miss the words.
            const std::vector<STruthWord>& words = degraded ? page.degradedWords : page.cleanWords;
            if (words.empty())
                continue;
            PageImage image;
            const std::filesystem::path& file = degraded ? page.degradedImage : page.cleanImage;
            if (!LoadBilevelPage(file, image, error)) {
                skipped.push_back(error);
                continue;
            }
            int32_t pageWidth = 0;
            int32_t pageHeight = 0;
            GetImageSize(&image, &pageWidth, &pageHeight);
            for (const STruthWord& word : words) {
                int32_t x = 0, y = 0, width = 0, height = 0;
                if (!GrowAndClip(word, kWordBoxMarginPx, pageWidth, pageHeight, x, y, width, height))
                    continue;
                PageImage* cut = ExtractSubImage(&image, x, y, width, height);
                if (!cut)
                    continue;
                SSourceLine line;
                line.source = ESource::TrainPage;
                line.family = truthFile.parent_path().filename().string();
                line.face = page.pageId;
                line.degraded = degraded;
                // Converts UTF-8 to one char32_t per code point, the unit in which MatchGlyphs
                // counts characters.
                line.text = QString::fromStdString(word.text).toStdU32String();
                // The content is moved into the line before the extracted image is freed, and
                // freeing comes before the sink call so that an early return leaks nothing.
                line.image = std::move(*cut);
                FreeImage(cut);
                if (!sink(line))
                    return true;
            }
        }
    }
    return true;
}
