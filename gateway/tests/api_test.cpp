/*
 * Checks the way from a call request to its outcome: first the helpers that clean, escape and
 * judge the parts of a call, through tables, then whole calls against a local HTTPS server. The
 * BackendTest cases share one pattern: Serve installs the handler that answers, Call sends through
 * client_ to the address in backend_, and ValueOf or ErrorOf turns the result into a payload or an
 * error text to compare. An error reads "<status>:<text>", with 0 when nothing was sent or no HTTP
 * answer came. The server keeps the requests it received, so a test can look at the wire after a
 * call has returned. Each of these tests runs Serve before it uses server_, client_ or backend_.
 */
#include "gateway/api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>

#include "gateway/tests/test_backend.h"

namespace gateway {
namespace {

using testing::BackendTest;
using testing::ErrorOf;
using testing::PlainAnswer;
using testing::RawRequest;
using testing::RawResponse;
using testing::SealedAnswer;
using testing::ValueOf;
using Names = std::vector<std::string>;

TEST(NormalizePath, Table) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/auth/login", "/auth/login"},
      {"/orders?id=1", "/orders"},
      {"/orders?next=/../x", "/orders"},  // only the part before "?" counts
      {"  /orders/7 \t\n", "/orders/7"},
      {"\u3000/me\u00a0", "/me"},  // Unicode white space too
      {"/a b/收货", "/a b/收货"},
      {"/", "/"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"?a=1", std::nullopt},
      {"orders", std::nullopt},
      {" orders/1", std::nullopt},
      {"/a/../b", std::nullopt},
      {"/a..b", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/x://y", std::nullopt},
      {"https://evil.example/x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_path(c.in), c.want) << "[" << c.in << "]";
  }
}

// Parameters with an empty value are dropped, and a query that ends up empty adds no "?". Sorting
// uses the raw names, before escaping: the escaped form of "键" starts with "%", which is below
// "z", yet the parameter comes after "z" because its first raw byte is 0xE9. Upper case sorts
// before lower case for the same reason ("B" is 0x42, "a" is 0x61).
TEST(WithQuery, Table) {
  struct Case {
    Query query;
    std::string want;
  };
  const Case cases[] = {
      {{}, "/p"},
      {{{"c", ""}}, "/p"},
      {{{"b", "2"}, {"a", "1"}, {"c", ""}}, "/p?a=1&b=2"},
      {{{"ab", "1"}, {"a", "2"}, {"B", "3"}}, "/p?B=3&a=2&ab=1"},  // byte order, prefix first
      {{{"键", "x"}, {"z", "y"}}, "/p?z=y&%E9%94%AE=x"},           // bytes >= 0x80 sort last
      {{{"q", "a b/c"}, {"k&=", "v?#"}}, "/p?k%26%3D=v%3F%23&q=a%20b%2Fc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_query("/p", c.query), c.want);
  }
}

// Escaping goes byte by byte with upper-case hex digits, so one UTF-8 character can become several
// groups: "货" is the bytes E8 B4 A7 and gives "%E8%B4%A7". The input that starts with a zero byte
// is built with an explicit length, as it would otherwise end before its first byte.
TEST(Encode, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b/c", "a%20b%2Fc"},
      {"货", "%E8%B4%A7"},
      {"+%*!'()", "%2B%25%2A%21%27%28%29"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(encode(in), want) << in;
}

// Unlike encode, this keeps "/" and the other characters that have a place in a URL path. "#" is
// escaped to "%23", since left alone it would end the path and start a fragment.
TEST(EscapePath, KeepsUrlCharactersAndEscapesTheRest) {
  EXPECT_EQ(escape_path("/orders/7/accept"), "/orders/7/accept");
  EXPECT_EQ(escape_path("/a b/货#x\"{}<>`"), "/a%20b/%E8%B4%A7%23x%22%7B%7D%3C%3E%60");
  // "%" is kept, so a path that arrives already escaped is not escaped twice: "%20" stays "%20"
  // and does not become "%2520".
  EXPECT_EQ(escape_path("/a%20b;c=d@e+f"), "/a%20b;c=d@e+f");
}

// Only the two ends are trimmed; the space inside "登录 已失效" stays. White space is recognised as
// whole characters: U+3000 is the bytes E3 80 80, so the lone pair E3 80 is left as it is.
TEST(TrimWhiteSpace, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"  登录 已失效 \n", "登录 已失效"},
      {"\u3000\u00a0x\u2003", "x"},
      {"\xe3\x80", "\xe3\x80"},  // cut UTF-8 is not white space
      {"a\u0085", "a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(trim_white_space(in), want) << in;
}

// Success needs both a status of 200 or 201 and a member "ok" that is the boolean true. Otherwise
// the error text is the payload's trimmed "message" if that is a text with something in it, and
// failing that a text chosen by the status. {200, msg} therefore gives the message without its
// spaces and line break, while {500, num_msg} falls back to the general text.
TEST(CallOutcome, Table) {
  const Json ok = Json::parse(R"({"ok":true,"id":7})");
  const Json not_ok = Json::parse(R"({"ok":false})");
  // The text "true" is not the boolean true, so this payload counts as a failure even with status
  // 200.
  const Json ok_text = Json::parse(R"({"ok":"true"})");
  const Json no_ok = Json::parse(R"({"id":7})");
  const Json msg = Json::parse(R"({"ok":false,"message":"  订单已被抢走 \n"})");
  // The message holds only white space, an ideographic space among it, so it is empty after
  // trimming and must not win over the status text.
  const Json blank = Json::parse(R"({"ok":false,"message":" \u3000 "})");
  const Json num_msg = Json::parse(R"({"ok":false,"message":5})");
  // A message may itself hold a colon and a line break. Both come through unchanged, so a reader
  // of the error has to split at the first colon only: "404:a:b\nc" is status 404 with the text
  // "a:b\nc". The "ok":true in it does not turn a 404 into a success.
  const Json colon = Json::parse(R"({"ok":true,"message":"a:b\nc"})");
  struct Case {
    long status;
    Json payload;
    // Whether the call carried a token. It changes the fallback text for 401: with a token the
    // login has expired, without one the account or password was wrong. A message in the payload
    // comes before both, as the case {401, msg, true} shows.
    bool token;
    std::optional<std::string> error;  // nullopt: success with the payload
  };
  const Case cases[] = {
      {200, ok, false, std::nullopt},
      {201, ok, true, std::nullopt},
      {200, not_ok, false, "200:请求失败（200）"},
      {201, no_ok, false, "201:请求失败（201）"},
      {200, ok_text, false, "200:请求失败（200）"},
      {200, Json::object(), false, "200:请求失败（200）"},
      {200, Json::array({1}), false, "200:请求失败（200）"},
      {200, msg, false, "200:订单已被抢走"},
      {204, ok, false, "204:请求失败（204）"},
      {202, ok, false, "202:请求失败（202）"},
      {401, Json::object(), true, "401:登录已失效，请重新登录"},
      {401, Json::object(), false, "401:账号或密码错误"},
      {401, ok, true, "401:登录已失效，请重新登录"},
      {401, msg, true, "401:订单已被抢走"},
      {429, Json::object(), false, "429:登录太频繁，请稍后再试"},
      {429, blank, true, "429:登录太频繁，请稍后再试"},
      {500, Json::object(), false, "500:请求失败（500）"},
      {500, num_msg, false, "500:请求失败（500）"},
      {500, blank, false, "500:请求失败（500）"},
      {404, colon, false, "404:a:b\nc"},
  };
  for (const auto& c : cases) {
    const CallResult r = call_outcome(c.status, c.payload, c.token);
    if (c.error) {
      EXPECT_EQ(ErrorOf(r), *c.error) << c.status << " " << c.payload.dump();
    } else {
      EXPECT_EQ(ValueOf(r), c.payload);
    }
  }
}

// ---- Against the local HTTPS test server -------------------------------

TEST_F(BackendTest, PostSendsHeadersInOrderAndASealedBody) {
  // The handler opens the sealed body as the server would and echoes it, so the test sees what was
  // really sealed. A body that does not open is echoed as "unopened", which makes the comparison
  // below fail with a telling text.
  Serve([](const RawRequest& req) {
    auto body = testing::OpenRequest(req);
    return SealedAnswer(req, 201, Json{{"ok", true}, {"echo", body ? *body : Json("unopened")}});
  });
  const Json body = Json::parse(R"({"z":1,"a":2.0,"s":"司机"})");
  const Json got = ValueOf(Call({"post", "/orders/7/accept", {}, body, "tok-1", "dev-9"}));
  // The comparison is on the dumped text, so a changed member order ("z" before "a") or 2.0 turned
  // into 2 would show. Comparing the values as numbers would miss the second.
  EXPECT_EQ(got.dump(), R"({"ok":true,"echo":{"z":1,"a":2.0,"s":"司机"}})");

  const RawRequest req = server_->requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/api/v1/orders/7/accept");
  // Pins the exact order of the headers as well as their presence. The lower-case names are set by
  // the call; "Host" and "Content-Length" are added by libcurl, hence their different spelling.
  EXPECT_EQ(req.HeaderNames(), (Names{"Host", "accept", "x-device-id", "x-client", "authorization",
                                      "content-type", "Content-Length"}));
  EXPECT_EQ(*req.Header("accept"), "application/json");
  EXPECT_EQ(*req.Header("x-device-id"), "dev-9");
  EXPECT_EQ(*req.Header("x-client"), "desktop");
  EXPECT_EQ(*req.Header("authorization"), "Bearer tok-1");
  EXPECT_EQ(*req.Header("content-type"), "application/json");
  // The body is the compact envelope, members "d" then "v".
  EXPECT_EQ(req.body.rfind(R"({"d":")", 0), 0u);
  // The last 8 characters are the quote that closes "d" followed by the member "v", so nothing may
  // come after "v" and no white space may stand between the members.
  EXPECT_EQ(req.body.substr(req.body.size() - 8), R"(","v":1})");
}

// A GET drops what it cannot carry: the query written into the path and the body are both given
// here, and neither may reach the wire. Without a body there is no content-type, and without a
// token no authorization header.
TEST_F(BackendTest, GetSendsNoBodyAndNoContentType) {
  Serve([](const RawRequest& req) { return SealedAnswer(req, 200, Json{{"ok", true}}); });
  ValueOf(Call({"get",
                "/me/badges?ignored=1",
                {{"b", "2"}, {"a", "1"}, {"c", ""}},
                Json{{"ignored", true}},
                std::nullopt,
                "dev-1"}));
  ValueOf(Call({"GET", "/me", {}, std::nullopt, std::nullopt, "dev-1"}));
  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/api/v1/me/badges?a=1&b=2");
  EXPECT_EQ(reqs[0].HeaderNames(), (Names{"Host", "accept", "x-device-id", "x-client"}));
  EXPECT_EQ(reqs[0].body, "");
  EXPECT_EQ(reqs[1].target, "/api/v1/me");  // no "?" for an empty query
}

// A method other than GET has a sealed body even if the caller gave none, so the server can open
// it like any other. The methods are given in mixed case on purpose; "delete" must be treated as
// DELETE.
TEST_F(BackendTest, MissingBodyIsSealedAsEmptyObject) {
  Serve([](const RawRequest& req) {
    auto body = testing::OpenRequest(req);
    return SealedAnswer(req, 200, Json{{"ok", true}, {"got", body ? *body : Json("unopened")}});
  });
  for (const auto& method : {"POST", "delete", "PUT"}) {
    const Json got = ValueOf(Call({method, "/memos/1", {}, std::nullopt, "", "d"}));
    EXPECT_EQ(got["got"], Json::object()) << method;
  }
  for (const auto& req : server_->requests()) {
    // An empty token is still a token at this level (the command maps "" to none).
    EXPECT_EQ(*req.Header("authorization"), "Bearer ") << req.method;
  }
}

TEST_F(BackendTest, PathIsEscapedForTheUrlButSealedAsGiven) {
  Serve([](const RawRequest& req) {
    // The server seals for the path as it was meant, unescaped.
    RawRequest meant = req;
    // The client opens the answer for the path it was given, trimmed but not escaped. Sealing for
    // the target as received, with its "%E8%B4%A7%20", would bind the answer to a different path
    // and it would not open.
    meant.target = "/api/v1/货 主/1";
    return SealedAnswer(meant, 200, Json{{"ok", true}});
  });
  ValueOf(Call({"POST", " /货 主/1 ", {}, Json::object(), std::nullopt, "d"}));
  EXPECT_EQ(server_->requests().at(0).target, "/api/v1/%E8%B4%A7%20%E4%B8%BB/1");
}

// Covers the three stages at which a call can end before the wire: a path or method that is not
// valid, a payload that cannot be sealed because "\xff" is not UTF-8, and a header value with
// control characters, which HttpClient::Send completes with no answer. That last one therefore
// carries the ordinary network error text.
TEST_F(BackendTest, FailuresBeforeSendingSendNothing) {
  Serve([](const RawRequest& req) { return SealedAnswer(req, 200, Json{{"ok", true}}); });
  struct Case {
    CallRequest req;
    std::string want;
  };
  const Case cases[] = {
      {{"GET", "orders", {}, {}, {}, "d"}, "0:接口地址无效"},
      {{"GET", "/a/../b", {}, {}, {}, "d"}, "0:接口地址无效"},
      {{"", "/orders", {}, {}, {}, "d"}, "0:接口地址无效"},
      {{"GE T", "/orders", {}, {}, {}, "d"}, "0:接口地址无效"},
      {{"POST", "/x", {}, Json{{"s", "\xff"}}, {}, "d"}, "0:加密失败"},
      // Values that are not valid header values never reach the wire.
      {{"GET", "/x", {}, {}, "tok\r\nx-admin: 1", "d"}, "0:网络连接失败，请稍后再试"},
      {{"GET", "/x", {}, {}, {}, "dev\n"}, "0:网络连接失败，请稍后再试"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(Call(c.req)), c.want) << c.req.method;
  // The error texts alone would not prove that nothing was sent, so the server's own list is
  // checked after all cases have run.
  EXPECT_TRUE(server_->requests().empty());
}

// A payload counts only if its envelope opens. Otherwise the payload is taken as empty and the
// status chooses the text, so the plain "boom" and "bad" messages never show. The sealed 403 is
// the contrast: its message is used, trimmed. The last two lines of the handler serve "/other",
// which no condition above them matches.
TEST_F(BackendTest, AnswersThatDoNotOpenLeaveTheStatusToDecide) {
  // The envelope accepts a difference of at most 300 seconds, so a clock 301 seconds behind is
  // just outside. Time that passes during the test only widens the gap, which keeps the result
  // stable.
  const auto stale = [] { return now_secs() - 301; };
  Serve([&](const RawRequest& req) -> RawResponse {
    const std::string p = req.Path();
    if (p == "/api/v1/plain500") return PlainAnswer(500, R"({"ok":false,"message":"boom"})");
    if (p == "/api/v1/plain401") return PlainAnswer(401, R"({"ok":false,"message":"bad"})");
    if (p == "/api/v1/html") return PlainAnswer(502, "<html>bad gateway</html>");
    if (p == "/api/v1/empty") return PlainAnswer(200, "");
    if (p == "/api/v1/stale") return SealedAnswer(req, 200, Json{{"ok", true}}, stale);
    if (p == "/api/v1/sealed403") {
      return SealedAnswer(req, 403, Json{{"ok", false}, {"message", " 无权限 "}});
    }
    RawRequest other = req;  // sealed for another endpoint
    other.target = "/api/v1/elsewhere";
    return SealedAnswer(other, 200, Json{{"ok", true}});
  });
  struct Case {
    const char* path;
    std::optional<std::string> token;
    std::string want;
  };
  const Case cases[] = {
      {"/plain500", {}, "500:请求失败（500）"}, {"/plain401", "t", "401:登录已失效，请重新登录"},
      {"/plain401", {}, "401:账号或密码错误"},  {"/html", {}, "502:请求失败（502）"},
      {"/empty", {}, "200:请求失败（200）"},    {"/stale", {}, "200:请求失败（200）"},
      {"/other", {}, "200:请求失败（200）"},    {"/sealed403", {}, "403:无权限"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(Call({"GET", c.path, {}, {}, c.token, "d"})), c.want) << c.path;
  }
}

TEST_F(BackendTest, NoAnswerIsANetworkFailure) {
  // A port nobody listens on: take one from a server that is then stopped.
  Serve([](const RawRequest& req) { return SealedAnswer(req, 200, Json{{"ok", true}}); });
  // The address has to be copied before the reset, since it is read from the server that the next
  // line destroys.
  const std::string closed = server_->origin() + "/api/v1";
  server_.reset();
  backend_.base_url = closed;
  EXPECT_EQ(ErrorOf(Call({"GET", "/me", {}, {}, {}, "d"})), "0:网络连接失败，请稍后再试");

  // A server whose certificate comes from a CA outside the trusted list.
  testing::TlsServer foreign(testing::TestPki::Make("Foreign CA"), [](const RawRequest& req) {
    return SealedAnswer(req, 200, Json{{"ok", true}});
  });
  backend_.base_url = foreign.origin() + "/api/v1";
  EXPECT_EQ(ErrorOf(Call({"GET", "/me", {}, {}, {}, "d"})), "0:网络连接失败，请稍后再试");
  // The handshake fails at the certificate, so the request must not have left the client; the
  // error text alone would look the same if it had.
  EXPECT_TRUE(foreign.requests().empty());
}

TEST_F(BackendTest, TheCarriedListIsTheOnlyTrust) {
  // A client with the carried list does not trust this run's CA...
  Serve([](const RawRequest& req) { return SealedAnswer(req, 200, Json{{"ok", true}}); });
  // Built with default options, so ca_pem is unset and the carried list applies. The client_ of
  // the fixture can reach the server of this run, so the failure below comes from the trust list
  // and not from the server.
  HttpClient carried;
  EXPECT_EQ(ErrorOf(call_and_wait(carried, backend_, {"GET", "/me", {}, {}, {}, "d"})),
            "0:网络连接失败，请稍后再试");
  EXPECT_NE(carried_roots().find("-----BEGIN CERTIFICATE-----"), std::string_view::npos);

#ifdef KORVANE_DEV_SECRETS_DIR
  // ...but trusts the build's own CA, which is carried inside the program.
  auto slurp = [](const std::string& path) {
    // A file that cannot be opened gives an empty text instead of an error; the skip below relies
    // on that.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const std::string dir = KORVANE_DEV_SECRETS_DIR;
  testing::TestPki dev{slurp(dir + "/ca.pem"), slurp(dir + "/server.pem"),
                       slurp(dir + "/server.key")};
  // Skipping ends the test here, but the checks above have already run and still count.
  if (dev.cert_pem.empty()) GTEST_SKIP() << "no dev certificate in this build";
  testing::TlsServer dev_server(dev, [](const RawRequest& req) {
    return SealedAnswer(req, 200, Json{{"ok", true}});
  });
  // A separate Backend is needed because backend_ points at the server started by Serve, which
  // presents a certificate from this run's CA.
  Backend b{dev_server.origin() + "/api/v1", testing::TestKey(), {}};
  ValueOf(call_and_wait(carried, b, {"GET", "/me", {}, {}, {}, "d"}));
#endif
}

TEST_F(BackendTest, RedirectsAreFollowedUpToTen) {
  Serve([](const RawRequest& req) -> RawResponse {
    // /api/v1/hops/<n>/<left>: redirect until nothing is left, then answer
    // sealed for the path the call was made to, /api/v1/hops/<n>/<n>.
    const std::string p = req.Path();
    // For "/api/v1/hops/10/3" the base is "/api/v1/hops/10" and 3 redirects are left.
    const std::string base = p.substr(0, p.rfind('/'));
    const int left = std::stoi(p.substr(p.rfind('/') + 1));
    if (left == 0) {
      RawRequest first = req;
      // Rebuilds the path of the original call by repeating the last segment of the base:
      // "/api/v1/hops/10" gives "/api/v1/hops/10/10". The client opens the answer for the path it
      // called, not for the one the redirects ended at, so sealing for "/api/v1/hops/10/0" would
      // fail.
      first.target = base + base.substr(base.rfind('/'));
      return SealedAnswer(first, 200, Json{{"ok", true}});
    }
    RawResponse r;
    r.status = 302;
    r.headers = {{"Location", base + "/" + std::to_string(left - 1)}};
    return r;
  });
  ValueOf(Call({"GET", "/hops/10/10", {}, {}, {}, "d"}));
  // Ten redirects mean eleven requests: the first one plus one for each hop, from 10 down to 0.
  EXPECT_EQ(server_->requests().size(), 11u);
  // The eleventh redirect is not followed, and the call ends as having no answer: status 0 and not
  // 302.
  EXPECT_EQ(ErrorOf(Call({"GET", "/hops/11/11", {}, {}, {}, "d"})), "0:网络连接失败，请稍后再试");
}

TEST_F(BackendTest, TimeOutCoversTheWholeAnswer) {
  using namespace std::chrono_literals;
  // The limit of one second is far below both five-second delays, so the two slow paths must run
  // into it. One delays the whole answer and the other only the body, and they fail differently:
  // without headers there is no status, with them the 200 is known but the unfinished body yields
  // no payload.
  Serve(
      [](const RawRequest& req) {
        RawResponse r = SealedAnswer(req, 200, Json{{"ok", true}});
        if (req.Path() == "/api/v1/slow-start") r.delay = 5s;
        if (req.Path() == "/api/v1/slow-body") r.body_delay = 5s;
        return r;
      },
      1000ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(Call({"GET", "/slow-start", {}, {}, {}, "d"})), "0:网络连接失败，请稍后再试");
  // The headers came, the body did not: an answer without payload.
  EXPECT_EQ(ErrorOf(Call({"GET", "/slow-body", {}, {}, {}, "d"})), "200:请求失败（200）");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // cut short, not waited out
  // A request that timed out must leave the client usable for the next one.
  ValueOf(Call({"GET", "/fast", {}, {}, {}, "d"}));
}

TEST_F(BackendTest, ManyCallsInFlightOnOneIoThreadOverReusedConnections) {
  constexpr int kCalls = 20;
  std::mutex mu;
  std::condition_variable cv;
  // Counts the arrivals; together with all_arrived it is guarded by mu, as the handlers for
  // different requests run at the same time.
  int waiting = 0;
  bool all_arrived = false;
  Serve([&](const RawRequest& req) {
    // Answer only once every call is in flight at the same time.
    std::unique_lock lock(mu);
    if (++waiting == kCalls) all_arrived = true;
    cv.notify_all();
    // The wait releases the lock, so the other handlers can come in and count themselves. If the
    // client held calls back, the wait would end after 10 seconds with false, "ok" would be false
    // and the test would fail instead of hanging.
    const bool together = cv.wait_for(lock, std::chrono::seconds(10), [&] { return all_arrived; });
    return SealedAnswer(req, 200, Json{{"ok", together}, {"path", req.Path()}});
  });

  std::mutex results_mu;
  std::set<std::thread::id> threads;
  // Sized up front, because the callbacks fill the promises by index from the I/O thread, in
  // whatever order the answers arrive.
  std::vector<std::promise<CallResult>> done(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    // The callback takes i by value, since the loop variable moves on before the answer comes. The
    // other captures are references to locals; the loop below waits for all the futures, so these
    // locals outlive the callbacks.
    call(*client_, backend_, {"GET", "/n/" + std::to_string(i), {}, {}, {}, "d"},
         [&, i](CallResult r) {
           {
             std::lock_guard lock(results_mu);
             threads.insert(std::this_thread::get_id());
           }
           done[i].set_value(std::move(r));
         });
  }
  for (int i = 0; i < kCalls; ++i) {
    const Json got = ValueOf(done[i].get_future().get());
    EXPECT_EQ(got["path"], "/api/v1/n/" + std::to_string(i));
  }
  // Read without the lock: every insert happens before its promise is set, and all the futures
  // have been read by now. A single id in the set means that the 20 callbacks shared the client's
  // I/O thread.
  EXPECT_EQ(threads, std::set<std::thread::id>{client_->io_thread_id()});

  // Later calls reuse the pooled connections: no new handshakes.
  const int handshakes = server_->handshakes();
  EXPECT_LE(handshakes, kCalls);
  // Further requests take the count past 20, so the comparison in the handler no longer matches;
  // with the flag set, their wait ends at once.
  all_arrived = true;
  for (int i = 0; i < 5; ++i) ValueOf(Call({"GET", "/again", {}, {}, {}, "d"}));
  EXPECT_EQ(server_->handshakes(), handshakes);
}

TEST_F(BackendTest, SequentialCallsShareOneConnection) {
  Serve([](const RawRequest& req) { return SealedAnswer(req, 200, Json{{"ok", true}}); });
  for (int i = 0; i < 10; ++i) {
    // Alternates POST and GET, so one connection has to serve both methods. The body given to the
    // GETs is ignored, and the single handshake counted below covers all ten calls.
    ValueOf(Call({i % 2 ? "GET" : "POST", "/x", {}, Json{{"i", i}}, "t", "d"}));
  }
  EXPECT_EQ(server_->handshakes(), 1);
}

// Runs the same requests twice: first in a row through client_, then one by one through a client
// made for that request alone. Whatever the server saw the second time is the expected value for
// the first. The requests go straight to HttpClient, without sealing, to compare raw bytes.
TEST_F(BackendTest, ReusedHandlesSendEachRequestAsANewClientWould) {
  // Finished requests leave their easy handle for the next one; nothing of
  // a request (method, body, headers, reading the answer) may carry over.
  Serve([](const RawRequest& req) {
    // Echoes the request, so the answer has a text different for each request and is not empty;
    // the check on keep_body below depends on that.
    return PlainAnswer(200, req.method + " " + req.target + " " + req.body);
  });
  const std::string o = server_->origin();
  // The order matters, as each entry is followed by one that would show a leftover: a PUT with
  // body, headers and a dropped answer before a bare GET, and a body that is present but empty
  // after requests with none.
  const HttpRequest sequence[] = {
      {"PUT", o + "/put", {{"x-a", "1"}, {"content-type", "text/plain"}}, "put body", false},
      {"GET", o + "/get", {}, std::nullopt, true},
      {"POST", o + "/post", {{"accept", "application/json"}}, "{}", true},
      {"DELETE", o + "/delete", {{"x-b", ""}}, std::nullopt, true},
      {"PATCH", o + "/patch", {}, "patch body", true},
      {"GET", o + "/get-again", {{"x-a", "2"}}, std::nullopt, true},
      {"PUT", o + "/put-empty", {}, "", true},
      {"OPTIONS", o + "/options", {}, std::nullopt, true},
  };
  std::vector<HttpResponse> answers;
  for (const HttpRequest& r : sequence) answers.push_back(client_->SendAndWait(r));
  // Copied before the second pass, which adds its own requests to the same server.
  const std::vector<RawRequest> reused = server_->requests();
  ASSERT_EQ(reused.size(), std::size(sequence));

  for (std::size_t i = 0; i < std::size(sequence); ++i) {
    const HttpRequest& r = sequence[i];
    SCOPED_TRACE(r.method + " " + r.url);
    HttpClientOptions opts;
    // The default list does not trust the CA of this run, so a fresh client needs it explicitly to
    // connect at all.
    opts.ca_pem = testing::RunPki().ca_pem;
    HttpClient fresh(opts);
    const HttpResponse fresh_answer = fresh.SendAndWait(r);
    const RawRequest& got = reused[i];
    // SendAndWait has returned and nothing else is in flight, so the last request on the server is
    // the one just sent.
    const RawRequest want = server_->requests().back();
    EXPECT_EQ(got.method, want.method);
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.headers, want.headers);
    EXPECT_EQ(got.body, want.body);
    EXPECT_EQ(answers[i].status, 200);
    EXPECT_EQ(answers[i].body, fresh_answer.body);
    EXPECT_EQ(answers[i].body.empty(), !r.keep_body);
  }
  // Spot checks that the comparison is not between two equally wrong sides.
  EXPECT_EQ(reused[1].body, "");
  EXPECT_EQ(reused[1].Header("content-type"), nullptr);
  EXPECT_EQ(reused[1].Header("x-a"), nullptr);
  EXPECT_EQ(reused[3].Header("Content-Length"), nullptr);
  EXPECT_EQ(reused[6].method, "PUT");
  // An empty body is still a body and is sent with length 0, whereas the DELETE above, with no
  // body at all, has no length header.
  EXPECT_EQ(*reused[6].Header("Content-Length"), "0");
  EXPECT_EQ(reused[7].method, "OPTIONS");
}

// Checks the promise made by the destructor of HttpClient: a request in flight completes with no
// answer instead of leaving its callback uncalled. The loop waits until the server has the
// request, so the call is truly under way when the client goes.
TEST_F(BackendTest, StoppingTheClientEndsCallsInFlight) {
  using namespace std::chrono_literals;
  Serve([](const RawRequest& req) {
    RawResponse r = SealedAnswer(req, 200, Json{{"ok", true}});
    r.delay = 10s;
    return r;
  });
  std::promise<CallResult> done;
  call(*client_, backend_, {"GET", "/slow", {}, {}, {}, "d"},
       [&](CallResult r) { done.set_value(std::move(r)); });
  while (server_->requests().empty()) std::this_thread::sleep_for(5ms);
  // Destroyed from the test's own thread, as the destructor must not run on the I/O thread. The
  // handler's answer is held for 10 seconds, so the callback normally runs because of this line.
  client_.reset();
  EXPECT_EQ(ErrorOf(done.get_future().get()), "0:网络连接失败，请稍后再试");
}

}  // namespace
}  // namespace gateway
