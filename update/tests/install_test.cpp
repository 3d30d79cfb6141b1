// Package download and the install command against a local HTTPS site.
#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "update/tests/test_site.h"
#include "update/texts.h"
#include "update/tools/test_image.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::Certs;
using testing::MakeImage;
using testing::ScratchDir;
using testing::TestSite;
using testing::WriteFile;

constexpr const char* kVersionPath = "/download/desktop-mac-version.txt";
constexpr const char* kPackagePath = "/download/korvane-desktop-mac-intel.dmg";

// Answers the package with a declared length.
void ServeFixed(httplib::Response& res, std::string body) {
  res.set_content(std::move(body), "application/octet-stream");
}

// Answers the package in chunks, without a declared length.
void ServeChunked(httplib::Response& res, std::string body) {
  auto data = std::make_shared<std::string>(std::move(body));
  // The provider runs after this function has returned, so the body is held by a shared pointer
  // that the lambda copies.
  res.set_chunked_content_provider(
      "application/octet-stream", [data](size_t offset, httplib::DataSink& sink) {
        if (offset >= data->size()) {
          sink.done();
          return true;
        }
        // A body of 2,000,000 bytes goes out as 30 pieces of 65,536 and a last one of 33,920.
        const size_t n = std::min<size_t>(64 * 1024, data->size() - offset);
        return sink.write(data->data() + offset, n);
      });
}

// Declares `declared` bytes, sends `sent` bytes of zeros and then drops the
// connection.
void ServeDeclaredThenCut(httplib::Response& res, size_t declared, size_t sent) {
  res.set_content_provider(declared, "application/octet-stream",
                           [sent](size_t offset, size_t, httplib::DataSink& sink) {
                             // Returning false makes the server give up the response, so the
                             // client sees the connection end before the declared length is
                             // reached.
                             if (offset >= sent) return false;
                             static const std::string zeros(64 * 1024, '\0');
                             return sink.write(zeros.data(), std::min(zeros.size(), sent - offset));
                           });
}

// Runs the install against a local site and a scratch folder, with the launch step replaced by a
// recorder. The site's handlers run on server threads, so the published answers, the hit count and
// the query value they touch are guarded by mu_, as is the progress list.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.server().Get(kVersionPath, [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      // An empty version text stands for a version file that is not published.
      if (version_text_.empty()) {
        res.status = 404;
      } else {
        res.set_content(version_text_, "text/plain");
      }
    });
    site_.server().Get(kPackagePath, [this](const httplib::Request& req, httplib::Response& res) {
      std::function<void(httplib::Response&)> answer;
      {
        std::lock_guard lock(mu_);
        ++package_hits_;
        package_query_v_ = req.get_param_value("v");
        // The answer is copied under the lock and called after it is released, because an answer
        // may block, as the one in the test of a second install does, and mu_ must stay free
        // meanwhile.
        answer = package_;
      }
      if (answer) answer(res);
    });
    site_.Start();
    apps_ = scratch_.path() / "Applications";
    // Only the folders of the bundle are made. exe_ names a file that does not exist, which is
    // enough because these tests use it as a path.
    fs::create_directories(apps_ / "Korvane.app" / "Contents" / "MacOS");
    exe_ = (apps_ / "Korvane.app" / "Contents" / "MacOS" / "korvane").string();
    fs::create_directories(scratch_.path() / "tmp");
  }

  // An environment wired to the fixture. Its callbacks capture this, so it must not be used after
  // the test's fixture is gone. Tests change single fields of the returned copy to provoke one
  // failure at a time.
  InstallEnv Env() {
    InstallEnv env;
    env.site.base = site_.base();
    env.site.trusted_host = "localhost";
    env.site.local_code = 10;
    env.site.local_name = "0.1.9";
    env.site.client.ca_pem = Certs().ca_pem;
    env.executable_path = [this]() -> std::optional<std::string> { return exe_; };
    env.download_dir = [this]() -> std::optional<fs::path> { return DownloadDir(); };
    env.temp_dir = scratch_.path() / "tmp";
    // A fixed number, so that the names built from it, such as "kr-update-4242.sh", can be written
    // out in the expectations.
    env.pid = 4242;
    env.progress = [this](int p) {
      std::lock_guard lock(mu_);
      progress_.push_back(p);
    };
    // Records the script without running it; launch_ok_ set to false plays a shell that does not
    // start.
    env.launch = [this](const fs::path& script) {
      launched_.push_back(script);
      return launch_ok_;
    };
    return env;
  }

  // Replaces what the site answers from the next request on, so a test can change the release
  // between installs without restarting the site.
  void Publish(std::string version_text, std::function<void(httplib::Response&)> package) {
    std::lock_guard lock(mu_);
    version_text_ = std::move(version_text);
    package_ = std::move(package);
  }

  // The folder is not created in SetUp, so its existence later tells whether a download got far
  // enough to make it.
  fs::path DownloadDir() const {
    return scratch_.path() / "config" / "com.korvane.desktop" / "updates";
  }
  fs::path Partial() const { return DownloadDir() / "korvane-desktop-mac-intel.dmg.part"; }
  fs::path Package() const { return DownloadDir() / "korvane-desktop-mac-intel.dmg"; }
  std::vector<int> Progress() {
    std::lock_guard lock(mu_);
    return progress_;
  }
  int PackageHits() {
    std::lock_guard lock(mu_);
    return package_hits_;
  }

  ScratchDir scratch_;
  TestSite site_;
  fs::path apps_;
  std::string exe_;
  std::mutex mu_;
  std::string version_text_;
  std::function<void(httplib::Response&)> package_;
  int package_hits_ = 0;
  std::string package_query_v_;
  std::vector<int> progress_;
  std::vector<fs::path> launched_;
  bool launch_ok_ = true;
};

