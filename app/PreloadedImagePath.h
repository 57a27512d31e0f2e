#pragma once

#include <string>

// The image file that the next recognition takes as its page image, handed over by the image view's
// Recognize command and by scanning; empty when none is handed over. User-interface thread only.
std::string& PreloadedImagePath();
