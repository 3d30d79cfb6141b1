// The swap script: its exact text, and what it does when run with stand-ins
// for the macOS tools.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "update/install.h"
#include "update/tests/test_site.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Pins the whole text, so any edit to the script has to be repeated here on purpose. The run tests
// below cover its behaviour with the tool paths changed.
TEST(SwapScript, ExactText) {
  // Every word is already quoted for the shell, and SwapScript pastes it in unchanged. This is why
  // the expected text has '/Applications/Korvane.app'/Contents/_CodeSignature, with the rest of
  // the path after the closing quote.
  SwapWords w;
  w.app = "'/Applications/Korvane.app'";
  w.new_copy = "'/Applications/.kr-update-app'";
  w.backup = "'/Applications/.kr-update-app.bak'";
  w.package = "'/Users/me/cfg/updates/korvane-desktop-mac-intel.dmg'";
  w.mount = "'/tmp/kr-update-77-Ab12Cd/kr-update-mount-77'";
  w.script = "'/tmp/kr-update-77-Ab12Cd/kr-update-77.sh'";
  w.folder = "'/tmp/kr-update-77-Ab12Cd'";
  // The first run starts a detached copy of itself and exits; the copy waits for process 77 to
  // end. The new bundle is staged beside the installed one, so putting it in place is a rename
  // within one folder. An unsigned installed app takes any bundle, while a signed one requires a
  // valid signature from the same team. The && between the moves keeps the backup until the new
  // bundle is in place, and the closing branch restores it if the app is missing.
  const std::string want =
      "#!/bin/sh\n"
      "if [ -z \"$KR_UPDATE_DETACHED\" ]; then\n"
      "KR_UPDATE_DETACHED=1 nohup \"$0\" >/dev/null 2>&1 &\n"
      "exit 0\n"
      "fi\n"
      "while kill -0 77 2>/dev/null; do sleep 0.2; done\n"
      "sleep 0.4\n"
      "rm -rf '/Applications/.kr-update-app' '/Applications/.kr-update-app.bak'\n"
      "mkdir -p '/tmp/kr-update-77-Ab12Cd/kr-update-mount-77'\n"
      "if /usr/bin/hdiutil attach '/Users/me/cfg/updates/korvane-desktop-mac-intel.dmg' "
      "-nobrowse -readonly -mountpoint '/tmp/kr-update-77-Ab12Cd/kr-update-mount-77'; then\n"
      "src=$(/usr/bin/find '/tmp/kr-update-77-Ab12Cd/kr-update-mount-77' -maxdepth 2 -type d "
      "-name '*.app' -print -quit)\n"
      "if [ -n \"$src\" ] && /usr/bin/ditto \"$src\" '/Applications/.kr-update-app'; then\n"
      "trusted=1\n"
      "if [ -e '/Applications/Korvane.app'/Contents/_CodeSignature ] || /usr/bin/codesign -d "
      "'/Applications/Korvane.app' >/dev/null 2>&1; then\n"
      "trusted=0\n"
      "team=$(/usr/bin/codesign -d -v '/Applications/Korvane.app' 2>&1 | "
      "sed -n 's/^TeamIdentifier=//p')\n"
      "if [ -n \"$team\" ] && [ \"$team\" != \"not set\" ] && /usr/bin/codesign --verify --deep "
      "--strict '/Applications/.kr-update-app' >/dev/null 2>&1 && "
      "[ \"$(/usr/bin/codesign -d -v '/Applications/.kr-update-app' 2>&1 | "
      "sed -n 's/^TeamIdentifier=//p')\" = \"$team\" ]; then\n"
      "trusted=1\n"
      "fi\n"
      "fi\n"
      "if [ \"$trusted\" = 1 ]; then\n"
      "mv '/Applications/Korvane.app' '/Applications/.kr-update-app.bak' && "
      "mv '/Applications/.kr-update-app' '/Applications/Korvane.app' && "
      "rm -rf '/Applications/.kr-update-app.bak'\n"
      "fi\n"
      "fi\n"
      "/usr/bin/hdiutil detach '/tmp/kr-update-77-Ab12Cd/kr-update-mount-77' >/dev/null 2>&1 || "
      "/usr/bin/hdiutil detach -force '/tmp/kr-update-77-Ab12Cd/kr-update-mount-77' "
      ">/dev/null 2>&1\n"
      "fi\n"
      "rmdir '/tmp/kr-update-77-Ab12Cd/kr-update-mount-77' 2>/dev/null\n"
      "rm -rf '/Applications/.kr-update-app'\n"
      "if [ -d '/Applications/Korvane.app' ]; then\n"
      "open '/Applications/Korvane.app'\n"
      "elif [ -d '/Applications/.kr-update-app.bak' ]; then\n"
      "mv '/Applications/.kr-update-app.bak' '/Applications/Korvane.app'\n"
      "open '/Applications/Korvane.app'\n"
      "fi\n"
      "rm -f '/Users/me/cfg/updates/korvane-desktop-mac-intel.dmg' "
      "'/tmp/kr-update-77-Ab12Cd/kr-update-77.sh'\n"
      "rmdir '/tmp/kr-update-77-Ab12Cd' 2>/dev/null\n";
  EXPECT_EQ(SwapScript(77, w), want);
}

