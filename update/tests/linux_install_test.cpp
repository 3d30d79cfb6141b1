// The Linux install against a local HTTPS site, with stand-ins for the
// authorisation prompt, the package installer and the new start.
#include "update/linux_install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "update/tests/test_site.h"
#include "update/texts.h"
#include "update/tools/test_image.h"
#include "update/tools/test_package.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::Certs;
using testing::MakeDebianArchive;
using testing::ReadFile;
using testing::ScratchDir;
using testing::TestSite;
using testing::WriteFile;

// The Linux updater reads its release number from this version file too. Each path must equal what
// the update code requests, because the test server has no route for anything else.
constexpr const char* kVersionPath = "/download/desktop-mac-version.txt";
constexpr const char* kPackagePath = "/download/korvane-desktop-linux-amd64.deb";
constexpr const char* kSignaturePath = "/download/korvane-desktop-linux-amd64.deb.sig";

using Answer = std::function<void(httplib::Response&)>;

// The body lives inside the returned closure, so one Answer can be served repeatedly and copied
// between cases without the caller keeping the string alive.
Answer Serve(std::string body) {
  return [body = std::move(body)](httplib::Response& r) {
    r.set_content(body, "application/octet-stream");
  };
}

// The old file is removed first because a test may have left it read-only, and opening it for
// writing would then fail. Removing a path that does not exist is not an error, so this also works
// for the first layout.
void MakeExecutable(const fs::path& p) {
  fs::remove(p);
  WriteFile(p, "#!/bin/sh\nexit 0\n");
  fs::permissions(p, fs::perms::owner_all);
}

// A system laid out under a folder of its own: the prompt, the installer and
// the installed package's file list naming the running executable.
struct FakeSystem {
  // Writes every file again on construction, so building a second FakeSystem over the same root
  // repairs whatever a test case removed or changed there.
  explicit FakeSystem(const fs::path& root) : root(root) {
    MakeExecutable(root / "usr/bin/pkexec");
    MakeExecutable(root / "usr/bin/apt-get");
    WriteFile(root / "usr/bin/korvane-desktop", "old");
    // One path per line, written as on a real system without the root prefix, whereas Executable()
    // includes that prefix. The code under test has to take the root off before it can find the
    // running program in this list.
    WriteFile(root / "var/lib/dpkg/info/korvane-desktop.list",
              "/.\n/usr\n/usr/bin\n/usr/bin/korvane-desktop\n/usr/share/applications\n");
  }
  SystemTools Tools() const {
    SystemTools t;
    t.root = root;
    return t;
  }
  std::string Executable() const { return (root / "usr/bin/korvane-desktop").string(); }
  fs::path root;
};

class LinuxInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes a pointer to the member rather than the Answer itself, so the handler looks up the
    // current answer at each request. That lets a test publish something else while the server is
    // already running.
    const auto route = [this](const char* path, Answer LinuxInstallTest::*answer, int* hits) {
      site_.server().Get(path,
                         [this, answer, hits](const httplib::Request& req, httplib::Response& res) {
                           // The answer is copied under the lock and called after it is released,
                           // so sending a large body does not block the test thread or another
                           // request that needs mu_.
                           Answer a;
                           {
                             std::lock_guard lock(mu_);
                             ++*hits;
                             // The counter's address tells which route this is; the release number
                             // in the query is recorded for signature requests alone.
                             if (hits == &signature_hits_)
                               signature_query_v_ = req.get_param_value("v");
                             a = this->*answer;
                           }
                           // An empty Answer means that nothing is published at this path. Tests
                           // pass nullptr to Publish to get this 404.
                           if (a) {
                             a(res);
                           } else {
                             res.status = 404;
                           }
                         });
    };
    route(kVersionPath, &LinuxInstallTest::version_, &version_hits_);
    route(kPackagePath, &LinuxInstallTest::package_, &package_hits_);
    route(kSignaturePath, &LinuxInstallTest::signature_, &signature_hits_);
    // Started after the routes are in place, so no request can arrive while the route table is
    // still being filled.
    site_.Start();
  }

  // Builds a new environment for each call, but its callbacks point back into the fixture. They
  // read run_status_ and relaunch_ok_ when called, so a test can change these between installs,
  // and the environment must not outlive the fixture.
  LinuxInstallEnv Env() {
    LinuxInstallEnv env;
    InstallEnv& b = env.base;
    b.site.base = site_.base();
    b.site.trusted_host = "localhost";
    // The installed release is 10: a published 11 is newer and gets installed, while a published
    // 10 counts as up to date.
    b.site.local_code = 10;
    b.site.local_name = "0.1.9";
    b.site.client.ca_pem = Certs().ca_pem;
    b.executable_path = [this]() -> std::optional<std::string> { return system_.Executable(); };
    b.download_dir = [this]() -> std::optional<fs::path> { return DownloadDir(); };
    b.temp_dir = scratch_.path() / "tmp";
    // Any number will do, since the relaunch callback below records it without waiting for or
    // signalling a process.
    b.pid = 4242;
    b.progress = [this](int p) {
      std::lock_guard lock(mu_);
      progress_.push_back(p);
    };
    env.package_key = testing::PublicKeyBase64(key_.get());
    env.tools = system_.Tools();
    // Takes the place of the authorisation prompt and installer. The package is read during the
    // call because it is deleted before the install returns. argv must not be empty, since its
    // last element is taken as the package path, and runs_ is written without mu_, so this has to
    // run on the test's own thread.
    env.run = [this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      // What the installer would find at the path it is given.
      handed_over_ = ReadFile(argv.back());
      return run_status_;
    };
    env.relaunch = [this](const std::string& exe, long pid) {
      relaunches_.emplace_back(exe, pid);
      return relaunch_ok_;
    };
    return env;
  }

  // Publishes release 11 with the package and an answer for its signature.
  void Publish(Answer package, Answer signature) {
    // The server's handlers read these answers, hence the lock. Hit counters are not reset here,
    // so they add up over all the releases one test publishes.
    std::lock_guard lock(mu_);
    // The first line is the release number that gets compared, the second its display name. A file
    // with the number alone is accepted as well, as the last fixture test shows.
    version_ = Serve("11\n0.2.0\n");
    package_ = std::move(package);
    signature_ = std::move(signature);
  }
  // A package signed by the build's key.
  void PublishSigned(const std::string& bytes) {
    Publish(Serve(bytes), Serve(*testing::Sign(key_.get(), bytes)));
  }

  fs::path DownloadDir() const { return scratch_.path() / "config" / "updates"; }
  // A missing folder counts as empty, because an install refused early may not have created it and
  // fs::is_empty throws on a path that does not exist.
  bool DownloadDirEmpty() const {
    return !fs::exists(DownloadDir()) || fs::is_empty(DownloadDir());
  }
  // Takes the counter by reference so that it is read after the lock is held; passed by value, it
  // would be read before.
  int Hits(const int& hits) {
    std::lock_guard lock(mu_);
    return hits;
  }
  std::vector<int> Progress() {
    std::lock_guard lock(mu_);
    return progress_;
  }

  // Must stay ahead of system_, whose initialiser builds its root under scratch_.path(). Members
  // are initialised in the order they are declared.
  ScratchDir scratch_;
  FakeSystem system_{scratch_.path() / "root"};
  testing::SigningKey key_ = testing::NewSigningKey();
  TestSite site_;
  std::mutex mu_;
  Answer version_, package_, signature_;
  int version_hits_ = 0, package_hits_ = 0, signature_hits_ = 0;
  std::string signature_query_v_;
  std::vector<int> progress_;
  std::vector<std::vector<std::string>> runs_;
  std::string handed_over_;
  int run_status_ = 0;
  std::vector<std::pair<std::string, long>> relaunches_;
  bool relaunch_ok_ = true;
};

TEST_F(LinuxInstallTest, HandsTheSignedPackageToTheInstallerAndStartsAgain) {
  // The program's package is small: its executable compresses to about half
  // a megabyte.
  const std::string deb = MakeDebianArchive(600'000);
  PublishSigned(deb);
  // nullopt means success; otherwise the result holds the text shown to the user.
  EXPECT_EQ(InstallLinuxInner(Env()), std::nullopt);
  const fs::path package = DownloadDir() / "korvane-desktop-linux-amd64.deb";
  ASSERT_EQ(runs_.size(), 1u);
  const fs::path bin = system_.root / "usr/bin";
  // Both tools are given by full path inside the fake root, so PATH plays no part, and -y keeps
  // apt-get from stopping to ask a question.
  EXPECT_EQ(runs_[0],
            (std::vector<std::string>{(bin / "pkexec").string(), (bin / "apt-get").string(),
                                      "install", "-y", package.string()}));
  EXPECT_EQ(handed_over_, deb);
  // The signature request names the published release, 11, not the installed one, 10.
  EXPECT_EQ(signature_query_v_, "11");
  // The installer has its own copy now; none is left in the download folder.
  EXPECT_TRUE(DownloadDirEmpty());
  ASSERT_EQ(relaunches_.size(), 1u);
  EXPECT_EQ(relaunches_[0], std::make_pair(system_.Executable(), 4242L));
  const std::vector<int> p = Progress();
  // At least one step is reported between the opening 0 and the closing 100.
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front(), 0);
  EXPECT_EQ(p.back(), 100);
}

