/*
 * Turns drawn or scanned lines into labelled glyph samples and splits them into training and
 * held-out ones. AddLine does the collecting: it reads a line, matches glyphs to characters,
 * decides the split once for the whole line, and fills the samples, mosaics, examples and kept
 * lines. MakeTrainingSet then sorts the training samples by class and shuffles them. Its result
 * holds pointers into this object's samples, so the collector has to outlive the set.
 */
#include "tools/textclassifier/TrainingGlyphs.h"

#include <cmath>

#include "image/ImagePixels.h"
#include "tools/pagemaker/PageRandom.h"
#include "tools/textclassifier/CharacterLabels.h"

namespace {

// FNV-1a, for choosing held-out lines by their contents.
uint64_t Fnv1a(uint64_t hash, uint64_t value) {
    // Feeds all eight bytes, lowest first, by shifting instead of reading memory, so the hash does
    // not depend on the machine's byte order.
    for (int shift = 0; shift < 64; shift += 8) {
        hash ^= (value >> shift) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// One training glyph in this many gives its cut-off parts as non-text ink.
constexpr int64_t kPieceEvery = 4;
// One training glyph of a class in this many joins its mosaic, up to kMosaicGlyphs.
constexpr int64_t kMosaicEvery = 13;
constexpr size_t kMosaicGlyphs = 100;
// Example glyphs come from lines drawn at least this large (points).
constexpr double kExampleMinPoints = 10;

// A deterministic shuffle: Fisher-Yates over the page maker's portable random numbers.
template <typename T> void Shuffle(std::vector<T>& items, CPageRandom& random) {
    // Works down from the end, swapping each item with one at or before it. Lists of zero or one
    // item draw no random number.
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[size_t(random.Below(uint64_t(i)))]);
}

} // namespace

// Degradation is not part of the hash, so clean and degraded drawings of the same text, face and
// size fall on the same side of the split.
bool IsHeldOutLine(const SSourceLine& line) {
    if (line.heldOut)
        return true;
    // Music symbols train as non-text ink in full; only the held-out flag tested above could keep
    // such a line back.
    if (line.source == ESource::MusicSymbol)
        return false;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : line.face)
        hash = Fnv1a(hash, uint64_t(uint8_t(c)));
    // Whole hundredths of the size are hashed, so 10.5 enters as 1050 and tiny rounding
    // differences in the double don't move a line across the split.
    hash = Fnv1a(hash, uint64_t(std::llround(line.size * 100)));
    for (char32_t c : line.text)
        hash = Fnv1a(hash, uint64_t(c));
    return hash % kHeldOutLineEvery == 0;
}

// m_mosaics takes its size from m_classNames, which works because the names are declared, and so
// initialised, first.
CTrainingGlyphs::CTrainingGlyphs(std::vector<std::string> classNames)
    : m_classNames(std::move(classNames)), m_mosaics(m_classNames.size()) {
    for (size_t i = 0; i < m_classNames.size(); ++i)
        m_classIndex[m_classNames[i]] = int(i);
}

// Numbers families in the order they are first met. Names are not removed, so an index stored in a
// sample stays valid.
int CTrainingGlyphs::FamilyIndex(const std::string& family) {
    for (size_t i = 0; i < m_families.size(); ++i)
        if (m_families[i] == family)
            return int(i);
    m_families.push_back(family);
    return int(m_families.size() - 1);
}

