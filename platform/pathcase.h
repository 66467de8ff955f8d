// File names that the program treats as Windows does: without regard to case.
// Files the program looks for by a fixed name ("Plugin/" and "plugin/",
// "*.url", "tarnwick.ini") may be spelled in any case on disk; this helper
// finds the entry that is there. And a free name beside a taken one.
#pragma once
#include <QString>

#include <functional>

namespace pathcase {

// The path of the existing file or folder whose components match those of
// `path` without regard to case. A path that exists as given is returned
// unchanged; when some component has no match, `path` is returned unchanged
// (the caller then sees the file as missing). Where several entries of one
// folder differ only in case, the first in code-point order is taken.
QString ResolvePathCase(const QString& path);

} // namespace pathcase

// A name in the folder of `path` that nothing bears yet: `path` itself when
// it is free, else its name with " (1)", " (2)" … before the extension
// ("bookmarks (1).html", "archive (1).tar.gz", ".profile (1)"). `taken`
// tells whether a path is in use (by default: a file, folder or link is
// there). Empty when no number up to 9999 is free.
QString UnusedFileName(const QString& path, const std::function<bool(const QString&)>& taken = {});
