/*
 * Checks the sealed envelope that carries requests and answers, and the strict Base64 under it. An
 * envelope is 3 bytes of magic and version, a 4-byte timestamp, a 12-byte nonce, the AES-256-GCM
 * ciphertext and a 16-byte tag, all of it Base64 text in "d" next to "v":1. Method, path and
 * timestamp are bound in as associated data. The tests seal and open with a fixed clock, or take
 * the bytes out of "d", change or rebuild them, and wrap them again for open(). RawEnvelope makes
 * the ones that seal() would refuse to make.
 */
#include "gateway/envelope.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <limits>
#include <string>

namespace gateway {
namespace {

// Sealing and opening both read this moment through kFixedClock, so an envelope has age 0 unless a
// test passes another clock.
constexpr std::int64_t kNow = 1700000000;
const Clock kFixedClock = [] { return kNow; };

// The text has to be a valid key: a failed EXPECT does not stop the function, and the result is
// dereferenced right after it.
EnvelopeKey Key(std::string_view text = "Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1AeU") {
  auto key = EnvelopeKey::FromText(text);
  EXPECT_TRUE(key.has_value());
  return *key;
}

// seal() gives either the envelope or an error text. std::get throws on the error text, so this
// helper is only for payloads that can be sealed.
Json Sealed(const EnvelopeKey& key, std::string_view method, std::string_view path,
            const Json& payload, const Clock& clock = kFixedClock) {
  auto sealed = seal(key, method, path, payload, clock);
  EXPECT_TRUE(std::holds_alternative<Json>(sealed));
  return std::get<Json>(sealed);
}

// Builds envelope bytes by hand (any header, any plaintext), so the reader
// can be fed envelopes that seal() would never make.
std::string RawEnvelope(const EnvelopeKey& key, std::string_view method, std::string_view path,
                        std::uint32_t ts, std::string_view plaintext,
                        std::string_view magic = "TR\x01",
                        std::string_view nonce_bytes = std::string_view(
                            "\x09\x08\x07\x06\x05\x04\x03\x02\x01\x00\x01\x02", 12)) {
  // The nonce length is left at the GCM default of 12 bytes, so nonce_bytes must hold at least
  // that many. The default value is given with an explicit length because it contains a zero byte.
  const auto* nonce = reinterpret_cast<const unsigned char*>(nonce_bytes.data());
  // The associated data does not depend on the magic argument. An envelope with a wrong magic
  // therefore still has a valid tag, and a refusal has to come from the check of the header.
  std::string aad = aad_bytes(method, path, ts);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce);
  int len = 0;
  // A null output buffer tells OpenSSL that these bytes are associated data: covered by the tag
  // but not encrypted. They have to go in before the plaintext.
  EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                    static_cast<int>(aad.size()));
  // GCM ciphertext is as long as the plaintext, so the only extra room needed is the 16 bytes of
  // the tag.
  std::string ct(plaintext.size() + 16, '\0');
  auto* out = reinterpret_cast<unsigned char*>(ct.data());
  int n = 0;
  if (!plaintext.empty()) {
    EVP_EncryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(plaintext.data()),
                      static_cast<int>(plaintext.size()));
  }
  // Writes no further bytes in GCM, but it completes the tag, so it has to come before the tag is
  // read. With an empty plaintext n is still 0 and the tag starts at the first byte.
  EVP_EncryptFinal_ex(ctx, out + n, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + plaintext.size());
  EVP_CIPHER_CTX_free(ctx);
  std::string env(magic);
  // The timestamp goes in with its highest byte first: 1700000000 is 0x6553F100 and becomes 65 53
  // F1 00.
  for (int shift : {24, 16, 8, 0}) env.push_back(static_cast<char>((ts >> shift) & 0xFF));
  env.append(nonce_bytes);
  env += ct;
  return env;
}

// Puts any bytes into a well-formed outer object, so that a refusal is due to the bytes and not to
// "d" or "v".
Json Wrap(std::string_view bytes) { return Json{{"d", base64_encode(bytes)}, {"v", 1}}; }

// The refused texts are empty, one character short, one too long, and of the right length but with
// "-" or a space in the last place.
TEST(EnvelopeKey, AcceptsOnly32LettersOrDigits) {
  EXPECT_TRUE(EnvelopeKey::FromText("Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1AeU").has_value());
  for (std::string_view bad :
       {"", "Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1Ae", "Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1AeUx",
        "Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1Ae-", "Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1Ae "}) {
    EXPECT_FALSE(EnvelopeKey::FromText(bad).has_value()) << bad;
  }
  auto key = EnvelopeKey::FromText("0123456789abcdefghijABCDEFGHIJxy");
  ASSERT_TRUE(key);
  // The characters are the key bytes themselves, in order, with no derivation in between.
  EXPECT_EQ(key->bytes[0], '0');
  EXPECT_EQ(key->bytes[31], 'y');
}

// Both sides have to build this text byte for byte alike, or the tag will not match. The timestamp
// is plain decimal without leading zeros, and the method is raised to upper case so that "post"
// and "POST" bind the same.
TEST(Envelope, AssociatedDataText) {
  EXPECT_EQ(aad_bytes("post", "/api/v1/auth/login", 1700000000),
            "TR1|POST|/api/v1/auth/login|1700000000");
  EXPECT_EQ(aad_bytes("Get", "/api/v1/me", 0), "TR1|GET|/api/v1/me|0");
  // Only ASCII letters change case; the path is kept as given.
  EXPECT_EQ(aad_bytes("pÖst", "/api/v1/路 径", 4294967295u), "TR1|PÖST|/api/v1/路 径|4294967295");
}

// Negative clocks become 0 before the value is cut to 32 bits; cutting alone would turn -1 into
// 4294967295, a time far in the future.
TEST(Envelope, NowSecsReducesTheClock) {
  struct Case {
    std::int64_t clock;
    std::uint32_t want;
  };
  const Case cases[] = {
      {0, 0},
      {kNow, static_cast<std::uint32_t>(kNow)},
      {-1, 0},
      {std::numeric_limits<std::int64_t>::min(), 0},
      {(std::int64_t{1} << 32) + 5, 5},  // low 32 bits after 2106
      {4294967295, 4294967295u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(now_secs([&] { return c.clock; }), c.want) << c.clock;
  }
  // The system clock is well after 2020 on any machine that runs this.
  EXPECT_GT(now_secs(), 1577836800u);
}

TEST(Envelope, KnownAnswerOpens) {
  // Made with an independent AES-GCM implementation: key below, nonce 01..0c,
  // timestamp 1700000000, POST /api/v1/auth/login.
  const Json answer = {{"d",
                        "VFIBZVPxAAECAwQFBgcICQoLDIKB5h7YIp3admZwtzxV0XI9/"
                        "3MZtSsLW46BLyVKHGFLhy70MCS874qTifc12p2WHcpfu5"
                        "eInoQaCa7fhC60JJGGKowRN8E="},
                       {"v", 1}};
  // The round trips below would also pass if seal and open shared the same mistake; a fixed
  // envelope made elsewhere would not.
  auto payload = open(Key(), "POST", "/api/v1/auth/login", answer, kFixedClock);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->dump(), R"({"account":"13800000000","pin":"秘密","n":1,"f":1.5})");
  // A whole number must stay an integer and 1.5 a float through sealing and parsing, since the
  // dumped text depends on the kind.
  EXPECT_TRUE((*payload)["n"].is_number_integer());
  EXPECT_TRUE((*payload)["f"].is_number_float());

  // Seal writes the same bytes for the same nonce: re-seal by hand with the
  // nonce seal() chose and compare.
  const Json payload_in = Json::parse(R"({"z":1,"a":[1.0,2,"x"],"m":null})");
  const Json sealed = Sealed(Key(), "post", "/api/v1/auth/login", payload_in);
  const std::string text = sealed.dump();
  EXPECT_EQ(text.substr(0, 6), R"({"d":")");
  EXPECT_EQ(text.substr(text.size() - 8), R"(","v":1})");
  auto bytes = base64_decode(sealed["d"].get<std::string>());
  ASSERT_TRUE(bytes);
  // 19 bytes of header (3 + 4 + 12), the payload text, and 16 bytes of tag.
  ASSERT_EQ(bytes->size(), 19 + payload_in.dump().size() + 16);
  // The nonce starts at offset 7, after magic and timestamp. The same key, nonce, associated data
  // and plaintext give the same GCM output, so equality here covers the whole layout. It was
  // sealed as "post" and is rebuilt as "POST", which shows that the case is evened out.
  EXPECT_EQ(*bytes,
            RawEnvelope(Key(), "POST", "/api/v1/auth/login", static_cast<std::uint32_t>(kNow),
                        R"({"z":1,"a":[1.0,2,"x"],"m":null})", "TR\x01", bytes->substr(7, 12)));
}

