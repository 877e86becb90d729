// The window host around a small test page instead of the front end, for the smoke test.
#include "window/window.h"
#include "window_test_assets.h"

int main() { wk::window::RunWindowApp(wk::assets::TestPageAssets()); }
