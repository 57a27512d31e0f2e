#pragma once

#include <span>
#include <string>
#include <string_view>

// Which class of the character classifier tree a printed character trains. A character trains the class
// whose output the recogniser makes of it; the characters the recogniser produces only through its
// line-based corrections train the class it reads them as first (0, O and o as "o"; C, P, S, U, V, W, X, Z
// as their lower-case class; the comma as the apostrophe class, which the recogniser turns into a comma by
// its position). Characters without a class are not trained at all.

enum class ELabelKind {
    Own,        // the class's own character: the recogniser prints the class as this character
    Correction, // read as the class and turned into this character by a later correction (or as callers read
                // it)
    Untrained,  // no class: never a training label
};

struct SCharacterLabel {
    char32_t character;
    const char* className; // a leaf's class name; empty for an untrained character
    ELabelKind kind;
};

// Every character the trainer knows, one row each, in a fixed order: the 67 own characters (one per class),
// then the corrections, then the untrained characters that the text sources may print.
std::span<const SCharacterLabel> CharacterLabels();

// The row of a character; null for a character the table does not list, which is not trained either.
const SCharacterLabel* FindCharacterLabel(char32_t character);

// The class a character trains; empty when it trains none.
std::string_view TrainingClassOf(char32_t character);

// True when the character trains a class (own or correction).
bool IsTrainable(char32_t character);
