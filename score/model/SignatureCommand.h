#pragma once

#include <cstdint>

// Whether a key or time signature answers a tool: always with the extra bit that matches any tool, and in
// selection or properties mode; in insertion mode when the command is one of its own tools (ownTool); in
// group deletion for no command or one of its own tools; and in any-symbol insertion for no command.
inline bool MatchesSignatureCommand(bool ownTool, uint32_t mode, uint32_t command, uint32_t extra) {
    // Tool-mode bits and the extra bit that makes a symbol match any tool.
    constexpr uint32_t kModeInsert = 0x10;
    constexpr uint32_t kModeDeleteGroup = 0x40;
    constexpr uint32_t kModeSelect = 0x100;
    constexpr uint32_t kModeInsertAny = 0x10000;
    constexpr uint32_t kModeProperties = 0x100000;
    constexpr uint32_t kExtraMatchAll = 0x1;
    if (extra & kExtraMatchAll)
        return true;
    if ((mode & kModeInsert) && ownTool)
        return true;
    if ((mode & kModeDeleteGroup) && (command == 0 || ownTool))
        return true;
    if (mode & (kModeSelect | kModeProperties))
        return true;
    return (mode & kModeInsert) && (mode & kModeInsertAny) && command == 0;
}
