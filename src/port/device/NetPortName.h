#pragma once

// Qt
#include <QString>
#include <QStringList>
// std
#include <optional>

// Port names of serial ports across the network: "rfc2217://HOST:PORT" (Telnet with COM port
// control) and "tcp://HOST:PORT" (raw bytes). HOST is a name, an IPv4 address or a bracketed
// IPv6 address.
namespace NetPort {

enum class Kind
{
    Rfc2217,
    Tcp
};

struct Address
{
    Kind kind = Kind::Tcp;
    QString host; // an IPv6 address without its brackets
    quint16 port = 0;
    bool operator==(const Address&) const = default;
};

// Whether the name starts with one of the two schemes (in any letter case), valid or not.
[[nodiscard]] bool IsNetworkName(const QString& name);
// The address of a well-formed name; nothing for any other name.
[[nodiscard]] std::optional<Address> Parse(const QString& name);
// The gensio connection string of an address whose host resolved to the numeric addresses,
// tried in turn: e.g. "telnet(rfc2217),tcp,ipv6,::1,2000,ipv4,127.0.0.1,2000".
[[nodiscard]] QString GensioString(const Address& address, const QStringList& numericHosts);

} // namespace NetPort
