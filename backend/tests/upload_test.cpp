// Signed uploads: signing, the PUT to the signed address, and refusals.
#include <fstream>
#include <sstream>

#include "backend/tests/backend_fixture.h"

namespace backend::testing {
namespace {

// Only the eight leading bytes make this a PNG; the 200 filler bytes could not be decoded as one.
// The length 8 is passed explicitly, and the whole body is 208 bytes, the size the tests sign for.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(200, '\x07');

class UploadTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    AddEmployee("lina", "secret-1");
    token_ = Login("lina", "secret-1");
  }
  Answer Sign(const Json& body) { return Call("POST", "/uploads/sign", body, token_); }
  // The path and query of a signed upload address.
  std::string PathOf(const Answer& signed_answer) {
    // The payload is dereferenced unchecked, so callers assert Ok() on the answer first.
    std::string url = (*signed_answer.payload)["uploadUrl"];
    std::string origin = "https://localhost:" + std::to_string(port_);
    // An EXPECT, because ASSERT macros need a function that returns void. rfind with position 0
    // tests for a prefix only.
    EXPECT_EQ(url.rfind(origin, 0), 0u) << url;
    return url.substr(origin.size());
  }
  std::string token_;
};

// A file that cannot be opened reads as an empty string, so a missing picture shows up as a
// mismatch with kPng instead of an error here.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(UploadTest, SignedPutStoresThePicture) {
  Answer s =
      Sign({{"contentType", "image/png"}, {"fileSize", kPng.size()}, {"purpose", "deal_receipt"}});
  ASSERT_TRUE(s.Ok()) << s.raw;
  std::string key = (*s.payload)["key"];
  EXPECT_EQ(key.rfind("deal_receipt/", 0), 0u);
  EXPECT_TRUE((*s.payload)["headers"].is_object());
  EXPECT_EQ(Put(PathOf(s), "image/png", kPng), 201);
  // The key doubles as the file's path below the data directory.
  EXPECT_EQ(ReadFile(std::filesystem::path(options_.data_dir) / key), kPng);
  // An address is good for one picture only.
  EXPECT_EQ(Put(PathOf(s), "image/png", kPng), 409);
  // The refused second PUT must not have removed or truncated the stored file.
  EXPECT_EQ(ReadFile(std::filesystem::path(options_.data_dir) / key), kPng);
}

TEST_F(UploadTest, PutIsRefusedWhenAnythingDiffersFromTheSignature) {
  Answer s =
      Sign({{"contentType", "image/png"}, {"fileSize", kPng.size()}, {"purpose", "receipt"}});
  ASSERT_TRUE(s.Ok());
  std::string path = PathOf(s);
  std::string key = (*s.payload)["key"];
  // Changes the last character of the address, which belongs to the signature as the last query
  // parameter. A signature already ending in the replacement gets '0' instead, so the result
  // always differs: with 'f', "…a" becomes "…f" and "…f" becomes "…0".
  auto with_sig = [&](char replacement) {
    std::string p = path;
    p.back() = p.back() == replacement ? '0' : replacement;
    return p;
  };
  std::string exp = std::to_string((*s.payload)["expiresAt"].get<int64_t>());
  std::string later = path;
  // The 4 is the length of "exp=". The signature stays the one made for the old expiry, so only
  // the time has been altered.
  later.replace(later.find("exp=" + exp), 4 + exp.size(), "exp=" + std::to_string(Now() + 86400));
  struct Case {
    const char* name;
    std::string path;
    std::string content_type;
    std::string body;
    int status;
  } cases[] = {
      {"tampered signature", with_sig('f'), "image/png", kPng, 403},
      {"no signature", path.substr(0, path.find("&sig=")), "image/png", kPng, 403},
      {"longer expiry", later, "image/png", kPng, 403},
      {"other content type", path, "image/jpeg", kPng, 403},
      {"other size", path, "image/png", kPng + "x", 403},
      {"other key",
       "/storage/receipt/20260101/" + std::string(32, 'a') + ".png" + path.substr(path.find('?')),
       "image/png", kPng, 403},
      {"key with traversal",
       "/storage/receipt/..%2F..%2F..%2Fetc%2Fpasswd" + path.substr(path.find('?')), "image/png",
       kPng, 404},
  };
  // Each case changes one thing and keeps the rest as signed, so a wrong status points at that one
  // check.
  for (const auto& c : cases) {
    EXPECT_EQ(Put(c.path, c.content_type, c.body), c.status) << c.name;
  }
  // Must come before the successful PUT below, which creates this very file.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(options_.data_dir) / key));
  // The untouched address still works, but not once it has expired.
  offset_ += options_.upload_ttl + 1;
  // One second past the lifetime. The clock is then put back, and the 201 that follows shows that
  // none of the refusals used up the address.
  EXPECT_EQ(Put(path, "image/png", kPng), 403);
  offset_ -= options_.upload_ttl + 1;
  EXPECT_EQ(Put(path, "image/png", kPng), 201);
}

