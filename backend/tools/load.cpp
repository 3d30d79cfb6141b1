// Load generator of the backend benchmarks: many concurrent clients, each
// with its own account and kept-alive connection, making sealed calls.
// Every client connects and makes one unmeasured call first; then all start
// together. Prints key=value lines.
//
//   korvane-backend-load --port N --ca PEM --key-file FILE --db FILE
//                        [--clients 200] [--calls 50]
//       alternating GET /me/badges and POST /me/work-status; afterwards
//       every account's work status must be the last one its client wrote.
//   korvane-backend-load --mode claims --port N --ca PEM --key-file FILE --db FILE
//                        [--clients 200] [--calls 5] [--loads 500]
//       every client presses "更新货源" (POST /orders/claim-feed) `calls`
//       times in a row against a pool of `loads` loads; afterwards no load
//       may have gone to two employees, no employee may have been served
//       twice, and the pool must be handed out as far as the claims reach.
//   korvane-backend-load --mode todos --port N --ca PEM --key-file FILE --db FILE
//                        [--clients 50] [--calls 20] [--leads 20000] [--orders 5000]
//                        [--list-limit 20]
//       fills the database with `leads` leads and `orders` orders shared out
//       among `clients` employees, in every state a to-do comes from; then
//       one caller at a time asks GET /me/todos for each employee in turn,
//       `calls` rounds, so that each figure is one sealed round trip and not
//       a wait in a queue. Every answer must list lead to-dos, no lane more
//       than the service's limit, and counts no smaller than the lists.
//   korvane-backend-load --mode drivers --port N --ca PEM --key-file FILE --db FILE
//                        [--calls 300] [--drivers 20000] [--trips 200000]
//       fills the database with `drivers` drivers and `trips` runs over the
//       last ninety days; then one client asks GET /drivers/match (every
//       shape of question the finder sends) and GET /drivers/search (names,
//       plates, number digits, with an order's route) in turn, `calls` times
//       each. Every answer must stay within its limit, and a match on a
//       route must find drivers. Prints percentiles per route.
//   korvane-backend-load --mode performance --port N --ca PEM --key-file FILE --db FILE
//                        [--clients 50] [--calls 20]
//       fills the database with a year of history for `clients` employees
//       (two approved deals and five follow-ups per workday, manual deals,
//       pending and rejected ones, a punched day per workday); then one
//       caller at a time asks GET /me/performance and GET /attendance/month
//       (this month, then a month of the past year in turn) for each
//       employee, `calls` rounds. Every answer must hold the employee's
//       deals and a whole month. Prints percentiles per route.
//
// The bench accounts (and loads) are written straight into the service's
// database (with a cheap hash so that 200 logins stay quick); afterwards
// the database is checked, integrity included.
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/attendance/attendance.h"
#include "backend/auth/accounts.h"
#include "backend/core/db.h"
#include "backend/leads/leads.h"
#include "backend/orders/orders.h"
#include "gateway/envelope.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

struct Settings {
  std::string mode = "calls";
  int loads = 500;
  int leads = 20000;    // todos
  int orders = 5000;    // todos
  int list_limit = 20;  // todos: the service's --todo-list-limit
  int drivers = 20000;  // drivers
  int trips = 200000;   // drivers
  int warmup = 1;       // unmeasured calls per client before the start
  int port = 0;
  std::string ca;
  std::string key_file;
  std::string db;
  int clients = 200;
  int calls = 50;
};

std::string StatusFor(int client, int call) {
  return ((client + call / 2) % 2) != 0 ? "resting" : "accepting";
}

std::string Username(int client) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "bench%03d", client);
  return buf;
}

struct ClientResult {
  std::vector<int64_t> latencies_us;
  int errors = 0;
  std::string first_error;
  std::map<int, int> statuses;          // claims: HTTP status -> count
  std::vector<int64_t> claimed_orders;  // claims: order ids in the answers
  int served = 0;                       // claims: answers that handed out loads
};

class Caller {
 public:
  Caller(const Settings& s, const gateway::EnvelopeKey& key, std::string device)
      : client_("localhost", s.port), key_(key), device_(std::move(device)) {
    // The certificate names localhost; connect by address so a machine without
    // an /etc/hosts entry for it can still run the load.
    client_.set_hostname_addr_map({{"localhost", "127.0.0.1"}});
    client_.set_ca_cert_path(s.ca.c_str());
    client_.enable_server_certificate_verification(true);
    client_.set_keep_alive(true);
    // As the desktop client's libcurl does: without it the body of a POST
    // waits on the service's delayed acknowledgement of the headers.
    client_.set_tcp_nodelay(true);
    client_.set_connection_timeout(20);
    client_.set_read_timeout(20);
  }

  // Answers the opened payload when the call succeeded. `status` gets the
  // HTTP status, 0 without an answer.
  std::optional<Json> Call(const std::string& method, const std::string& path, const Json& body,
                           const std::string& token, std::string& error, int* status = nullptr) {
    if (status != nullptr) *status = 0;
    const std::string api_path = "/api/v1" + path;
    // Envelopes are bound to the path without its query.
    const std::string bound_path = api_path.substr(0, api_path.find('?'));
    httplib::Headers headers = {
        {"accept", "application/json"}, {"x-device-id", device_}, {"x-client", "desktop"}};
    if (!token.empty()) headers.emplace("authorization", "Bearer " + token);
    httplib::Result res = [&] {
      if (method == "GET") return client_.Get(api_path, headers);
      auto sealed = gateway::seal(key_, method, bound_path, body);
      std::string text = std::holds_alternative<Json>(sealed) ? std::get<Json>(sealed).dump() : "";
      return client_.Post(api_path.c_str(), headers, text, "application/json");
    }();
    if (!res) {
      error = "no answer: " + httplib::to_string(res.error());
      return std::nullopt;
    }
    if (status != nullptr) *status = res->status;
    Json envelope = Json::parse(res->body, nullptr, false);
    auto payload = gateway::open(key_, method, bound_path, envelope);
    if (res->status != 200 || !payload || payload->value("ok", false) != true) {
      error = "status " + std::to_string(res->status) +
              (payload ? " " + payload->value("message", std::string()) : std::string(" unsealed"));
      return std::nullopt;
    }
    return payload;
  }

