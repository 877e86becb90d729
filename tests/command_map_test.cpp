// The page's typed command map and the register's command table name the same commands:
// a command missing from the map cannot be called from the page, a name only in the map
// is refused at run time although it compiles.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/lib.h"
#include "shell/abilities.h"

namespace wk {
namespace {

// The keys at the top level of `export interface Commands { ... }`, unquoted. Argument
// and answer types nest inside brackets, so only names at bracket depth 0 count.
std::set<std::string> MapKeys(const std::string& source) {
  std::set<std::string> keys;
  const std::string open = "export interface Commands {";
  size_t at = source.find(open);
  if (at == std::string::npos) return keys;
  std::istringstream body(source.substr(at + open.size()));
  const std::regex key(R"(^\s*(?:([A-Za-z_][A-Za-z0-9_]*)|'([^']*)')\s*\??\s*:)");
  int depth = 0;
  for (std::string line; std::getline(body, line);) {
    std::string code = line.substr(0, line.find("//"));
    std::smatch m;
    if (depth == 0 && std::regex_search(code, m, key))
      keys.insert(m[1].matched ? m[1].str() : m[2].str());
    for (size_t i = 0; i < code.size(); ++i) {
      char c = code[i];
      if (c == '{' || c == '<' || c == '(' || c == '[') ++depth;
      if (c == '}' || c == ')' || c == ']' || (c == '>' && (i == 0 || code[i - 1] != '='))) {
        --depth;
      }
    }
    if (depth < 0) break;  // the interface's own closing brace
  }
  return keys;
}

std::string Joined(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "-" : out;
}

TEST(CommandMapTest, ReadsOnlyTheTopLevelKeysOfTheMap) {
  const std::string source = R"(
export type Other = { not_a_command: string };
export interface Commands {
  // A comment: key: not read
  status: Cmd<NoArgs, AppStatus>;
  save_item: Cmd<
    {
      id?: Opt<string>;
      nested: { deep: number };
    },
    string
  >;
  pick: Cmd<{ f: (x: number) => string }, null>;
  'plugin:dialog|open': Cmd<{ options: OpenDialogOptions }, string | null>;
}
export type After = { after: number };
)";
  EXPECT_EQ(MapKeys(source),
            (std::set<std::string>{"pick", "plugin:dialog|open", "save_item", "status"}));
}

TEST(CommandMapTest, FrontEndMapNamesExactlyTheCommandTable) {
  std::ifstream in(WK_WEB_COMMANDS_TS);
  ASSERT_TRUE(in) << WK_WEB_COMMANDS_TS;
  std::stringstream text;
  text << in.rdbuf();
  std::set<std::string> only_in_map = MapKeys(text.str());
  ASSERT_FALSE(only_in_map.empty()) << "no command map in " << WK_WEB_COMMANDS_TS;

  std::set<std::string> only_in_table;
  for (const auto& cmd : lib::Commands()) {
    if (only_in_map.erase(std::string(cmd.name)) == 0) only_in_table.emplace(cmd.name);
  }
  // The shell's abilities are no commands of the table; the map may name those granted.
  std::erase_if(only_in_map, [](const std::string& name) {
    return shell::IsShellCall(name) && shell::FindAbility(name).has_value();
  });
  EXPECT_TRUE(only_in_map.empty() && only_in_table.empty())
      << "only in web/src/commands.ts: " << Joined(only_in_map)
      << "\nonly in the command table (src/commands/lib.cpp): " << Joined(only_in_table);
}

}  // namespace
}  // namespace wk
