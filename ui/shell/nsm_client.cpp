#include "ui/shell/nsm_client.h"

#include <QSocketNotifier>

#include <lo/lo.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* Capabilities = ":dirty:optional-gui:";
constexpr int ApiMajor = 1;
constexpr int ApiMinor = 2;
constexpr int GeneralError = -1;
constexpr const char* WorkFileExtension = ".rvx";

constexpr const char* AnnouncePath = "/nsm/server/announce";
constexpr const char* OpenPath = "/nsm/client/open";
constexpr const char* SavePath = "/nsm/client/save";

void ignoreOscError(int, const char*, const char*) {}

bool isString(const char* types, int index) { return types[index] == LO_STRING; }

}  // namespace

// The OSC side: our own server socket (the manager answers to where a message came from) and
// the manager's address.
struct NsmClient::Osc {
    lo_server server = nullptr;
    lo_address manager = nullptr;
    QSocketNotifier* notifier = nullptr;

    ~Osc()
    {
        delete notifier;
        if (manager) lo_address_free(manager);
        if (server) lo_server_free(server);
    }

    static NsmClient* client(void* self) { return static_cast<NsmClient*>(self); }

    static int reply(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* self)
    {
        if (argc >= 1 && isString(types, 0) && std::string_view(&argv[0]->s) == AnnouncePath)
            client(self)->accepted();
        return 0;
    }
    static int error(const char*, const char* types, lo_arg** argv, int argc, lo_message, void*)
    {
        if (argc >= 3 && isString(types, 0) && std::string_view(&argv[0]->s) == AnnouncePath && isString(types, 2))
            std::fprintf(stderr, "Session manager refused the program: %s\n", &argv[2]->s);
        return 0;
    }
    static int open(const char*, const char* types, lo_arg** argv, int argc, lo_message, void* self)
    {
        if (argc >= 1 && isString(types, 0)) client(self)->opened(&argv[0]->s);
        return 0;
    }
    static int save(const char*, const char*, lo_arg**, int, lo_message, void* self)
    {
        client(self)->saved();
        return 0;
    }
    static int show(const char*, const char*, lo_arg**, int, lo_message, void* self)
    {
        client(self)->showRequested(true);
        return 0;
    }
    static int hide(const char*, const char*, lo_arg**, int, lo_message, void* self)
    {
        client(self)->showRequested(false);
        return 0;
    }
};

std::unique_ptr<NsmClient> NsmClient::connectTo(const std::string& url, const Announcement& announcement,
                                                Actions actions)
{
    auto osc = std::make_unique<Osc>();
    osc->manager = lo_address_new_from_url(url.c_str());
    if (!osc->manager) return nullptr;
    osc->server = lo_server_new_with_proto(nullptr, lo_address_get_protocol(osc->manager), ignoreOscError);
    if (!osc->server) return nullptr;
    std::unique_ptr<NsmClient> client(new NsmClient(std::move(osc), std::move(actions)));
    lo_send_from(client->osc_->manager, client->osc_->server, LO_TT_IMMEDIATE, AnnouncePath, "sssiii",
                 announcement.applicationName.c_str(), Capabilities, announcement.executableName.c_str(), ApiMajor,
                 ApiMinor, int(getpid()));
    return client;
}

NsmClient::NsmClient(std::unique_ptr<Osc> osc, Actions actions) : osc_(std::move(osc)), actions_(std::move(actions))
{
    lo_server server = osc_->server;
    lo_server_add_method(server, "/reply", nullptr, &Osc::reply, this);
    lo_server_add_method(server, "/error", nullptr, &Osc::error, this);
    lo_server_add_method(server, OpenPath, nullptr, &Osc::open, this);
    lo_server_add_method(server, SavePath, "", &Osc::save, this);
    lo_server_add_method(server, "/nsm/client/show_optional_gui", "", &Osc::show, this);
    lo_server_add_method(server, "/nsm/client/hide_optional_gui", "", &Osc::hide, this);
    osc_->notifier = new QSocketNotifier(lo_server_get_socket_fd(server), QSocketNotifier::Read);
    connect(osc_->notifier, &QSocketNotifier::activated, this, [server] {
        while (lo_server_recv_noblock(server, 0) > 0) {
        }
    });
}

NsmClient::~NsmClient() = default;

std::string NsmClient::workFileOf(const std::string& sessionPath) { return sessionPath + WorkFileExtension; }

void NsmClient::send(const char* path) { lo_send_from(osc_->manager, osc_->server, LO_TT_IMMEDIATE, path, ""); }

void NsmClient::reply(const char* replyTo, const std::string& failure)
{
    if (failure.empty())
        lo_send_from(osc_->manager, osc_->server, LO_TT_IMMEDIATE, "/reply", "ss", replyTo, "OK");
    else
        lo_send_from(osc_->manager, osc_->server, LO_TT_IMMEDIATE, "/error", "sis", replyTo, GeneralError,
                     failure.c_str());
}

void NsmClient::setDirty(bool dirty)
{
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
    reply(OpenPath, actions_.open ? actions_.open(workFileOf(sessionPath)) : std::string("cannot open"));
}

void NsmClient::saved() { reply(SavePath, actions_.save ? actions_.save() : std::string("cannot save")); }

void NsmClient::showRequested(bool show)
{
    if (actions_.showGui) actions_.showGui(show);
    setGuiShown(show);
}
