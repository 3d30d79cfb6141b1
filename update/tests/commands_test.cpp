// The update commands as the page reaches them through the dispatcher.
#include <gtest/gtest.h>

#include <future>

#include "host/dispatcher.h"

namespace host {
namespace {

Outcome Call(Dispatcher& d, const std::string& name) {
  auto done = std::make_shared<std::promise<Outcome>>();
  auto answer = done->get_future();
  d.Dispatch(name, Json::object(), [done](Outcome o) { done->set_value(std::move(o)); });
  return answer.get();
}

TEST(UpdateCommands, AppVersionAnswersTheBuildVersion) {
  Dispatcher d;
  RegisterUpdateCommands(d);
  Outcome o = Call(d, "app_version");
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.value.dump(), R"({"code":10,"name":"0.1.9"})");
}

TEST(UpdateCommands, CheckAnswersAnObjectOrTheCheckText) {
  Dispatcher d;
  RegisterUpdateCommands(d);
  ASSERT_TRUE(d.Has("install_app_update"));
  ASSERT_TRUE(d.Has("save_app_update"));
  // Whether a local update site is running is not up to this test; either
  // answer must have the documented shape.
  Outcome o = Call(d, "check_app_update");
  if (o.ok) {
    ASSERT_TRUE(o.value.is_object());
    for (const char* key :
         {"localCode", "localName", "remoteCode", "remoteName", "available", "force"}) {
      EXPECT_TRUE(o.value.contains(key)) << key;
    }
    EXPECT_EQ(o.value["localCode"], 10);
#if !defined(__APPLE__)
    // What the dialog may offer on this computer.
    EXPECT_TRUE(o.value["canInstall"].is_boolean());
    EXPECT_EQ(o.value["canSave"], true);
#endif
  } else {
    EXPECT_EQ(o.error, "暂时无法检查更新");
  }
}

}  // namespace
}  // namespace host
