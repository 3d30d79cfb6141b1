// Signed uploads: POST /uploads/sign hands out a short-lived address on this
// service; the PUT to that address stores the picture under the data folder.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <regex>

#include "backend/auth/accounts.h"
#include "backend/core/crypto.h"
#include "backend/core/service.h"

namespace backend {

namespace {

// Ties an accepted content type to the extension its key gets. Both jpeg spellings share jpg, so
// the byte check goes by extension and not by content type.
struct ImageType {
  std::string_view content_type;
  std::string_view extension;
};
// Entries are lower case because the lookup compares exactly; Sign and StoreUpload both lower-case
// the content type first.
constexpr std::array<ImageType, 5> kImageTypes = {{{"image/jpeg", "jpg"},
                                                   {"image/jpg", "jpg"},
                                                   {"image/png", "png"},
                                                   {"image/webp", "webp"},
                                                   {"image/gif", "gif"}}};

// A purpose becomes the first folder of the key, so a new entry must fit the [a-z_]{1,40} part of
// kKeyPattern in StoreUpload, or its uploads would be signed and then answered with 404.
constexpr std::array<std::string_view, 10> kPurposes = {
    "receipt",      "deal_receipt", "vehicle_license", "driver_license", "id_card_front",
    "id_card_back", "portrait",     "cargo",           "road_transport", "qualification"};

// The result points into the constant table, so it stays valid and must not be freed; nullptr
// means the type is not accepted.
const ImageType* FindImageType(std::string_view content_type) {
  for (const auto& t : kImageTypes) {
    if (t.content_type == content_type) return &t;
  }
  return nullptr;
}

// Whether the bytes start like a picture of the given extension.
bool LooksLike(std::string_view ext, std::string_view b) {
  // The length is tested first because substr throws when its start lies beyond the end, as it
  // would for a very short body.
  auto starts = [&](std::string_view magic, size_t at = 0) {
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  if (ext == "jpg") return starts("\xFF\xD8\xFF");
  if (ext == "png") return starts("\x89PNG\r\n\x1A\n");
  if (ext == "gif") return starts("GIF87a") || starts("GIF89a");
  // A RIFF header holds a four-byte length after its tag, so the format name sits at offset 8 and
  // at least 12 bytes are needed.
  if (ext == "webp") return starts("RIFF") && starts("WEBP", 8);
  return false;
}

// Sign and StoreUpload must build this text identically, byte for byte; changing its layout
// invalidates addresses already handed out.
std::string SigningText(std::string_view key, std::string_view content_type, int64_t size,
                        int64_t expires) {
  return "PUT\n" + std::string(key) + "\n" + std::string(content_type) + "\n" +
         std::to_string(size) + "\n" + std::to_string(expires);
}

// Shifts the clock by eight hours and formats it as UTC, so the server's own time zone has no
// influence. For example, 57600 (16:00 UTC on 1 January 1970) becomes 86400 and gives "19700102".
std::string DateStamp(int64_t now) {
  std::time_t t = static_cast<std::time_t>(now + 8 * 3600);  // China Standard Time
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

Json Sign(ApiRequest& req) {
  Caller caller = RequireCaller(req);
  auto& service = req.service;
  const auto& o = service.Options();
  std::string content_type = field::Text(req.body, "contentType", 100);
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
  // which bytes above 127 can be as plain char.
  for (char& c : content_type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int64_t size = field::Integer(req.body, "fileSize", 0, INT64_MAX);
  std::string purpose = field::Text(req.body, "purpose", 40);

  const ImageType* type = FindImageType(content_type);
  if (type == nullptr) throw ApiError(400, "只能上传图片（JPG、PNG、WEBP、GIF）");
  if (size == 0) throw ApiError(400, "图片为空");
  if (size > o.upload_max_bytes) {
    throw ApiError(400,
                   "图片不能超过 " + std::to_string(o.upload_max_bytes / (1024 * 1024)) + " MB");
  }
  if (std::find(kPurposes.begin(), kPurposes.end(), purpose) == kPurposes.end()) {
    throw ApiError(400, "上传用途不正确");
  }

  // Sixteen random bytes give the 32 hex digits that kKeyPattern requires.
  std::string key = purpose + "/" + DateStamp(req.now) + "/" + Hex(RandomBytes(16)) + "." +
                    std::string(type->extension);
  int64_t expires = req.now + o.upload_ttl;
  // The signature binds the key, lower-cased type, exact size and expiry, so changing one of them
  // in the PUT makes the comparison fail.
  std::string sig =
      HmacSha256Hex(service.UploadSecret(), SigningText(key, content_type, size, expires));
  auto conn = service.Db().Acquire();
  // The row leaves stored_at out; StoreUpload later claims the grant by filling it.
  conn->Prepare(
          "INSERT INTO uploads (key, employee_id, purpose, content_type, size, created_at, "
          "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .With(key, caller.employee.id, purpose, content_type, size, req.now, expires)
      .Run();
  return Json{{"uploadUrl", service.PublicOrigin() + "/storage/" + key +
                                "?exp=" + std::to_string(expires) + "&sig=" + sig},
              {"key", key},
              {"headers", Json{{"x-upload-purpose", purpose}}},
              {"expiresAt", expires}};
}

// Writes to a ".part" file beside the target and links it to the final name only once complete, so
// a half-written picture never appears under its key.
bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return false;
  auto part = path;
  part += ".part";
  // O_EXCL makes a second writer of the same key fail here and not write into the first one's
  // file.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    // write may accept fewer bytes than offered, so the next round continues at done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The calls stand before "&& ok" so that they run even after a failed write; the other way
  // round, the descriptor would stay open.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // link() refuses to replace an existing file, unlike rename().
  ok = ok && ::link(part.c_str(), path.c_str()) == 0;
  ::unlink(part.c_str());
  return ok;
}

}  // namespace

void RegisterUploadRoutes(Router& router) { router.Post("/uploads/sign", Sign); }

// Returns the HTTP status. Key, expiry and signature are checked before the database or disk is
// touched.
int StoreUpload(Service& service, const std::string& key, const std::string& expires_text,
                const std::string& signature, const std::string& content_type_header,
                const std::string& body) {
  // Keys are made by Sign only: purpose / date / random hex . extension. The
  // pattern admits no "..", no absolute path and no other separator.
  static const std::regex kKeyPattern(R"([a-z_]{1,40}/[0-9]{8}/[0-9a-f]{32}\.(jpg|png|webp|gif))");
  if (!std::regex_match(key, kKeyPattern)) return 404;
  int64_t expires = 0;
  auto [p, ec] =
      std::from_chars(expires_text.data(), expires_text.data() + expires_text.size(), expires);
  // The whole text must be a number: an empty value, an overflow or "170x" is refused.
  if (ec != std::errc() || p != expires_text.data() + expires_text.size()) return 403;
  const int64_t now = service.Now();
  if (now > expires) return 403;

  std::string content_type = content_type_header;
  for (char& c : content_type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Uses the length of the body received, so one byte more than was signed already ends in 403.
  std::string expected =
      HmacSha256Hex(service.UploadSecret(),
                    SigningText(key, content_type, static_cast<int64_t>(body.size()), expires));
  if (!SecureEquals(expected, signature)) return 403;

  const ImageType* type = FindImageType(content_type);
  // Checked before the claim, so a body of the wrong format leaves the grant unused.
  if (type == nullptr || !LooksLike(type->extension, body)) return 415;

  auto conn = service.Db().Acquire();
  // Claim the grant; a second PUT to the same address finds it used.
  conn->Prepare(
          "UPDATE uploads SET stored_at = ? WHERE key = ? AND stored_at IS NULL AND "
          "content_type = ? AND size = ?")
      .With(now, key, content_type, static_cast<int64_t>(body.size()))
      .Run();
  // The UPDATE tests and sets stored_at in one statement, so of two simultaneous PUTs only one
  // changes the row. A missing row also ends here.
  if (conn->Changes() == 0) return 409;

  if (!WriteNewFile(std::filesystem::path(service.Options().data_dir) / key, body)) {
    // Gives the claim back, so the same address can be tried again until it expires.
    conn->Prepare("UPDATE uploads SET stored_at = NULL WHERE key = ?").With(key).Run();
    return 500;
  }
  return 201;
}

}  // namespace backend
