#pragma once

#include "ui/playback/kit/MCScrollBar.h"

// The console's position slider: a bitmap slider of its own kind.
class CLScroll : public CMCScrollBar {
    Q_OBJECT
public:
    using CMCScrollBar::CMCScrollBar;
};