 private:
  httplib::SSLClient client_;
  const gateway::EnvelopeKey& key_;
  std::string device_;
};

bool CheckWorkStatus(const Settings& s, backend::Database& db);
void FillWorkbench(const Settings& s, backend::Connection& conn);
void FillDrivers(const Settings& s, backend::Connection& conn, int64_t employee_id);
void FillPerformance(const Settings& s, backend::Connection& conn);
int MeasurePerformance(const Settings& s, const gateway::EnvelopeKey& key,
                       const std::vector<std::string>& tokens, backend::Database& db);
int MeasureDrivers(const Settings& s, const gateway::EnvelopeKey& key, const std::string& token,
                   backend::Database& db);
int MeasureTodos(const Settings& s, const gateway::EnvelopeKey& key,
                 const std::vector<std::string>& tokens, backend::Database& db);
bool CheckClaims(const Settings& s, backend::Database& db,
                 const std::vector<ClientResult>& results);

int Run(const Settings& s) {
  std::ifstream in(s.key_file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string key_text = ss.str();
  while (!key_text.empty() && std::isspace(static_cast<unsigned char>(key_text.back()))) {
    key_text.pop_back();
  }
  auto key = gateway::EnvelopeKey::FromText(key_text);
  if (!key) {
    std::cerr << "bad key file\n";
    return 2;
  }

  backend::Database db(s.db);
  {
    auto conn = db.Acquire();
    for (int i = 0; i < s.clients; ++i) {
      if (backend::FindEmployee(*conn, Username(i))) continue;
      backend::CreateEmployee(*conn,
                              {Username(i), "压测员工" + std::to_string(i), "sales", false,
                               std::nullopt, "[]", "bench-password"},
                              1000, 0);
    }
    if (s.mode == "claims") {
      // A fresh pool of bench loads; loads of an earlier run stay with
      // whoever claimed them.
      backend::Transaction tx(*conn);
      conn->Prepare("DELETE FROM orders WHERE employee_id IS NULL").Run();
      for (int i = 0; i < s.loads; ++i) {
        backend::Order load;
        load.status = backend::order_status::kPool;
        load.order_no = "BENCH" + std::to_string(i);
        load.origin = "临沂";
        load.dest = "上海";
        load.contact_phone = "13800138000";
        load.created_at = i;
        load.status_updated_at = i;
        backend::InsertOrder(*conn, load);
      }
      tx.Commit();
    }
    if (s.mode == "todos") FillWorkbench(s, *conn);
    if (s.mode == "drivers") FillDrivers(s, *conn, backend::FindEmployee(*conn, Username(0))->id);
    if (s.mode == "performance") FillPerformance(s, *conn);
  }
  const bool claims = s.mode == "claims";

  std::vector<ClientResult> results(static_cast<size_t>(s.clients));
  std::vector<std::string> tokens(static_cast<size_t>(s.clients));
  // Sign in first (not measured).
  for (int i = 0; i < s.clients; ++i) {
    Caller caller(s, *key, "bench-device-" + std::to_string(i));
    std::string error;
    auto answer =
        caller.Call("POST", "/auth/login",
                    {{"username", Username(i)}, {"password", "bench-password"}}, "", error);
    if (!answer) {
      std::cerr << "login of " << Username(i) << " failed: " << error << "\n";
      return 1;
    }
    tokens[static_cast<size_t>(i)] = (*answer)["token"];
  }

  {
    // Fold the set-up writes (accounts, loads, sessions) into the database
    // file now, so that no measured commit pays for that checkpoint.
    auto conn = db.Acquire();
    conn->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  if (s.mode == "todos") return MeasureTodos(s, *key, tokens, db);
  if (s.mode == "drivers") return MeasureDrivers(s, *key, tokens[0], db);
  if (s.mode == "performance") return MeasurePerformance(s, *key, tokens, db);

  // Clients wait for the start blocked, not spinning: spinning ones would
  // starve those still warming up, and a connection left idle past the
  // service's keep-alive time is closed under it.
  std::latch connected(s.clients);
  std::latch start_line(s.clients + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < s.clients; ++i) {
    threads.emplace_back([&, i] {
      Caller caller(s, *key, "bench-device-" + std::to_string(i));
      auto& r = results[static_cast<size_t>(i)];
      r.latencies_us.reserve(static_cast<size_t>(s.calls));
      // Connect (TLS handshake) with one unmeasured call; the rest of the
      // warm-up calls go out together, so that the service has been through
      // a burst like the measured one (a fresh process is slow on its first).
      auto warm_up = [&] {
        std::string warm_error;
        if (r.errors == 0 && !caller.Call("GET", claims ? "/orders/claim-feed" : "/me/badges", {},
                                          tokens[static_cast<size_t>(i)], warm_error)) {
          ++r.errors;
          r.first_error = "warm-up: " + warm_error;
        }
      };
      warm_up();
      connected.arrive_and_wait();
      for (int w = 1; w < s.warmup; ++w) warm_up();
      start_line.arrive_and_wait();
      for (int j = 0; j < s.calls; ++j) {
        std::string error;
        auto start = Clock::now();
        std::optional<Json> answer;
        if (claims) {
          int status = 0;
          answer = caller.Call("POST", "/orders/claim-feed", Json::object(),
                               tokens[static_cast<size_t>(i)], error, &status);
          auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
          r.latencies_us.push_back(us.count());
          ++r.statuses[status];
          if (answer) {
            ++r.served;
            for (const auto& item : (*answer)["items"]) r.claimed_orders.push_back(item["id"]);
          } else if (status != 409 && status != 429) {
            // Too early and an empty pool are the expected refusals.
            if (r.errors++ == 0) r.first_error = error;
          }
          continue;
        }
        if (j % 2 == 0) {
          answer = caller.Call("GET", "/me/badges", {}, tokens[static_cast<size_t>(i)], error);
        } else {
          answer = caller.Call("POST", "/me/work-status", {{"workStatus", StatusFor(i, j)}},
                               tokens[static_cast<size_t>(i)], error);
        }
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        r.latencies_us.push_back(us.count());
        if (!answer) {
          if (r.errors++ == 0) r.first_error = error;
        }
      }
    });
  }
  start_line.arrive_and_wait();
  auto start = Clock::now();
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<int64_t> all;
  int errors = 0;
  std::string first_error;
  for (const auto& r : results) {
    all.insert(all.end(), r.latencies_us.begin(), r.latencies_us.end());
    errors += r.errors;
    if (first_error.empty()) first_error = r.first_error;
  }
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) {
    if (all.empty()) return 0.0;
    size_t idx = static_cast<size_t>(p * static_cast<double>(all.size() - 1) + 0.5);
    return static_cast<double>(all[idx]) / 1000.0;
  };

  std::string integrity;
  {
    auto conn = db.Acquire();
    auto q = conn->Prepare("PRAGMA integrity_check");
    if (q.Next()) integrity = q.Text(0);
  }
  std::printf("clients=%d\ncalls_per_client=%d\ntotal_calls=%zu\nerrors=%d\n", s.clients, s.calls,
              all.size(), errors);
  std::printf("seconds=%.3f\nthroughput=%.1f\n", seconds,
              seconds > 0 ? static_cast<double>(all.size()) / seconds : 0.0);
  std::printf("p50_ms=%.2f\np90_ms=%.2f\np99_ms=%.2f\nmax_ms=%.2f\n", pct(0.50), pct(0.90),
              pct(0.99), all.empty() ? 0.0 : static_cast<double>(all.back()) / 1000.0);
  std::printf("integrity=%s\n", integrity.c_str());
  if (!first_error.empty()) std::printf("first_error=%s\n", first_error.c_str());
  return claims ? CheckClaims(s, db, results) && errors == 0 && integrity == "ok" ? 0 : 1
         : CheckWorkStatus(s, db) && errors == 0 && integrity == "ok" ? 0
                                                                      : 1;
}

std::string Percentiles(std::vector<int64_t> latencies_us) {
  std::sort(latencies_us.begin(), latencies_us.end());
  auto pct = [&](double p) {
    if (latencies_us.empty()) return 0.0;
    size_t idx = static_cast<size_t>(p * static_cast<double>(latencies_us.size() - 1) + 0.5);
    return static_cast<double>(latencies_us[idx]) / 1000.0;
  };
  char buf[160];
  std::snprintf(buf, sizeof buf, "p50_ms=%.2f\np90_ms=%.2f\np99_ms=%.2f\nmax_ms=%.2f\n", pct(0.50),
                pct(0.90), pct(0.99),
                latencies_us.empty() ? 0.0 : static_cast<double>(latencies_us.back()) / 1000.0);
  return buf;
}

// The leads and orders of the bench accounts, dated from the system clock
// as the service reads it, in the states the workbench makes to-dos of:
// per employee a tenth of the leads waiting for feedback (holds from an
// hour to two days away), most followed up (pool deadlines over fifteen
// days, one in five with an agreed time from two days ago to five days
// ahead), some a1 leads claimed; orders followed in every stage (deadlines
// near and far, callbacks due, a deal sent back), pending and ended.
void FillWorkbench(const Settings& s, backend::Connection& conn) {
  using namespace backend;
  constexpr int64_t kHour = 3600;
  constexpr int64_t kDay = 86400;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::vector<int64_t> staff;
  for (int i = 0; i < s.clients; ++i) staff.push_back(FindEmployee(conn, Username(i))->id);
  Transaction tx(conn);
  int64_t phone = 13000000000LL;
  for (int i = 0; i < s.leads; ++i) {
    const int n = i / s.clients;  // the employee's n-th lead
    Lead l;
    l.employee_id = staff[static_cast<size_t>(i % s.clients)];
    l.channel = n % 10 == 9 ? "a1" : std::string(1, static_cast<char>('a' + n % 5));
    l.contact_name = "压测货主" + std::to_string(i);
    l.contact_phone = std::to_string(++phone);
    l.origin = "临沂";
    l.dest = "上海";
    l.cargo_name = "日用百货";
    l.created_at = now - 20 * kDay;
    l.handed_at = now - 3 * kDay;
    const bool waiting = n % 10 == 0 || n % 20 == 9;
    if (waiting) {
      l.reclaim_kind = lead_kind::kHold;
      l.reclaim_at = now + kHour + (n * 7919 % 46) * kHour;
      l.handed_at = *l.reclaim_at - kLeadHoldPeriod;
    } else {
      l.reclaim_kind = lead_kind::kPool;
      l.reclaim_at = now + kHour + (n * 104729 % 359) * kHour;
    }
    const int64_t id = InsertLead(conn, l);
    if (waiting) continue;
    FeedbackInput in;
    in.result = n % 5 == 1 ? "booked" : "idle";
    if (n % 5 == 1) in.next_contact_at = now - 2 * kDay + (n * 31 % 168) * kHour;
    const int64_t f =
        InsertFeedback(conn, id, std::nullopt, *l.employee_id, in, *l.reclaim_at - kLeadPoolPeriod);
    conn.Prepare("UPDATE leads SET feedback_id = ? WHERE id = ?").With(f, id).Run();
  }
  for (int i = 0; i < s.orders; ++i) {
    const int n = i / s.clients;
    Order o;
    o.employee_id = staff[static_cast<size_t>(i % s.clients)];
    o.order_no = "BENCHTODO" + std::to_string(i);
    o.shipper_name = "压测货主" + std::to_string(i);
    o.origin = "临沂";
    o.dest = "上海";
    o.distance_km = 720;
    o.contact_phone = std::to_string(++phone);
    o.created_at = now - 2 * kDay;
    o.status_updated_at = now - kHour;
    o.logistics = std::string(stage::kInquiry);
    if (n % 5 == 0) {
      o.status = std::string(order_status::kPendingAccept);
      o.accept_deadline = now + (n % 180) * 60;
    } else if (n % 5 == 4) {
      o.status = std::string(order_status::kCompleted);
      o.logistics = std::string(stage::kDelivered);
    } else {
      static constexpr std::array<std::string_view, 5> kStages = {
          stage::kInquiry, stage::kDriverAssigned, stage::kLoading, stage::kInTransit,
          stage::kDelivered};
      o.status = std::string(order_status::kFollowing);
      o.logistics = std::string(kStages[static_cast<size_t>(n) % kStages.size()]);
      o.accepted_at = now - 6 * kHour;
      o.stage_started_at = now - (n * 37 % 300) * 60;
      if (n % 13 == 1) o.next_contact_at = now - kHour;
      if (n % 29 == 2) o.deal_reject_reason = "收款凭证看不清";
    }
    InsertOrder(conn, o);
  }
  tx.Commit();
}

// One sealed GET /me/todos at a time, each employee in turn.
int MeasureTodos(const Settings& s, const gateway::EnvelopeKey& key,
                 const std::vector<std::string>& tokens, backend::Database& db) {
  std::vector<std::unique_ptr<Caller>> callers;
  int errors = 0;
  std::string first_error;
  auto call = [&](int i, std::vector<int64_t>* latencies) {
    std::string error;
    auto start = Clock::now();
    auto answer = callers[static_cast<size_t>(i)]->Call("GET", "/me/todos", {},
                                                        tokens[static_cast<size_t>(i)], error);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    if (latencies != nullptr) latencies->push_back(us.count());
    if (answer) {
      // Listed per lane, and what each count covers.
      std::map<std::string, int64_t> listed;
      for (const auto& item : (*answer)["items"]) ++listed[item["lane"].get<std::string>()];
      bool sane = (*answer)["leadCount"].get<int64_t>() > 0;
      for (const char* lane : {"lead", "contact", "other"}) {
        const int64_t count = (*answer)[std::string(lane) + "Count"].get<int64_t>();
        sane = sane && listed[lane] <= count && listed[lane] <= s.list_limit;
      }
      if (sane) return;
      error = "an answer without lead to-dos or with a lane over its count";
    }
    if (errors++ == 0) first_error = error;
  };
  for (int i = 0; i < s.clients; ++i) {
    callers.push_back(std::make_unique<Caller>(s, key, "bench-device-" + std::to_string(i)));
    call(i, nullptr);  // connects; not measured
  }
  std::vector<int64_t> latencies;
  latencies.reserve(static_cast<size_t>(s.clients) * static_cast<size_t>(s.calls));
  auto start = Clock::now();
  for (int round = 0; round < s.calls; ++round) {
    for (int i = 0; i < s.clients; ++i) call(i, &latencies);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string integrity;
  {
    auto conn = db.Acquire();
    auto q = conn->Prepare("PRAGMA integrity_check");
    if (q.Next()) integrity = q.Text(0);
  }
  std::printf("employees=%d\nleads=%d\norders=%d\ntotal_calls=%zu\nerrors=%d\nseconds=%.3f\n",
              s.clients, s.leads, s.orders, latencies.size(), errors, seconds);
  std::printf("%s", Percentiles(latencies).c_str());
  std::printf("integrity=%s\n", integrity.c_str());
  if (!first_error.empty()) std::printf("first_error=%s\n", first_error.c_str());
  return errors == 0 && integrity == "ok" ? 0 : 1;
}

// The driver table of a busy company: `drivers` drivers, each with a home
// city and one or two usual places, and `trips` runs among thirty cities
// over the last ninety days; a few hundred of them in the bench employee's
// address book.
constexpr std::array<const char*, 30> kBenchCities = {
    "苏州", "成都", "临沂", "广州", "寿光", "义乌", "上海",   "武汉",   "郑州", "昆明",
    "北京", "天津", "西安", "长沙", "重庆", "南京", "杭州",   "深圳",   "青岛", "济南",
    "合肥", "南昌", "福州", "厦门", "沈阳", "长春", "哈尔滨", "石家庄", "太原", "南宁"};
constexpr std::array<const char*, 11> kBenchTypes = {
    "高栏", "厢式", "平板", "冷藏", "自卸", "罐车", "高低板", "飞翼车", "面包车", "集装箱", "爬梯"};
constexpr std::array<const char*, 5> kBenchLengths = {"4.2", "6.8", "9.6", "13", "17.5"};
constexpr std::array<const char*, 20> kBenchSurnames = {"王", "李", "张", "刘", "陈", "杨", "赵",
                                                        "黄", "周", "吴", "徐", "孙", "胡", "朱",
                                                        "高", "林", "何", "郭", "马", "罗"};
constexpr std::array<const char*, 16> kBenchGiven = {"建军", "志强", "海波", "立新", "大鹏", "长春",
                                                     "国庆", "红兵", "永刚", "德胜", "春生", "文斌",
                                                     "小龙", "明亮", "卫东", "振华"};
constexpr std::array<const char*, 10> kBenchPlates = {"苏E", "川A", "鲁Q", "粤A", "鲁G",
                                                      "浙G", "沪B", "鄂A", "豫A", "云A"};

std::string BenchPhone(int i) {
  return std::to_string(13000000000LL + int64_t{i} * 7919 % 999999937);
}

std::string BenchPlate(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s·%d%c%03d", kBenchPlates[static_cast<size_t>(i) % 10], i % 10,
                static_cast<char>('A' + (i / 10) % 26), (i * 37) % 1000);
  return buf;
}

void FillDrivers(const Settings& s, backend::Connection& conn, int64_t employee_id) {
  using namespace backend;
  constexpr int64_t kDay = 86400;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  {
    // A second run on the same database asks the same table again.
    auto q = conn.Prepare("SELECT COUNT(*) FROM drivers");
    if (q.Next() && q.Int(0) > 0) return;
  }
  Transaction tx(conn);
  std::vector<int64_t> ids;
  ids.reserve(static_cast<size_t>(s.drivers));
  for (int i = 0; i < s.drivers; ++i) {
    const size_t n = static_cast<size_t>(i);
    const std::string name = std::string(kBenchSurnames[n % kBenchSurnames.size()]) +
                             kBenchGiven[n / kBenchSurnames.size() % kBenchGiven.size()];
    conn.Prepare(
            "INSERT INTO drivers (name, phone, plate, vehicle_type, vehicle_length, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .With(name, BenchPhone(i), BenchPlate(i), kBenchTypes[n * 7 % kBenchTypes.size()],
              kBenchLengths[n * 3 % kBenchLengths.size()], now - 200 * kDay)
        .Run();
    ids.push_back(conn.LastInsertId());
    if (i % 50 == 0) {
      conn.Prepare(
              "INSERT INTO contacts (employee_id, kind, name, phone, plate, created_at, "
              "updated_at) VALUES (?, 'driver', ?, ?, ?, ?, ?)")
          .With(employee_id, name, BenchPhone(i), BenchPlate(i), now, now)
          .Run();
    }
  }
  const int64_t span = 90 * kDay;
  for (int t = 0; t < s.trips; ++t) {
    const size_t driver = static_cast<size_t>(t) % ids.size();
    const size_t run = static_cast<size_t>(t) / ids.size();
    const size_t home = driver * 13 % kBenchCities.size();
    const size_t away = (home + 1 + (driver * 7 + run / 4 % 2 * 11) % (kBenchCities.size() - 1)) %
                        kBenchCities.size();
    const bool out = run % 2 == 0;
    conn.Prepare(
            "INSERT INTO driver_trips (driver_id, origin, dest, vehicle_type, vehicle_length, "
            "shipper_phone, service_fee, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .With(ids[driver], kBenchCities[out ? home : away], kBenchCities[out ? away : home],
              kBenchTypes[driver * 7 % kBenchTypes.size()],
              kBenchLengths[driver * 3 % kBenchLengths.size()],
              t % 10 == 0 ? BenchPhone(1000000 + t % 997) : std::string(),
              t % 10 == 0 ? std::optional<double>(300 + t % 5 * 50) : std::nullopt,
              now - (static_cast<int64_t>(t) * 7919 % span))
        .Run();
  }
  tx.Commit();
}

// One client asks the finder's and the assignment dialog's questions in
// turn, every shape of each.
int MeasureDrivers(const Settings& s, const gateway::EnvelopeKey& key, const std::string& token,
                   backend::Database& db) {
  Caller caller(s, key, "bench-device-0");
  int errors = 0;
  std::string first_error;
  auto fail = [&](const std::string& why) {
    if (errors++ == 0) first_error = why;
  };
  auto city = [](int i) { return std::string(kBenchCities[static_cast<size_t>(i) % 30]); };
  auto query = [](const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string out;
    for (const auto& [k, v] : parts) {
      if (v.empty()) continue;
      out += (out.empty() ? "?" : "&") + k + "=" + httplib::detail::encode_query_param(v);
    }
    return out;
  };
  // Answers the number of items, -1 on failure.
  auto ask = [&](const std::string& path, size_t limit, std::vector<int64_t>* latencies) {
    std::string error;
    const auto start = Clock::now();
    auto answer = caller.Call("GET", path, {}, token, error);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    if (latencies != nullptr) latencies->push_back(us.count());
    if (!answer) {
      fail(path + ": " + error);
      return -1;
    }
    const size_t n = (*answer)["items"].size();
    if (n > limit) fail(path + ": " + std::to_string(n) + " items");
    return static_cast<int>(n);
  };
  auto match_path = [&](int i) {
    const std::string type = kBenchTypes[static_cast<size_t>(i) % kBenchTypes.size()];
    const std::string length = kBenchLengths[static_cast<size_t>(i) % kBenchLengths.size()];
    // A run that exists: driver i's first one out of home.
    const size_t driver = static_cast<size_t>(i) * 97 % static_cast<size_t>(s.drivers);
    const size_t home = driver * 13 % 30;
    const size_t away = (home + 1 + driver * 7 % 29) % 30;
    switch (i % 6) {
      case 0:
        return std::make_pair(query({{"origin", city(static_cast<int>(home))},
                                     {"dest", city(static_cast<int>(away))}}),
                              true);
      case 1:
        return std::make_pair(query({{"origin", city(static_cast<int>(home))},
                                     {"dest", city(static_cast<int>(away))},
                                     {"vehicleType", type},
                                     {"vehicleLength", length}}),
                              false);
      case 2:
        return std::make_pair(query({{"origin", city(i)}, {"vehicleLength", length}}), true);
      case 3:
        return std::make_pair(query({{"dest", city(i)}, {"vehicleType", type}}), true);
      case 4:
        return std::make_pair(query({{"vehicleType", type}, {"vehicleLength", length}}), true);
      default:
        return std::make_pair(std::string(), true);
    }
  };
  auto search_path = [&](int i) {
    std::string q;
    switch (i % 4) {
      case 0:
        q = std::string(kBenchSurnames[static_cast<size_t>(i) % kBenchSurnames.size()]) +
            kBenchGiven[static_cast<size_t>(i) % kBenchGiven.size()];
        break;
      case 1:
        q = BenchPlate(i * 31 % s.drivers).substr(0, 8);  // "苏E·3"
        break;
      case 2:
        q = BenchPhone(i * 131 % s.drivers).substr(3, 5);
        break;
      default:
        q = kBenchSurnames[static_cast<size_t>(i) % kBenchSurnames.size()];
    }
    return query({{"q", q},
                  {"origin", city(i)},
                  {"dest", city(i + 7)},
                  {"vehicleLength", kBenchLengths[static_cast<size_t>(i) % 5]}});
  };
  // Connects and warms the statement caches; not measured.
  ask("/drivers/match" + match_path(0).first, 50, nullptr);
  ask("/drivers/search" + search_path(0), 30, nullptr);
  std::vector<int64_t> match, search;
  // Per shape of question, to tell which one is slow.
  std::array<std::vector<int64_t>, 6> match_shapes;
  std::array<std::vector<int64_t>, 4> search_shapes;
  int empty_routes = 0;
  const auto start = Clock::now();
  for (int i = 0; i < s.calls; ++i) {
    const auto [path, may_be_empty] = match_path(i);
    const int found = ask("/drivers/match" + path, 50, &match_shapes[static_cast<size_t>(i % 6)]);
    match.push_back(match_shapes[static_cast<size_t>(i % 6)].back());
    if (found == 0 && !may_be_empty) ++empty_routes;
    if (found == 0 && i % 6 == 0) fail("no driver on a route that was run: " + path);
    ask("/drivers/search" + search_path(i), 30, &search_shapes[static_cast<size_t>(i % 4)]);
    search.push_back(search_shapes[static_cast<size_t>(i % 4)].back());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto pct = [](std::vector<int64_t> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return static_cast<double>(
               v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)]) /
           1000.0;
  };
  std::string integrity;
  {
    auto conn = db.Acquire();
    auto q = conn->Prepare("PRAGMA integrity_check");
    if (q.Next()) integrity = q.Text(0);
  }
  std::printf("drivers=%d\ntrips=%d\ntotal_calls=%zu\nerrors=%d\nseconds=%.3f\n", s.drivers,
              s.trips, match.size() + search.size(), errors, seconds);
  std::printf("match_p50_ms=%.2f\nmatch_p95_ms=%.2f\nmatch_max_ms=%.2f\n", pct(match, 0.5),
              pct(match, 0.95), pct(match, 1.0));
  std::printf("search_p50_ms=%.2f\nsearch_p95_ms=%.2f\nsearch_max_ms=%.2f\n", pct(search, 0.5),
              pct(search, 0.95), pct(search, 1.0));
  for (size_t k = 0; k < match_shapes.size(); ++k) {
    std::printf("match_shape%zu_p95_ms=%.2f\n", k, pct(match_shapes[k], 0.95));
  }
  for (size_t k = 0; k < search_shapes.size(); ++k) {
    std::printf("search_shape%zu_p95_ms=%.2f\n", k, pct(search_shapes[k], 0.95));
  }
  std::printf("match_empty_with_truck=%d\n", empty_routes);
  std::printf("integrity=%s\n", integrity.c_str());
  if (!first_error.empty()) std::printf("first_error=%s\n", first_error.c_str());
  return errors == 0 && integrity == "ok" ? 0 : 1;
}

