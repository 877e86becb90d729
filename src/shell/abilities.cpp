/*
 * Decides which "plugin:" calls of the page are granted and turns their JSON arguments into typed
 * requests. A call is recognised by its prefix, looked up by exact name in a fixed table, and its
 * arguments then go through the reader for that ability. The readers fill in defaults and return
 * either a complete request or a refusal text; showing the dialog or opening the URL is left to
 * the caller.
 */
#include "shell/abilities.h"

#include <functional>

#include "base/text.h"
#include "shell/web_origin.h"

namespace wk::shell {
namespace {

struct Named {
  std::string_view name;
  Ability ability;
};

// This table is the whole grant: a name that is not listed here is not found by FindAbility,
// however close its spelling or letter case.
constexpr Named kAbilities[] = {
    {"plugin:dialog|message", Ability::kDialogMessage},
    {"plugin:dialog|open", Ability::kDialogOpen},
    {"plugin:dialog|save", Ability::kDialogSave},
    {"plugin:opener|open_url", Ability::kOpenUrl},
    {"plugin:window|inner_size", Ability::kWindowInnerSize},
    {"plugin:window|is_maximized", Ability::kWindowIsMaximized},
    {"plugin:window|outer_size", Ability::kWindowOuterSize},
    {"plugin:window|scale_factor", Ability::kWindowScaleFactor},
    {"plugin:window|title", Ability::kWindowTitle},
};

constexpr std::string_view kOpen = "plugin:dialog|open";
constexpr std::string_view kSave = "plugin:dialog|save";
constexpr std::string_view kMessage = "plugin:dialog|message";

Result<FileFilter> ReadFilter(const args::In& v) {
  FileFilter f;
  Status s = args::ReadRecord(
      v, "DialogFilter",
      {{"name", true, args::Into(f.name)}, {"extensions", true, args::Into(f.extensions)}});
  if (!s) return Fail(s.error());
  return f;
}

// A list of filters; null counts as none.
std::function<Status(const args::In&)> IntoFilters(std::vector<FileFilter>& out) {
  // The returned reader keeps a reference to `out`, so the list must outlive it. Filters read
  // before a bad entry stay in `out`; that does no harm, as the option readers discard the whole
  // request on failure.
  return [&out](const args::In& v) -> Status {
    if (v.is_null()) return Ok();
    if (!v.is_array()) return Fail(args::InvalidType(v, "a sequence"));
    for (const auto& e : v) {
      auto f = ReadFilter(e);
      if (!f) return Fail(f.error());
      out.push_back(std::move(*f));
    }
    return Ok();
  };
}

Result<OpenRequest> ReadOpenOptions(const args::In& v) {
  OpenRequest r;
  // Read as optionals so that an absent flag can be told from a given one and becomes false below.
  std::optional<bool> multiple, directory;
  Status s = args::ReadRecord(v, "OpenDialogOptions",
                              {{"multiple", false, args::Into(multiple)},
                               {"directory", false, args::Into(directory)},
                               {"filters", false, IntoFilters(r.filters)},
                               {"title", false, args::Into(r.title)}});
  if (!s) return Fail(s.error());
  r.multiple = multiple.value_or(false);
  r.directory = directory.value_or(false);
  return r;
}

Result<SaveRequest> ReadSaveOptions(const args::In& v) {
  SaveRequest r;
  Status s = args::ReadRecord(v, "SaveDialogOptions",
                              {{"defaultPath", false, args::Into(r.default_path)},
                               {"filters", false, IntoFilters(r.filters)},
                               {"title", false, args::Into(r.title)}});
  if (!s) return Fail(s.error());
  return r;
}

// "Ok", "OkCancel" or a map of custom labels: {ok}, {ok, cancel}, {yes, no, cancel}.
// The standard pair shows German labels; custom labels are their own answers.
Status ReadButtons(const args::In* v, MessageRequest& out) {
  const MessageButton ok_button{"OK", "Ok", true};
  const MessageButton cancel_button{"Abbrechen", "Cancel", false};
  auto own = [](const std::string& label, bool is_default) {
    return MessageButton{label, label, is_default};
  };
  // This also holds for a box with a single button: closing it answers "Cancel", not the button's
  // own answer. Only custom maps with a cancel label replace it.
  out.close_answer = cancel_button.answer;
  if (!v || v->is_null() || *v == "Ok") {
    out.buttons = {ok_button};
    return Ok();
  }
  if (*v == "OkCancel") {
    out.buttons = {cancel_button, ok_button};
    return Ok();
  }
  // A label that is not a string counts as missing, so its map fits none of the forms below and is
  // refused.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = v->find(key);
    if (it == v->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (v->is_object()) {
    auto ok = text("ok"), cancel = text("cancel"), yes = text("yes"), no = text("no");
    // The size check refuses maps with extra keys. {yes: "Ja", no: "Nein", cancel: "Zurück"} gives
    // Zurück, Nein, Ja from left to right, with Ja as the default and Zurück as the answer on
    // closing.
    if (yes && no && cancel && v->size() == 3) {
      out.buttons = {own(*cancel, false), own(*no, false), own(*yes, true)};
      out.close_answer = *cancel;
      return Ok();
    }
    if (ok && cancel && v->size() == 2) {
      out.buttons = {own(*cancel, false), own(*ok, true)};
      out.close_answer = *cancel;
      return Ok();
    }
    if (ok && v->size() == 1) {
      out.buttons = {own(*ok, true)};
      return Ok();
    }
  }
  return Fail("invalid args `buttons` for command `" + std::string(kMessage) +
              "`: " + args::InvalidType(*v, "\"Ok\", \"OkCancel\" or custom button labels"));
}

}  // namespace

bool IsShellCall(std::string_view name) { return name.starts_with("plugin:"); }

std::optional<Ability> FindAbility(std::string_view name) {
  for (const Named& n : kAbilities)
    if (n.name == name) return n.ability;
  return std::nullopt;
}

std::string NotAllowedText(std::string_view name) {
  return "Command " + std::string(name) + " not allowed";
}

Result<OpenRequest> ReadOpenRequest(const args::In& args) {
  args::Reader in(kOpen, args);
  auto options = in.OptRecord("options", ReadOpenOptions);
  // The reader has to be checked before `options` is used: after a refusal an empty value would
  // otherwise pass for absent options and yield the defaults.
  if (!in) return in.Refusal();
  return options.value_or(OpenRequest{});
}

Result<SaveRequest> ReadSaveRequest(const args::In& args) {
  args::Reader in(kSave, args);
  auto options = in.OptRecord("options", ReadSaveOptions);
  if (!in) return in.Refusal();
  return options.value_or(SaveRequest{});
}

Result<MessageRequest> ReadMessageRequest(const args::In& args) {
  MessageRequest r;
  args::Reader in(kMessage, args);
  r.message = in.Text("message");
  r.title = in.OptText("title");
  std::optional<std::string> kind = in.OptText("kind");
  if (!in) return in.Refusal();
  // An absent kind equals none of these strings and keeps the default, kInfo.
  if (kind == "warning") {
    r.kind = MessageKind::kWarning;
  } else if (kind == "error") {
    r.kind = MessageKind::kError;
  } else if (kind && kind != "info") {
    return Fail("invalid args `kind` for command `" + std::string(kMessage) +
                "`: unknown variant `" + *kind + "`, expected one of `info`, `warning`, `error`");
  }
  // Looked up by hand because the value may be a string or an object. A missing key leaves the
  // pointer null, which ReadButtons treats like "Ok".
  const args::In* buttons = nullptr;
  if (args.is_object()) {
    if (auto it = args.find("buttons"); it != args.end()) buttons = &*it;
  }
  if (Status s = ReadButtons(buttons, r); !s) return Fail(s.error());
  return r;
}

Result<std::string> ReadOpenUrl(const args::In& args) {
  args::Reader in("plugin:opener|open_url", args);
  std::string url = in.Text("url");
  if (!in) return in.Refusal();
  if (!IsAllowedExternalUrl(url)) return Fail("Not allowed to open url " + url);
  return url;
}

std::string ExtensionPattern(std::string_view extension) {
  // A lone "*" must not become "*.*", which would leave out files without a dot in their name.
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    const char lower = AsciiLower(c);
    const char upper =
        (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
    // Letters become a two-character set, digits stay as they are, and pattern characters are put
    // in brackets so that they match only themselves: "mp3" gives "*.[mM][pP]3" and "a?" gives
    // "*.[aA][?]".
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace wk::shell