TEST_F(UploadTest, BytesMustBeThePictureTheTypeClaims) {
  // Type and size both match what was signed, so the content alone can cause the 415.
  std::string text(100, 'a');
  Answer s = Sign({{"contentType", "image/jpeg"}, {"fileSize", text.size()}, {"purpose", "cargo"}});
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(Put(PathOf(s), "image/jpeg", text), 415);
  // Signing has already written a row; an upload counts as stored only once stored_at is set.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM uploads WHERE stored_at IS NOT NULL"), 0);
}

TEST_F(UploadTest, SigningRefusals) {
  struct Case {
    const char* name;
    Json body;
    std::string message;
  } cases[] = {
      {"not an image",
       {{"contentType", "text/html"}, {"fileSize", 10}, {"purpose", "receipt"}},
       "只能上传图片（JPG、PNG、WEBP、GIF）"},
      {"svg",
       {{"contentType", "image/svg+xml"}, {"fileSize", 10}, {"purpose", "receipt"}},
       "只能上传图片（JPG、PNG、WEBP、GIF）"},
      {"empty",
       {{"contentType", "image/png"}, {"fileSize", 0}, {"purpose", "receipt"}},
       "图片为空"},
      {"too large",
       {{"contentType", "image/png"}, {"fileSize", 10 * 1024 * 1024 + 1}, {"purpose", "receipt"}},
       "图片不能超过 10 MB"},
      {"unknown purpose",
       {{"contentType", "image/png"}, {"fileSize", 10}, {"purpose", "../x"}},
       "上传用途不正确"},
      {"size as text",
       {{"contentType", "image/png"}, {"fileSize", "10"}, {"purpose", "receipt"}},
       "请求参数不正确：fileSize"},
      {"size fractional",
       {{"contentType", "image/png"}, {"fileSize", 10.5}, {"purpose", "receipt"}},
       "请求参数不正确：fileSize"},
      {"size negative",
       {{"contentType", "image/png"}, {"fileSize", -1}, {"purpose", "receipt"}},
       "请求参数不正确：fileSize"},
  };
  // A refusal must also name its reason, since the 400 is the same throughout. The size limit is
  // probed one byte over: 10 * 1024 * 1024 + 1 = 10485761.
  for (const auto& c : cases) {
    Answer a = Sign(c.body);
    EXPECT_EQ(a.status, 400) << c.name;
    EXPECT_EQ(a.Message(), c.message) << c.name;
  }
  EXPECT_EQ(Call("POST", "/uploads/sign",
                 {{"contentType", "image/png"}, {"fileSize", 10}, {"purpose", "receipt"}})
                .status,
            401);
  // Neither the refused bodies nor the call without a token may leave a row behind.
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM uploads"), 0);
}

}  // namespace
}  // namespace backend::testing
