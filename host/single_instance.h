// One instance per user: a Unix-domain socket in /tmp. A second start hands
// its working folder and arguments to the first and exits; the first comes to
// the front.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace host {

// "/tmp/" + the identifier with "." and "-" made "_" + "_si.sock".
std::string LockSocketPath(std::string_view app_id);

// The handover message: working folder, two zero bytes, the arguments joined
// by single zero bytes.
std::string EncodeHandover(std::string_view cwd, const std::vector<std::string>& args);

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
};
Handover DecodeHandover(std::string_view message);

// Replaces every ill-formed UTF-8 sequence by U+FFFD.
std::string LossyUtf8(std::string_view s);

class SingleInstance {
 public:
  enum class Role {
    kHandedOver,  // another instance of this user runs; it was told, exit now
    kPrimary,     // this process holds the lock socket and will listen
    kSecondary,   // the lock is unusable: run normally without listening
  };

  // Tries to reach a running instance at `socket_path` and hands `message` to
  // it; otherwise takes the lock. Only an instance running as the same user
  // is ever talked to or replaced.
  static std::unique_ptr<SingleInstance> Acquire(const std::string& socket_path,
                                                 const std::string& message);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

  // Primary only: accepts handovers on a background thread for the rest of
  // the object's life, calling `on_handover` there for each one from a
  // process of the same user.
  void Listen(std::function<void(Handover)> on_handover);

  // Stops listening and removes the socket file (primary only). Also done by
  // the destructor.
  void Release();

 private:
  SingleInstance(Role role, std::string path) : role_(role), path_(std::move(path)) {}
  void Serve();

  Role role_;
  std::string path_;
  int listen_fd_ = -1;
  int wake_fd_[2] = {-1, -1};
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::function<void(Handover)> on_handover_;
  std::thread thread_;
};

}  // namespace host