TEST_F(InstallTest, DownloadsAGoodImageWithDistinctPercentages) {
  const std::string image = MakeImage(2'000'000);
  Publish("11\n", [&](httplib::Response& r) { ServeFixed(r, image); });
  Result<fs::path> got = DownloadPackage(Env(), 11);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got.value(), Package());
  EXPECT_EQ(testing::ReadFile(Package()), image);
  EXPECT_FALSE(fs::exists(Partial()));
  EXPECT_EQ(package_query_v_, "11");
  const std::vector<int> p = Progress();
  // 0 when the file is ready; then the body's own percentages, each sent
  // once as it changes (starting again from 0); 100 when the download is done.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[p.size() - 2], 100);
  EXPECT_EQ(p.back(), 100);
  // The loop skips the doubled 0 at the start and the doubled 100 at the end. For 0, 0, 50, 100,
  // 100 it compares 0 with 50 and 50 with 100.
  for (size_t i = 2; i + 1 < p.size(); ++i) EXPECT_LT(p[i - 1], p[i]) << "at " << i;
}

TEST_F(InstallTest, WithoutADeclaredLengthOnlyZeroAndHundredAreSent) {
  const std::string image = MakeImage(2'000'000);
  Publish("11\n", [&](httplib::Response& r) { ServeChunked(r, image); });
  Result<fs::path> got = DownloadPackage(Env(), 11);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(testing::ReadFile(Package()), image);
  // Without a total there is nothing to compute a percentage from, so only the start and the end
  // are reported.
  EXPECT_EQ(Progress(), (std::vector<int>{0, 100}));
}

