// wenukasse: the register's desktop window.
#include "platform/printer_io.h"
#include "shell/web_assets.h"
#include "window/window.h"

int main() {
  wk::platform::IgnoreBrokenPipes();
  wk::window::RunWindowApp(wk::assets::WebAssets());
}
