// The close button and the page's question: asked only when the page wants it, answered by the
// page, and never held open by a page that does not answer.
#include "close_guard.h"

#include <gtest/gtest.h>

using namespace ovrel;
using A = CloseGuard::Action;

TEST(CloseGuard, ClosesAtOnceUnlessThePageAsksToBeAsked) {
    CloseGuard g;
    EXPECT_EQ(g.on_close_request(), A::Close);
    g.set_ask(true);
    g.set_ask(false);
    EXPECT_EQ(g.on_close_request(), A::Close);
}

TEST(CloseGuard, ThePagesAnswerDecides) {
    CloseGuard g;
    g.set_ask(true);
    EXPECT_EQ(g.on_close_request(), A::AskPage);
    EXPECT_EQ(g.on_reply("asking"), A::Wait);
    // The user takes their time: the take-up timer no longer closes anything.
    EXPECT_EQ(g.on_take_up_timeout(), A::Wait);
    EXPECT_EQ(g.on_close_request(), A::Wait) << "a second click while the dialog is up asks nothing new";
    EXPECT_EQ(g.on_reply("stay"), A::Wait);
    // Asked again the next time.
    EXPECT_EQ(g.on_close_request(), A::AskPage);
    EXPECT_EQ(g.on_reply("asking"), A::Wait);
    EXPECT_EQ(g.on_reply("close"), A::Close);
}

TEST(CloseGuard, APageThatDoesNotTakeUpTheQuestionCannotHoldTheWindow) {
    CloseGuard g;
    g.set_ask(true);
    EXPECT_EQ(g.on_close_request(), A::AskPage);
    EXPECT_EQ(g.on_close_request(), A::Wait);
    EXPECT_EQ(g.on_take_up_timeout(), A::Close);
    // A late answer to a question that is over does nothing.
    EXPECT_EQ(g.on_reply("close"), A::Wait);
    EXPECT_EQ(g.on_reply("asking"), A::Wait);
}

TEST(CloseGuard, OddAnswersAndAReloadedPage) {
    CloseGuard g;
    g.set_ask(true);
    EXPECT_EQ(g.on_reply("close"), A::Wait) << "no question was out";
    EXPECT_EQ(g.on_close_request(), A::AskPage);
    for (const char* odd : {"", "Close", "yes", "close "}) EXPECT_EQ(g.on_reply(odd), A::Wait) << odd;
    EXPECT_EQ(g.on_take_up_timeout(), A::Close);
    EXPECT_EQ(g.on_close_request(), A::AskPage);
    g.on_page_reload();
    EXPECT_FALSE(g.ask());
    EXPECT_EQ(g.on_close_request(), A::Close) << "a reloaded page has not asked to be asked";
}
