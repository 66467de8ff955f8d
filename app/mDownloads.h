// The program's side of the browser control's downloads: the save dialog
// they ask with (the program's own, which asks before replacing a file) and
// the error log their failures go to, and the run folder that keeps the
// record of the downloads under way. Set once at start, before any page;
// what a run that ended without its close left of its downloads is removed
// then.
#pragma once

void InstallDownloadServices();
