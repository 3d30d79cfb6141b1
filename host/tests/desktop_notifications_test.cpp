/*
 * Plays both sides of a desktop notification exchange against the book that links page
 * notifications to the ids a notification service hands out. Show gives the call to send, or
 * nothing while an earlier one of the same tag still waits for its id; Answered then brings that
 * id and may return a follow-up call or an id to withdraw. Closings arrive from the page or from
 * the service, Withdrawals collects ids to take down, and Clicked leads from an id back to the
 * page notification. No real service is involved: the tests choose the ids, with 0 for a failed
 * call.
 */
#include "host/desktop_notifications.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace host {
namespace {

using Ids = std::vector<std::uint32_t>;

// Lets a test compare withdrawn ids without depending on the order in which the book lists them.
Ids Sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The tag comes before the body here, unlike in the struct, so that tests can leave the body out.
PageNotification Note(std::uint64_t id, std::string tag, std::string body = "正文") {
  return {id, "标题", std::move(body), std::move(tag)};
}

// Shows `n` and answers its Notify with `server_id`; the replaces_id it was sent with.
std::uint32_t ShowAnswered(DesktopNotifications& book, const PageNotification& n,
                           std::uint32_t server_id) {
  const auto call = book.Show(n);
  if (!call) {
    // ASSERT macros need a void function, so the failure is recorded by hand. The 0 returned next
    // looks like "replaces nothing", but the test has failed by then.
    ADD_FAILURE() << "page notification " << n.id << " was not sent";
    return 0;
  }
  // The answer comes before another Show, so no newer notification can be waiting and no follow-up
  // is due.
  const AfterAnswer after = book.Answered(n.id, server_id);
  EXPECT_FALSE(after.notify || after.withdraw) << "nothing follows a plain answer";
  return call->replaces_id;
}

TEST(NotificationMarkup, BodyTextIsEscapedAndOtherwiseKept) {
  struct Case {
    const char* name;
    std::string text, expect;
  } cases[] = {
      {"plain Chinese", "明天 10:00 · 看货", "明天 10:00 · 看货"},
      {"tags", "<b>正文</b>", "&lt;b&gt;正文&lt;/b&gt;"},
      {"ampersand", "A & B", "A &amp; B"},
      {"an entity is text, not markup", "&amp;", "&amp;amp;"},
      {"quotes", "他说\"好\"，'行'", "他说&quot;好&quot;，&apos;行&apos;"},
      {"a link", "<a href='x'>y</a>", "&lt;a href=&apos;x&apos;&gt;y&lt;/a&gt;"},
      {"line breaks kept", "第一行\n第二行\r\n", "第一行\n第二行\r\n"},
      {"empty", "", ""},
  };
  // Each character of the input is escaped once. Replacing "&" after "<" would turn "<" into
  // "&amp;lt;", while text that already reads "&amp;" must still gain an escape to be shown as
  // typed.
  for (const auto& c : cases) EXPECT_EQ(EscapeNotificationMarkup(c.text), c.expect) << c.name;
}

TEST(DesktopNotifications, NotifyCarriesAppNameTitleEscapedBodyAndTheDefaultAction) {
  DesktopNotifications book("骆程CRM");
  const auto call = book.Show({3, "约定发货 · <张三>", "<b>正文</b> & 1", "t1"});
  ASSERT_TRUE(call);
  EXPECT_EQ(call->page_id, 3u);
  EXPECT_EQ(call->app_name, "骆程CRM");
  // In the desktop notification protocol a replaces_id of 0 asks for a new notification.
  EXPECT_EQ(call->replaces_id, 0u);
  EXPECT_EQ(call->app_icon, "");
  EXPECT_EQ(call->summary, "约定发货 · <张三>") << "the summary is plain text already";
  EXPECT_EQ(call->body, "&lt;b&gt;正文&lt;/b&gt; &amp; 1");
  // Actions are a flat list of key and label in turn, so one action takes two strings.
  ASSERT_EQ(call->actions.size(), 2u);
  EXPECT_EQ(call->actions[0], "default");
  // A timeout of -1 leaves the display time to the service.
  EXPECT_EQ(call->expire_timeout, -1);

  // A service that shows the body as it is gets it unescaped.
  book.SetBodyMarkup(false);
  EXPECT_EQ(book.Show(Note(4, "t2", "<b>正文</b> & 1"))->body, "<b>正文</b> & 1");
}

TEST(DesktopNotifications, SameTagReplacesTheShownOneOtherTagsAndUntaggedAreNew) {
  DesktopNotifications book("骆程CRM");
  EXPECT_EQ(ShowAnswered(book, Note(1, "lead:7:2026-01-02 10:00"), 11), 0u);
  // The service keeps the id of a notification it replaces, so the answer is 11 again.
  EXPECT_EQ(ShowAnswered(book, Note(2, "lead:7:2026-01-02 10:00"), 11), 11u);
  EXPECT_EQ(ShowAnswered(book, Note(3, "lead:7:2026-01-02 10:00"), 11), 11u) << "again and again";
  EXPECT_EQ(ShowAnswered(book, Note(4, "contact:7:2026-01-02 10:00"), 12), 0u);
  EXPECT_EQ(ShowAnswered(book, Note(5, ""), 13), 0u);
  EXPECT_EQ(ShowAnswered(book, Note(6, ""), 14), 0u) << "untagged ones never replace";
  // The clicks find the page notification each id shows now.
  EXPECT_EQ(book.Clicked(11, "default"), 3u);
  EXPECT_EQ(book.Clicked(12, "default"), 4u);
  EXPECT_EQ(book.Clicked(14, "default"), 6u);
}

// PageClosed by itself sends nothing; the id waits until Withdrawals is asked. A Show of the same
// tag in between takes the id over as its replaces_id, so the older notification is replaced in
// place rather than taken down first.
TEST(DesktopNotifications, WebViewClosingTheOlderOneJustBeforeTheNewerWithdrawsNothing) {
  DesktopNotifications book("骆程CRM");
  ShowAnswered(book, Note(1, "t1"), 11);
  book.PageClosed(1);  // the web view's own step before it shows 2
  const auto call = book.Show(Note(2, "t1"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->replaces_id, 11u);
  // Has to come after Show: asked before it, the book would have handed out 11 for withdrawal.
  EXPECT_EQ(book.Withdrawals(), Ids{});
  EXPECT_FALSE(book.Answered(2, 11).withdraw);
  EXPECT_EQ(book.Clicked(11, "default"), 2u);
}

TEST(DesktopNotifications, NewerOnesWhileTheIdIsOnItsWayWaitAndOnlyTheNewestIsSent) {
  DesktopNotifications book("骆程CRM");
  // Left unanswered on purpose: until the id is known, a newer one of the tag could not say what
  // it replaces.
  ASSERT_TRUE(book.Show(Note(1, "t1")));
  // Page 2 starts to wait, is closed, and page 3 takes its place, so a single notification waits
  // at the end.
  for (const std::uint64_t page : {2u, 3u}) {
    book.PageClosed(page - 1);
    EXPECT_FALSE(book.Show(Note(page, "t1", "第" + std::to_string(page) + "条")))
        << page << " waits for the id";
  }
  EXPECT_EQ(book.Withdrawals(), Ids{});
  // Id 11 arrives for page 1, which is closed by now. It is not withdrawn, because page 3 reuses
  // it at once; page 2 is never sent.
  const AfterAnswer after = book.Answered(1, 11);
  ASSERT_TRUE(after.notify);
  EXPECT_FALSE(after.withdraw);
  EXPECT_EQ(after.notify->page_id, 3u);
  EXPECT_EQ(after.notify->body, "第3条");
  EXPECT_EQ(after.notify->replaces_id, 11u);
  const AfterAnswer last = book.Answered(3, 11);
  EXPECT_FALSE(last.notify || last.withdraw);
  EXPECT_EQ(book.Clicked(11, "default"), 3u);
}

TEST(DesktopNotifications, PageClosingWithdrawsFromTheDesktopOnce) {
  DesktopNotifications book("骆程CRM");
  ShowAnswered(book, Note(1, "t1"), 11);
  ShowAnswered(book, Note(2, ""), 12);
  book.PageClosed(1);
  book.PageClosed(2);
  EXPECT_EQ(Sorted(book.Withdrawals()), (Ids{11, 12}));
  // Asking empties the list, so an id is not withdrawn twice.
  EXPECT_EQ(book.Withdrawals(), Ids{});
  EXPECT_EQ(book.Clicked(11, "default"), std::nullopt);
  EXPECT_EQ(ShowAnswered(book, Note(3, "t1"), 13), 0u) << "a later one of the tag is new";

  // Closed before its id is known: withdrawn when the id comes.
  ASSERT_TRUE(book.Show(Note(4, "t2")));
  // There is no id to list yet, so the withdrawal comes with the answer and must not turn up in
  // Withdrawals as well.
  book.PageClosed(4);
  EXPECT_EQ(book.Withdrawals(), Ids{});
  EXPECT_EQ(book.Answered(4, 14).withdraw, 14u);
  EXPECT_EQ(book.Withdrawals(), Ids{});

  // The newest of a waiting chain closed too: nothing of the tag stays.
  ASSERT_TRUE(book.Show(Note(5, "t3")));
  book.PageClosed(5);
  EXPECT_FALSE(book.Show(Note(6, "t3")));
  book.PageClosed(6);
  // Page 5 was on its way and page 6 waited, and both are closed: the waiting one is dropped and
  // the id that just arrived is taken down.
  const AfterAnswer after = book.Answered(5, 15);
  EXPECT_FALSE(after.notify);
  EXPECT_EQ(after.withdraw, 15u);
}

TEST(DesktopNotifications, AnIdTheServiceClosedIsForgotten) {
  DesktopNotifications book("骆程CRM");
  ShowAnswered(book, Note(1, "t1"), 11);
  book.ServiceClosed(11);
  EXPECT_EQ(book.Clicked(11, "default"), std::nullopt);
  // The page's own closing may follow the service's; by then the id is gone and must not be asked
  // for again.
  book.PageClosed(1);
  EXPECT_EQ(book.Withdrawals(), Ids{}) << "nothing left to withdraw";
  EXPECT_EQ(ShowAnswered(book, Note(2, "t1"), 12), 0u) << "the tag starts afresh";

  // Closed while its replacement is on its way: the answer brings the new id.
  ASSERT_EQ(book.Show(Note(3, "t1"))->replaces_id, 12u);
  // Forgets id 12 but not the call still under way, so the answer 13 attaches to page 3 and
  // becomes the id that the next one of the tag replaces.
  book.ServiceClosed(12);
  EXPECT_FALSE(book.Answered(3, 13).withdraw);
  EXPECT_EQ(book.Clicked(13, "default"), 3u);
  EXPECT_EQ(ShowAnswered(book, Note(4, "t1"), 13), 13u);
}

TEST(DesktopNotifications, OnlyTheDefaultActionOnOurOwnIdsIsAClick) {
  DesktopNotifications book("骆程CRM");
  ShowAnswered(book, Note(1, "t1"), 11);
  EXPECT_EQ(book.Clicked(11, "default"), 1u);
  EXPECT_EQ(book.Clicked(11, "snooze"), std::nullopt);
  // The book answers for ids it was given itself; an unknown id yields nothing rather than some
  // page.
  EXPECT_EQ(book.Clicked(99, "default"), std::nullopt) << "another program's notification";
  EXPECT_EQ(book.Clicked(0, "default"), std::nullopt);
}

TEST(DesktopNotifications, AFailedNotifyLeavesWhatTheDesktopShows) {
  DesktopNotifications book("骆程CRM");
  // Nothing shown: a later one of the tag is new.
  EXPECT_EQ(ShowAnswered(book, Note(1, "t1"), 0), 0u);
  EXPECT_EQ(ShowAnswered(book, Note(2, "t1"), 11), 0u);
  // A failed replacement: the older one stays under its id.
  EXPECT_EQ(ShowAnswered(book, Note(3, "t1"), 0), 11u);
  EXPECT_EQ(ShowAnswered(book, Note(4, "t1"), 11), 11u);
}

}  // namespace
}  // namespace host
