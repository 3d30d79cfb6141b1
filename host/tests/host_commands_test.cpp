/*
 * Drives the host commands through the Dispatcher: a command name and JSON arguments go in, and an
 * Outcome with a value or an error text comes back through a callback. Harness registers the
 * commands and supplies a fixed device state and a save dialog with a scripted answer, so no
 * window is needed. Tests that need other services replace them with SetServices between calls.
 * The commands used here answer before Dispatch returns, which Harness::Call depends on.
 */
#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include "host/dispatcher.h"
#include "test_util.h"

namespace host {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// A dispatcher with the host commands, a fixed state and a scripted dialog.
struct Harness {
  // The path is what the dialog will answer; nullopt plays a user who cancels.
  explicit Harness(std::optional<std::string> chosen_path)
      : dialog(std::make_shared<ScriptedSaveDialog>(std::move(chosen_path))) {
    RegisterAllCommands(d);
    auto state = std::make_shared<AppState>();
    state->device_id = "0f1e2d3c-4b5a-4697-8877-66554433221a";
    state->device_name = "骆程电脑端 · desk-1";
    d.SetState(state);
    HostServices services;
    // Shared with the harness, so a test can read afterwards how often the dialog was shown and
    // with what request.
    services.save_dialog = dialog;
    d.SetServices(services);
  }

  Outcome Call(const std::string& name, const Json& args) {
    std::optional<Outcome> out;
    // The callback holds a reference to a local variable, which works because the answer arrives
    // during Dispatch. It also catches a command that answers twice.
    d.Dispatch(name, args, [&](Outcome o) {
      EXPECT_FALSE(out.has_value()) << "answered twice";
      out = std::move(o);
    });
    EXPECT_TRUE(out.has_value()) << name << " is sync and must answer at once";
    return out.value_or(Outcome::Error("no answer"));
  }

  Dispatcher d;
  std::shared_ptr<ScriptedSaveDialog> dialog;
};

// True for text such as "404: gone", which opens with digits and a colon; errors of the dispatcher
// itself must not look like that.
bool LooksLikeStatusText(const std::string& text) {
  return std::regex_search(text, std::regex("^\\d+:"));
}

TEST(Dispatcher, RejectsUnknownCommandsAndBadArgumentsWithoutRunning) {
  TempDir tmp;
  // The dialog would hand out a usable path, so a call that was run in spite of its arguments
  // would leave out.csv behind.
  Harness h((tmp / "out.csv").string());

  const Outcome unknown = h.Call("delete_everything", Json::object());
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find("delete_everything"), std::string::npos);
  EXPECT_FALSE(LooksLikeStatusText(unknown.error));

  // A null or a number is refused just like a missing key. The error must name both the command
  // and the key at fault; with arguments that are no object, that is defaultName, the first one
  // looked for.
  struct Case {
    const char* name;
    Json args;
    const char* names_key;
  } cases[] = {
      {"contents missing", {{"defaultName", "a.csv"}}, "contents"},
      {"defaultName missing", {{"contents", "x"}}, "defaultName"},
      {"defaultName a number", {{"defaultName", 12}, {"contents", "x"}}, "defaultName"},
      {"contents null", {{"defaultName", "a.csv"}, {"contents", nullptr}}, "contents"},
      {"args not an object", Json::array({"a.csv", "x"}), "defaultName"},
  };
  for (const auto& c : cases) {
    const Outcome o = h.Call("save_text_file", c.args);
    EXPECT_FALSE(o.ok) << c.name;
    EXPECT_NE(o.error.find(c.names_key), std::string::npos) << c.name << ": " << o.error;
    EXPECT_NE(o.error.find("save_text_file"), std::string::npos) << c.name;
    EXPECT_FALSE(LooksLikeStatusText(o.error)) << c.name;
  }
  EXPECT_EQ(h.dialog->shown, 0) << "no dialog for a rejected call";
  EXPECT_FALSE(std::filesystem::exists(tmp / "out.csv"));
}

TEST(DeviceProfile, AnswersTheStartUpIdentity) {
  Harness h(std::nullopt);
  // Asked twice, since the answer has to stay the same for the whole run. The comparison is on the
  // dumped text, so key order counts too.
  for (int i = 0; i < 2; ++i) {
    const Outcome o = h.Call("device_profile", Json::object());
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.value.dump(),
              R"({"id":"0f1e2d3c-4b5a-4697-8877-66554433221a","name":"骆程电脑端 · desk-1"})");
  }
}

