// Small procedures the modules share: an address's host, the system's
// version, the pictures of the image-only pages' fit button.
#pragma once
#include <QString>

// Host of an http or https address ("" for anything else, or when no "/"
// follows the host). The address comes back trimmed of blanks. With
// withScheme the result starts with "http://" or "https://".
QString GetUrlHost(QString& address, bool withScheme);

bool IsWin2000OrLater();
bool IsWinXPOrLater();

// Loads the pictures of the image-only pages' fit button (GIF resources
// 501 and 502) into gScaleImagePic1 and gScaleImagePic2; called when the
// first image-only page shows the button.
void LoadScaleImagePictures();
