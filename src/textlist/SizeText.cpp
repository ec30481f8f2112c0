/*
 * Formats byte amounts and counts for display; the total alone picks the unit, so both figures can
 * be compared directly.
 */
#include "SizeText.h"

#include <QCoreApplication>

namespace textlist {

QString sizeOfTotal(std::int64_t part, std::int64_t total)
{
    const bool giga = total >= 1000000000;
    const auto text = [giga](std::int64_t bytes) {
        return giga ? QString::number(static_cast<double>(bytes) / 1e9, 'f', 1)
                    : QString::number(static_cast<double>(bytes) / 1e6, 'f', 0);
    };
    return QCoreApplication::translate("textlist", "%1 of %2 %3")
        .arg(text(part), text(total), giga ? QStringLiteral("GB") : QStringLiteral("MB"));
}

QString grouped(std::int64_t n)
{
    QString digits = QString::number(n);
    // Going from the right keeps pending positions valid: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace textlist
