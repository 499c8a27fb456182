/* A small GTK 3 window for the end-to-end tests: a button, an entry and a combo box at
 * fixed places. Every click of the button prints "clicked" on standard output. */
#include <gtk/gtk.h>
#include <stdio.h>

static void on_clicked(GtkButton* button, gpointer data) {
  (void)button;
  (void)data;
  printf("clicked\n");
  fflush(stdout);
}

static gboolean announce_mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  printf("mapped\n");
  fflush(stdout);
  return FALSE;
}

static void place(GtkFixed* fixed, GtkWidget* widget, const char* id, int x, int y, int w) {
  gtk_widget_set_size_request(widget, w, -1);
  gtk_fixed_put(fixed, widget, x, y);
  atk_object_set_accessible_id(gtk_widget_get_accessible(widget), id);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* title = argc > 1 ? argv[1] : "Recorder test app";

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 220);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(announce_mapped), NULL);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget* button = gtk_button_new_with_label("Press me");
  g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), NULL);
  place(GTK_FIXED(fixed), button, "press_button", 20, 20, 160);

  GtkWidget* entry = gtk_entry_new();
  place(GTK_FIXED(fixed), entry, "name_entry", 20, 80, 200);

  GtkWidget* combo = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "First");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Second");
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Third");
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  place(GTK_FIXED(fixed), combo, "choice_combo", 20, 140, 160);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