TEST_F(LinuxInstallTest, AnInstallThatDoesNotFinishLeavesTheProgramAsItWas) {
  // The two prompt codes are reported as missing permission, while 100 and -1 become the general
  // failure to start. In the last row the installer succeeds and the relaunch callback returns
  // false, which gives that same general text.
  struct Case {
    const char* label;
    int status;
    bool relaunch_ok;
    std::string_view error;
  } cases[] = {
      {"prompt dismissed or refused", kPromptDismissed, true, text::kNoPermission},
      {"nobody to ask", kPromptUnavailable, true, text::kNoPermission},
      {"installer failed", 100, true, text::kCannotStart},
      {"prompt did not start", -1, true, text::kCannotStart},
      {"new start cannot be scheduled", 0, false, text::kCannotStart},
  };
  PublishSigned(MakeDebianArchive(1'200'000));
  for (const Case& c : cases) {
    // The cases share one fixture, so earlier records must go or the counts below would include
    // them.
    runs_.clear();
    relaunches_.clear();
    run_status_ = c.status;
    relaunch_ok_ = c.relaunch_ok;
    EXPECT_EQ(InstallLinuxInner(Env()), std::string(c.error)) << c.label;
    EXPECT_EQ(runs_.size(), 1u) << c.label;
    // A relaunch is attempted after status 0 alone. The last case therefore expects one attempt
    // even though that attempt reports failure.
    EXPECT_EQ(relaunches_.size(), c.status == 0 ? 1u : 0u) << c.label;
    EXPECT_TRUE(DownloadDirEmpty()) << c.label;
    // The fake installer changes nothing, so "old" shows that the updater itself does not write to
    // the installed program.
    EXPECT_EQ(ReadFile(system_.Executable()), "old") << c.label;
  }
}

