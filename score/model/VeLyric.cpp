/*
 * Measures, stores, merges and renders for playback a single lyric syllable. Storing, merging and
 * playback go by the separate empty flag before they use the text, while measuring looks at the
 * text alone.
 */
#include "score/model/VeLyric.h"

#include <utility>

#include "score/layout/TextDataDrawer.h"
#include "score/model/TextData.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

// The empty flag must test the member, since the parameter has been moved from; this relies on
// m_text being declared before m_empty.
CVeLyric::CVeLyric(std::string text, int separator, int line)
    : m_text(std::move(text)), m_separator(separator), m_line(line), m_empty(m_text.empty()) {}

void CVeLyric::MeasureWidth(ITextMeasurer& measurer, const CETextStyleMgr* styles) {
    if (IsExtenderOnly() || IsHyphenOnly()) {
        m_width = 0;
        return;
    }
    constexpr int32_t kLyricStyle = 1;
    constexpr double kLayoutZoom = 100.0;
    const CTextData text(m_text, kLyricStyle);
    CTextDataDrawer drawer(measurer, text, styles, kLayoutZoom, true);
    m_width = drawer.GetMaxLineWidth();
}

void CVeLyric::Write(CZudWriter& writer) const {
    writer.WriteU8(m_empty ? 1 : 0);
    if (m_empty)
        return;
    // Read takes these fields in the same order and widths, one byte each for line and separator.
    writer.WriteU8(uint8_t(m_line));
    writer.WriteU8(uint8_t(m_separator));
    writer.WriteString(m_text);
}

void CVeLyric::Read(CZudReader& reader) {
    // An entry the record ends before stays as it was (empty by default).
    if (!reader.FieldFits(1))
        return;
    if (reader.ReadU8() != 0) {
        m_empty = true;
        return;
    }
    m_empty = false;
    reader.ReadBE(m_line, 1);
    reader.ReadBE(m_separator, 1);
    reader.ReadStringField(m_text);
}

bool CVeLyric::Merge(const CVeLyric& other) {
    if (m_empty && other.m_empty)
        return false;
    if (other.m_empty)
        return true;
    // The copy brings other's line number and width along with its text.
    if (m_empty) {
        *this = other;
        return true;
    }
    // For example, "glo" with '-' merged with "ria" with ' ' gives "gloria" with ' '.
    m_text += other.m_text;
    m_separator = other.m_separator;
    return true;
}

std::string CVeLyric::GetPlaybackText() const {
    if (m_empty || IsExtenderOnly())
        return {};
    if (m_separator == kSeparatorHyphen || m_separator == kSeparatorExtender)
        return m_text;
    // "la" with a space separator gives "la "; a code of 0 or from 0x80 up adds nothing.
    std::string text = m_text;
    // The separator is one character code; it travels as UTF-8 like the text.
    if (m_separator > 0 && m_separator < 0x80)
        text += char(m_separator);
    return text;
}
