#pragma once

#include "context/app.h"

namespace zorvi {

// Starts loading the models of the configured recognition language in the background, so that
// the text panel's first request finds them, and arms the release below. The program runs it
// once an overlay is on screen (`App::overlay_shown`): the load then does not compete with the
// overlay's first show.
void prepare_recognizer(App& app);

// Notes a use of the recogniser. The models are given back once `app.recognizer_quiet` has
// passed without a use and with no capture open: the idle program keeps no model memory.
void note_recognizer_use(App& app);

} // namespace zorvi
