#include "tools/classifiers/TextPagePainter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/DrawContext.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/TextData.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageRandom.h"
#include "tools/textclassifier/MusicFontGlyphs.h"
#include "tools/textclassifier/TrainingText.h"

namespace {

// Page units per inch, and the painter's zoom that draws them at the page's 300 dpi.
constexpr double kPageUnitsPerInch = 9144.0;
constexpr double kZoom = 100.0 * kPageDpi / kPageUnitsPerInch;
// Text styles keep a character height in pixels at 96 dpi: 8 to 37 draw 6 to 28 points.
constexpr int32_t kMinStyleHeight = 8;
constexpr int32_t kMaxStyleHeight = 37;
// Staff spaces of the music-digit lines, in pixels (an engraver's default staff has about 17.6).
constexpr int32_t kMinStaffSpace = 12;
constexpr int32_t kMaxStaffSpace = 28;
// Tuplet numbers are drawn at this share of their line's staff space.
constexpr double kTupletScale = 0.6;
// Paper between lines, as a share of the line's height, and never less than kMinLineGapPx.
constexpr double kLineGapShare = 0.35;
constexpr int32_t kMinLineGapPx = 6;
// Chances (in percent) of a word line and of a character line; the rest are music-digit lines.
constexpr uint64_t kWordLineChance = 40;
constexpr uint64_t kCharacterLineChance = 45;
// Tokens tried for a line after one did not fit, before the line is closed, and the most a line takes.
constexpr int kTokenAttempts = 6;
constexpr int kMaxTokensPerLine = 400;
// The numbers of time signatures: numerators and denominators of the usual meters.
constexpr int kTimeNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16};
constexpr int kTupletNumbers[] = {2, 3, 4, 5, 6, 7, 9, 10};

enum class ELineKind { Words, Characters, MusicDigits };

// A text of the characters the net knows (all ASCII), as the drawing calls take it.
std::u32string Wide(const std::string& text) {
    return std::u32string(text.begin(), text.end());
}

bool IsNetCharacter(char32_t c) {
    return c > U' ' && c <= U'~' && c != U'\'';
}

// The tokens of the training text generator that hold only characters the net knows.
class CWordSource {
public:
    explicit CWordSource(uint64_t seed) : m_texts(seed) {}

    std::string Next() {
        while (m_tokens.empty()) {
            const std::u32string line = m_texts.NextLine();
            std::string token;
            bool kept = true;
            for (char32_t c : line + U" ") {
                if (c == U' ') {
                    if (kept && !token.empty())
                        m_tokens.push_back(token);
                    token.clear();
                    kept = true;
                } else if (IsNetCharacter(c)) {
                    token.push_back(char(c));
                } else {
                    kept = false;
                }
            }
            std::reverse(m_tokens.begin(), m_tokens.end());
        }
        std::string token = std::move(m_tokens.back());
        m_tokens.pop_back();
        return token;
    }

private:
    CTrainingTextGenerator m_texts;
    std::vector<std::string> m_tokens; // last first
};

// The net's characters dealt one at a time from shuffled decks.
class CCharacterDeck {
public:
    explicit CCharacterDeck(CPageRandom& random) : m_random(random) {}

    std::string Next() {
        if (m_deck.empty()) {
            m_deck.assign(NetCharacters().begin(), NetCharacters().end());
            for (size_t i = m_deck.size(); i > 1; --i)
                std::swap(m_deck[i - 1], m_deck[size_t(m_random.Below(i))]);
        }
        const char c = char(m_deck.back());
        m_deck.pop_back();
        return std::string(1, c);
    }

private:
    CPageRandom& m_random;
    std::vector<char32_t> m_deck;
};

// Lines are laid out from the top down; each takes its height and leaves a gap below.
struct SLineCursor {
    const SPageGeometry& geometry;
    int32_t top = 0; // where the next line's ink may start

    int32_t Left() const { return geometry.margin; }
    int32_t Width() const { return geometry.width - 2 * geometry.margin; }
    bool Fits(int32_t height) const {
        return int64_t(top) + height <= int64_t(geometry.height) - geometry.margin;
    }
    void Advance(int32_t height) {
        top += height + std::max(kMinLineGapPx, int32_t(std::lround(height * kLineGapShare)));
    }
};

// Appends tokens to a line while it fits the width as measured; separator goes between tokens. A token
// that does not fit is dropped and another tried, kTokenAttempts times.
std::string FillLine(const std::function<int32_t(const std::string&)>& measure, int32_t width,
                     const std::function<std::string()>& next, const std::string& separator) {
    std::string line;
    for (int misses = 0, tokens = 0; misses < kTokenAttempts && tokens < kMaxTokensPerLine; ++tokens) {
        const std::string token = next();
        const std::string longer = line.empty() ? token : line + separator + token;
        if (measure(longer) <= width)
            line = longer;
        else
            ++misses;
    }
    return line;
}

