/*
 * Exchanges OSC messages over one UDP socket while keeping the event loop turning, so that a
 * program living on that loop can answer during a wait. waitFor drains the socket into a queue,
 * searches the queue, then runs the event loop and polls briefly before the next round. Each
 * datagram is copied into plain structures on arrival, so the queue holds nothing of the receive
 * buffer. StandInManager passes its waits through and keeps the sender of the first announce,
 * which its send needs: wait for the announce before sending.
 */
#include "osc_peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int WaitMilliseconds = 20000;
constexpr int PollMilliseconds = 5;

// Copies the path, the type letters and the string and int32 arguments out of one datagram. Other
// argument types leave just their letter, so positions in strings and numbers are not argument
// positions: with types "sis", strings[1] is the third argument.
OscMessage parsed(void* data, ssize_t size, const sockaddr_in& from)
{
    OscMessage result;
    result.from = from;
    const char* path = lo_get_path(data, size);
    lo_message message = path ? lo_message_deserialise(data, size_t(size), nullptr) : nullptr;
    if (!message) return result;  // no path: matches no wait
    result.path = path;
    result.types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    // Arguments are only 4-byte aligned: read from their bytes, not through lo_arg's members.
    for (int index = 0; index < lo_message_get_argc(message); ++index) {
        const char* bytes = reinterpret_cast<const char*>(argv[index]);
        if (result.types[index] == LO_STRING) {
            result.strings.emplace_back(bytes);
        } else if (result.types[index] == LO_INT32) {
            int32_t number = 0;
            std::memcpy(&number, bytes, sizeof number);
            result.numbers.push_back(number);
        }
    }
    // argv points into the message, so it is freed only once the copies are made.
    lo_message_free(message);
    return result;
}

}  // namespace

OscPeer::OscPeer(const char* host, uint16_t port)
{
    address_.sin_family = AF_INET;
    address_.sin_port = htons(port);
    inet_pton(AF_INET, host, &address_.sin_addr);
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socklen_t size = sizeof address_;
    // getsockname writes back the bound address, so after asking for port 0 address_ holds the
    // port the system picked and port() can report it. A failure leaves -1, which bound() tests.
    if (socket_ >= 0 && (bind(socket_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0 ||
                         getsockname(socket_, reinterpret_cast<sockaddr*>(&address_), &size) != 0)) {
        close(socket_);
        socket_ = -1;
    }
}

OscPeer::~OscPeer()
{
    if (socket_ >= 0) close(socket_);
}

void OscPeer::sendMessage(const sockaddr_in& to, const char* path, lo_message message)
{
    size_t size = 0;
    void* data = lo_message_serialise(message, path, nullptr, &size);
    QVERIFY(data);
    const ssize_t sent = sendto(socket_, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::free(data);
    QCOMPARE(sent, ssize_t(size));
}

void OscPeer::receiveWaiting()
{
    std::vector<char> datagram(65536);
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t length = recvfrom(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &size);
        // An empty socket ends the drain, and so does any other receive error.
        if (length < 0) return;
        received_.push_back(parsed(datagram.data(), length, from));
    }
}

std::optional<OscMessage> OscPeer::waitFor(const std::string& path, const std::string& firstString)
{
    const QDeadlineTimer deadline(WaitMilliseconds);
    for (;;) {
        receiveWaiting();
        // The first such message, in the order sent; the others stay for later waits.
        const auto match = std::find_if(received_.begin(), received_.end(), [&](const OscMessage& message) {
            return message.path == path &&
                   (firstString.empty() || (!message.strings.empty() && message.strings[0] == firstString));
        });
        if (match != received_.end()) {
            OscMessage message = *match;
            received_.erase(match);
            return message;
        }
        // Tested after the search, so a message that came in during the last round is still found.
        if (deadline.hasExpired()) return std::nullopt;
        // The program answers from its event loop; the wait ends as soon as anything arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, PollMilliseconds);
        pollfd watched{socket_, POLLIN, 0};
        poll(&watched, 1, PollMilliseconds);
    }
}

std::optional<OscMessage> StandInManager::waitFor(const std::string& path, const std::string& firstString)
{
    std::optional<OscMessage> message = peer_.waitFor(path, firstString);
    if (message && path == "/nsm/server/announce" && !client_) client_ = message->from;
    return message;
}