void CTrainingGlyphs::AddLine(const SSourceLine& line) {
    const ReadLines lines = m_reader.ReadLine(line.image);
    const std::string sourceKey = SourceName(line.source);
    // The first line of a source creates its pair with both counts at zero; the two names refer to
    // the map's own entry.
    auto& [used, skipped] = m_lineCounts[sourceKey];

    if (line.source == ESource::MusicSymbol) {
        for (const std::vector<SReadGlyph>& glyphs : lines)
            for (const SReadGlyph& glyph : glyphs)
                if (glyph.outcome == EGlyphOutcome::Tree) {
                    // classIndex keeps its default of -1, which is what files this sample under
                    // non-text ink later.
                    SGlyphSample& sample = m_samples.emplace_back();
                    sample.features = glyph.features;
                    sample.family = FamilyIndex(line.family);
                    sample.degraded = line.degraded;
                }
        ++used;
        return;
    }

    const auto matched = MatchGlyphs(lines, line.text);
    if (matched.empty()) {
        ++skipped;
        return;
    }
    ++used;
    const bool heldOut = IsHeldOutLine(line);
    const bool trainedFont = line.source == ESource::Synthetic && !line.heldOut;
    const int family = FamilyIndex(line.family);

    if (heldOut && line.source == ESource::Synthetic) {
        const std::string kind = line.family + (line.degraded ? "/d" : "/c");
        // The count rises even when the line isn't kept, and the quota is separate for each family
        // and condition, such as FreeFont/c and FreeFont/d.
        if (m_heldOutLineCounts[kind]++ < heldOutLinesPerKind) {
            SHeldOutLine& kept = m_heldOutLines.emplace_back();
            kept.family = line.family;
            kept.degraded = line.degraded;
            kept.trainedFont = trainedFont;
            kept.text = line.text;
            kept.image = std::make_shared<PageImage>();
            if (CopyImage(kept.image.get(), &line.image) != 0)
                m_heldOutLines.pop_back();
        }
    }

    for (const auto& [character, glyph] : matched) {
        if (glyph->outcome != EGlyphOutcome::Tree)
            continue;
        const auto it = m_classIndex.find(std::string(TrainingClassOf(character)));
        if (it == m_classIndex.end())
            continue; // a character without a class trains nothing
        SGlyphSample& sample = m_samples.emplace_back();
        sample.features = glyph->features;
        sample.classIndex = it->second;
        sample.family = family;
        sample.degraded = line.degraded;
        sample.heldOut = heldOut;
        sample.trainedFont = trainedFont;
        // Taken before any cut-off pieces are added, so it is this glyph's own position for the
        // example to refer to.
        const size_t index = m_samples.size() - 1;

        if (heldOut) {
            const bool exampleWanted =
                trainedFont && !line.degraded && line.size >= kExampleMinPoints &&
                std::none_of(m_examples.begin(), m_examples.end(),
                             [&](const SGlyphExample& e) { return e.classIndex == it->second; });
            if (exampleWanted && glyph->image)
                m_examples.push_back({it->second,
                                      glyph->image,
                                      {0, 0, glyph->untrimmed.Width(), glyph->untrimmed.Height()},
                                      index});
            // Held-out glyphs stop here, so they reach neither the mosaics nor the pieces and
            // don't advance the training counter.
            continue;
        }
        std::vector<GlyphGridPicture>& mosaic = m_mosaics[size_t(it->second)];
        if (mosaic.size() < kMosaicGlyphs && (m_trainingGlyphs % kMosaicEvery) == 0)
            mosaic.push_back(glyph->grid);
        // The increment stands left of the && so degraded glyphs are counted too. Clean glyphs
        // numbered 0, 4, 8 and so on give pieces; a degraded one at such a number gives none.
        if (m_trainingGlyphs++ % kPieceEvery == 0 && !line.degraded) {
            for (const SReadGlyph& piece : CutOffPieces(m_reader, *glyph)) {
                SGlyphSample& ink = m_samples.emplace_back();
                ink.features = piece.features;
                ink.family = family;
                ink.degraded = line.degraded;
            }
        }
    }
}

STreeTrainingSet CTrainingGlyphs::MakeTrainingSet(uint64_t seed) const {
    STreeTrainingSet set;
    set.classNames = m_classNames;
    set.perClass.resize(m_classNames.size());
    for (const SGlyphSample& sample : m_samples) {
        if (sample.heldOut)
            continue;
        if (sample.classIndex < 0)
            set.nonText.push_back(&sample.features);
        else
            set.perClass[size_t(sample.classIndex)].push_back(&sample.features);
    }
    // One generator runs through the classes in order and then the non-text ink, so the result
    // depends on the seed, the class order and the order in which lines were added.
    CPageRandom random(seed);
    for (std::vector<const FeatureRow*>& glyphs : set.perClass)
        Shuffle(glyphs, random);
    Shuffle(set.nonText, random);
    return set;
}
