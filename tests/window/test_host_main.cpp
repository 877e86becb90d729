// The window host around a small test page instead of the front end, for the smoke test.
#include "platform/window.h"
#include "window_test_assets.h"

int main() { wk::platform::RunWindowApp(wk::assets::TestPageAssets()); }
