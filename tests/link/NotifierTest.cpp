// Scoped subscriptions: a listener is called while its subscription lives,
// in subscription order, and never after it ended, also when it ends while
// the notifier is notifying; either side may be destroyed first.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/Notifier.h"

namespace {

using ohmwise::link::Notifier;
using ohmwise::link::Subscription;

TEST(Notifier, CallsLiveListenersInOrderWithTheArguments) {
    Notifier<int, const std::string&> notifier;
    std::vector<std::string> calls;
    auto first = notifier.Subscribe(
        [&](int n, const std::string& s) { calls.push_back("a" + std::to_string(n) + s); });
    auto second = notifier.Subscribe(
        [&](int n, const std::string& s) { calls.push_back("b" + std::to_string(n) + s); });
    notifier.Notify(1, "x");
    first.Reset();
    notifier.Notify(2, "y");
    EXPECT_EQ(calls, (std::vector<std::string>{"a1x", "b1x", "b2y"}));
    EXPECT_FALSE(first.Active());
    EXPECT_TRUE(second.Active());
}

TEST(Notifier, AMovedSubscriptionKeepsListeningAndEndsOnce) {
    Notifier<> notifier;
    int calls = 0;
    Subscription kept;
    {
        auto temporary = notifier.Subscribe([&] { ++calls; });
        // The moved-from temporary dies at the end of this block. Its destructor must not end the
        // subscription that kept now holds, or the count below would stay at 0.
        kept = std::move(temporary);
    }
    notifier.Notify();
    EXPECT_EQ(calls, 1);
    // Assigning an empty Subscription over a live one ends the live one, so the second Notify adds
    // nothing and no listener is left.
    kept = Subscription();
    notifier.Notify();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(notifier.HasListeners());
}

TEST(Notifier, ListenersMayEndSubscriptionsWhileItNotifies) {
    Notifier<> notifier;
    std::vector<char> calls;
    Subscription a, b, c;
    a = notifier.Subscribe([&] {
        calls.push_back('a');
        a.Reset();  // itself
        c.Reset();  // one not yet called
    });
    b = notifier.Subscribe([&] { calls.push_back('b'); });
    c = notifier.Subscribe([&] { calls.push_back('c'); });
    notifier.Notify();
    // The first round calls a, which ends itself and c, and then b. Only b is left for this second
    // round, which makes a, b, b.
    notifier.Notify();
    EXPECT_EQ(calls, (std::vector<char>{'a', 'b', 'b'}));
}

TEST(Notifier, AListenerAddedWhileNotifyingWaitsForTheNextNotification) {
    Notifier<> notifier;
    int late = 0;
    std::optional<Subscription> added;
    auto adder = notifier.Subscribe([&] {
        // The check lets only the first round subscribe. Without it the second round would replace
        // the stored Subscription before its listener's turn came, and late would stay at 0.
        if (!added) added = notifier.Subscribe([&] { ++late; });
    });
    notifier.Notify();
    EXPECT_EQ(late, 0);
    notifier.Notify();
    EXPECT_EQ(late, 1);
}

TEST(Notifier, SubscriptionsMayOutliveTheNotifier) {
    auto notifier = std::make_unique<Notifier<>>();
    auto subscription = notifier->Subscribe([] {});
    EXPECT_TRUE(subscription.Active());
    notifier.reset();
    EXPECT_FALSE(subscription.Active());  // the model is gone
    subscription.Reset();                 // and ending it is harmless
}

TEST(Notifier, AListenerMayDestroyTheNotifier) {
    auto notifier = std::make_unique<Notifier<>>();
    int calls = 0;
    // This listener deletes the object whose Notify is still on the call stack. The rest of that
    // round must therefore not depend on the Notifier's own members, and second still gets its
    // call although the notifier is gone.
    auto first = notifier->Subscribe([&] { notifier.reset(); });
    auto second = notifier->Subscribe([&] { ++calls; });
    notifier->Notify();
    EXPECT_EQ(notifier, nullptr);
    EXPECT_EQ(calls, 1);  // the notification in progress still completes
    EXPECT_FALSE(second.Active());
}

}  // namespace