TEST_F(InstallTest, RejectedDownloadsLeaveNoFiles) {
  // The 900,000-byte image has a good trailer and fails on size alone, being under 1,048,576. The
  // last two cases stand either side of the 200 MiB ceiling, 209,715,200 bytes: one byte more is
  // refused on the declared length before a folder is made, while the ceiling itself is accepted
  // and fails only when the connection is cut.
  struct Case {
    const char* label;
    std::function<void(httplib::Response&)> answer;
    std::string_view error;
    bool folder_made;  // the answer got as far as creating the download folder
  } cases[] = {
      {"900,000 bytes", [](httplib::Response& r) { ServeFixed(r, MakeImage(900'000)); },
       text::kBadPackage, true},
      {"no koly", [](httplib::Response& r) { ServeFixed(r, MakeImage(2'000'000, false)); },
       text::kBadPackage, true},
      {"shorter than the trailer", [](httplib::Response& r) { ServeChunked(r, "koly"); },
       text::kBadPackage, true},
      {"404", [](httplib::Response& r) { r.status = 404; }, text::kDownloadFailed, false},
      {"302 to the same site",
       [this](httplib::Response& r) { r.set_redirect(site_.base() + "/download/x.dmg", 302); },
       text::kDownloadFailed, false},
      {"declared 209,715,201 bytes",
       [](httplib::Response& r) { ServeDeclaredThenCut(r, 209'715'201, 1'000'000); },
       text::kBadPackage, false},
      {"declared 209,715,200 bytes, then cut",
       [](httplib::Response& r) { ServeDeclaredThenCut(r, 209'715'200, 1'000'000); },
       text::kDownloadFailed, true},
  };
  for (const Case& c : cases) {
    // The folder left by the previous case would make the folder_made check pass or fail for the
    // wrong reason.
    fs::remove_all(scratch_.path() / "config");
    {
      std::lock_guard lock(mu_);
      progress_.clear();
    }
    Publish("11\n", c.answer);
    Result<fs::path> got = DownloadPackage(Env(), 11);
    ASSERT_FALSE(got.ok()) << c.label;
    EXPECT_EQ(got.error(), c.error) << c.label;
    EXPECT_FALSE(fs::exists(Partial())) << c.label;
    EXPECT_FALSE(fs::exists(Package())) << c.label;
    EXPECT_EQ(fs::exists(DownloadDir()), c.folder_made) << c.label;
    // Progress starts only once the partial file exists.
    const std::vector<int> p = Progress();
    if (c.folder_made) {
      ASSERT_FALSE(p.empty()) << c.label;
      EXPECT_EQ(p.front(), 0) << c.label;
    } else {
      EXPECT_TRUE(p.empty()) << c.label;
    }
  }
}

TEST_F(InstallTest, CutsOffABodyThatGrowsPastTheCeiling) {
  // Counted on a server thread and read by the test, hence atomic; the shared pointer keeps it
  // alive for as long as the provider exists.
  auto sent = std::make_shared<std::atomic<size_t>>(0);
  Publish("11\n", [sent](httplib::Response& r) {
    r.set_chunked_content_provider("application/octet-stream",
                                   [sent](size_t, httplib::DataSink& sink) {
                                     static const std::string piece(64 * 1024, 'x');
                                     // Ends the body after about 64 MiB, so that the test fails
                                     // instead of running on if the client never stops reading.
                                     if (*sent > 64u * 1024 * 1024) {
                                       sink.done();
                                       return true;
                                     }
                                     *sent += piece.size();
                                     return sink.write(piece.data(), piece.size());
                                   });
  });
  InstallEnv env = Env();
  // A chunked body declares no length, so this ceiling of 3 MiB can only take effect by counting
  // the bytes as they arrive.
  env.size_ceiling = 3 * 1024 * 1024;
  Result<fs::path> got = DownloadPackage(env, 11);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), text::kBadPackage);
  EXPECT_FALSE(fs::exists(Partial()));
  // The bound is far above the 3 MiB ceiling because the server may have written more into
  // connection buffers than the client has read.
  EXPECT_LT(sent->load(), 64u * 1024 * 1024);  // the client stopped reading
}

TEST_F(InstallTest, AnUntrustedPackageAddressIsNeverRequested) {
  Publish("11\n", [](httplib::Response& r) { ServeFixed(r, MakeImage(2'000'000)); });
  InstallEnv env = Env();
  // The same running site, named by its address instead of "localhost". The package would be
  // served if it were requested, so zero hits shows the refusal came first.
  env.site.base = "https://127.0.0.1:" + std::to_string(site_.port());
  Result<fs::path> got = DownloadPackage(env, 11);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), text::kDownloadFailed);
  EXPECT_EQ(PackageHits(), 0);
}

