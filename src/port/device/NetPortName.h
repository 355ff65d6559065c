#pragma once

// Qt
#include <QString>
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

} // namespace NetPort
