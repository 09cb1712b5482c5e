#include "app.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

// The page's own logo, compiled in with the page files.
constexpr const char* kLogoResource = "/org/ovrel/desktop/ui/logo.svg";
constexpr int kLogoPixels = 256;

}  // namespace

void set_application_icon() {
    // The res_class half of WM_CLASS is what StartupWMClass in the desktop entry names; GTK would
    // otherwise capitalise the program name into a class no launcher knows.
    gdk_set_program_class(kAppId);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kAppId)) {
        gtk_window_set_default_icon_name(kAppId);
        return;
    }
    // Not installed (the build tree, an unpacked package): the same artwork from inside the
    // executable. Without an SVG loader the window simply keeps the desktop's generic icon.
    g_autoptr(GError) err = nullptr;
    g_autoptr(GdkPixbuf) logo =
        gdk_pixbuf_new_from_resource_at_scale(kLogoResource, kLogoPixels, kLogoPixels, TRUE, &err);
    if (logo) gtk_window_set_default_icon(logo);
}

}  // namespace ovrel::shell