TEST_F(InstallTest, SchedulesTheSwapInAPrivateFolder) {
  const std::string image = MakeImage(1'048'576);  // exactly the floor
  Publish("11\n0.2.0\n", [&](httplib::Response& r) { ServeFixed(r, image); });
  EXPECT_EQ(InstallInner(Env()), std::nullopt);
  ASSERT_EQ(launched_.size(), 1u);
  const fs::path script = launched_[0];
  const fs::path folder = script.parent_path();
  EXPECT_EQ(folder.parent_path(), scratch_.path() / "tmp");
  EXPECT_EQ(script.filename(), "kr-update-4242.sh");
  struct stat st {};
  // lstat does not follow symbolic links, so a link in place of the folder or the script would
  // show up in the mode instead of passing as its target.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // Only the owner may enter the folder, which keeps other users from reaching the script inside
  // it, whose own mode lets everyone read and run it.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(script.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The expected words are written out by hand, each path in single quotes, and passed to
  // SwapScript. The comparison therefore checks the paths and the process number that the install
  // chose, not the wording of the script itself.
  SwapWords w;
  const fs::path app = apps_ / "Korvane.app";
  w.app = "'" + app.string() + "'";
  w.new_copy = "'" + (apps_ / ".kr-update-app").string() + "'";
  w.backup = "'" + (apps_ / ".kr-update-app.bak").string() + "'";
  w.package = "'" + Package().string() + "'";
  w.mount = "'" + (folder / "kr-update-mount-4242").string() + "'";
  w.script = "'" + script.string() + "'";
  w.folder = "'" + folder.string() + "'";
  EXPECT_EQ(testing::ReadFile(script), SwapScript(4242, w));
  // The package has to remain after a successful install, since the script that was handed to
  // launch still names it.
  EXPECT_EQ(testing::ReadFile(Package()), image);
  EXPECT_FALSE(fs::exists(apps_ / ".kr-update-probe"));
  EXPECT_EQ(Progress().back(), 100);
}

TEST_F(InstallTest, RefusalsBeforeTheDownload) {
  // A plain file where a folder is expected makes the bundle's parent impossible to write to,
  // whatever rights the account running the test has.
  WriteFile(scratch_.path() / "plainfile", "x");
  // Every case must fail before the package is requested. The forced case publishes 10, equal to
  // the local release, and shows that the force flag does not make an equal release installable.
  struct Case {
    const char* label;
    std::string version;
    std::optional<std::string> exe;
    std::string_view error;
  } cases[] = {
      {"version file missing", "", exe_, text::kDownloadFailed},
      {"same release, forced", "10\n0.1.9\nforce\n", exe_, text::kUpToDate},
      {"older release", "9\n", exe_, text::kUpToDate},
      {"no executable path", "11\n", std::nullopt, text::kNoPermission},
      {"not a bundle", "11\n", (scratch_.path() / "build" / "korvane-desktop").string(),
       text::kNotReplaceable},
      {"bundle folder not writable", "11\n",
       (scratch_.path() / "plainfile" / "Korvane.app/Contents/MacOS/korvane").string(),
       text::kNotReplaceable},
      {"bundle without a folder", "11\n", std::string("Korvane.app/Contents/MacOS/korvane"),
       text::kNotReplaceable},
      {"executable path not UTF-8", "11\n", exe_ + "\xFF", text::kBadPath},
  };
  for (const Case& c : cases) {
    Publish(c.version, [](httplib::Response& r) { ServeFixed(r, MakeImage(2'000'000)); });
    InstallEnv env = Env();
    env.executable_path = [&c] { return c.exe; };
    EXPECT_EQ(InstallInner(env), std::string(c.error)) << c.label;
    // The count is not reset between cases, so a single request in an earlier case would fail the
    // later ones too.
    EXPECT_EQ(PackageHits(), 0) << c.label;
    EXPECT_TRUE(launched_.empty()) << c.label;
  }
}

