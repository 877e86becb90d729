// The shell abilities on GTK: native dialogs, the opener and window queries.
#pragma once
#include <gtk/gtk.h>

#include "commands/args.h"
#include "shell/abilities.h"
#include "shell/bridge.h"

namespace wk::window {

// Runs one granted ability for the page on the main thread. Dialogs answer later, when
// the person has chosen; `answer` gets exactly one line.
void RunAbility(GtkWindow* window, shell::Ability ability, const args::In& args,
                bridge::Answer answer);

// Hands a URL to the system's default handler without waiting for it; `done` (may be
// empty) gets the outcome on the main thread.
void OpenExternally(GtkWindow* window, const std::string& url, bridge::Answer done);

}  // namespace wk::window
