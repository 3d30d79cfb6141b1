/*
 * Checks the path a published version takes: raw bytes are decoded to UTF-8, parsed into code,
 * name and force flag, then compared with the installed version. A separate test covers the check
 * on download addresses. Most of the tests walk a table of inputs and wanted results, and print
 * the label, code or address of a failing row.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include "update/check.h"

namespace update {
namespace {

// An empty want means the text must be rejected as a whole; label is used for the failure message.
struct VersionCase {
  const char* label;
  std::string text;
  std::optional<RemoteVersion> want;
};

TEST(VersionFile, ParsesLinesSignBoundsAndMarkers) {
  // Blank lines are dropped before positions count, so "12\n\n   \n0.3.0\n\t\nrequired" is read as
  // code, name, marker. The limit is on the value and not on the digits: 4294967295 passes,
  // 4294967296 fails, and a long run of leading zeros is fine. The wide-blank literal is split
  // because a hex escape would otherwise take in the digits 12.
  const VersionCase cases[] = {
      {"blank line, padded code, name, Force", "\n  11  \n0.2.0\nForce\n",
       RemoteVersion{11, "0.2.0", true}},
      {"code only", "11", RemoteVersion{11, "", false}},
      {"CRLF line ends", "12\r\n0.3.0\r\nyes\r\n", RemoteVersion{12, "0.3.0", true}},
      {"plus sign", "+12\n", RemoteVersion{12, "", false}},
      {"upper bound", "4294967295", RemoteVersion{4294967295u, "", false}},
      {"zero", "0", RemoteVersion{0, "", false}},
      {"name kept whole", "12\n 0.3.0 beta 2 \n", RemoteVersion{12, "0.3.0 beta 2", false}},
      {"wide blank trimmed",
       "\xE3\x80\x80"
       "12\xE3\x80\x80\n",
       RemoteVersion{12, "", false}},
      {"blank lines do not count", "12\n\n   \n0.3.0\n\t\nrequired",
       RemoteVersion{12, "0.3.0", true}},
      {"no forces", "12\n0.3.0\nno", RemoteVersion{12, "0.3.0", false}},
      {"force=0 does not force", "12\n0.3.0\nforce=0", RemoteVersion{12, "0.3.0", false}},
      {"FORCE=1 forces", "12\n0.3.0\nFORCE=1", RemoteVersion{12, "0.3.0", true}},
      {"Required forces", "12\n0.3.0\nRequired", RemoteVersion{12, "0.3.0", true}},
      {"1 and true force", "12\nx\n1", RemoteVersion{12, "x", true}},
      {"TRUE forces", "12\nx\nTRUE", RemoteVersion{12, "x", true}},
      {"marker must match whole", "12\nx\nforced", RemoteVersion{12, "x", false}},
      {"further lines ignored", "12\nx\nno\nforce", RemoteVersion{12, "x", false}},
      {"v11", "v11", std::nullopt},
      {"minus one", "-1", std::nullopt},
      {"overflow", "4294967296", std::nullopt},
      {"sign alone", "+", std::nullopt},
      {"two signs", "++1", std::nullopt},
      {"inner blank", "1 1", std::nullopt},
      {"empty", "", std::nullopt},
      {"only blank lines", "\n \r\n\t\n", std::nullopt},
      {"huge digits", "000000000000000000012", RemoteVersion{12, "", false}},
  };
  for (const VersionCase& c : cases) {
    // Comparing optionals checks presence and all compared fields in one step.
    EXPECT_EQ(ParseVersionFile(c.text), c.want) << c.label;
  }
}

TEST(VersionFile, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8Lossy("12\n0.3\xFF\n"), "12\n0.3\xEF\xBF\xBD\n");
  EXPECT_EQ(DecodeUtf8Lossy("\xE6\x96\xB0"), "\xE6\x96\xB0");  // 新 stays
  EXPECT_EQ(DecodeUtf8Lossy("a\xE6\x96"), "a\xEF\xBF\xBD");    // cut sequence: one mark
  // After 0xED the second byte may be at most 0x9F, so 0xA0 does not join it and each of the three
  // bytes gets its own mark.
  EXPECT_EQ(DecodeUtf8Lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  // 0xC0 can never lead a sequence and 0xAF is a lone continuation byte, hence two marks. The
  // damage stays in the name and the code still parses.
  auto v = ParseVersionFile(DecodeUtf8Lossy("13\n\xC0\xAF\n"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->code, 13u);
  EXPECT_EQ(v->name, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(VersionCheck, ForcesOnlyANewerRelease) {
  Site site;
  site.local_code = 10;
  site.local_name = "0.1.9";
  // Against local code 10, the rows with 10 and 9 carry the force flag and must still report
  // neither an update nor force. Code 12 without the flag is only available; code 11 with it is
  // both.
  struct Case {
    RemoteVersion remote;
    bool available, force;
  } cases[] = {
      {{10, "0.1.9", true}, false, false},
      {{9, "0.1.8", true}, false, false},
      {{12, "0.2.1", false}, true, false},
      {{11, "0.2.0", true}, true, true},
  };
  for (const Case& c : cases) {
    UpdateCheck got = CompareVersions(site, c.remote);
    EXPECT_EQ(got.available, c.available) << c.remote.code;
    EXPECT_EQ(got.force, c.force) << c.remote.code;
    // The result also repeats both versions, whether or not an update is available.
    EXPECT_EQ(got.local_code, 10u);
    EXPECT_EQ(got.local_name, "0.1.9");
    EXPECT_EQ(got.remote_code, c.remote.code);
    EXPECT_EQ(got.remote_name, c.remote.name);
  }
}

// Only scheme and host decide; port, path, query and letter case do not. Text before an @ is user
// information and text after a # is a fragment, so neither counts as the host. A trailing dot
// makes a different host.
TEST(UpdateUrl, TrustsOnlyHttpsOnTheSiteHost) {
  struct Case {
    const char* url;
    bool trusted;
  } cases[] = {
      {"https://updates.example.com/download/x.txt?t=1", true},
      {"https://UPDATES.Example.COM/download/x.txt", true},
      {"https://updates.example.com:8443/any/path?q=1", true},
      {"HTTPS://updates.example.com/", true},
      {"http://updates.example.com/download/x.txt", false},
      {"ftp://updates.example.com/x", false},
      {"https://other.example.com/download/x.txt", false},
      {"https://updates.example.com.evil.net/", false},
      {"https://evil.net/updates.example.com/", false},
      {"https://updates.example.com@evil.net/", false},
      {"https://evil.net#@updates.example.com/", false},
      {"https://updates.example.com./", false},
      {"updates.example.com/download", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AssertUpdateUrl(c.url, "updates.example.com"), c.trusted) << c.url;
  }
  // An empty expected host matches nothing, even for a well-formed https address.
  EXPECT_FALSE(AssertUpdateUrl("https://x/", ""));
}

}  // namespace
}  // namespace update
