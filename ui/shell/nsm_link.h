#pragma once
// The line to the session manager: a UDP socket bound to the local address that reaches the
// manager (loopback when the manager runs on this machine, so no other host reaches the socket).
// It sends OSC messages to the manager and takes messages only from the manager's address and
// port; anyone else's are dropped, and each such sender is logged once on stderr.

#include <lo/lo.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

class NsmLink {
public:
    // nullptr, with the reason in `failure`, when the URL is no UDP OSC address or no local
    // address reaches the manager.
    static std::unique_ptr<NsmLink> open(const std::string& url, std::string& failure);
    ~NsmLink();
    NsmLink(const NsmLink&) = delete;
    NsmLink& operator=(const NsmLink&) = delete;

    int socket() const { return socket_; }

    template <typename... Arguments>
    void send(const char* path, const char* types, Arguments... arguments)
    {
        lo_message message = lo_message_new();
        if (lo_message_add(message, types, arguments...) == 0) sendMessage(path, message);
        lo_message_free(message);
    }

    // Each waiting message of the manager, with its path; returns when none is waiting.
    using Handler = std::function<void(const char* path, lo_message message)>;
    void receiveWaiting(const Handler& handle);

    struct Address {
        sockaddr_storage storage{};
        socklen_t size = 0;
    };

private:
    static std::unique_ptr<NsmLink> reach(const Address& manager, std::string& failure);
    NsmLink(int socket, const Address& manager, const Address& bound, bool managerIsLocal);
    void sendMessage(const char* path, lo_message message);
    bool fromManager(const Address& sender) const;
    void logStranger(const Address& sender, const char* path);

    int socket_;
    Address manager_;
    Address bound_;
    // A manager on this machine answers from the loopback address the socket is bound to.
    bool managerIsLocal_;
    std::set<std::string> strangers_;
};