TEST_F(InstallTest, FailuresAfterTheDownloadCleanUp) {
  // A single quote cannot be carried in the single-quoted words of the script, so a bundle below
  // this folder passes the earlier checks and is refused once the paths are quoted.
  const fs::path quoted_apps = scratch_.path() / "Bob's Apps";
  fs::create_directories(quoted_apps / "Korvane.app" / "Contents" / "MacOS");
  // launches is how often the launch callback should have been reached: only the last case gets
  // that far, and there the callback itself reports the failure.
  struct Case {
    const char* label;
    std::string exe;
    fs::path temp_dir;
    bool launch_ok;
    std::string_view error;
    size_t launches;
  } cases[] = {
      {"quote in the bundle path", (quoted_apps / "Korvane.app/Contents/MacOS/korvane").string(),
       scratch_.path() / "tmp", true, text::kBadPath, 0},
      {"quote in the temporary folder", exe_, scratch_.path() / "tmp'x", true, text::kBadPath, 0},
      {"temporary folder missing", exe_, scratch_.path() / "missing", true, text::kCannotPrepare,
       0},
      {"shell does not start", exe_, scratch_.path() / "tmp", false, text::kCannotStart, 1},
  };
  // Created so that this case fails because of the quote in the name and not because the folder is
  // missing.
  fs::create_directories(scratch_.path() / "tmp'x");
  Publish("11\n", [](httplib::Response& r) { ServeFixed(r, MakeImage(2'000'000)); });
  int hits = 0;
  for (const Case& c : cases) {
    launched_.clear();
    launch_ok_ = c.launch_ok;
    InstallEnv env = Env();
    env.executable_path = [&c] { return c.exe; };
    env.temp_dir = c.temp_dir;
    EXPECT_EQ(InstallInner(env), std::string(c.error)) << c.label;
    // One more hit per case proves that the failure came after the download, and so that the
    // missing package below was removed and not merely never fetched.
    EXPECT_EQ(PackageHits(), ++hits) << c.label << ": downloaded first";
    EXPECT_EQ(launched_.size(), c.launches) << c.label;
    EXPECT_FALSE(fs::exists(Package())) << c.label;
    // No script or private folder is left in the temporary folder.
    if (fs::exists(c.temp_dir)) {
      EXPECT_TRUE(fs::is_empty(c.temp_dir)) << c.label;
    }
  }
}

// The package answer is held at a gate, which keeps the first install in the middle of its
// download while the second one is tried.
TEST_F(InstallTest, ASecondInstallWhileOneRunsIsRefused) {
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool arrived = false, release = false;
  Publish("11\n", [&](httplib::Response& r) {
    std::unique_lock lock(gate_mu);
    arrived = true;
    gate_cv.notify_all();
    // release is never set back to false, so the request of the third install passes the gate
    // without waiting.
    gate_cv.wait(lock, [&] { return release; });
    r.status = 404;
  });
  const InstallEnv env = Env();
  // The first install needs a thread of its own, because it does not return until this test opens
  // the gate.
  auto first = std::async(std::launch::async, [&] { return InstallAppUpdate(env); });
  {
    std::unique_lock lock(gate_mu);
    // Without this wait the second call could come before the first install had begun, and would
    // then block at the gate itself.
    gate_cv.wait(lock, [&] { return arrived; });
  }
  // This has to return while the gate is still closed, so it cannot have waited for the first
  // install.
  EXPECT_EQ(InstallAppUpdate(env), std::string(text::kBusy));
  {
    std::lock_guard lock(gate_mu);
    release = true;
  }
  gate_cv.notify_all();
  EXPECT_EQ(first.get(), std::string(text::kDownloadFailed));
  // One hit in total: the refused call did not request the package.
  EXPECT_EQ(PackageHits(), 1);
  // After the failure a new install proceeds to the download again.
  EXPECT_EQ(InstallAppUpdate(env), std::string(text::kDownloadFailed));
  // The second hit shows that a failed install gives the guard back.
  EXPECT_EQ(PackageHits(), 2);
}

