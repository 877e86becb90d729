// wenukasse: the register's desktop window.
#include "platform/memory.h"
#include "platform/printer_io.h"
#include "platform/process_limits.h"
#include "shell/web_assets.h"
#include "window/window.h"

int main() {
  wk::platform::KeepHeapThresholds();  // a large message's memory goes back afterwards
  wk::platform::IgnoreBrokenPipes();
  wk::platform::RaiseOpenFileLimit();  // the display server must not starve the till
  wk::window::RunWindowApp(wk::assets::WebAssets());
}
