#pragma once

#include <vector>

#include "recognition/classifiers/Glyph.h"

class CImage;

// Largest component that becomes a glyph, in pixels: bigger ink (a bar, a frame, a blot of noise) is no
// character and is dropped.
constexpr int kMaxGlyphWidth = 350;
constexpr int kMaxGlyphHeight = 250;

// Finds the 8-connected components of the set pixels of image and makes one glyph per component, in the
// order their first pixel is met scanning rows from the top, each row from the left (so in order of their top
// rows). Each glyph gets its box, its pixel count and an image of its own (the component's pixels clear on a
// set background).
//
// The image's set pixels are consumed: every visited pixel is cleared, and components wider than
// kMaxGlyphWidth or taller than kMaxGlyphHeight are dropped with their pixels cleared. The search keeps its
// pending pixels in a queue, never on the call stack, and visits each pixel once.
std::vector<CGlyph> FindComponents(CImage& image);

// True for a glyph too small to be read (box area below 9 pixels): noise, or a stray dot of toner.
bool IsSpeck(const CGlyph& glyph);
