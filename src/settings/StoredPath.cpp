#include "StoredPath.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cctype>

namespace settings {

namespace {

constexpr char kFileUrl[] = "file://";

bool validUtf8(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

bool startsWithFileUrl(const std::string& text)
{
    return text.rfind(kFileUrl, 0) == 0;
}

} // namespace

bool keepablePath(const std::string& path)
{
    return !path.empty() && path.find_first_of("\r\n") == std::string::npos;
}

std::string storedFormOf(const std::string& path)
{
    // A UTF-8 path as it is, as earlier versions kept every path; one that could be taken for a
    // file URL is escaped too.
    if (validUtf8(path) && !startsWithFileUrl(path))
        return path;
    return kFileUrl + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

std::string storedPathFrom(const std::string& value)
{
    if (!startsWithFileUrl(value))
        return value;
    const std::string url = value.substr(sizeof kFileUrl - 1);
    // Each '%' must have two hex digits after it: fromPercentEncoding() reports no error, so a
    // broken escape would otherwise give some other path.
    for (std::size_t i = url.find('%'); i != std::string::npos; i = url.find('%', i + 1))
        if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
            return {};
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(url)).toStdString();
}

} // namespace settings
