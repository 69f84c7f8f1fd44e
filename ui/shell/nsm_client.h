#pragma once
// A client of the Non Session Manager protocol over OSC (liblo): announces the program to the
// manager named by NSM_URL, then answers its open, save and show/hide commands and tells it
// when the document becomes dirty or clean, and those of the manager only. Runs on the UI
// thread: the OSC socket is watched by the Qt event loop. Knows nothing of the document; the
// program gives it its actions.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class NsmClient : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // Open (or start) the session's work file; an empty result is success, else the reason.
        std::function<std::string(const std::string& workFilePath)> open;
        // Save to the file of the last open; an empty result is success, else the reason.
        std::function<std::string()> save;
        std::function<void(bool show)> showGui;
    };
    struct Announcement {
        std::string applicationName;
        std::string executableName;
    };

    // Announces to the manager at `url`; nullptr (and why, on stderr) when the URL is no UDP OSC
    // address or the manager cannot be reached.
    static std::unique_ptr<NsmClient> connectTo(const std::string& url, const Announcement& announcement,
                                                Actions actions);
    ~NsmClient() override;

    // Whether the manager has accepted the announcement.
    bool announced() const { return announced_; }
    // Tells the manager of the document's Modified flag (sent once per change, and what is set
    // before the manager has accepted the announcement once it has).
    void setDirty(bool dirty);
    // Tells the manager whether the program's windows are shown, in the same way.
    void setGuiShown(bool shown);

    // The work file of a session path: the manager gives a path without an extension.
    static std::string workFileOf(const std::string& sessionPath);

private:
    struct Osc;
    NsmClient(std::unique_ptr<Osc> osc, Actions actions);
    void send(const char* path);
    void reply(const char* replyTo, const std::string& failure);
    void opened(const std::string& sessionPath);
    void saved();
    void showRequested(bool show);
    void accepted();
    // Sends what the manager has not been told yet, once it has accepted the announcement.
    void tell();

    std::unique_ptr<Osc> osc_;
    Actions actions_;
    bool announced_ = false;
    // What the manager was told, and what it is to be told (-1: nothing).
    int dirty_ = -1;
    int guiShown_ = -1;
    int wantedDirty_ = -1;
    int wantedGuiShown_ = -1;
};