TEST_F(LinuxInstallTest, AHostileSiteNeverReachesTheInstaller) {
  const std::string deb = MakeDebianArchive(1'200'000);
  auto other = testing::NewSigningKey();
  std::string altered = deb;
  // Flips one bit in the middle. The size and the archive header stay valid, so the signature is
  // the one thing that can tell this package from the good one.
  altered[600'000] ^= 1;
  const std::string good_signature = *testing::Sign(key_.get(), deb);
  const auto redirect = [this](httplib::Response& r) {
    r.set_redirect(site_.base() + "/download/elsewhere", 302);
  };
  // Declares 200 MiB plus one byte (200 * 1024 * 1024 + 1 = 209,715,201) but sends far less.
  // Blocks of 65,536 bytes go out while the offset is below 1,000,000, so the sixteenth, at
  // 983,040, is the last and the transfer breaks off after 1,048,576 bytes. The expected text is
  // the one for a bad package, not for a failed download.
  const auto oversized = [](httplib::Response& r) {
    r.set_content_provider(209'715'201, "application/octet-stream",
                           [](size_t offset, size_t, httplib::DataSink& sink) {
                             static const std::string zeros(64 * 1024, '\0');
                             return offset < 1'000'000 && sink.write(zeros.data(), zeros.size());
                           });
  };
  // One byte short of the floor and correctly signed, so size is the reason for refusal. The save
  // test accepts a package of exactly the floor, which makes the limit inclusive.
  const std::string small = MakeDebianArchive(kDebianPackageFloor - 1);
  // Large enough and signed with the right key; what rules it out is that it is not a Debian
  // archive.
  const std::string image = testing::MakeImage(1'200'000);
  // Any trouble with the signature, even its absence, is reported as a bad package. A redirected
  // package is a failed download instead, because no package bytes arrived to be judged.
  struct Case {
    const char* label;
    Answer package, signature;
    std::string_view error;
  } cases[] = {
      {"signed by another key", Serve(deb), Serve(*testing::Sign(other.get(), deb)),
       text::kBadPackage},
      {"package altered after signing", Serve(altered), Serve(good_signature), text::kBadPackage},
      {"no signature published", Serve(deb), nullptr, text::kBadPackage},
      {"signature redirected", Serve(deb), redirect, text::kBadPackage},
      {"signature too large", Serve(deb), Serve(std::string(5000, 'x')), text::kBadPackage},
      {"package redirected", redirect, Serve(good_signature), text::kDownloadFailed},
      {"package declared above the ceiling", oversized, Serve(good_signature), text::kBadPackage},
      {"package below the floor, signed", Serve(small), Serve(*testing::Sign(key_.get(), small)),
       text::kBadPackage},
      {"a signed disk image", Serve(image), Serve(*testing::Sign(key_.get(), image)),
       text::kBadPackage},
  };
  for (const Case& c : cases) {
    runs_.clear();
    relaunches_.clear();
    Publish(c.package, c.signature);
    EXPECT_EQ(InstallLinuxInner(Env()), std::string(c.error)) << c.label;
    EXPECT_TRUE(runs_.empty()) << c.label;
    EXPECT_TRUE(relaunches_.empty()) << c.label;
    EXPECT_TRUE(DownloadDirEmpty()) << c.label;
  }
}

TEST_F(LinuxInstallTest, RefusesBeforeDownloadingWhereThisCopyCannotBeReplaced) {
  // Each change breaks a single requirement of the layout, so a refusal can be traced to that one
  // requirement.
  struct Case {
    const char* label;
    std::function<void()> change;
  } cases[] = {
      {"no prompt", [this] { fs::remove(system_.root / "usr/bin/pkexec"); }},
      {"no installer", [this] { fs::remove(system_.root / "usr/bin/apt-get"); }},
      {"installer not executable",
       [this] { fs::permissions(system_.root / "usr/bin/apt-get", fs::perms::owner_read); }},
      {"package not installed",
       [this] { fs::remove(system_.root / "var/lib/dpkg/info/korvane-desktop.list"); }},
      {"running copy not from the package",
       [this] {
         // Both lines resemble the running program's path without equalling it: one continues past
         // it, the other is its folder. A prefix or substring search would accept this list;
         // comparing whole lines does not.
         WriteFile(system_.root / "var/lib/dpkg/info/korvane-desktop.list",
                   "/usr/bin/korvane-desktop-old\n/usr/bin\n");
       }},
  };
  PublishSigned(MakeDebianArchive(1'200'000));
  for (const Case& c : cases) {
    // Built for its side effect: it restores the files the previous case damaged. It has to come
    // before c.change(), or it would undo this case's damage too.
    FakeSystem fresh(system_.root);
    c.change();
    EXPECT_FALSE(CanInstallInPlace(system_.Tools(), system_.Executable())) << c.label;
    EXPECT_EQ(InstallLinuxInner(Env()), std::string(text::kNoPermission)) << c.label;
  }
  // The package and signature were published, so zero requests means the refusal came first. Reads
  // of the version file are not checked here.
  EXPECT_EQ(Hits(package_hits_), 0);
  EXPECT_EQ(Hits(signature_hits_), 0);
  EXPECT_TRUE(runs_.empty());
}

TEST_F(LinuxInstallTest, SavesTheCheckedPackageInstead) {
  const std::string deb = MakeDebianArchive(kDebianPackageFloor);  // exactly the floor
  PublishSigned(deb);
  // Saving does not need the prompt or the installer.
  fs::remove(system_.root / "usr/bin/pkexec");
  // Nothing is created at this path. The test checks that whatever keep returns is passed on as
  // the result.
  const fs::path kept_at = scratch_.path() / "Downloads" / "korvane-desktop-linux-amd64.deb";
  std::string kept;
  // Reads the package during the call, because the downloaded file is gone once SaveLinuxUpdate
  // returns.
  const KeepPackage keep = [&](const fs::path& package) -> std::optional<fs::path> {
    kept = ReadFile(package);
    return kept_at;
  };
  Result<fs::path> saved = SaveLinuxUpdate(Env(), keep);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), kept_at);
  EXPECT_EQ(kept, deb);
  EXPECT_TRUE(DownloadDirEmpty());
  EXPECT_EQ(Progress().back(), 100);
  EXPECT_TRUE(runs_.empty());

  // A package that cannot be kept is not left behind; an unsigned one is
  // never offered; and each attempt lets the next one start.
  Result<fs::path> refused = SaveLinuxUpdate(Env(), [](const fs::path&) { return std::nullopt; });
  // A nullopt from keep turns into the save error, and the download is still cleaned up.
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), text::kSaveFailed);
  EXPECT_TRUE(DownloadDirEmpty());
  Publish(Serve(deb), nullptr);
  // Cleared so that bytes from the first save cannot be mistaken for a call to keep with the
  // unsigned package.
  kept.clear();
  Result<fs::path> unsigned_package = SaveLinuxUpdate(Env(), keep);
  ASSERT_FALSE(unsigned_package.ok());
  EXPECT_EQ(unsigned_package.error(), text::kBadPackage);
  EXPECT_TRUE(kept.empty());
}

