/*
 * Runs image uploads against a local TLS server that plays both the signing endpoint and the
 * storage endpoint. Each upload first sends a sealed POST asking for a grant, then PUTs the
 * decoded bytes to the address in that grant. Tests steer the server by changing fixture fields
 * between uploads, then compare the result text and the requests the server recorded. Those
 * records build up over a whole test, so counts cover all its uploads so far.
 */
#include "gateway/upload.h"

#include <gtest/gtest.h>

#include "gateway/tests/test_backend.h"

namespace gateway {
namespace {

using testing::ErrorOf;
using testing::RawRequest;
using testing::RawResponse;
using testing::SealedAnswer;
using testing::ValueOf;
using Names = std::vector<std::string>;

// The explicit length is needed because the data contains a zero byte, where a plain C string
// would stop after 8 of the 11 bytes.
const std::string kImage("\x89PNG\r\n\x1a\n\x00\x01\x02", 11);

// The signing endpoint answers `grant` (with "uploadUrl" made absolute when
// it starts with "/"), the storage endpoint answers `put_status`.
class UploadTest : public testing::BackendTest {
 protected:
  void SetUp() override {
    // The handler reads the fixture fields when a request arrives, so a test can change them after
    // SetUp without restarting the server.
    Serve(
        [this](const RawRequest& req) -> RawResponse {
          if (req.Path() == "/api/v1/uploads/sign") {
            if (sign_status != 200) {
              return SealedAnswer(req, sign_status, Json{{"ok", false}});
            }
            // Works on a copy, so the grant keeps its relative address. The port isn't known until
            // the server runs, which is why the origin is added here.
            Json g = grant;
            if (g.contains("uploadUrl") && g["uploadUrl"].is_string() &&
                g["uploadUrl"].get<std::string>().rfind("/", 0) == 0) {
              g["uploadUrl"] = server_->origin() + g["uploadUrl"].get<std::string>();
            }
            return SealedAnswer(req, 200, g);
          }
          RawResponse r;
          r.status = put_status;
          r.body = "<stored/>";  // never read
          r.delay = put_delay;
          return r;
        },
        std::chrono::milliseconds(3000));
  }

  CallResult Upload(std::string data_b64, std::string token = "tok") {
    return upload_image_and_wait(*client_, backend_,
                                 {token, "receipt", "回单.png", "image/png", data_b64, "dev-1"});
  }

  std::vector<RawRequest> Puts() const {
    std::vector<RawRequest> out;
    for (auto& r : server_->requests()) {
      if (r.method == "PUT") out.push_back(r);
    }
    return out;
  }

  Json grant = Json{{"ok", true}, {"uploadUrl", "/store/a1?sig=x%2By"}, {"key", "receipts/a1.png"}};
  int sign_status = 200;
  int put_status = 200;
  std::chrono::milliseconds put_delay{0};
};

TEST_F(UploadTest, SignsThenPutsTheBytes) {
  grant["headers"] = Json::parse(
      R"({"x-b":"2","Content-Length":"999","x-a":"1","x-n":5,"content-type":"image/x","x-o":{}})");
  // Whitespace around the base64 text is accepted, unlike line breaks inside it, which a later
  // test expects to be refused.
  const Json got = ValueOf(Upload("\r\n " + base64_encode(kImage) + "\n\n"));
  EXPECT_EQ(got.dump(), R"({"fileName":"回单.png","key":"receipts/a1.png"})");

  const auto reqs = server_->requests();
  ASSERT_EQ(reqs.size(), 2u);
  const RawRequest& sign = reqs[0];
  EXPECT_EQ(sign.method, "POST");
  EXPECT_EQ(*sign.Header("authorization"), "Bearer tok");
  // fileSize is the decoded size, 11 bytes, not the 16 characters of base64 text.
  EXPECT_EQ(testing::OpenRequest(sign)->dump(),
            R"({"contentType":"image/png","fileSize":11,"purpose":"receipt"})");

  const RawRequest& put = reqs[1];
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.target, "/store/a1?sig=x%2By");
  // String headers in name order, minus content-length; then content-type;
  // curl's "Accept: */*" because none is set; none of the backend headers.
  EXPECT_EQ(put.HeaderNames(), (Names{"Host", "Accept", "content-type", "x-a", "x-b",
                                      "content-type", "Content-Length"}));
  // Host is left out because its value contains the port, which changes from run to run.
  const std::vector<std::pair<std::string, std::string>> after_host(put.headers.begin() + 1,
                                                                    put.headers.end());
  EXPECT_EQ(after_host,
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "*/*"},
                                                              {"content-type", "image/x"},
                                                              {"x-a", "1"},
                                                              {"x-b", "2"},
                                                              {"content-type", "image/png"},
                                                              {"Content-Length", "11"}}));
  EXPECT_EQ(put.body, kImage);
}

