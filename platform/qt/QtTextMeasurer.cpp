#include "platform/qt/QtTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "platform/LogFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>

namespace {

// The family a face name is drawn with: the metric-compatible Liberation fonts stand in for the Windows
// core fonts, and a face the system does not know falls back to Liberation Sans.
QString MapFamily(const std::string& face) {
    if (face == "Times New Roman")
        return QStringLiteral("Liberation Serif");
    if (face == "Arial" || face.empty())
        return QStringLiteral("Liberation Sans");
    // Asking the font database runs the system's font substitution, which costs far more than drawing a
    // glyph, and every new drawing context creates its fonts again (a highlight takes one per symbol). A face
    // found once stays known on this thread; one not found is asked again, since fonts may be added later.
    thread_local std::unordered_set<std::string> known;
    if (known.count(face) != 0)
        return QString::fromStdString(face);
    QString family = QString::fromStdString(face);
    // A family that more than one foundry provides is listed as "Family [foundry]"; hasFamily knows it by
    // its plain name too.
    if (!QFontDatabase::hasFamily(family))
        return QStringLiteral("Liberation Sans");
    known.insert(face);
    return family;
}

// Ascent + descent of the font per pixel of em.
double CellPerEm(const QFont& font) {
    QFont probe(font);
    constexpr int kProbeSize = 1000;
    probe.setPixelSize(kProbeSize);
    QFontMetricsF metrics(probe);
    const double cell = metrics.ascent() + metrics.descent();
    return cell > 0 ? cell / kProbeSize : 1.0;
}

QString CharacterString(char32_t character) {
    return QString::fromUcs4(&character, 1);
}

} // namespace

CQtTextMeasurer::CQtTextMeasurer() = default;
CQtTextMeasurer::~CQtTextMeasurer() = default;

QFont CQtTextMeasurer::MakeQFont(const tagLogFont& description) {
    QFont font(MapFamily(description.GetFaceName()));
    // Grey-level smoothing only: colour fringes would show on printed-looking pages and in saved pictures.
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferNoHinting);
    if (description.weight > 0)
        font.setWeight(QFont::Weight(std::clamp<int32_t>(description.weight, 1, 1000)));
    font.setItalic(description.italic != 0);
    font.setUnderline(description.underline != 0);
    const int64_t height = std::llabs(int64_t{description.height});
    double pixels = static_cast<double>(std::clamp<int64_t>(height, 1, 0x7FFF));
    if (description.height > 0)
        pixels /= CellPerEm(font);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    // A width is the average character width: the font is stretched to reach it.
    if (description.width > 0) {
        const double average = QFontMetricsF(font).averageCharWidth();
        if (average > 0)
            font.setStretch(
                std::clamp(static_cast<int>(std::lround(100.0 * description.width / average)), 1, 4000));
    }
    return font;
}

DcFontHandle CQtTextMeasurer::CreateFont(const tagLogFont& font) {
    DcFontHandle handle = m_nextFont++;
    m_fonts[handle] = std::make_unique<QFont>(MakeQFont(font));
    return handle;
}

void CQtTextMeasurer::DeleteFont(DcFontHandle font) {
    m_fonts.erase(font);
    if (m_font == font)
        m_font = 0;
}

DcFontHandle CQtTextMeasurer::SelectFont(DcFontHandle font) {
    DcFontHandle old = m_font;
    if (m_fonts.count(font) != 0)
        m_font = font;
    return old;
}

const QFont* CQtTextMeasurer::CurrentFont() const {
    auto it = m_fonts.find(m_font);
    return it == m_fonts.end() ? nullptr : it->second.get();
}

int32_t CQtTextMeasurer::GetCharWidth(char32_t character) {
    const QFont* font = CurrentFont();
    if (!font)
        return 0;
    return static_cast<int32_t>(
        std::lround(QFontMetricsF(*font).horizontalAdvance(CharacterString(character))));
}

TextExtent CQtTextMeasurer::GetTextExtent(std::u32string_view text) {
    const QFont* font = CurrentFont();
    if (!font)
        return {};
    QFontMetricsF metrics(*font);
    const QString string = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
    return {static_cast<int32_t>(std::lround(metrics.horizontalAdvance(string))),
            static_cast<int32_t>(std::lround(metrics.ascent() + metrics.descent()))};
}

bool CQtTextMeasurer::GetGlyphMetrics(char32_t character, GlyphMetrics& m) {
    const QFont* font = CurrentFont();
    if (!font)
        return false;
    QFontMetricsF metrics(*font);
    if (!metrics.inFontUcs4(character))
        return false;
    const QString c = CharacterString(character);
    // A character of the basic plane is measured as one glyph; others through their surrogate pair.
    const QRectF box = character <= 0xFFFF ? metrics.boundingRect(QChar(static_cast<char16_t>(character)))
                                           : metrics.boundingRect(c);
    m.originX = static_cast<int32_t>(std::floor(box.left()));
    m.originY = static_cast<int32_t>(std::lround(-box.top()));
    m.blackBoxWidth = static_cast<int32_t>(std::lround(box.width()));
    m.blackBoxHeight = static_cast<int32_t>(std::lround(box.height()));
    m.cellIncX = static_cast<int32_t>(std::lround(metrics.horizontalAdvance(c)));
    m.cellIncY = 0;
    return true;
}
