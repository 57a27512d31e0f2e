/*
 * Maps command ids to handlers and update functions; OnCmdMsg runs the handler when no CCmdUI is
 * passed and otherwise refreshes that item's state.
 */
#include "app/CmdTarget.h"

void CCmdTarget::AddCommand(uint32_t id, Handler handler, UpdateHandler update) {
    m_commands[id] = {std::move(handler), std::move(update)};
}

void CCmdTarget::AddUnavailableCommand(uint32_t id, std::string reason) {
    AddCommand(
        id, [] {}, [reason = std::move(reason)](CCmdUI& ui) { ui.Disable(reason); });
}

bool CCmdTarget::OnCmdMsg(uint32_t id, CCmdUI* ui) {
    auto found = m_commands.find(id);
    if (found == m_commands.end())
        return false;
    if (ui == nullptr) {
        if (found->second.handler)
            found->second.handler();
        return true;
    }
    // Starts from enabled, so a command without an update function stays available.
    ui->enabled = true;
    if (found->second.update)
        found->second.update(*ui);
    return true;
}
