#pragma once
// The "Librarian" window: views another work file's patterns, imports the selected one after
// the patterns in use (rescaled to the document's grid on request) and auditions it at the
// library's own timing.

#include <memory>

#include "librarian/library_file.h"
#include "platform/window_messages.h"
#include "ui/widgets/aux_window.h"

class QListWidget;
class QPushButton;

// The librarian state of the run.
LibrarianState& theLibrarianState();

class LibrarianWindow : public AuxWindowContent {
    Q_OBJECT
public:
    static constexpr int ViewFileId = 2001;
    static constexpr int ImportId = 2002;
    static constexpr int AuditionId = 2003;
    static constexpr int StopAuditId = 2004;
    static constexpr int ListId = 2000;
    static constexpr int DivisionId = 12000;
    static constexpr int BeatsId = 12001;
    static constexpr int PatternCountId = 12002;
    static constexpr int TempoId = 12003;
    static constexpr int KitNameId = 12004;

    explicit LibrarianWindow(WindowContext context, QWidget* parent = nullptr);
    ~LibrarianWindow() override;

    // FillLibraryList.
    void refresh() override;
    bool refreshesOnActivation() const override { return false; }
    void handleCommand(int commandId) override;

    bool auditioning() const { return auditioning_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewFile();
    void importPattern();
    void audition();
    void stopAudit();
    // Whatever ended the audition: the document's timing returns.
    void endAudition();
    // Warnings 26 and 25; true when a library pattern can be taken.
    bool canTakePattern();
    void captureMouse();
    void releaseCapture();

    LibrarianState& library_;
    QListWidget* list_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    // What an audition plays: allocated once and kept while the window lives, so the engine
    // never reads a freed copy.
    std::unique_ptr<Document, void (*)(Document*)> scratch_{allocateDocument(), freeDocument};
    bool auditioning_ = false;
    platform::WindowHandle receiver_ = platform::NoWindow;
};

QMdiSubWindow* createLibrarianWindow(QMdiArea* client, const WindowContext& context);
