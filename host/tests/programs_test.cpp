// The two programs as other tools and people run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "test_util.h"

namespace host {
namespace {

using testing::ReadAll;
using testing::TempDir;

// A status of -1 means the shell could not be started or was ended by a signal; it cannot equal a
// real exit status.
struct Outcome {
  int status;
  std::string out;
};

// Runs a shell command line; its exit status and standard output.
Outcome Shell(const std::string& command) {
  Outcome r{-1, {}};
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Makes one shell word of any text. A quote inside has to close the string, add an escaped quote
// and reopen it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TEST(HostCmd, RunsOneCommandAndReportsItsOutcome) {
  TempDir tmp;
  // Drops a KORVANE_SAVE_PATH inherited from the tester's shell, which would turn the cancelled
  // save below into a real one, and points the configuration at the temporary folder.
  const std::string env = "env -u KORVANE_SAVE_PATH HOME=" + Quote(tmp.path()) +
                          " XDG_CONFIG_HOME=" + Quote(tmp / "cfg") + " ";
  const std::string cmd = env + KORVANE_HOSTCMD;

  const Outcome profile = Shell(cmd + " device_profile");
  EXPECT_EQ(profile.status, 0);
  const std::string id = ReadAll(tmp / "cfg/com.korvane.desktop/device-id");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_NE(profile.out.find("{\"id\":\"" + id + "\",\"name\":\"骆程电脑端"), std::string::npos)
      << profile.out;

  const std::string save_args = Quote(R"({"defaultName":"a.csv","contents":"司机,电话\n"})");
  // With no save path set, the save counts as cancelled. That is a normal answer, false with
  // status 0, and not an error.
  const Outcome cancelled = Shell(cmd + " save_text_file " + save_args);
  EXPECT_EQ(cancelled.status, 0);
  EXPECT_EQ(cancelled.out, "false\n");

  const Outcome saved = Shell(env + "KORVANE_SAVE_PATH=" + Quote(tmp / "out.csv") + " " +
                              KORVANE_HOSTCMD + " save_text_file " + save_args);
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.out, "true\n");
  EXPECT_EQ(ReadAll(tmp / "out.csv"), "司机,电话\n");

  // The step before left out.csv as a regular file, so nothing can be created beneath it and the
  // write must fail. This relies on the order of the steps.
  const Outcome failed = Shell(env + "KORVANE_SAVE_PATH=" + Quote(tmp / "out.csv/x") + " " +
                               KORVANE_HOSTCMD + " save_text_file " + save_args);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "保存失败\n");

  const Outcome unknown = Shell(cmd + " no_such_command");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("no_such_command"), std::string::npos);
}

TEST(Desktop, WithoutADisplayStopsWithItsStartUpText) {
  TempDir tmp;
  // popen captures standard output only, so 2>&1 is needed to see text written to standard error.
  const Outcome r =
      Shell("env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + Quote(tmp.path()) +
            " XDG_CONFIG_HOME=" + Quote(tmp / "cfg") + " XDG_DATA_HOME=" + Quote(tmp / "data") +
            " KORVANE_SI_SOCKET=" + Quote(tmp / "si.sock") + " " + KORVANE_DESKTOP + " 2>&1");
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.out.find("error while running 骆程CRM"), std::string::npos) << r.out;
  // symlink_status does not follow links, so even a dangling link left at the path would be
  // noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "si.sock")))
      << "the lock goes with the process";
}

}  // namespace
}  // namespace host
