#pragma once

#include <QWidget>

// SKELETON: the tool-box kit (tool boxes, image buttons with fly-outs, separators, sliders and the
// command-update object) comes with the palette bars slice.
class CQLToolBoxBtn;

class CQLToolBox : public QWidget {
public:
    explicit CQLToolBox(QWidget* parent = nullptr) : QWidget(parent) {}
};
