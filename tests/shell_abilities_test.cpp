/*
 * Checks which calls from the page count as shell abilities and how their JSON arguments are read.
 * A call name is judged twice: IsShellCall goes by its form, FindAbility by whether it is granted.
 * For the granted dialog and opener calls, a reader then turns the arguments into a typed request
 * or an error text naming the argument and the command. The tests share no state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include "shell/abilities.h"

namespace wk::shell {
namespace {

using args::In;

TEST(ShellAbilityTest, OnlyTheGrantedNamesAreAbilities) {
  for (const char* name :
       {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
        "plugin:opener|open_url", "plugin:window|title", "plugin:window|inner_size",
        "plugin:window|outer_size", "plugin:window|is_maximized", "plugin:window|scale_factor"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsShellCall(name));
    EXPECT_TRUE(FindAbility(name).has_value());
  }
  // All of these have the `plugin:` prefix and so count as shell calls, but none is granted. The
  // near misses show that the lookup is exact: neither the trailing space in `plugin:dialog|open `
  // nor the capital in `plugin:Dialog|open` is forgiven. `plugin:` alone shows that the prefix
  // settles the first question even with nothing behind it.
  for (const char* name :
       {"plugin:opener|reveal_item_in_dir", "plugin:opener|open_path", "plugin:window|set_title",
        "plugin:window|close", "plugin:dialog|ask", "plugin:fs|read_file", "plugin:dialog|open ",
        "plugin:Dialog|open", "plugin:"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsShellCall(name));
    EXPECT_FALSE(FindAbility(name).has_value());
  }
  EXPECT_FALSE(IsShellCall("status"));
  // The prefix is case-sensitive as well, so this name is no more a shell call than `status` is.
  EXPECT_FALSE(IsShellCall("Plugin:dialog|open"));
  EXPECT_EQ(NotAllowedText("plugin:fs|read_file"), "Command plugin:fs|read_file not allowed");
}

TEST(ShellAbilityTest, OpenDialogOptions) {
  auto r = ReadOpenRequest(In::parse(
      R"({"options":{"multiple":false,"directory":false,"filters":[{"name":"CSV","extensions":["csv"]}],"title":"Menü importieren"}})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->multiple);
  EXPECT_FALSE(r->directory);
  ASSERT_EQ(r->filters.size(), 1u);
  EXPECT_EQ(r->filters[0].name, "CSV");
  EXPECT_EQ(r->filters[0].extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(r->title, "Menü importieren");

  // Leaving out `options` altogether is valid: the filters are then empty and the title is unset,
  // which differs from an empty title.
  auto bare = ReadOpenRequest(In::parse(R"({})"));
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_TRUE(bare->filters.empty());
  EXPECT_FALSE(bare->title.has_value());

  auto many = ReadOpenRequest(In::parse(R"({"options":{"multiple":true,"directory":true}})"));
  ASSERT_TRUE(many);
  EXPECT_TRUE(many->multiple);
  EXPECT_TRUE(many->directory);
}

TEST(ShellAbilityTest, SaveDialogOptions) {
  auto r = ReadSaveRequest(In::parse(
      R"({"options":{"defaultPath":"wenukasse-backup.sqlite","filters":[{"name":"SQLite","extensions":["sqlite","db"]}]}})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->default_path, "wenukasse-backup.sqlite");
  ASSERT_EQ(r->filters.size(), 1u);
  EXPECT_EQ(r->filters[0].extensions.size(), 2u);
}

TEST(ShellAbilityTest, DialogRefusals) {
  const struct {
    // Picks the reader for the row, true for ReadSaveRequest; the expected text has to name the
    // same command.
    bool save;
    const char* json;
    const char* starts;
  } kCases[] = {
      {false, R"({"options":{"multiple":"yes"}})",
       "invalid args `options` for command `plugin:dialog|open`: "},
      {false, R"({"options":{"filters":[{"name":"CSV"}]}})",
       "invalid args `options` for command `plugin:dialog|open`: "},
      {false, R"({"options":{"filters":"csv"}})",
       "invalid args `options` for command `plugin:dialog|open`: "},
      {true, R"({"options":{"defaultPath":7}})",
       "invalid args `options` for command `plugin:dialog|save`: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    const In args = In::parse(c.json);
    // Only the beginning is compared, so the wording after the colon may change. A fault deeper
    // down, such as a filter without `extensions`, is still reported against the top-level
    // argument `options`.
    const std::string error =
        c.save ? ReadSaveRequest(args).error() : ReadOpenRequest(args).error();
    EXPECT_TRUE(error.starts_with(c.starts)) << error;
  }
}

TEST(ShellAbilityTest, MessageBoxButtons) {
  // Each button as "shown=answered"; the standard pair shows German and answers English.
  struct Case {
    const char* buttons;  // JSON, or null for none
    // The order counts: cancel comes first and the confirming button last. Yes, no and cancel
    // labelled Ja, Nein and Zurück therefore give Zurück, Nein, Ja.
    std::vector<std::string> shown_answered;
    std::string default_answer;
    // The cancel button's answer if there is such a button, otherwise the fixed text Cancel. The
    // single button Verstanden thus goes with the close answer Cancel, which no button in that box
    // gives.
    std::string close_answer;
  };
  // Labels supplied by the page are shown and answered unchanged, even when they equal the
  // standard answers: the last row keeps Cancel on the button, while `OkCancel` shows Abbrechen
  // for the same answer.
  const Case kCases[] = {
      {nullptr, {"OK=Ok"}, "Ok", "Cancel"},
      {R"("Ok")", {"OK=Ok"}, "Ok", "Cancel"},
      {R"("OkCancel")", {"Abbrechen=Cancel", "OK=Ok"}, "Ok", "Cancel"},
      {R"({"ok":"Löschen","cancel":"Abbrechen"})",
       {"Abbrechen=Abbrechen", "Löschen=Löschen"},
       "Löschen",
       "Abbrechen"},
      {R"({"yes":"Ja","no":"Nein","cancel":"Zurück"})",
       {"Zurück=Zurück", "Nein=Nein", "Ja=Ja"},
       "Ja",
       "Zurück"},
      {R"({"ok":"Verstanden"})", {"Verstanden=Verstanden"}, "Verstanden", "Cancel"},
      {R"({"ok":"Ok","cancel":"Cancel"})", {"Cancel=Cancel", "Ok=Ok"}, "Ok", "Cancel"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.buttons ? c.buttons : "none");
    In args = {{"message", "Wirklich?"}, {"title", "Wenu Kasse"}, {"kind", "warning"}};
    // The key is left out for the null row, so that row covers a missing `buttons`, not a JSON
    // null.
    if (c.buttons) args["buttons"] = In::parse(c.buttons);
    auto r = ReadMessageRequest(args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->message, "Wirklich?");
    EXPECT_EQ(r->title, "Wenu Kasse");
    EXPECT_EQ(r->kind, MessageKind::kWarning);
    std::vector<std::string> shown_answered;
    // Collected as a list so that the comparison also fails when no button, or more than one, is
    // marked as default.
    std::vector<std::string> defaults;
    for (const auto& b : r->buttons) {
      shown_answered.push_back(b.label + "=" + b.answer);
      if (b.is_default) defaults.push_back(b.answer);
    }
    EXPECT_EQ(shown_answered, c.shown_answered);
    EXPECT_EQ(defaults, std::vector<std::string>{c.default_answer});
    EXPECT_EQ(r->close_answer, c.close_answer);
  }
}

TEST(ShellAbilityTest, MessageBoxKindsAndRefusals) {
  EXPECT_EQ(ReadMessageRequest({{"message", "x"}})->kind, MessageKind::kInfo);
  EXPECT_EQ(ReadMessageRequest({{"message", "x"}, {"kind", "info"}})->kind, MessageKind::kInfo);
  EXPECT_EQ(ReadMessageRequest({{"message", "x"}, {"kind", "error"}})->kind, MessageKind::kError);
  // A null `kind` is treated like a missing one, unlike an unknown word, which is refused below.
  EXPECT_EQ(ReadMessageRequest({{"message", "x"}, {"kind", nullptr}})->kind, MessageKind::kInfo);

  // Custom buttons are accepted only in certain combinations. An unknown extra key is refused, and
  // so are yes and no without cancel, although ok on its own passes in the test above. An unknown
  // `kind` is quoted back in the error.
  const struct {
    const char* json;
    const char* starts;
  } kCases[] = {
      {R"({})",
       "invalid args `message` for command `plugin:dialog|message`: command plugin:dialog|message "
       "missing required key message"},
      {R"({"message":1})", "invalid args `message` for command `plugin:dialog|message`: "},
      {R"({"message":"x","kind":"question"})",
       "invalid args `kind` for command `plugin:dialog|message`: unknown variant `question`"},
      {R"({"message":"x","buttons":"YesNo"})",
       "invalid args `buttons` for command `plugin:dialog|message`: "},
      {R"({"message":"x","buttons":{"ok":"A","cancel":"B","extra":"C"}})",
       "invalid args `buttons`"},
      {R"({"message":"x","buttons":{"yes":"Ja","no":"Nein"}})", "invalid args `buttons`"},
      {R"({"message":"x","buttons":{"ok":1}})", "invalid args `buttons`"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    auto r = ReadMessageRequest(In::parse(c.json));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.starts)) << r.error();
  }
}

TEST(ShellAbilityTest, OpenerTakesOnlyAllowedUrls) {
  auto ok = ReadOpenUrl({{"url", "https://wenu.de/hilfe"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "https://wenu.de/hilfe");
  // A refused address is repeated in the error text. A path without a scheme gets the same answer
  // as a `file:` address, whereas a missing `url` is reported as an argument error.
  EXPECT_EQ(ReadOpenUrl({{"url", "file:///etc/passwd"}}).error(),
            "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(ReadOpenUrl({{"url", "/home"}}).error(), "Not allowed to open url /home");
  EXPECT_TRUE(ReadOpenUrl(In::object()).error().starts_with("invalid args `url`"));
}

TEST(ShellAbilityTest, ExtensionPatternsIgnoreLetterCase) {
  // Each letter becomes a pair with the lower case first, whatever case came in, so `csv` and
  // `CSV` give the same pattern. Digits and dots stay as they are.
  EXPECT_EQ(ExtensionPattern("csv"), "*.[cC][sS][vV]");
  EXPECT_EQ(ExtensionPattern("CSV"), "*.[cC][sS][vV]");
  EXPECT_EQ(ExtensionPattern("mp3"), "*.[mM][pP]3");
  EXPECT_EQ(ExtensionPattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  // A lone star stays bare, because `*.*` would leave out file names without a dot.
  EXPECT_EQ(ExtensionPattern("*"), "*");
  // Inside brackets the question mark matches only itself; bare, it would match any single
  // character.
  EXPECT_EQ(ExtensionPattern("a?"), "*.[aA][?]");
}

}  // namespace
}  // namespace wk::shell
