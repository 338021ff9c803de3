#pragma once

#include "platform/render_facts.h"

namespace zorvi {

// The facts of the machine and of the user's environment that decide how pages are drawn.
RenderFacts gather_render_facts();

// Carries a policy out through the engine's and GTK's own switches, for this process and the
// web processes it starts (own_env: a program opened for the user does not get them). Before
// GTK's initialisation and before any other thread starts.
void apply_render_policy(const RenderPolicy& policy);

} // namespace zorvi
