// The "HTML Format" text a page's drag carries, over arbitrary bytes.
// Contracts: reading never fails; the fragment lies inside the text; an
// address with a scheme is never rewritten; a relative address made absolute
// against a base with a host keeps that host's root.
#include "FuzzSupport.h"
#include "pagehost/mDragDecisions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QString base = QStringLiteral("http://h.test/") + in.Text(16, false) + QStringLiteral("/p.html");
    const QString html = dragdrop::Utf8ToString(in.Rest());
    const QString fragment = dragdrop::GetFragment(html);
    FUZZ_CHECK(fragment.isEmpty() || html.contains(fragment), "the fragment is not part of the text");
    const QString source = dragdrop::GetSourceUrl(html);
    FUZZ_CHECK(!source.contains(QStringLiteral("\r\n")), "the source address runs past its line");
    const QString picture = dragdrop::ExtractImageSrc(base, fragment.isEmpty() ? html : fragment);
    if (!picture.isEmpty() && !picture.contains(QStringLiteral("://")) && !picture.contains(QStringLiteral(":\\")))
        FUZZ_CHECK(picture.startsWith(QStringLiteral("http://h.test")), "a relative picture left the page's host");
    FUZZ_CHECK(dragdrop::MakeAbsoluteUrl(base, QStringLiteral("https://x.test/a")) == QStringLiteral("https://x.test/a"),
               "an absolute address was rewritten");
    (void)dragdrop::GetDragDirection(int(in.Byte()), int(in.Byte()), int(in.Byte()), int(in.Byte()));
    return 0;
}
