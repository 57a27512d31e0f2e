#pragma once

#include "ui/playback/kit/MCButton.h"

// The drop button of the pop-up combo box: an image button of its own kind.
class CMCComboButton : public CMCButton {
    Q_OBJECT
public:
    using CMCButton::CMCButton;
};
