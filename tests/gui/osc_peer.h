#pragma once
// The far ends of the session line for the tests: a UDP socket bound to a chosen loopback
// address and port that records the OSC messages arriving, and a stand-in session manager made
// of one, which answers to the address the program announced itself from.

#include <QtTest>

#include <lo/lo.h>
#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OscMessage {
    std::string path;
    std::string types;
    std::vector<std::string> strings;  // the string arguments, in order
    std::vector<int> numbers;          // the integer arguments, in order
    sockaddr_in from{};
};

class OscPeer {
public:
    // Bound to host:port (port 0: any free one); bound() tells whether that worked.
    explicit OscPeer(const char* host = "127.0.0.1", uint16_t port = 0);
    ~OscPeer();
    OscPeer(const OscPeer&) = delete;
    OscPeer& operator=(const OscPeer&) = delete;

    bool bound() const { return socket_ >= 0; }
    uint16_t port() const { return ntohs(address_.sin_port); }

    // Waits for the next message of that path (and first string argument, when given) and takes
    // it off the queue; messages of other paths stay for later waits.
    std::optional<OscMessage> waitFor(const std::string& path, const std::string& firstString = {});

    template <typename... Arguments>
    void send(const sockaddr_in& to, const char* path, const char* types, Arguments... arguments)
    {
        lo_message message = lo_message_new();
        lo_message_add(message, types, arguments...);
        sendMessage(to, path, message);
        lo_message_free(message);
    }

private:
    void sendMessage(const sockaddr_in& to, const char* path, lo_message message);
    void receiveWaiting();

    int socket_ = -1;
    sockaddr_in address_{};
    std::vector<OscMessage> received_;
};

class StandInManager {
public:
    StandInManager() = default;
    // The NSM_URL of this manager, by name as managers give it.
    std::string url() const { return "osc.udp://localhost:" + std::to_string(peer_.port()) + "/"; }
    uint16_t port() const { return peer_.port(); }

    // Waits as OscPeer does; the first announce tells where the program is.
    std::optional<OscMessage> waitFor(const std::string& path, const std::string& firstString = {});
    // Where the program announced itself from (no address before that).
    const std::optional<sockaddr_in>& client() const { return client_; }

    template <typename... Arguments>
    void send(const char* path, const char* types, Arguments... arguments)
    {
        QVERIFY(client_);
        peer_.send(*client_, path, types, arguments...);
    }

private:
    OscPeer peer_;
    std::optional<sockaddr_in> client_;
};