// A word or character line: the text in the face at the style height, drawn as the painter draws a text in
// a text style. False when the page has no room left for it.
bool PaintTextLine(IDrawContext& dc, SLineCursor& cursor, const SPageFace& face, int32_t styleHeight,
                   const std::function<std::string()>& next, const std::string& separator) {
    CETextStyleMgr styles;
    tagETextStyle style = CETextStyleMgr::StandardStyle(0);
    style.font = face.font;
    style.font.height = -styleHeight;
    style.colour = 0;
    const int32_t index = styles.Add(style);

    // The font the text drawer will make, for measuring the line before it is drawn.
    tagLogFont font = style.font;
    font.height = CTextDataDrawer::LineHeightFor(&styles, index, kZoom);
    const DcFontHandle handle = dc.CreateFont(font);
    const DcFontHandle previous = dc.SelectFont(handle);
    const int32_t cell = dc.GetTextExtent(U"").cy;
    const bool fits = cursor.Fits(cell);
    std::string text;
    if (fits) {
        const auto measure = [&dc](const std::string& candidate) {
            return dc.GetTextExtent(Wide(candidate)).cx;
        };
        text = FillLine(measure, cursor.Width(), next, separator);
    }
    dc.SelectFont(previous);
    dc.DeleteFont(handle);
    if (!fits)
        return false;

    // The drawer puts the bottom of the line's cell at y plus the font's character height.
    const CTextData data(text, index);
    CTextDataDrawer drawer(dc, data, &styles, kZoom, false);
    dc.SetTextColor(drawer.GetColour());
    drawer.DrawLines(cursor.Left(), cursor.top + cell + font.height);
    cursor.Advance(cell);
    return true;
}

// How far the digits' ink reaches above and below the baseline in the selected font.
void DigitExtent(IDrawContext& dc, int32_t& above, int32_t& below) {
    above = 0;
    below = 0;
    for (char32_t c : MusicFontDigits(U"0123456789")) {
        GlyphMetrics metrics;
        if (!dc.GetGlyphMetrics(c, metrics))
            continue;
        above = std::max(above, metrics.originY);
        below = std::max(below, metrics.blackBoxHeight - metrics.originY);
    }
}

// A music-digit line: time-signature numbers at the line's staff space and tuplet numbers at a smaller one,
// each in the painter's time-signature font, with a staff space of paper between numbers. False when the
// page has no room left for it.
bool PaintMusicDigitLine(IDrawContext& dc, SLineCursor& cursor, CPageRandom& random) {
    const int32_t space =
        kMinStaffSpace + int32_t(random.Below(uint64_t(kMaxStaffSpace - kMinStaffSpace + 1)));
    const int32_t tupletSpace = std::max(1, int32_t(std::lround(space * kTupletScale)));
    constexpr int kTimeSignatureSlot = 0;
    CMusicFontCache timeFont;
    CMusicFontCache tupletFont;
    timeFont.Prepare(&dc, space, space, 100.0);
    tupletFont.Prepare(&dc, tupletSpace, tupletSpace, 100.0);
    timeFont.SelectFont(kTimeSignatureSlot);
    int32_t above = 0;
    int32_t below = 0;
    DigitExtent(dc, above, below);
    if (!cursor.Fits(above + below))
        return false;

    const int32_t baseline = cursor.top + above;
    int64_t x = cursor.Left();
    const int64_t right = int64_t(cursor.Left()) + cursor.Width();
    for (int misses = 0; misses < kTokenAttempts;) {
        const bool tuplet = random.Below(3) == 0;
        CMusicFontCache& cache = tuplet ? tupletFont : timeFont;
        const int number = tuplet ? kTupletNumbers[random.Below(std::size(kTupletNumbers))]
                                  : kTimeNumbers[random.Below(std::size(kTimeNumbers))];
        cache.SelectFont(kTimeSignatureSlot);
        const std::u32string digits = MusicFontDigits(Wide(std::to_string(number)));
        const int32_t width = dc.GetTextExtent(digits).cx;
        if (x + width > right) {
            ++misses;
            continue;
        }
        dc.SetTextAlign(TextAlign::Baseline | TextAlign::Left);
        dc.TextOut(int32_t(x), baseline, digits);
        x += width + space;
    }
    timeFont.Detach();
    tupletFont.Detach();
    cursor.Advance(above + below);
    return true;
}

} // namespace

const std::u32string& NetCharacters() {
    static const std::u32string characters = [] {
        std::u32string all;
        for (char32_t c = U'!'; c <= U'~'; ++c)
            if (IsNetCharacter(c))
                all.push_back(c);
        return all;
    }();
    return characters;
}

void PaintTextPage(IDrawContext& dc, const STextPageFaces& faces, const SPageGeometry& geometry,
                   uint64_t seed) {
    CPageRandom random(seed);
    CCharacterDeck deck(random);
    const uint64_t wordChance = faces.painter.empty() ? 0 : kWordLineChance;
    const uint64_t characterChance = faces.debian.empty() ? 0 : kCharacterLineChance;
    const uint64_t digitChance = faces.musicFont ? 100 - kWordLineChance - kCharacterLineChance : 0;
    const uint64_t total = wordChance + characterChance + digitChance;
    if (total == 0)
        return;
    dc.SetTextColor(0);
    dc.SetTransparentBackground();
    SLineCursor cursor{geometry, geometry.margin};
    for (bool room = true; room;) {
        const uint64_t draw = random.Below(total);
        const ELineKind kind = draw < wordChance                     ? ELineKind::Words
                               : draw < wordChance + characterChance ? ELineKind::Characters
                                                                     : ELineKind::MusicDigits;
        if (kind == ELineKind::MusicDigits) {
            room = PaintMusicDigitLine(dc, cursor, random);
            continue;
        }
        const std::vector<SPageFace>& choices = kind == ELineKind::Words ? faces.painter : faces.debian;
        const SPageFace& face = choices[size_t(random.Below(choices.size()))];
        const int32_t styleHeight =
            kMinStyleHeight + int32_t(random.Below(uint64_t(kMaxStyleHeight - kMinStyleHeight + 1)));
        if (kind == ELineKind::Words) {
            CWordSource words(random.Next());
            room = PaintTextLine(
                dc, cursor, face, styleHeight, [&words] { return words.Next(); }, " ");
        } else {
            room = PaintTextLine(
                dc, cursor, face, styleHeight, [&deck] { return deck.Next(); }, "  ");
        }
    }
}
