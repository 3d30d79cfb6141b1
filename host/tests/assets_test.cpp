/*
 * Exercises the path from a request target to served bytes: the target is reduced to a path, the
 * path picks a table entry through a chain of fallbacks, and the entry is decompressed and given a
 * content type. The lookup tests build small brotli-packed tables, while the last test runs the
 * same functions on the table built into the program. Found entries point into the table they came
 * from, so the table has to stay alive while they are used.
 */
#include "host/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace host {
namespace {

// A small table like the generated one, compressed the same way.
class AssetTable {
 public:
  // Returns void because ASSERT_TRUE leaves the function on failure; in that case nothing has been
  // stored yet, so the three containers stay in step.
  void Add(std::string path, const std::string& body) {
    // Goes into the encoder as the capacity of the buffer and comes back as the packed length,
    // which is why the string is cut to it afterwards.
    size_t size = BrotliEncoderMaxCompressedSize(body.size()) + 64;
    std::string packed(size, '\0');
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                                      reinterpret_cast<const uint8_t*>(body.data()), &size,
                                      reinterpret_cast<uint8_t*>(packed.data())));
    packed.resize(size);
    paths_.push_back(std::move(path));
    data_.push_back(std::move(packed));
    // Built from the stored strings, since the parameters were moved from just above and no longer
    // hold the text.
    entries_.push_back(Asset{paths_.back(), ContentTypeFor(paths_.back()),
                             reinterpret_cast<const unsigned char*>(data_.back().data()),
                             data_.back().size()});
  }
  // Valid until the next Add, which may make the vector reallocate.
  std::span<const Asset> span() const { return entries_; }

 private:
  // Appending to a deque leaves its elements where they are. In a vector, growth would move the
  // strings, and a short one keeps its bytes inside the string object, so the data pointers of
  // earlier entries would dangle.
  std::deque<std::string> paths_, data_;
  std::vector<Asset> entries_;
};

// An exact path wins, then the path with .html or with /index.html added, and last the entry page.
// So "/about" serves "/about" although "/about.html" is there too, "/docs" serves
// "/docs/index.html", and even a missing script ends at "/index.html".
TEST(AssetLookup, FallsBackInOrderAndEndsAtTheEntryPage) {
  AssetTable t;
  t.Add("/index.html", "<title>entry</title>");
  t.Add("/assets/index-abc.js", "console.log(1)");
  t.Add("/about.html", "about");
  t.Add("/docs/index.html", "docs");
  t.Add("/about", "exact wins over .html");

  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/about", "/about"},
      {"/docs", "/docs/index.html"},
      {"/", "/index.html"},
      {"/orders/42/detail", "/index.html"},  // deep link inside the interface
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& c : cases) {
    const Asset* a = FindAsset(t.span(), c.request);
    ASSERT_NE(a, nullptr) << c.request;
    EXPECT_EQ(a->path, c.served) << c.request;
  }

  // Without "/index.html" in the table the last fallback has nothing to give, so a miss is a null
  // pointer.
  AssetTable only_about;
  only_about.Add("/about.html", "about");
  EXPECT_EQ(FindAsset(only_about.span(), "/about")->path, "/about.html");
  EXPECT_EQ(FindAsset(only_about.span(), "/elsewhere"), nullptr) << "no entry page: not found";
}

TEST(AssetLookup, ServesDecompressedBytesWithTheirContentType) {
  AssetTable t;
  std::string big;
  // Makes about 489 kB of very repetitive text, which packs to a small fraction of that, so output
  // sized by a modest multiple of the packed length would be cut short.
  for (int i = 0; i < 20000; ++i) big += "export const v" + std::to_string(i) + " = 1;\n";
  t.Add("/index.html", "<!doctype html><title>骆程CRM</title>");
  t.Add("/assets/index-abc.js", big);

  const Asset* js = FindAsset(t.span(), "/assets/index-abc.js");
  ASSERT_NE(js, nullptr);
  EXPECT_EQ(Decompress(*js), big);
  EXPECT_TRUE(js->content_type.starts_with("text/javascript"));
  // The query and fragment go first, leaving "/orders/7", which has no entry and so falls back to
  // the page.
  const Asset* page = FindAsset(t.span(), RequestPath("/orders/7?tab=a#top"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Decompress(*page), "<!doctype html><title>骆程CRM</title>");

  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
  EXPECT_FALSE(Decompress(Asset{"/x", "", junk, sizeof junk}).has_value());
  // Half a stream may already yield some bytes; the result must be empty rather than a partial
  // script.
  EXPECT_FALSE(Decompress(Asset{"/x", "", js->data, js->size / 2}).has_value()) << "truncated";
}

TEST(AssetLookup, ContentTypesFollowTheFileName) {
  // The extension is matched without regard to case, and a dot in a folder name does not count:
  // "/v.1/LICENSE" has no extension and gets the general binary type.
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-B--2qjx-.js", "text/javascript; charset=utf-8"},
      {"/assets/APP.JS", "text/javascript; charset=utf-8"},
      {"/assets/index-BKGgUMky.css", "text/css; charset=utf-8"},
      {"/assets/login-logo-Q_6GUFP3.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/v.1/LICENSE", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentTypeFor(c.name), c.type) << c.name;
}

TEST(AssetLookup, RequestPathDropsQueryAndFragment) {
  EXPECT_EQ(RequestPath("/a/b?x=1#y"), "/a/b");
  // The result begins with a slash even when the target is empty or lacks one, which the table's
  // paths rely on.
  EXPECT_EQ(RequestPath(""), "/");
  EXPECT_EQ(RequestPath("index.html"), "/index.html");
}

// The table the build generated from the interface (or its stand-in).
TEST(EmbeddedAssets, HoldTheEntryPageAndServeScriptsAsJavaScript) {
  const auto table = EmbeddedAssets();
  const Asset* entry = FindAsset(table, "/index.html");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->path, "/index.html");
  const auto html = Decompress(*entry);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("骆程CRM"), std::string::npos);
  EXPECT_NE(html->find("id=\"root\""), std::string::npos);
  for (const Asset& a : table) {
    // Unpacks each embedded entry, so one damaged while the table was generated shows up here
    // under its path.
    EXPECT_TRUE(Decompress(a).has_value()) << a.path;
    if (a.path.ends_with(".js")) {
      EXPECT_TRUE(a.content_type.starts_with("text/javascript")) << a.path;
    }
  }
  EXPECT_EQ(FindAsset(table, "/leads/123")->path, "/index.html");
}

}  // namespace
}  // namespace host
