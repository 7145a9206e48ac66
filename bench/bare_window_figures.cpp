// The floor the program is measured against: a bare GTK window with one WebKit view loading an
// empty page from a custom scheme, nothing else. When the page has loaded it prints the wall-clock
// time; with --stay it keeps running (for memory and CPU figures taken from outside), otherwise
// it ends. With --birds SHEET_FOLDER it keeps running too, and the page shows the two birds at
// their size, blinking and looking around with the program's steps and timers from the same
// sheets, in a transparent window drawn the way the program chooses for this display: what
// WebKit itself spends on the animation. That variant is its own executable,
// kolva_bare_birds_figures, since it takes the program's rendering choice; the bare window
// links nothing of the program.
//
// Prints one line: loaded_realtime_ns=N

#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifdef KOLVA_BARE_BIRDS
#include "platform/gtk/web_view.h"
#endif

namespace {

bool stay = false;
const char* sheet_folder = nullptr;

const char kEmptyPage[] = "<!doctype html><html><head></head><body></body></html>";

// Two 125 px birds; each rests 12 to 20 s (the second 18 to 26 s, every step 1.2 times as long),
// then blinks, and every third time looks around, by setting the background position on a timer.
const char kBirdsPage[] = R"(<!doctype html><html><head><style>
body{margin:0;display:flex;justify-content:center;align-items:flex-end;height:100vh}
span{display:block;width:125px;height:125px;background-size:400% 200%;background-repeat:no-repeat}
span+span{margin-left:-22px}</style></head><body><span id=vessik></span><span id=lorrin></span>
<script>
const blink = ['idle', [[2,70],[3,110],[4,70],[5,100]]];
const look = ['look', [[0,100],[1,180],[2,600],[3,400],[4,500],[6,200],[7,200]]];
function bird(name, restMs, scale) {
  const el = document.getElementById(name);
  let count = 0;
  function draw(action, frame) {
    el.style.backgroundImage = `url("${name}-${action}.png")`;
    el.style.backgroundPosition = `${(frame % 4) * 100 / 3}% ${Math.floor(frame / 4) * 100}%`;
  }
  function rest() {
    draw('idle', 0);
    setTimeout(() => { count += 1; play(count % 3 === 0 ? look : blink, 0); },
               restMs + Math.random() * 8000);
  }
  function play([action, steps], index) {
    if (index >= steps.length) return rest();
    draw(action, steps[index][0]);
    setTimeout(() => play([action, steps], index + 1), steps[index][1] * scale);
  }
  rest();
}
bird('vessik', 12000, 1);
bird('lorrin', 18000, 1.2);
</script></body></html>)";

void finish(WebKitURISchemeRequest* request, GBytes* bytes, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   type);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (sheet_folder && g_str_has_suffix(path, ".png")) {
    std::string file = std::string(sheet_folder) + path;
    gchar* data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &data, &size, nullptr)) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such sheet");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    finish(request, g_bytes_new_take(data, size), "image/png");
    return;
  }
  const char* page = sheet_folder ? kBirdsPage : kEmptyPage;
  finish(request, g_bytes_new_static(page, std::strlen(page)), "text/html");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::printf("loaded_realtime_ns=%lld\n",
              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
  if (!stay) _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
  if (argc > 2 && std::strcmp(argv[1], "--birds") == 0) {
    stay = true;
    sheet_folder = argv[2];
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_page, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 680);
  GtkWidget* view = nullptr;
#ifdef KOLVA_BARE_BIRDS
  if (sheet_folder) {
    using namespace kolva::platform::gtk;
    const RenderingChoice choice = prepare_rendering(gdk_display_get_default());
    WebKitSettings* settings = webkit_settings_new();
    configure_rendering(settings, choice);
    view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
      gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  }
#endif
  if (!view) view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://empty/");
  gtk_main();
  return 0;
}
