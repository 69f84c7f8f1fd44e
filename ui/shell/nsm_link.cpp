/*
 * Finds a way to the session manager, binds a UDP socket for it and filters what arrives there.
 * open resolves the URL and hands the addresses one by one to reach, which works out the local
 * side, binds it and builds the link; the first success wins. After that sendMessage writes to the
 * stored manager address, while receiveWaiting empties the socket and passes on only what
 * fromManager accepts. Failures while opening travel back as text in the shared failure string.
 */
#include "ui/shell/nsm_link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Address = NsmLink::Address;

// Past this many, further strangers are dropped without a line each.
constexpr size_t LoggedStrangersLimit = 64;
// The largest UDP payload, and the most of a stranger's path that is shown.
constexpr size_t DatagramLimit = 65536;
constexpr size_t ShownPathLimit = 64;

// Takes ownership of a string that liblo allocated with malloc; null becomes an empty string,
// which open treats as missing.
std::string takeText(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

// Valid only after the caller has checked ss_family, since the storage is simply viewed as the one
// or the other type.
const sockaddr_in& v4(const Address& address) { return reinterpret_cast<const sockaddr_in&>(address.storage); }
const sockaddr_in6& v6(const Address& address) { return reinterpret_cast<const sockaddr_in6&>(address.storage); }

bool isLoopback(const Address& address)
{
    // The whole 127 block counts, not just one address: in host order the top byte is what remains
    // after shifting by 24.
    if (address.storage.ss_family == AF_INET) return (ntohl(v4(address).sin_addr.s_addr) >> 24) == 127;
    if (address.storage.ss_family != AF_INET6) return false;
    const in6_addr& host = v6(address).sin6_addr;
    // An IPv4 address mapped into IPv6 keeps its four bytes at the end, so byte 12 is the first of
    // them.
    return IN6_IS_ADDR_LOOPBACK(&host) || (IN6_IS_ADDR_V4MAPPED(&host) && host.s6_addr[12] == 127);
}

bool sameHost(const Address& a, const Address& b)
{
    // Ports are left out of the comparison, and addresses of different families never match, even
    // when one is the mapped form of the other.
    if (a.storage.ss_family != b.storage.ss_family) return false;
    if (a.storage.ss_family == AF_INET) return v4(a).sin_addr.s_addr == v4(b).sin_addr.s_addr;
    if (a.storage.ss_family == AF_INET6) return std::memcmp(&v6(a).sin6_addr, &v6(b).sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

// The port stays in network byte order, which is enough because it is only compared for equality.
in_port_t portOf(const Address& address)
{
    if (address.storage.ss_family == AF_INET) return v4(address).sin_port;
    if (address.storage.ss_family == AF_INET6) return v6(address).sin6_port;
    return 0;
}

Address loopbackOf(int family)
{
    // The storage starts zeroed, so the port remains 0 until the socket is bound.
    Address address;
    if (family == AF_INET6) {
        auto& host = reinterpret_cast<sockaddr_in6&>(address.storage);
        host.sin6_family = AF_INET6;
        host.sin6_addr = in6addr_loopback;
        address.size = sizeof host;
    } else {
        auto& host = reinterpret_cast<sockaddr_in&>(address.storage);
        host.sin_family = AF_INET;
        host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.size = sizeof host;
    }
    return address;
}

std::string textOf(const Address& address)
{
    // The question marks remain if the conversion fails; the numeric flags keep a log line from
    // waiting on a name lookup.
    char host[NI_MAXHOST] = "?";
    char port[NI_MAXSERV] = "?";
    getnameinfo(reinterpret_cast<const sockaddr*>(&address.storage), address.size, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
    if (address.storage.ss_family == AF_INET6) return "[" + std::string(host) + "]:" + port;
    return std::string(host) + ":" + port;
}

// A stranger's path as it may be shown on a terminal: printable, and not too long.
std::string shownPath(char* datagram, ssize_t size)
{
    const char* path = lo_get_path(datagram, size);
    if (!path) return "a message";
    std::string shown(path, strnlen(path, ShownPathLimit));
    // Control characters such as escape become question marks, so a sender cannot steer the
    // terminal that shows the log.
    for (char& c : shown)
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    return shown;
}

// The address the system sends to `to` from; connecting a UDP socket sends nothing.
bool localAddressToward(const Address& to, Address& local, std::string& failure)
{
    const int probe = ::socket(to.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool found = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&to.storage), to.size) == 0;
    if (found) {
        // getsockname reads the size as the room available and overwrites it with the length used.
        local.size = sizeof local.storage;
        found = getsockname(probe, reinterpret_cast<sockaddr*>(&local.storage), &local.size) == 0;
    }
    // The reason is put together before close, which may set errno itself.
    if (!found) failure = "no local address reaches " + textOf(to) + ": " + std::strerror(errno);
    if (probe >= 0) close(probe);
    return found;
}

// local goes in as the address to listen on and comes out with the port the system chose. The
// caller owns the returned descriptor; -1 means failure, with nothing left open.
int boundSocket(Address& local, std::string& failure)
{
    const int fd = ::socket(local.storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = std::string("no socket: ") + std::strerror(errno);
        return -1;
    }
    // The port came from the probe socket; 0 makes the system pick a free one.
    if (local.storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(local.storage).sin6_port = 0;
    else
        reinterpret_cast<sockaddr_in&>(local.storage).sin_port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local.storage), local.size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local.storage), &local.size) != 0) {
        failure = "cannot listen on " + textOf(local) + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<NsmLink> NsmLink::open(const std::string& url, std::string& failure)
{
    if (lo_url_get_protocol_id(url.c_str()) != LO_UDP) {
        failure = "it is no UDP OSC address (osc.udp://host:port/)";
        return nullptr;
    }
    const std::string host = takeText(lo_url_get_hostname(url.c_str()));
    const std::string port = takeText(lo_url_get_port(url.c_str()));
    if (host.empty() || port.empty()) {
        failure = "it names no host and port";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
        failure = "cannot find " + host + ": " + gai_strerror(error);
        return nullptr;
    }
    // IPv4 first: a manager built on liblo listens on IPv4 only.
    std::vector<const addrinfo*> candidates;
    // The size check is what keeps the later memcpy within the storage.
    for (const addrinfo* it = found; it; it = it->ai_next)
        if (it->ai_addrlen <= sizeof(sockaddr_storage)) candidates.push_back(it);
    // The partition is stable, so the resolver's order of preference survives within each group:
    // v6a, v4a, v6b, v4b becomes v4a, v4b, v6a, v6b.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [](const addrinfo* candidate) { return candidate->ai_family == AF_INET; });
    // This stands only when no candidate is left, as reach overwrites it on failure. After a
    // success the text is still set, so callers must judge by the pointer.
    failure = "no address of " + host + " is usable";
    std::unique_ptr<NsmLink> link;
    for (auto it = candidates.begin(); it != candidates.end() && !link; ++it) {
        Address manager;
        std::memcpy(&manager.storage, (*it)->ai_addr, (*it)->ai_addrlen);
        manager.size = (*it)->ai_addrlen;
        link = reach(manager, failure);
    }
    // The candidates point into this list, so it is freed only after the loop; the link keeps its
    // own copy of the address.
    freeaddrinfo(found);
    return link;
}

std::unique_ptr<NsmLink> NsmLink::reach(const Address& manager, std::string& failure)
{
    Address local;
    if (!localAddressToward(manager, local, failure)) return nullptr;
    // A manager on this machine, by whatever name, is reached over loopback only.
    const bool managerIsLocal = isLoopback(manager) || sameHost(manager, local);
    // If the URL names this machine by its network address, the system picks that same address as
    // the source, sameHost matches and the socket moves to loopback.
    if (managerIsLocal && !isLoopback(local)) local = loopbackOf(manager.storage.ss_family);
    const int fd = boundSocket(local, failure);
    if (fd < 0) return nullptr;
    // The link owns the descriptor from here and closes it in its destructor.
    return std::unique_ptr<NsmLink>(new NsmLink(fd, manager, local, managerIsLocal));
}

NsmLink::NsmLink(int socket, const Address& manager, const Address& bound, bool managerIsLocal)
    : socket_(socket), manager_(manager), bound_(bound), managerIsLocal_(managerIsLocal)
{
}

NsmLink::~NsmLink() { close(socket_); }

void NsmLink::sendMessage(const char* path, lo_message message)
{
    size_t size = 0;
    // With no buffer given, liblo allocates one, which has to be freed after sending.
    void* data = lo_message_serialise(message, path, nullptr, &size);
    if (!data) return;
    // As over any UDP line, a lost message is the manager's to ask again.
    sendto(socket_, data, size, 0, reinterpret_cast<const sockaddr*>(&manager_.storage), manager_.size);
    std::free(data);
}

bool NsmLink::fromManager(const Address& sender) const
{
    if (portOf(sender) != portOf(manager_)) return false;
    // The second case covers a local manager named by its network address, whose answers come from
    // loopback; the port must match either way.
    return sameHost(sender, manager_) || (managerIsLocal_ && sameHost(sender, bound_));
}

void NsmLink::logStranger(const Address& sender, const char* path)
{
    // The limit also bounds the set. The key holds host and port, so one host using two ports
    // fills two places. The 64th sender gets its own line and then the closing notice; the 65th
    // returns here.
    if (strangers_.size() >= LoggedStrangersLimit) return;
    const std::string who = textOf(sender);
    if (!strangers_.insert(who).second) return;
    std::fprintf(stderr, "Session control: ignored %s from %s, which is not the session manager (%s)\n", path,
                 who.c_str(), textOf(manager_).c_str());
    if (strangers_.size() == LoggedStrangersLimit)
        std::fprintf(stderr, "Session control: messages of further senders are ignored without a word\n");
}

void NsmLink::receiveWaiting(const Handler& handle)
{
    std::vector<char> datagram(DatagramLimit);
    for (;;) {
        Address sender;
        sender.size = sizeof sender.storage;
        // The socket itself is blocking, so MSG_DONTWAIT is what lets the loop end once the queue
        // is empty instead of stalling the UI thread.
        const ssize_t size = recvfrom(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&sender.storage), &sender.size);
        if (size < 0 && errno == EINTR) continue;
        if (size < 0) return;
        // The sender is checked before the message is decoded; of a stranger's datagram only the
        // path is read, for the log.
        if (!fromManager(sender)) {
            logStranger(sender, shownPath(datagram.data(), size).c_str());
            continue;
        }
        const char* path = lo_get_path(datagram.data(), size);
        lo_message message = path ? lo_message_deserialise(datagram.data(), size_t(size), nullptr) : nullptr;
        if (!message) continue;
        // The path points into the datagram buffer and the message is freed right after, so a
        // handler must copy whatever it wants to keep.
        handle(path, message);
        lo_message_free(message);
    }
}
