#pragma once

#include "app/app.h"
#include "platform/command.h"

namespace zorvi {

// The body of every command whose subsystem has not been wired into the table yet.
Reply pending_command(App& app, const CommandCall& call);
void pending_async_command(App& app, CommandCall call);

} // namespace zorvi
