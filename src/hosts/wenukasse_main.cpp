// wenukasse: the register's desktop window.
#include "platform/printer_io.h"
#include "platform/window.h"
#include "web_assets.h"

int main() {
  wk::platform::IgnoreBrokenPipes();
  wk::platform::RunWindowApp(wk::assets::WebAssets());
}
