// wenukasse: the register's desktop window.
#include "window/window.h"
#include "web_assets.h"

int main() { wk::window::RunWindowApp(wk::assets::WebAssets()); }
