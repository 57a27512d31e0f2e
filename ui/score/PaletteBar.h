#pragma once

#include "ui/score/ToolBox.h"

class CPaletteManager;

// One floating palette bar of the score editor: a tool box whose context menu lists the palettes (the
// palette chosen there may take this bar's place) and which comes back to the top when it loses the mouse.
class CPaletteBar : public CQLToolBox {
public:
    explicit CPaletteBar(CPaletteManager* manager = nullptr) : m_manager(manager) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CPaletteManager* m_manager;
};
