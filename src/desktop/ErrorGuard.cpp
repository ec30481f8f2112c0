/*
 * Shows errors in a message box and counts the reports still open, which errorReportOpen() reads
 * during the box's nested loop.
 */
#include "ErrorGuard.h"

#include "MessageBox.h"

#include <QCoreApplication>
#include <QString>

namespace desktop {

namespace {
int openReports = 0;
}

void reportError(QWidget* parent, const std::exception& error)
{
    ++openReports;
    try {
        showMessageBox(parent, QString::fromLocal8Bit(error.what()), QCoreApplication::applicationName());
    } catch (...) {
    }
    // Reached even when the box throws, so the count comes down again.
    --openReports;
}

bool errorReportOpen()
{
    return openReports > 0;
}

} // namespace desktop
