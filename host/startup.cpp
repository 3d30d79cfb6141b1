/*
 * Collects what a start needs: a check that the entry page can be unpacked, the shared state with
 * device identity and client, and the process's arguments and working folder. An unusable context
 * or a missing client ends the process with status 101, while CommandLine and WorkingDir return
 * empty values when they cannot read.
 */
#include "host/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/backend_client.h"
#include "host/device_identity.h"

namespace host {

// _Exit skips destructors and atexit handlers. The precision is needed because a string_view need
// not end in a zero byte.
void Stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

namespace {

struct ContextJob {
  std::span<const Asset> assets;
  bool ok = false;
};

void* BuildContextThread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // The entry page must be there and intact, or there is nothing to show.
  const Asset* entry = FindAsset(job->assets, "/index.html");
  job->ok = entry != nullptr && Decompress(*entry).has_value();
  return nullptr;
}

}  // namespace

AppContext BuildAppContext(std::span<const Asset> assets) {
  // Lives on this stack while the thread writes ok, so the join has to come before the result is
  // read and before this function returns.
  ContextJob job{assets};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) != 0 ||
      pthread_create(&thread, &attr, BuildContextThread, &job) != 0) {
    Stop("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::fputs("error: the generated application context failed during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return AppContext{assets};
}

std::shared_ptr<const AppState> BuildAppState() {
  auto state = std::make_shared<AppState>();
  DeviceIdentity device = load_device();
  state->device_id = std::move(device.id);
  state->device_name = std::move(device.name);
  state->client = MakeBackendClient();
  if (!state->client) Stop("http client");
  return state;
}

std::vector<std::string> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // For app 00 -x 00 start goes 0, 4, 7 and the loop ends with two entries, the program name
  // first.
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string WorkingDir() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  // Cuts the zero padding behind the path, which would otherwise count as part of the string.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace host
