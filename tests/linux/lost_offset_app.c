/* A GTK 3 window whose drawing area hosts an accessible tree of another toolkit's kind, as
 * LibreOffice hosts its own widgets: the hosted pane has exactly the area's size but says
 * it lies LOST pixels higher (an offset lost on the way), and so does its one push button
 * "Embedded", which answers point queries where it says it is. A press inside the place
 * where the button is drawn prints "embedded clicked"; one elsewhere in the area prints
 * "area clicked". On its window's first showing it prints "mapped". */
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <stdio.h>

enum { LOST = 25, AREA_X = 0, AREA_Y = 50, AREA_W = 300, AREA_H = 200 };
/* The button as drawn, within the area. */
enum { BUTTON_X = 40, BUTTON_Y = 60, BUTTON_W = 160, BUTTON_H = 40 };

static GtkWidget* window;
static GtkWidget* area;
static AtkObject* hosted_pane;
static AtkObject* hosted_button;

/* The area's place on the screen, or in its window. */
static void area_origin(AtkCoordType type, int* x, int* y) {
  int wx = 0, wy = 0;
  gtk_widget_translate_coordinates(area, window, 0, 0, &wx, &wy);
  int ox = 0, oy = 0;
  if (type == ATK_XY_SCREEN) gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
  *x = ox + wx;
  *y = oy + wy;
}

/* Where a hosted element says it is: LOST pixels above where it is drawn. */
static void said_place(AtkObject* object, AtkCoordType type, int* x, int* y, int* w, int* h) {
  int ax = 0, ay = 0;
  area_origin(type, &ax, &ay);
  const gboolean button = object == hosted_button;
  *x = ax + (button ? BUTTON_X : 0);
  *y = ay + (button ? BUTTON_Y : 0) - LOST;
  *w = button ? BUTTON_W : AREA_W;
  *h = button ? BUTTON_H : AREA_H;
}

typedef struct {
  AtkObject parent;
} Hosted;
typedef struct {
  AtkObjectClass parent_class;
} HostedClass;

static void hosted_component_init(AtkComponentIface* iface);
G_DEFINE_TYPE_WITH_CODE(Hosted, hosted, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, hosted_component_init))

static gint hosted_n_children(AtkObject* object) { return object == hosted_pane ? 1 : 0; }

static AtkObject* hosted_ref_child(AtkObject* object, gint i) {
  return object == hosted_pane && i == 0 ? g_object_ref(hosted_button) : NULL;
}

static gint hosted_index_in_parent(AtkObject* object) {
  (void)object;
  return 0;
}

static AtkStateSet* hosted_states(AtkObject* object) {
  AtkStateSet* states = atk_state_set_new();
  const AtkStateType shown[] = {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE};
  atk_state_set_add_states(states, (AtkStateType*)shown, 4);
  if (object == hosted_button) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  return states;
}

static void hosted_init(Hosted* self) { (void)self; }

static void hosted_class_init(HostedClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = hosted_n_children;
  atk->ref_child = hosted_ref_child;
  atk->get_index_in_parent = hosted_index_in_parent;
  atk->ref_state_set = hosted_states;
}

static void hosted_extents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
  said_place(ATK_OBJECT(component), type, x, y, w, h);
}

static gboolean inside(AtkObject* object, gint px, gint py, AtkCoordType type) {
  int x, y, w, h;
  said_place(object, type, &x, &y, &w, &h);
  return px >= x && px < x + w && py >= y && py < y + h;
}

static AtkObject* hosted_at_point(AtkComponent* component, gint x, gint y, AtkCoordType type) {
  AtkObject* object = ATK_OBJECT(component);
  if (object == hosted_pane && inside(hosted_button, x, y, type)) return g_object_ref(hosted_button);
  return NULL;
}

static void hosted_component_init(AtkComponentIface* iface) {
  iface->get_extents = hosted_extents;
  iface->ref_accessible_at_point = hosted_at_point;
}

/* The drawing area's accessible, with the hosted pane as its one child. */
typedef struct {
  GtkWidgetAccessible parent;
} Host;
typedef struct {
  GtkWidgetAccessibleClass parent_class;
} HostClass;

static void host_component_init(AtkComponentIface* iface);
G_DEFINE_TYPE_WITH_CODE(Host, host, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, host_component_init))

static gint host_n_children(AtkObject* object) {
  (void)object;
  return 1;
}

static AtkObject* host_ref_child(AtkObject* object, gint i) {
  (void)object;
  return i == 0 ? g_object_ref(hosted_pane) : NULL;
}

static void host_init(Host* self) { (void)self; }

static void host_class_init(HostClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = host_n_children;
  atk->ref_child = host_ref_child;
}

static AtkObject* host_at_point(AtkComponent* component, gint x, gint y, AtkCoordType type) {
  (void)component;
  (void)x;
  (void)y;
  (void)type;
  /* The hosted pane fills the area, as its host knows. */
  return g_object_ref(hosted_pane);
}

static void host_component_init(AtkComponentIface* iface) { iface->ref_accessible_at_point = host_at_point; }

static AtkObject* make_hosted(AtkRole role, const char* name, AtkObject* parent) {
  AtkObject* object = g_object_new(hosted_get_type(), NULL);
  atk_object_set_role(object, role);
  atk_object_set_name(object, name);
  atk_object_set_parent(object, parent);
  return object;
}

static gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  (void)widget;
  (void)data;
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  const gboolean on_button = event->x >= BUTTON_X && event->x < BUTTON_X + BUTTON_W && event->y >= BUTTON_Y &&
                             event->y < BUTTON_Y + BUTTON_H;
  printf("%s\n", on_button ? "embedded clicked" : "area clicked");
  fflush(stdout);
  return TRUE;
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  cairo_set_source_rgb(cr, 0.3, 0.5, 0.8);
  cairo_rectangle(cr, BUTTON_X, BUTTON_Y, BUTTON_W, BUTTON_H);
  cairo_fill(cr);
  return FALSE;
}

static void on_map(GtkWidget* widget, gpointer data) {
  (void)widget;
  (void)data;
  printf("mapped\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Recorder test app");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  GtkWidget* above = gtk_button_new_with_label("Above");
  gtk_widget_set_size_request(above, AREA_W, AREA_Y);
  gtk_fixed_put(GTK_FIXED(fixed), above, AREA_X, 0);
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(g_type_class_ref(GTK_TYPE_DRAWING_AREA)), host_get_type());
  area = gtk_drawing_area_new();
  hosted_pane = make_hosted(ATK_ROLE_PANEL, "", gtk_widget_get_accessible(area));
  hosted_button = make_hosted(ATK_ROLE_PUSH_BUTTON, "Embedded", hosted_pane);
  gtk_widget_set_size_request(area, AREA_W, AREA_H);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(on_press), NULL);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), NULL);
  gtk_fixed_put(GTK_FIXED(fixed), area, AREA_X, AREA_Y);
  g_signal_connect(window, "map", G_CALLBACK(on_map), NULL);
  gtk_widget_show_all(window);
  return (gtk_main(), 0);
}