// A year of one company's work as the performance page and the attendance
// calendar read it, dated back from the system clock: per employee and
// workday two approved deals (every tenth a manual one), five follow-ups
// and a punched day (late now and then), and a pending and a rejected deal
// per week.
void FillPerformance(const Settings& s, backend::Connection& conn) {
  using namespace backend;
  constexpr int64_t kHour = 3600;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  {
    // A second run on the same database reads the same history again.
    auto q = conn.Prepare("SELECT COUNT(*) FROM attendance_days");
    if (q.Next() && q.Int(0) > 0) return;
  }
  std::vector<int64_t> staff;
  for (int i = 0; i < s.clients; ++i) staff.push_back(FindEmployee(conn, Username(i))->id);
  const int64_t today = ChinaDay(now);
  Transaction tx(conn);
  int seq = 0;
  for (size_t e = 0; e < staff.size(); ++e) {
    for (int64_t day = today - 365; day <= today; ++day) {
      if (WeekdayIndex(day) >= 5) continue;
      const int64_t start = DayStart(day);
      for (int d = 0; d < 2 + (WeekdayIndex(day) == 2 ? 2 : 0); ++d) {
        // Wednesdays also bring a pending and a rejected deal.
        const bool approved = d < 2;
        const int64_t at = start + (10 + d * 3) * kHour + static_cast<int64_t>(e) * 37;
        if (at > now) continue;
        Order o;
        o.employee_id = staff[e];
        o.order_no = "BENCHPERF" + std::to_string(++seq);
        o.shipper_name = "压测货主" + std::to_string(seq % 500);
        o.contact_phone = std::to_string(13000000000LL + seq);
        o.origin = "昆山";
        o.dest = "成都";
        o.status = std::string(approved ? order_status::kCompleted : order_status::kFollowing);
        o.logistics = std::string(stage::kDelivered);
        o.shipper_price = 5000 + seq % 7 * 100;
        o.driver_price = *o.shipper_price - 300 - seq % 5 * 50;
        o.created_at = at - 2 * 86400;
        o.status_updated_at = at;
        const int64_t id = InsertOrder(conn, o);
        if (seq % 10 == 0) {
          conn.Prepare("UPDATE orders SET manual_deal = 1 WHERE id = ?").With(id).Run();
        }
        const double fee = *o.shipper_price - *o.driver_price;
        conn.Prepare(
                "INSERT INTO order_reviews (order_id, review_type, submitter_id, state, "
                "created_at, decided_at, service_fee, spread) VALUES (?, 'deal', ?, ?, ?, ?, ?, ?)")
            .With(id, staff[e],
                  approved ? "approved"
                  : d == 2 ? "pending"
                           : "rejected",
                  at - kHour, d == 2 ? std::optional<int64_t>() : std::optional<int64_t>(at),
                  approved ? std::optional<double>(fee) : std::nullopt,
                  approved ? std::optional<double>(fee) : std::nullopt)
            .Run();
        for (int f = 0; f < (approved ? 2 : 1); ++f) {
          conn.Prepare(
                  "INSERT INTO order_follow_ups (order_id, employee_id, content, follow_type, "
                  "created_at) VALUES (?, ?, '回访', 'note', ?)")
              .With(id, staff[e], at - (f + 1) * kHour)
              .Run();
        }
      }
      if (start + 9 * kHour > now) continue;
      const int64_t in =
          start + 8 * kHour + 40 * 60 + (day * 7 + static_cast<int64_t>(e)) % 30 * 60;
      const int64_t out = start + 18 * kHour + (day + static_cast<int64_t>(e)) % 50 * 60;
      conn.Prepare(
              "INSERT INTO attendance_days (employee_id, day, clock_in_at, clock_in_status, "
              "clock_out_at, clock_out_status) VALUES (?, ?, ?, ?, ?, 'normal')")
          .With(staff[e], DayText(day), in, in > start + 9 * kHour ? "late" : "normal",
                out <= now ? std::optional<int64_t>(out) : std::nullopt)
          .Run();
    }
  }
  tx.Commit();
}

