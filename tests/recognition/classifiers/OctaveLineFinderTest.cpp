#include <gtest/gtest.h>

#include "recognition/classifiers/OctaveLineFinder.h"