TEST(SaveTextFile, WritesTheBytesUnchangedOrReportsWhy) {
  TempDir tmp;
  WriteAll(tmp / "plain-file", "x");
  // Much longer than its replacement "short", so a write that did not cut the old file would leave
  // a tail of z.
  WriteAll(tmp / "old.csv", std::string(4096, 'z'));
  // Mixes CRLF, a bare LF, quotes and Chinese text, so a change of line ends, quoting or encoding
  // would show in the file.
  const std::string csv = "姓名,电话\r\n王师傅,138****0000\n\"a,b\"\n";

  struct Case {
    const char* name;
    std::optional<std::string> chosen;  // nullopt: the user cancels
    std::string contents;
    Json expect;             // true / false, or the error text
    const char* file_after;  // nullptr: no file at the chosen path
  } cases[] = {
      {"new file", (tmp / "drivers.csv").string(), csv, true, csv.c_str()},
      {"replaces a longer file", (tmp / "old.csv").string(), "short", true, "short"},
      {"empty contents", (tmp / "empty.csv").string(), "", true, ""},
      {"cancelled", std::nullopt, csv, false, nullptr},
      {"folder below a file", (tmp / "plain-file/x.csv").string(), csv, "保存失败", nullptr},
      {"missing folder", (tmp / "nope/x.csv").string(), csv, "保存失败", nullptr},
  };
  for (const auto& c : cases) {
    // A new harness for each case, so that last_request cannot be left over from the case before.
    Harness h(c.chosen);
    const Outcome o =
        h.Call("save_text_file", {{"defaultName", "推荐司机.csv"}, {"contents", c.contents}});
    // The type of the expected value picks the branch: a boolean is the value of a successful
    // call, a string is the error text. Cancelling is a success with the value false, not an
    // error.
    if (c.expect.is_boolean()) {
      ASSERT_TRUE(o.ok) << c.name << ": " << o.error;
      EXPECT_EQ(o.value, c.expect) << c.name;
    } else {
      ASSERT_FALSE(o.ok) << c.name;
      EXPECT_EQ(o.error, c.expect.get<std::string>()) << c.name;
    }
    if (c.chosen) {
      if (c.file_after != nullptr) {
        EXPECT_EQ(ReadAll(*c.chosen), c.file_after) << c.name;
      } else {
        EXPECT_FALSE(std::filesystem::exists(*c.chosen)) << c.name;
      }
    }
    // The dialog was asked in each case, the cancelled and failed ones included, so its title,
    // name and filter are checked for all of them.
    ASSERT_TRUE(h.dialog->last_request.has_value()) << c.name;
    EXPECT_EQ(h.dialog->last_request->title, "导出推荐司机");
    EXPECT_EQ(h.dialog->last_request->default_name, "推荐司机.csv");
    EXPECT_EQ(h.dialog->last_request->filter_name, "CSV");
    EXPECT_EQ(h.dialog->last_request->filter_pattern, "*.csv");
  }
  // Cancelling leaves the folder as it was.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 4);
}

TEST(SaveDownload, SavesIntoTheDownloadsFolderUnderAFreeNameOrSaysItFailed) {
  TempDir tmp;
  Harness h(std::nullopt);
  // Holds no save dialog: this command picks the place itself and asks nobody.
  HostServices services;
  services.downloads_dir = tmp / "Downloads";
  h.d.SetServices(services);
  const std::string ics = "BEGIN:VCALENDAR\r\nSUMMARY:约定发货 · 张三\r\nEND:VCALENDAR\r\n";

  const Json args = {{"fileName", "约定发货 · 张三.ics"}, {"contents", ics}};
  const Outcome first = h.Call("save_download", args);
  // The same arguments again: the first file stays, and the answer carries the name really used,
  // with " (1)" before the extension.
  const Outcome second = h.Call("save_download", args);
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(first.value, "约定发货 · 张三.ics");
  EXPECT_EQ(second.value, "约定发货 · 张三 (1).ics");
  EXPECT_EQ(ReadAll(tmp / "Downloads/约定发货 · 张三 (1).ics"), ics);

  // A name never leaves the folder.
  const Outcome climbing =
      h.Call("save_download", {{"fileName", "../../evil.ics"}, {"contents", "x"}});
  ASSERT_TRUE(climbing.ok);
  EXPECT_EQ(climbing.value, "evil.ics");
  EXPECT_TRUE(std::filesystem::exists(tmp / "Downloads/evil.ics"));

  const Outcome missing = h.Call("save_download", {{"fileName", "a.ics"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("contents"), std::string::npos) << missing.error;

  WriteAll(tmp / "plain-file", "x");
  // A regular file where the folder should be makes the save fail even for root.
  services.downloads_dir = tmp / "plain-file";
  h.d.SetServices(services);
  const Outcome unwritable = h.Call("save_download", args);
  ASSERT_FALSE(unwritable.ok);
  EXPECT_EQ(unwritable.error, "保存失败");

  h.d.SetServices(HostServices{});  // no window: nowhere to save
  const Outcome windowless = h.Call("save_download", args);
  ASSERT_FALSE(windowless.ok);
  EXPECT_EQ(windowless.error, "保存失败");
}

TEST(ForgetNotificationRefusal, AsksTheShellAndSaysWhetherThereWasOne) {
  Harness h(std::nullopt);
  // The shell has supplied no function yet, and the command answers false instead of failing.
  EXPECT_EQ(h.Call("forget_notification_refusal", Json::object()).value, false) << "no window";

  int asked = 0;
  bool refused = true;
  HostServices services;
  services.forget_notification_refusal = [&] {
    ++asked;
    // Returns the old value and clears it, so the first call reports a refusal and the second does
    // not.
    return std::exchange(refused, false);
  };
  h.d.SetServices(services);
  EXPECT_EQ(h.Call("forget_notification_refusal", Json::object()).value, true);
  EXPECT_EQ(h.Call("forget_notification_refusal", Json::object()).value, false);
  // The command asks the shell on both calls and keeps no answer of its own.
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace host
