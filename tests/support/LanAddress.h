// The machine's own address on a network (not loopback), for tests that
// must see how the program behaves beyond 127.0.0.1: Qt and the engine
// treat loopback addresses apart (no proxy is ever used for them), so a
// test on 127.0.0.1 alone cannot show what a user on a network sees.
#pragma once
#include <QHostAddress>

// An IPv4 address of an interface that is up, running and not loopback;
// null when the machine has none.
QHostAddress LanAddress();

// The failure message of a test that needs one and finds none.
inline constexpr const char* kNoLanAddress =
    "this machine has no IPv4 address beyond loopback (no interface up but lo): "
    "the test needs one to see the network as a user does";
