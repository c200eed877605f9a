#pragma once

#include "online/OnlineHosts.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

#include <optional>

namespace app {

// The start-up lock: vireo.sec's first line is the password (at most 78 characters, blanks and control
// characters removed at both ends). Nothing when the file does not open.
std::optional<QString> readStartLockText(const platform::WorkFolder& folder);
inline constexpr const char* kStartLockFile = "vireo.sec";

// The typed text, trimmed the same way, equals the password exactly. An empty password never unlocks: a lock
// file without a password is not an open door.
bool startLockMatches(const QString& typed, const QString& lockText);

// Blanks and control characters removed at both ends.
QString trimControls(const QString& text);

// The address of the edition's latest set-up program on the maker's web host (edition compared without regard
// to case); empty for an edition that has none.
QString setupProgramAddress(const QString& editionName, const online::OnlineHosts& hosts);
// The remote-help program on the online service's host.
QString remoteHelpAddress(const online::OnlineHosts& hosts);
// The alert service's manual: message 724 names the document, "vododuzizove_it.pdf" when it is empty.
QString alertManualAddress(const QString& documentName, const online::OnlineHosts& hosts);
// The manual of the edition that shows the image `ImageFluvexa`, among the documents of the maker's web host.
QString editionManualAddress(const online::OnlineHosts& hosts);

}  // namespace app
