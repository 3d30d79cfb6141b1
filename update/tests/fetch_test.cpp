// The version check against a local HTTPS site.
#include <gtest/gtest.h>

#include "update/check.h"
#include "update/tests/test_site.h"

namespace update {
namespace {

using testing::Certs;
using testing::TestSite;

constexpr const char* kVersionPath = "/download/desktop-mac-version.txt";

// The local release is 10, so a published 11 or 12 counts as newer. The test certificate authority
// is set explicitly because the default roots do not know it.
Site SiteFor(const TestSite& s) {
  Site site;
  site.base = s.base();
  site.trusted_host = "localhost";
  site.local_code = 10;
  site.local_name = "0.1.9";
  site.client.ca_pem = Certs().ca_pem;
  return site;
}

TEST(FetchRemote, SendsCacheBreakerAndHeadersAndParsesTheFile) {
  TestSite s;
  httplib::Headers seen;
  std::string query_t;
  s.server().Get(kVersionPath, [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.headers;
    query_t = req.get_param_value("t");
    // The spaces and line break around 11 and the capital in "Force" check that the parser trims
    // the number and ignores the case of the flag.
    res.set_content("\n 11 \n0.2.0\nForce\n", "text/plain");
  });
  s.Start();
  // Taken before the request, so the "t" value, a time in milliseconds, cannot be smaller if it
  // was made for this request.
  const std::uint64_t before = NowMillis();
  auto check = CheckAppUpdate(SiteFor(s));
  ASSERT_TRUE(check);
  EXPECT_EQ(check->remote_code, 11u);
  EXPECT_EQ(check->remote_name, "0.2.0");
  EXPECT_TRUE(check->available);
  EXPECT_TRUE(check->force);
  EXPECT_EQ(check->local_code, 10u);
  EXPECT_EQ(check->local_name, "0.1.9");
  ASSERT_FALSE(query_t.empty());
  EXPECT_GE(std::stoull(query_t), before);
  auto header = [&](const char* name) {
    auto it = seen.find(name);
    return it == seen.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("cache-control"), "no-cache");
  EXPECT_EQ(header("accept"), "text/plain");
}

TEST(FetchRemote, FailsOnRedirectsBadStatusAndInvalidFiles) {
  struct Case {
    const char* label;
    std::function<void(httplib::Response&, const std::string& base)> answer;
  } cases[] = {
      {"301 to the same site",
       [](httplib::Response& r, const std::string& base) {
         r.set_redirect(base + "/download/other.txt", 301);
       }},
      {"302 to the same site",
       [](httplib::Response& r, const std::string& base) {
         r.set_redirect(base + "/download/other.txt", 302);
       }},
      {"404", [](httplib::Response& r, const std::string&) { r.status = 404; }},
      {"500 with a valid body",
       [](httplib::Response& r, const std::string&) {
         // The body alone would parse as release 12, so only the status can make this case fail.
         r.status = 500;
         r.set_content("12\n", "text/plain");
       }},
      {"v11", [](httplib::Response& r, const std::string&) { r.set_content("v11", "text/plain"); }},
      {"empty", [](httplib::Response& r, const std::string&) { r.set_content("", "text/plain"); }},
  };
  for (const Case& c : cases) {
    // Each case has a site of its own, with its handlers registered before Start, and its own
    // count of redirect hits.
    TestSite s;
    int other_hits = 0;
    s.server().Get(kVersionPath, [&](const httplib::Request&, httplib::Response& res) {
      c.answer(res, s.base());
    });
    s.server().Get("/download/other.txt", [&](const httplib::Request&, httplib::Response& res) {
      ++other_hits;
      // The redirect target offers a valid newer release. A client that followed the redirect
      // would succeed and also raise other_hits, so both expectations would fail.
      res.set_content("12\n", "text/plain");
    });
    s.Start();
    EXPECT_FALSE(CheckAppUpdate(SiteFor(s))) << c.label;
    EXPECT_EQ(other_hits, 0) << c.label;
  }
}

TEST(FetchRemote, RefusesUntrustedAddressesBeforeAnyRequest) {
  TestSite s;
  s.server().Get(kVersionPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content("12\n", "text/plain");
  });
  s.Start();
  const std::string port = std::to_string(s.port());
  // Both addresses lead to the port of the running site. The first differs from trusted_host in
  // its host name, the second has the right host but plain http.
  for (const std::string& base : {"https://127.0.0.1:" + port, "http://localhost:" + port}) {
    Site site = SiteFor(s);
    site.base = base;
    EXPECT_FALSE(CheckAppUpdate(site)) << base;
  }
  EXPECT_EQ(s.requests(), 0);
  // The same site under its trusted name is reachable.
  EXPECT_TRUE(CheckAppUpdate(SiteFor(s)));
  // The count going from 0 to 1 shows that requests() does register a request, so the zero above
  // means something.
  EXPECT_EQ(s.requests(), 1);
}

TEST(FetchRemote, RejectsACertificateOutsideTheTrustedRoots) {
  TestSite s;
  s.server().Get(kVersionPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content("12\n", "text/plain");
  });
  s.Start();
  Site site = SiteFor(s);
  site.client.ca_pem.clear();  // the carried public roots do not know the test CA
  EXPECT_FALSE(CheckAppUpdate(site));
}

TEST(FetchRemote, NoServerMeansNoAnswer) {
  int port = 0;
  {
    // The inner scope ends the site before the request is made; only its port number is kept, for
    // an address where it no longer answers.
    TestSite s;
    s.Start();
    port = s.port();
  }
  Site site;
  site.base = "https://localhost:" + std::to_string(port);
  site.trusted_host = "localhost";
  site.client.ca_pem = Certs().ca_pem;
  EXPECT_FALSE(FetchRemote(site));
}

}  // namespace
}  // namespace update
