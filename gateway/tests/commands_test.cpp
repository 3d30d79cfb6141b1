// api_call and upload_image as the page reaches them: through the dispatcher.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "gateway/tests/test_backend.h"
#include "host/gateway_commands.h"

namespace gateway {
namespace {

using testing::RawRequest;
using testing::SealedAnswer;

// Joins a command dispatcher to the test server. The handler echoes the opened request body as
// "got", so a test can compare what the page passed in with what was sealed; a body that is absent
// or does not open comes back as null.
class CommandsTest : public testing::BackendTest {
 protected:
  void SetUp() override {
    Serve([](const RawRequest& req) {
      auto body = testing::OpenRequest(req);
      return SealedAnswer(req, 200, Json{{"ok", true}, {"got", body ? *body : Json()}});
    });
    auto state = std::make_shared<host::AppState>();
    state->device_id = "dev-cmd";
    // The fixture keeps ownership of the client, so the deleter does nothing; with the usual one
    // it would be freed twice. Serve has to run first, because the pointer is taken from client_
    // here.
    state->client = std::shared_ptr<HttpClient>(client_.get(), [](HttpClient*) {});
    dispatcher_.SetState(state);
    host::RegisterGatewayCommandsWith(dispatcher_, backend_);
  }

  // Turns the dispatcher's callback into a plain return value. The callback holds a reference to
  // the local promise, which works because get() waits until the outcome has been set.
  host::Outcome Run(const std::string& command, const Json& args) {
    std::promise<host::Outcome> promise;
    dispatcher_.Dispatch(command, args,
                         [&promise](host::Outcome o) { promise.set_value(std::move(o)); });
    return promise.get_future().get();
  }

  host::Dispatcher dispatcher_;
};

// Arguments of the wrong shape are refused before the gateway code sees them. Such errors must not
// start with a number and a colon, since that form marks the outcome of a call and would be read
// as a status.
TEST_F(CommandsTest, BadArgumentsAreRejectedBeforeAnyRequest) {
  const Json cases[] = {
      Json::parse(R"({"method":"GET","path":"/me"})"),  // no query
      Json::parse(R"({"method":"GET","path":"/me","query":null})"),
      Json::parse(R"({"method":"GET","path":"/me","query":{"a":1}})"),  // value not text
      Json::parse(R"({"path":"/me","query":{}})"),                      // no method
      Json::parse(R"({"method":"GET","path":7,"query":{}})"),
      Json::parse(R"({"method":"GET","path":"/me","query":{},"token":5})"),
  };
  for (const auto& args : cases) {
    const host::Outcome o = Run("api_call", args);
    EXPECT_FALSE(o.ok) << args.dump();
    // Bridge rejections never look like "<status>:".
    EXPECT_FALSE(std::regex_search(o.error, std::regex("^\\d+:"))) << o.error;
  }
  const host::Outcome o = Run("upload_image", Json::parse(R"({"token":"t","purpose":"receipt",
      "contentType":"image/png","dataB64":"Zm9v"})"));
  EXPECT_FALSE(o.ok);
  // The error has to name the missing member, so that the caller can tell what to add.
  EXPECT_NE(o.error.find("fileName"), std::string::npos);
  EXPECT_TRUE(server_->requests().empty());
}

// A body that is absent and one that is null both become "{}", and a token that is absent, null or
// empty sends no authorization header. Other bodies keep their member order and number kinds: "b"
// stays before "a", and 2.5 in the array stays 2.5.
TEST_F(CommandsTest, ApiCallMapsTokenAndBody) {
  struct Case {
    const char* args;
    bool authorization;
    const char* sealed;
  };
  const Case cases[] = {
      {R"({"method":"post","path":"/a","query":{}})", false, "{}"},
      {R"({"method":"post","path":"/a","query":{},"body":null,"token":null})", false, "{}"},
      {R"({"method":"post","path":"/a","query":{},"body":[1,2.5],"token":""})", false, "[1,2.5]"},
      {R"({"method":"post","path":"/a","query":{},"body":{"b":1,"a":2},"token":"t9"})", true,
       R"({"b":1,"a":2})"},
  };
  for (const auto& c : cases) {
    const host::Outcome o = Run("api_call", Json::parse(c.args));
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.value["got"].dump(), c.sealed) << c.args;
    const RawRequest req = server_->requests().back();
    EXPECT_EQ(req.Header("authorization") != nullptr, c.authorization) << c.args;
    EXPECT_EQ(*req.Header("x-device-id"), "dev-cmd");
  }
  const host::Outcome bad =
      Run("api_call", Json::parse(R"({"method":"GET","path":"me","query":{}})"));
  // The arguments have the right shape here, but the path lacks its leading slash. The refusal
  // thus comes from the call itself and has the "0:" form, unlike the rejections above.
  EXPECT_EQ(bad.error, "0:接口地址无效");
}

TEST_F(CommandsTest, ApiCallAnswersAsTextWhenAsked) {
  // Left without its closing brace, so each run can add its own ending: "}" alone, or one more
  // member and then "}".
  const std::string call =
      R"({"method":"POST","path":"/a","query":{},"body":{"名":"王","n":[1,2]})";
  const host::Outcome value = Run("api_call", Json::parse(call + "}"));
  ASSERT_TRUE(value.ok) << value.error;
  ASSERT_TRUE(value.value.is_object());

  // The same answer, as the text the page parses back into that value.
  const host::Outcome text = Run("api_call", Json::parse(call + R"(,"answer":"text"})"));
  ASSERT_TRUE(text.ok) << text.error;
  ASSERT_TRUE(text.value.is_string());
  // Compared after parsing, so only the value has to agree and not the spacing of the text.
  EXPECT_EQ(Json::parse(text.value.get<std::string>()), value.value);

  // Failures stay error texts; an unknown way of answering is refused before any request.
  const host::Outcome bad =
      Run("api_call", Json::parse(R"({"method":"GET","path":"me","query":{},"answer":"text"})"));
  EXPECT_EQ(bad.error, "0:接口地址无效");
  // Earlier runs in this test have already reached the server, so the check is that the count does
  // not grow, not that it is zero.
  const size_t sent = server_->requests().size();
  for (const char* args : {R"({"method":"GET","path":"/a","query":{},"answer":"json"})",
                           R"({"method":"GET","path":"/a","query":{},"answer":true})"}) {
    const host::Outcome o = Run("api_call", Json::parse(args));
    EXPECT_FALSE(o.ok) << args;
    EXPECT_NE(o.error.find("answer"), std::string::npos) << o.error;
    EXPECT_FALSE(std::regex_search(o.error, std::regex("^\\d+:"))) << o.error;
  }
  EXPECT_EQ(server_->requests().size(), sent);
}

TEST_F(CommandsTest, ApiCallSendsTheQuery) {
  ASSERT_TRUE(Run("api_call", Json::parse(R"({"method":"GET","path":"/leads",
      "query":{"status":"new","page":"2","q":""}})"))
                  .ok);
  // The empty "q" is dropped and the rest is sorted by name, so "page" comes before "status"
  // although the page gave them the other way round.
  EXPECT_EQ(server_->requests().back().target, "/api/v1/leads?page=2&status=new");
}

}  // namespace
}  // namespace gateway
