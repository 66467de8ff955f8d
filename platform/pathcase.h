// File names that the program treats as Windows does: without regard to case.
// Files the program looks for by a fixed name ("Plugin/" and "plugin/",
// "*.url", "tarnwick.ini") may be spelled in any case on disk; this helper
// finds the entry that is there.
#pragma once
#include <QString>

namespace pathcase {

// The path of the existing file or folder whose components match those of
// `path` without regard to case. A path that exists as given is returned
// unchanged; when some component has no match, `path` is returned unchanged
// (the caller then sees the file as missing). Where several entries of one
// folder differ only in case, the first in code-point order is taken.
QString ResolvePathCase(const QString& path);

} // namespace pathcase