// A process id that belonged to a process which has ended.
long EndedPid() {
  // The child must be reaped before its id is used. Until then kill -0 would still succeed, and
  // the script would go on waiting for it.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

void MakeExecutable(const fs::path& p, const std::string& text) {
  WriteFile(p, text);
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A bundle with a version marker and, when `team` is given, a stand-in
// signature ("valid" marks one that passes the strict check).
void MakeBundle(const fs::path& app, const std::string& version,
                std::optional<std::string> team = std::nullopt, bool valid = true) {
  // The version file is what the tests read afterwards to tell which bundle ended up in place.
  WriteFile(app / "Contents" / "MacOS" / "korvane", "#!/bin/sh\n");
  WriteFile(app / "Contents" / "version", version);
  // Without a team no _CodeSignature folder is made, and both the script and the fake codesign
  // take that to mean unsigned. Files already in the bundle stay, so calling this again on an
  // installed bundle adds a signature to it.
  if (team) {
    WriteFile(app / "Contents" / "_CodeSignature" / "team", *team);
    if (valid) WriteFile(app / "Contents" / "_CodeSignature" / "valid", "");
  }
}

// A folder tree with an installed bundle, a downloaded image and stand-ins
// for hdiutil, ditto, codesign and open.
class SwapRun {
 public:
  // Leaves an unsigned bundle marked "old" and an image file whose bytes do not matter. What the
  // image holds comes from a folder named after it with ".d" added, which each test fills in.
  SwapRun() {
    const fs::path d = root();
    apps_ = d / "Applications";
    app_ = apps_ / "Korvane.app";
    stubs_ = d / "stubs";
    dmg_ = d / "updates" / "korvane-desktop-mac-intel.dmg";
    folder_ = d / "tmp" / "kr-update-1-private";
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
    WriteFile(dmg_, "image");
    MakeBundle(app_, "old");
    const std::string s = stubs_.string();
    // Attaching copies the ".d" folder to the sixth argument, which is where the script's command
    // puts the mount point, and fails if that folder is missing. Detaching empties the mount
    // point, with or without -force, because the script's rmdir after it works on an empty folder
    // alone.
    MakeExecutable(stubs_ / "hdiutil",
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "attach) [ -d \"$2.d\" ] || exit 1; cp -R \"$2.d/.\" \"$6/\" ;;\n"
                   "detach) if [ \"$2\" = -force ]; then m=$3; else m=$2; fi;"
                   " find \"$m\" -mindepth 1 -delete ;;\n"
                   "esac\n");
    // A file named ditto-fails beside the stub switches it to failing, so a test can break the
    // copy step without rewriting the stub.
    MakeExecutable(stubs_ / "ditto",
                   "#!/bin/sh\n[ -e '" + s + "/ditto-fails' ] && exit 1\ncp -R \"$1\" \"$2\"\n");
    // The loop leaves the last argument in $last, which is the bundle in each of the script's
    // calls. Details go to stderr, as with the real tool, and the script merges that stream before
    // it looks for the team. An unknown option exits with 2, so a new kind of call would not pass
    // unnoticed as success.
    MakeExecutable(stubs_ / "codesign",
                   "#!/bin/sh\n"
                   "for last; do :; done\n"
                   "sig=\"$last/Contents/_CodeSignature\"\n"
                   "case \"$1\" in\n"
                   "-d) [ -d \"$sig\" ] || { echo \"$last: code object is not signed at all\" >&2;"
                   " exit 1; }\n"
                   "  if [ \"$2\" = -v ]; then echo \"Executable=$last\" >&2;"
                   " echo \"TeamIdentifier=$(cat \"$sig/team\")\" >&2; fi ;;\n"
                   "--verify) [ -e \"$sig/valid\" ] || exit 1 ;;\n"
                   "*) exit 2 ;;\n"
                   "esac\n");
    // Appends instead of overwriting, so opening the app twice would leave two lines and fail the
    // comparisons.
    MakeExecutable(stubs_ / "open", "#!/bin/sh\necho \"$1\" >> '" + OpenLog().string() + "'\n");
  }

  const fs::path& root() const { return dir_.path(); }
  const fs::path& app() const { return app_; }
  const fs::path& dmg() const { return dmg_; }
  fs::path NewCopy() const { return apps_ / ".kr-update-app"; }
  fs::path Backup() const { return apps_ / ".kr-update-app.bak"; }
  fs::path Mount() const { return folder_ / "kr-update-mount-1"; }
  fs::path Script() const { return folder_ / "kr-update-1.sh"; }
  const fs::path& Folder() const { return folder_; }
  fs::path OpenLog() const { return root() / "open.log"; }
  const fs::path& stubs() const { return stubs_; }

  // The script as shipped, with the absolute macOS tool paths pointed at
  // the stand-ins.
  std::string Text(long pid) const {
    SwapWords w;
    // Adds quotes without escaping anything, so the scratch path must not contain a single quote.
    auto q = [](const fs::path& p) { return "'" + p.string() + "'"; };
    w.app = q(app_);
    w.new_copy = q(NewCopy());
    w.backup = q(Backup());
    w.package = q(dmg_);
    w.mount = q(Mount());
    w.script = q(Script());
    w.folder = q(folder_);
    std::string text = SwapScript(pid, w);
    // These are the tools the script calls by absolute path, which PATH cannot redirect.
    // /usr/bin/find is left alone and runs for real, while open is found through PATH.
    for (const char* tool : {"hdiutil", "ditto", "codesign"}) {
      const std::string from = std::string("/usr/bin/") + tool;
      const std::string to = (stubs_ / tool).string();
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Continues after the inserted path; searching again from the same spot could match inside
        // the replacement and never finish.
        at += to.size();
      }
    }
    return text;
  }

  // Runs the script in the foreground, as its detached copy would run.
  int RunDetachedCopy() {
    // With the id of an ended process the script's waiting loop finishes at once.
    MakeExecutable(Script(), Text(EndedPid()));
    // Setting KR_UPDATE_DETACHED skips the branch that starts a background copy, so std::system
    // returns when the swap is over and gives the script's own status. The stubs come first on
    // PATH, so they win over system tools of the same name.
    const std::string cmd = "cd / && KR_UPDATE_DETACHED=1 PATH='" + stubs_.string() +
                            "':\"$PATH\" sh '" + Script().string() + "'";
    return std::system(cmd.c_str());
  }

 private:
  ScratchDir dir_;
  fs::path apps_, app_, stubs_, dmg_, folder_;
};

TEST(SwapScript, SwapsOnlyATrustedNewBundleAndAlwaysReopens) {
  // An empty team means an unsigned bundle. With TEAM123456 installed, a new bundle from
  // EVIL000000 fails the team comparison and "old" stays. Two bundles that both say "not set"
  // would compare equal, but the script rejects that text before comparing. "Folder/Korvane.app"
  // lies at depth 2, the deepest level that find searches.
  struct Case {
    const char* label;
    std::optional<std::string> image_app;  // bundle folder inside the image
    bool attach_fails, ditto_fails;
    std::optional<std::string> old_team;
    std::optional<std::string> new_team;
    bool new_valid;
    const char* opened;  // version of the bundle reopened
  } cases[] = {
      {"good unsigned image", "Korvane.app", false, false, {}, {}, true, "new"},
      {"new bundle under another name", "骆程.app", false, false, {}, {}, true, "new"},
      {"bundle one level down", "Folder/Korvane.app", false, false, {}, {}, true, "new"},
      {"image without .app", std::nullopt, false, false, {}, {}, true, "old"},
      {"image cannot be attached", "Korvane.app", true, false, {}, {}, true, "old"},
      {"copy fails", "Korvane.app", false, true, {}, {}, true, "old"},
      {"signed, same team", "Korvane.app", false, false, "TEAM123456", "TEAM123456", true, "new"},
      {"signed, other team", "Korvane.app", false, false, "TEAM123456", "EVIL000000", true, "old"},
      {"signed, new fails the check", "Korvane.app", false, false, "TEAM123456", "TEAM123456",
       false, "old"},
      {"signed, new unsigned", "Korvane.app", false, false, "TEAM123456", {}, true, "old"},
      {"ad-hoc signatures carry no team", "Korvane.app", false, false, "not set", "not set", true,
       "old"},
  };
  for (const Case& c : cases) {
    // A new tree for each case, since a run changes the installed bundle and deletes the image and
    // the script.
    SwapRun run;
    if (c.old_team) MakeBundle(run.app(), "old", c.old_team);
    const fs::path contents = run.dmg().string() + ".d";
    // A folder that is not a bundle, which the search has to pass over. It also makes the image
    // attachable when it holds no app, so that case fails at the search and not at the attach.
    fs::create_directories(contents / "Read Me");
    if (c.image_app) MakeBundle(contents / *c.image_app, "new", c.new_team, c.new_valid);
    // With the folder gone the fake hdiutil refuses to attach, as it would for an unreadable
    // image.
    if (c.attach_fails) fs::remove_all(contents);
    if (c.ditto_fails) WriteFile(run.stubs() / "ditto-fails", "");

    // The script's last command is the rmdir of its private folder, so status 0 also shows that
    // nothing was left in there, even when the swap was refused.
    EXPECT_EQ(run.RunDetachedCopy(), 0) << c.label;
    // A single line means that the app was opened once, at its original path, whichever bundle is
    // now there.
    EXPECT_EQ(ReadFile(run.OpenLog()), run.app().string() + "\n") << c.label;
    EXPECT_EQ(ReadFile(run.app() / "Contents" / "version"), c.opened) << c.label;
    for (const fs::path& gone :
         {run.NewCopy(), run.Backup(), run.dmg(), run.Mount(), run.Script(), run.Folder()}) {
      EXPECT_FALSE(fs::exists(gone)) << c.label << ": " << gone;
    }
  }
}

TEST(SwapScript, PutsTheBackupBackWhenTheSwapStopsHalfWay) {
  SwapRun run;
  MakeBundle(run.dmg().string() + ".d/Korvane.app", "new");
  // The old bundle moves to the backup, then moving the new copy in fails.
  MakeExecutable(run.stubs() / "mv", "#!/bin/sh\n[ \"$1\" = '" + run.NewCopy().string() +
                                         "' ] && exit 1\nexec /bin/mv \"$@\"\n");
  // The script calls mv without a path, so the stub is used. The first move goes through to
  // /bin/mv and the second fails, which skips deleting the backup. The closing branch then finds
  // no app but a backup, moves it back with an allowed mv and opens it.
  EXPECT_EQ(run.RunDetachedCopy(), 0);
  EXPECT_EQ(ReadFile(run.OpenLog()), run.app().string() + "\n");
  EXPECT_EQ(ReadFile(run.app() / "Contents" / "version"), "old");
  EXPECT_FALSE(fs::exists(run.Backup()));
  EXPECT_FALSE(fs::exists(run.NewCopy()));
}

TEST(SwapScript, ScheduledScriptDetachesAndRunsAfterTheApplicationEnds) {
  SwapRun run;
  // Copied into a string because the pointer from getenv may not survive the setenv below. PATH is
  // changed only around the scheduling: the launched script inherits it at that moment, and later
  // code gets the old value back.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (run.stubs().string() + ":" + old_path).c_str(), 1);
  InstallEnv env;
  env.temp_dir = run.root() / "tmp";
  // The process has already ended, so the detached script does not have to wait for the test
  // program itself.
  env.pid = EndedPid();
  env.launch = &LaunchShell;
  // Passes the executable inside the bundle, not the bundle. The path logged by open shows that
  // ScheduleSwap worked out the enclosing .app from it.
  Result<fs::path> script =
      ScheduleSwap(env, (run.app() / "Contents/MacOS/korvane").string(), run.dmg());
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(script.ok()) << script.error();
  // The shipped script finds no hdiutil here, so it reopens the old bundle
  // and cleans up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The script runs detached, so there is no exit status to wait for. Its end is seen from two
  // signs, the open log existing and the script file being gone, with a limit of 30 seconds.
  while ((fs::exists(script.value()) || !fs::exists(run.OpenLog())) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The script deletes its own file just before it removes the folder around it. This pause gives
  // that last rmdir time to finish before the folder is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadFile(run.OpenLog()), run.app().string() + "\n");
  EXPECT_EQ(ReadFile(run.app() / "Contents" / "version"), "old");
  EXPECT_FALSE(fs::exists(run.dmg()));
  EXPECT_FALSE(fs::exists(script.value()));
  EXPECT_FALSE(fs::exists(script.value().parent_path()));
}

}  // namespace
}  // namespace update