TEST(Envelope, SealAndOpenBothWays) {
  const auto key = Key();
  const Json payload = Json::parse(R"({"ok":true,"z":1,"a":2.5,"b":[1,1.0,-3],"s":"货主 司机"})");
  const Json first = Sealed(key, "POST", "/api/v1/orders/7/accept", payload);
  const Json second = Sealed(key, "POST", "/api/v1/orders/7/accept", payload);
  EXPECT_NE(first["d"], second["d"]);  // fresh nonce each time
  for (const Json& env : {first, second}) {
    auto opened = open_detailed(key, "post", "/api/v1/orders/7/accept", env, kFixedClock);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->payload.dump(), payload.dump());  // member order and number kinds kept
    EXPECT_EQ(opened->timestamp, kNow);
  }
  auto a = open_detailed(key, "POST", "/api/v1/orders/7/accept", first, kFixedClock);
  auto b = open_detailed(key, "POST", "/api/v1/orders/7/accept", second, kFixedClock);
  EXPECT_NE(a->nonce, b->nonce);

  // The text form is the same envelope, written compactly, and opens alike.
  const auto text = seal_text(key, "POST", "/api/v1/orders/7/accept", payload, kFixedClock);
  ASSERT_TRUE(text);
  const Json parsed = Json::parse(*text);
  // Dumping the parsed text gives it back unchanged only if it had no white space and the members
  // were in this order.
  EXPECT_EQ(parsed.dump(), *text);
  EXPECT_EQ(text->rfind(R"({"d":")", 0), 0u);
  EXPECT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed["v"], 1);
  auto from_text = open(key, "POST", "/api/v1/orders/7/accept", parsed, kFixedClock);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(from_text->dump(), payload.dump());

  // Scalars and an empty object are payloads too.
  for (const Json& p : {Json::object(), Json(nullptr), Json("text"), Json(0)}) {
    auto opened = open(key, "GET", "/api/v1/me", Sealed(key, "GET", "/api/v1/me", p), kFixedClock);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, p);
  }
}

TEST(Envelope, DoesNotOpenForAnotherBindingOrKey) {
  const auto key = Key();
  const Json env = Sealed(key, "GET", "/api/v1/auth/me", Json{{"ok", true}});
  // Shows first that the right method, path and key do open, so each refusal below is due to the
  // one thing changed. The case with a query shows that open() does not cut the path itself;
  // callers must pass it without "?".
  ASSERT_TRUE(open(key, "GET", "/api/v1/auth/me", env, kFixedClock));
  struct Case {
    const char* name;
    EnvelopeKey key;
    std::string method, path;
  };
  const Case cases[] = {
      {"other method", key, "POST", "/api/v1/auth/me"},
      {"other path", key, "GET", "/api/v1/me/badges"},
      {"path with query", key, "GET", "/api/v1/auth/me?x=1"},
      {"other key", Key("Kv7mQ2pX9sLr4TnW8cYb3HdJ6fGz1AeV"), "GET", "/api/v1/auth/me"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(open(c.key, c.method, c.path, env, kFixedClock)) << c.name;
  }
}

TEST(Envelope, AnyAlteredByteDoesNotOpen) {
  const auto key = Key();
  const Json env = Sealed(key, "POST", "/api/v1/x", Json{{"a", 1}});
  const std::string bytes = *base64_decode(env["d"].get<std::string>());
  // Runs over magic, timestamp, nonce, ciphertext and tag. Byte 6 is the telling one: flipping its
  // lowest bit moves the time by one second, well inside the freshness window, so it is refused
  // only because the timestamp is part of the associated data.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string altered = bytes;
    altered[i] = static_cast<char>(altered[i] ^ 0x01);
    EXPECT_FALSE(open(key, "POST", "/api/v1/x", Wrap(altered), kFixedClock)) << "byte " << i;
  }
  // Cut short or extended.
  EXPECT_FALSE(
      open(key, "POST", "/api/v1/x", Wrap(bytes.substr(0, bytes.size() - 1)), kFixedClock));
  EXPECT_FALSE(open(key, "POST", "/api/v1/x", Wrap(bytes + "x"), kFixedClock));
}

