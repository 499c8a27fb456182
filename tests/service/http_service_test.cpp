#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>

#include "service/http_service.h"
#include "app/routes.h"
#include "tests/support/test_http.h"

namespace rec {
namespace {

using test::Headers;
using test::TestReply;
using test::TestServer;

constexpr const char* kDesigner = "http://designer.example:8080";

class HttpServiceTest : public ::testing::Test {
 protected:
  HttpServiceTest() {
    state.allowed_origin = kDesigner;
    routes.add("/echo", kGetPost, enable_cors(state, [this](const RouteRequest& r) {
                 ++calls;
                 lastPath = r.http().path;
                 const auto id = r.field("id");
                 return HttpReply::json(id ? "\"" + *id + "\"" : "null");
               }));
    routes.add("/fail", kGetPost, [](const RouteRequest&) -> HttpReply { throw std::runtime_error("it broke"); });
    routes.add(kFilePattern, kGet, [this](const RouteRequest& r) {
      ++calls;
      lastPath = r.http().path;
      return HttpReply::empty();
    });
    server = std::make_unique<TestServer>(routes, kDesigner);
    port = std::to_string(server->port());
  }

  RecorderState state;
  RouteTable routes;
  int calls = 0;
  std::string lastPath;
  std::unique_ptr<TestServer> server;
  std::string port;
};

TEST_F(HttpServiceTest, HostMustBeALoopbackNameWithOurPort) {
  const std::string other = std::to_string(server->port() == 65535 ? 1 : server->port() + 1);
  const std::pair<std::string, int> cases[] = {
      {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200}, {"[::1]:" + port, 200},
      {"LocalHost:" + port, 200}, {"evil.com:" + port, 403},  {"127.0.0.1:" + other, 403},
      {"127.0.0.1", 403},         {"", 403},                  {"localhost.evil.com:" + port, 403},
  };
  for (const auto& [host, status] : cases) {
    EXPECT_EQ(server->get("/echo", {{"Host", host}}).status, status) << host;
  }
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(server->client().sendRaw("GET /echo HTTP/1.1\r\n\r\n").status, 403);
  EXPECT_EQ(server->client().sendRaw("GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").status, 200);
}

TEST_F(HttpServiceTest, CrossSiteRequestsAreRefusedBeforeTheHandler) {
  const std::pair<Headers, int> cases[] = {
      {{}, 200},
      {{{"Origin", kDesigner}}, 200},
      {{{"Origin", "http://127.0.0.1:" + port}}, 200},
      {{{"Origin", "http://localhost:" + port}}, 200},
      {{{"Origin", "http://[::1]:" + port}}, 200},
      {{{"Origin", "http://evil.com"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Origin", ""}}, 403},
      {{{"Origin", "http://127.0.0.1:1"}}, 403},
      {{{"Origin", std::string(kDesigner) + "/"}}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Sec-Fetch-Site", "same-site"}}, 403},
      {{{"Sec-Fetch-Site", "same-origin"}}, 200},
      {{{"Sec-Fetch-Site", "none"}}, 200},
      {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", kDesigner}}, 200},
      {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://evil.com"}}, 403},
  };
  int served = 0;
  for (const auto& [headers, status] : cases) {
    const TestReply reply = server->post("/echo", "id=1", headers);
    EXPECT_EQ(reply.status, status) << (headers.empty() ? "no headers" : headers[0].second);
    served += status == 200;
  }
  EXPECT_EQ(calls, served);
}

TEST_F(HttpServiceTest, PathIsDecodedAndTheQueryNeverGivesFields) {
  const std::pair<const char*, const char*> cases[] = {
      {"/echo?id=7", "/echo"}, {"/a%20b/c%2Fd?x#f", "/a b/c/d"}, {"/a+b", "/a+b"}, {"/bad%zz%4", "/bad%zz%4"},
  };
  for (const auto& [target, path] : cases) {
    server->get(target);
    EXPECT_EQ(lastPath, path) << target;
  }
  EXPECT_EQ(server->post("/echo?id=7", "").body, "null");
  EXPECT_EQ(server->post("/e%63ho?id=7", "id=8").body, "\"8\"");
  EXPECT_EQ(server->get("/echo?id=7").body, "null");
}

TEST_F(HttpServiceTest, RepliesKeepTheirHeaderNamesAndKeepAlive) {
  for (int i = 0; i < 3; ++i) {
    const TestReply reply = server->post("/echo", "id=x");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "\"x\"");
    ASSERT_FALSE(reply.headers.empty());
    EXPECT_EQ(reply.headers[0].first, "Content-type");
    EXPECT_EQ(reply.headers[0].second, "application/json");
    EXPECT_EQ(reply.header("access-control-allow-origin"), kDesigner);
  }
  EXPECT_EQ(server->client().connections(), 1);

  // HEAD runs no handler; its refusal announces a body that it does not send.
  const int callsBefore = calls;
  const TestReply head = server->request("HEAD", "/echo");
  EXPECT_EQ(head.status, 405);
  EXPECT_NE(head.header("content-length"), "0");
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(calls, callsBefore);
  EXPECT_EQ(server->get("/echo").body, "null");  // nothing of the HEAD body was left on the wire

  EXPECT_EQ(server->get("/echo", {{"Connection", "close"}}).status, 200);
  EXPECT_TRUE(server->client().serverClosed());
  EXPECT_EQ(server->get("/echo").status, 200);
  EXPECT_EQ(server->client().connections(), 2);
}

TEST_F(HttpServiceTest, FailuresGiveErrorRepliesAndServiceGoesOn) {
  const TestReply failed = server->post("/fail", "");
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.body.find("it broke"), std::string::npos);
  EXPECT_EQ(server->request("PUT", "/echo").status, 405);
  EXPECT_EQ(server->request("OPTIONS", "/echo").status, 405);
  EXPECT_EQ(server->post("/x.html", "").status, 405);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server->get("/echo").status, 200);
  EXPECT_EQ(server->client().connections(), 1);

  EXPECT_EQ(server->client().sendRaw("NOT HTTP\r\n\r\n").status, 400);
  EXPECT_EQ(server->get("/echo").status, 200);
  const TestReply multipartBroken = server->post("/echo", "x", {{"Content-Type", "multipart/form-data"}});
  EXPECT_EQ(multipartBroken.status, 500);
}

TEST_F(HttpServiceTest, BodiesOverTheLimitAreRefusedUnread) {
  test::HttpClient client(server->port());
  const TestReply reply = client.sendRaw("POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                         "\r\nContent-Length: 524288001\r\n\r\n");
  EXPECT_EQ(reply.status, 413);
  EXPECT_TRUE(client.serverClosed());
  EXPECT_EQ(calls, 0);

  // Chunked bodies have no length up front; the parser's limit still holds.
  test::HttpClient chunked(server->port());
  std::string head = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                     "\r\nTransfer-Encoding: chunked\r\n\r\n1F400001\r\n";
  EXPECT_EQ(chunked.sendRaw(head).status, 413);
}

TEST_F(HttpServiceTest, LargeAndMultipartBodiesReachTheHandler) {
  const std::string big(3 << 20, 'v');
  EXPECT_EQ(server->post("/echo", "id=" + big).body.size(), big.size() + 2);
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n42\r\n--b--\r\n";
  EXPECT_EQ(server->post("/echo", body, {{"Content-Type", "multipart/form-data; boundary=b"}}).body, "\"42\"");
  EXPECT_EQ(server->post("/echo", "id=5", {{"Expect", "100-continue"}}).body, "\"5\"");
}

TEST_F(HttpServiceTest, IdleAndHalfSentConnectionsDoNotHoldUpOthers) {
  boost::asio::io_context ioc;
  std::vector<boost::asio::ip::tcp::socket> idle;
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), server->port());
  for (int i = 0; i < 200; ++i) {
    idle.emplace_back(ioc).connect(endpoint);
    if (i % 2) boost::asio::write(idle.back(), boost::asio::buffer(std::string("POST /echo HTTP/1.1\r\nHost: x")));
  }
  test::HttpClient fresh(server->port());
  EXPECT_EQ(fresh.get("/echo").status, 200);
}

TEST_F(HttpServiceTest, PipelinedRequestsAreAnsweredInOrder) {
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  test::HttpClient& client = server->client();
  const std::string two = "POST /echo HTTP/1.1\r\n" + host +
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 4\r\n\r\nid=1"
                          "POST /echo HTTP/1.1\r\n" + host +
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 4\r\n\r\nid=2";
  EXPECT_EQ(client.sendRaw(two).body, "\"1\"");
  EXPECT_EQ(client.sendRaw("").body, "\"2\"");
}

// Requests from several connections reach the handlers one at a time, on one thread.
TEST(HttpService, HandlersRunOneAtATime) {
  std::atomic<int> active{0}, most{0}, served{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  RouteTable routes;
  routes.add("/slow", kGet, [&](const RouteRequest&) {
    const int now = ++active;
    most = std::max(most.load(), now);
    {
      std::lock_guard<std::mutex> guard(mutex);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --active;
    ++served;
    return HttpReply::empty();
  });
  test::TestServer server(routes);
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&] {
      test::HttpClient client(server.port());
      for (int i = 0; i < 5; ++i) client.get("/slow");
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(served, 20);
  EXPECT_EQ(most, 1);
  std::lock_guard<std::mutex> guard(mutex);
  EXPECT_EQ(threads.size(), 1u);
}

// A CR or LF in a handler's header value must not let it add headers or a body of its own.
TEST(HttpService, LineBreaksInAHeaderValueNeverSplitTheReply) {
  RouteTable routes;
  routes.add("/split", kGet, [](const RouteRequest&) {
    HttpReply reply = HttpReply::json("1");
    reply.setHeader("X-Note", "a\r\nSet-Cookie: stolen=1\r\n\r\n<html>");
    return reply;
  });
  test::TestServer server(routes);
  for (int i = 0; i < 2; ++i) {  // and the connection stays in step
    const TestReply reply = server.get("/split");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "1");
    EXPECT_FALSE(reply.hasHeader("set-cookie"));
    EXPECT_EQ(reply.header("x-note"), "aSet-Cookie: stolen=1<html>");
  }
}

TEST(HttpService, ListenFailureIsReadable) {
  RouteTable routes;
  HttpService first(routes, "");
  const std::uint16_t port = first.listen("127.0.0.1", 0);
  HttpService second(routes, "");
  try {
    second.listen("127.0.0.1", port);
    FAIL() << "listened twice on one port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  }
}

TEST(HttpService, InterruptEndsRun) {
  RouteTable routes;
  HttpService service(routes, "");
  const std::uint16_t port = service.listen("127.0.0.1", 0);
  std::thread runner([&] { service.run(true); });
  // A reply proves run() is serving, so its signal handler is in place before the raise.
  test::HttpClient client(port);
  EXPECT_EQ(client.get("/").status, 404);
  std::raise(SIGTERM);
  runner.join();
}

}  // namespace
}  // namespace rec
