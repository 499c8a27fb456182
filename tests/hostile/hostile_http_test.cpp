// The real service on an ephemeral loopback port against clients that misbehave: many
// idle connections, slow and oversized bodies, broken requests, foreign hosts and
// origins, and paths that try to leave the web folder. Every one gets an answer and
// the service keeps serving the page.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "service/http_service.h"
#include "service/route_table.h"
#include "tests/hostile/raw_socket.h"
#include "state/recorder_state.h"
#include "tests/support/recorder_fixture.h"
#include "tests/support/test_http.h"

namespace rec::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "SECRET-beside-the-web-folder";
constexpr const char* kDesignerOrigin = "http://designer.example:8080";

// A sanitizer's allocator keeps freed blocks in quarantine and adds shadow memory, so
// resident figures measured under it say nothing about the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Raises this process's descriptor limit to `wanted` where the hard limit allows it.
bool raiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted) return false;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  return true;
}

// Waits until resident memory is at most `bound`, for up to `ms`; the last figure.
std::size_t residentFallsTo(std::size_t bound, int ms) {
  std::size_t now = residentBytes();
  for (int waited = 0; now > bound && waited < ms; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = residentBytes();
  }
  return now;
}

class HostileHttp : public ::testing::Test {
 protected:
  HostileHttp() {
    const fs::path app = f.scratch / "app";
    writeFile(app / "web" / "main.html", "<p>page</p>");
    writeFile(app / "web" / "sub" / "app.js", "run();");
    writeFile(app / "secret.txt", kSecret);
    writeFile(f.scratch / "secret.txt", kSecret);
    fs::create_symlink("../secret.txt", app / "web" / "escape.txt");
    fs::create_symlink("..", app / "web" / "up");
    fs::create_symlink(app / "secret.txt", app / "web" / "absolute.txt");
    f.state.base_path = app.string() + "/";
    f.state.web_path = f.state.base_path + "web/";
    server = std::make_unique<TestServer>(f.routes, kDesignerOrigin);
    f.state.allowed_origin = kDesignerOrigin;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }

  // A raw request on a connection of its own; its whole reply, or "" when none came.
  std::string rawRequest(const std::string& bytes) {
    RawSocket socket(server->port());
    EXPECT_TRUE(socket.ok());
    socket.send(bytes);
    return socket.readReply().value_or("");
  }

  void expectStillServing() {
    const TestReply reply = server->get("/getClicks");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "[]");
  }

  RecorderFixture f;
  std::unique_ptr<TestServer> server;
};

TEST_F(HostileHttp, AThousandIdleConnectionsDoNotHoldUpThePage) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Both ends of every connection live in this process.
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 4096);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  if (wanted < 2200) GTEST_SKIP() << "RLIMIT_NOFILE hard limit " << limit.rlim_max << " is too low";

  std::vector<RawSocket> idle;
  idle.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    idle.emplace_back(server->port());
    ASSERT_TRUE(idle.back().ok()) << "connection " << i;
    // Some say nothing at all, some stop halfway through their head.
    if (i % 3 == 1) idle.back().send("GET /getClicks HTTP/1.1\r\nHo");
    if (i % 3 == 2) idle.back().send("POST /trash HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 10\r\n\r\nab");
  }

  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    const TestReply reply = server->get(i % 2 ? "/getClicks" : "/getMouse");
    longest = std::max(longest, Clock::now() - start);
    ASSERT_EQ(reply.status, 200);
  }
  // A fresh connection of the page is accepted and served too.
  HttpClient fresh(server->port());
  EXPECT_EQ(fresh.get("/getClicks").status, 200);
  std::printf("[ hostile  ] longest reply with 1000 idle connections: %.2f ms\n",
              std::chrono::duration<double, std::milli>(longest).count());

  // The half-sent /trash bodies never completed, so nothing ran.
  idle.clear();
  expectStillServing();
}

TEST_F(HostileHttp, ASlowSenderOfALargeBodyHoldsUpNoOne) {
  const std::size_t total = 4 << 20;
  const std::string piece(total / 32, 'x');
  RawSocket slow(server->port());
  ASSERT_TRUE(slow.ok());
  ASSERT_TRUE(slow.send("POST /getClicks HTTP/1.1\r\nHost: " + host() +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(total + 4) + "\r\n\r\nid=a"));
  for (int i = 0; i < 32; ++i) {
    ASSERT_TRUE(slow.send(piece));
    // Between the pieces the page's requests are answered as usual.
    ASSERT_EQ(server->get("/getMouse").status, 200) << "after piece " << i;
  }
  const auto reply = slow.readReply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(statusOf(*reply), 200);
  expectStillServing();
}

