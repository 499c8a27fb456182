/* A small GTK 3 window for the end-to-end tests: a button, three entries (two alike, one
 * named) and a combo box at fixed places, a menu bar with a File menu (one of its items
 * opens over a separator of the window), a notebook with three pages (the last of rows
 * that scroll) and a button whose label is its only text. Every click of the button
 * prints "clicked" on standard output, an activated menu item "activated NAME", an item
 * chosen in the combo box "chose NAME". SIGUSR1 puts a new button beside the combo box,
 * on the bare pane (prints "placed"): the pane keeps its extents and stays showing.
 * SIGUSR2 gives the pane the accessible name "Renamed pane" (prints "renamed"). A right
 * click on the window opens a context menu made anew each time around the items of the
 * last, which goes then (prints "menu shown"). SIGWINCH shows or hides a popup window over the button
 * that has no accessible of its own (prints "bare popup shown" or "bare popup hidden"). */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>

static void on_clicked(GtkButton* button, gpointer data) {
  (void)button;
  (void)data;
  printf("clicked\n");
  fflush(stdout);
}

static void on_activate(GtkMenuItem* item, gpointer data) {
  (void)data;
  printf("activated %s\n", gtk_menu_item_get_label(item));
  fflush(stdout);
}

static void on_chosen(GtkComboBox* combo, gpointer data) {
  (void)data;
  gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
  printf("chose %s\n", text ? text : "");
  fflush(stdout);
  g_free(text);
}

static void on_menu_shown(GtkWidget* menu, gpointer data) {
  (void)menu;
  (void)data;
  printf("menu shown\n");
  fflush(stdout);
}

/* As some applications do (Mousepad): a new menu for every opening around the items of
 * the last one, which is destroyed then, so that the items' old parent is gone. */
static GtkWidget* context_items[4];
static GtkWidget* last_menu;

static gboolean on_button_press(GtkWidget* window, GdkEventButton* event, gpointer data) {
  (void)window;
  (void)data;
  if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
  GtkWidget* menu = gtk_menu_new();
  const char* names[] = {"Cut", "Copy", "Paste", "Select All"};
  for (size_t i = 0; i < sizeof names / sizeof *names; ++i) {
    if (!context_items[i]) {
      context_items[i] = g_object_ref_sink(gtk_menu_item_new_with_label(names[i]));
      g_signal_connect(context_items[i], "activate", G_CALLBACK(on_activate), NULL);
    }
    GtkWidget* parent = gtk_widget_get_parent(context_items[i]);
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), context_items[i]);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), context_items[i]);
  }
  if (last_menu) gtk_widget_destroy(last_menu);
  last_menu = menu;
  g_signal_connect(menu, "show", G_CALLBACK(on_menu_shown), NULL);
  gtk_widget_show_all(menu);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent*)event);
  return TRUE;
}

/* An override-redirect window of GDK's alone: no widget, so no accessible. */
static GdkWindow* bare_popup;

static gboolean toggle_bare_popup(gpointer window) {
  if (!bare_popup) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
    GdkWindowAttr attributes = {0};
    attributes.x = x + 10;
    attributes.y = y + 30;
    attributes.width = 200;
    attributes.height = 60;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TEMP;
    bare_popup = gdk_window_new(NULL, &attributes, GDK_WA_X | GDK_WA_Y);
  }
  if (gdk_window_is_visible(bare_popup)) {
    gdk_window_hide(bare_popup);
    printf("bare popup hidden\n");
  } else {
    gdk_window_show(bare_popup);
    printf("bare popup shown\n");
  }
  fflush(stdout);
  return G_SOURCE_CONTINUE;
}

/* The widgets that scripts/demo names, with their screen rectangles (left, top, right,
 * bottom), so that the points it prints lie inside them wherever the window went. */
static GtkWidget* reported[3];
static const char* reported_names[3] = {"button", "entry", "combo"};

static void report_widgets(GtkWidget* window) {
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(window), &originX, &originY);
  for (size_t i = 0; i < sizeof reported / sizeof *reported; ++i) {
    int x = 0, y = 0;
    if (!reported[i] || !gtk_widget_translate_coordinates(reported[i], window, 0, 0, &x, &y)) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(reported[i], &a);
    printf("%s %d %d %d %d\n", reported_names[i], originX + x, originY + y, originX + x + a.width,
           originY + y + a.height);
  }
}

static gboolean announce_mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)event;
  (void)data;
  report_widgets(widget);
  printf("mapped\n");
  fflush(stdout);
  return FALSE;
}

