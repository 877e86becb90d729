// The window shell's fixed configuration: identity, the one window, the page's security
// policy, where the page comes from, the window icon and the embedded front end.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/app.h"

namespace wk::shell {

// One file of the front end's build output, carried inside the program.
struct Asset {
  std::string_view path;  // as served, e.g. "/index.html"
  std::string_view mime;  // the Content-Type it is served with
  const unsigned char* data;
  size_t size;
};

// The asset with exactly this path, or null.
const Asset* FindAsset(std::span<const Asset> assets, std::string_view path);

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = kProductName;
  int width = 1280;  // initial inner size, logical pixels
  int height = 820;
  int min_width = 900;
  int min_height = 640;
  bool resizable = true;
  bool centred = false;  // the system chooses the position
  bool maximized = false;
  bool decorated = true;
};

// The page's own origin is wenu://app; the start page sits at its root.
inline constexpr std::string_view kScheme = "wenu";
inline constexpr std::string_view kHost = "app";
inline constexpr std::string_view kStartUrl = "wenu://app/index.html";

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost";

// The 16 x 16 window icon, RGBA, rows top to bottom.
inline constexpr int kIconSize = 16;
using IconPixels = std::array<uint8_t, kIconSize * kIconSize * 4>;
const IconPixels& WindowIcon();

// Everything the window is started with, built once before the window exists.
struct ShellContext {
  std::string_view identifier = kAppIdentifier;
  std::string_view product_name = kProductName;
  std::string_view version = kVersion;
  WindowConfig window;
  std::string_view content_security_policy = kContentSecurityPolicy;
  std::string_view start_url = kStartUrl;
  std::span<const Asset> assets;
  const IconPixels* icon = nullptr;
};

// Assembles the context around the embedded front end.
ShellContext GeneratedContext(std::span<const Asset> assets);

}  // namespace wk::shell