// The window reaches 300 seconds to both sides, with the limits included, so an answer from a
// server whose clock is ahead opens too.
TEST(Envelope, FreshnessWindow) {
  const auto key = Key();
  struct Case {
    std::int64_t sealed_at, opened_at;
    bool opens;
  };
  // In the last case the two stamps are one apart if counted modulo 2^32, but their plain
  // difference is 4294967295, so the envelope does not open.
  const Case cases[] = {
      {kNow - 300, kNow, true},
      {kNow + 300, kNow, true},
      {kNow - 301, kNow, false},
      {kNow + 301, kNow, false},
      {kNow - 3600, kNow, false},
      // A local clock before 1970 reads 0; answers stamped near 0 still open.
      {0, -50, true},
      {300, -1, true},
      {301, -1, false},
      // The difference is between the two 32-bit values, without wrapping.
      {4294967295, 0, false},
  };
  for (const auto& c : cases) {
    const Json env =
        Sealed(key, "GET", "/api/v1/me", Json{{"ok", true}}, [&] { return c.sealed_at; });
    EXPECT_EQ(open(key, "GET", "/api/v1/me", env, [&] { return c.opened_at; }).has_value(), c.opens)
        << c.sealed_at << " opened at " << c.opened_at;
  }
}

TEST(Envelope, ClockBefore1970StampsZero) {
  const Json env = Sealed(Key(), "POST", "/api/v1/x", Json::object(), [] { return -86400; });
  const std::string bytes = *base64_decode(env["d"].get<std::string>());
  // Bytes 3 to 6 are the timestamp, directly after the 3 bytes of magic and version.
  EXPECT_EQ(bytes.substr(3, 4), std::string(4, '\0'));
}

TEST(Envelope, RefusesMalformedAnswers) {
  const auto key = Key();
  const Json good = Sealed(key, "GET", "/api/v1/me", Json{{"ok", true}});
  const std::string d = good["d"].get<std::string>();
  const std::string raw = *base64_decode(d);
  // The stamp equals the fixed clock, so the hand-made envelopes below are never refused for their
  // age.
  const auto stamp = static_cast<std::uint32_t>(kNow);

  // Pick a payload whose Base64 ends in padding, to drop it.
  std::string padded;
  // Grows the payload until the Base64 length needs padding. With n = 0 the envelope has 19 + 10 +
  // 16 = 45 bytes, a multiple of 3, and no padding; n = 1 gives 46 bytes and "==". The empty()
  // test comes first because back() must not be called on an empty text.
  for (int n = 0; padded.empty() || padded.back() != '='; ++n) {
    padded = Sealed(key, "GET", "/api/v1/me", Json{{"pad", std::string(n, 'x')}})["d"];
  }
  std::string unpadded = padded;
  while (unpadded.back() == '=') unpadded.pop_back();

  struct Case {
    const char* name;
    Json answer;
  };
  // Each case is meant to break one rule. The raw envelopes carry a correct tag, so they get past
  // decryption unless the header stops them, and the last three fail only because the plaintext is
  // not exactly one JSON value. 34 bytes is one less than header plus tag (19 + 16).
  const Case cases[] = {
      {"not an object", Json::array({d, 1})},
      {"plain error object", Json::parse(R"({"ok":false,"message":"bad gateway"})")},
      {"v as text", Json{{"d", d}, {"v", "1"}}},
      {"v as float", Json::parse(R"({"d":")" + d + R"(","v":1.0})")},
      {"v is 2", Json{{"d", d}, {"v", 2}}},
      {"v missing", Json{{"d", d}}},
      {"v true", Json{{"d", d}, {"v", true}}},
      {"d missing", Json{{"v", 1}}},
      {"d not text", Json{{"d", 5}, {"v", 1}}},
      {"d empty", Json{{"d", ""}, {"v", 1}}},
      {"padding dropped", Json{{"d", unpadded}, {"v", 1}}},
      {"line break in d", Json{{"d", d.substr(0, 8) + "\n" + d.substr(8)}, {"v", 1}}},
      {"34 bytes", Wrap(raw.substr(0, 34))},
      {"wrong magic", Wrap(RawEnvelope(key, "GET", "/api/v1/me", stamp, "{}", "TS\x01"))},
      {"wrong version", Wrap(RawEnvelope(key, "GET", "/api/v1/me", stamp, "{}", "TR\x02"))},
      {"empty plaintext (35 bytes)", Wrap(RawEnvelope(key, "GET", "/api/v1/me", stamp, ""))},
      {"plaintext not JSON", Wrap(RawEnvelope(key, "GET", "/api/v1/me", stamp, "{ok"))},
      {"two JSON values", Wrap(RawEnvelope(key, "GET", "/api/v1/me", stamp, "{} {}"))},
  };
  // Ties the constant to the layout: with an empty plaintext only the header and the tag are left.
  // Such an envelope is long enough to be examined and is refused for its content.
  EXPECT_EQ(RawEnvelope(key, "GET", "/api/v1/me", stamp, "").size(), kMinEnvelopeSize);
  for (const auto& c : cases) {
    EXPECT_FALSE(open(key, "GET", "/api/v1/me", c.answer, kFixedClock)) << c.name;
  }

  // Extra members are ignored, and a "v" read from text as unsigned counts.
  Json extra = Json::parse(R"({"x":0,"v":1,"d":")" + d + R"(","y":[]})");
  EXPECT_TRUE(open(key, "GET", "/api/v1/me", extra, kFixedClock));
  // A hand-made envelope with a valid plaintext opens (the fixture is sound).
  EXPECT_TRUE(open(key, "GET", "/api/v1/me",
                   Wrap(RawEnvelope(key, "GET", "/api/v1/me", stamp, " [1] ")), kFixedClock));
}

