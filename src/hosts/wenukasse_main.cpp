// wenukasse: the register's desktop window.
#include "platform/window.h"
#include "web_assets.h"

int main() { wk::platform::RunWindowApp(wk::assets::WebAssets()); }