// One sealed call at a time: each employee's performance, then a month of
// their calendar (this month, then the past year's in turn).
int MeasurePerformance(const Settings& s, const gateway::EnvelopeKey& key,
                       const std::vector<std::string>& tokens, backend::Database& db) {
  std::vector<std::unique_ptr<Caller>> callers;
  int errors = 0;
  std::string first_error;
  auto fail = [&](const std::string& why) {
    if (errors++ == 0) first_error = why;
  };
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::vector<std::string> months;  // this month first, then back a year
  for (int64_t day = backend::ChinaDay(now); months.size() < 12;) {
    const backend::Month m = backend::MonthOf(day);
    months.push_back(m.text);
    day = m.first_day - 1;
  }
  std::vector<int64_t> performance, month;
  auto call = [&](int i, int round, bool measured) {
    auto& caller = *callers[static_cast<size_t>(i)];
    const std::string& token = tokens[static_cast<size_t>(i)];
    std::string error;
    auto start = Clock::now();
    auto answer = caller.Call("GET", "/me/performance", {}, token, error);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    if (measured) performance.push_back(us.count());
    if (!answer) {
      fail("/me/performance: " + error);
    } else if ((*answer)["recentDeals"].size() != 20 ||
               (*answer)["month"]["dealCount"].get<int64_t>() <= 0) {
      fail("/me/performance without the employee's deals");
    }
    const std::string& wanted = months[static_cast<size_t>(round % 2 == 0 ? 0 : 1 + round % 11)];
    start = Clock::now();
    answer = caller.Call("GET", "/attendance/month?month=" + wanted, {}, token, error);
    us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    if (measured) month.push_back(us.count());
    if (!answer) {
      fail("/attendance/month: " + error);
    } else if ((*answer)["month"] != wanted || (*answer)["days"].size() < 28) {
      fail("/attendance/month without the whole month " + wanted);
    }
  };
  for (int i = 0; i < s.clients; ++i) {
    callers.push_back(std::make_unique<Caller>(s, key, "bench-device-" + std::to_string(i)));
    call(i, 0, false);  // connects; not measured
  }
  const auto start = Clock::now();
  for (int round = 0; round < s.calls; ++round) {
    for (int i = 0; i < s.clients; ++i) call(i, round, true);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string integrity;
  int64_t deals = 0, days = 0;
  {
    auto conn = db.Acquire();
    auto q = conn->Prepare("PRAGMA integrity_check");
    if (q.Next()) integrity = q.Text(0);
    auto d = conn->Prepare("SELECT COUNT(*) FROM order_reviews");
    if (d.Next()) deals = d.Int(0);
    auto a = conn->Prepare("SELECT COUNT(*) FROM attendance_days");
    if (a.Next()) days = a.Int(0);
  }
  std::printf("employees=%d\ndeals=%lld\nattendance_days=%lld\ntotal_calls=%zu\nerrors=%d\n",
              s.clients, static_cast<long long>(deals), static_cast<long long>(days),
              performance.size() + month.size(), errors);
  std::printf("seconds=%.3f\n", seconds);
  auto print = [](const char* name, std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    auto pct = [&](double p) {
      if (v.empty()) return 0.0;
      return static_cast<double>(
                 v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)]) /
             1000.0;
    };
    std::printf("%s_p50_ms=%.2f\n%s_p99_ms=%.2f\n%s_max_ms=%.2f\n", name, pct(0.5), name, pct(0.99),
                name, pct(1.0));
  };
  print("performance", performance);
  print("month", month);
  std::printf("integrity=%s\n", integrity.c_str());
  if (!first_error.empty()) std::printf("first_error=%s\n", first_error.c_str());
  return errors == 0 && integrity == "ok" ? 0 : 1;
}