TEST_F(LinuxInstallTest, OneInstallOrSaveAtATime) {
  PublishSigned(MakeDebianArchive(1'100'000));
  // Holds the claim that marks an install as running. It takes no argument, so it covers the whole
  // process and must be released with EndInstall, or every later attempt here would be told that
  // it is busy.
  ASSERT_TRUE(BeginInstall());
  EXPECT_EQ(InstallLinuxUpdate(Env()), std::string(text::kBusy));
  Result<fs::path> saved = SaveLinuxUpdate(Env(), [](const fs::path& p) { return p; });
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), text::kBusy);
  // A busy attempt is turned away before it contacts the site at all.
  EXPECT_EQ(Hits(version_hits_), 0);
  EndInstall();
  // A failed install lets the next one start; nothing newer is published.
  {
    std::lock_guard lock(mu_);
    version_ = Serve("10\n");
  }
  EXPECT_EQ(InstallLinuxUpdate(Env()), std::string(text::kUpToDate));
  // Getting the same answer again, rather than the busy text, proves that the first call released
  // its claim although it installed nothing.
  EXPECT_EQ(InstallLinuxUpdate(Env()), std::string(text::kUpToDate));
}

// The real runner: every argument reaches the program as it is, and the exit
// status comes back.
TEST(LinuxInstallProcesses, RunsTheInstallerWithoutAShell) {
  ScratchDir dir;
  const fs::path log = dir.path() / "args";
  const fs::path tool = dir.path() / "prompt";
  // Writes each argument on a line of its own, then exits with 126 so that the status can be told
  // from plain success or failure.
  WriteFile(tool, "#!/bin/sh\nfor a; do echo \"$a\"; done > '" + log.string() + "'\nexit 126\n");
  fs::permissions(tool, fs::perms::owner_all);
  // A shell would split this name at the space and expand the substitutions. The log has to show
  // it character for character as a single argument.
  const std::string odd = dir.path().string() + "/Bob's $(touch x) `y`.deb";
  EXPECT_EQ(RunAndWait({tool.string(), "/usr/bin/apt-get", "install", "-y", odd}), 126);
  EXPECT_EQ(ReadFile(log), "/usr/bin/apt-get\ninstall\n-y\n" + odd + "\n");
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  // A program that cannot be started gives -1, and so does one killed by a signal, as the next
  // script does to itself: neither has an exit status to pass on.
  EXPECT_EQ(RunAndWait({(dir.path() / "missing").string()}), -1);
  WriteFile(tool, "#!/bin/sh\nkill -9 $$\n");
  EXPECT_EQ(RunAndWait({tool.string()}), -1);
}

// The real new start: only once the process it waits for has ended.
TEST(LinuxInstallProcesses, StartsTheNewVersionOnceTheOldOneHasEnded) {
  ScratchDir dir;
  const fs::path started = dir.path() / "started";
  const fs::path app = dir.path() / "Bob's app";
  // Records the path it was started by. The quote and the space in that path would break a start
  // that pasted it unquoted into a command.
  WriteFile(app, "#!/bin/sh\necho \"$0\" > '" + started.string() + "'\n");
  fs::permissions(app, fs::perms::owner_all);
  const pid_t old = ::fork();
  // The child sleeps until it is signalled, so the old process cannot end by itself during the
  // check. Leaving through _exit keeps it from running the test program's own cleanup.
  if (old == 0) {
    ::pause();
    ::_exit(0);
  }
  // Returns while the old process is still alive: it arranges the start and does not wait for it.
  ASSERT_TRUE(RelaunchAfter(app.string(), old));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(fs::exists(started)) << "started while the old process still ran";
  ::kill(old, SIGTERM);
  ::waitpid(old, nullptr, 0);
  // The child has been reaped by now, since an ended process keeps its id until its parent
  // collects it. The wait is limited to 100 rounds of 50 ms, or 5 seconds.
  for (int i = 0; i < 100 && !fs::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(ReadFile(started), app.string() + "\n");
}

}  // namespace
}  // namespace update
