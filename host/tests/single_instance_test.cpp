/*
 * Checks the single-instance lock, first its pure helpers (socket path and handover encoding),
 * then whole processes. The process tests start the probe program through Probe and read its role
 * and its "activated" lines from a pipe, so they judge what separate processes really see. Some
 * fork a child that drops to another user, either to serve a foreign socket or to connect to ours,
 * and those need root. Steps are ordered by waiting for a printed line or a byte on a pipe before
 * going on.
 */
#include "host/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "test_util.h"

extern char** environ;

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(LockSocket, NameFollowsTheIdentifier) {
  EXPECT_EQ(LockSocketPath("com.korvane.desktop"), "/tmp/com_korvane_desktop_si.sock");
  EXPECT_EQ(LockSocketPath("org.a-b.c-d"), "/tmp/org_a_b_c_d_si.sock");
}

TEST(Handover, MessageLayout) {
  // The length is passed because the text contains NUL bytes, at which a plain C string would end:
  // 7 + 2 + 3 + 1 + 3 = 16.
  EXPECT_EQ(EncodeHandover("/home/u", {"app", "--x"}), std::string("/home/u\0\0app\0--x", 16));
  EXPECT_EQ(EncodeHandover("/w", {}), std::string("/w\0\0", 4));
  // The byte 0xFF is not valid UTF-8 and turns into the three bytes of U+FFFD, hence 4 + 3 + 4 + 2
  // + 1 = 14.
  EXPECT_EQ(EncodeHandover("/bad\xff/dir", {"a"}), std::string("/bad\xEF\xBF\xBD/dir\0\0a", 14));

  // Only the first pair of NULs ends the folder. The later pair encloses an empty argument, which
  // must survive decoding.
  const Handover h = DecodeHandover(std::string("/w\0\0a\0\0b", 8));
  EXPECT_EQ(h.cwd, "/w");
  EXPECT_EQ(h.args, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(DecodeHandover(std::string("/w\0\0", 4)).args.empty());
}

// One run of the probe program, its standard output read line by line.
class Probe {
 public:
  // The child's standard output becomes the pipe's write end. The parent closes its own copy
  // afterwards; otherwise Line would never see the end of output when the child exits.
  Probe(const std::string& socket, std::vector<std::string> args, const char* cwd = nullptr) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (cwd != nullptr) posix_spawn_file_actions_addchdir_np(&fa, cwd);
    std::vector<std::string> all{KORVANE_SI_PROBE, socket};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, so `all` must not change until the spawn is
    // done.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, KORVANE_SI_PROBE, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    fd_ = out[0];
  }
  // Kills a child that Wait has not collected, so a test that stops at a failed ASSERT leaves no
  // primary running.
  ~Probe() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(fd_);
  }

  // The next line, or "" after `timeout` / at the end of output.
  std::string Line(std::chrono::milliseconds timeout = 5s) {
    // One deadline covers all reads of this call, so output arriving in small pieces cannot
    // stretch the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // A single read may bring several lines. Those after the first stay in buffer_ and are
      // served by later calls without polling.
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return "";
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buf[512];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  // Waits for the exit; the exit status, or -1.
  int Wait(int signal = 0) {
    if (signal != 0) ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The pid is free for reuse once collected; clearing it keeps the destructor from killing an
    // unrelated process.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
};

// The process id keeps parallel test runs apart and the tag keeps tests apart. The path is short
// because sun_path holds only about a hundred bytes.
std::string SocketPath(const char* tag) {
  return "/tmp/korvane-si-test-" + std::to_string(::getpid()) + "-" + tag + ".sock";
}

// Binds without listening: the socket file then exists, but connections are refused until the
// caller calls listen. Returns -1 when the path cannot be bound, for example because it already
// exists.
int BindSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed and its last byte is never written, so the path stays terminated even if it
  // is cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs `fn` in a child process as the user "nobody"; the child's pid. The
// child reports readiness with one byte on `ready`.
template <typename Fn>
pid_t AsNobody(Fn fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to change first, since after setuid the process no longer has the right to
    // change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    fn();
    ::_exit(0);
  }
  return pid;
}

// Gives up after 5 seconds, so a child that died before writing fails the test instead of hanging
// it.
bool WaitByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return ::poll(&p, 1, 5000) == 1 && ::read(fd, &c, 1) == 1;
}

class SingleInstanceProcesses : public ::testing::Test {
 protected:
  // The skip goes by the test's name: a new test that uses AsNobody needs "Nobody" in its name, or
  // it fails instead of being skipped without root.
  void SetUp() override {
    if (::geteuid() != 0 && std::string(test_info_->name()).find("Nobody") != std::string::npos) {
      GTEST_SKIP() << "needs root to act as another user";
    }
  }
  const ::testing::TestInfo* test_info_ = ::testing::UnitTest::GetInstance()->current_test_info();
};

