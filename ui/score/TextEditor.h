#pragma once

// SKELETON: the in-place text editor comes with keyboard and text entry.
class CTextEditor {
public:
    CTextEditor() = default;
};
