/*
 * Carries out the page's shell abilities with GTK and sends each result through its answer
 * callback. RunAbility reads the arguments, answers at once when they are refused, and otherwise
 * starts a dialog or a launch, or answers a window query directly. Dialogs and launches return
 * before their outcome is known, so the answer waits in a heap-allocated job that GTK or GIO
 * carries as callback data. The matching callback takes the job back into a unique_ptr, builds one
 * result line, sends it and frees the job.
 */
#include <memory>
#include <string>

#include "base/json.h"
#include "window/shell_gtk.h"

namespace wk::window {
namespace {

// Takes ownership of the error: the text is copied before the error is freed, so the caller must
// not use the pointer afterwards. A null error gives "unknown error".
std::string TakeError(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

void AddFilters(GtkFileChooser* chooser, const std::vector<shell::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // A filter accepts a file that matches any one of its patterns, so all extensions of an entry
    // form a single choice.
    for (const auto& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, shell::ExtensionPattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

struct FileJob {
  bridge::Answer answer;
  bool multiple = false;
};

// The chosen path (or list of paths), null when the person cancelled.
void OnFileResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT && job->multiple) {
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    // The array is made only when there are names, so an empty list answers null, just like a
    // cancelled dialog.
    if (names) result = Json::array();
    for (GSList* n = names; n; n = n->next) result.push_back(static_cast<const char*>(n->data));
    // The list and its strings belong to the caller, so both are freed, and only after the loop
    // has read them.
    g_slist_free_full(names, g_free);
  } else if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      result = name;
      g_free(name);
    }
  }
  job->answer(bridge::OkLine(DumpJson(result)));
  // A native file chooser is not a widget: the reference received from gtk_file_chooser_native_new
  // is dropped here instead of destroying a widget.
  g_object_unref(dialog);
}

void ShowFileDialog(GtkFileChooserNative* dialog, std::unique_ptr<FileJob> job) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // From here the signal's data pointer owns the job. OnFileResponse takes it back, so it may run
  // only once per dialog.
  g_signal_connect(dialog, "response", G_CALLBACK(OnFileResponse), job.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void OpenDialog(GtkWindow* window, const shell::OpenRequest& r, bridge::Answer answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      r.title ? r.title->c_str() : nullptr, window,
      r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), r.multiple);
  AddFilters(GTK_FILE_CHOOSER(dialog), r.filters);
  ShowFileDialog(dialog, std::make_unique<FileJob>(FileJob{std::move(answer), r.multiple}));
}

void SaveDialog(GtkWindow* window, const shell::SaveRequest& r, bridge::Answer answer) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      r.title ? r.title->c_str() : nullptr, window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (r.default_path && !r.default_path->empty()) {
    // A bare name is proposed as the name; a path also opens its folder.
    const std::string& path = *r.default_path;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      // "/home/a/x.csv" opens "/home/a" and proposes "x.csv". For "/x.csv" the slash is at 0 and
      // the part before it would be empty, so the root is named explicitly.
      gtk_file_chooser_set_current_folder(chooser,
                                          slash == 0 ? "/" : path.substr(0, slash).c_str());
      gtk_file_chooser_set_current_name(chooser, path.substr(slash + 1).c_str());
    } else {
      gtk_file_chooser_set_current_name(chooser, path.c_str());
    }
  }
  AddFilters(chooser, r.filters);
  // With multiple set to false the page gets one path as a string, not an array.
  ShowFileDialog(dialog, std::make_unique<FileJob>(FileJob{std::move(answer), false}));
}

struct MessageJob {
  bridge::Answer answer;
  shell::MessageRequest request;
};

