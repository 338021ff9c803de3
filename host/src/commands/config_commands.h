#pragma once

#include "context/app.h"
#include "platform/command.h"

namespace zorvi {

// The stored record, with launch_at_login replaced by the live login-item status.
Reply get_config(App& app, const CommandCall& call);

// Takes the whole record in the `config` argument, makes it take effect and stores it.
Reply set_config(App& app, const CommandCall& call);

} // namespace zorvi