TEST_F(UploadTest, LargeImageGoesInOnePutWithoutExpect) {
  // curl would ask for "100-continue" above 1 MiB; the PUT must not wait for it.
  std::string big(1536 * 1024, '\0');
  // The pattern repeats every 251 bytes, a length that doesn't divide buffer sizes such as 16384,
  // so a lost or swapped block would show in the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  ValueOf(Upload(base64_encode(big)));
  const auto puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].HeaderNames(), (Names{"Host", "Accept", "content-type", "Content-Length"}));
  EXPECT_EQ(puts[0].body, big);
}

TEST_F(UploadTest, FailsBeforeSigningOnBadData) {
  // "ab" encodes to "YWI=", so dropping the last character leaves valid letters with the padding
  // missing.
  std::string unpadded = base64_encode("ab");
  unpadded.pop_back();
  const std::pair<std::string, std::string> cases[] = {
      {unpadded, "0:图片无法读取"},
      {"not base64!", "0:图片无法读取"},
      {"Zm9v\nYmFy", "0:图片无法读取"},  // line breaks inside are not allowed
      {"", "0:图片为空"},
      {" \n ", "0:图片为空"},
  };
  for (const auto& [data, want] : cases) EXPECT_EQ(ErrorOf(Upload(data)), want) << data;
  // Not even the signing request may go out, so the data has to be checked before any network
  // call.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(UploadTest, UnusableGrantSendsNoPut) {
  // Every grant says ok, so the refusal must come from the address or the key. The scheme check is
  // case-sensitive, as the "HTTPS" entry shows. The "/store/x" entries become valid addresses in
  // the handler and fail on the key alone.
  const Json grants[] = {
      Json{{"ok", true}, {"uploadUrl", "http://127.0.0.1/x"}, {"key", "k"}},
      Json{{"ok", true}, {"uploadUrl", "https:/"}, {"key", "k"}},
      Json{{"ok", true}, {"uploadUrl", "HTTPS://127.0.0.1/x"}, {"key", "k"}},
      Json{{"ok", true}, {"uploadUrl", 5}, {"key", "k"}},
      Json{{"ok", true}, {"uploadUrl", "/store/x"}, {"key", ""}},
      Json{{"ok", true}, {"uploadUrl", "/store/x"}, {"key", 7}},
      Json{{"ok", true}, {"uploadUrl", "/store/x"}},
  };
  for (const auto& g : grants) {
    grant = g;
    EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "0:获取上传凭证失败") << g.dump();
  }
  EXPECT_TRUE(Puts().empty());
}

TEST_F(UploadTest, SigningFailureTextIsPassedOn) {
  sign_status = 401;
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "401:登录已失效，请重新登录");
  // The token is passed on even when empty.
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage), "")), "401:登录已失效，请重新登录");
  // The trailing space is visible because the server strips only leading spaces from header
  // values.
  EXPECT_EQ(*server_->requests().back().Header("authorization"), "Bearer ");
  EXPECT_TRUE(Puts().empty());
}

TEST_F(UploadTest, PutFailures) {
  put_status = 403;
  // The storage status appears only in the text and the leading code stays 0, whereas a 401 from
  // signing becomes the code itself.
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "0:图片上传失败（403）");
  put_status = 204;
  EXPECT_TRUE(std::holds_alternative<Json>(Upload(base64_encode(kImage))));

  // A header value from the grant that would split the request.
  grant["headers"] = Json{{"x-a", "1\r\nx-evil: 1"}};
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "0:图片上传失败");
  grant["headers"] = Json{{"bad name", "1"}};
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "0:图片上传失败");
  // The two are the 403 and 204 uploads above; those with a bad header got their grant but sent no
  // PUT.
  EXPECT_EQ(Puts().size(), 2u);

  // No answer within the time-out.
  grant.erase("headers");
  // Five seconds exceeds the client's limit of three. TearDown needn't wait out the rest, since
  // stopping the server ends the delay.
  put_delay = std::chrono::seconds(5);
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "0:图片上传失败");

  // An address that takes no connections.
  grant["uploadUrl"] = "https://127.0.0.1:1/x";
  EXPECT_EQ(ErrorOf(Upload(base64_encode(kImage))), "0:图片上传失败");
}

}  // namespace
}  // namespace gateway