TEST(InstallPaths, BundleAndShellWords) {
  const std::string long_text(text::kNotReplaceable);
  struct Case {
    const char* exe;
    bool ok;
    std::string want;
  } bundles[] = {
      {"/Applications/Korvane.app/Contents/MacOS/korvane", true, "/Applications/Korvane.app"},
      {"/A/x.app/Contents/MacOS/y.app/Contents/MacOS/z", true, "/A/x.app"},
      {"/Users/me/Apps/骆程.app/Contents/MacOS/korvane", true, "/Users/me/Apps/骆程.app"},
      {"/work/build/dev/korvane-desktop", false, long_text},
      {"/A/x.app/Contents/korvane", false, long_text},
      {"/A/x.APP/Contents/MacOS/korvane", false, long_text},
      {"/A/x.app/Contents/MacOS/\xC3", false, std::string(text::kBadPath)},
  };
  for (const auto& c : bundles) {
    Result<std::string> got = AppBundle(c.exe);
    EXPECT_EQ(got.ok(), c.ok) << c.exe;
    EXPECT_EQ(got.ok() ? got.value() : got.error(), c.want) << c.exe;
  }
  // Inside single quotes the shell leaves $(...), backticks and double quotes alone, so such paths
  // are accepted unchanged between the quotes. A single quote would end the word, and it is
  // refused, as are line breaks and bytes that are not UTF-8; want is empty for these.
  struct Word {
    std::string path;
    std::optional<std::string> want;
  } words[] = {
      {"/Applications/Korvane.app", "'/Applications/Korvane.app'"},
      {"/tmp/a b/$(rm -rf x)/`y`/\"z\"", "'/tmp/a b/$(rm -rf x)/`y`/\"z\"'"},
      {"/Users/bob/Bob's Apps", std::nullopt},
      {"/tmp/line\nbreak", std::nullopt},
      {"/tmp/carriage\rreturn", std::nullopt},
      {"/tmp/\xFF", std::nullopt},
  };
  for (const auto& w : words) {
    Result<std::string> got = ShLiteral(w.path);
    if (w.want) {
      ASSERT_TRUE(got.ok()) << w.path;
      EXPECT_EQ(got.value(), *w.want);
    } else {
      ASSERT_FALSE(got.ok()) << w.path;
      EXPECT_EQ(got.error(), text::kBadPath);
    }
  }
}

TEST(InstallPaths, ImageCheckLooksForTheTrailer) {
  ScratchDir dir;
  // The trailer is the last 512 bytes and begins with "koly". In the case that is one byte off the
  // file has 100 + 4 + 509 = 613 bytes, so the trailer begins at 101 while "koly" stands at 100.
  // The 511-byte file begins with "koly" but is too short to hold a trailer.
  struct Case {
    const char* label;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"trailer at end - 512", MakeImage(4096), true},
      {"exactly 512 bytes", MakeImage(512), true},
      {"no trailer", MakeImage(4096, false), false},
      {"511 bytes", std::string("koly") + std::string(507, '\0'), false},
      {"trailer one byte off", std::string(100, '\0') + "koly" + std::string(513 - 4, '\0'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // One name is reused, so each case overwrites the file of the one before.
    const fs::path f = dir.path() / "image.dmg";
    WriteFile(f, c.bytes);
    EXPECT_EQ(PackageHeaderOk(f), c.ok) << c.label;
  }
  // A file that cannot be opened gives false like a bad image, without an exception.
  EXPECT_FALSE(PackageHeaderOk(dir.path() / "missing.dmg"));
}

}  // namespace
}  // namespace update
