/*
 * Answers a command that has no body yet with an error naming the command, either as the returned
 * reply or through the call's responder.
 */
#include "commands/pending_commands.h"

namespace zorvi {
namespace {

std::string pending_text(const CommandCall& call) {
    return "command " + call.name + " is not available yet";
}

} // namespace

Reply pending_command(App&, const CommandCall& call) {
    return Reply::error(pending_text(call));
}

void pending_async_command(App&, CommandCall call) {
    call.responder->reply(Reply::error(pending_text(call)));
}

} // namespace zorvi
