// The cookies of a page profile across the emptying of its HTTP cache.
//
// After the engine has emptied a profile's HTTP cache it starts the profile's
// network context afresh. The cookies the old context held only in memory go
// with it: all of them in an off-the-record profile, those not yet written to
// disk in a stored one. The store reports no removal for them, and pages stop
// sending them. The keeper holds a copy of the profile's cookies, built from
// the store's cookieAdded/cookieRemoved signals, notices when the fresh
// context has taken over (see ClearHttpCache) and puts the copy back into it.
// The store reports no SameSite attribute, so cookies put back take the
// engine's default for it; cookies of IPv6 addresses, for which it reports no
// host, are not put back.
#pragma once
#include <functional>

class QWebEngineProfile;

namespace webctl {

// Starts keeping the copy of the profile's cookies; cookies the store already
// holds are read in. Once per profile: later calls do nothing. The pages'
// profile (WebBrowserControl::defaultProfile()) and the profile of every
// control are kept from the start.
void KeepCookieCopy(QWebEngineProfile* profile);

// Empties the profile's HTTP cache. With keepCookies the profile's cookies are
// put back once the fresh network context has taken over; without it they go
// with the cache. `done` runs on the main thread once the engine has taken up
// the fresh context and the kept cookies are back in its store; pages loaded
// from then on are fetched anew and send the kept cookies.
//
// The fresh context is noticed by a probe cookie of a host no page can reach
// ("clearing.corvane.invalid"): each value set again replaces the one before
// (a removal then an addition) while the old store lives, and only arrives as
// an addition in the fresh one.
void ClearHttpCache(QWebEngineProfile* profile, bool keepCookies, std::function<void()> done = {});

// Deletes every cookie of the profile, including those a running cache
// clearing would put back; pages stop sending them.
void DeleteAllCookies(QWebEngineProfile* profile);

} // namespace webctl
