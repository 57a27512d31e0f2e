#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tools/textclassifier/CharacterLabels.h"
#include "tools/textclassifier/TrainingText.h"

namespace {

// The 67 leaf classes of the tree: digits 1-9, a-z, seventeen capitals, fourteen punctuation classes, ß.
std::set<std::string> LeafClasses() {
    std::set<std::string> classes;
    for (char c = '1'; c <= '9'; ++c)
        classes.insert(std::string(1, c));
    for (char c = 'a'; c <= 'z'; ++c)
        classes.insert(std::string(1, c));
    for (char c : std::string("ABDEFGHIJKLMNQRTY"))
        classes.insert(std::string("_") + c);
    for (char c : std::string("adefhijlmnqrst"))
        classes.insert(std::string("s") + c);
    classes.insert("gs");
    return classes;
}

TEST(CharacterLabels, EveryClassHasExactlyOneOwnCharacterAndNoCharacterTwoRows) {
    std::map<std::string, int> own;
    std::set<char32_t> seen;
    for (const SCharacterLabel& label : CharacterLabels()) {
        EXPECT_TRUE(seen.insert(label.character).second) << "U+" << std::hex << uint32_t(label.character);
        const std::string name = label.className;
        if (label.kind == ELabelKind::Untrained) {
            EXPECT_TRUE(name.empty());
            continue;
        }
        EXPECT_TRUE(LeafClasses().count(name)) << name;
        if (label.kind == ELabelKind::Own)
            ++own[name];
    }
    EXPECT_EQ(own.size(), 67u);
    for (const auto& [name, count] : own)
        EXPECT_EQ(count, 1) << name;
}

TEST(CharacterLabels, CharactersTakeTheClassTheRecogniserReadsThemAs) {
    const struct {
        char32_t character;
        const char* className;
    } cases[] = {
        {U'1', "1"},
        {U'9', "9"},
        {U'a', "a"},
        {U'o', "o"},
        {U'0', "o"},
        {U'O', "o"},
        {U'A', "_A"},
        {U'Y', "_Y"},
        {U'C', "c"},
        {U'P', "p"},
        {U'S', "s"},
        {U'U', "u"},
        {U'V', "v"},
        {U'W', "w"},
        {U'X', "x"},
        {U'Z', "z"},
        {U'\'', "sa"},
        {U',', "sa"},
        {U'.', "sd"},
        {U'-', "sm"},
        {U'=', "st"},
        {U'\u00DF', "gs"},
        {U'?', "sq"},
        {U')', "sr"},
        // No class: accented letters, double quotes, brackets, asterisk, plus, and what the table lacks.
        {U'\u00E9', ""},
        {U'\u00FC', ""},
        {U'"', ""},
        {U'[', ""},
        {U'*', ""},
        {U'+', ""},
        {U' ', ""},
        {U'\u4E2D', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << uint32_t(c.character));
        EXPECT_EQ(TrainingClassOf(c.character), c.className);
        EXPECT_EQ(IsTrainable(c.character), std::string(c.className) != "");
    }
}

TEST(TrainingText, LinesAreTrainableCoverEveryClassAndFollowTheSeed) {
    CTrainingTextGenerator generator(7);
    CTrainingTextGenerator again(7);
    CTrainingTextGenerator other(8);
    std::set<std::string> classes;
    bool differs = false;
    for (int i = 0; i < 3000; ++i) {
        const std::u32string line = generator.NextLine();
        ASSERT_EQ(line, again.NextLine());
        differs = differs || line != other.NextLine();
        ASSERT_FALSE(line.empty());
        ASSERT_NE(line.front(), U' ');
        ASSERT_NE(line.back(), U' ');
        for (char32_t c : line) {
            if (c == U' ')
                continue;
            ASSERT_TRUE(IsTrainable(c)) << "U+" << std::hex << uint32_t(c);
            classes.insert(std::string(TrainingClassOf(c)));
        }
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(classes, LeafClasses());
}

} // namespace
