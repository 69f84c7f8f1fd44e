/*
 * Turns the OSC messages that NsmLink lets through into calls of the program's actions, and sends
 * each outcome back as /reply or /error. connectTo opens the link, constructs the client, which
 * hooks the socket into the event loop, and then announces the program. From then on a readable
 * socket is drained into Osc::received, which picks the handler by path. The dirty and shown
 * notices go another way: setters store the wanted value, and tell sends it once accepted has run.
 */
#include "ui/shell/nsm_client.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "ui/shell/nsm_link.h"

namespace {

constexpr const char* Capabilities = ":dirty:optional-gui:";
constexpr int ApiMajor = 1;
constexpr int ApiMinor = 2;
constexpr int GeneralError = -1;
constexpr const char* WorkFileExtension = ".rvx";

constexpr const char* AnnouncePath = "/nsm/server/announce";
constexpr const char* OpenPath = "/nsm/client/open";
constexpr const char* SavePath = "/nsm/client/save";

// The string argument at `index`, or nullptr. Arguments are only 4-byte aligned in a message,
// so a string is read from its bytes rather than through lo_arg's members.
const char* stringArgument(lo_message message, int index)
{
    if (index >= lo_message_get_argc(message) || lo_message_get_types(message)[index] != LO_STRING) return nullptr;
    return reinterpret_cast<const char*>(lo_message_get_argv(message)[index]);
}

}  // namespace

// The line to the manager, watched by the event loop.
struct NsmClient::Osc {
    std::unique_ptr<NsmLink> link;
    QSocketNotifier* notifier = nullptr;

    // This body runs before the members are destroyed, so the notifier stops watching the
    // descriptor before the link closes it.
    ~Osc() { delete notifier; }

    static void received(NsmClient& client, const char* path, lo_message message);
};

std::unique_ptr<NsmClient> NsmClient::connectTo(const std::string& url, const Announcement& announcement,
                                                Actions actions)
{
    auto osc = std::make_unique<Osc>();
    std::string failure;
    osc->link = NsmLink::open(url, failure);
    if (!osc->link) {
        std::fprintf(stderr, "Session manager at %s cannot be joined: %s\n", url.c_str(), failure.c_str());
        return nullptr;
    }
    std::unique_ptr<NsmClient> client(new NsmClient(std::move(osc), std::move(actions)));
    client->osc_->link->send(AnnouncePath, "sssiii", announcement.applicationName.c_str(), Capabilities,
                             announcement.executableName.c_str(), ApiMajor, ApiMinor, int(getpid()));
    return client;
}

NsmClient::NsmClient(std::unique_ptr<Osc> osc, Actions actions) : osc_(std::move(osc)), actions_(std::move(actions))
{
    osc_->notifier = new QSocketNotifier(osc_->link->socket(), QSocketNotifier::Read);
    connect(osc_->notifier, &QSocketNotifier::activated, this, [this] {
        // One activation handles every datagram already queued, so several commands may run before
        // control returns to the event loop.
        osc_->link->receiveWaiting(
            [this](const char* path, lo_message message) { Osc::received(*this, path, message); });
    });
}

void NsmClient::Osc::received(NsmClient& client, const char* path, lo_message message)
{
    const std::string_view command(path);
    const char* first = stringArgument(message, 0);
    // Both /reply and /error name the path they answer in their first argument, so an answer to
    // anything but the announcement changes nothing here.
    const bool aboutAnnounce = first && std::string_view(first) == AnnouncePath;
    if (command == "/reply") {
        if (aboutAnnounce) client.accepted();
    } else if (command == "/error") {
        const char* reason = stringArgument(message, 2);
        if (aboutAnnounce && reason) std::fprintf(stderr, "Session manager refused the program: %s\n", reason);
    } else if (command == OpenPath) {
        if (first) client.opened(first);
    } else if (lo_message_get_argc(message) == 0) {
        // These commands count only without arguments; the same path with an argument is ignored.
        if (command == SavePath) client.saved();
        if (command == "/nsm/client/show_optional_gui") client.showRequested(true);
        if (command == "/nsm/client/hide_optional_gui") client.showRequested(false);
    }
}

NsmClient::~NsmClient() = default;

std::string NsmClient::workFileOf(const std::string& sessionPath) { return sessionPath + WorkFileExtension; }

void NsmClient::send(const char* path) { osc_->link->send(path, ""); }

void NsmClient::reply(const char* replyTo, const std::string& failure)
{
    if (failure.empty())
        osc_->link->send("/reply", "ss", replyTo, "OK");
    else
        osc_->link->send("/error", "sis", replyTo, GeneralError, failure.c_str());
}

void NsmClient::setDirty(bool dirty)
{
    // The flag becomes 0 or 1, so a first setDirty(false) still differs from the initial -1 and is
    // sent.
    wantedDirty_ = int(dirty);
    tell();
}

void NsmClient::setGuiShown(bool shown)
{
    wantedGuiShown_ = int(shown);
    tell();
}

void NsmClient::accepted()
{
    announced_ = true;
    tell();
}

void NsmClient::tell()
{
    // Values set earlier stay in the wanted fields and only the last one counts: setDirty(true)
    // then setDirty(false) before acceptance sends a single is_clean.
    if (!announced_) return;
    if (wantedDirty_ >= 0 && wantedDirty_ != dirty_) {
        dirty_ = wantedDirty_;
        send(dirty_ ? "/nsm/client/is_dirty" : "/nsm/client/is_clean");
    }
    if (wantedGuiShown_ >= 0 && wantedGuiShown_ != guiShown_) {
        guiShown_ = wantedGuiShown_;
        send(guiShown_ ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden");
    }
}

void NsmClient::opened(const std::string& sessionPath)
{
    // The answer goes out after the action has returned, and without an action the manager gets an
    // error.
    reply(OpenPath, actions_.open ? actions_.open(workFileOf(sessionPath)) : std::string("cannot open"));
}

void NsmClient::saved() { reply(SavePath, actions_.save ? actions_.save() : std::string("cannot save")); }

void NsmClient::showRequested(bool show)
{
    // If the action has already reported the same state through setGuiShown, the call below finds
    // nothing new and sends nothing.
    if (actions_.showGui) actions_.showGui(show);
    setGuiShown(show);
}