TEST_F(SingleInstanceProcesses, SecondStartHandsOverAndExits) {
  testing::TempDir tmp;
  const std::string sock = SocketPath("handover");
  Probe first(sock, {"first"});
  // Waiting for this line makes sure the first process holds the lock before the second one
  // starts.
  ASSERT_EQ(first.Line(), "primary");
  struct stat st {};
  ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only this user may connect";

  Probe second(sock, {"--open", "x y"}, tmp.path().c_str());
  EXPECT_EQ(second.Line(), "handed-over");
  EXPECT_EQ(second.Wait(), 0);
  // The folder is the second process's own, and "x y" arrives as one argument with its space.
  EXPECT_EQ(first.Line(), "activated " + tmp.path().string() + "|--open,x y");

  EXPECT_EQ(first.Wait(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sock)))
      << "normal exit removes the lock";
}

TEST_F(SingleInstanceProcesses, StaleSocketDoesNotBlockTheNextStart) {
  const std::string sock = SocketPath("stale");
  // Closing the descriptor does not delete the socket file, so the path stays behind with nobody
  // answering, as after a killed process.
  const int fd = BindSocket(sock);  // bound, never listened, then abandoned
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(sock)));

  Probe first(sock, {});
  EXPECT_EQ(first.Line(), "primary");
  Probe second(sock, {});
  EXPECT_EQ(second.Line(), "handed-over");
  EXPECT_EQ(first.Wait(SIGTERM), 0);
}

TEST_F(SingleInstanceProcesses, NeverHandsOverToNobodysSocket) {
  // Owned and served by another user; in the second case the file has been
  // given to this user, so only the peer check can tell.
  for (const bool chown_to_us : {false, true}) {
    const std::string sock = SocketPath(chown_to_us ? "peer" : "owner");
    // ready tells that the child is listening; connected tells that it has received data.
    int ready[2], connected[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(connected), 0);
    const pid_t other = AsNobody([&] {
      const int fd = BindSocket(sock);
      if (fd < 0 || ::listen(fd, 4) != 0) ::_exit(98);
      ::chmod(sock.c_str(), 0777);
      (void)!::write(ready[1], "r", 1);
      // Reports only when bytes arrive, so a probe that connects, checks its peer and hangs up
      // without sending still passes.
      const int conn = ::accept(fd, nullptr, nullptr);
      char buf[256];
      if (conn >= 0 && ::read(conn, buf, sizeof buf) > 0) (void)!::write(connected[1], "c", 1);
      ::pause();
    });
    ASSERT_TRUE(WaitByte(ready[0]));
    if (chown_to_us) {
      ASSERT_EQ(::chown(sock.c_str(), ::geteuid(), ::getegid()), 0);
    }

    Probe p(sock, {"secret-arg"});
    EXPECT_EQ(p.Line(), "secondary") << "chown_to_us=" << chown_to_us;
    EXPECT_EQ(p.Wait(), 0);
    pollfd pf{connected[0], POLLIN, 0};
    // The probe has already exited, so the 200 ms only need to cover the child's own read and
    // report.
    EXPECT_EQ(::poll(&pf, 1, 200), 0) << "nothing was handed to the other user";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(sock)))
        << "another user's socket is left alone";

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::unlink(sock.c_str());
    for (int f : {ready[0], ready[1], connected[0], connected[1]}) ::close(f);
  }
}

TEST_F(SingleInstanceProcesses, IgnoresHandoversFromNobody) {
  const std::string sock = SocketPath("intruder");
  Probe first(sock, {});
  ASSERT_EQ(first.Line(), "primary");
  ::chmod(sock.c_str(), 0666);  // let the other user reach the listener at all

  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  const pid_t other = AsNobody([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    // The byte is written only after a successful connect. Without it the test could pass merely
    // because the other user never reached the listener.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      (void)!::write(done[1], "d", 1);
      // The listener may already have hung up on us.
      const std::string m = EncodeHandover("/intruder", {"from-nobody"});
      (void)!::send(fd, m.data(), m.size(), MSG_NOSIGNAL);
      ::close(fd);
    } else {
      std::fprintf(stderr, "connect as nobody: %s\n", std::strerror(errno));
    }
  });
  ASSERT_TRUE(WaitByte(done[0])) << "the other user could not connect";
  ::waitpid(other, nullptr, 0);

  // A handover from this user shows that the primary still serves after the foreign connection. As
  // the foreign one came first, its activation would probably be the line read next, and the 300
  // ms wait catches a late one.
  Probe second(sock, {"from-us"});
  EXPECT_EQ(second.Line(), "handed-over");
  const std::string line = first.Line();
  EXPECT_NE(line.find("from-us"), std::string::npos) << line;
  EXPECT_EQ(first.Line(300ms), "") << "no activation from another user";
  EXPECT_EQ(first.Wait(SIGTERM), 0);
  ::close(done[0]);
  ::close(done[1]);
}

}  // namespace
}  // namespace host
