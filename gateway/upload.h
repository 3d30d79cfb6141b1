// Image upload: ask the backend for a signed address (through the sealed
// pipeline), PUT the raw bytes there, and answer the storage key.
#pragma once

#include <string>
#include <string_view>

#include "gateway/api.h"

namespace gateway {

inline constexpr std::string_view kImageUnreadable = "0:图片无法读取";
inline constexpr std::string_view kImageEmpty = "0:图片为空";
inline constexpr std::string_view kNoUploadGrant = "0:获取上传凭证失败";
inline constexpr std::string_view kUploadFailed = "0:图片上传失败";

struct UploadRequest {
  std::string token;  // always sent, even when empty
  std::string purpose;
  std::string file_name;
  std::string content_type;
  std::string data_b64;  // standard Base64 with padding; white space around it is ignored
  std::string device_id;
};

// Answers {"fileName": ..., "key": ...} or an error text. `done` runs once,
// on the client's I/O thread (or on the calling thread when the upload fails
// before anything is sent).
void upload_image(HttpClient& client, const Backend& backend, UploadRequest request, CallDone done);

CallResult upload_image_and_wait(HttpClient& client, const Backend& backend, UploadRequest request);

}  // namespace gateway
