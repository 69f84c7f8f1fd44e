#include <QCloseEvent>
#include <QMdiArea>
#include <QStyle>

#include <array>
#include <optional>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/playback.h"
#include "document/session.h"
#include "ui/pattern/pattern_window.h"
#include "ui/pattern/pattern_window_set.h"
#include "ui/pattern/pattern_window_state.h"
#include "ui/widgets/resource_icons.h"

using pattern_window_state::clickActivated;
using pattern_window_state::cursorPattern;

namespace {

// PatternWindows: the open window of each pattern number 1..100.
std::array<PatternSubWindow*, MaxPatterns + 1> openWindows{};
QMdiArea* theClient = nullptr;
std::optional<WindowContext> theContext;

}  // namespace

// --- the MDI frame of a pattern window ---

PatternSubWindow::PatternSubWindow(PatternWindow* content) : content_(content)
{
    setWidget(content);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(resourceIcon("PATTERN"));
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if ((before & Qt::WindowActive) != (now & Qt::WindowActive)) activationChanged(now & Qt::WindowActive);
    });
}

PatternSubWindow::~PatternSubWindow()
{
    // The base's destructor still tells of state changes, when this window is gone.
    disconnect(this, &QMdiSubWindow::windowStateChanged, this, nullptr);
    // Destroyed with the frame at the end of the run: the slot must not outlive the window.
    const int number = content_->patternNumber();
    if (openWindows[size_t(number)] == this) openWindows[size_t(number)] = nullptr;
}

void PatternSubWindow::activationChanged(bool active)
{
    // Only a switch to another MDI window forgets the last click activation. The whole frame
    // losing activation to a dialog or prompt (the MDI area keeps this window current) does not,
    // or the next click after the dialog would only activate again.
    if (active) {
        if (clickActivated && clickActivated != content_) clickActivated = nullptr;
    } else if (clickActivated == content_ && !(mdiArea() && mdiArea()->currentSubWindow() == this)) {
        clickActivated = nullptr;
    }
}

void PatternSubWindow::closeEvent(QCloseEvent* event)
{
    const int number = content_->patternNumber();
    if (openWindows[size_t(number)] == this) {
        openWindows[size_t(number)] = nullptr;
        Document& d = content_->windowContext().document;
        setOpenPatternWindows(d, d.session.OpenPatternWindows - 1);
    }
    QMdiSubWindow::closeEvent(event);
}

// --- the window set ---

void attachPatternWindows(QMdiArea* client, const WindowContext& context)
{
    theClient = client;
    theContext.emplace(context);
}

void detachPatternWindows()
{
    theClient = nullptr;
    theContext.reset();
}

QMdiSubWindow* patternWindowOf(int patternNumber)
{
    if (patternNumber < 1 || patternNumber > MaxPatterns) return nullptr;
    return openWindows[size_t(patternNumber)];
}

PatternWindow* patternContentOf(int patternNumber)
{
    auto* window = static_cast<PatternSubWindow*>(patternWindowOf(patternNumber));
    return window ? window->content() : nullptr;
}

QMdiSubWindow* CreatePatternWindow(int patternNumber)
{
    QMdiArea* client = theClient;
    if (!client || !theContext || patternNumber < 1 || patternNumber > MaxPatterns) return nullptr;
    if (PatternSubWindow* open = openWindows[size_t(patternNumber)]) {
        client->setActiveSubWindow(open);
        return open;
    }
    auto* content = new PatternWindow(*theContext, patternNumber - 1);
    auto* window = new PatternSubWindow(content);
    window->setWindowTitle(content->caption());
    client->addSubWindow(window);
    const int width = std::max(320, std::min(client->width() * 3 / 4, 720));
    window->resize(width, PatternWindowHeight);
    if (patternNumber == 1) {
        window->move(0, 0);
    } else {
        // The default place of a new MDI window: cascaded by a title bar, always inside the client.
        const int step = std::max(1, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
        const int room = std::max(
            1, std::min((client->width() - width) / step, (client->height() - PatternWindowHeight) / step) + 1);
        const int place = (patternNumber - 1) % room;
        window->move(place * step, place * step);
    }
    openWindows[size_t(patternNumber)] = window;
    Document& d = theContext->document;
    setOpenPatternWindows(d, d.session.OpenPatternWindows + 1);
    clickActivated = content;
    window->show();
    client->setActiveSubWindow(window);
    content->setFocus();
    return window;
}

void CloseAllPatternWindows()
{
    for (int number = 1; number <= MaxPatterns; ++number)
        if (PatternSubWindow* window = std::exchange(openWindows[size_t(number)], nullptr)) delete window;
    if (theContext) setOpenPatternWindows(theContext->document, 0);
}

void movePatternWindowSlot(int fromNumber, int toNumber)
{
    PatternSubWindow* window = std::exchange(openWindows[size_t(fromNumber)], nullptr);
    openWindows[size_t(toNumber)] = window;
    // The window shows the pattern of its slot, so it follows its pattern's new number.
    if (window) window->content()->setPatternIndex(toNumber - 1);
}

// --- cells, audition, recording and the play cursor ---

void AuditionLine(int line)
{
    if (!theContext) return;
    const Document& d = theContext->document;
    auditionLine(d, line, uint8_t(d.session.Loudness & 0xFF));
}

void RecordNote(int line, int step, int velocity)
{
    if (!theContext) return;
    Document& d = theContext->document;
    if (line == NoLine) {
        setUnknownKeyFlag(d, true);
        return;
    }
    if (velocity == 0 || line < 0 || line >= LinesPerPattern || step < 0 || step >= StepsPerLine) return;
    editCell(d, currentPattern(d), line, step, uint8_t(velocity));
}

void MovePlayCursor(int step, int patternIndex)
{
    PatternWindow* window = patternContentOf(patternIndex + 1);
    if (!window || step < 0 || step >= StepsPerLine) return;
    if (cursorPattern >= 0 && cursorPattern != patternIndex)
        if (PatternWindow* other = patternContentOf(cursorPattern + 1)) other->showPlayStep(-1);
    window->showPlayStep(step);
    cursorPattern = patternIndex;
}

void ErasePlayCursor()
{
    if (cursorPattern >= 0)
        if (PatternWindow* window = patternContentOf(cursorPattern + 1)) window->showPlayStep(-1);
    cursorPattern = -1;
}
