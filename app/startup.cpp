#include "app/startup.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>

#include "state/app_context.h"
#include "app/desktop_startup.h"
#include "service/file_routes.h"
#include "service/http_service.h"
#include "base/file_bytes.h"
#include "base/ini_file.h"
#include "state/list_journal.h"
#include "state/recorder_state.h"
#include "service/route_table.h"
#include "app/routes.h"

namespace rec {
namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kSection = "RECORDER";
constexpr const char* kDefaultPort = "5002";
// The installed page's folder under share/, named by the build.
constexpr const char* kShareName = RECORDER_SHARE_NAME;

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

// The hooks call into the state that lives in runRecorder's frame: they must be gone
// before it is.
struct HookStopper {
  Platform& platform;
  ~HookStopper() {
    platform.mouseHook.stop();
    platform.keyHook.stop();
  }
};

// Missing or unreadable reads as empty text, which has no sections; so does anything
// but a regular file, which readFileBytes refuses unopened (a named pipe would wait).
std::string readFileText(const std::string& name) {
  try {
    return readFileBytes(name);
  } catch (const std::exception&) {
    return {};
  }
}

long long nowMicroseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Port 0 would listen on a port nobody was told about, so it is refused like the rest.
std::optional<std::uint16_t> portNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return std::nullopt;  // before it could overflow
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string browserAddress(const std::string& port, long long unixMicroseconds) {
  long long seconds = unixMicroseconds / 1000000;
  long long micros = unixMicroseconds % 1000000;
  if (micros < 0) {
    micros += 1000000;
    --seconds;
  }
  std::tm local{};
  {
    // std::localtime shares one buffer; the core includes no OS header for the _r form.
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (const std::tm* tm = std::localtime(&t)) local = *tm;
  }
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string address = std::string("http://") + kHost + ":" + port + "?_=" + stamp;
  if (micros != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%06lld", micros);
    address += fraction;
  }
  return address;
}

std::string pageAddressLine(const std::string& port) {
  return std::string("the recorder page: http://") + kHost + ":" + port + "/";
}

int runRecorder(Platform& platform, Console& console, std::ostream& err) {
  try {
    RecorderState state;
    state.base_path = platform.basePath;
    state.web_path = findWebFolder(state.base_path, kShareName);
    if (state.web_path.empty()) {
      console.line("no page folder: neither " + state.base_path + "web/ nor " + state.base_path + "../share/" +
                   kShareName + "/web/ is a folder, so the page's files answer 404");
    }
    AppContext app{state, platform.desktop, platform.prompt, console,
                   [](std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }};
    RouteTable routes;
    registerRoutes(routes, app);

    // Back before the hooks and the service start, and ended after both.
    std::optional<ListJournal> journal;
    if (platform.journalFiles) {
      journal.emplace(state, *platform.journalFiles, console);
      journal->restore();
    }

    HookStopper hooks{platform};
    try {
      desktopStartup(app, platform);
    } catch (const std::exception& e) {
      err << "recorder: " << e.what() << std::endl;
      return 1;
    }

    IniFile ini;
    try {
      ini = IniFile::parse(readFileText(state.file_ini));
    } catch (const std::exception& e) {
      err << "recorder: " << state.file_ini << " is not valid INI text: " << e.what() << std::endl;
      return 1;
    }
    std::optional<std::string> allowed;
    if (ini.hasSection(kSection)) {
      const auto port = ini.get(kSection, "port");
      if (!port) {
        err << "recorder: " << state.file_ini << ": section [" << kSection << "] has no key port" << std::endl;
        return 1;
      }
      state.port = *port;
      allowed = ini.get(kSection, "allowed_origin");
    } else {
      ini.addSection(kSection);
      ini.set(kSection, "port", kDefaultPort);
      state.port = kDefaultPort;
      try {
        replaceFileBytes(state.file_ini, ini.write(kLineEnd));
      } catch (const std::exception& e) {
        err << "recorder: " << e.what() << std::endl;
        return 1;
      }
    }
    // The address and our own origin carry the port in plain decimal: "+5017" or "005016"
    // would make an address a browser refuses, or an origin no browser sends.
    const auto port = portNumber(state.port);
    const std::string portText = port ? std::to_string(*port) : state.port;
    state.allowed_origin = allowed ? *allowed : std::string("http://") + kHost + ":" + portText;

    // Said before the browser is asked: where none opens, this line is the way to the page.
    console.line(pageAddressLine(portText));
    platform.browser.open(browserAddress(portText, nowMicroseconds()));

    HttpService service(routes, state.allowed_origin);
    if (!port) {
      err << "recorder: cannot listen on " << kHost << ":" << state.port
          << ": the port is not a whole number from 1 to 65535" << std::endl;
      return 1;
    }
    try {
      service.listen(kHost, *port);
    } catch (const std::exception& e) {
      err << "recorder: " << e.what() << std::endl;
      return 1;
    }
    service.run(true);
    return 0;
  } catch (const std::exception& e) {
    err << "recorder: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace rec
