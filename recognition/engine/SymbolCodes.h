#pragma once

#include <utility>

// Symbol codes shared by the stave-start, note and text recognisers.

// The time signature (numerator, denominator) of a time-signature code; (-1, -1) for any other code.
std::pair<int, int> TimeSignatureFromCode(int code);
// The code of a time signature; 0 when the pair has none (only 18 signatures have codes).
int TimeSignatureCode(int numerator, int denominator);
// The number 1 .. 19 that a class 172 .. 190 of the time-signature digit network stands for; -1 otherwise.
int NumberFromTimeSignClass(int timeSignClass);
// True for the classes 17 .. 26 of the character table, the digits "0" to "9".
bool IsDigitClass(int characterClass);
