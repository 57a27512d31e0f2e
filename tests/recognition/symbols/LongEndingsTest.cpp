#include <gtest/gtest.h>

#include "tests/recognition/symbols/LongSymbolPage.h"
