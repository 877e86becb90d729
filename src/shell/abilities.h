// The shell's own abilities that the page may call besides the register's commands:
// three dialogs, the opener for a few kinds of URL, and read-only window queries.
// Everything else named "plugin:..." is refused.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/args.h"

namespace wk::shell {

enum class Ability {
  kDialogOpen,
  kDialogSave,
  kDialogMessage,
  kOpenUrl,
  kWindowTitle,
  kWindowInnerSize,
  kWindowOuterSize,
  kWindowIsMaximized,
  kWindowScaleFactor,
};

// Names that address the shell rather than the register start with "plugin:".
bool IsShellCall(std::string_view name);
// The granted ability of that name, none when it is not granted.
std::optional<Ability> FindAbility(std::string_view name);
// "Command NAME not allowed".
std::string NotAllowedText(std::string_view name);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct OpenRequest {
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
};

struct SaveRequest {
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
};

enum class MessageKind { kInfo, kWarning, kError };

// What a button shows and what the page receives when it is pressed differ for the
// standard pair: the register speaks German, the page's answers stay "Ok" and "Cancel".
struct MessageButton {
  std::string label;   // shown
  std::string answer;  // answered when it is pressed
  bool is_default;     // the button Enter presses
};

struct MessageRequest {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::kInfo;
  std::vector<MessageButton> buttons;  // left to right
  std::string close_answer;            // closing the box counts as Cancel
};

// Argument readers of the abilities; a refusal in the bridge's own words.
Result<OpenRequest> ReadOpenRequest(const args::In& args);
Result<SaveRequest> ReadSaveRequest(const args::In& args);
Result<MessageRequest> ReadMessageRequest(const args::In& args);
// The URL to open; refused unless it is one the system's handler may get.
Result<std::string> ReadOpenUrl(const args::In& args);

// A file-name pattern matching the extension in any letter case, "csv" -> "*.[cC][sS][vV]".
std::string ExtensionPattern(std::string_view extension);

}  // namespace wk::shell
