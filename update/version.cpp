/*
 * Turns the bytes of a version file into a code, name and force flag, and decides whether an
 * address is https on the expected host. Decoding and parsing are separate steps: DecodeUtf8Lossy
 * repairs invalid bytes first, and ParseVersionFile then works on trimmed views of the text. The
 * two UTF-8 helpers share the same byte ranges and must change together. Address checks leave the
 * splitting to libcurl's URL parser and compare only the parts it returns.
 */
#include "update/version.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace update {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], 0 when invalid.
std::size_t ValidSequenceAt(std::string_view s, std::size_t i) {
  // char may be signed, and bytes from 0x80 up would then compare as negative, so every byte is
  // read as unsigned.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // 0xC0 and 0xC1 are left out because they could only encode ASCII in two bytes, which UTF-8
  // forbids.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // A lower second byte after 0xE0 would be an overlong form; the 0x90 bound after 0xF0 does the
    // same for four bytes.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    // Anything higher would lie beyond U+10FFFF, the last code point.
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end of the text is invalid and is
  // not read past.
  if (i + 1 >= s.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Length of the longest prefix of an invalid sequence at s[i] that could
// have started a valid one (replaced as a single U+FFFD, as WHATWG does).
std::size_t MaximalSubpart(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // A byte that cannot lead a sequence is replaced alone. Returning at least 1 keeps the
    // decoding loop moving.
    return 1;
  }
  // Counts bytes for as long as they still fit. E6 96 at the end of the text gives 2, so one mark;
  // ED A0 80 gives 1, because A0 is above the 0x9F bound, and the two bytes left are then handled
  // one by one.
  std::size_t n = 1;
  if (i + n < s.size() && b(i + n) >= lo && b(i + n) <= hi) {
    ++n;
    while (n < len && i + n < s.size() && (b(i + n) & 0xC0) == 0x80) ++n;
  }
  return n;
}

constexpr bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Trims Unicode white space (ASCII white space and the common wide blanks,
// such as U+3000 and U+00A0) from both ends of a UTF-8 line.
std::string_view Trim(std::string_view s) {
  static const std::string_view kWide[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  bool changed = true;
  // Each pass takes one blank off one end and starts again, so mixed runs such as space, U+3000,
  // tab come off in any order. The empty test protects front() and back().
  while (changed && !s.empty()) {
    changed = false;
    if (IsAsciiSpace(static_cast<unsigned char>(s.front()))) {
      s.remove_prefix(1);
      changed = true;
      continue;
    }
    if (IsAsciiSpace(static_cast<unsigned char>(s.back()))) {
      s.remove_suffix(1);
      changed = true;
      continue;
    }
    // Wide blanks are matched as whole byte sequences, since removing single bytes could leave
    // half a character behind.
    for (std::string_view w : kWide) {
      if (s.starts_with(w)) {
        s.remove_prefix(w.size());
        changed = true;
        break;
      }
      if (s.ends_with(w)) {
        s.remove_suffix(w.size());
        changed = true;
        break;
      }
    }
  }
  // Still a view into the caller's text, which must outlive it.
  return s;
}

// Bytes outside A to Z, including those of UTF-8 sequences, pass through unchanged.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

std::optional<std::uint32_t> ParseCode(std::string_view s) {
  // Only one sign is taken off: "+12" gives 12, while "++1" leaves "+1" and fails at the digit
  // test.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so v is below 2^32 before the next multiplication and the 64-bit
    // value cannot wrap. "4294967296" fails on its last digit, while leading zeros never add up.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = ValidSequenceAt(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string DecodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // Valid sequences are copied whole; for an invalid one, a single U+FFFD stands in for the
    // bytes MaximalSubpart counts. The output can be longer than the input, as the mark takes
    // three bytes.
    const std::size_t n = ValidSequenceAt(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += MaximalSubpart(bytes, i);
    }
  }
  return out;
}

std::optional<RemoteVersion> ParseVersionFile(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The <= lets a text ending in a newline, or an empty one, go through a last empty line, which
  // is dropped. For "12\n" start becomes 3, the size, and the loop breaks there.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start));
    // Blank lines are not stored, so lines[0], [1] and [2] are the first three lines with content.
    // They point into text.
    if (!line.empty()) lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  if (lines.empty()) return std::nullopt;
  // Only a bad or missing code rejects the file. A missing name stays empty and a missing marker
  // leaves force at its default.
  auto code = ParseCode(lines[0]);
  if (!code) return std::nullopt;
  RemoteVersion v;
  v.code = *code;
  if (lines.size() > 1) v.name = std::string(lines[1]);
  if (lines.size() > 2) {
    const std::string marker = AsciiLower(lines[2]);
    // The marker must match a whole word of the list: "FORCE=1" forces, while "forced" and
    // "force=0" do not. Lines after the third are never looked at.
    for (std::string_view m : {"1", "yes", "true", "force", "force=1", "required"}) {
      if (marker == m) v.force = true;
    }
  }
  return v;
}

bool AssertUpdateUrl(std::string_view url, std::string_view trusted_host) {
  struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  struct TextDeleter {
    void operator()(char* p) const { curl_free(p); }
  };
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return false;
  const std::string copy(url);
  // libcurl reads up to the first NUL, so text after one would be accepted without being checked.
  if (copy.find('\0') != std::string::npos) return false;
  // Any scheme parses here; only "https" passes below.
  if (curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  char* scheme_raw = nullptr;
  char* host_raw = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme_raw, 0) != CURLUE_OK) return false;
  // Owned from here on, so the return on a failed host lookup below frees it too.
  std::unique_ptr<char, TextDeleter> scheme(scheme_raw);
  if (curl_url_get(u.get(), CURLUPART_HOST, &host_raw, 0) != CURLUE_OK) return false;
  std::unique_ptr<char, TextDeleter> host(host_raw);
  if (std::string_view(scheme.get()) != "https") return false;
  // The host comes without port or user information and must match in full: a longer name that
  // merely begins with the trusted one fails on size. An empty trusted host accepts nothing.
  return !trusted_host.empty() && AsciiEqualNoCase(host.get(), trusted_host);
}

}  // namespace update
