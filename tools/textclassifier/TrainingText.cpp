/*
 * Makes up the text of training lines from random words, digit strings, musical terms and
 * punctuation. NextLine picks a kind for each token and calls the matching helper. All of them
 * draw from the same generator, so one more or one fewer draw anywhere changes the text that
 * follows. LineSeed derives a separate seed from a line's coordinates.
 */
#include "tools/textclassifier/TrainingText.h"

#include <array>
#include <string_view>

namespace {

constexpr std::u32string_view kLower = U"abcdefghijklmnopqrstuvwxyz";
// Every capital the recogniser can print: the seventeen with a class of their own and the eight it makes by
// correcting a lower-case class, and O.
constexpr std::u32string_view kCapitals = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::u32string_view kDigits = U"0123456789";
// Punctuation written after a word, and the marks that stand alone between words.
constexpr std::u32string_view kTrailing = U".,;:!?')%";
// As single tokens these marks have a space on either side, except at the ends of a line.
constexpr std::u32string_view kStandalone = U"=#%&/-";

// Tempo and expression words, abbreviations and section marks, written for these lines.
constexpr std::array<std::u32string_view, 70> kMusicalWords = {
    U"Allegro",     U"Allegretto", U"Andante",  U"Andantino",    U"Adagio",
    U"Largo",       U"Larghetto",  U"Lento",    U"Moderato",     U"Presto",
    U"Prestissimo", U"Vivace",     U"Grave",    U"Maestoso",     U"Animato",
    U"Agitato",     U"Sostenuto",  U"dolce",    U"espressivo",   U"espr.",
    U"cantabile",   U"legato",     U"staccato", U"marcato",      U"leggiero",
    U"tranquillo",  U"sempre",     U"molto",    U"poco",         U"assai",
    U"subito",      U"simile",     U"tenuto",   U"cresc.",       U"decresc.",
    U"dim.",        U"rit.",       U"ritard.",  U"rall.",        U"accel.",
    U"a tempo",     U"Tempo I",    U"Fine",     U"D.C. al Fine", U"D.S. al Coda",
    U"Coda",        U"pizz.",      U"arco",     U"con moto",     U"ma non troppo",
    U"sotto voce",  U"mezza voce", U"Solo",     U"Tutti",        U"Verse",
    U"Refrain",     U"unis.",      U"div.",     U"loco",         U"rubato",
    U"morendo",     U"smorz.",     U"calando",  U"Langsam",      U"Schnell",
    U"Fließend",    U"groß",       U"mf",       U"sfz",          U"poco a poco",
};

} // namespace

char32_t CTrainingTextGenerator::Pick(std::u32string_view characters) {
    return characters[size_t(m_random.Below(characters.size()))];
}

// Gives one to eight letters. Casing 0 to 59 is lower case, 60 to 84 capitalises the first letter
// and 85 to 99 all of them. The ß needs at least three letters because it goes strictly inside: a
// word of five can have it at index 1, 2 or 3.
std::u32string CTrainingTextGenerator::RandomWord() {
    const size_t length = 1 + size_t(m_random.Below(8));
    const uint64_t casing = m_random.Below(100); // lower, Capitalised or CAPITALS
    std::u32string word;
    for (size_t i = 0; i < length; ++i) {
        const bool capital = casing >= 85 || (casing >= 60 && i == 0);
        word.push_back(Pick(capital ? kCapitals : kLower));
    }
    // ß stands inside lower-case words now and then.
    if (casing < 60 && length >= 3 && m_random.Below(20) == 0)
        word[1 + size_t(m_random.Below(length - 2))] = U'\u00DF';
    return word;
}

// One to four digits, each drawn alone, so leading zeros such as 007 occur.
std::u32string CTrainingTextGenerator::DigitString() {
    const size_t length = 1 + size_t(m_random.Below(4));
    std::u32string digits;
    for (size_t i = 0; i < length; ++i)
        digits.push_back(Pick(kDigits));
    return digits;
}

std::u32string CTrainingTextGenerator::MusicalWord() {
    return std::u32string(kMusicalWords[size_t(m_random.Below(kMusicalWords.size()))]);
}

std::u32string CTrainingTextGenerator::PunctuatedWord() {
    std::u32string word = m_random.Below(4) == 0 ? DigitString() : RandomWord();
    // Cases 0 to 3 come up once in six each; 4 and 5 share the default, so a third of these words
    // end in a trailing mark. Case 1 leaves its bracket open.
    switch (m_random.Below(6)) {
    case 0:
        return U"(" + word + U")";
    case 1:
        return U"(" + word;
    case 2:
        return word + U"'s";
    case 3:
        return word + std::u32string(1, Pick(U"-/")) + RandomWord();
    default:
        return word + std::u32string(1, Pick(kTrailing));
    }
}

std::u32string CTrainingTextGenerator::NextLine() {
    // Two to six tokens, so a line is not empty. Some musical terms contain spaces, so it can hold
    // more words than tokens.
    const size_t tokens = 2 + size_t(m_random.Below(5));
    std::u32string line;
    for (size_t i = 0; i < tokens; ++i) {
        if (i > 0)
            line.push_back(U' ');
        // Out of 100: 45 plain words, 15 digit strings, 15 musical terms, 20 punctuated words and
        // 5 lone marks.
        const uint64_t kind = m_random.Below(100);
        if (kind < 45)
            line += RandomWord();
        else if (kind < 60)
            line += DigitString();
        else if (kind < 75)
            line += MusicalWord();
        else if (kind < 95)
            line += PunctuatedWord();
        else
            line.push_back(Pick(kStandalone));
    }
    return line;
}

// Seeds a line from its own position rather than from the lines before it, so lines can be made in
// any order or skipped without changing the others.
uint64_t LineSeed(uint64_t runSeed, uint64_t source, uint64_t face, uint64_t size, uint64_t line) {
    uint64_t seed = runSeed;
    for (uint64_t part : {source, face, size, line}) {
        // The added constant lets a part of 0 still alter the seed, and mixing after each part
        // makes their order count, so face 1 with size 2 is not treated like face 2 with size 1.
        seed ^= part + 0x9E3779B97F4A7C15ull;
        seed = SplitMix64(seed);
    }
    return seed;
}