// Each account's work status is its client's last write.
bool CheckWorkStatus(const Settings& s, backend::Database& db) {
  int mismatched = 0;
  {
    auto conn = db.Acquire();
    int last_post = s.calls % 2 == 0 ? s.calls - 1 : s.calls - 2;
    for (int i = 0; i < s.clients && last_post >= 1; ++i) {
      auto e = backend::FindEmployee(*conn, Username(i));
      if (!e || e->work_status != StatusFor(i, last_post)) ++mismatched;
    }
  }

  std::printf("status_mismatches=%d\n", mismatched);
  return mismatched == 0;
}

// Every load went to one employee at most, and to the one whose answer
// listed it; no employee was served twice; the pool was handed out as far
// as the claims reached.
bool CheckClaims(const Settings& s, backend::Database& db,
                 const std::vector<ClientResult>& results) {
  std::map<int, int> statuses;
  std::map<int64_t, int> answered;  // order id -> client that got it
  int duplicates = 0;
  int served_twice = 0;
  int served = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    for (auto [status, n] : r.statuses) statuses[status] += n;
    if (r.served > 1) ++served_twice;
    if (r.served > 0) ++served;
    for (int64_t id : r.claimed_orders) {
      if (!answered.emplace(id, static_cast<int>(i)).second) ++duplicates;
    }
  }
  int wrong_owner = 0;
  int64_t handed_out = 0;
  int64_t left = 0;
  {
    auto conn = db.Acquire();
    auto q = conn->Prepare(
        "SELECT o.id, e.username FROM orders o JOIN employees e ON e.id = o.employee_id "
        "WHERE o.order_no LIKE 'BENCH%'");
    while (q.Next()) {
      ++handed_out;
      auto it = answered.find(q.Int(0));
      if (it == answered.end() || Username(it->second) != q.Text(1)) ++wrong_owner;
    }
    auto p = conn->Prepare("SELECT COUNT(*) FROM orders WHERE employee_id IS NULL");
    if (p.Next()) left = p.Int(0);
  }
  const int64_t expected = std::min<int64_t>(s.loads, int64_t{3} * s.clients);
  std::printf("loads=%d\nloads_handed_out=%lld\nloads_left=%lld\n", s.loads,
              static_cast<long long>(handed_out), static_cast<long long>(left));
  std::printf("employees_served=%d\nemployees_served_twice=%d\nloads_answered_twice=%d\n", served,
              served_twice, duplicates);
  std::printf("loads_not_matching_answers=%d\n", wrong_owner);
  for (auto [status, n] : statuses) std::printf("status_%d=%d\n", status, n);
  return duplicates == 0 && served_twice == 0 && wrong_owner == 0 &&
         static_cast<int64_t>(answered.size()) == handed_out && handed_out == expected;
}

}  // namespace