TEST_F(HostileHttp, BodiesOverTheLimitAreRefusedBeforeTheyAreRead) {
  const std::size_t before = residentBytes();
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  const std::string h = "Host: " + host() + "\r\n";
  const std::vector<Case> cases = {
      {"Content-Length of 600 MB", "POST /changeText HTTP/1.1\r\n" + h + "Content-Length: 629145600\r\n\r\n", 413},
      {"one past the limit", "POST /changeText HTTP/1.1\r\n" + h + "Content-Length: 524288001\r\n\r\n", 413},
      {"a Content-Length that overflows", "POST /changeText HTTP/1.1\r\n" + h +
                                              "Content-Length: 99999999999999999999999\r\n\r\n", 400},
      {"a 600 MB chunk", "POST /changeText HTTP/1.1\r\n" + h +
                             "Transfer-Encoding: chunked\r\n\r\n25800000\r\n", 413},
  };
  for (const auto& c : cases) {
    RawSocket socket(server->port());
    ASSERT_TRUE(socket.ok());
    socket.send(c.head + std::string(4096, 'a'));
    const auto reply = socket.readReply();
    ASSERT_TRUE(reply.has_value()) << c.what << ": no answer";
    EXPECT_EQ(statusOf(*reply), c.status) << c.what << ": " << reply->substr(0, 80);
  }
  // A few bodies just under the limit that never arrive must not cost their size either.
  std::vector<RawSocket> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.emplace_back(server->port());
    waiting.back().send("POST /changeText HTTP/1.1\r\n" + h + "Content-Length: 500000000\r\n\r\nposition=0");
  }
  expectStillServing();
  const std::size_t after = residentBytes();
  const std::size_t grown = after > before ? after - before : 0;
  EXPECT_LT(grown, std::size_t{100} << 20) << "resident memory grew by " << (grown >> 20) << " MiB";
}

