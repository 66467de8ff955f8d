// The program's side of the browser control's downloads: the save dialog
// they ask with (the program's own, which asks before replacing a file) and
// the error log their failures go to. Set once at start, before any page.
#pragma once

void InstallDownloadServices();