// Buttons carry their index as response id; closing the box is a negative id.
void OnMessageResponse(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageJob> job(static_cast<MessageJob*>(data));
  const auto& buttons = job->request.buttons;
  // With three buttons, response 2 gives the third button's answer, while
  // GTK_RESPONSE_DELETE_EVENT (-4) gives close_answer. The sign is tested first because the cast
  // would turn a negative id into a huge index. The reference points into the job, which lives
  // until the function returns.
  const std::string& pressed = response >= 0 && static_cast<size_t>(response) < buttons.size()
                                   ? buttons[static_cast<size_t>(response)].answer
                                   : job->request.close_answer;
  job->answer(bridge::OkLine(DumpJson(Json(pressed))));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// GTK reads "_" in button labels as a mnemonic mark; the page's labels are plain text.
std::string PlainLabel(const std::string& label) {
  std::string out;
  for (char c : label) {
    // Doubling the mark makes GTK show it literally: "a_b" becomes "a__b" and is displayed as
    // "a_b".
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

void MessageDialog(GtkWindow* window, shell::MessageRequest r, bridge::Answer answer) {
  GtkMessageType type = r.kind == shell::MessageKind::kWarning ? GTK_MESSAGE_WARNING
                        : r.kind == shell::MessageKind::kError ? GTK_MESSAGE_ERROR
                                                               : GTK_MESSAGE_INFO;
  // The message goes in as an argument of "%s", so percent signs in the page's text are not read
  // as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", r.message.c_str());
  if (r.title) gtk_window_set_title(GTK_WINDOW(dialog), r.title->c_str());
  for (size_t i = 0; i < r.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), PlainLabel(r.buttons[i].label).c_str(),
                          static_cast<gint>(i));
    if (r.buttons[i].is_default)
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
  }
  // The request is moved only now, after the title and buttons have been read from it. The job
  // keeps it because OnMessageResponse needs the button answers later.
  auto job = std::make_unique<MessageJob>(MessageJob{std::move(answer), std::move(r)});
  g_signal_connect(dialog, "response", G_CALLBACK(OnMessageResponse), job.release());
  gtk_window_present(GTK_WINDOW(dialog));
}

struct LaunchJob {
  bridge::Answer done;
};

void OnLaunched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaunchJob> job(static_cast<LaunchJob*>(data));
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri_finish(result, &error);
  std::string line = ok ? bridge::OkLine("null") : bridge::ErrLine(TakeError(error));
  // An empty callback is allowed, and calling an empty std::function would throw.
  if (job->done) job->done(std::move(line));
}

Json WindowSize(GtkWindow* window, bool outer) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  int width = 0, height = 0;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Without a GdkWindow, as before the window is realized, the outer size falls back to the inner
  // one.
  if (outer && gdk) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(window, &width, &height);
  }
  Json size = Json::object();
  // GTK reports logical units: 1280 x 800 at scale factor 2 becomes 2560 x 1600.
  size["width"] = width * scale;  // physical pixels
  size["height"] = height * scale;
  return size;
}

// True means the error has already been sent and the caller must not answer again. The answer is
// taken by const reference, so the caller can still move it on when this returns false.
template <class T>
bool Refused(const Result<T>& r, const bridge::Answer& answer) {
  if (r) return false;
  answer(bridge::ErrLine(r.error()));
  return true;
}

}  // namespace

void OpenExternally(GtkWindow* window, const std::string& url, bridge::Answer done) {
  GdkAppLaunchContext* context =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window)));
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
                                          OnLaunched, new LaunchJob{std::move(done)});
  // Drops the reference that gdk_display_get_app_launch_context handed over.
  g_object_unref(context);
}

void RunAbility(GtkWindow* window, shell::Ability ability, const args::In& args,
                bridge::Answer answer) {
  using shell::Ability;
  switch (ability) {
    case Ability::kDialogOpen: {
      auto r = shell::ReadOpenRequest(args);
      if (!Refused(r, answer)) OpenDialog(window, *r, std::move(answer));
      return;
    }
    case Ability::kDialogSave: {
      auto r = shell::ReadSaveRequest(args);
      if (!Refused(r, answer)) SaveDialog(window, *r, std::move(answer));
      return;
    }
    case Ability::kDialogMessage: {
      auto r = shell::ReadMessageRequest(args);
      // The request is moved, unlike in the file dialogs, because the message job keeps it until
      // the response.
      if (!Refused(r, answer)) MessageDialog(window, std::move(*r), std::move(answer));
      return;
    }
    case Ability::kOpenUrl: {
      auto url = shell::ReadOpenUrl(args);
      if (!Refused(url, answer)) OpenExternally(window, *url, std::move(answer));
      return;
    }
    case Ability::kWindowTitle: {
      const char* title = gtk_window_get_title(window);
      // GTK returns null for a window without a title; the page then gets an empty string.
      answer(bridge::OkLine(DumpJson(Json(title ? title : ""))));
      return;
    }
    case Ability::kWindowInnerSize:
    case Ability::kWindowOuterSize:
      answer(bridge::OkLine(DumpJson(WindowSize(window, ability == Ability::kWindowOuterSize))));
      return;
    case Ability::kWindowIsMaximized:
      answer(bridge::OkLine(gtk_window_is_maximized(window) ? "true" : "false"));
      return;
    case Ability::kWindowScaleFactor:
      answer(
          bridge::OkLine(DumpJson(Json(double(gtk_widget_get_scale_factor(GTK_WIDGET(window)))))));
      return;
  }
  // Reached only by a value that matches no case, so that such a call still gets its one answer.
  answer(bridge::ErrLine("unknown ability"));
}

}  // namespace wk::window
