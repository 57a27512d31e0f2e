#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

// The state a command's enabling handler fills: whether the command may run, its check mark, and for a
// disabled command the reason the status bar shows for it.
struct CCmdUI {
    uint32_t id = 0;
    bool enabled = false;
    int checked = -1; // -1: no check mark, 0 unchecked, 1 checked
    std::string reason;
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int check) { checked = check; }
    // Greys the command and says why, in words a user can act on ("Needs a MIDI file").
    void Disable(std::string why) {
        enabled = false;
        reason = std::move(why);
    }
};

// Something that handles commands by numeric id: views, documents, child frames, the main frame and the
// application. A command goes along a route of targets and the first that has a handler wins; enabling asks
// the same route. A target without a handler for the id passes.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CCmdUI&)>;

    // A handler for the command; the update handler (optional) decides enabling and the check mark; without
    // one the command is enabled.
    void AddCommand(uint32_t id, Handler handler, UpdateHandler update = {});
    // A command whose work is not in the program: it stays greyed, with the reason in the status bar.
    void AddUnavailableCommand(uint32_t id, std::string reason);
    bool HasCommand(uint32_t id) const { return m_commands.count(id) != 0; }

    // Runs the command (ui null) or asks for its state; true when this target has a handler for it.
    virtual bool OnCmdMsg(uint32_t id, CCmdUI* ui);

private:
    struct SEntry {
        Handler handler;
        UpdateHandler update;
    };
    std::map<uint32_t, SEntry> m_commands;
};