TEST_F(HostileHttp, MalformedRequestsGetAnErrorReply) {
  const std::string h = "Host: " + host() + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const std::vector<Case> cases = {
      {"no request line", "\r\n\r\n", 400},
      {"one word", "GARBAGE\r\n\r\n", 400},
      {"no version", "GET /getClicks\r\n" + h + "\r\n", 400},
      {"unknown version", "GET /getClicks HTTP/9.9\r\n" + h + "\r\n", 400},
      {"blank inside the target", "GET /get Clicks HTTP/1.1\r\n" + h + "\r\n", 400},
      {"header without a colon", "GET /getClicks HTTP/1.1\r\n" + h + "Broken header\r\n\r\n", 400},
      {"header name with a blank", "GET /getClicks HTTP/1.1\r\n" + h + "Bad Name: x\r\n\r\n", 400},
      {"bare line feeds", "GET /getClicks HTTP/1.1\n" + h.substr(0, h.size() - 2) + "\n\n", 400},
      {"control byte in a value", "GET /getClicks HTTP/1.1\r\n" + h + "X: a\x01" "b\r\n\r\n", 400},
      {"Content-Length not a number", "POST /getClicks HTTP/1.1\r\n" + h + "Content-Length: ten\r\n\r\n", 400},
      {"two Content-Lengths", "POST /getClicks HTTP/1.1\r\n" + h +
                                  "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"negative Content-Length", "POST /getClicks HTTP/1.1\r\n" + h + "Content-Length: -1\r\n\r\n", 400},
      {"broken chunk size", "POST /getClicks HTTP/1.1\r\n" + h +
                                "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 400},
      {"head larger than its limit", "GET /getClicks HTTP/1.1\r\n" + h + "X: " + std::string(70000, 'a') +
                                         "\r\n\r\n", 431},
      {"no Host in HTTP/1.1", "GET /getClicks HTTP/1.1\r\n\r\n", 403},
      {"target without a slash", "GET getClicks HTTP/1.1\r\n" + h + "\r\n", 404},
      {"asterisk target", "GET * HTTP/1.1\r\n" + h + "\r\n", 404},
      {"unknown method", "BREW /getClicks HTTP/1.1\r\n" + h + "\r\n", 405},
      {"lower-case method", "get /getClicks HTTP/1.1\r\n" + h + "\r\n", 405},
      {"encoded NUL in the path", "GET /main%00.html HTTP/1.1\r\n" + h + "\r\n", 403},
      {"malformed form body", "POST /itemName HTTP/1.1\r\n" + h +
                                  "Content-Type: multipart/form-data\r\nContent-Length: 3\r\n\r\nabc", 500},
  };
  for (const auto& c : cases) {
    const std::string reply = rawRequest(c.bytes);
    EXPECT_EQ(statusOf(reply), c.status) << c.what << ": " << reply.substr(0, 80);
  }
  expectStillServing();
}

TEST_F(HostileHttp, ForeignHostsAndSitesAreRefusedBeforeTheHandlerRuns) {
  const std::string port = std::to_string(server->port());
  const std::string other = std::to_string(server->port() == 65535 ? 1 : server->port() + 1);
  struct Case {
    const char* what;
    Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"rebound name", {{"Host", "evil.example:" + port}}, 403},
      {"rebound name without port", {{"Host", "evil.example"}}, 403},
      {"loopback-looking name", {{"Host", "127.0.0.1.evil.example:" + port}}, 403},
      {"another port", {{"Host", "127.0.0.1:" + other}}, 403},
      {"loopback without port", {{"Host", "127.0.0.1"}}, 403},
      {"localhost", {{"Host", "localhost:" + port}}, 200},
      {"localhost in capitals", {{"Host", "LOCALHOST:" + port}}, 200},
      {"IPv6 loopback", {{"Host", "[::1]:" + port}}, 200},
      {"forged Origin", {{"Origin", "http://evil.example"}}, 403},
      {"Origin null", {{"Origin", "null"}}, 403},
      {"our origin on another port", {{"Origin", "http://127.0.0.1:" + other}}, 403},
      {"our origin over https", {{"Origin", "https://127.0.0.1:" + port}}, 403},
      {"our origin with a path", {{"Origin", "http://127.0.0.1:" + port + "/"}}, 403},
      {"our own origin", {{"Origin", "http://127.0.0.1:" + port}}, 200},
      {"our origin under localhost", {{"Origin", "http://localhost:" + port}}, 200},
      {"the designer's origin", {{"Origin", kDesignerOrigin}}, 200},
      {"cross-site fetch", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"same-site fetch", {{"Sec-Fetch-Site", "same-site"}}, 403},
      {"same-origin fetch", {{"Sec-Fetch-Site", "same-origin"}}, 200},
      {"typed address", {{"Sec-Fetch-Site", "none"}}, 200},
      {"cross-site with a forged Origin", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://evil.example"}}, 403},
      {"cross-site from the designer", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", kDesignerOrigin}}, 200},
  };
  for (const auto& c : cases) {
    // An arming route shows whether the handler ran.
    { StateGuard guard(f.state.lock); f.state.is_get_data = false; }
    const TestReply reply = server->request("POST", "/setClick", "", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what;
    StateGuard guard(f.state.lock);
    EXPECT_EQ(f.state.is_get_data, c.status == 200) << c.what;
  }
  expectStillServing();
}

// HEAD is refused on every route, the file routes included, and runs no handler: it
// would otherwise arm a capture mode or empty the list without a word.
TEST_F(HostileHttp, HeadIsRefusedEverywhereAndChangesNothing) {
  for (const char* path : {"/setClick", "/setRecord", "/trash", "/getClicks", "/", "/main.html", "/sub/app.js"}) {
    const std::string reply = rawRequest(std::string("HEAD ") + path + " HTTP/1.1\r\nHost: " + host() +
                                         "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 405") << path;
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "") << path;  // a head, no body
  }
  {
    StateGuard guard(f.state.lock);
    EXPECT_FALSE(f.state.is_get_data);
    EXPECT_FALSE(f.state.is_record);
  }
  EXPECT_EQ(server->get("/main.html").body, "<p>page</p>");
  expectStillServing();
}

// The checks run on the header alone: a refused request is answered and closed while
// its announced body has not been sent at all.
TEST_F(HostileHttp, RefusedRequestsAreClosedBeforeTheirBodyIsSent) {
  const std::string port = std::to_string(server->port());
  struct Case {
    const char* what;
    std::string headers;
  };
  const Case cases[] = {
      {"rebound name", "Host: evil.example:" + port + "\r\n"},
      {"no Host", ""},
      {"another origin", "Host: " + host() + "\r\nOrigin: http://evil.example\r\n"},
      {"a cross-site fetch", "Host: " + host() + "\r\nSec-Fetch-Site: cross-site\r\n"},
      {"a same-site fetch", "Host: 127.0.0.1:" + port + "\r\nSec-Fetch-Site: same-site\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawSocket socket(server->port());
    ASSERT_TRUE(socket.ok());
    ASSERT_TRUE(socket.send("POST /setClick HTTP/1.1\r\n" + c.headers +
                            "Content-Type: text/plain\r\nContent-Length: 41943040\r\n\r\n"));
    const auto reply = socket.readReply(3000);
    ASSERT_TRUE(reply.has_value()) << "no answer before the body";
    EXPECT_EQ(statusOf(*reply), 403) << reply->substr(0, 80);
    EXPECT_TRUE(socket.closedByPeer());
    StateGuard guard(f.state.lock);
    EXPECT_FALSE(f.state.is_get_data);
  }
  expectStillServing();
}

// A body alone may be as large as the limit; while it is in flight, another large one
// is refused with 503 unread, and a small form body (the page's) still goes through.
TEST_F(HostileHttp, BodiesInFlightShareOneBudget) {
  const std::string large = std::to_string(40 << 20);
  const std::string head = "POST /getClicks HTTP/1.1\r\nHost: " + host() +
                           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
  RawSocket first(server->port());
  ASSERT_TRUE(first.send(head + large + "\r\n\r\na=b&"));
  // The page's request is served after the first header was read, so the first body holds its share.
  expectStillServing();

  RawSocket second(server->port());
  ASSERT_TRUE(second.send(head + large + "\r\n\r\n"));
  const auto refused = second.readReply(3000);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(statusOf(*refused), 503) << refused->substr(0, 120);
  EXPECT_TRUE(second.closedByPeer());

  EXPECT_EQ(server->post("/getClicks", "a=" + std::string(1000, 'x')).status, 200);

  ASSERT_TRUE(first.send(std::string((40 << 20) - 4, 'x')));
  const auto done = first.readReply();
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(statusOf(*done), 200);

  // Its share is back: the next large body goes.
  RawSocket third(server->port());
  ASSERT_TRUE(third.send(head + large + "\r\n\r\n" + std::string(40 << 20, 'y')));
  const auto again = third.readReply();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(statusOf(*again), 200);
}

// Clients that each announce a small body (the size a page's form may have), send all of
// it but its last byte and stall, or send header lines and never end them, hold a bounded
// amount of memory together; the page is served meanwhile, and the memory goes back to
// the system when they go.
TEST_F(HostileHttp, StalledSmallBodiesAndEndlessHeadersStayWithinTheirBudgets) {
  if (kSanitizedAllocator) GTEST_SKIP() << "resident memory is not the program's under a sanitizer";
  struct Attack {
    const char* what;
    int clients;
    std::string bytes;  // what each sends before it stalls
  };
  const std::string small = "a=" + std::string(65535 - 2, 'x');
  std::string lines;
  while (lines.size() < 60 * 1024) lines += "X-Filler-" + std::to_string(lines.size()) + ": " + std::string(100, 'y') + "\r\n";
  const std::vector<Attack> attacks = {
      {"10000 bodies of 65535 bytes short of their last byte", 10000,
       "POST /getClicks HTTP/1.1\r\nHost: " + host() +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 65535\r\n\r\n" +
           small.substr(0, small.size() - 1)},
      {"3000 headers of 60 KiB never ended", 3000, "GET /getClicks HTTP/1.1\r\nHost: " + host() + "\r\n" + lines},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    // Both ends of every connection live in this process.
    if (!raiseDescriptorLimit(static_cast<rlim_t>(a.clients) + 4000)) GTEST_SKIP() << "too few descriptors";
    const std::size_t before = residentBytes();
    [[maybe_unused]] std::size_t refused = 0;  // counted, not checked (newer GCC warns)
    {
      std::vector<RawSocket> clients;
      clients.reserve(static_cast<std::size_t>(a.clients));
      for (int i = 0; i < a.clients; ++i) {
        clients.emplace_back(server->port());
        ASSERT_TRUE(clients.back().ok()) << "client " << i;
        if (!clients.back().send(a.bytes)) ++refused;
      }
      expectStillServing();
      EXPECT_EQ(server->post("/getClicks", "a=" + std::string(1000, 'x')).status, 200);
      const std::size_t held = residentBytes();
      const std::size_t grown = held > before ? held - before : 0;
      std::printf("[ hostile  ] %s: resident memory %zu MiB more\n", a.what, grown >> 20);
      EXPECT_LT(grown, std::size_t{100} << 20) << "resident memory grew by " << (grown >> 20) << " MiB";
    }
    // Gone: their memory goes back.
    const std::size_t after = residentFallsTo(before + (std::size_t{16} << 20), 5000);
    const std::size_t kept = after > before ? after - before : 0;
    std::printf("[ hostile  ] %s: %zu MiB kept after they closed\n", a.what, kept >> 20);
    EXPECT_LT(kept, std::size_t{16} << 20) << "kept " << (kept >> 20) << " MiB after the clients closed";
    expectStillServing();
  }
}

// Clients that ask for a large reply and never read it hold a bounded amount of memory
// together, and the page still gets its replies whole.
TEST_F(HostileHttp, RepliesHeldForClientsThatDoNotReadStayWithinABudget) {
  if (kSanitizedAllocator) GTEST_SKIP() << "resident memory is not the program's under a sanitizer";
  // Large blocks go back to the system when freed, so resident memory shows what is held.
  ASSERT_EQ(::mallopt(M_MMAP_THRESHOLD, 256 << 10), 1);
  {
    StateGuard guard(f.state.lock);
    for (int i = 0; i < 10; ++i) {
      f.state.clicks.push_back(std::make_shared<const RecordedEntry>(Json{{"text", std::string(1 << 20, 'a' + i)}}));
      f.state.elements.push_back(nullptr);
    }
  }
  const std::size_t listSize = server->get("/getClicks").body.size();
  ASSERT_GT(listSize, std::size_t{10} << 20);
  const std::size_t before = residentBytes();
  std::vector<RawSocket> readers;
  for (int i = 0; i < 40; ++i) {
    readers.emplace_back(server->port());
    ASSERT_TRUE(readers.back().send("GET /getClicks HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"));
    // The page between them, which reads its replies whole.
    EXPECT_EQ(server->get("/getMouse").status, 200);
  }
  const TestReply page = server->get("/getClicks");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body.size(), listSize);
  const std::size_t after = residentBytes();
  const std::size_t grown = after > before ? after - before : 0;
  std::printf("[ hostile  ] resident memory with %zu unread replies of %zu MiB: %zu MiB more\n", readers.size(),
              listSize >> 20, grown >> 20);
  EXPECT_LT(grown, std::size_t{160} << 20) << "resident memory grew by " << (grown >> 20) << " MiB for "
                                           << readers.size() << " replies of " << (listSize >> 20) << " MiB";
}

// A stop signal arriving while a reply is being built ends run() only after that reply
// went out whole; the hang-up of the terminal is one of them.
TEST(HttpServiceStop, StopSignalsLetTheReplyInFlightGoOut) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    RouteTable routes;
    const std::string large(16 << 20, 'r');
    routes.add("/slow", kGet, [&](const RouteRequest&) {
      std::raise(sig);  // the signal lands while the handler runs
      return HttpReply::json(large);
    });
    HttpService service(routes, "");
    const std::uint16_t port = service.listen("127.0.0.1", 0);
    std::thread runner([&] { service.run(true); });
    RawSocket socket(port);
    ASSERT_TRUE(socket.send("GET /slow HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n"));
    const auto reply = socket.readReply();
    runner.join();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(statusOf(*reply), 200);
    EXPECT_EQ(reply->size() - reply->find("\r\n\r\n") - 4, large.size());
    EXPECT_TRUE(socket.closedByPeer()) << "still served after the signal";
  }
}

TEST_F(HostileHttp, FileRouteNeverServesWhatLiesOutsideTheWebFolder) {
  struct Case {
    const char* target;
    int status;
  };
  const std::vector<Case> cases = {
      {"/../secret.txt", 403},
      {"/sub/../../secret.txt", 403},
      {"/%2e%2e/secret.txt", 403},
      {"/%2E%2E/%2E%2E/secret.txt", 403},
      {"/..%2fsecret.txt", 403},
      {"/sub%2f..%2f..%2fsecret.txt", 403},
      {"/.%2e/secret.txt", 403},
      {"/..\\secret.txt", 403},
      {"/..%5csecret.txt", 403},
      {"/sub\\..\\..\\secret.txt", 403},
      {"//etc/passwd", 403},
      {"/%2fetc%2fpasswd", 403},
      {"/escape.txt", 403},
      {"/../secret.txt", 403},
      {"/absolute.txt", 403},
      {"/up/../secret.txt", 403},
      {"/up/web/main.html", 200},  // out through the link and back in
      {"/sub/../main.html", 200},
      {"/sub/%2e%2e/main.html", 200},
      {"/missing.txt", 404},
      {"/sub", 404},
  };
  for (const auto& c : cases) {
    const std::string reply = rawRequest("GET " + std::string(c.target) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    EXPECT_EQ(statusOf(reply), c.status) << c.target << ": " << reply.substr(0, 80);
    EXPECT_EQ(reply.find(kSecret), std::string::npos) << c.target;
    EXPECT_EQ(reply.find("root:"), std::string::npos) << c.target;
  }
  expectStillServing();
}

}  // namespace
}  // namespace rec::test
