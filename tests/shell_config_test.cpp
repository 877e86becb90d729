/*
 * Compares the generated shell context with fixed values and checks that the embedded front end is
 * complete. The context tests pass in an empty asset table, or a tiny one of their own where
 * lookup matters. The last test takes the real table from WebAssets, reads the page out of it and
 * looks up each file that the page links.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "shell/config.h"
#include "shell/web_assets.h"
#include "shell/web_origin.h"

namespace wk::shell {
namespace {

TEST(ShellConfigTest, WindowAndIdentity) {
  const ShellContext c = GeneratedContext({});
  EXPECT_EQ(c.identifier, "de.wenu.kasse");
  EXPECT_EQ(c.product_name, "Wenu Kasse");
  EXPECT_EQ(c.version, "0.21.0");
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Wenu Kasse");
  EXPECT_EQ(c.window.width, 1280);
  EXPECT_EQ(c.window.height, 820);
  EXPECT_EQ(c.window.min_width, 900);
  EXPECT_EQ(c.window.min_height, 640);
  EXPECT_TRUE(c.window.resizable);
  EXPECT_FALSE(c.window.centred);
  EXPECT_FALSE(c.window.maximized);
  EXPECT_TRUE(IsOwnOrigin(c.start_url));
  EXPECT_EQ(c.start_url, "wenu://app/index.html");
}

TEST(ShellConfigTest, ContentSecurityPolicy) {
  // The whole policy is compared as one string, so even a changed order or space fails here.
  EXPECT_EQ(GeneratedContext({}).content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "connect-src 'self' ipc: http://ipc.localhost");
}

TEST(ShellConfigTest, WindowIconIsSixteenSquarePixelsOfRgba) {
  const ShellContext c = GeneratedContext({});
  ASSERT_NE(c.icon, nullptr);
  ASSERT_EQ(c.icon->size(), 1024u);
  const auto alpha = [&](int x, int y) {
    // Four bytes per pixel, row by row, with alpha last. Pixel (8, 0) has its alpha at (0 * 16 +
    // 8) * 4 + 3 = 35, and (15, 15) at 1023, the last of the 1024 bytes.
    return (*c.icon)[static_cast<size_t>((y * 16 + x) * 4 + 3)];
  };
  EXPECT_EQ(alpha(0, 0), 0) << "corners are cut";
  EXPECT_EQ(alpha(15, 15), 0);
  EXPECT_EQ(alpha(8, 8), 255);
  EXPECT_EQ(alpha(8, 0), 255);
}

TEST(ShellConfigTest, ContextCarriesTheAssetsItWasGiven) {
  static const unsigned char kPage[] = "<p>";
  // The size 3 leaves out the terminating zero of kPage.
  const Asset table[] = {{"/index.html", "text/html", kPage, 3}};
  const ShellContext c = GeneratedContext(table);
  ASSERT_EQ(c.assets.size(), 1u);
  EXPECT_EQ(FindAsset(c.assets, "/index.html"), &c.assets[0]);
  // Lookup is by exact path: no index page for `/`, no case folding and no added leading slash.
  EXPECT_EQ(FindAsset(c.assets, "/"), nullptr);
  EXPECT_EQ(FindAsset(c.assets, "/INDEX.html"), nullptr);
  EXPECT_EQ(FindAsset(c.assets, "index.html"), nullptr);
}

// The front end's build output as embedded into the program.
TEST(EmbeddedFrontEndTest, HoldsThePageAndEveryFileItLinks) {
  const auto assets = assets::WebAssets();
  const Asset* page = FindAsset(assets, "/index.html");
  ASSERT_NE(page, nullptr) << "web/dist/index.html was not embedded";
  EXPECT_EQ(page->mime, "text/html");
  const std::string html(reinterpret_cast<const char*>(page->data), page->size);
  EXPECT_NE(html.find("<div id=\"root\">"), std::string::npos);

  // Every script, style sheet and icon the page refers to must be served from the table
  // with a type the web view accepts.
  const std::regex link(R"((?:src|href)="([^"]+)\")");
  int linked = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
    std::string ref = (*it)[1];
    // Brings links to the form of the table's paths: `./assets/index.js` and `assets/index.js`
    // both become `/assets/index.js`. A link to another host would turn into a path that is not
    // found, and so fail.
    if (ref.starts_with("./")) ref.erase(0, 1);
    if (!ref.starts_with("/")) ref = "/" + ref;
    SCOPED_TRACE(ref);
    const Asset* file = FindAsset(assets, ref);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mime, MimeTypeFor(ref));
    EXPECT_GT(file->size, 0u);
    ++linked;
  }
  // Without this, a pattern that matched nothing would let the loop pass unnoticed.
  EXPECT_GE(linked, 2) << "the page links its script and its style sheet";

  std::set<std::string_view> paths;
  for (const Asset& a : assets) {
    EXPECT_TRUE(a.path.starts_with("/")) << a.path;
    EXPECT_TRUE(paths.insert(a.path).second) << "twice: " << a.path;
  }
  // The script is looked up under a fixed name, so the front end's build must not add a hash to
  // it.
  const Asset* script = FindAsset(assets, "/assets/index.js");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->mime, "text/javascript");
}

}  // namespace
}  // namespace wk::shell
