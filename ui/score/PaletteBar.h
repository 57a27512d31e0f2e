#pragma once

#include "ui/score/ToolBox.h"

// SKELETON: one floating palette bar of the score editor.
class CPaletteBar : public CQLToolBox {
public:
    using CQLToolBox::CQLToolBox;
};
