#pragma once
#include <QString>

namespace desktop {

// Hands a mailto:, http: or https: link to the desktop (mail program, browser). Any other
// scheme is refused, so a label's text can never start a program. Failures are not reported;
// returns whether the desktop accepted the link.
bool openLink(const QString& link);

} // namespace desktop
