#pragma once
// Whether a click on the window's close button closes at once or asks the page first. The page
// says when it wants to be asked (mining runs and the user wants the question); it then answers
// in its own dialog. A page that does not take up the question in time (frozen, or still
// loading) must not keep the window open: the close goes ahead.
//
// Only the close button comes here: termination signals and the session's end close the window
// directly and never ask.
#include <chrono>
#include <string_view>

namespace ovrel {

class CloseGuard {
public:
    // How long the page has to say it is asking before the window closes anyway.
    static constexpr std::chrono::milliseconds kTakeUpTime{3000};

    enum class Action {
        Close,     // destroy the window now
        AskPage,   // tell the page a close was asked for and start the take-up timer
        Wait,      // nothing to do: keep the window
    };

    // The page's wish, sent whenever it changes.
    void set_ask(bool ask) { ask_ = ask; }
    bool ask() const { return ask_; }

    // The close button was pressed.
    Action on_close_request() {
        if (!ask_) return Action::Close;
        if (state_ != State::Idle) return Action::Wait;  // the question is already out
        state_ = State::Sent;
        return Action::AskPage;
    }

    // The page's answer: "asking" (its dialog is up), "close" or "stay". Anything else, or an
    // answer to no question, changes nothing.
    Action on_reply(std::string_view answer) {
        if (state_ == State::Idle) return Action::Wait;
        if (answer == "asking") {
            state_ = State::Asking;
            return Action::Wait;
        }
        if (answer == "close") {
            state_ = State::Idle;
            return Action::Close;
        }
        if (answer == "stay") state_ = State::Idle;
        return Action::Wait;
    }

    // The take-up timer ran out: a page that never said it asks cannot hold the window.
    Action on_take_up_timeout() {
        if (state_ != State::Sent) return Action::Wait;
        state_ = State::Idle;
        return Action::Close;
    }

    // The page was loaded again: a question it had taken up is gone with it.
    void on_page_reload() {
        state_ = State::Idle;
        ask_ = false;
    }

private:
    enum class State { Idle, Sent, Asking };
    bool ask_ = false;
    State state_ = State::Idle;
};

}  // namespace ovrel
