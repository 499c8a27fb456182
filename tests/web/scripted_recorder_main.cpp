// The recorder service on a scripted desktop, for the page's browser tests: the real
// routes and HTTP service on a loopback port, plus control routes under /__test/ that
// let the test move the pointer, press, answer the prompt and break things.
//
//   scripted_recorder SOURCE_DIR [PORT]
//
// SOURCE_DIR holds web/. Prints "listening PORT" once it serves; ends on SIGINT/SIGTERM.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "service/http_service.h"
#include "base/json_text.h"
#include "tests/support/recorder_fixture.h"

namespace rec {
namespace {

struct Scene {
  std::map<std::string, NodeId> nodes;
};

ElementSpec element(std::string name, std::string cls, std::string id, std::string type, ScriptedRect r,
                    std::array<std::uint8_t, 4> colour, bool checkered = false) {
  ElementSpec e = elementSpec(std::move(name), std::move(cls), std::move(id), std::move(type), r);
  e.colour = colour;
  e.checkered = checkered;
  return e;
}

// Two application windows; the names carry characters outside ASCII on purpose.
Scene buildScene(ScriptedDesktop& desktop) {
  Scene s;
  auto add = [&](NodeId parent, ElementSpec spec) {
    std::string name = spec.name;
    return s.nodes[name] = desktop.add(parent, std::move(spec));
  };
  ElementSpec orders = element("Orders — Northwind", "OrdersForm", "", "Window", {100, 100, 900, 700}, {236, 239, 244, 255});
  orders.nativeWindowHandle = 4242;
  orders.executable = "C:\\Apps\\orders.exe";
  NodeId win = add(desktop.root(), orders);
  NodeId form = add(win, element("Order form", "Pane", "form", "Pane", {110, 140, 890, 690}, {246, 247, 249, 255}));
  add(form, element("Customer", "Edit", "customer", "Edit", {200, 200, 420, 226}, {252, 252, 252, 255}, true));
  NodeId shipping = add(form, element("Shipping", "ComboBox", "shipping", "ComboBox", {200, 250, 380, 276}, {224, 232, 248, 255}, true));
  // An item of its list, open.
  add(shipping, element("Airmail", "ListItem", "", "ListItem", {200, 276, 380, 298}, {255, 255, 255, 255}));
  add(form, element("Save", "Button", "save", "Button", {700, 640, 810, 662}, {36, 88, 214, 255}));
  add(form, element("Envío", "CheckBox", "express", "CheckBox", {200, 300, 330, 320}, {250, 236, 210, 255}, true));

  ElementSpec invoice = element("Invoice", "InvoiceWnd", "", "Window", {300, 300, 800, 600}, {240, 240, 240, 255});
  invoice.nativeWindowHandle = 5151;
  invoice.executable = "C:\\Apps\\billing.exe";
  NodeId inv = add(desktop.root(), invoice);
  add(inv, element("Total", "Static", "total", "Text", {320, 500, 520, 524}, {255, 255, 255, 255}, true));
  add(inv, element("Print", "Button", "print", "Button", {600, 540, 700, 566}, {30, 140, 80, 255}));
  // Two fields that nothing tells apart: one selector finds both.
  s.nodes["Note 1"] = desktop.add(inv, element("", "Edit", "", "Edit", {320, 400, 520, 424}, {252, 252, 252, 255}));
  s.nodes["Note 2"] = desktop.add(inv, element("", "Edit", "", "Edit", {320, 440, 520, 464}, {252, 252, 252, 255}));
  return s;
}

std::optional<DesktopOp> opNamed(const std::string& name) {
  for (std::size_t i = 0; i < kDesktopOpCount; ++i) {
    auto op = static_cast<DesktopOp>(i);
    if (name == desktopOpName(op)) return op;
  }
  return std::nullopt;
}

void addControlRoutes(RouteTable& routes, RecorderFixture& f, const Scene& scene) {
  auto node = [&scene](const RouteRequest& r) {
    std::string name = r.field("node").value_or("");
    auto it = scene.nodes.find(name);
    if (it == scene.nodes.end()) throw std::invalid_argument("no scripted element named " + name);
    return it->second;
  };
  auto must = [](bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
  };
  // The pointer rests on the element's centre, as after a real move.
  routes.add("/__test/point", kGetPost, [&f, node, must](const RouteRequest& r) {
    NodeId n = node(r);
    f.desktop.pointAt(n);
    ScriptedRect rect = f.desktop.spec(n).rectangle;
    f.mouse.move((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    must(f.mouse.drain(), "the mouse hook did not deliver the move");
    return HttpReply::empty();
  });
  routes.add("/__test/nothing", kGetPost, [&f](const RouteRequest&) {
    f.desktop.pointAtNothing();
    return HttpReply::empty();
  });
  routes.add("/__test/press", kGetPost, [&f, must](const RouteRequest&) {
    f.mouse.click();
    must(f.mouse.drain(), "the mouse hook did not deliver the press");
    return HttpReply::empty();
  });
  // `count` Click entries, each of a capture of its own, cycling over the named
  // elements, without an HTTP round trip each: for the page benchmark's long lists.
  routes.add("/__test/recordMany", kGetPost, [&f, &scene, must](const RouteRequest& r) {
    const std::size_t count = std::stoul(r.field("count").value_or("0"));
    const char* names[] = {"Save", "Customer", "Shipping", "Print", "Total", "Envío"};
    f.call("/setRecord");
    for (std::size_t i = 0; i < count; ++i) {
      const NodeId n = scene.nodes.at(names[i % 6]);
      f.desktop.pointAt(n);
      const ScriptedRect rect = f.desktop.spec(n).rectangle;
      f.mouse.move((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
      must(f.mouse.drain(), "the mouse hook did not deliver the move");
      must(f.call("/getAppByMouse").status == 200, "a capture failed");
      f.mouse.click();
      must(f.mouse.drain(), "the mouse hook did not deliver the press");
    }
    f.keys.key("esc");
    must(f.keys.drain(), "the key hook did not deliver the key");
    return HttpReply::empty();
  });
  routes.add("/__test/answer", kGetPost, [&f, must](const RouteRequest& r) {
    must(f.prompt.waitUntilOpen(), "no prompt is open");
    must(f.prompt.answer(r.field("text").value_or("")), "no prompt is open");
    must(f.mouse.drain(), "the mouse hook did not settle after the prompt");
    return HttpReply::empty();
  });
  routes.add("/__test/key", kGetPost, [&f, must](const RouteRequest& r) {
    f.keys.key(r.field("name").value_or("esc"));
    must(f.keys.drain(), "the key hook did not deliver the key");
    return HttpReply::empty();
  });
  routes.add("/__test/close", kGetPost, [&f, node](const RouteRequest& r) {
    f.desktop.remove(node(r));
    return HttpReply::empty();
  });
  // The element's name becomes `name` (the scene's key for it stays).
  routes.add("/__test/rename", kGetPost, [&f, node](const RouteRequest& r) {
    const std::string name = r.field("name").value_or("");
    f.desktop.change(node(r), [&](ElementSpec& s) { s.name = name; });
    return HttpReply::empty();
  });
  // On every element, or with `node` on that one only.
  routes.add("/__test/fail", kGetPost, [&f, node](const RouteRequest& r) {
    std::optional<DesktopOp> op = opNamed(r.field("op").value_or(""));
    if (!op) throw std::invalid_argument("no desktop operation of that name");
    std::string text = r.field("text").value_or("injected failure");
    if (r.field("node")) {
      f.desktop.fail(*op, node(r), std::move(text));
    } else {
      f.desktop.fail(*op, std::move(text));
    }
    return HttpReply::empty();
  });
  routes.add("/__test/heal", kGetPost, [&f](const RouteRequest&) {
    f.desktop.healAll();
    return HttpReply::empty();
  });
  // How often an operation ran on an element: {"count": N}.
  routes.add("/__test/count", kGetPost, [&f](const RouteRequest& r) {
    std::optional<DesktopOp> op = opNamed(r.field("op").value_or(""));
    if (!op) throw std::invalid_argument("no desktop operation of that name");
    std::optional<std::string> element = r.field("node");
    std::size_t n = element ? f.desktop.count(*op, *element) : f.desktop.count(*op);
    return HttpReply::json("{\"count\": " + std::to_string(n) + "}");
  });
  // What getValue of a node reads from now on.
  routes.add("/__test/value", kGetPost, [&f, node](const RouteRequest& r) {
    const std::string value = r.field("value").value_or("");
    f.desktop.change(node(r), [&](ElementSpec& spec) { spec.value = value; });
    return HttpReply::empty();
  });
  // The live frame's calls so far: {"frame": ["frame Save", "again", "hide", ...]}.
  routes.add("/__test/frame", kGetPost, [&f](const RouteRequest&) {
    Json calls = Json::array();
    for (const std::string& call : f.desktop.frameCalls()) calls.push_back(call);
    Json reply = Json::object();
    reply["frame"] = std::move(calls);
    return HttpReply::json(jsonText(reply));
  });
}

int run(const std::string& sourceDir, std::uint16_t port) {
  namespace fs = std::filesystem;
  RecorderFixture f;  // works in a scratch directory of its own
  Scene scene = buildScene(f.desktop);
  f.desktop.pointAt(scene.nodes.at("Save"));
  // "/" reads web/main.html of the working directory; the file route reads web_path.
  fs::path web = fs::absolute(fs::path(sourceDir) / "web");
  fs::create_directory_symlink(web, f.scratch / "web");
  f.state.base_path = fs::absolute(sourceDir).string() + "/";
  f.state.web_path = f.state.base_path + "web/";
  f.startDesktop();
  addControlRoutes(f.routes, f, scene);

  HttpService service(f.routes, "");
  std::uint16_t bound = service.listen("127.0.0.1", port);
  f.state.port = std::to_string(bound);
  f.state.allowed_origin = "http://127.0.0.1:" + f.state.port;
  std::cout << "listening " << bound << std::endl;
  service.run(true);
  return 0;
}

}  // namespace
}  // namespace rec

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: scripted_recorder SOURCE_DIR [PORT]\n";
    return 2;
  }
  try {
    return rec::run(argv[1], argc == 3 ? static_cast<std::uint16_t>(std::stoi(argv[2])) : 0);
  } catch (const std::exception& e) {
    std::cerr << "scripted_recorder: " << e.what() << "\n";
    return 1;
  }
}
