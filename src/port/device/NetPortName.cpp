#include "port/device/NetPortName.h"

// Qt
#include <QRegularExpression>
// POSIX
#include <arpa/inet.h>

namespace NetPort {

namespace {

const QString kRfc2217 = QStringLiteral("rfc2217://");
const QString kTcp = QStringLiteral("tcp://");

} // namespace

bool IsNetworkName(const QString& name)
{
    return name.startsWith(kRfc2217, Qt::CaseInsensitive) ||
           name.startsWith(kTcp, Qt::CaseInsensitive);
}

std::optional<Address> Parse(const QString& name)
{
    Address address;
    QString rest;
    if (name.startsWith(kRfc2217, Qt::CaseInsensitive)) {
        address.kind = Kind::Rfc2217;
        rest = name.mid(kRfc2217.size());
    } else if (name.startsWith(kTcp, Qt::CaseInsensitive)) {
        address.kind = Kind::Tcp;
        rest = name.mid(kTcp.size());
    } else {
        return std::nullopt;
    }
    // HOST:PORT or [IPV6]:PORT, nothing before or after; the host's characters are those of
    // names and addresses only, so that it cannot change the meaning of the gensio string.
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?)):([0-9]{1,5})$)"));
    const QRegularExpressionMatch match = form.match(rest);
    if (!match.hasMatch())
        return std::nullopt;
    const bool bracketed = match.hasCaptured(1);
    address.host = bracketed ? match.captured(1) : match.captured(2);
    in6_addr ipv6{};
    if (bracketed && ::inet_pton(AF_INET6, address.host.toLatin1().constData(), &ipv6) != 1)
        return std::nullopt;
    const int port = match.captured(3).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    address.port = quint16(port);
    return address;
}

} // namespace NetPort
