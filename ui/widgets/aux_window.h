#pragma once
// What the four auxiliary MDI windows (drum kit, song, pattern list, librarian) share: they live
// for the whole run, closing only minimises them, they can be neither resized nor maximised, a
// maximised one is restored, and each rebuilds its lists from the document when activated.

#include <QMdiSubWindow>
#include <QString>
#include <QWidget>

#include <span>

#include "ui/engine/control_table.h"
#include "ui/widgets/window_context.h"
#include "ui/widgets/window_layout.h"

class QMdiArea;

// The client area of an auxiliary window: its controls on the button-face colour.
class AuxWindowContent : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    explicit AuxWindowContent(WindowContext context, QWidget* parent = nullptr);
    // Rebuilds what the window shows from the document (on activation and on request).
    virtual void refresh() = 0;
    // Whether activating the window rebuilds it (the song and pattern lists do).
    virtual bool refreshesOnActivation() const { return true; }

    // The caption of the window the content sits in.
    QString caption() const;
    void setCaption(const QString& text);

protected:
    const Document& document() const { return context_.document; }
    // Creates the table's controls in the shell's layout units and gives them the shell's font.
    // A push button's click reaches handleCommand with its id, as WM_COMMAND would; picture
    // buttons report to their parent themselves.
    void buildControls(std::span<const platform::ControlSpec> table);

    WindowContext context_;
};

class AuxSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    AuxSubWindow(AuxWindowContent* content, const QString& title);
    AuxWindowContent* content() const { return content_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    AuxWindowContent* content_;
};

// Adds the window of that class (its object name) to the client at (x, y) with the given outer
// size in pixels, minimised.
AuxSubWindow* createAuxSubWindow(QMdiArea* client, const char* className, AuxWindowContent* content,
                                 const QString& title, int x, int y, int width, int height);

// Latin-1 texts, as the document's fixed fields hold them.
inline QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }
