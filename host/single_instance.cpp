/*
 * Lets one process per user hold a Unix-domain socket and passes later starts on to it. Acquire
 * first tries to connect and send its message; when nobody answers it binds the path itself, and
 * on other trouble it takes the secondary role. The holder then calls Listen, whose thread runs
 * Serve: it reads a connection to its end, decodes the bytes and passes the result to the
 * callback. No length is sent, so the sender's close marks the end of a message.
 */
#include "host/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/device_identity.h"

namespace host {

namespace {

// A handover is small; anything larger is cut off.
constexpr size_t kMaxMessage = 1 << 20;

// The path must leave room for the final zero byte that the memset supplies: where sun_path has
// 108 bytes, 107 characters fit and 108 are refused.
bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PeerIsSelf(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

enum class Probe { kHandedOver, kAbsent, kOtherError };

Probe TryHandOver(const std::string& path, const std::string& message) {
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) return Probe::kOtherError;

  // A socket file that another user owns is never talked to nor replaced.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) return Probe::kOtherError;

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::kOtherError;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    ::close(fd);
    // ENOENT means no socket file, ECONNREFUSED a file without a listener, as after a crash. Just
    // these two let Acquire replace the file.
    return (e == ENOENT || e == ECONNREFUSED) ? Probe::kAbsent : Probe::kOtherError;
  }
  // Hand over only to a listener of the same user.
  if (!PeerIsSelf(fd)) {
    ::close(fd);
    return Probe::kOtherError;
  }
  const bool sent = WriteAll(fd, message);
  ::close(fd);
  return sent ? Probe::kHandedOver : Probe::kOtherError;
}

}  // namespace

std::string LockSocketPath(std::string_view app_id) {
  std::string name(app_id);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return "/tmp/" + name + "_si.sock";
}

// With cwd "/w" and arguments a and b the bytes are /w 00 00 a 00 b. Arguments are copied as they
// are; cwd alone goes through LossyUtf8.
std::string EncodeHandover(std::string_view cwd, const std::vector<std::string>& args) {
  std::string m = LossyUtf8(cwd);
  m.append(2, '\0');
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) m += '\0';
    m += args[i];
  }
  return m;
}

Handover DecodeHandover(std::string_view message) {
  Handover h;
  // The first pair of zeros is the split, so an empty argument further on survives: a 00 00 b
  // after it gives a, empty, b.
  const size_t sep = message.find(std::string_view("\0\0", 2));
  if (sep == std::string_view::npos) {
    h.cwd = std::string(message);
    return h;
  }
  h.cwd = std::string(message.substr(0, sep));
  std::string_view rest = message.substr(sep + 2);
  // Without this return the loop would add one empty argument.
  if (rest.empty()) return h;
  while (true) {
    const size_t z = rest.find('\0');
    h.args.emplace_back(rest.substr(0, z));
    if (z == std::string_view::npos) break;
    rest.remove_prefix(z + 1);
  }
  return h;
}

std::string LossyUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Longest valid prefix length of the sequence at i.
    size_t n = 0;
    // Stops at the shortest valid length, thus one character at a time. If none fits, one byte is
    // replaced and the scan moves on by one: E2 82 41 gives two U+FFFD and then A.
    for (size_t len = 1; len <= 4 && i + len <= s.size(); ++len) {
      if (IsValidUtf8(s.substr(i, len))) {
        n = len;
        break;
      }
    }
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::unique_ptr<SingleInstance> SingleInstance::Acquire(const std::string& socket_path,
                                                        const std::string& message) {
  const Probe probe = TryHandOver(socket_path, message);
  if (probe == Probe::kHandedOver) {
    return std::unique_ptr<SingleInstance>(new SingleInstance(Role::kHandedOver, socket_path));
  }
  std::unique_ptr<SingleInstance> secondary(new SingleInstance(Role::kSecondary, socket_path));
  // Must come before the unlink: the file may belong to another user or to a live listener.
  if (probe == Probe::kOtherError) return secondary;

  // Nobody listens: remove a stale file left by a crash and take the lock.
  ::unlink(socket_path.c_str());
  sockaddr_un addr;
  if (!MakeAddress(socket_path, addr)) return secondary;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return secondary;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return secondary;
  }
  // Only this user may connect at all; the peer check on accept stays anyway.
  ::chmod(socket_path.c_str(), 0600);
  struct stat st {};
  if (::listen(fd, 16) != 0 || ::lstat(socket_path.c_str(), &st) != 0) {
    ::close(fd);
    return secondary;
  }
  std::unique_ptr<SingleInstance> primary(new SingleInstance(Role::kPrimary, socket_path));
  primary->listen_fd_ = fd;
  primary->dev_ = st.st_dev;
  primary->ino_ = st.st_ino;
  return primary;
}

SingleInstance::~SingleInstance() { Release(); }

void SingleInstance::Listen(std::function<void(Handover)> on_handover) {
  if (role_ != Role::kPrimary || listen_fd_ < 0 || thread_.joinable()) return;
  // Pipe and callback are set before the thread starts, so Serve reads them without a lock.
  if (::pipe2(wake_fd_, O_CLOEXEC) != 0) return;
  on_handover_ = std::move(on_handover);
  thread_ = std::thread([this] { Serve(); });
}

void SingleInstance::Serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so a stop request wins over waiting connections.
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    if (!PeerIsSelf(conn)) {
      ::close(conn);
      continue;
    }
    // A peer that never finishes its message must not hold the listener.
    timeval tv{2, 0};
    ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string message;
    char buf[4096];
    // Turns true on an orderly end of stream; a timeout, an error or reaching kMaxMessage leaves
    // it false and the message is dropped.
    bool complete = false;
    while (message.size() < kMaxMessage) {
      const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) complete = true;
      if (n <= 0) break;
      message.append(buf, static_cast<size_t>(n));
    }
    ::close(conn);
    if (complete && on_handover_) on_handover_(DecodeHandover(message));
  }
}

// The thread is joined before its descriptors are closed, as Serve still polls them. A second call
// finds no thread and descriptors at -1 and does nothing. Must not run inside the callback, where
// the thread would join itself.
void SingleInstance::Release() {
  if (thread_.joinable()) {
    const char c = 1;
    (void)!::write(wake_fd_[1], &c, 1);
    thread_.join();
  }
  for (int& fd : wake_fd_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    // Remove the file only while it is still the one this process bound.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
      ::unlink(path_.c_str());
    }
  }
}

}  // namespace host
