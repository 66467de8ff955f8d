// The update server's version text over arbitrary answers. Contracts: an
// answer other than 200 is no version; only the first 1000 bytes count and
// the text has no blanks around it; a version is offered or downloaded only
// when it is usable (not empty, shorter than 7 characters, no HTML page) and
// differs from the installed one, and the automatic start offers it only with
// the updater there and gUpdate 1.
#include "FuzzSupport.h"
#include "updater/mUpdate.h"

using namespace updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    static const int statuses[] = {200, 200, 200, 404, 500, 0};
    net::FetchResult answer;
    answer.status = statuses[in.Byte() % 6];
    const QString installed = in.Text(7, true);
    const int gUpdate = in.Byte() % 3;
    const bool menu = in.Bool();
    const bool updaterThere = in.Bool();
    answer.body = in.Rest();

    const QString version = FetchUrlText(answer);
    if (answer.status != 200)
        FUZZ_CHECK(version.isEmpty(), "an error answer gave a version text");
    net::FetchResult first = answer;
    first.body = answer.body.left(kFetchLimit);
    FUZZ_CHECK(FetchUrlText(first) == version, "bytes after the first 1000 counted");
    FUZZ_CHECK(!version.startsWith(u' ') && !version.endsWith(u' '), "blanks around the version text");

    const bool usable = IsUsableVersion(version);
    if (usable)
        FUZZ_CHECK(!version.isEmpty() && version.size() < 7 && !version.startsWith(QStringLiteral("<!DO")),
                   "an unusable version text passed");
    const StartAction action = DecideStart(menu, updaterThere, gUpdate, installed, version);
    if (action == StartAction::Prompt || action == StartAction::AskMenu)
        FUZZ_CHECK(usable && version != installed, "an unusable or installed version is offered");
    if (action == StartAction::Prompt)
        FUZZ_CHECK(!menu && updaterThere && gUpdate == 1, "the automatic offer ignored its switches");
    if (!usable)
        FUZZ_CHECK(action == (menu ? StartAction::CannotConnect : StartAction::Nothing),
                   "an unusable version text did not end the start");
    FUZZ_CHECK(ShouldDownload(installed, version) == (usable && version != installed),
               "the download window disagrees with the version rules");
    return 0;
}
