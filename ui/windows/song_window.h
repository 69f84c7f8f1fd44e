#pragma once
// The "Song" window: the song list, the patterns to choose from, Add / Insert / Delete, the copy
// to the clipboard, and playing the song from the selected measure with the list following.

#include "document/document_change.h"
#include "document/song_operations.h"
#include "ui/widgets/aux_window.h"

class QListWidget;

class SongWindow : public AuxWindowContent {
    Q_OBJECT
public:
    // Control ids.
    static constexpr int SongListId = 116;
    static constexpr int PatternSelectionId = 117;
    static constexpr int AddId = 1015;
    static constexpr int InsertId = 1016;
    static constexpr int DeleteId = 1017;
    static constexpr int ClipCopyId = 108;
    static constexpr int PlayId = 18;
    static constexpr int StopId = 19;
    static constexpr int FirstMeasureId = 20;
    static constexpr int FilledMeasuresId = 11002;
    static constexpr int FreeMeasuresId = 11003;

    explicit SongWindow(WindowContext context, QWidget* parent = nullptr);

    void refresh() override;
    void handleCommand(int commandId) override;

    int LastMeasure() const { return lastMeasure_; }
    int SongPosition() const { return songPosition_; }
    // A song started elsewhere (the JACK transport) from `entry`: the list follows it from there.
    void showPlayingFrom(int entry);

private:
    void addMeasure();
    void insertMeasure();
    void deleteMeasure();
    void play();
    void stop();
    void advance();
    // After an edit: its warning, or the list with the new entry selected and the pattern
    // selection kept.
    void showEdit(const SongEdit& edit, int patternRow);

    QListWidget* songList_ = nullptr;
    QListWidget* patternSelection_ = nullptr;
    int lastMeasure_ = -1;
    int songPosition_ = 0;
    ScopedListener listening_;
};

// Creates the window in the client as start-up does (minimised, at its place).
QMdiSubWindow* createSongWindow(QMdiArea* client, const WindowContext& context);