int main(int argc, char** argv) {
  // A connection the service has closed must fail the call, not end the
  // whole run.
  signal(SIGPIPE, SIG_IGN);
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    std::string value = argv[i + 1];
    if (arg == "--port")
      s.port = std::stoi(value);
    else if (arg == "--ca")
      s.ca = value;
    else if (arg == "--key-file")
      s.key_file = value;
    else if (arg == "--db")
      s.db = value;
    else if (arg == "--clients")
      s.clients = std::stoi(value);
    else if (arg == "--calls")
      s.calls = std::stoi(value);
    else if (arg == "--mode")
      s.mode = value;
    else if (arg == "--loads")
      s.loads = std::stoi(value);
    else if (arg == "--leads")
      s.leads = std::stoi(value);
    else if (arg == "--orders")
      s.orders = std::stoi(value);
    else if (arg == "--list-limit")
      s.list_limit = std::stoi(value);
    else if (arg == "--drivers")
      s.drivers = std::stoi(value);
    else if (arg == "--trips")
      s.trips = std::stoi(value);
    else if (arg == "--warmup")
      s.warmup = std::stoi(value);
    else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (s.port == 0 || s.ca.empty() || s.key_file.empty() || s.db.empty() || s.clients <= 0 ||
      s.calls <= 0 || s.loads < 0 || s.leads < 0 || s.orders < 0 || s.warmup < 1 || s.drivers < 1 ||
      s.trips < 0 ||
      (s.mode != "calls" && s.mode != "claims" && s.mode != "todos" && s.mode != "drivers" &&
       s.mode != "performance")) {
    std::cerr << "usage: korvane-backend-load [--mode calls|claims|todos|drivers|performance] "
                 "--port N "
                 "--ca PEM --key-file FILE --db FILE [--clients N] [--calls N] [--loads N] "
                 "[--warmup N] [--leads N] [--orders N] [--list-limit N] [--drivers N] "
                 "[--trips N]\n";
    return 2;
  }
  return Run(s);
}