// JSON text has to be valid UTF-8, so this payload cannot be written at all. seal() reports that
// as the error text a caller sees, with status 0 as nothing was sent, while seal_text() just
// returns no value.
TEST(Envelope, SealRefusesInvalidUtf8) {
  auto sealed = seal(Key(), "POST", "/api/v1/x", Json{{"s", std::string("\xff\xfe")}}, kFixedClock);
  ASSERT_TRUE(std::holds_alternative<std::string>(sealed));
  EXPECT_EQ(std::get<std::string>(sealed), "0:加密失败");
  EXPECT_FALSE(
      seal_text(Key(), "POST", "/api/v1/x", Json{{"s", std::string("\xff\xfe")}}, kFixedClock));
}

TEST(Base64, StrictDecoding) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  // The unused bits are what separates "Zg==" from "Zh==": "g" is 32 (100000) and "h" is 33
  // (100001), but only the upper two bits carry data. In "Zm9=" the "9" is 61 (111101), whose
  // lowest two bits are unused and must be 0. Accepting these would give several texts for the
  // same bytes.
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"Zm9vYmFy", std::string("foobar")},
      {"AAD/+w==", std::string("\x00\x00\xff\xfb", 4)},
      {"Zg", std::nullopt},        // padding missing
      {"Zg=", std::nullopt},       // padding short
      {"Zm8", std::nullopt},       // padding missing
      {"Zh==", std::nullopt},      // unused bits not zero
      {"Zm9=", std::nullopt},      // unused bits not zero
      {"Z===", std::nullopt},      // too much padding
      {"====", std::nullopt},      // only padding
      {"Zg=a", std::nullopt},      // data after padding
      {"Zg==Zm9v", std::nullopt},  // padding in the middle
      {" Zg==", std::nullopt},     // white space
      {"Zg==\n", std::nullopt},    // white space
      {"Zm 9v", std::nullopt},     // white space
      {"Zm9-", std::nullopt},      // URL alphabet
      {"Zm9_", std::nullopt},      // URL alphabet
      {std::string("Zm\0v", 4), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode(c.text), c.want) << c.text;
  }
}

// Tries the whole alphabet, where the table above has only single examples.
TEST(Base64, AcceptsOnlyTheCanonicalLastCharacterBeforePadding) {
  // Every alphabet character in the last place before one or two "=": those
  // decoded must re-encode to the same text; the rest are refused.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int one = 0, two = 0;
  for (char c : alphabet) {
    const std::string with_two = std::string("A") + c + "==";
    const std::string with_one = std::string("AA") + c + "=";
    for (const std::string& text : {with_two, with_one}) {
      if (auto bytes = base64_decode(text)) {
        EXPECT_EQ(base64_encode(*bytes), text);
        // Counts the accepted texts by kind. Before "==" these are the characters whose value is a
        // multiple of 16 (A, Q, g, w); before a single "=" they are the 16 whose value is a
        // multiple of 4.
        ++(text == with_two ? two : one);
      }
    }
  }
  EXPECT_EQ(two, 4);   // 2 bits carried, 4 unused
  EXPECT_EQ(one, 16);  // 4 bits carried, 2 unused
}

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 70; ++n) {
    std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64_decode(text), bytes) << n;
    // One byte is added per round, so round n encodes n bytes, starting from none, and the lengths
    // pass through all three remainders modulo 3. The cast wraps the values, so bytes of 0x80 and
    // above occur too, the first being 159 at n = 4.
    bytes.push_back(static_cast<char>(n * 37 + 11));
  }
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
}

}  // namespace
}  // namespace gateway