static void place(GtkFixed* fixed, GtkWidget* widget, const char* id, int x, int y, int w) {
  gtk_widget_set_size_request(widget, w, -1);
  gtk_fixed_put(fixed, widget, x, y);
  atk_object_set_accessible_id(gtk_widget_get_accessible(widget), id);
}

static gboolean place_new_button(gpointer fixed) {
  GtkWidget* button = gtk_button_new_with_label("In its place");
  place(GTK_FIXED(fixed), button, "placed_button", 220, 140, 140);
  gtk_widget_show(button);
  printf("placed\n");
  fflush(stdout);
  return G_SOURCE_CONTINUE;
}

static gboolean rename_pane(gpointer fixed) {
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(fixed)), "Renamed pane");
  printf("renamed\n");
  fflush(stdout);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* title = argc > 1 ? argv[1] : "Recorder test app";

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 360);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(announce_mapped), NULL);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "button-press-event", G_CALLBACK(on_button_press), NULL);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = gtk_menu_item_new_with_label("File");
  GtkWidget* menu = gtk_menu_new();
  const char* items[] = {"New", "Open", "Save As", "Quit"};
  for (size_t i = 0; i < sizeof items / sizeof *items; ++i) {
    GtkWidget* item = gtk_menu_item_new_with_label(items[i]);
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), NULL);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);
  // The tests place the widgets 25 px below the window's top (Debian 12's bar): as tall
  // whatever font the release brings (unstable's makes it 24 px).
  gtk_widget_set_size_request(bar, -1, 25);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_box_pack_start(GTK_BOX(box), fixed, TRUE, TRUE, 0);

  GtkWidget* button = gtk_button_new_with_label("Press me");
  g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), NULL);
  place(GTK_FIXED(fixed), button, "press_button", 20, 20, 160);
  reported[0] = button;

  /* A separator of the window's own, under the File menu's "Save As" when the menu is
   * open: that item is what shows there. */
  GtkWidget* separator = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_size_request(separator, 4, 16);
  gtk_fixed_put(GTK_FIXED(fixed), separator, 56, 56);

  GtkWidget* entry = gtk_entry_new();
  place(GTK_FIXED(fixed), entry, "name_entry", 20, 80, 200);
  reported[1] = entry;
  /* A second unnamed entry beside it: their selectors are alike. */
  GtkWidget* note = gtk_entry_new();
  place(GTK_FIXED(fixed), note, "note_entry", 240, 80, 140);

  GtkWidget* combo = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "First");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Second");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Third");
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  g_signal_connect(combo, "changed", G_CALLBACK(on_chosen), NULL);
  place(GTK_FIXED(fixed), combo, "choice_combo", 20, 140, 160);
  reported[2] = combo;

  /* The second page is hidden behind the first; its entry lies where the first page's
   * label is. */
  GtkWidget* notebook = gtk_notebook_new();
  GtkWidget* shown = gtk_fixed_new();
  GtkWidget* label = gtk_label_new("On the first page");
  gtk_fixed_put(GTK_FIXED(shown), label, 10, 10);
  GtkWidget* hidden = gtk_fixed_new();
  GtkWidget* secret = gtk_entry_new();
  atk_object_set_accessible_id(gtk_widget_get_accessible(secret), "hidden_entry");
  gtk_fixed_put(GTK_FIXED(hidden), secret, 10, 10);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), shown, gtk_label_new("Shown"));
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), hidden, gtk_label_new("Hidden"));
  /* A third page of rows that scroll under a still pointer. */
  GtkWidget* scrolled = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (int i = 0; i < 20; ++i) {
    char text[16];
    snprintf(text, sizeof text, "Row %d", i);
    gtk_box_pack_start(GTK_BOX(rows), gtk_button_new_with_label(text), FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(scrolled), rows);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), scrolled, gtk_label_new("Rows"));
  gtk_widget_set_size_request(notebook, 360, 100);
  gtk_fixed_put(GTK_FIXED(fixed), notebook, 20, 190);

  /* Its accessible has no name of its own beyond the label's text. */
  GtkWidget* labelled = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(labelled), gtk_label_new("Only a label"));
  place(GTK_FIXED(fixed), labelled, "label_button", 220, 20, 140);
  /* An entry with a name of its own, below the notebook: one selector finds it alone. */
  GtkWidget* amount = gtk_entry_new();
  place(GTK_FIXED(fixed), amount, "amount_entry", 20, 300, 200);
  atk_object_set_name(gtk_widget_get_accessible(amount), "Amount");

  /* Where SIGUSR1 puts a new button: nothing but the pane is there before. */
  g_unix_signal_add(SIGUSR1, place_new_button, fixed);
  g_unix_signal_add(SIGUSR2, rename_pane, fixed);
  g_unix_signal_add(SIGWINCH, toggle_bare_popup, window);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
