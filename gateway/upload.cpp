/*
 * Decodes a Base64 image, asks the backend for an upload grant, PUTs the bytes to the granted
 * address and answers with the file name and storage key. The steps are nested continuations: the
 * signing answer starts the PUT, and the PUT's answer reports the outcome. Each branch ends in a
 * single call of done, with either the result object or an error text. The client is held by
 * reference throughout, so it must outlive the signing answer.
 */
#include "gateway/upload.h"

#include <algorithm>
#include <future>
#include <memory>

namespace gateway {
namespace {

// Folds only A to Z, so the result does not depend on the locale; other bytes must match exactly.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void upload_image(HttpClient& client, const Backend& backend, UploadRequest request,
                  CallDone done) {
  auto bytes = base64_decode(trim_white_space(request.data_b64));
  if (!bytes) {
    done(std::string(kImageUnreadable));
    return;
  }
  if (bytes->empty()) {
    done(std::string(kImageEmpty));
    return;
  }

  CallRequest sign;
  sign.method = "POST";
  sign.path = "/uploads/sign";
  sign.token = request.token;
  sign.device_id = request.device_id;
  // fileSize is the decoded length, not the Base64 length: "AAAA" reports 3. It has to be read
  // before the bytes are moved into the shared string below.
  sign.body = Json::object();
  (*sign.body)["contentType"] = request.content_type;
  (*sign.body)["fileSize"] = static_cast<std::uint64_t>(bytes->size());
  (*sign.body)["purpose"] = request.purpose;

  // The image travels with the continuation; shared so the lambda stays copyable.
  auto image = std::make_shared<std::string>(std::move(*bytes));
  call(client, backend, std::move(sign),
       [&client, image, file_name = std::move(request.file_name),
        content_type = std::move(request.content_type),
        done = std::move(done)](CallResult signed_result) mutable {
         auto* grant = std::get_if<Json>(&signed_result);
         if (grant == nullptr) {
           done(std::move(signed_result));  // the signing call's error text, unchanged
           return;
         }
         const Json& g = *grant;
         const auto url_it = g.find("uploadUrl");
         const auto key_it = g.find("key");
         const bool url_ok = url_it != g.end() && url_it->is_string() &&
                             url_it->get_ref<const std::string&>().size() >= 8 &&
                             url_it->get_ref<const std::string&>().compare(0, 8, "https://") == 0;
         const bool key_ok = key_it != g.end() && key_it->is_string() &&
                             !key_it->get_ref<const std::string&>().empty();
         if (!url_ok || !key_ok) {
           done(std::string(kNoUploadGrant));
           return;
         }

         HttpRequest put;
         put.method = "PUT";
         put.url = url_it->get<std::string>();
         const auto headers_it = g.find("headers");
         if (headers_it != g.end() && headers_it->is_object()) {
           std::vector<std::pair<std::string, std::string>> extra;
           for (const auto& [name, value] : headers_it->items()) {
             // A granted content-length is dropped in any letter case, so it cannot contradict the
             // body sent here.
             if (!value.is_string() || EqualsIgnoreAsciiCase(name, "content-length")) continue;
             extra.emplace_back(name, value.get<std::string>());
           }
           std::stable_sort(extra.begin(), extra.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
           put.headers = std::move(extra);
         }
         put.headers.emplace_back("content-type", content_type);
         // Empties the shared string instead of copying the image, so this continuation can build
         // the request only once.
         put.body = std::move(*image);
         put.keep_body = false;  // the storage service's answer body is not used

         // Built before sending because key_it points into signed_result, which does not outlive
         // this continuation.
         Json result = Json::object();
         result["fileName"] = std::move(file_name);
         result["key"] = key_it->get<std::string>();
         client.Send(std::move(put), [result = std::move(result),
                                      done = std::move(done)](HttpResponse response) mutable {
           if (!response.answered) {
             done(std::string(kUploadFailed));
           } else if (response.status >= 200 && response.status <= 299) {
             done(std::move(result));
           } else {
             // Adds the status to the text, so a 403 ends in （403）; an unanswered request has no
             // status to add.
             done(std::string(kUploadFailed) + "（" + std::to_string(response.status) + "）");
           }
         });
       });
}

// Capturing the local promise by reference works because get() keeps this frame alive until done
// has run. Calling this on the client's I/O thread would deadlock, since done is delivered there.
CallResult upload_image_and_wait(HttpClient& client, const Backend& backend,
                                 UploadRequest request) {
  std::promise<CallResult> promise;
  auto future = promise.get_future();
  upload_image(client, backend, std::move(request),
               [&promise](CallResult r) { promise.set_value(std::move(r)); });
  return future.get();
}

}  // namespace gateway
